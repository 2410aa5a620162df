// The production cost reports on a year of job costing posted through the
// production operations: the host opened on the year, then each page shown
// once.
#include "bench_company.h"
#include "bench_costing.h"

#include "ui/reports/production_reports_tab.h"
#include "ui/reports/report_frame.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

struct CostBooks {
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;
};

CostBooks& production_cost_books() {
    static std::unique_ptr<CostBooks> books;
    if (books) return *books;
    books = std::make_unique<CostBooks>();
    books->conn = bench_support::new_database(books->dir.path(), QStringLiteral("production_costs.db"));
    QElapsedTimer timer;
    timer.start();
    bench_support::post_production_year(*books->conn);
    std::fprintf(stderr, "production year posted in %.1f s\n", timer.elapsed() / 1000.0);
    return *books;
}

// The host built offscreen and given the year, as the menu opens it: the
// first page loads its year.
void BM_ProductionReportsHost(benchmark::State& state) {
    db::Connection& conn = *production_cost_books().conn;
    bench_support::PeakMemory peak(state);
    for (auto _ : state) {
        auto host = std::make_unique<ui::ProductionReportsTab>(conn);
        host->set_fiscal_year(bench_support::COMPANY_YEAR);
        host->show();
        QApplication::processEvents();
        static_cast<ui::ReportFrame*>(host->sub_widgets[0])->finish_load();
        state.PauseTiming();
        host.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ProductionReportsHost)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Then each page shown once, on the year: the time to its whole load.
void BM_ProductionReportsPages(benchmark::State& state) {
    db::Connection& conn = *production_cost_books().conn;
    bench_support::PeakMemory peak(state);
    for (auto _ : state) {
        ui::ProductionReportsTab host(conn);
        host.set_fiscal_year(bench_support::COMPANY_YEAR);
        host.show();
        QApplication::processEvents();
        for (int i = 0; i < host.sub_tabs->count(); ++i) {
            QElapsedTimer timer;
            timer.start();
            host.sub_tabs->setCurrentIndex(i);
            QApplication::processEvents();
            if (auto* report = dynamic_cast<ui::ReportFrame*>(host.sub_widgets[static_cast<size_t>(i)]))
                report->finish_load();
            std::fprintf(stderr, "  %6.3f s  %s\n", timer.nsecsElapsed() / 1e9, qPrintable(host.sub_tabs->tabText(i)));
        }
    }
}
BENCHMARK(BM_ProductionReportsPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
