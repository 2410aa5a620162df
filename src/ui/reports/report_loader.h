#pragma once
// Loading a report off the GUI thread.
//
// A report's query runs on a worker thread, on a read-only connection of its
// own to the data file, from the values the screen read from its pickers
// when the load began. What it writes reaches the model in batches: the first
// rows as soon as there are a screenful, the rest about every 50 ms, so the
// window stays responsive whatever the size of the books. Until the first
// batch the model keeps the rows of the last complete load; a load that fails
// or is cancelled puts them back, so what stays on screen is always a whole
// load.
//
//   GUI thread:    query = [from, to](db::Connection& conn, ReportRows& rows) { ...; return label; }
//   worker thread: label = query(conn, rows)            (rows handed on in batches)
//   GUI thread:    finished({done, label})              (after the last batch is in the model)
//
// A newer start cancels the load under way; so does destroying the loader
// (it waits for its worker, which closes its connection). A database without
// a file (in memory) has no second connection: its query runs at once on the
// screen's connection.

#include "core/db.h"
#include "ui/reports/report_model.h"
#include "ui/widgets/guard.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ui {

// What a report reads, run off the GUI thread: it writes its rows into `rows`
// and returns the text of the label under the table (empty for none). Name
// its connection `conn`, so that it hides the screen's, which belongs to the
// GUI thread; capture the values it needs by value, never the screen.
using ReportQuery = std::function<QString(db::Connection& conn, ReportRows& rows)>;

// For a query over a long period: reads `parts` parts side by side, part 0
// on the query's own connection and the others each on a read-only
// connection of its own, and writes their rows into `rows` in the order of
// the parts. Part 0's rows stream as they come; each later part follows
// whole once the parts before it are in. `read(conn, part, rows)` writes one
// part; it runs on several threads at once, so what it keeps per part is
// indexed by `part`. A part that fails fails the query.
using PartReader = std::function<void(db::Connection& conn, int part, ReportRows& rows)>;
void read_in_parts(db::Connection& conn, ReportRows& rows, int parts, const PartReader& read);

// The days from `from` to `to` ("yyyy-MM-dd", both included) as consecutive
// spans of about a month or more, at most as many as the machine has cores
// (and four), for read_in_parts. A short period stays one span.
std::vector<std::pair<QString, QString>> split_period(const QString& from, const QString& to);

class ReportLoader : public QObject {
    Q_OBJECT
public:
    struct Outcome {
        enum class Kind { done, failed, cancelled };
        Kind kind = Kind::done;
        QString label;             // done: what the query returned
        std::exception_ptr error;  // failed: what it raised
    };
    using Finished = std::function<void(const Outcome&)>;

    // Loads into `model`, reading the data file of `conn`.
    ReportLoader(db::Connection& conn, ReportModel* model, QObject* parent = nullptr);
    ~ReportLoader() override;

    // Starts `query`, cancelling the load under way. `finished` runs on the
    // GUI thread once the load has ended, every row in the model.
    void start(ReportQuery query, Finished finished);
    // Stops the load under way: the model shows the last complete load again,
    // and its `finished` hears "cancelled". Returns once the worker has ended.
    void cancel();
    // Blocks until the load under way has ended, handing its batches to the
    // model and running its `finished` (tests, exports).
    void wait();

    bool running() const { return run_ != nullptr; }
    // Rows of the load under way in the model so far.
    int rows_shown() const;

signals:
    // After each batch of the load under way reaches the model.
    void progress(int rows);

private:
    struct Run;
    void _drain(const std::shared_ptr<Run>& run);
    void _end(std::shared_ptr<Run> run);

    db::Connection& conn_;
    ReportModel* model_;
    std::shared_ptr<Run> run_;
};

// Waits for every load under `root` (the loaders among its children, at any
// depth) to end, each shown as it would have been, including the loads that
// ending ones start (tests, benchmarks).
void finish_loads(QObject* root);

// A read whose result a screen shows itself rather than through a report
// model (a form's list, a few figures): `read` runs on the loader's worker, on
// a read-only connection of its own, and returns what `show` is given on the
// GUI thread once the read has ended. Like every load it never touches the
// screen: it captures what it needs by value. Starting again cancels the read
// under way, whose result is never shown.
//
// `run` runs the showing on the GUI thread; the read's failure is raised
// inside it, so that one handler reports both (a list that a save reloads
// runs it through ui::run_reload). The second form runs it through ui::guard
// on `screen` with `failure_title`.
using ShowRunner = std::function<void(const std::function<void()>& show)>;

template <class Result>
void start_read(ReportLoader& loader, std::function<Result(db::Connection& conn)> read,
                std::function<void(Result&)> show, ShowRunner run) {
    auto result = std::make_shared<Result>();
    loader.start(
        [result, read = std::move(read)](db::Connection& conn, ReportRows&) {
            *result = read(conn);
            return QString();
        },
        [result, show = std::move(show), run = std::move(run)](const ReportLoader::Outcome& outcome) {
            if (outcome.kind == ReportLoader::Outcome::Kind::cancelled) return;
            run([&] {
                if (outcome.error) std::rethrow_exception(outcome.error);
                show(*result);
            });
        });
}

template <class Result>
void start_read(ReportLoader& loader, QWidget* screen, const QString& failure_title,
                std::function<Result(db::Connection& conn)> read, std::function<void(Result&)> show) {
    start_read<Result>(
        loader, std::move(read), std::move(show),
        [screen, failure_title](const std::function<void()>& shown) { guard(screen, failure_title, shown); });
}

}  // namespace ui
