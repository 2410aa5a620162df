// The report loads off the GUI thread over the kept company: the books host
// to its first rows and to the whole year, the VAT section for the year, and
// how long the GUI thread ever waits while the year's journal loads.
#include "bench_company.h"

#include "ui/reports/reports_tab.h"
#include "ui/tax/vat_tab.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace {

double seconds(const QElapsedTimer& clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e9; }

// Runs the GUI thread's events until `done`, waiting for them in between.
template <class Done>
void run_events_until(Done done) {
    while (!done()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// "Sổ sách kế toán" as the menu opens it (built, given the year, shown):
// the time to the first rows of the year's journal on screen, and to the
// whole year in the model.
void BM_BooksHostFirstRows(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    bench_support::reset_peak_memory();
    const double before = bench_support::peak_memory_mb();
    double first_rows = 0;
    double whole_year = 0;
    int rows = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        auto host = std::make_unique<ui::ReportsTab>(conn);
        host->set_fiscal_year(bench_support::COMPANY_YEAR);
        host->show();
        auto* journal = static_cast<ui::JournalReport*>(host->sub_widgets[0]);
        run_events_until([&] { return journal->model->rowCount() > 0 || !journal->is_loading(); });
        first_rows = seconds(clock);
        run_events_until([&] { return !journal->is_loading(); });
        whole_year = seconds(clock);
        rows = journal->model->rowCount();
        state.PauseTiming();
        host.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["first_rows_s"] = first_rows;
    state.counters["whole_year_s"] = whole_year;
    state.counters["rows"] = rows;
    state.counters["added_MB"] = bench_support::peak_memory_mb() - before;
}
BENCHMARK(BM_BooksHostFirstRows)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// "Kê khai hóa đơn GTGT" given the year, from one day shown: both listings
// read into their tables, their totals and the payable shown.
void BM_VatSectionYear(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    auto tab = std::make_unique<ui::VatTab>(conn);
    double added = 0;
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        tab->from_date->setDate(QDate(bench_support::COMPANY_YEAR, 1, 2));
        tab->to_date->setDate(QDate(bench_support::COMPANY_YEAR, 1, 2));
        tab->reload();
        tab->finish_load();
        bench_support::reset_peak_memory();
        const double before = bench_support::peak_memory_mb();
        state.ResumeTiming();
        tab->set_fiscal_year(bench_support::COMPANY_YEAR);
        tab->finish_load();
        state.PauseTiming();
        added = std::max(added, bench_support::peak_memory_mb() - before);
        rows = tab->output_model->rowCount() + tab->input_model->rowCount();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
    state.counters["added_MB"] = added;
}
BENCHMARK(BM_VatSectionYear)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The year's journal loading into a shown report while a timer ticks every
// 5 ms on the GUI thread: the longest gap between two ticks is the longest
// the window ever waits.
void BM_JournalLoadLongestGuiWait(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    double longest_ms = 0;
    for (auto _ : state) {
        ui::JournalReport journal(conn);
        journal.resize(1300, 700);
        journal.show();
        journal.finish_load();  // its opening month
        QApplication::processEvents();
        QElapsedTimer since_tick;
        qint64 longest = 0;
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            longest = std::max(longest, since_tick.nsecsElapsed());
            since_tick.restart();
        });
        ticks.start(5);
        since_tick.start();
        journal.set_fiscal_year(bench_support::COMPANY_YEAR);
        run_events_until([&] { return !journal.is_loading(); });
        longest = std::max(longest, since_tick.nsecsElapsed());
        ticks.stop();
        longest_ms = static_cast<double>(longest) / 1e6;
        state.counters["rows"] = journal.model->rowCount();
    }
    state.counters["longest_gui_wait_ms"] = longest_ms;
}
BENCHMARK(BM_JournalLoadLongestGuiWait)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
