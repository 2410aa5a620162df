#pragma once
// The four statutory books on the report frame, and their host "Sổ sách kế
// toán" (menu "Báo cáo" → "1. Sổ sách kế toán"):
//   JournalReport        general journal, form S03a-DNN
//   LedgerReport         ledger page of one account, form S05-DNN (an AccountDetailReport)
//   TrialBalanceReport   trial balance, form F01-DNN
//   PartnerLedgerReport  partner ledger on 131 or 331, form S31-DNN
// Other hosts hold the journal, the trial balance and the partner ledger as
// pages of their own; each is built from the connection alone.

#include "core/db.h"
#include "ui/reports/account_picker.h"
#include "ui/reports/report_frame.h"
#include "ui/reports/report_host.h"

class QComboBox;

namespace ui {

// Every journal line of the period, one row per line, and the total of the
// amounts under the table ("Tổng phát sinh: ..."). Loads at construction.
class JournalReport : public ReportFrame {
    Q_OBJECT
public:
    explicit JournalReport(db::Connection& conn, QWidget* parent = nullptr);

protected:
    std::optional<ReportQuery> load() override;
    ReportExport export_spec() const override;
};

// What sets one account's page apart from another's.
struct AccountPage {
    QString title;            // "SỔ CHI TIẾT TÀI KHOẢN"; the exports add the code
    QString form_code;        // "Mẫu số S05-DNN"
    QString file_base;        // "so_ct": the exports propose "so_ct_1111.pdf"
    QString preset_account;   // fixes the account: no picker then
    AccountFilter accounts;   // the picker's accounts; every active one when empty
    bool continuous = false;  // " (in liên tục)" after the title of the exports
    bool load_at_construction = true;
};

// The page of one account: the opening row, the lines of the period with
// their counter accounts, and the summary of opening, movements and closing.
// The ledger page, the detail books of the cash and bank accounts and of any
// account, the bank book and their continuous forms are this one screen. The
// code is the chosen entry's, or the typed text up to " - ", or the preset
// account. The exports name the account and the range of the rows shown.
class AccountDetailReport : public ReportFrame {
    Q_OBJECT
public:
    AccountDetailReport(db::Connection& conn, AccountPage page, QWidget* parent = nullptr);
    AccountPicker* account_combo = nullptr;  // none with a preset account
    const AccountPage page;

    QString account_code() const;

protected:
    std::optional<ReportQuery> load() override;
    ReportExport export_spec() const override;
};

// The ledger page of the books host: any account, "SỔ CÁI TÀI KHOẢN",
// S05-DNN; loads only on "Lọc" and the fiscal year.
class LedgerReport : public AccountDetailReport {
    Q_OBJECT
public:
    explicit LedgerReport(db::Connection& conn, QWidget* parent = nullptr);
};

// Per account: the opening split into debit and credit by its sign, and the
// movements of the period. Loads at construction.
class TrialBalanceReport : public ReportFrame {
    Q_OBJECT
public:
    explicit TrialBalanceReport(db::Connection& conn, QWidget* parent = nullptr);

protected:
    std::optional<ReportQuery> load() override;
    ReportExport export_spec() const override;
};

// One partner's lines on 131 or 331: the opening row, the lines of the
// period and the summary. Loads only on "Lọc" and the fiscal year.
class PartnerLedgerReport : public ReportFrame {
    Q_OBJECT
public:
    explicit PartnerLedgerReport(db::Connection& conn, QWidget* parent = nullptr);
    QComboBox* partner_combo = nullptr;
    QComboBox* account_combo = nullptr;

    // Refills the partner list, keeping the chosen partner.
    void load_partners();

protected:
    std::optional<ReportQuery> load() override;
    ReportExport export_spec() const override;
};

// The host: "Sổ Nhật ký chung", "Sổ Cái", "Bảng cân đối TK", "Sổ chi tiết
// công nợ".
class ReportsTab : public ReportHost {
    Q_OBJECT
public:
    explicit ReportsTab(db::Connection& conn, QWidget* parent = nullptr);
};

}  // namespace ui
