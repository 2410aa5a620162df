// The account balance functions of the statements over the kept company.
#include "bench_company.h"

#include "ledger/financial_statements.h"

namespace {

// Case 0 asks for the one prefix 131; case 1 asks for the prefixes 1 and 5 together, which take in
// far more of the chart. Both are as of the last day of the year.
void BM_AccountBalanceAsOf(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    const QStringList prefixes = state.range(0) == 0 ? QStringList{QStringLiteral("131")}
                                                     : QStringList{QStringLiteral("1"), QStringLiteral("5")};
    bench_support::PeakMemory peak(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            financial_statements::account_balance_as_of(conn, prefixes, bench_support::year_end()));
    }
}
BENCHMARK(BM_AccountBalanceAsOf)->Arg(0)->Arg(1)->ArgNames({"wide"})->Unit(benchmark::kMillisecond)->UseRealTime();

// Credit less debit of 511 over the year. The generated vouchers touch that account on the credit
// side alone, in their sales, so the figure is the year's sales before tax.
void BM_AccountPeriodMovement(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    bench_support::PeakMemory peak(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(financial_statements::account_period_credit_minus_debit(
            conn, {QStringLiteral("511")}, bench_support::year_start(), bench_support::year_end()));
    }
}
BENCHMARK(BM_AccountPeriodMovement)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
