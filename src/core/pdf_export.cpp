/*
 * Builds the HTML of a report page as one string, appended from top to bottom. table_html drives
 * it: it takes the company block, the data table, the date and the signature cells from the
 * helpers, which return fragments and share no state. Data texts are escaped as they enter a
 * fragment; a finished fragment already carries markup, so escaping it again would print its tags.
 */
#include "core/pdf_export.h"

namespace pdf_export {

namespace {

QString esc(const QString& text) { return text.toHtmlEscaped(); }

QString heading(const db::CompanyInfo& company, const QString& mau_so) {
    QString left;
    if (company.company_name.isEmpty()) {
        // The hint goes in without esc because it is already HTML: its "&gt;" would otherwise
        // print literally.
        left = QStringLiteral("<span style=\"color:#999999\">%1</span>").arg(QString::fromUtf8(MISSING_COMPANY_HINT));
    } else {
        left = QStringLiteral("<b>%1</b><br>").arg(esc(company.company_name));
        // The break belongs to the address, so an empty address leaves no blank line above the tax
        // code.
        if (!company.address.isEmpty()) left += esc(company.address) + QStringLiteral("<br>");
        if (!company.tax_code.isEmpty()) left += QStringLiteral("MST: ") + esc(company.tax_code);
    }
    QString right;
    if (!mau_so.isEmpty()) right = esc(mau_so) + QStringLiteral("<br>");
    right += QStringLiteral("Ban hành theo Thông tư 133/2016/TT-BTC<br>ngày 26/8/2016 của Bộ Tài chính");
    // One arg call with both texts fills the places in a single pass, so a "%2" inside the company
    // name stays as it is.
    return QStringLiteral(
               "<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr>"
               "<td valign=\"top\" style=\"font-size:10pt\">%1</td>"
               "<td valign=\"top\" align=\"right\" style=\"font-size:10pt\">%2</td>"
               "</tr></table>")
        .arg(left, right);
}

QString body_table(const export_files::ExportTable& table) {
    QString html = QStringLiteral(
        "<table border=\"1\" cellspacing=\"0\" cellpadding=\"4\" width=\"100%\" "
        "style=\"border-collapse:collapse\">");
    html += QStringLiteral("<tr>");
    for (const QString& h : table.headers) html += QStringLiteral("<th>%1</th>").arg(esc(h));
    html += QStringLiteral("</tr>");
    for (const auto& row : table.rows) {
        html += QStringLiteral("<tr>");
        // The first column is aligned left and the others right. keeps_one_line judges the raw
        // cell text, while line feeds become <br> only after escaping, which would otherwise turn
        // the tags into visible text.
        for (size_t c = 0; c < row.size(); ++c)
            html += QStringLiteral("<td align=\"%1\"%2>%3</td>")
                        .arg(c == 0 ? QStringLiteral("left") : QStringLiteral("right"),
                             export_files::keeps_one_line(row[c].text) ? QStringLiteral(" style=\"white-space:nowrap\"")
                                                                       : QString(),
                             esc(row[c].text).replace(QChar('\n'), QStringLiteral("<br>")));
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</table>");
    return html;
}

// Only `name` is escaped; `width`, `role` and `hint` go in as given, so they must be valid HTML
// already. The run of breaks leaves room for the signature, and an empty name leaves just that
// room.
QString signature_cell(const QString& width, const QString& role, const QString& hint, const QString& name) {
    QString cell =
        QStringLiteral("<td width=\"%1\" align=\"center\"><b>%2</b><br>%3<br><br><br><br>").arg(width, role, hint);
    if (!name.isEmpty()) cell += QStringLiteral("<br><i>%1</i>").arg(esc(name));
    return cell + QStringLiteral("</td>");
}

}  // namespace

// An invalid date has 0 for its day, month and year, and so reads "Ngày 00 tháng 00 năm 0".
QString date_line(const QDate& day) {
    return QStringLiteral("Ngày %1 tháng %2 năm %3")
        .arg(day.day(), 2, 10, QChar('0'))
        .arg(day.month(), 2, 10, QChar('0'))
        .arg(day.year());
}

QString table_html(const export_files::ExportTable& table, const QString& title, const QString& subtitle,
                   const db::CompanyInfo& company, const QString& mau_so, const QDate& today) {
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body>");
    html += heading(company, mau_so);
    html += QStringLiteral("<h2 align=\"center\">%1</h2>").arg(esc(title));
    if (!subtitle.isEmpty()) html += QStringLiteral("<p align=\"center\">%1</p>").arg(esc(subtitle));
    html += body_table(table);
    if (!table.footer.isEmpty()) {
        // The blanks between the parts of a summary line stay as written.
        QString footer = esc(table.footer);
        // HTML folds a run of blanks into one, so each pair becomes a non-breaking blank and a
        // plain one, where the line may still wrap. This follows esc, which would turn "&nbsp;"
        // into "&amp;nbsp;".
        footer.replace(QStringLiteral("  "), QStringLiteral("&nbsp; "));
        html += QStringLiteral("<p>%1</p>").arg(footer);
    }
    html += QStringLiteral("<p align=\"right\" style=\"margin-top:20px\">%1</p>").arg(date_line(today));
    html += QStringLiteral("<table width=\"100%\" style=\"margin-top:10px\"><tr>");
    html += signature_cell(QStringLiteral("33%"), QStringLiteral("NGƯỜI LẬP BIỂU"), QStringLiteral("(Ký, họ tên)"),
                           company.accountant);
    html += signature_cell(QStringLiteral("33%"), QStringLiteral("KẾ TOÁN TRƯỞNG"), QStringLiteral("(Ký, họ tên)"),
                           company.chief_accountant);
    html += signature_cell(QStringLiteral("34%"), QStringLiteral("GIÁM ĐỐC"), QStringLiteral("(Ký, họ tên, đóng dấu)"),
                           company.director);
    html += QStringLiteral("</tr></table></body></html>");
    return html;
}

}  // namespace pdf_export
