// The general journal of the kept company exported as the "Xuất Excel" and
// "Xuất PDF" of its screen write it: the year to XLSX, a month to PDF. The
// journal is loaded into the screen's model first (not timed); the time is
// the table read from the model and the file written; "extra_MB" is the
// peak resident memory above what the loaded screen held.
#include "bench_company.h"

#include "core/excel_export.h"
#include "ui/reports/reports_tab.h"
#include "ui/widgets/export_dialogs.h"
#include "ui/widgets/table_printer.h"

#include <QDateEdit>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <string>

namespace {

double resident_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

std::unique_ptr<ui::JournalReport> loaded_journal(db::Connection& conn, const QDate& from, const QDate& to) {
    auto journal = std::make_unique<ui::JournalReport>(conn);
    journal->finish_load();
    journal->from_date->setDate(from);
    journal->to_date->setDate(to);
    journal->reload();
    journal->finish_load();
    return journal;
}

void BM_JournalYearToXlsx(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    const int year = bench_support::COMPANY_YEAR;
    auto journal = loaded_journal(conn, QDate(year, 1, 1), QDate(year, 12, 31));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("so_nhat_ky_chung.xlsx"));
    const double before = resident_mb();
    bench_support::reset_peak_memory();
    for (auto _ : state) {
        const export_files::ExportTable table = ui::table_from_model(journal->model);
        excel_export::write_table_xlsx(path, table, QStringLiteral("SỔ NHẬT KÝ CHUNG"), QString(),
                                       db::get_company_info(conn), QStringLiteral("Mẫu số S03a-DNN"));
    }
    state.counters["rows"] = journal->model->rowCount();
    state.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / (1024.0 * 1024.0);
    state.counters["extra_MB"] = bench_support::peak_memory_mb() - before;
}
BENCHMARK(BM_JournalYearToXlsx)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_JournalMonthToPdf(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    const int year = bench_support::COMPANY_YEAR;
    auto journal = loaded_journal(conn, QDate(year, 3, 1), QDate(year, 3, 31));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("so_nhat_ky_chung.pdf"));
    const double before = resident_mb();
    bench_support::reset_peak_memory();
    int pages = 0;
    for (auto _ : state) {
        const export_files::ExportTable table = ui::table_from_model(journal->model);
        ui::TablePrint print(table, QStringLiteral("SỔ NHẬT KÝ CHUNG"), QString(), db::get_company_info(conn),
                             QStringLiteral("Mẫu số S03a-DNN"), QDate(year, 4, 1));
        print.lay_out();
        print.write(path);
        pages = print.page_count();
    }
    state.counters["rows"] = journal->model->rowCount();
    state.counters["pages"] = pages;
    state.counters["pages_per_s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["extra_MB"] = bench_support::peak_memory_mb() - before;
}
BENCHMARK(BM_JournalMonthToPdf)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
