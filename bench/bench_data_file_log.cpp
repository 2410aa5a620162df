// The data file beside its log: the automatic backup while saves go on, and
// the log left once heavy work is over and the program has been idle.
#include "bench_company.h"

#include "core/backup_restore.h"
#include "core/db_log.h"
#include "core/restore_backup.h"
#include "core/session.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

QString company_file(db::Connection& conn) { return QString::fromStdString(conn.getFilename()); }

// The program's own work (no user) on a temporary folder beside the kept
// company ("<name>-XXXXXX") holding a backup of it (`backup`), and the name
// of a data file of the case's own there (`file`, in the folder
// `data_folder`, made); the program's data file is the kept company's again
// at the end.
struct CompanyCopy {
    CompanyCopy(const QString& name, const QString& data_folder, db::Connection& conn = bench_support::company())
        : folder(QFileInfo(company_file(conn)).absolutePath() + QStringLiteral("/") + name + QStringLiteral("-XXXXXX")),
          kept_path(db::db_path()),
          backup(backup_restore::backup_database(conn, folder.filePath(QStringLiteral("copy")))),
          file(folder.filePath(data_folder + QStringLiteral("/ketoan.db"))) {
        QDir().mkpath(QFileInfo(file).absolutePath());
    }
    ~CompanyCopy() { db::set_db_path(kept_path); }
    CompanyCopy(const CompanyCopy&) = delete;
    CompanyCopy& operator=(const CompanyCopy&) = delete;

    session::SystemScope system;
    QTemporaryDir folder;
    const QString kept_path;
    const QString backup;
    const QString file;
};

// The automatic backup of the kept company on its worker's own connection
// while the program's connection commits a save every 100 ms: it must
// finish (`finished` 1), in `backup_s`, after `saves` saves. Stopped after
// ten minutes.
void BM_AutoBackupBesideSaves(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    const bench_support::KeptSettings kept(conn);
    const QString file = company_file(conn);
    QTemporaryDir folder(QFileInfo(file).absolutePath() + QStringLiteral("/backups-XXXXXX"));
    const backup_restore::AutoBackupJob job{folder.path(), QDate::currentDate()};
    int saves = 0;
    bool finished = false;
    double seconds = 0;
    for (auto _ : state) {
        std::atomic<bool> cancel{false}, done{false};
        QString path;
        QElapsedTimer clock;
        clock.start();
        std::thread worker([&] {
            try {
                path = backup_restore::make_auto_backup(file, job, cancel);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "the backup failed: %s\n", e.what());
            }
            done = true;
        });
        while (!done && clock.elapsed() < 600000) {
            db::set_setting(conn, QStringLiteral("bench_save_beside_backup"), QString::number(++saves));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        cancel = true;
        worker.join();
        seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        finished = !path.isEmpty();
        state.PauseTiming();
        if (finished) QFile::remove(path);
        state.ResumeTiming();
    }
    state.counters["finished"] = finished ? 1 : 0;
    state.counters["backup_s"] = seconds;
    state.counters["saves"] = saves;
}
BENCHMARK(BM_AutoBackupBesideSaves)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The bulk posting of BM_BulkPosting (10,000 vouchers in one transaction,
// rolled back: its pages spilled into the log stay there), then an idle
// second with the idle checkpoint the main window runs: `log_MB` is the
// size of the log after that second, `log_MB_after_posting` before it.
void BM_LogAfterBulkPostingAndAnIdleSecond(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    session::SystemScope system;
    const QString log = company_file(conn) + QStringLiteral("-wal");
    double after_posting = 0, after_idle = 0;
    for (auto _ : state) {
        db::IdleCheckpoint idle(conn);
        {
            db::Tx outer(conn);
            bench_support::post_generated_vouchers(conn, 0, 10000, bench_support::chosen_voucher_count());
        }  // rolled back
        after_posting = static_cast<double>(QFileInfo(log).size()) / (1024 * 1024);
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        after_idle = static_cast<double>(QFileInfo(log).size()) / (1024 * 1024);
    }
    state.counters["log_MB_after_posting"] = after_posting;
    state.counters["log_MB"] = after_idle;
}
BENCHMARK(BM_LogAfterBulkPostingAndAnIdleSecond)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The start's look at a log a kill left beside the data file (a copy of the
// kept company, 10,000 vouchers posted in one transaction then the files as
// a kill leaves them): `check_ms` to tell that the log is the file's own
// (read as the engine reads it, and the file's mark read alone and as the
// log makes it), `log_MB` the log's size; `own` 1 when it was kept.
void BM_StartLooksAtALogLeftByAKill(benchmark::State& state) {
    const CompanyCopy company(QStringLiteral("kill"), QStringLiteral("killed"));
    const QString& file = company.file;
    db::set_db_path(company.backup);
    {
        auto work = db::get_connection();
        db::in_transaction(*work, [&] {
            bench_support::post_generated_vouchers(*work, 0, 10000, bench_support::chosen_voucher_count());
        });
        for (const QString& suffix : {QString(), QStringLiteral("-wal")})
            QFile::copy(company.backup + suffix, file + suffix);
    }
    db::set_db_path(company.kept_path);
    double check_ms = 0;
    bool own = false;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        own = !db::set_aside_foreign_log(file).has_value();
        check_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    state.counters["check_ms"] = check_ms;
    state.counters["log_MB"] = static_cast<double>(QFileInfo(file + QStringLiteral("-wal")).size()) / (1024 * 1024);
    state.counters["own"] = own ? 1 : 0;
}
BENCHMARK(BM_StartLooksAtALogLeftByAKill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A restore of a backup of the kept company over a copy of it, in its three
// steps: `prepare_s` the worker's check, copy and upgrade of the chosen
// backup before the question; `safety_s` the worker's check and safety copy
// of the present books after the "yes"; `window_ms` what is left to the
// window's thread, the connection closed and the restored file put in place.
void BM_RestoreStepsOfTheWindowsThread(benchmark::State& state) {
    const CompanyCopy company(QStringLiteral("restore"), QStringLiteral("data"));
    const QString& backup = company.backup;
    const QString& file = company.file;
    double prepare_s = 0, safety_s = 0, window_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(file);
        QFile::copy(backup, file);
        db::set_db_path(file);
        std::unique_ptr<db::Connection> books = db::get_connection();
        db::set_setting(*books, QString::fromLatin1(backup_restore::AUTO_BACKUP_DIR_KEY),
                        company.folder.filePath(QStringLiteral("auto")));
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        backup_restore::PreparedRestore prepared = backup_restore::prepare_restore(backup);
        prepare_s = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        clock.restart();
        const std::optional<QString> safety = backup_restore::save_books_before_restore(*books, prepared, {});
        safety_s = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        clock.restart();
        backup_restore::put_restored_in_place(books, prepared);
        window_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        if (safety) QFile::remove(*safety);
        state.ResumeTiming();
    }
    state.counters["prepare_s"] = prepare_s;
    state.counters["safety_s"] = safety_s;
    state.counters["window_ms"] = window_ms;
}
BENCHMARK(BM_RestoreStepsOfTheWindowsThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
