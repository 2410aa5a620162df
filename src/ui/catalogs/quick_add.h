#pragma once
// Adding a partner, item, warehouse or contract on the spot from an entry
// form: a button beside a combo runs a quick-add dialog and, once the dialog
// has committed the new record, the record is put into that very combo and
// chosen. The form in progress is never left or reloaded.
//
// An adder takes (connection, combo), runs its dialog and returns the new
// record's id, or no value when nothing was added (the combo then stays as
// it was). Combos list one record per entry with its id as item data,
// possibly after a blank first entry; entries are found by id, never by text.

#include "core/db.h"
#include "ui/widgets/unsaved_work.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;
class QWidget;

namespace ui {

using Adder = std::function<std::optional<qint64>(db::Connection&, QComboBox*)>;

// Runs the quick-add partner dialog proposing `partner_type`; the new partner
// becomes the combo's last entry "code - name", chosen.
std::optional<qint64> add_partner_to_combo(db::Connection& conn, QComboBox* combo,
                                           const QString& partner_type = QStringLiteral("customer"));
// Runs the quick-add item dialog; the new item becomes the combo's last
// entry "code - name (unit)", chosen, whatever its account.
std::optional<qint64> add_item_to_combo(db::Connection& conn, QComboBox* combo);
// Runs the quick-add warehouse dialog; the new warehouse becomes the combo's
// last entry "code - name", chosen.
std::optional<qint64> add_warehouse_to_combo(db::Connection& conn, QComboBox* combo);
// Runs the quick-add contract dialog; the new contract becomes the combo's
// last entry "code - name", chosen.
std::optional<qint64> add_contract_to_combo(db::Connection& conn, QComboBox* combo);

// A row holder (no margins) with the combo (stretch 1) and a button with
// `button_text` that runs add_partner_to_combo; `on_added` runs once after
// each partner added.
QWidget* partner_row(db::Connection& conn, QComboBox* combo, const QString& partner_type, const QString& button_text,
                     std::function<void()> on_added = {});
// The button "Thêm mới hàng hóa..." adding an item to `combo`, which stays
// where the caller put it (a cell of a line table).
QPushButton* item_button(db::Connection& conn, QComboBox* combo);
// A row holder with the combo and the button "+ Hàng hóa mới...".
QWidget* item_row(db::Connection& conn, QComboBox* combo);
// A row holder with the combo and a button with `text` running adder(conn, combo).
QWidget* combo_with_add_button(db::Connection& conn, QComboBox* combo, const QString& text, Adder adder);

// Appends (text, id) when no entry holds `id` (and renews the completer of
// an editable combo), then makes the entry with `id` current; its change
// signal fires.
void _select_new(QComboBox* combo, const QString& text, qint64 id);
// Gives the combo a new completer over the texts of its non-empty entries.
void _refresh_completer(QComboBox* combo);

// ---------------------------------------------------------------- dialogs

// "Thêm mới kho": code (next KHO code), name, inventory account or none.
// Saves through the stock engine's warehouse registration; new_warehouse_id
// holds the id once the warehouse is committed.
class QuickAddWarehouseDialog : public WorkDialog {
    Q_OBJECT
public:
    explicit QuickAddWarehouseDialog(db::Connection& conn);

    db::Connection& conn;
    QLineEdit* code_input;
    QLineEdit* name_input;
    QComboBox* account_input;
    QDialogButtonBox* button_box;
    std::optional<qint64> new_warehouse_id;

    void try_accept();
};

// "Thêm mới hợp đồng": code (next HD code) and name only.
class QuickAddContractDialog : public WorkDialog {
    Q_OBJECT
public:
    explicit QuickAddContractDialog(db::Connection& conn);

    db::Connection& conn;
    QLineEdit* code_input;
    QLineEdit* name_input;
    QDialogButtonBox* button_box;
    std::optional<qint64> new_contract_id;

    void try_accept();
};

}  // namespace ui
