#pragma once
// The cash count screen "Kiểm kê quỹ tiền mặt": the cash counted in a fund is
// recorded against the book balance of its account on the count date, the
// surplus or shortage is shown at once, and the counts of the last 31 days
// are listed. Nothing is posted.

#include "core/db.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/screen_protocol.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

// A non-editable combo of the active accounts whose code begins with "111",
// in code order: "code - name", the code as data; no empty entry.
QComboBox* make_cash_account_combo(db::Connection& conn);

class CashCountTab : public QWidget, public TakesFiscalYear {
    Q_OBJECT
public:
    explicit CashCountTab(db::Connection& conn, QWidget* parent = nullptr);

    // Records the count on the screen; a count that cannot be recorded is
    // reported and the screen stays as it was.
    void save_count();
    // The counts from today less 30 days to today.
    void reload_history();
    // The history follows today, not the fiscal year: nothing changes.
    void set_fiscal_year(int year) override;

    db::Connection& conn;
    QComboBox* account_combo;
    QDateEdit* count_date;
    AmountBox* actual_input;
    QLineEdit* note_input;
    QPushButton* save_button;
    QLabel* result_label;
    QTableWidget* table;
};

}  // namespace ui
