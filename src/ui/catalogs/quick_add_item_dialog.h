#pragma once
// Adds one item on the spot from an entry screen. The code field proposes
// the next code of the chosen inventory account's prefix and follows the
// account until the user edits the code.
//
// Callers build one dialog per addition, run it modally and, when it ends
// accepted, read new_item_id: it holds the id only once the insert has been
// committed. Cancel, Escape or closing write nothing; over what was typed
// they ask first (WorkDialog).

#include "core/db.h"
#include "ui/widgets/unsaved_work.h"

#include <QDialog>
#include <QString>

#include <optional>

class QComboBox;
class QDialogButtonBox;
class QLineEdit;

namespace ui {

class QuickAddItemDialog : public WorkDialog {
    Q_OBJECT
public:
    // `name` and `unit` prefill their fields (an e-invoice line knows them).
    // The dialog has no parent.
    explicit QuickAddItemDialog(db::Connection& conn, const QString& name = QString(), const QString& unit = QString());

    db::Connection& conn;
    QLineEdit* code_input;
    QLineEdit* name_input;
    QLineEdit* unit_input;
    QComboBox* account_input;
    QDialogButtonBox* button_box;
    std::optional<qint64> new_item_id;

    // The OK button: checks, asks about a same-named item, inserts and
    // commits, then accepts. A refusal leaves the dialog open as it was.
    void try_accept();

    void _suggest_code();
    void _on_code_edited_by_user();

private:
    bool _code_auto_filled = true;
};

}  // namespace ui
