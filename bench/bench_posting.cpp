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

// One voucher in a transaction of its own, as a form saves it: the line
// statement and the totals' triggers are prepared for it alone. Each voucher
// is rolled back, so the kept company does not grow.
void BM_SingleVoucherPosting(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    session::SystemScope system;
    const int year_size = bench_support::chosen_voucher_count();
    int index = 0;
    for (auto _ : state) {
        {
            db::Tx tx(conn);
            bench_support::post_generated_vouchers(conn, index++ % year_size, 1, year_size);
            state.PauseTiming();
        }  // rolled back
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SingleVoucherPosting)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);

}  // namespace
