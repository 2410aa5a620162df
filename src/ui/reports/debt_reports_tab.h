#pragma once
// The debt reports: the partner ledger, the receivable and payable
// summaries (with the debt confirmation letters) and the overview of both.

#include "core/db.h"
#include "reports/debt_reports.h"
#include "ui/reports/report_frame.h"
#include "ui/reports/report_host.h"

#include <QString>

#include <atomic>
#include <memory>
#include <vector>

class QPushButton;

namespace ui {

// What one load of a summary read: its range and rows, complete once the
// query has returned.
struct DebtRowsLoad {
    QString from, to;
    std::vector<debt_reports::PartnerDebtRow> rows;
    std::atomic<bool> complete{false};
};

// Per partner on 131 ("receivable") or 331 (any other kind): opening,
// debits, credits and closing of the range, with the count and the sum of
// the closings under the table.
class DebtSummaryReport : public ReportFrame {
    Q_OBJECT
public:
    DebtSummaryReport(db::Connection& conn, const QString& kind, QWidget* parent = nullptr);

    // The rows and range of the load shown (none before the first).
    std::shared_ptr<const DebtRowsLoad> shown_rows() const;
    // Sends a debt confirmation letter to every partner shown that has an
    // e-mail address, after the user confirms, and shows what went out.
    void send_debt_emails();

    const QString kind;
    QPushButton* email_button = nullptr;

protected:
    std::optional<ReportQuery> load() override;

private:
    bool receivable() const { return kind == QLatin1String("receivable"); }
    // Newest first; the first complete one is shown.
    std::vector<std::shared_ptr<DebtRowsLoad>> loads_;
};

// Both summaries in one table: the customers under "Phải thu khách hàng
// (TK 131):", then the suppliers under "Phải trả người bán (TK 331):", with
// the two sums of closings under the table.
class DebtBalanceOverviewReport : public ReportFrame {
    Q_OBJECT
public:
    explicit DebtBalanceOverviewReport(db::Connection& conn, QWidget* parent = nullptr);

protected:
    std::optional<ReportQuery> load() override;
};

// "Báo cáo công nợ".
class DebtReportsTab : public ReportHost {
    Q_OBJECT
public:
    explicit DebtReportsTab(db::Connection& conn, QWidget* parent = nullptr);
};

}  // namespace ui
