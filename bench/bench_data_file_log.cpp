// The data file beside its log: the automatic backup while saves go on, and
// the log left once heavy work is over and the program has been idle.
#include "bench_company.h"

#include "core/backup_restore.h"
#include "core/db_log.h"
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

}  // namespace
