// Reading the largest workbook the readers take: a sheet of 120,000 rows of
// eight cells (960,000 cells, just under xlsx_reader::MAX_CELLS), read
// as the voucher import reads it.
#include "admin/import_excel.h"
#include "bench_company.h"
#include "core/excel_export.h"
#include "core/xlsx_reader.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

// The workbook is written once before the loop, so only the reading is timed.
void BM_ReadSheetNearTheCellBound(benchmark::State& state) {
    // Must live until the loop is over: its destructor removes the folder with the workbook in it.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chung_tu.xlsx"));
    {
        // The inner block frees the table, all 120,000 rows of it, before the memory measurement
        // starts.
        export_files::ExportTable table;
        // The importer's own header, so the cells below must follow its column order.
        table.headers = import_excel::template_header(QStringLiteral("vouchers"));
        const int rows = 120000;
        table.rows.reserve(rows);
        // Four lines share a voucher number: i = 0 to 3 give PKT000000, and the last, i = 119,999,
        // gives PKT029999, so 30,000 vouchers in all. Partner codes repeat every 500 rows.
        for (int i = 0; i < rows; ++i)
            table.rows.push_back({{QStringLiteral("PKT")},
                                  {QStringLiteral("PKT%1").arg(i / 4, 6, 10, QLatin1Char('0'))},
                                  {QStringLiteral("2025-03-05")},
                                  {QStringLiteral("642")},
                                  {QStringLiteral("111")},
                                  {QStringLiteral("1,250,000"), true},
                                  {QStringLiteral("Chi phí văn phòng tháng 3 dòng %1").arg(i)},
                                  {QStringLiteral("NCC%1").arg(i % 500, 3, 10, QLatin1Char('0'))}});
        excel_export::write_table_xlsx(path, table, QStringLiteral("Chứng từ"), QString(), db::CompanyInfo{},
                                       QString());
    }
    bench_support::PeakMemory peak(state);
    size_t rows = 0;
    for (auto _ : state) {
        // The vector dies at the end of each pass, so freeing it is timed too, and its size is
        // saved first.
        const std::vector<import_excel::SheetRow> read = import_excel::_read_rows(path);
        rows = read.size();
        benchmark::DoNotOptimize(read.data());
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ReadSheetNearTheCellBound)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
