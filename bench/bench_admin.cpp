// The data checks and the audit package of the year on the generated company.
#include "admin/audit_package.h"
#include "admin/data_check.h"
#include "bench_company.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

using bench_support::year_end;
using bench_support::year_start;

void BM_RunDataChecks(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    bench_support::PeakMemory peak(state);
    size_t findings = 0;
    for (auto _ : state) {
        const auto issues = data_check::run_checks(conn);
        findings = issues.size();
        benchmark::DoNotOptimize(issues.data());
    }
    state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_RunDataChecks)->Unit(benchmark::kMillisecond)->UseRealTime();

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
