// The management reports of the financial statements host over the kept
// company: the two cash-flow statements and the profit of each month of the
// year.
#include "bench_company.h"

#include "reports/financial_reports.h"

namespace {

using bench_support::year_end;
using bench_support::year_start;

void BM_CashFlowDirect(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    bench_support::PeakMemory peak(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(financial_reports::cash_flow_direct(conn, year_start(), year_end()).closing);
}
BENCHMARK(BM_CashFlowDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CashFlowIndirect(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    bench_support::PeakMemory peak(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(financial_reports::cash_flow_indirect(conn, year_start(), year_end()).luu_chuyen_hdkd);
}
BENCHMARK(BM_CashFlowIndirect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IncomeStatementByTime(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    bench_support::PeakMemory peak(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(financial_reports::income_statement_by_time(conn, year_start(), year_end()).size());
}
BENCHMARK(BM_IncomeStatementByTime)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
