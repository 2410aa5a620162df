// The management reports of the financial statements host over the kept
// company: the two cash-flow statements, the profit of each month of the
// year and the two listings of voucher lines.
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

// A listing of the year's voucher lines, every line visited.
void BM_VoucherLineListing(benchmark::State& state, decltype(&financial_reports::expense_voucher_listing) listing) {
    db::Connection& conn = bench_support::company();
    bench_support::PeakMemory peak(state);
    qint64 lines = 0;
    for (auto _ : state) {
        lines = 0;
        listing(conn, year_start(), year_end(), [&](const financial_reports::VoucherLine& line) {
            benchmark::DoNotOptimize(line.amount);
            ++lines;
        });
    }
    state.counters["rows"] = static_cast<double>(lines);
}
BENCHMARK_CAPTURE(BM_VoucherLineListing, expenses, &financial_reports::expense_voucher_listing)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_VoucherLineListing, unpaid_revenue, &financial_reports::unpaid_revenue_voucher_listing)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
