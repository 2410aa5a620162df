// The HTML copy of an electronic invoice.
#include "einvoice/einvoice_render.h"

#include "core/app_branding.h"
#include "core/numtext.h"

namespace einvoice_render {

using einvoice_import::ParsedInvoice;

namespace {

// Absent or empty gives the empty text; then &, <, >, " and ' are escaped.
QString esc(const std::optional<QString>& value) {
    if (!value || value->isEmpty()) return QString();
    QString t = *value;
    t.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    t.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    t.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    t.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    t.replace(QLatin1Char('\''), QStringLiteral("&#x27;"));
    return t;
}

const char* const STYLE =
    "body{font-family:Arial,sans-serif;font-size:12px;margin:24px;color:#111}\n"
    "h1{text-align:center;font-size:18px;margin:0 0 4px} .sub{text-align:center;margin-bottom:14px}\n"
    ".box{border:1px solid #999;padding:8px;margin-bottom:8px} table{width:100%;border-collapse:collapse}\n"
    "th,td{border:1px solid #999;padding:4px} th{background:#eee} .r{text-align:right} .c{text-align:center}\n"
    ".note{margin-top:16px;font-size:10px;color:#666;font-style:italic}";

}  // namespace

QString _money(std::optional<double> v) {
    if (!v || *v == 0) return QStringLiteral("0");
    return numtext::money(*v).replace(QLatin1Char(','), QLatin1Char('.'));
}

QString _qty(std::optional<double> v) {
    if (!v || *v == 0) return QString();
    QString s = numtext::money(*v, 3);
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    s.replace(QLatin1Char(','), QLatin1Char('X'))
        .replace(QLatin1Char('.'), QLatin1Char(','))
        .replace(QLatin1Char('X'), QLatin1Char('.'));
    return s;
}

QString _vn_date(const std::optional<QString>& raw) {
    const std::optional<QString> d = einvoice_import::normalize_invoice_date(raw);
    if (d && d->size() == 10) return d->mid(8, 2) + QLatin1Char('/') + d->mid(5, 2) + QLatin1Char('/') + d->left(4);
    return raw.value_or(QString());
}

QString render_invoice_html(const ParsedInvoice& parsed) {
    double goods_total = 0;
    double vat_total = 0;
    QString rows;
    int number = 0;
    for (const auto& line : parsed.lines) {
        ++number;
        const double amount = line.amount;
        const double rate = line.vat_rate;
        goods_total += amount;
        vat_total += amount * rate / 100;
        rows += QStringLiteral("<tr><td class=c>") + QString::number(number) + QStringLiteral("</td><td>") +
                esc(line.name) + QStringLiteral("</td><td class=c>") + esc(line.unit) +
                QStringLiteral("</td><td class=r>") + _qty(line.quantity) + QStringLiteral("</td><td class=r>") +
                _money(line.unit_price) + QStringLiteral("</td><td class=c>") + numtext::g(rate) +
                QStringLiteral("%</td><td class=r>") + _money(amount) + QStringLiteral("</td></tr>");
    }
    QString html;
    html += QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><style>") + QString::fromUtf8(STYLE) +
            QStringLiteral("</style></head><body>\n");
    html += QStringLiteral("<h1>HÓA ĐƠN ĐIỆN TỬ</h1>\n");
    html += QStringLiteral("<div class=sub>Ký hiệu: <b>") + esc(parsed.invoice_serial) +
            QStringLiteral("</b> &nbsp; Số: <b>") + esc(parsed.invoice_no) + QStringLiteral("</b>\n &nbsp; Ngày: <b>") +
            esc(_vn_date(parsed.invoice_date)) + QStringLiteral("</b></div>\n");
    html += QStringLiteral("<div class=box><b>Đơn vị bán:</b> ") + esc(parsed.seller_name) +
            QStringLiteral("<br>Mã số thuế: ") + esc(parsed.seller_tax_code) + QStringLiteral("\n<br>Địa chỉ: ") +
            esc(parsed.seller_address) + QStringLiteral("</div>\n");
    html += QStringLiteral("<div class=box><b>Người mua:</b> ") + esc(parsed.buyer_name) +
            QStringLiteral("<br>Mã số thuế: ") + esc(parsed.buyer_tax_code) + QStringLiteral("\n<br>Địa chỉ: ") +
            esc(parsed.buyer_address) + QStringLiteral("</div>\n");
    html += QStringLiteral(
        "<table><tr><th>STT</th><th>Tên hàng hóa, dịch vụ</th><th>ĐVT</th><th>Số lượng</th><th>Đơn giá</th>\n"
        "<th>Thuế suất</th><th>Thành tiền</th></tr>");
    html += rows;
    html += QStringLiteral("\n<tr><td colspan=6 class=r>Cộng tiền hàng</td><td class=r>") + _money(goods_total) +
            QStringLiteral("</td></tr>\n<tr><td colspan=6 class=r>Tiền thuế GTGT</td><td class=r>") +
            _money(vat_total) +
            QStringLiteral("</td></tr>\n<tr><td colspan=6 class=r><b>Tổng cộng thanh toán</b></td><td class=r><b>") +
            _money(goods_total + vat_total) + QStringLiteral("</b></td></tr>\n</table>\n");
    html +=
        QStringLiteral("<div class=note>Bản thể hiện do phần mềm ") + app_branding::APP_NAME +
        QStringLiteral(" dựng lại từ dữ liệu XML tải về từ ") + QLatin1String(einvoice_import::PORTAL_HOST) +
        QStringLiteral(",\ndùng để xem/in đối chiếu. Dữ liệu có giá trị pháp lý là file XML.</div>\n</body></html>");
    return html;
}

QString render_invoice_html_from_file(const QString& xml_path) {
    return render_invoice_html(einvoice_import::parse_invoice_file(xml_path));
}

}  // namespace einvoice_render
