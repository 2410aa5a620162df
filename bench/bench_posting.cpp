// Posting: vouchers through submit_or_post inside one outer transaction, as
// an import or the sample data posts them. The posted vouchers are rolled
// back after each round, so the kept company does not grow.
#include "bench_company.h"

#include "core/session.h"

namespace {

void BM_BulkPosting(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    session::SystemScope system;
    const int count = static_cast<int>(state.range(0));
    bench_support::PeakMemory peak(state);
    for (auto _ : state) {
        {
            db::Tx outer(conn);
            bench_support::post_generated_vouchers(conn, 0, count, bench_support::chosen_voucher_count());
            state.PauseTiming();
        }  // rolled back
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BulkPosting)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
