// The debt summaries of the year and the automatic matching of a bank
// statement on the generated company.
#include "bench_company.h"

#include "cash/bank_reconciliation.h"
#include "core/db.h"
#include "reports/debt_reports.h"

#include <QDate>

namespace {

// The company is opened and the meter set up before the loop, so the time covers the summary
// itself and, as the rows die at the end of each pass, their freeing.
void BM_ReceivableSummaryYear(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    bench_support::PeakMemory memory(state);
    for (auto _ : state) {
        const auto rows =
            debt_reports::receivable_summary(conn, bench_support::year_start(), bench_support::year_end());
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_ReceivableSummaryYear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PayableSummaryYear(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    bench_support::PeakMemory memory(state);
    for (auto _ : state) {
        const auto rows = debt_reports::payable_summary(conn, bench_support::year_start(), bench_support::year_end());
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_PayableSummaryYear)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 statement lines for 1121, each written from one of its book lines
// (a day later, every third one a đồng off), then matched; everything is
// rolled back, so the company stays as generated.
void BM_AutoMatchTenThousand(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    const QString from = bench_support::year_start();
    const QString to = bench_support::year_end();
    // Read once, ahead of the timed loop. A debit to 1121 is money in and keeps its sign, a credit
    // turns negative: 500 paid out becomes -500. The order by id makes the limit pick the same
    // lines in each run.
    const auto lines =
        db::query(conn,
                  QStringLiteral("SELECT line_date, CASE WHEN debit_account = '1121' THEN amount ELSE -amount END AS a "
                                 "FROM journal_lines WHERE (debit_account = '1121' OR credit_account = '1121') "
                                 "AND line_date BETWEEN ? AND ? ORDER BY id LIMIT 10000"),
                  {from, to});
    // Counted without the limit of 10,000, so this can be larger than the number of statement
    // lines written.
    state.counters["book_lines"] = static_cast<double>(
        db::scalar(conn,
                   QStringLiteral("SELECT COUNT(*) FROM journal_lines WHERE (debit_account = '1121' OR "
                                  "credit_account = '1121') AND line_date BETWEEN ? AND ?"),
                   {from, to})
            .toLongLong());
    bench_support::PeakMemory memory(state);
    int matched = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            db::Tx tx(conn);
            int n = 0;
            for (const db::Row& l : lines) {
                // A book line dated on the last day of the range gets a statement date one day
                // past `to`.
                const QString date = QDate::fromString(l.text(QStringLiteral("line_date")), Qt::ISODate)
                                         .addDays(1)
                                         .toString(Qt::ISODate);
                db::exec(conn,
                         QStringLiteral("INSERT INTO bank_statement_lines (account_code, stmt_date, amount) "
                                        "VALUES ('1121', ?, ?)"),
                         {date, l.real(QStringLiteral("a")) + (n++ % 3 == 0 ? 1 : 0)});
            }
            state.ResumeTiming();
            matched = bank_reconciliation::auto_match(conn, QStringLiteral("1121"), from, to);
            // Paused before the block closes, so that undoing the inserted lines and their matches
            // is not timed.
            state.PauseTiming();
        }  // rolled back
        state.ResumeTiming();
    }
    state.counters["matched"] = matched;
}
// The library chooses its own count from the timed part alone, and would repeat the untimed
// inserts just as often; hence a fixed count.
BENCHMARK(BM_AutoMatchTenThousand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
