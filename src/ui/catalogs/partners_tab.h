#pragma once
// The partner catalogue: search by code or name, a one-line form filled from
// the selected row, "Thêm / Cập nhật" (a new code inserts, the loaded
// partner's own code updates it, another partner's code is refused),
// "Tra cứu MST", "Ngừng theo dõi" / "Theo dõi lại" (the selected partner
// left out of the choosers of new records, or offered again) and "Xóa".
// The list shows every partner, those no longer followed greyed and marked
// in its last column. The only screen that sets a partner's group, e-mail,
// credit limit and whether it is followed.

#include "core/db.h"
#include "ui/widgets/amount_box.h"

#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class PartnersTab : public QWidget {
    Q_OBJECT
public:
    explicit PartnersTab(db::Connection& conn, QWidget* parent = nullptr);

    // Refills the list from the search text.
    void reload();
    // "Thêm / Cập nhật".
    void add_partner();
    // Copies the partner of the current row into the form.
    void load_selected_into_form();
    // "Ngừng theo dõi" on a followed partner of the current row, "Theo dõi
    // lại" on one no longer followed; the list keeps the row selected.
    void toggle_followed();
    // "Xóa": the partner of the current row, after a question.
    void delete_partner();

    db::Connection& conn;
    QLineEdit* search_box;
    QTableWidget* table;
    QLineEdit* code_input;
    QLineEdit* name_input;
    QComboBox* type_input;
    QComboBox* group_input;
    QLineEdit* address_input;
    QLineEdit* tax_input;
    QPushButton* lookup_button;
    QCheckBox* individual_check;
    QLineEdit* email_input;
    AmountBox* credit_limit_input;
    QPushButton* save_button;
    QPushButton* follow_button;
    QPushButton* delete_button;

private:
    void _reload_body();
    void _clear_form();
    // The follow button's text for the current row.
    void _show_follow_state();

    // The partner the form was last filled from; its own code updates it.
    std::optional<qint64> loaded_partner_id;
};

}  // namespace ui
