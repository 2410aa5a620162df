// A save while a report reads the whole year's journal on a connection of
// its own, as the report loads do: the save must not wait for the read.
#include "bench_company.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <thread>

namespace {

void BM_SaveDuringAYearRead(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    bench_support::KeptSettings kept(conn);
    const QString file = QString::fromStdString(conn.getFilename());
    double longest = 0;
    qint64 read_rows = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::atomic<bool> reading{false};
        std::atomic<bool> saved{false};
        qint64 rows = 0;
        std::thread reader([&] {
            auto own = db::get_read_only_connection(file);
            db::query_each(*own, QStringLiteral("SELECT * FROM journal_lines ORDER BY id"), {}, [&](db::Row&) {
                if (++rows == 1) reading = true;
                return !saved.load();  // the read is still under way when the save is made
            });
        });
        while (!reading.load()) std::this_thread::yield();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        db::set_setting(conn, QStringLiteral("bench_save_during_read"), QString::number(++round));
        longest = std::max(longest, static_cast<double>(clock.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        saved = true;
        reader.join();
        read_rows = rows;
        state.ResumeTiming();
    }
    state.counters["save_s"] = longest;
    state.counters["rows_read_before_the_save_ended"] = static_cast<double>(read_rows);
}
BENCHMARK(BM_SaveDuringAYearRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
