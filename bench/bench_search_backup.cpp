// The toolbar search over the kept company, and the login on a day the
// automatic backup is due: the window must show at once while the copy runs
// on its worker thread.
#include "bench_company.h"

#include "core/backup_restore.h"
#include "core/global_search.h"
#include "core/session.h"
#include "ui/shell/main_window.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

namespace {

void run_search(benchmark::State& state, const QString& text) {
    db::Connection& conn = bench_support::company();
    // The search's own memory: the peak above what the process held before.
    bench_support::reset_peak_memory();
    const double before = bench_support::peak_memory_mb();
    size_t found = 0;
    for (auto _ : state) {
        const auto results = global_search::search(conn, text);
        found = results.size();
        benchmark::DoNotOptimize(results.data());
    }
    state.counters["results"] = static_cast<double>(found);
    state.counters["search_MB"] = bench_support::peak_memory_mb() - before;
}

// Many vouchers hold the text: the newest hundred end the read.
void BM_SearchManyMatches(benchmark::State& state) { run_search(state, QStringLiteral("bán hàng")); }
BENCHMARK(BM_SearchManyMatches)->Unit(benchmark::kMillisecond)->UseRealTime();

// One voucher number, among the oldest: every voucher is read.
void BM_SearchOneOldVoucher(benchmark::State& state) { run_search(state, QStringLiteral("pkt0000009")); }
BENCHMARK(BM_SearchOneOldVoucher)->Unit(benchmark::kMillisecond)->UseRealTime();

// One partner's name: its vouchers all through the year (supplier 18 is the
// partner of one voucher in a hundred).
void BM_SearchPartnerName(benchmark::State& state) { run_search(state, QStringLiteral("NHÀ CUNG CẤP SỐ 18")); }
BENCHMARK(BM_SearchPartnerName)->Unit(benchmark::kMillisecond)->UseRealTime();

// A text found nowhere.
void BM_SearchNoMatch(benchmark::State& state) { run_search(state, QStringLiteral("không có ở đâu")); }
BENCHMARK(BM_SearchNoMatch)->Unit(benchmark::kMillisecond)->UseRealTime();

// A day the automatic backup is due: from the accepted login to the main
// window shown. The backup then runs on; closing the window stops it. The
// backup settings point at a temporary folder for the case only: the kept
// company gets its own settings back at the end.
void BM_LoginToMainWindowBackupDue(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    const bench_support::KeptSettings kept(conn);
    const db::Row user = *db::query_one(conn, QStringLiteral("SELECT * FROM users WHERE username='admin'"));
    session::set_user(user);
    QTemporaryDir folder(QDir(QString::fromStdString(conn.getFilename()) + QStringLiteral("/..")).absolutePath() +
                         QStringLiteral("/backups-XXXXXX"));
    db::set_setting(conn, QString::fromLatin1(backup_restore::AUTO_BACKUP_DIR_KEY), folder.path());
    db::set_setting(conn, QString::fromLatin1(backup_restore::AUTO_BACKUP_ENABLED_KEY), QStringLiteral("1"));
    db::set_setting(conn, QString::fromLatin1(backup_restore::AUTO_BACKUP_INTERVAL_KEY), QStringLiteral("1"));
    bool running = false;
    for (auto _ : state) {
        state.PauseTiming();
        db::set_setting(conn, QString::fromLatin1(backup_restore::AUTO_BACKUP_LAST_KEY), std::nullopt);
        state.ResumeTiming();
        std::unique_ptr<ui::MainWindow> window = ui::build_main_window(conn, user);
        window->show();
        QApplication::processEvents();
        state.PauseTiming();
        running = window->auto_backup_running();
        window.reset();  // the copy under way stops and leaves nothing
        state.ResumeTiming();
    }
    state.counters["backup_running_when_shown"] = running ? 1 : 0;
    session::clear();
}
BENCHMARK(BM_LoginToMainWindowBackupDue)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The automatic backup itself, on the worker's own connection (no target:
// it runs behind the window).
void BM_AutomaticBackupCopy(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    QTemporaryDir folder(QDir(QString::fromStdString(conn.getFilename()) + QStringLiteral("/..")).absolutePath() +
                         QStringLiteral("/backups-XXXXXX"));
    const backup_restore::AutoBackupJob job{folder.path(), QDate::currentDate()};
    const std::atomic<bool> cancel{false};
    for (auto _ : state) {
        const QString path = backup_restore::make_auto_backup(QString::fromStdString(conn.getFilename()), job, cancel);
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AutomaticBackupCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
