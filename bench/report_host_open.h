#pragma once
// A report host as the menu opens it: built offscreen, given the year,
// shown, its first page loaded (the time measured); then each other page
// shown in turn until its load is in (the counter slowest_page_ms; with
// `print_pages`, each page's time is printed once on stderr).
#include "core/db.h"
#include "ui/reports/report_frame.h"
#include "ui/reports/report_host.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace bench_support {

template <class Host>
void open_report_host(benchmark::State& state, db::Connection& conn, int year, bool print_pages = false) {
    double slowest = 0;
    bool printed = false;
    for (auto _ : state) {
        auto host = std::make_unique<Host>(conn);
        host->set_fiscal_year(year);
        host->show();
        QApplication::processEvents();
        if (auto* first = dynamic_cast<ui::ReportFrame*>(host->sub_widgets[0])) first->finish_load();
        state.PauseTiming();
        for (size_t i = 1; i < host->sub_widgets.size(); ++i) {
            QElapsedTimer clock;
            clock.start();
            host->sub_tabs->setCurrentIndex(static_cast<int>(i));
            QApplication::processEvents();
            if (auto* page = dynamic_cast<ui::ReportFrame*>(host->sub_widgets[i])) page->finish_load();
            const auto ms = static_cast<double>(clock.elapsed());
            slowest = std::max(slowest, ms);
            if (print_pages && !printed)
                std::fprintf(stderr, "  %3zu %-50s %6.0f ms\n", i + 1,
                             host->sub_tabs->tabText(static_cast<int>(i)).toUtf8().constData(), ms);
        }
        printed = true;
        host.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["slowest_page_ms"] = slowest;
}

}  // namespace bench_support
