// The cost balance of the orders and the three unit-cost analyses of the year,
// on a year of production posted through the production operations.
#include "bench_company.h"
#include "bench_costing.h"

#include "core/db.h"
#include "reports/production_reports.h"

#include <QTemporaryDir>

#include <memory>

namespace {

// `conn` is declared after `dir` and so destroyed before it: the database is closed by the time
// its folder is deleted.
struct CostBooks {
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;
};

// Built on the first call and kept to the end of the program, so the four cases read the same
// books and only the first to run waits for the posting.
db::Connection& cost_books() {
    static std::unique_ptr<CostBooks> books;
    if (!books) {
        books = std::make_unique<CostBooks>();
        books->conn = bench_support::new_database(books->dir.path(), QStringLiteral("cost_analysis.db"));
        bench_support::post_production_year(*books->conn);
        // Comes after the posting, so that the statistics are those of the filled tables.
        db::refresh_statistics(*books->conn);
    }
    return *books->conn;
}

// One read of the year, its rows counted.
template <class Read>
void run_year(benchmark::State& state, Read read) {
    // Fetched before the loop and before the memory is watched, so the building of the books
    // counts in neither figure.
    db::Connection& conn = cost_books();
    bench_support::PeakMemory peak(state);
    size_t rows = 0;
    for (auto _ : state) {
        // `read` takes the connection and the first and last day, and returns a list with a
        // size(). Only the count is kept, from the last round.
        rows = read(conn, bench_support::year_start(), bench_support::year_end()).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

void BM_CostBalanceByOrder(benchmark::State& state) { run_year(state, production_reports::cost_balance_by_order); }
void BM_CostAnalysisByOrder(benchmark::State& state) { run_year(state, production_reports::cost_analysis_by_order); }
void BM_CostAnalysisByProduct(benchmark::State& state) {
    run_year(state, production_reports::cost_analysis_by_product);
}
void BM_CostAnalysisByMonth(benchmark::State& state) { run_year(state, production_reports::cost_analysis_by_month); }

// Five rounds fixed for each of the four, so their times are averages over the same number of
// reads.
BENCHMARK(BM_CostBalanceByOrder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CostAnalysisByOrder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CostAnalysisByProduct)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CostAnalysisByMonth)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
