#pragma once
// Adds one partner on the spot from an entry screen. The code field proposes
// the next code of the chosen type and follows the type until the user edits
// the code; "Tra cứu MST" fills name and address from the tax code.
//
// Callers build one dialog per addition, run it modally and, when it ends
// accepted, read new_partner_id: it holds the id only once the insert has
// been committed. Cancel, Escape or closing write nothing; over what was
// typed they ask first (WorkDialog).

#include "core/db.h"
#include "ui/widgets/unsaved_work.h"

#include <QDialog>
#include <QString>

#include <optional>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;

namespace ui {

class QuickAddPartnerDialog : public WorkDialog {
    Q_OBJECT
public:
    // `partner_type` is a partner type key; an unknown key selects the first
    // type ("Khách hàng"). The dialog has no parent.
    explicit QuickAddPartnerDialog(db::Connection& conn, const QString& name = QString(),
                                   const QString& partner_type = QStringLiteral("supplier"));

    db::Connection& conn;
    QLineEdit* code_input;
    QLineEdit* name_input;
    QComboBox* type_input;
    QLineEdit* address_input;
    QLineEdit* tax_input;
    QPushButton* lookup_button;
    QCheckBox* individual_check;
    QDialogButtonBox* button_box;
    std::optional<qint64> new_partner_id;

    // The OK button: checks, asks about a likely duplicate, inserts and
    // commits, then accepts. A refusal leaves the dialog open as it was.
    void try_accept();

private:
    void _on_code_edited_by_user();
    void _suggest_code();

    bool _code_auto_filled = true;
};

}  // namespace ui
