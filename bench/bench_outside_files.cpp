// Hostile files from outside through their real readers, with the time and
// the memory each takes: a workbook piece of 250 million characters, a sheet
// nested five million deep, an e-invoice of namespace declarations piled up
// over 250 levels, and branch files of lists in lists and of vouchers just
// under the bound on values. Each is made in a temporary folder.
#include "admin/branch_transfer.h"
#include "bench_company.h"
#include "core/errors.h"
#include "core/xlsx_reader.h"
#include "einvoice/einvoice_import.h"
#include "einvoice_files.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// A workbook of one sheet, `sheet` and `strings` as given.
void write_workbook(const QString& path, const QByteArray& sheet, const QByteArray& strings = {}) {
    std::vector<std::pair<QString, QByteArray>> parts = {
        {QStringLiteral("xl/workbook.xml"),
         R"(<workbook xmlns:r="r"><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
         R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/></Relationships>)"},
        {QStringLiteral("xl/worksheets/sheet1.xml"), sheet},
    };
    if (!strings.isEmpty()) parts.push_back({QStringLiteral("xl/sharedStrings.xml"), strings});
    einvoice_files::write_zip(path, parts);
}

// Reads with `read` once per iteration, which must refuse.
template <class F>
void refused_each_time(benchmark::State& state, F&& read) {
    bench_support::PeakMemory peak(state);
    for (auto _ : state) {
        try {
            read();
            state.SkipWithError("read, not refused");
            return;
        } catch (const AppError&) {
        }
    }
}

void BM_WorkbookPieceOf250MillionCharacters(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.xlsx"));
    {
        QByteArray strings;
        strings.reserve(250000100);
        strings += "<sst><si><t>";
        strings.append(250000000, 'x');
        strings += "</t></si></sst>";
        write_workbook(path,
                       R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData>)"
                       R"(</worksheet>)",
                       strings);
    }
    state.counters["file_KB"] = static_cast<double>(QFile(path).size()) / 1024.0;
    refused_each_time(state, [&] { xlsx_reader::read_visible_sheet(path); });
}
BENCHMARK(BM_WorkbookPieceOf250MillionCharacters)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_WorkbookNestedFiveMillionDeep(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("deep.xlsx"));
    write_workbook(path, "<worksheet>" + QByteArray("<a>").repeated(5000000) + QByteArray("</a>").repeated(5000000) +
                             "</worksheet>");
    state.counters["file_KB"] = static_cast<double>(QFile(path).size()) / 1024.0;
    refused_each_time(state, [&] { xlsx_reader::read_visible_sheet(path); });
}
BENCHMARK(BM_WorkbookNestedFiveMillionDeep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_EInvoiceNamespacesPiledUp(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ns.xml"));
    QByteArray levels;
    for (int level = 0; level < 250; ++level) {
        levels += "<a";
        for (int i = 0; i < 256; ++i) levels += " xmlns:p" + QByteArray::number(i) + "=\"u\"";
        levels += ">";
    }
    einvoice_files::write(path, "<?xml version=\"1.0\"?>\n<HDon>" + levels + QByteArray("<p0:b/>").repeated(500000) +
                                    QByteArray("</a>").repeated(250) + "</HDon>");
    state.counters["file_KB"] = static_cast<double>(QFile(path).size()) / 1024.0;
    refused_each_time(state, [&] { einvoice_import::parse_invoice_file(path); });
}
BENCHMARK(BM_EInvoiceNamespacesPiledUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_BranchFileOfListsInLists(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.json"));
    einvoice_files::write(path, "{\"vouchers\": [" + QByteArray("[[[[[[0]]]]]],").repeated(1200000) + "[]]}");
    state.counters["file_KB"] = static_cast<double>(QFile(path).size()) / 1024.0;
    refused_each_time(state, [&] { branch_transfer::read_branch_file(path); });
}
BENCHMARK(BM_BranchFileOfListsInLists)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_BranchFileJustUnderTheValueBound(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("thang.json"));
    {
        // Vouchers of two lines and a stock move in the layout the export
        // writes: 26 values each.
        QByteArray file = "{\n  \"vouchers\": [\n";
        const int vouchers = static_cast<int>(branch_transfer::MAX_VALUES - 2) / 26;
        for (int i = 0; i < vouchers; ++i) {
            if (i) file += ",\n";
            file += "    {\n      \"voucher_no\": \"PKT" + QByteArray::number(i) +
                    "\",\n      \"voucher_date\": \"2025-03-05\",\n      \"voucher_type\": \"PKT\",\n"
                    "      \"description\": \"Nhập hàng của nhà cung cấp\",\n      \"partner_code\": \"NCC001\",\n"
                    "      \"lines\": [\n        {\n          \"debit_account\": \"156\",\n"
                    "          \"credit_account\": \"331\",\n          \"amount\": 1500000.0,\n"
                    "          \"note\": null\n        },\n        {\n          \"debit_account\": \"1331\",\n"
                    "          \"credit_account\": \"331\",\n          \"amount\": 150000.0,\n"
                    "          \"note\": \"Thuế GTGT\"\n        }\n      ],\n      \"moves\": [\n        {\n"
                    "          \"item_code\": \"HH01\",\n          \"move_date\": \"2025-03-05\",\n"
                    "          \"move_type\": \"IN\",\n          \"quantity\": 10.0,\n"
                    "          \"unit_cost\": 150000.0,\n          \"note\": null,\n"
                    "          \"warehouse_code\": \"KHO1\"\n        }\n      ]\n    }";
        }
        file += "\n  ]\n}";
        einvoice_files::write(path, file);
        state.counters["vouchers"] = vouchers;
    }
    state.counters["file_MB"] = static_cast<double>(QFile(path).size()) / (1024.0 * 1024.0);
    bench_support::PeakMemory peak(state);
    for (auto _ : state) benchmark::DoNotOptimize(branch_transfer::read_branch_file(path).vouchers.get());
}
BENCHMARK(BM_BranchFileJustUnderTheValueBound)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
