#include "ui/reports/report_loader.h"

#include <sqlite3.h>

#include <QDate>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace ui {

namespace {

// The first batch as soon as it fills a screen; the next ones at this pace.
constexpr int FIRST_BATCH = 100;
constexpr auto BATCH_INTERVAL = std::chrono::milliseconds(50);
constexpr int ROWS_BETWEEN_LOOKS = 256;
// The engine looks at the cancel flag every this many steps of a statement.
constexpr int STEPS_BETWEEN_CHECKS = 1000;

// Thrown out of the query by ReportRows::add once the load is cancelled.
struct Cancelled {};

// The engine's progress handler: stops the statement once the flag is set.
int stop_flag_set(void* flag) { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; }

}  // namespace

struct ReportLoader::Run {
    // Shared with the worker.
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<ReportRows> batches;
    bool drain_posted = false;
    bool ended = false;
    Outcome outcome;

    // GUI thread only.
    std::thread worker;
    Finished finished;
    bool showing = false;            // the model shows this load's rows
    std::optional<ReportRows> kept;  // the last complete load, while showing
};

void read_in_parts(db::Connection& conn, ReportRows& rows, int parts, const PartReader& read) {
    const char* file = sqlite3_db_filename(conn.getHandle(), "main");
    if (parts <= 1 || !file || !*file) {
        for (int part = 0; part < std::max(parts, 1); ++part) read(conn, part, rows);
        return;
    }
    const QString path = QString::fromUtf8(file);
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable part_done;
    struct Part {
        ReportRows rows;
        std::exception_ptr error;
        bool done = false;
        std::thread worker;
    };
    std::vector<std::unique_ptr<Part>> later;
    for (int index = 1; index < parts; ++index) {
        auto part = std::make_unique<Part>();
        part->rows = ReportRows(rows.column_count());
        part->rows.after_add_ = [&stop] {
            if (stop.load(std::memory_order_relaxed)) throw Cancelled{};
        };
        Part* p = part.get();
        part->worker = std::thread([&, p, index] {
            try {
                const std::unique_ptr<db::Connection> own = db::get_read_only_connection(path, &stop);
                sqlite3_progress_handler(own->getHandle(), STEPS_BETWEEN_CHECKS, stop_flag_set, &stop);
                read(*own, index, p->rows);
            } catch (...) {
                p->error = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex);
            p->done = true;
            part_done.notify_all();
        });
        later.push_back(std::move(part));
    }
    try {
        read(conn, 0, rows);
        for (const std::unique_ptr<Part>& part : later) {
            // While a part is still read, the load may be cancelled: the hook
            // of `rows` says so.
            for (;;) {
                std::unique_lock<std::mutex> lock(mutex);
                if (part_done.wait_for(lock, BATCH_INTERVAL, [&] { return part->done; })) break;
                lock.unlock();
                if (rows.after_add_) rows.after_add_();
            }
            part->worker.join();
            if (part->error) std::rethrow_exception(part->error);
            part->rows.after_add_ = nullptr;
            rows.append(std::move(part->rows));
        }
    } catch (...) {
        stop = true;
        for (const std::unique_ptr<Part>& part : later)
            if (part->worker.joinable()) part->worker.join();
        throw;
    }
}

std::vector<std::pair<QString, QString>> split_period(const QString& from, const QString& to) {
    const QDate first = QDate::fromString(from, Qt::ISODate);
    const QDate last = QDate::fromString(to, Qt::ISODate);
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const qint64 days = first.isValid() && last.isValid() ? first.daysTo(last) + 1 : 0;
    const int parts = static_cast<int>(std::clamp<qint64>(days / 31, 1, std::min(cores, 4)));
    if (parts == 1) return {{from, to}};
    std::vector<std::pair<QString, QString>> spans;
    QDate start = first;
    for (int part = 0; part < parts; ++part) {
        const QDate end = part + 1 == parts ? last : first.addDays(days * (part + 1) / parts - 1);
        spans.emplace_back(start.toString(Qt::ISODate), end.toString(Qt::ISODate));
        start = end.addDays(1);
    }
    return spans;
}

// Without a model (nullptr) a query adds no rows: it keeps what it reads in
// what it captured, which its `finished` shows (the figures of "Tổng quan").
ReportLoader::ReportLoader(db::Connection& conn, ReportModel* model, QObject* parent)
    : QObject(parent), conn_(conn), model_(model) {}

ReportLoader::~ReportLoader() {
    // The screen is going, its model perhaps already gone: only stop the
    // worker, which closes its connection, and drop what it wrote.
    if (!run_) return;
    run_->cancelled = true;
    if (run_->worker.joinable()) run_->worker.join();
}

int ReportLoader::rows_shown() const { return run_ && run_->showing && model_ ? model_->rowCount() : 0; }

