#pragma once
// "Kiểm tra dữ liệu": runs every data check and lists the findings, one row
// each, in the order of the checks, with a one-line count by severity.
//
// The checks read the whole of the books, which takes seconds on a large
// file: a run goes off the GUI thread, through a report loader on a
// read-only connection of its own (ui/reports/report_loader.h). The findings
// come into the table check by check while a line under the button tells how
// many checks are done; the count follows once the run has ended. Until the
// first findings come the table shows the last run, and a run that fails or
// is cancelled (a newer run, the screen closed) puts it back, so what stays
// on screen is always a whole run.
//
// Two repairs run before a run's checks, on the worker, through a connection
// of their own that writes: "Dựng lại số tổng theo tháng" sums the month
// totals again from the lines; "Lập lại sổ hóa đơn GTGT từ bút toán", once
// the administrator has agreed to its question, mends the register of VAT
// invoices where it differs from the journal and says, once the run has
// ended, how many vouchers it rebuilt.

#include "core/db.h"

#include <QMap>
#include <QMutex>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>

class QLabel;
class QPushButton;
class QTableView;
class QTimer;

namespace ui {

class ReportLoader;
class ReportModel;

// Severity -> the word of the first column and the name of the program's
// icon shown beside it (ui::icon); any other severity shows as is, without
// an icon.
struct SeverityLabel {
    QString text;
    QString icon;
};
const QMap<QString, SeverityLabel>& SEVERITY_LABELS();

class DataCheckTab : public QWidget {
public:
    // Starts the first run.
    explicit DataCheckTab(db::Connection& conn, QWidget* parent = nullptr);

    enum class Repair { none, period_totals, vat_invoices };
    // Starts a run (a run under way is cancelled) and returns, the repair
    // first when one is asked for, on the worker's own connection to the
    // data file.
    void run_check(Repair repair = Repair::none);
    // Waits for the run under way to end, its findings and count shown
    // (tests, benchmarks).
    void finish_load();
    bool is_loading() const;

    db::Connection& conn;
    QPushButton* run_button;
    QPushButton* repair_button;      // data_check::PERIOD_TOTALS_REPAIR
    QPushButton* vat_repair_button;  // data_check::VAT_INVOICES_REPAIR
    QLabel* progress_label;      // "Đang kiểm tra… n/10", while a run goes on
    QLabel* summary_label;
    QTableView* table;
    ReportModel* model;

private:
    void _show_progress();

    ReportLoader* loader_;
    QTimer* progress_timer_;
    // Checks ended in the run under way, counted by its worker.
    std::shared_ptr<std::atomic<int>> checks_done_;
    // While the run's repair goes on: how far it is; once it has ended,
    // what the VAT repair says it did.
    struct Repairing {
        QMutex mutex;
        QString text;
        QString result;
    };
    std::shared_ptr<Repairing> repairing_;
};

}  // namespace ui
