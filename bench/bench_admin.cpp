// The data checks and the audit package of the year on the generated company.
#include "admin/audit_package.h"
#include "admin/data_check.h"
#include "bench_company.h"
#include "core/session.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <string>

#include <QDir>
#include <QTemporaryDir>

namespace {

using bench_support::year_end;
using bench_support::year_start;

void BM_RunDataChecks(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    session::SystemScope administrator;  // the checks are the administrator's
    bench_support::PeakMemory peak(state);
    size_t findings = 0;
    // The milliseconds of each check in the last run, as "check_<n>".
    std::array<double, data_check::CHECK_COUNT> took{};
    for (auto _ : state) {
        findings = 0;
        auto since = std::chrono::steady_clock::now();
        data_check::run_checks_each(conn, [&](int check, std::vector<CheckIssue> found) {
            const auto now = std::chrono::steady_clock::now();
            took[static_cast<size_t>(check - 1)] = std::chrono::duration<double, std::milli>(now - since).count();
            since = now;
            findings += found.size();
            benchmark::DoNotOptimize(found.data());
        });
    }
    state.counters["findings"] = static_cast<double>(findings);
    for (size_t i = 0; i < took.size(); ++i) state.counters["check_" + std::to_string(i + 1)] = took[i];
}
BENCHMARK(BM_RunDataChecks)->Unit(benchmark::kMillisecond)->UseRealTime();

// The month totals compared with the lines, the data check's own part.
void BM_CheckPeriodTotals(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    bench_support::PeakMemory peak(state);
    for (auto _ : state) benchmark::DoNotOptimize(data_check::check_period_totals(conn).size());
}
BENCHMARK(BM_CheckPeriodTotals)->Unit(benchmark::kMillisecond)->UseRealTime();

// The register of VAT invoices compared with the journal, the data check's
// own part: from the month totals, voucher by voucher only in a month that
// differs.
void BM_CheckVatInvoices(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    bench_support::PeakMemory peak(state);
    for (auto _ : state) benchmark::DoNotOptimize(data_check::check_vat_invoices(conn).size());
}
BENCHMARK(BM_CheckVatInvoices)->Unit(benchmark::kMillisecond)->UseRealTime();

// The month totals summed again from every line, as the migration of a file
// without them and the repair do; rolled back.
void BM_RebuildPeriodTotals(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    session::SystemScope administrator;  // the repairs are the administrator's
    bench_support::PeakMemory peak(state);
    for (auto _ : state) {
        {
            db::Tx tx(conn);
            data_check::repair_period_totals(conn);
            state.PauseTiming();
        }  // rolled back
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RebuildPeriodTotals)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The register's repair where one voucher's row was altered: the months
// compared, the one voucher read again; rolled back.
void BM_RepairVatInvoices(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    session::SystemScope administrator;
    bench_support::PeakMemory peak(state);
    size_t mended = 0;
    for (auto _ : state) {
        {
            db::Tx tx(conn);
            state.PauseTiming();
            db::exec(conn,
                     "UPDATE vat_invoices SET vat = vat + 1000 WHERE id = (SELECT MAX(id) FROM vat_invoices "
                     "WHERE kind = 'invoice' AND vat > 0)");
            state.ResumeTiming();
            mended = static_cast<size_t>(data_check::repair_vat_invoices(conn).vouchers.size());
            state.PauseTiming();
        }  // rolled back
        state.ResumeTiming();
    }
    state.counters["vouchers"] = static_cast<double>(mended);
}
BENCHMARK(BM_RepairVatInvoices)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_AuditPackageOfTheYear(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    QTemporaryDir dir;
    bench_support::PeakMemory peak(state);
    for (auto _ : state) {
        const QString folder = audit_package::export_audit_package(conn, dir.path(), year_start(), year_end());
        state.PauseTiming();
        QDir(folder).removeRecursively();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AuditPackageOfTheYear)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
