// The HTML copy of an electronic invoice.
#include "einvoice/einvoice_render.h"

#include "core/app_branding.h"
#include "core/date_utils.h"
#include "core/numtext.h"

#include <QRegularExpression>

#include <cmath>

namespace einvoice_render {

using einvoice_import::ParsedInvoice;

namespace {

// Absent or empty gives the empty text; then &, <, >, " and ' are escaped.
QString esc(const std::optional<QString>& value) {
    if (!value || value->isEmpty()) return QString();
    QString t = *value;
    // The ampersand goes first: were it replaced after "<", the "&lt;" just written would turn
    // into "&amp;lt;" and the reader would see the code instead of the sign.
    t.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    t.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    t.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    t.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    t.replace(QLatin1Char('\''), QStringLiteral("&#x27;"));
    return t;
}

// Sizes in points: a printer takes pixels as its own dots.
const char* const STYLE =
    "body{font-family:Arial,sans-serif;font-size:10pt;margin:18pt;color:#111}\n"
    "h1{text-align:center;font-size:15pt;margin:0 0 4pt} .sub{text-align:center;margin-bottom:10pt}\n"
    ".box{border:1px solid #999;padding:6pt;margin-bottom:6pt} table{width:100%;border-collapse:collapse}\n"
    "th,td{border:1px solid #999;padding:3pt} th{background:#eee} .r{text-align:right;white-space:nowrap} "
    ".c{text-align:center}\n"
    ".warn{margin-top:8pt;font-weight:bold;color:#b00000}\n"
    ".note{margin-top:12pt;font-size:8pt;color:#666;font-style:italic}";

// The rate of a line as the invoice writes it: "KCT", "KKKNT" and the like
// as they are, a bare figure with "%".
QString rate_text(const einvoice_import::ParsedInvoiceLine& line) {
    const QString written = line.vat_rate_text.trimmed();
    // With no written rate, the numeric rate is printed with "%", so the column is not left blank.
    if (written.isEmpty()) return numtext::g(line.vat_rate) + QStringLiteral("%");
    static const QRegularExpression figure(QStringLiteral("^\\d+(?:[.,]\\d+)?$"));
    // The pattern is anchored at both ends, so "8" becomes "8%" and "5,26" becomes "5,26%", while
    // "8%" or "KCT" fails to match and does not get a second or a meaningless "%".
    if (figure.match(written).hasMatch()) return written + QStringLiteral("%");
    return written;
}

}  // namespace

QString _money(std::optional<double> v, int decimals) {
    // Absent and zero amounts leave here as a bare "0" whatever `decimals` is, so a zero in
    // another currency is not printed as "0,00".
    if (!v || *v == 0) return QStringLiteral("0");
    // The two separators trade places through a spare letter: "1,234.50" becomes "1X234.50", then
    // "1X234,50", then "1.234,50". Replacing them directly would merge both into one sign.
    return numtext::money(*v, decimals)
        .replace(QLatin1Char(','), QLatin1Char('X'))
        .replace(QLatin1Char('.'), QLatin1Char(','))
        .replace(QLatin1Char('X'), QLatin1Char('.'));
}

QString _qty(std::optional<double> v) {
    if (!v || *v == 0) return QString();
    // Stripping zeros relies on the decimals being there, since the point stops the loop:
    // "1,200.000" shrinks to "1,200." and, without the point, to "1,200". A text without decimals
    // would lose the zeros of the number itself.
    QString s = numtext::money(*v, 3);
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    s.replace(QLatin1Char(','), QLatin1Char('X'))
        .replace(QLatin1Char('.'), QLatin1Char(','))
        .replace(QLatin1Char('X'), QLatin1Char('.'));
    return s;
}

// The text is normalised first, then turned round for display: 2024-03-05 gives 05/03/2024. A date
// that cannot be normalised stays as written, and an absent one gives the empty text.
QString _vn_date(const std::optional<QString>& raw) {
    const std::optional<QString> d = einvoice_import::normalize_invoice_date(raw);
    if (d) return date_utils::format_date_vn(*d);
    return raw.value_or(QString());
}

// Sums the lines first, then lets each stated figure take precedence, and last compares the two.
// The lines' sums stay in the result beside the printed totals because copy_of quotes them in its
// warning.
Totals totals_of(const ParsedInvoice& parsed) {
    Totals t;
    // A trade discount line lowers the goods and their VAT.
    for (const auto& line : parsed.lines) {
        // Goods of 1,000,000 and a trade discount of 100,000, both at 10, give 900,000 of goods
        // and 90,000 of VAT, as the signed amount feeds both sums.
        const double amount = einvoice_import::signed_amount(line);
        t.lines_goods += amount;
        t.lines_vat += amount * line.vat_rate / 100;
    }
    const double unit = parsed.currency && parsed.in_currency ? 0.01 : 1;
    // Rounding happens once, on the sum and not line by line: at a unit of 0.01, 12.344 becomes
    // 1234.4, then 1234, then 12.34.
    t.lines_vat = std::round(t.lines_vat / unit) * unit;
    // A stated zero is kept, as value_or falls back to the lines only when the figure is absent.
    t.goods = parsed.goods_total.value_or(t.lines_goods);
    t.vat = parsed.vat_total.value_or(t.lines_vat);
    t.fees = einvoice_import::fees_total(parsed);
    // A total payable of 0 counts as stated only when the goods total or the VAT total is stated
    // too. Standing alone, it is taken as not given and the total is worked out, so an invoice
    // with priced lines does not show 0 to pay.
    const bool stated_total =
        parsed.total_payable && (*parsed.total_payable != 0 || parsed.goods_total || parsed.vat_total);
    t.total = stated_total ? *parsed.total_payable : t.goods + t.vat + t.fees;
    // The lines add up when their amounts make the stated goods total, their
    // VAT the stated VAT within one đồng a line (each line rounds), and goods
    // and VAT the stated total.
    const double per_line = std::max<double>(1, static_cast<double>(parsed.lines.size()));
    // A figure the invoice does not state was filled in from the lines, so its own test passes by
    // itself; only stated figures can raise the warning. The VAT limit is inclusive and grows with
    // the lines: with three lines a difference of 3 still passes.
    t.adds_up = std::abs(t.lines_goods - t.goods) < 0.5 && std::abs(t.lines_vat - t.vat) <= per_line &&
                std::abs(t.goods + t.vat + t.fees - t.total) < 0.5 * unit;
    return t;
}

// Turns the parsed record into finished texts, so the layouts made from it need no number
// formatting or arithmetic of their own. Absent texts become empty ones.
Copy copy_of(const ParsedInvoice& parsed) {
    Copy copy;
    copy.serial = parsed.invoice_serial.value_or(QString());
    copy.number = parsed.invoice_no.value_or(QString());
    copy.date = _vn_date(parsed.invoice_date);
    // The values fill Party by position: role, name, tax code, address. All four are QString, so a
    // changed field order would still compile and print them under the wrong captions.
    copy.seller = {QStringLiteral("Đơn vị bán:"), parsed.seller_name.value_or(QString()),
                   parsed.seller_tax_code.value_or(QString()), parsed.seller_address.value_or(QString())};
    copy.buyer = {QStringLiteral("Người mua:"), parsed.buyer_name.value_or(QString()),
                  parsed.buyer_tax_code.value_or(QString()), parsed.buyer_address.value_or(QString())};
    // An invoice in another currency is shown in it, to the cent.
    const bool foreign = parsed.currency && parsed.in_currency;
    const int decimals = foreign ? 2 : 0;
    // Binds the number of decimals once, so that prices, line amounts, totals and the warning's
    // figures all share one format.
    const auto money = [decimals](std::optional<double> v) { return _money(v, decimals); };
    if (parsed.currency) {
        // _qty gives the empty text for a zero rate, hence the "0" put in its place below.
        QString rate = _qty(parsed.currency->rate);
        copy.currency = QStringLiteral("Đơn vị tiền tệ: ") + parsed.currency->code + QStringLiteral(" - Tỷ giá: ") +
                        (rate.isEmpty() ? QStringLiteral("0") : rate);
    }
    int number = 0;
    // The seven texts must follow the order of COPY_HEADERS, as the HTML picks its cells by index.
    // The counter is raised before use, so numbering starts at 1.
    for (const auto& line : parsed.lines)
        copy.lines.push_back({QString::number(++number), line.name, line.unit, _qty(line.quantity),
                              money(line.unit_price), rate_text(line), money(line.amount)});
    const Totals totals = totals_of(parsed);
    copy.totals = {{QStringLiteral("Cộng tiền hàng"), money(totals.goods)},
                   {QStringLiteral("Tiền thuế GTGT"), money(totals.vat)}};
    // Fees sit between the VAT and the total payable, so the column reads downwards as the sum it
    // is.
    for (const einvoice_import::InvoiceFee& fee : parsed.fees) copy.totals.push_back({fee.name, money(fee.amount)});
    copy.totals.push_back({QStringLiteral("Tổng cộng thanh toán"), money(totals.total), true});
    copy.amount_in_words = parsed.amount_in_words.value_or(QString());
    // The warning quotes what the lines make, with their own goods, VAT and sum, while the totals
    // above keep the stated figures; the reader can compare the two. Fees are named only when they
    // are not zero.
    if (!totals.adds_up)
        copy.warning = QStringLiteral(
                           "Lưu ý: các dòng hàng không cộng khớp với tổng tiền ghi trên hóa đơn. "
                           "Theo các dòng: cộng tiền hàng ") +
                       money(totals.lines_goods) + QStringLiteral(", tiền thuế GTGT ") + money(totals.lines_vat) +
                       (totals.fees != 0 ? QStringLiteral(", phí ") + money(totals.fees) : QString()) +
                       QStringLiteral(", tổng cộng ") + money(totals.lines_goods + totals.lines_vat + totals.fees) +
                       QStringLiteral(".");
    copy.note = QStringLiteral("Bản thể hiện do phần mềm ") + app_branding::APP_NAME +
                QStringLiteral(" dựng lại từ dữ liệu XML tải về từ ") + QLatin1String(einvoice_import::PORTAL_HOST) +
                QStringLiteral(",\ndùng để xem/in đối chiếu. Dữ liệu có giá trị pháp lý là file XML.");
    return copy;
}

// Lays out the texts of copy_of in page order and works out no figure itself. The goods rows are
// put together first and inserted after the header row.
QString render_invoice_html(const ParsedInvoice& parsed) {
    const Copy copy = copy_of(parsed);
    QString rows;
    // Name, unit and rate can carry text from the invoice and are escaped; the running number and
    // the formatted figures are made by copy_of and go in as they are.
    for (const auto& line : copy.lines)
        rows += QStringLiteral("<tr><td class=c>") + line[0] + QStringLiteral("</td><td>") + esc(line[1]) +
                QStringLiteral("</td><td class=c>") + esc(line[2]) + QStringLiteral("</td><td class=r>") + line[3] +
                QStringLiteral("</td><td class=r>") + line[4] + QStringLiteral("</td><td class=c>") + esc(line[5]) +
                QStringLiteral("</td><td class=r>") + line[6] + QStringLiteral("</td></tr>");
    QString html;
    html += QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><style>") + QString::fromUtf8(STYLE) +
            QStringLiteral("</style></head><body>\n");
    html += QStringLiteral("<h1>HÓA ĐƠN ĐIỆN TỬ</h1>\n");
    html += QStringLiteral("<div class=sub>Ký hiệu: <b>") + esc(copy.serial) + QStringLiteral("</b> &nbsp; Số: <b>") +
            esc(copy.number) + QStringLiteral("</b>\n &nbsp; Ngày: <b>") + esc(copy.date) +
            QStringLiteral("</b></div>\n");
    if (!copy.currency.isEmpty())
        html += QStringLiteral("<div class=sub>") + esc(copy.currency) + QStringLiteral("</div>\n");
    for (const Copy::Party* party : {&copy.seller, &copy.buyer})
        html += QStringLiteral("<div class=box><b>") + party->role + QStringLiteral("</b> ") + esc(party->name) +
                QStringLiteral("<br>Mã số thuế: ") + esc(party->tax_code) + QStringLiteral("\n<br>Địa chỉ: ") +
                esc(party->address) + QStringLiteral("</div>\n");
    html += QStringLiteral("<table><tr>");
    // The line break after the fifth heading only splits the source text; it falls between two
    // cells and does not show.
    for (size_t c = 0; c < COPY_HEADERS.size(); ++c)
        html += QStringLiteral("<th>") + QString::fromUtf8(COPY_HEADERS[c]) + QStringLiteral("</th>") +
                (c == 4 ? QStringLiteral("\n") : QString());
    html += QStringLiteral("</tr>") + rows + QStringLiteral("\n");
    // The label spans six columns, so the amount falls in the seventh, under the line amounts.
    for (const Copy::Total& total : copy.totals)
        html += total.bold
                    ? QStringLiteral("<tr><td colspan=6 class=r><b>") + total.label +
                          QStringLiteral("</b></td><td class=r><b>") + total.amount + QStringLiteral("</b></td></tr>\n")
                    : QStringLiteral("<tr><td colspan=6 class=r>") + total.label + QStringLiteral("</td><td class=r>") +
                          total.amount + QStringLiteral("</td></tr>\n");
    if (!copy.amount_in_words.isEmpty())
        html += QStringLiteral("<tr><td colspan=7>Số tiền viết bằng chữ: <i>") + esc(copy.amount_in_words) +
                QStringLiteral("</i></td></tr>\n");
    html += QStringLiteral("</table>\n");
    if (!copy.warning.isEmpty())
        html += QStringLiteral("<div class=warn>") + esc(copy.warning) + QStringLiteral("</div>\n");
    // The line break inside the note shows as a plain space in HTML, where white space collapses.
    html += QStringLiteral("<div class=note>") + copy.note + QStringLiteral("</div>\n</body></html>");
    return html;
}

QString render_invoice_html_from_file(const QString& xml_path) {
    return render_invoice_html(einvoice_import::parse_invoice_file(xml_path));
}

}  // namespace einvoice_render
