// Hostile files from outside through their real readers, with the time and
// the memory each takes: a workbook piece of 250 million characters, a sheet
// nested five million deep, a cell of 250 million lone CRs, workbooks of
// millions of sheets, relationships or empty elements, an e-invoice of
// namespace declarations piled up over 250 levels, and branch files of lists
// in lists and of vouchers just under the bound on values. Each is made in a
// temporary folder.
#include "admin/branch_transfer.h"
#include "bench_company.h"
#include "core/errors.h"
#include "core/xlsx_reader.h"
#include "einvoice/einvoice_import.h"
#include "einvoice_files.h"
#include "xlsx_files.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>

namespace {

// The file `make` writes at a path named `name`, read by `read` once per
// iteration, which must refuse it.
void refused(benchmark::State& state, const char* name, const std::function<void(const QString&)>& make,
             const std::function<void(const QString&)>& read) {
    // Declared before anything that uses the path: the folder and the file in it are deleted when
    // this goes out of scope, on the early return too.
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(name));
    // Written once and outside the loop, so the making of the file is not in the time shown.
    make(path);
    state.counters["file_KB"] = static_cast<double>(QFile(path).size()) / 1024.0;
    // Set up only after `make` has returned and its own buffers are gone; some of them hold 250
    // million bytes.
    bench_support::PeakMemory peak(state);
    for (auto _ : state) {
        try {
            // The time shown is the time to the refusal. Only an AppError counts as one: any other
            // exception leaves this function and is not taken for a refusal.
            read(path);
            // The library wants the loop left at once after SkipWithError, hence the return.
            state.SkipWithError("read, not refused");
            return;
        } catch (const AppError&) {
        }
    }
}

// Drops the result, so that the reader fits the `read` parameter of `refused`.
void read_sheet(const QString& path) { xlsx_reader::read_visible_sheet(path); }

