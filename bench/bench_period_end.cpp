// Period end over the kept company: the closing lines, the warnings and
// checklist of the closing screen, the two statements, the two VAT listings of
// the year, the VAT settlement's totals, the credit carried into a period,
// the declarations a lock files and the start's look for vouchers without
// register rows.
#include "bench_company.h"

#include "assets/fixed_assets.h"
#include "core/vat_invoices_declaration.h"
#include "core/vat_invoices_repair.h"
#include "ledger/closing.h"
#include "ledger/financial_statements.h"
#include "tax/vat_report.h"

#include <utility>

namespace {

using bench_support::year_end;
using bench_support::year_start;

void BM_ClosingLinesOfTheYear(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    bench_support::PeakMemory peak(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(closing::compute_closing_lines(conn, year_start(), year_end()).profit);
}
BENCHMARK(BM_ClosingLinesOfTheYear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeriodEndReviewOfTheYear(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    fixed_assets::install_closing_previews();  // as at start-up
    bench_support::PeakMemory peak(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(closing::review_period_end(conn, year_start(), year_end()).warnings.size());
}
BENCHMARK(BM_PeriodEndReviewOfTheYear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IncomeStatement(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    bench_support::PeakMemory peak(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            financial_statements::compute_income_statement(conn, year_start(), year_end()).loi_nhuan_sau_thue);
}
BENCHMARK(BM_IncomeStatement)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BalanceSheet(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    bench_support::PeakMemory peak(state);
    for (auto _ : state) benchmark::DoNotOptimize(financial_statements::compute_balance_sheet(conn, year_end()).diff);
}
BENCHMARK(BM_BalanceSheet)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VatListing(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    const bool output = state.range(0) == 1;
    bench_support::PeakMemory peak(state);
    size_t rows = 0;
    for (auto _ : state) {
        const auto listing = output ? vat_report::output_tax_report(conn, year_start(), year_end())
                                    : vat_report::input_tax_report(conn, year_start(), year_end());
        rows = listing.size();
        benchmark::DoNotOptimize(listing.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_VatListing)->Arg(1)->Arg(0)->ArgNames({"output"})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VatSettlementTotals(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    bench_support::PeakMemory peak(state);
    for (auto _ : state) benchmark::DoNotOptimize(vat_report::vat_totals(conn, year_start(), year_end()).output);
}
BENCHMARK(BM_VatSettlementTotals)->Unit(benchmark::kMillisecond)->UseRealTime();

// The VAT credit carried into the year (monthly chaining), into its last
// quarter (quarterly chaining) and into the second half of its last month
// (a part-month more).
void BM_VatCarriedCredit(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    const QString year = year_start().left(4);
    const std::pair<QString, QString> ranges[] = {{year_start(), year_end()},
                                                  {year + QStringLiteral("-10-01"), year_end()},
                                                  {year + QStringLiteral("-12-16"), year_end()}};
    const auto& [from, to] = ranges[state.range(0)];
    bench_support::PeakMemory peak(state);
    double credit = 0;
    for (auto _ : state) benchmark::DoNotOptimize(credit = vat_report::carried_credit(conn, from, to));
    state.counters["credit"] = credit;
}
BENCHMARK(BM_VatCarriedCredit)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgNames({"year_quarter_part"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What the lock screen does on the GUI thread before it locks the year: the
// declaration of every month and quarter of it filed (in a transaction
// rolled back, so the kept company is left as it was); and the start's look
// for vouchers without register rows (nothing is missing, so nothing is
// written but the mark of the first look).
void BM_VatLockFilesTheYear(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    bench_support::PeakMemory peak(state);
    for (auto _ : state) benchmark::DoNotOptimize(vat_invoices::refiled_by_lock(conn, QString(), year_end()).size());
}
BENCHMARK(BM_VatLockFilesTheYear)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole look (the last start was another version: 1) and the look of
// every start at the vouchers since the last one (0).
void BM_VatStartLooksForUnrecordedVouchers(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    bench_support::PeakMemory peak(state);
    const bool whole_file = state.range(0) != 0;
    for (auto _ : state) benchmark::DoNotOptimize(vat_invoices::record_unrecorded(conn, whole_file).has_value());
}
BENCHMARK(BM_VatStartLooksForUnrecordedVouchers)
    ->Arg(1)
    ->Arg(0)
    ->ArgNames({"whole_file"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
