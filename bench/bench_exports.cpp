// The general journal of the kept company exported through the "Xuất Excel"
// and "Xuất PDF" of its screen, the file name and the page-count question
// answered by a script: the year to XLSX, a month to PDF. The journal is
// loaded into the screen's model first (not timed); the time is the table
// read from the model and the file written, on the worker behind the
// progress dialog as the user has it; "extra_MB" is the peak resident memory
// above what the loaded screen held, "longest_gui_wait_ms" the GUI thread's
// longest wait meanwhile.
#include "bench_company.h"
#include "screen_walk.h"

#include "core/excel_export.h"
#include "ui/reports/reports_tab.h"
#include "ui/widgets/prompts.h"

#include <QDateEdit>
#include <QFileInfo>
#include <QPdfDocument>
#include <QTemporaryDir>

#include <memory>

namespace {

std::unique_ptr<ui::JournalReport> loaded_journal(db::Connection& conn, const QDate& from, const QDate& to) {
    auto journal = std::make_unique<ui::JournalReport>(conn);
    journal->finish_load();
    journal->from_date->setDate(from);
    journal->to_date->setDate(to);
    journal->reload();
    journal->finish_load();
    return journal;
}

// Exports the loaded journal as its "Xuất Excel" / "Xuất PDF" does; the
// counters of the file written.
template <class Export>
void export_journal(benchmark::State& state, const QDate& from, const QDate& to, const QString& name,
                    const Export& do_export) {
    db::Connection& conn = bench_support::company();
    auto journal = loaded_journal(conn, from, to);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    const double before = bench_support::resident_mb();
    bench_support::reset_peak_memory();
    bench_support::GuiWaitMeter gui;
    double longest_wait = 0;
    for (auto _ : state) {
        gui.restart();
        ui::ScriptedPrompts prompts;
        prompts.answer(path);
        prompts.answer(true);  // the page count of a long PDF
        do_export(*journal);
        // the wait until the success box, which the script answers at once
        longest_wait = std::max(longest_wait, gui.longest_ms());
        if (prompts.count("information") != 1) state.SkipWithError("the export did not finish");
    }
    state.counters["longest_gui_wait_ms"] = longest_wait;
    state.counters["rows"] = journal->model->rowCount();
    state.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / (1024.0 * 1024.0);
    if (path.endsWith(QStringLiteral(".pdf"))) {
        QPdfDocument pdf;
        pdf.load(path);
        state.counters["pages"] = pdf.pageCount();
        state.counters["pages_per_s"] =
            benchmark::Counter(pdf.pageCount(), benchmark::Counter::kIsIterationInvariantRate);
    }
    state.counters["extra_MB"] = bench_support::peak_memory_mb() - before;
}

void BM_JournalYearToXlsx(benchmark::State& state) {
    const int year = bench_support::COMPANY_YEAR;
    export_journal(state, QDate(year, 1, 1), QDate(year, 12, 31), QStringLiteral("so_nhat_ky_chung.xlsx"),
                   [](ui::JournalReport& journal) { journal.export_excel(); });
}
BENCHMARK(BM_JournalYearToXlsx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_JournalMonthToPdf(benchmark::State& state) {
    const int year = bench_support::COMPANY_YEAR;
    export_journal(state, QDate(year, 3, 1), QDate(year, 3, 31), QStringLiteral("so_nhat_ky_chung.pdf"),
                   [](ui::JournalReport& journal) { journal.export_pdf(); });
}
BENCHMARK(BM_JournalMonthToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

namespace {

// The first `count` rows of a loaded report, in its place.
void keep_first_rows(ui::ReportModel& model, int count) {
    const ui::ReportRows& all = model.rows();
    ui::ReportRows first(all.column_count());
    for (int r = 0; r < count && r < all.size(); ++r) {
        for (int c = 0; c < all.column_count(); ++c) {
            if (all.is_number(r, c))
                first.number(c, all.number_at(r, c));
            else if (!all.is_empty_cell(r, c))
                first.text(c, all.text_at(r, c));
        }
        first.add();
    }
    model.set_rows(std::move(first));
}

// A PDF export of 100, 1,000 or 1,999 rows of the journal (below the size
// at which the dialog shows at once) from the report on screen: the longest wait of the
// GUI thread from the click to the success box, which must stay under
// 100 ms whatever the length.
void BM_ExportLongestGuiWait(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    const int year = bench_support::COMPANY_YEAR;
    // The first lines of 3 March, a day of more than 2,000 lines.
    auto journal = loaded_journal(conn, QDate(year, 3, 3), QDate(year, 3, 3));
    keep_first_rows(*journal->model, static_cast<int>(state.range(0)));
    ui::JournalReport& report = *journal;
    report.resize(1000, 700);
    report.show();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("so_nhat_ky_chung.pdf"));
    bench_support::GuiWaitMeter gui;
    double longest_wait = 0;
    for (auto _ : state) {
        ui::ScriptedPrompts prompts;
        prompts.answer(path);
        gui.restart();
        report.export_pdf();
        longest_wait = std::max(longest_wait, gui.longest_ms());
        if (prompts.count("information") != 1) state.SkipWithError("the export did not finish");
    }
    state.counters["rows"] = report.model->rowCount();
    state.counters["longest_gui_wait_ms"] = longest_wait;
}
BENCHMARK(BM_ExportLongestGuiWait)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(1999)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
