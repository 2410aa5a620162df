#pragma once
// The reports of the cash and bank accounts, and the same screens over the
// whole chart for the general-accounting host: each class takes the scope of
// its accounts (AccountScope::cash_bank: the accounts 111 and 112 and their
// sub-accounts; AccountScope::whole_chart: every account), which sets its account
// list, titles and file names.
//
//   VoucherListReport          the vouchers of the period (with a cash or bank line)
//   MultiAccountDetailReport   the pages of several accounts, one after the other
//   AccountSummaryReport       opening, movements and closing per account
//   AccountTurnoverReport      one account's movements and balance month by month
//   FxSummaryReport            the period-end revaluations of foreign-currency balances
//   CashFundBookReport         the cash book of 111, day by day (S07-DNN)
//   CashJournalReport          the receipts or the payments journal
// The detail books, ledger pages and the bank book are AccountDetailReport
// (ui/reports/reports_tab.h), configured by account_page().
//
// The host "BC Kế toán tiền mặt và ngân hàng" holds fourteen of them.

#include "core/db.h"
#include "reports/cash_bank_reports.h"
#include "ui/reports/report_frame.h"
#include "ui/reports/report_host.h"
#include "ui/reports/reports_tab.h"

class QListWidget;

namespace ui {

enum class AccountScope { cash_bank, whole_chart };

// An account page of the scope: its picker's accounts and the file names the
// exports propose ("so_ct_1111.pdf" for the cash and bank accounts,
// "bao_cao_6421.pdf" over the whole chart).
AccountPage account_page(AccountScope scope, const QString& title, const QString& form_code, bool continuous = false);
// The bank book: account 112 itself, "SỔ CHI TIẾT TIỀN GỬI", S08-DNN.
AccountPage bank_book_page();

// One row per voucher: date, number, type, description; "Số chứng từ: N".
class VoucherListReport : public ReportFrame {
    Q_OBJECT
public:
    VoucherListReport(db::Connection& conn, AccountScope scope, QWidget* parent = nullptr);
    const AccountScope scope;

protected:
    std::optional<ReportQuery> load() override;
    ReportExport export_spec() const override;
};

// The chosen accounts' pages, one after the other, each under its opening
// row "--- TK code ---". The cash and bank accounts are all chosen at first
// and load at once; over the whole chart none is, and nothing loads before
// "Lọc" or the fiscal year.
class MultiAccountDetailReport : public ReportFrame {
    Q_OBJECT
public:
    MultiAccountDetailReport(db::Connection& conn, AccountScope scope, QWidget* parent = nullptr);
    const AccountScope scope;
    QListWidget* account_list = nullptr;  // item data: the code

    QStringList chosen_codes() const;
    // "Tài khoản: 111, 112": the accounts chosen, by their codes.
    QString subject_text() const override;

protected:
    std::optional<ReportQuery> load() override;
    ReportExport export_spec() const override;
};

// Code, name, opening, "Nợ x / Có y", closing. The cash and bank accounts
// all have a row; over the whole chart only those with an opening or a
// movement, counted under the table. An account out of use with figures is
// never left out.
class AccountSummaryReport : public ReportFrame {
    Q_OBJECT
public:
    AccountSummaryReport(db::Connection& conn, AccountScope scope, QWidget* parent = nullptr);
    const AccountScope scope;

protected:
    std::optional<ReportQuery> load() override;
    ReportExport export_spec() const override;
};

// Month, debit, credit and closing balance of the chosen account, the months
// without a line left out; the opening and closing under the table.
class AccountTurnoverReport : public ReportFrame {
    Q_OBJECT
public:
    AccountTurnoverReport(db::Connection& conn, AccountScope scope, QWidget* parent = nullptr);
    const AccountScope scope;
    AccountPicker* account_combo = nullptr;

protected:
    std::optional<ReportQuery> load() override;
    ReportExport export_spec() const override;
};

// Month, account, name, currency, foreign balance and exchange difference of
// each revaluation of the months of the period.
class FxSummaryReport : public ReportFrame {
    Q_OBJECT
public:
    explicit FxSummaryReport(db::Connection& conn, QWidget* parent = nullptr);

protected:
    std::optional<ReportQuery> load() override;
    ReportExport export_spec() const override;
};

// The cash book of account 111 itself: receipts, payments and balance of each
// day with a line, the opening, totals and closing under the table.
class CashFundBookReport : public ReportFrame {
    Q_OBJECT
public:
    explicit CashFundBookReport(db::Connection& conn, QWidget* parent = nullptr);

protected:
    std::optional<ReportQuery> load() override;
    ReportExport export_spec() const override;
};

// Each line debiting (receipts) or crediting (payments) an active cash or
// bank account, with its counter account, and the total under the table.
class CashJournalReport : public ReportFrame {
    Q_OBJECT
public:
    CashJournalReport(db::Connection& conn, cash_bank_reports::JournalSide side, const QString& title,
                      QWidget* parent = nullptr);
    const cash_bank_reports::JournalSide side;
    const QString title;

protected:
    std::optional<ReportQuery> load() override;
    ReportExport export_spec() const override;
};

// A host of the account books: the twelve pages both hosts open with, over
// the accounts of a scope (voucher list to the continuous ledger page), and
// the receipts and payments journals.
class AccountBooksHost : public ReportHost {
    Q_OBJECT
protected:
    explicit AccountBooksHost(QWidget* parent = nullptr);
    void add_account_books(db::Connection& conn, AccountScope scope);
    void add_cash_journals(db::Connection& conn);
};

// "BC Kế toán tiền mặt và ngân hàng": the account books of the cash and bank
// accounts and the two journals.
class CashBankReportsTab : public AccountBooksHost {
    Q_OBJECT
public:
    explicit CashBankReportsTab(db::Connection& conn, QWidget* parent = nullptr);
};

}  // namespace ui
