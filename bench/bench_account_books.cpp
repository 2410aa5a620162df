// The account books of the general ledger host on the kept company: each
// page shown on its default account (the lowest code it offers: "000", the
// account of the openings, on the whole chart) and given the year, timed to
// its whole load; then the cash fund book and the bank deposit book of the
// cash and bank host. With PALVERO_BENCH_YEARS=5 the same pages on the
// five-year company: they read only the year, so they cost what they cost
// on one.
#include "bench_company.h"

#include "ui/reports/cash_bank_reports_tab.h"
#include "ui/reports/general_ledger_reports_tab.h"
#include "ui/reports/report_frame.h"

#include <QApplication>

#include <memory>

namespace {

template <class Host>
void book_page(benchmark::State& state, const char* title) {
    db::Connection& conn = bench_support::company();
    auto host = std::make_unique<Host>(conn);
    ui::ReportFrame* page = nullptr;
    for (size_t i = 0; i < host->sub_widgets.size(); ++i)
        if (host->sub_tabs->tabText(static_cast<int>(i)) == QString::fromUtf8(title)) {
            page = dynamic_cast<ui::ReportFrame*>(host->sub_widgets[i]);
            host->sub_tabs->setCurrentIndex(static_cast<int>(i));
        }
    if (!page) {
        state.SkipWithError("no such page");
        return;
    }
    host->show();
    QApplication::processEvents();
    page->finish_load();
    bench_support::PeakMemory peak(state);
    for (auto _ : state) {
        page->set_fiscal_year(bench_support::COMPANY_YEAR);
        page->finish_load();
        QApplication::processEvents();
    }
    state.counters["rows"] = static_cast<double>(page->model->rowCount());
}

// The general ledger host's pages, then the cash and bank host's books.
void BM_AccountBookPage(benchmark::State& state, const char* title) {
    book_page<ui::GeneralLedgerReportsTab>(state, title);
}
void BM_CashBankBookPage(benchmark::State& state, const char* title) {
    book_page<ui::CashBankReportsTab>(state, title);
}

BENCHMARK_CAPTURE(BM_AccountBookPage, detail, "Sổ chi tiết tài khoản")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AccountBookPage, foreign_currency, "Sổ chi tiết tài khoản ngoại tệ")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_AccountBookPage, detail_continuous, "Sổ chi tiết tài khoản (In liên tục)")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_AccountBookPage, ledger, "Sổ cái tài khoản")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_AccountBookPage, ledger_continuous, "Sổ cái tài khoản (In liên tục)")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CashBankBookPage, cash_fund_book, "Sổ quỹ tiền mặt")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CashBankBookPage, bank_book, "Sổ chi tiết tiền gửi")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
