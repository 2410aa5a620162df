#pragma once
// Đối chiếu sao kê ngân hàng: a bank account's statement imported from a
// file, its lines matched to the books automatically or by hand, and what
// stays open on either side.

#include "cash/bank_reconciliation.h"
#include "core/db.h"
#include "ui/widgets/screen_protocol.h"

#include <QStringList>
#include <QWidget>

#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QTableWidget;

namespace ui {

// The bank accounts: the accounts of the bank vouchers (112) and their
// active sub-accounts, by code, "code - name" with the code as data.
QComboBox* make_bank_account_combo(db::Connection& conn);

class BankReconciliationTab : public QWidget, public TakesFiscalYear {
    Q_OBJECT
public:
    explicit BankReconciliationTab(db::Connection& conn, QWidget* parent = nullptr);

    void reload();
    void import_csv();
    void auto_match();
    void manual_match_selected();
    void unmatch_selected();
    // Removes the import that stored the statement line chosen, asked first.
    void remove_selected_statement();
    // The period is the user's own.
    void set_fiscal_year(int) override {}

    // The report shown; row i of each table is its element i.
    std::optional<bank_reconciliation::BankReconciliationResult> report;
    QComboBox* account_combo;
    QDateEdit* from_date;
    QDateEdit* to_date;
    QLabel* summary_label;
    QTableWidget* statement_table;
    QTableWidget* book_table;

private:
    // The statement line of the statement table's current row; none, after a
    // warning "Chưa chọn dòng" with `hint`, when no row is current.
    const bank_reconciliation::StatementReportLine* chosen_statement_line(const QString& hint);
    QString account() const;
    QString from() const;
    QString to() const;

    db::Connection& conn;
};

}  // namespace ui
