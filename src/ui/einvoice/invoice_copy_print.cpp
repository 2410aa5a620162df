/*
 * Lays out the copy of a parsed e-invoice as one goods table plus a frame of text around it, and
 * has the table printer write both to a file. The texts come from einvoice_render::copy_of; the
 * code here decides only where they go: the parties before the table, the totals and notes after
 * it. Nothing is written before the last call.
 */
#include "ui/einvoice/invoice_copy_print.h"

#include "core/export_files.h"
#include "einvoice/einvoice_render.h"
#include "ui/widgets/table_printer.h"

namespace ui {

void print_invoice_copy(const einvoice_import::ParsedInvoice& parsed, const QString& path) {
    const einvoice_render::Copy copy = einvoice_render::copy_of(parsed);
    export_files::ExportTable table;
    for (const char* header : einvoice_render::COPY_HEADERS) table.headers << QString::fromUtf8(header);
    for (const auto& line : copy.lines) {
        std::vector<export_files::ExportCell> row;
        for (size_t c = 0; c < line.size(); ++c) {
            // Zero-based positions in the order of COPY_HEADERS, so column 5, between two figure
            // columns, stays text. Reordering the headers means changing these and
            // INVOICE_COPY_SHARES too.
            const bool figure = c == 3 || c == 4 || c == 6;  // quantity, unit price, amount
            row.emplace_back(line[c], figure);
        }
        table.rows.push_back(std::move(row));
    }

    PrintFrame frame;
    frame.company_heading = false;
    frame.signatures = false;
    frame.date_line = false;
    frame.regulation.clear();
    frame.shares.assign(std::begin(INVOICE_COPY_SHARES), std::end(INVOICE_COPY_SHARES));
    for (const einvoice_render::Copy::Party* party : {&copy.seller, &copy.buyer}) {
        frame.intro.push_back({party->role + QChar(' ') + party->name, true});
        frame.intro.push_back({QStringLiteral("Mã số thuế: ") + party->tax_code});
        frame.intro.push_back({QStringLiteral("Địa chỉ: ") + party->address});
    }
    for (const auto& total : copy.totals)
        frame.closing.push_back({total.label + QStringLiteral(": ") + total.amount, total.bold, false, Qt::AlignRight});
    if (!copy.amount_in_words.isEmpty())
        frame.closing.push_back({QStringLiteral("Số tiền viết bằng chữ: ") + copy.amount_in_words, false, true});
    if (!copy.warning.isEmpty()) frame.closing.push_back({copy.warning, true});
    // Line breaks become spaces so that the note wraps to the page width as one paragraph.
    frame.closing.push_back({QString(copy.note).replace(QChar('\n'), QChar(' ')), false, true});

    QString heading = QStringLiteral("Ký hiệu: %1    Số: %2    Ngày: %3").arg(copy.serial, copy.number, copy.date);
    if (!copy.currency.isEmpty()) heading += QStringLiteral("    ") + copy.currency;
    // The company and the date are passed empty because the frame has their blocks switched off.
    TablePrint print(table, QStringLiteral("HÓA ĐƠN ĐIỆN TỬ"), heading, db::CompanyInfo{}, QString(), QDate(), frame);
    print.write(path);
}

}  // namespace ui
