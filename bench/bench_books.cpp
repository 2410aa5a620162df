// The four books over the kept company: the queries alone, the year's
// journal in the report frame's model, and the books host as it opens.
#include "bench_company.h"

#include "ledger/account_books.h"
#include "ui/reports/reports_tab.h"

#include <QApplication>
#include <QDate>

#include <memory>

namespace {

using bench_support::year_end;
using bench_support::year_start;

// The range starts and ends on the edges of months, unlike that of BM_TrialBalanceCutMonths below,
// so the two times show what the part-months cost.
void BM_TrialBalance(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    bench_support::PeakMemory peak(state);
    for (auto _ : state) {
        const auto rows = account_books::trial_balance(conn, year_start(), year_end());
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_TrialBalance)->Unit(benchmark::kMillisecond)->UseRealTime();

// The trial balance of days cut inside months at both ends, which read the
// lines of those part-months.
void BM_TrialBalanceCutMonths(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    // In a year of 365 days such as 2025 the range runs from 15 March (1 January and 73 days) to
    // 21 November (31 December less 40 days), so both ends fall inside a month.
    const QString from = QDate::fromString(year_start(), Qt::ISODate).addDays(73).toString(Qt::ISODate);
    const QString to = QDate::fromString(year_end(), Qt::ISODate).addDays(-40).toString(Qt::ISODate);
    for (auto _ : state) {
        const auto rows = account_books::trial_balance(conn, from, to);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_TrialBalanceCutMonths)->Unit(benchmark::kMillisecond)->UseRealTime();

// A plain scan of the year's lines, each side's account and amount summed:
// the yardstick the trial balance of the year is measured against.
void BM_YearLinesScan(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    for (auto _ : state) {
        // The amounts are summed without grouping by account. TOTAL gives 0.0 where SUM would give
        // NULL, so a year without lines still yields a number.
        const QVariant total = db::scalar(conn,
                                          QStringLiteral("SELECT TOTAL(amount) FROM journal_lines "
                                                         "WHERE line_date BETWEEN ? AND ?"),
                                          {year_start(), year_end()});
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(BM_YearLinesScan)->Unit(benchmark::kMillisecond)->UseRealTime();

// One month, March, read line by line. The callback adds up the amounts so that each line handed
// over is really used, and the count comes from the return value.
void BM_JournalMonth(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    bench_support::PeakMemory peak(state);
    qint64 lines = 0;
    for (auto _ : state) {
        double total = 0;
        lines = account_books::journal_lines(conn, QStringLiteral("%1-03-01").arg(bench_support::COMPANY_YEAR),
                                             QStringLiteral("%1-03-31").arg(bench_support::COMPANY_YEAR),
                                             [&](const account_books::LineView& line) { total += line.amount; });
        benchmark::DoNotOptimize(total);
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_JournalMonth)->Unit(benchmark::kMillisecond)->UseRealTime();

// The opening balance and then the year's lines, as a ledger page needs them. The total adds the
// amounts whichever side 131 stands on, so it is no balance; it is there to keep the reads from
// being optimised away.
void BM_Ledger131(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    bench_support::PeakMemory peak(state);
    qint64 lines = 0;
    for (auto _ : state) {
        double total = account_books::ledger_opening(conn, QStringLiteral("131"), year_start());
        lines = account_books::ledger_lines(conn, QStringLiteral("131"), year_start(), year_end(),
                                            [&](const account_books::LineView& line) { total += line.amount; });
        benchmark::DoNotOptimize(total);
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_Ledger131)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PartnerLedger(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    // Looked up before the loop, so the search for the partner is not timed.
    const qint64 customer = bench_support::busy_customer_id(conn);
    bench_support::PeakMemory peak(state);
    qint64 lines = 0;
    for (auto _ : state) {
        // The same two steps as in BM_Ledger131, narrowed to one partner. The customer KH0001
        // comes up at every 150th voucher, which makes 667 vouchers of two lines each in a year of
        // 100,000.
        double total = account_books::partner_opening(conn, customer, QStringLiteral("131"), year_start());
        lines = account_books::partner_lines(conn, customer, QStringLiteral("131"), year_start(), year_end(),
                                             [&](const account_books::LineView& line) { total += line.amount; });
        benchmark::DoNotOptimize(total);
    }
    state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(BM_PartnerLedger)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole year's general journal loaded into the frame's model, no window.
void BM_JournalYearInModel(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    bench_support::PeakMemory peak(state);
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A new report for each round, so that every load goes from the opening month to the full
        // year; a report kept from the round before would already hold the year.
        auto journal = std::make_unique<ui::JournalReport>(conn);
        journal->finish_load();  // its opening month
        state.ResumeTiming();
        journal->set_fiscal_year(bench_support::COMPANY_YEAR);
        // Waits for the whole load, so the row count below is that of the complete year and the
        // time does not stop at the first rows.
        journal->finish_load();
        rows = journal->model->rowCount();
        // Freeing the model of a whole year takes time too, and is kept off the clock.
        state.PauseTiming();
        journal.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
// A fixed three rounds, since each one loads a whole year of lines.
BENCHMARK(BM_JournalYearInModel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// "Sổ sách kế toán" as the menu opens it: built, given the year, shown.
void BM_BooksHost(benchmark::State& state) {
    // Asks for 100,000 vouchers whatever PALVERO_BENCH_VOUCHERS says; PALVERO_BENCH_YEARS still
    // applies.
    db::Connection& conn = bench_support::company(100000);
    bench_support::PeakMemory peak(state);
    for (auto _ : state) {
        auto host = std::make_unique<ui::ReportsTab>(conn);
        // Given before show, so the host comes up on the year to be measured.
        host->set_fiscal_year(bench_support::COMPANY_YEAR);
        host->show();
        QApplication::processEvents();
        // The cast is not checked at run time: the first page of the host has to be a ReportFrame,
        // or this call is undefined.
        static_cast<ui::ReportFrame*>(host->sub_widgets[0])->finish_load();  // the journal, whole
        state.PauseTiming();
        host.reset();
        // Lets the events left by the closed host run while the clock is stopped, so they do not
        // fall into the next round.
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BooksHost)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
