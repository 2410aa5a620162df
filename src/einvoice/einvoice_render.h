#pragma once
// A readable copy of an electronic invoice: one self-contained HTML document
// (inline style, no image, script or link, utf-8) rebuilt from the parsed
// record, for viewing, printing and filing. It shows what the invoice says:
// its own totals and amount in words, each line's rate as written ("KCT",
// "KKKNT"), and a warning where the lines do not add up to the stated
// totals; its footer says the XML file is the record of legal value. Sizes
// are in points, so that it prints at its size on any printer.
// No state, no database; any thread.

#include "einvoice/einvoice_import.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace einvoice_render {

// The totals the copy prints: the invoice's own where it states them (the
// total before VAT, the VAT, the total payable), else worked out from the
// lines; and what the lines add up to.
struct Totals {
    double goods = 0, vat = 0, total = 0;
    double lines_goods = 0, lines_vat = 0;  // the lines' VAT rounded to the đồng (the cent in another currency)
    double fees = 0;                        // the fees the invoice charges, in the total
    bool adds_up = true;
};
Totals totals_of(const einvoice_import::ParsedInvoice& parsed);

// What the copy shows, as plain texts: the HTML document and the printed
// copy (ui/einvoice/invoice_copy_print.h) are both laid out from it.
struct Copy {
    struct Party {
        QString role;  // "Đơn vị bán:", "Người mua:"
        QString name, tax_code, address;
    };
    struct Total {
        QString label, amount;
        bool bold = false;
    };
    QString serial, number, date;  // the date dd/MM/yyyy where it reads as a day
    Party seller, buyer;
    // The goods lines under COPY_HEADERS: number, name, unit, quantity,
    // unit price, rate as written, amount.
    std::vector<std::array<QString, 7>> lines;
    // An invoice in another currency: "Đơn vị tiền tệ: USD - Tỷ giá: 25.000"
    // (its figures are shown in it, with cents); empty for the đồng.
    QString currency;
    std::vector<Total> totals;  // the goods, the VAT, each fee, the total payable
    QString amount_in_words;    // empty when the invoice gives none
    QString warning;            // empty when the lines add up to the totals
    QString note;               // the copy is not the record of legal value
};
inline constexpr std::array<const char*, 7> COPY_HEADERS = {
    "STT", "Tên hàng hóa, dịch vụ", "ĐVT", "Số lượng", "Đơn giá", "Thuế suất", "Thành tiền"};
Copy copy_of(const einvoice_import::ParsedInvoice& parsed);

// The document of `parsed`. Raises nothing.
QString render_invoice_html(const einvoice_import::ParsedInvoice& parsed);
// The document of the invoice file (XML, ZIP or provider PDF); the reader's
// errors pass on unchanged.
QString render_invoice_html_from_file(const QString& xml_path);

// Vietnamese figures: "." between thousands, "," before decimals.
// Money: whole, ties to even ("1.234.568"; 0 gives "0"), or with
// `decimals` decimals ("1.234,50").
QString _money(std::optional<double> v, int decimals = 0);
// Quantities: up to three decimals, trailing zeros dropped ("1.234,5"; 0
// gives the empty text).
QString _qty(std::optional<double> v);
// An invoice date as dd/MM/yyyy when it normalises to yyyy-MM-dd, else as
// written.
QString _vn_date(const std::optional<QString>& raw);

}  // namespace einvoice_render
