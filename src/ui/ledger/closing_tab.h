#pragma once
// The period-end screen: preview and write the closing voucher, offset VAT,
// suggest and post the provisional income tax, and show the month-end to-do
// list with the warnings still open. All accounting is in ledger/closing.

#include "core/db.h"
#include "ledger/closing.h"
#include "ui/widgets/screen_protocol.h"

#include <QWidget>

#include <utility>
#include <vector>

class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace ui {

class ClosingTab : public QWidget, public TakesFiscalYear {
public:
    explicit ClosingTab(db::Connection& conn, QWidget* parent = nullptr);

    void preview();
    std::pair<QString, QString> _period() const;
    void refresh_todo();
    QStringList refresh_checklist();
    void post_vat_offset();
    void suggest_cit_rate();
    void post_cit();
    void set_fiscal_year(int year) override;
    void save_closing();

    std::vector<closing::ClosingLine> preview_lines;
    QDateEdit* from_date;
    QDateEdit* to_date;
    QDoubleSpinBox* cit_rate_input;
    QLabel* todo_label;
    QLabel* check_label;
    QTableWidget* table;
    QLabel* result_label;
    QLineEdit* voucher_no_input;

private:
    void show_todo(const std::vector<closing::ChecklistItem>& items);

    db::Connection& conn;
};

}  // namespace ui