void BM_WorkbookPieceOf250MillionCharacters(benchmark::State& state) {
    refused(
        state, "t.xlsx",
        [](const QString& path) {
            QByteArray strings;
            // Room for the 250,000,000 characters and the 27 of markup round them, so the array is
            // allocated once and not grown and copied on the way.
            strings.reserve(250000100);
            strings += "<sst><si><t>";
            strings.append(250000000, 'x');
            strings += "</t></si></sst>";
            // The sheet's one cell has t="s" and the value 0, so its text is the first shared
            // string, the long one.
            xlsx_files::write_parts(path,
                                    R"(<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row>)"
                                    R"(</sheetData></worksheet>)",
                                    strings);
        },
        read_sheet);
}
// A fixed count of one: the figure is a single reading, and the library does not call the case
// again to settle on a number of rounds, which would write the big file anew each time.
BENCHMARK(BM_WorkbookPieceOf250MillionCharacters)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_WorkbookNestedFiveMillionDeep(benchmark::State& state) {
    refused(
        state, "deep.xlsx",
        [](const QString& path) {
            // As many closing tags as opening ones, so the XML is well formed and only its depth
            // is out of the ordinary. It comes to 5,000,000 x (3 + 4) = 35 million characters.
            xlsx_files::write_parts(path, "<worksheet>" + QByteArray("<a>").repeated(5000000) +
                                              QByteArray("</a>").repeated(5000000) + "</worksheet>");
        },
        read_sheet);
}
BENCHMARK(BM_WorkbookNestedFiveMillionDeep)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A statement's description of 250 million lone CRs, each a line feed to
// the XML reader.
void BM_WorkbookCellOf250MillionLoneCRs(benchmark::State& state) {
    refused(
        state, "cr.xlsx",
        [](const QString& path) {
            // With t="str" the text stands in the cell itself, so this long text does not pass
            // through the shared strings as the one of 250 million characters above does.
            xlsx_files::write_filled(path, {{"xl/worksheets/sheet1.xml",
                                             {R"(<worksheet><sheetData><row r="2"><c r="B2" t="str"><v>)", "\r",
                                              250000000, "</v></c></row></sheetData></worksheet>"}}});
        },
        read_sheet);
}
BENCHMARK(BM_WorkbookCellOf250MillionLoneCRs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_WorkbookOf8MillionSheets(benchmark::State& state) {
    refused(
        state, "sheets.xlsx",
        [](const QString& path) {
            // Each element is 29 characters, so 8,300,000 of them make about 241 million. They all
            // carry the same name and the same relationship id.
            xlsx_files::write_filled(path, {{"xl/workbook.xml",
                                             {R"(<workbook xmlns:r="r"><sheets>)", R"(<sheet name="a" r:id="rId1"/>)",
                                              8300000, "</sheets></workbook>"}}});
        },
        read_sheet);
}
BENCHMARK(BM_WorkbookOf8MillionSheets)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_WorkbookOf5MillionRelationships(benchmark::State& state) {
    refused(
        state, "rels.xlsx",
        [](const QString& path) {
            // Each element is 33 characters, 165 million in all, and every one repeats the Id "r".
            xlsx_files::write_filled(
                path, {{"xl/_rels/workbook.xml.rels",
                        {"<Relationships>", R"(<Relationship Id="r" Target="a"/>)", 5000000, "</Relationships>"}}});
        },
        read_sheet);
}
BENCHMARK(BM_WorkbookOf5MillionRelationships)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 62.5 million empty elements in the sheet, its strings and its styles.
void BM_WorkbookOfEmptyElements(benchmark::State& state) {
    refused(
        state, "filler.xlsx",
        [](const QString& path) {
            // Four characters times 62,500,000 is 250 million in each part, so 750 million over
            // the three.
            xlsx_files::write_filled(path,
                                     {{"xl/worksheets/sheet1.xml", {"<worksheet>", "<a/>", 62500000, "</worksheet>"}},
                                      {"xl/sharedStrings.xml", {"<sst>", "<a/>", 62500000, "</sst>"}},
                                      {"xl/styles.xml", {"<styleSheet>", "<a/>", 62500000, "</styleSheet>"}}});
        },
        read_sheet);
}
BENCHMARK(BM_WorkbookOfEmptyElements)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_EInvoiceNamespacesPiledUp(benchmark::State& state) {
    refused(
        state, "ns.xml",
        [](const QString& path) {
            QByteArray levels;
            // 250 levels of 256 declarations make 64,000, all in scope at the innermost level.
            // Every level declares p0 to p255 again, so each hides the ones outside it.
            for (int level = 0; level < 250; ++level) {
                levels += "<a";
                for (int i = 0; i < 256; ++i) levels += " xmlns:p" + QByteArray::number(i) + "=\"u\"";
                levels += ">";
            }
            // The 500,000 elements stand inside the innermost level, and each has a prefix to be
            // looked up among all those declarations. The file stays small for it, about 4.4
            // million characters.
            einvoice_files::write(path, "<?xml version=\"1.0\"?>\n<HDon>" + levels +
                                            QByteArray("<p0:b/>").repeated(500000) + QByteArray("</a>").repeated(250) +
                                            "</HDon>");
        },
        [](const QString& path) { einvoice_import::parse_invoice_file(path); });
}
BENCHMARK(BM_EInvoiceNamespacesPiledUp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_BranchFileOfListsInLists(benchmark::State& state) {
    refused(
        state, "long.json",
        [](const QString& path) {
            // Each piece is six lists round a number, 7 values in 14 characters, so 1,200,000
            // pieces hold 8.4 million values in under 17 MB. The empty list at the end follows the
            // last comma, as JSON allows none before a closing bracket.
            einvoice_files::write(path, "{\"vouchers\": [" + QByteArray("[[[[[[0]]]]]],").repeated(1200000) + "[]]}");
        },
        [](const QString& path) { branch_transfer::read_branch_file(path); });
}
BENCHMARK(BM_BranchFileOfListsInLists)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The one case here whose file must be read, so it does not go through `refused`, and no exception
// is caught.
void BM_BranchFileJustUnderTheValueBound(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("thang.json"));
    {
        // Vouchers of two lines and a stock move in the layout the export
        // writes: 26 values each.
        QByteArray file = "{\n  \"vouchers\": [\n";
        // The 2 are the outer object and its list of vouchers. The 26 are the voucher and its five
        // texts (6), the list of lines (1), two lines of 5 each (10), the list of moves (1) and a
        // move with its seven fields (8). The division rounds down, so the file never passes the
        // bound: were it 1,000, 998 / 26 gives 38 vouchers and 990 values. Whoever adds or drops a
        // field below must change the 26 too.
        const int vouchers = static_cast<int>(branch_transfer::MAX_VALUES - 2) / 26;
        for (int i = 0; i < vouchers; ++i) {
            if (i) file += ",\n";
            // The index gives each voucher a number of its own. The amounts agree: 10 units at
            // 150,000 are the 1,500,000 of the first line, and the second is 10% of it.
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
    // Taken from the disk, since the text built above is already freed with its block, before the
    // memory is watched.
    state.counters["file_MB"] = static_cast<double>(QFile(path).size()) / (1024.0 * 1024.0);
    bench_support::PeakMemory peak(state);
    for (auto _ : state) benchmark::DoNotOptimize(branch_transfer::read_branch_file(path).vouchers.get());
}
BENCHMARK(BM_BranchFileJustUnderTheValueBound)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
