#pragma once
// The reference XML of the output (form 01-1/GTGT) and input (01-2/GTGT) VAT
// listings: the listing columns only, for comparing with or typing into the
// tax authority's declaration software. It is not that software's import
// format, and the file says so in a comment under its root.
//
// Layout: the declaration <?xml version='1.0' encoding='utf-8'?>, the root
// BangKeThamKhao (mau, loai, tu_ngay, den_ngay), the comment, then one HoaDon
// per listing row (one per invoice and rate) of nine children: the invoice's
// number (SoHoaDon), serial (KyHieuHoaDon) and date (NgayHoaDon), the
// partner's name and tax code, the description, the goods value, the rate
// and the VAT; two spaces per level, CR LF line ends,
// no line end after the closing root tag, empty elements as <X />. Characters
// that XML 1.0 forbids (controls other than tab, line feed and carriage
// return, lone surrogates, U+FFFE and U+FFFF) are dropped from every text, so
// the file is always well-formed.

#include "core/db.h"
#include "tax/vat_report.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace htkk_export {

inline const QString DISCLAIMER = QStringLiteral(
    "CANH BAO: File XML nay CHI MANG TINH THAM KHAO, khong phai file chinh thuc cua HTKK/eTax. Khong nop truc "
    "tiep len he thong thue. Vui long doi chieu hoac nhap lai thu cong vao HTKK.");

enum class Side { output, input };

// The whole file for `rows` of one side.
QByteArray reference_xml(Side side, const QString& from_date, const QString& to_date,
                         const std::vector<vat_report::VatListingRow>& rows);

// The number of invoices `rows` list: the rows of one voucher and invoice
// (its rates) count once.
int invoice_count(const std::vector<vat_report::VatListingRow>& rows);

// Reads the listing of the period, builds the file in memory, then writes it
// to `file_path` (replacing it); returns the number of invoices written
// (invoice_count), which the screen's message tells.
// A failing read leaves an existing file untouched; a failing write throws.
int export_output_htkk(db::Connection& conn, const QString& from_date, const QString& to_date,
                       const QString& file_path);
int export_input_htkk(db::Connection& conn, const QString& from_date, const QString& to_date, const QString& file_path);

}  // namespace htkk_export
