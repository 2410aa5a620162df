/*
 * Builds the screen that runs the data checks on a worker and lists their findings in a table. Two
 * closures given to the report loader carry a run: the first repairs if asked, adds the rows and
 * returns the summary text, the second updates the widgets once the run has ended. They share a
 * mutex-guarded record of the repair, and the worker also counts finished checks in an atomic;
 * both objects are made afresh for each run, and a timer polls them for the progress line. The
 * rows reach the view through a proxy that adds the severity icon, so the model is given text
 * only.
 */
#include "ui/admin/data_check_tab.h"

#include "admin/data_check.h"
#include "ui/reports/report_loader.h"
#include "ui/reports/report_model.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/prompts.h"

#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace ui {

namespace {

const QString RUN_FAILED = QStringLiteral("Không thể kiểm tra");
const QString VAT_REPAIR_QUESTION = QStringLiteral(
    "Lập lại sổ hóa đơn GTGT từ bút toán cho các chứng từ mà kiểm tra báo khác bút toán và các chứng từ có bút "
    "toán thuế GTGT nhưng chưa có trong sổ? Thuế suất của các chứng từ này được đọc lại từ bút toán (dòng hàng của "
    "hóa đơn mua, bán lấy thuế suất KCT, KKKNT đã ghi trên phiếu kho). Các hóa đơn khác giữ nguyên như lúc ghi sổ.");
// How often the progress line reads the count of checks ended.
constexpr int PROGRESS_INTERVAL_MS = 100;

}  // namespace

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// The worker takes the words of column 0 from this map and the proxy keys its icons by the same
// words, so the two match without further mapping.
const QMap<QString, SeverityLabel>& SEVERITY_LABELS() {
    static const QMap<QString, SeverityLabel> labels = {
        {QStringLiteral("error"), {QStringLiteral("Lỗi"), QStringLiteral("severity_high")}},
        {QStringLiteral("warning"), {QStringLiteral("Cảnh báo"), QStringLiteral("severity_medium")}},
        {QStringLiteral("info"), {QStringLiteral("Thông tin"), QStringLiteral("severity_info")}},
    };
    return labels;
}

namespace {

// The findings as the table shows them: the severity's icon beside its word.
class SeverityIcons : public QIdentityProxyModel {
public:
    explicit SeverityIcons(QObject* parent) : QIdentityProxyModel(parent) {
        // Keyed by the displayed word, not the severity code, since the word is what data() can
        // read back from column 0.
        for (const SeverityLabel& label : SEVERITY_LABELS()) icons_.insert(label.text, icon(label.icon));
    }

