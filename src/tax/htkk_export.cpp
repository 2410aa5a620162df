#include "tax/htkk_export.h"

#include "core/export_files.h"
#include "core/numtext.h"

#include <QSet>

namespace htkk_export {
namespace {

// Whether XML 1.0 allows the character: tab, line feed, carriage return,
// U+0020 to U+D7FF, U+E000 to U+FFFD and U+10000 upwards.
bool allowed_in_xml(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The text with &, < and > escaped and every character XML 1.0 forbids
// (controls such as a vertical tab or NUL kept by a paste, a lone surrogate)
// dropped, so that the file always reads back.
QString escape_text(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        if (c.isSurrogate() || !allowed_in_xml(c.unicode())) continue;
        if (c == QLatin1Char('&'))
            out += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

QString escape_attribute(const QString& text) {
    QString out = escape_text(text);
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    out.replace(QLatin1Char('\r'), QLatin1String("&#13;"));
    out.replace(QLatin1Char('\n'), QLatin1String("&#10;"));
    out.replace(QLatin1Char('\t'), QLatin1String("&#9;"));
    return out;
}

// One child line at the given indentation: <name>text</name>, or <name />
// when nothing of the text is left.
QString element(int indent, const QString& name, const QString& text) {
    const QString pad(indent, QLatin1Char(' '));
    const QString escaped = escape_text(text);
    if (escaped.isEmpty()) return pad + QLatin1Char('<') + name + QStringLiteral(" />\n");
    return pad + QLatin1Char('<') + name + QLatin1Char('>') + escaped + QStringLiteral("</") + name +
           QStringLiteral(">\n");
}

int write(db::Connection& conn, Side side, const QString& from_date, const QString& to_date, const QString& file_path) {
    const auto rows = side == Side::output ? vat_report::output_tax_report(conn, from_date, to_date)
                                           : vat_report::input_tax_report(conn, from_date, to_date);
    const QByteArray bytes = reference_xml(side, from_date, to_date, rows);
    export_files::save_bytes(file_path, bytes);
    return invoice_count(rows);
}

}  // namespace

int invoice_count(const std::vector<vat_report::VatListingRow>& rows) {
    // A row is one rate of an invoice: an invoice of two rates is one. A
    // void counts as the invoice it voids, under the void's number.
    QSet<QString> invoices;
    for (const auto& row : rows)
        invoices.insert(
            QStringList{row.voucher_no, row.invoice_serial, row.invoice_no, row.invoice_date}.join(QChar(0x1F)));
    return static_cast<int>(invoices.size());
}

QByteArray reference_xml(Side side, const QString& from_date, const QString& to_date,
                         const std::vector<vat_report::VatListingRow>& rows) {
    const bool out = side == Side::output;
    QString doc = QStringLiteral("<?xml version='1.0' encoding='utf-8'?>\n");
    doc += QStringLiteral("<BangKeThamKhao mau=\"%1\" loai=\"%2\" tu_ngay=\"%3\" den_ngay=\"%4\">\n")
               .arg(out ? QStringLiteral("01-1/GTGT") : QStringLiteral("01-2/GTGT"),
                    out ? QStringLiteral("BanRa") : QStringLiteral("MuaVao"), escape_attribute(from_date),
                    escape_attribute(to_date));
    doc += QStringLiteral("  <!-- ") + DISCLAIMER + QStringLiteral(" -->\n");
    int stt = 0;
    for (const auto& row : rows) {
        doc += QStringLiteral("  <HoaDon stt=\"%1\">\n").arg(++stt);
        doc += element(4, QStringLiteral("SoHoaDon"), row.invoice_no);
        doc += element(4, QStringLiteral("KyHieuHoaDon"), row.invoice_serial);
        doc += element(4, QStringLiteral("NgayHoaDon"), row.invoice_date);
        doc += element(4, out ? QStringLiteral("TenNguoiMua") : QStringLiteral("TenNguoiBan"), row.partner_name);
        doc += element(4, out ? QStringLiteral("MSTNguoiMua") : QStringLiteral("MSTNguoiBan"), row.tax_code);
        doc += element(4, QStringLiteral("DienGiai"), row.description);
        doc += element(4, out ? QStringLiteral("DoanhSoChuaThue") : QStringLiteral("GiaTriChuaThue"),
                       numtext::fixed(row.goods_value, 0));
        doc += element(4, QStringLiteral("ThueSuat"), row.rate_text);
        doc += element(4, QStringLiteral("ThueGTGT"), numtext::fixed(row.vat_amount, 0));
        doc += QStringLiteral("  </HoaDon>\n");
    }
    doc += QStringLiteral("</BangKeThamKhao>");
    // Every line end of the file, those inside texts included, is CR LF.
    doc.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return doc.toUtf8();
}

int export_output_htkk(db::Connection& conn, const QString& from_date, const QString& to_date,
                       const QString& file_path) {
    return write(conn, Side::output, from_date, to_date, file_path);
}

int export_input_htkk(db::Connection& conn, const QString& from_date, const QString& to_date,
                      const QString& file_path) {
    return write(conn, Side::input, from_date, to_date, file_path);
}

}  // namespace htkk_export
