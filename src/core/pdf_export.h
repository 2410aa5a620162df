#pragma once
// The HTML page of a report table: the company heading beside the regulation
// line, the title, the subtitle, the bordered table, its footer line, the
// date line and the three signature blocks. The "Xuất PDF" of a report does
// not go through it: ui/widgets/table_printer.h lays the printed pages out
// itself, with the same heading, texts and signers.

#include "core/db_company.h"
#include "core/export_files.h"

#include <QDate>
#include <QString>

namespace pdf_export {

// Shown in the heading while the company information holds no unit name.
inline constexpr const char* MISSING_COMPANY_HINT =
    "(Chưa cấu hình tên đơn vị - vào Hệ thống &gt; Thông tin đơn vị để điền)";

// "Ngày 05 tháng 03 năm 2024".
QString date_line(const QDate& day);

// The whole page. Every text (company, titles, headers, cells, names) is
// escaped, so that "<", ">" and "&" in the data print as themselves. A
// short cell text without blanks (a date, a voucher number, an account
// code, a figure) is kept on one line; longer texts wrap.
QString table_html(const export_files::ExportTable& table, const QString& title, const QString& subtitle,
                   const db::CompanyInfo& company, const QString& mau_so, const QDate& today);

}  // namespace pdf_export