    QVariant data(const QModelIndex& index, int role) const override {
        // Only the decoration of column 0 is answered here. A row reading "Lỗi" gets the
        // severity_high icon; a word that is not in the hash falls through to the source model
        // like every other role and column.
        if (role == Qt::DecorationRole && index.column() == 0) {
            const auto found = icons_.constFind(QIdentityProxyModel::data(index, Qt::DisplayRole).toString());
            if (found != icons_.constEnd()) return *found;
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    QHash<QString, QIcon> icons_;
};

}  // namespace

// The first run_check comes last because it uses the loader, the progress timer and the labels,
// which must all exist by then. `conn` is held by reference and has to outlive the tab.
DataCheckTab::DataCheckTab(db::Connection& conn, QWidget* parent)
    : QWidget(parent),
      conn(conn),
      checks_done_(std::make_shared<std::atomic<int>>(0)),
      repairing_(std::make_shared<Repairing>()) {
    auto* layout = new QVBoxLayout(this);
    auto* note =
        new QLabel(QStringLiteral("Rà soát: số dư đầu kỳ chưa cân đối, tồn kho âm, chứng từ trùng số, chứng "
                                  "từ rỗng, khấu hao/phân bổ vượt nguyên giá."));
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* row = new QHBoxLayout;
    run_button = new QPushButton(QStringLiteral("Chạy kiểm tra"));
    connect(run_button, &QPushButton::clicked, this, [this] { guard(this, RUN_FAILED, [this] { run_check(); }); });
    row->addWidget(run_button);
    repair_button = new QPushButton(data_check::PERIOD_TOTALS_REPAIR);
    repair_button->setToolTip(
        QStringLiteral("Tính lại số tổng theo tháng của các tài khoản và đối tượng từ các "
                       "dòng bút toán, rồi kiểm tra lại."));
    connect(repair_button, &QPushButton::clicked, this,
            [this] { guard(this, RUN_FAILED, [this] { run_check(Repair::period_totals); }); });
    row->addWidget(repair_button);
    vat_repair_button = new QPushButton(data_check::VAT_INVOICES_REPAIR);
    vat_repair_button->setToolTip(
        QStringLiteral("Lập lại từ bút toán các dòng sổ hóa đơn GTGT của những chứng từ mà kiểm tra báo khác bút "
                       "toán, rồi kiểm tra lại."));
    connect(vat_repair_button, &QPushButton::clicked, this, [this] {
        guard(this, RUN_FAILED, [this] {
            // Declining the question starts nothing at all: neither the repair nor a new run of
            // the checks.
            if (prompts().question(this, data_check::VAT_INVOICES_REPAIR, VAT_REPAIR_QUESTION))
                run_check(Repair::vat_invoices);
        });
    });
    row->addWidget(vat_repair_button);
    progress_label = new QLabel;
    progress_label->hide();
    row->addWidget(progress_label);
    row->addStretch(1);
    layout->addLayout(row);
    summary_label = new QLabel;
    layout->addWidget(summary_label);
    table = new QTableView;
    model = new ReportModel(table);
    model->set_columns({text_column(QStringLiteral("Mức độ")), text_column(QStringLiteral("Nhóm")),
                        text_column(QStringLiteral("Chi tiết"))});
    auto* shown = new SeverityIcons(table);
    // The view sees the proxy while the loader writes to `model` beneath it, so code that adds
    // rows never deals with icons.
    shown->setSourceModel(model);
    table->setModel(shown);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Interactive);
    layout->addWidget(table, 1);
    loader_ = new ReportLoader(conn, model, this);
    progress_timer_ = new QTimer(this);
    progress_timer_->setInterval(PROGRESS_INTERVAL_MS);
    connect(progress_timer_, &QTimer::timeout, this, [this] { _show_progress(); });
    guard(this, RUN_FAILED, [this] { run_check(); });
}

void DataCheckTab::run_check(Repair repair) {
    // A counter of the run's own: a cancelled run still counting must not
    // move the line of the next one.
    checks_done_ = std::make_shared<std::atomic<int>>(0);
    // The closures capture these local copies by value. The members are replaced at the next run,
    // but a worker still winding down keeps its own objects alive and writes to those.
    const std::shared_ptr<std::atomic<int>> done = checks_done_;
    repairing_ = std::make_shared<Repairing>();
    const std::shared_ptr<Repairing> repairing = repairing_;
    loader_->start(
        [done, repair, repairing](db::Connection& conn, ReportRows& rows) {
            // All four values go into one arg call, which fills the places in a single pass, so a
            // percent sign inside `what` is not taken for a place. With 1500 done of 20000, a
            // Vietnamese locale gives "1.500 / 20.000" between the name and the unit.
            const db::ProgressReport report = [repairing](const db::Progress& p) {
                const QLocale locale;
                // The timer reads this text on the GUI thread while the worker replaces it, and a
                // QString must not be read and written at once.
                QMutexLocker lock(&repairing->mutex);
                repairing->text = QStringLiteral("%1 %2 / %3 %4")
                                      .arg(p.what, locale.toString(p.done), locale.toString(p.total), p.unit);
            };
            if (repair != Repair::none) {
                // The worker reads on a connection of its own that cannot
                // write: the repair writes on another one to the same file
                // (or on the one given, for a database without a file).
                const std::string file = conn.getFilename();
                // Declared outside the `if` because `target` may refer to it for the whole repair.
                // It is destroyed at the end of this block, before the checks start reading on
                // `conn`.
                std::unique_ptr<db::Connection> writer;
                if (!file.empty()) writer = db::get_connection(QString::fromStdString(file));
                db::Connection& target = writer ? *writer : conn;
                QString result;
                // The totals repair leaves `result` empty, and the ending closure shows a message
                // only for a text that is not empty, so only the VAT repair announces what it did.
                if (repair == Repair::period_totals)
                    data_check::repair_period_totals(target, report);
                else
                    result = data_check::vat_repair_text(data_check::repair_vat_invoices(target, report));
                QMutexLocker lock(&repairing->mutex);
                // An empty text hands the progress line back to the count of checks. A repair that
                // throws does not get this far, so `result` stays empty and no success message can
                // follow.
                repairing->text.clear();
                repairing->result = result;
            }
            std::vector<CheckIssue> issues;
            data_check::run_checks_each(conn, [&](int check, std::vector<CheckIssue> found) {
                // Each finding goes two ways: into `rows` for the table and into `issues`, from
                // which the summary is made after the last check.
                for (const CheckIssue& issue : found) {
                    // The second argument of value() is the fallback for a severity missing from
                    // the map: its own code becomes the word.
                    rows.text(0, SEVERITY_LABELS().value(issue.severity, {issue.severity, QString()}).text)
                        .text(1, issue.category)
                        .text(2, issue.message)
                        .add();
                    issues.push_back(issue);
                }
                // Stored after the findings of this check were added, and set rather than
                // incremented: a `check` of 3 makes the line read 3 out of CHECK_COUNT.
                done->store(check);
            });
            return data_check::summary(issues);
        },
        [this, repairing](const ReportLoader::Outcome& outcome) {
            progress_timer_->stop();
            progress_label->hide();
            // A failed or cancelled run leaves the earlier summary in place, in step with the
            // table, which then goes back to the earlier findings.
            if (outcome.kind == ReportLoader::Outcome::Kind::done) summary_label->setText(outcome.label);
            // A repair that ended says what it did, even where the checks
            // after it failed (not on a screen closing).
            if (outcome.kind == ReportLoader::Outcome::Kind::cancelled) return;
            QString result;
            {
                // Copied out in a scope of its own so that the mutex is released before the
                // message box opens. `repairing` is the captured object, hence this run's result
                // even if the member has been replaced since.
                QMutexLocker lock(&repairing->mutex);
                result = repairing->result;
            }
            if (!result.isEmpty()) prompts().information(this, data_check::VAT_INVOICES_REPAIR, result);
            if (outcome.kind == ReportLoader::Outcome::Kind::failed)
                guard(this, RUN_FAILED, [&] { std::rethrow_exception(outcome.error); });
        });
    // In that case the ending closure has already stopped the timer and hidden the label; going on
    // would show them again with nothing left to hide them.
    if (!loader_->running()) return;  // run at once (a database without a file)
    // Called once by hand so that the label does not appear with the last run's text until the
    // first tick.
    _show_progress();
    progress_label->show();
    progress_timer_->start();
}

// A repair's text takes precedence over the count of checks, which stays at 0 while the repair
// runs. Both members belong to the newest run, so an older one cannot show here.
void DataCheckTab::_show_progress() {
    {
        QMutexLocker lock(&repairing_->mutex);
        if (!repairing_->text.isEmpty()) {
            progress_label->setText(repairing_->text);
            return;
        }
    }
    progress_label->setText(
        QStringLiteral("Đang kiểm tra… %1/%2").arg(checks_done_->load()).arg(data_check::CHECK_COUNT));
}

void DataCheckTab::finish_load() { loader_->wait(); }

bool DataCheckTab::is_loading() const { return loader_->running(); }

}  // namespace ui