void ReportLoader::start(ReportQuery query, Finished finished) {
    cancel();
    auto run = std::make_shared<Run>();
    run->finished = std::move(finished);
    run_ = run;

    const char* file = sqlite3_db_filename(conn_.getHandle(), "main");
    const QString path = file ? QString::fromUtf8(file) : QString();
    const int columns = model_ ? static_cast<int>(model_->columns().size()) : 0;
    const bool in_place = path.isEmpty();

    // The worker's whole job: it never touches the screen or its connection,
    // only the queue, and tells the GUI thread when there is something new.
    auto work = [this, run, columns, in_place, path, query = std::move(query)] {
        auto hand_on = [&](std::optional<ReportRows> batch, std::optional<Outcome> last) {
            bool post = false;
            {
                std::lock_guard<std::mutex> lock(run->mutex);
                if (batch && batch->size() > 0) run->batches.push_back(std::move(*batch));
                if (last) {
                    run->ended = true;
                    run->outcome = std::move(*last);
                }
                post = !in_place && !run->drain_posted;
                run->drain_posted = true;
            }
            run->changed.notify_all();
            if (post)
                QMetaObject::invokeMethod(
                    this, [this, run] { _drain(run); }, Qt::QueuedConnection);
        };
        try {
            std::unique_ptr<db::Connection> own;
            if (!in_place) {
                own = db::get_read_only_connection(path, &run->cancelled);
                sqlite3_progress_handler(own->getHandle(), STEPS_BETWEEN_CHECKS, stop_flag_set, &run->cancelled);
            }
            ReportRows rows(columns);
            // The first batch once it fills a screen, then one about every
            // BATCH_INTERVAL, the clock read every ROWS_BETWEEN_LOOKS rows.
            bool first_sent = false;
            int next_look = FIRST_BATCH;
            auto last_sent = std::chrono::steady_clock::now();
            rows.after_add_ = [&] {
                if (run->cancelled.load(std::memory_order_relaxed)) throw Cancelled{};
                if (in_place || rows.size() < next_look) return;
                const auto now = std::chrono::steady_clock::now();
                if (first_sent && now - last_sent < BATCH_INTERVAL) {
                    next_look = rows.size() + ROWS_BETWEEN_LOOKS;
                    return;
                }
                first_sent = true;
                last_sent = now;
                next_look = ROWS_BETWEEN_LOOKS;
                hand_on(rows.take_added(), std::nullopt);
            };
            QString label = query(own ? *own : conn_, rows);
            if (run->cancelled) throw Cancelled{};
            rows.after_add_ = nullptr;
            hand_on(rows.take_added(), Outcome{Outcome::Kind::done, std::move(label), nullptr});
        } catch (const Cancelled&) {
            hand_on(std::nullopt, Outcome{Outcome::Kind::cancelled, QString(), nullptr});
        } catch (...) {
            // An interrupted statement is a cancelled load, not a failure.
            const auto kind = run->cancelled ? Outcome::Kind::cancelled : Outcome::Kind::failed;
            hand_on(std::nullopt, Outcome{kind, QString(), std::current_exception()});
        }
    };

    if (in_place) {
        work();
        _drain(run);
    } else {
        run->worker = std::thread(std::move(work));
    }
}

void ReportLoader::_drain(const std::shared_ptr<Run>& run) {
    if (run != run_) return;  // a load cancelled since: its rows never show
    std::deque<ReportRows> batches;
    bool ended = false;
    {
        std::lock_guard<std::mutex> lock(run->mutex);
        batches.swap(run->batches);
        run->drain_posted = false;
        ended = run->ended;
    }
    if (!model_) batches.clear();
    for (ReportRows& batch : batches) {
        if (run->showing) {
            model_->append_rows(std::move(batch));
        } else {
            run->kept = model_->set_rows(std::move(batch));
            run->showing = true;
        }
    }
    if (!batches.empty() && !ended) emit progress(model_->rowCount());
    if (ended) _end(run);
}

void ReportLoader::_end(std::shared_ptr<Run> run) {
    if (run->worker.joinable()) run->worker.join();
    Outcome outcome;
    {
        std::lock_guard<std::mutex> lock(run->mutex);
        outcome = run->outcome;
        run->batches.clear();
    }
    if (outcome.kind == Outcome::Kind::done) {
        if (!run->showing && model_) model_->set_rows(ReportRows(static_cast<int>(model_->columns().size())));
    } else if (run->showing) {
        model_->set_rows(std::move(*run->kept));
    }
    run->kept.reset();
    run->showing = false;
    run_.reset();  // before `finished`, which may start the next load
    if (run->finished) run->finished(outcome);
}

void ReportLoader::cancel() {
    if (!run_) return;
    const std::shared_ptr<Run> run = run_;
    run->cancelled = true;
    if (run->worker.joinable()) run->worker.join();
    {
        std::lock_guard<std::mutex> lock(run->mutex);
        run->ended = true;
        run->outcome = Outcome{Outcome::Kind::cancelled, QString(), nullptr};
    }
    _end(run);
}

void ReportLoader::wait() {
    const std::shared_ptr<Run> run = run_;
    if (!run) return;
    while (run_ == run) {
        {
            std::unique_lock<std::mutex> lock(run->mutex);
            run->changed.wait(lock, [&] { return !run->batches.empty() || run->ended; });
        }
        _drain(run);
    }
}

}  // namespace ui
