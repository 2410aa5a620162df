#pragma once
// The four statutory books on the report frame, and their host "Sổ sách kế
// toán" (menu "Báo cáo" → "1. Sổ sách kế toán"):
//   JournalReport        general journal, form S03a-DNN
//   LedgerReport         ledger page of one account, form S05-DNN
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

// The page of one account: the opening row, the lines of the period with
// their counter accounts, and the summary of opening, movements and closing.
// Loads only on "Lọc" and the fiscal year. The code is the chosen entry's,
// or the typed text up to " - ".
class LedgerReport : public ReportFrame {
    Q_OBJECT
public:
    explicit LedgerReport(db::Connection& conn, QWidget* parent = nullptr);
    AccountPicker* account_combo = nullptr;

    QString account_code() const { return account_combo->code(); }

protected:
    std::optional<ReportQuery> load() override;
    ReportExport export_spec() const override;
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
