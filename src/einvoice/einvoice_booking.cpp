// Booking a supplier's e-invoice as a purchase receipt or an expense voucher.
#include "einvoice/einvoice_booking.h"

#include "core/date_utils.h"
#include "core/db_numbering.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "core/vat_invoices.h"
#include "currency/forex.h"
#include "trading/fee_vouchers.h"
#include "trading/vat_rates.h"

#include <algorithm>
#include <cmath>

namespace einvoice_booking {

using einvoice_import::ParsedInvoiceLine;

// Both the date stored with a voucher and the day far_rate_question looks up come from here, so
// they agree.
QString invoice_date_or(const ParsedInvoice& inv, const QString& voucher_date) {
    return einvoice_import::calendar_invoice_date(inv.invoice_date).value_or(voucher_date);
}

namespace {

// The receipt, its fee voucher and the expense voucher all take their invoice fields from here, so
// they name the invoice alike.
voucher_approval::VoucherExtras invoice_fields(const ParsedInvoice& inv, const QString& date) {
    voucher_approval::VoucherExtras extras;
    extras.invoice_no = inv.invoice_no;
    extras.invoice_serial = inv.invoice_serial;
    extras.invoice_date = invoice_date_or(inv, date);
    return extras;
}

// Trimming comes before the note is added: without an invoice number it removes the space left
// after "số", while the note brings its own leading space.
QString with_number(const QString& text, const ParsedInvoice& inv) {
    return (text + inv.invoice_no.value_or(QString())).trimmed() + currency_note(inv);
}

// Refuses an account of `lines` the chart does not hold, before anything is
// written.
void refuse_unknown_accounts(db::Connection& conn, const std::vector<voucher_approval::PostingLine>& lines) {
    // Each code is collected once, in the order of the lines, debit before credit.
    QStringList accounts;
    for (const auto& line : lines)
        for (const QString& code : {line.debit_account, line.credit_account})
            if (!accounts.contains(code)) accounts << code;
    // Without lines there is nothing to check, and the IN list below would have no members.
    if (accounts.isEmpty()) return;
    db::Params params;
    const QString marks = db::placeholders(accounts, params);
    QStringList known;
    for (const db::Row& row :
         db::query(conn, QStringLiteral("SELECT code FROM accounts WHERE code IN (%1)").arg(marks), params))
        known << row.text(QStringLiteral("code"));
    // Goes through the codes of the lines rather than the rows found, so the refusal names the
    // first missing account in posting order.
    for (const QString& code : accounts)
        if (!known.contains(code))
            throw RefusalError(QStringLiteral("Tài khoản ") + code +
                               QStringLiteral(" chưa có trong hệ thống tài khoản. Vui lòng thêm tài khoản này trong "
                                              "Danh mục tài khoản rồi lập lại phiếu."));
}

// A rate with the decimals it has, up to four: "25,432.5".
QString exchange_rate_text(double rate) {
    // "25,432.5000" loses its zeros down to "25,432.5". For "25,000.0000" the loop stops at the
    // decimal point, which keeps the zeros of the thousands, and the point is then cut off to give
    // "25,000".
    QString text = numtext::money(rate, 4);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    return text;
}

// The mark a line writes in place of a rate ("KCT", "KKKNT"), if any.
std::optional<QString> rate_mark(const ParsedInvoiceLine& line) { return vat_invoices::mark_of(line.vat_rate_text); }

}  // namespace

// Amounts are given their sign first, so a discount counts below zero. Discounts are then taken
// one after another, each spread over the amounts the earlier ones have left.
std::vector<ParsedInvoiceLine> net_of_discounts(const std::vector<ParsedInvoiceLine>& lines) {
    std::vector<ParsedInvoiceLine> out = lines;
    for (ParsedInvoiceLine& line : out) line.amount = einvoice_import::signed_amount(line);
    for (size_t d = 0; d < out.size(); ++d) {
        if (!out[d].discount) continue;
        const double off = -out[d].amount;
        std::vector<size_t> goods;
        double base = 0;
        // Goods lines at 0, such as promotion lines or lines already used up by an earlier
        // discount, take no share. A base built from amounts above 0 also keeps the division below
        // from dividing by 0.
        for (size_t i = 0; i < out.size(); ++i)
            if (!out[i].discount && out[i].vat_rate == out[d].vat_rate && out[i].amount > 0) {
                goods.push_back(i);
                base += out[i].amount;
            }
        // A discount larger than its goods would push them below zero, so it stays a line of its
        // own, as does one without goods at its rate.
        if (goods.empty() || off <= 0 || off > base) continue;
        std::vector<double> shares(goods.size());
        double running = 0;
        // All shares are worked out before an amount changes, so they rest on the same base. A
        // discount of 10,000 over three lines of 100,000 gives 3,333 and 3,333, and the last line
        // takes 3,334. A single goods line skips this loop and takes it all.
        for (size_t k = 0; k + 1 < goods.size(); ++k) {
            shares[k] = std::nearbyint(out[goods[k]].amount * off / base);
            running += shares[k];
        }
        shares.back() = off - running;
        for (size_t k = 0; k < goods.size(); ++k) out[goods[k]].amount -= shares[k];
        // A discount line at exactly 0 is the sign by which stated_lines recognises one that has
        // been spread.
        out[d].amount = 0;
    }
    return out;
}

// `out` and `sharing` grow together, so the share at place k belongs to out[k], while `index`
// keeps the place on the invoice. Goods, a spread discount and goods again give two entries with
// the indexes 0 and 2.
std::vector<StatedLine> stated_lines(const std::vector<ParsedInvoiceLine>& lines,
                                     const std::optional<std::vector<einvoice_import::TaxSummaryEntry>>& tax_summary) {
    std::vector<StatedLine> out;
    std::vector<ParsedInvoiceLine> sharing;
    const std::vector<ParsedInvoiceLine> net = net_of_discounts(lines);
    for (size_t r = 0; r < net.size(); ++r) {
        // A discount that could not be spread is still below zero here; it stays in and takes part
        // in the sharing of the VAT.
        if (net[r].discount && net[r].amount == 0) continue;
        out.push_back({r, net[r], std::nullopt});
        sharing.push_back(net[r]);
    }
    if (const auto shares = einvoice_import::allocate_line_vat(sharing, tax_summary))
        for (size_t k = 0; k < out.size(); ++k) out[k].vat = (*shares)[k];
    return out;
}

double invoice_vat(const std::vector<ParsedInvoiceLine>& lines,
                   const std::optional<std::vector<einvoice_import::TaxSummaryEntry>>& tax_summary) {
    double vat = 0;
    // An empty summary counts as none; otherwise the stated VAT wins over anything computed from
    // the lines.
    if (tax_summary && !tax_summary->empty()) {
        for (const einvoice_import::TaxSummaryEntry& group : *tax_summary) vat += group.tax;
        return vat;
    }
    // Works on the signed lines without spreading: goods of 1,000,000 and a discount of 100,000,
    // both at 10, give 100,000 - 10,000 = 90,000.
    for (const ParsedInvoiceLine& line : lines) vat += einvoice_import::signed_amount(line) * line.vat_rate / 100;
    return vat;
}

// ================================================================ purchase receipt

ReceiptLines receipt_lines(const ParsedInvoice& inv, const std::vector<std::optional<qint64>>& items) {
    ReceiptLines out;
    for (const StatedLine& stated : stated_lines(inv.lines, inv.tax_summary)) {
        const ParsedInvoiceLine& line = stated.line;
        // `items` follows the invoice's own line places, hence stated.index and not the position
        // in this loop. A list shorter than the invoice leaves the remaining lines unmatched.
        const std::optional<qint64> item = stated.index < items.size() ? items[stated.index] : std::nullopt;
        // A stated price is kept as it stands while the amount is net of discounts: 10 pieces at
        // 10,000 less 10,000 keep the price 10,000 with the amount 90,000. So the amount is set on
        // its own below and must not be recomputed from quantity and price.
        const double unit_price = line.unit_price != 0 ? line.unit_price : einvoice_import::effective_unit_price(line);
        if (!item || line.quantity <= 0 || unit_price < 0 || line.amount < 0) {
            ++out.skipped;
            continue;
        }
        trading_vouchers::TradingLine t;
        t.item_id = *item;
        t.quantity = line.quantity;
        t.unit_price = unit_price;
        // What the invoice states, 0 included: a promotion line (5 x 20,000
        // at 0) enters stock at no value and nothing is owed for it.
        t.amount = line.amount;
        t.vat_amount = stated.vat;
        t.vat_rate = vat_rates::_closest_vat_rate(line.vat_rate);
        // A mark takes the place of a rate, so it is passed on only when the snapped rate is 0.
        if (t.vat_rate == 0) t.vat_mark = rate_mark(line);
        out.lines.push_back(t);
    }
    return out;
}

// Fees are not included; far_rate_question adds them itself to show the whole sum.
double invoice_gross_total(const ParsedInvoice& inv) {
    double goods = 0;
    for (const ParsedInvoiceLine& line : inv.lines) goods += einvoice_import::signed_amount(line);
    return goods + invoice_vat(inv.lines, inv.tax_summary);
}

QString currency_note(const ParsedInvoice& inv) {
    if (!inv.currency) return QString();
    return QStringLiteral(" (%1 %2, tỷ giá %3)")
        .arg(numtext::money(inv.currency->total, 2), inv.currency->code, exchange_rate_text(inv.currency->rate));
}

std::optional<QString> far_rate_question(db::Connection& conn, const ParsedInvoice& inv, const QString& date) {
    if (!inv.currency) return std::nullopt;
    // Brought to the form in which register_currency stores codes, or "usd" would find no rate and
    // no question would be asked.
    const QString code = inv.currency->code.trimmed().toUpper();
    const QString day = invoice_date_or(inv, date);
    const std::optional<double> books = forex::get_exchange_rate(conn, code, day);
    const double rate = inv.currency->rate;
    // The gap is measured from the books' rate: at 25,430 it is 5,086, so rates from 20,344 to
    // 30,516 pass without a question and a rate of 25 is asked about.
    if (!books || !(*books > 0) || std::abs(rate - *books) <= RATE_GAP * *books) return std::nullopt;
    // The texts go in through one arg() call, which fills the markers in a single pass: %2 can be
    // repeated, the markers need not stand in order, and a percent sign inside an inserted text is
    // not taken for a marker.
    return QStringLiteral(
               "Hóa đơn ghi tỷ giá %1 đồng/%2, khác xa tỷ giá %2 trong sổ đến ngày %4 (%3 đồng): các số tiền sẽ "
               "được quy đổi ra đồng theo tỷ giá của hóa đơn, tổng %5 %2 thành %6 đồng.\n\nNếu tỷ giá trên file bị "
               "ghi sai (như \"25.000\" đọc thành 25), hãy chọn Không và kiểm tra lại hóa đơn với người bán.\n\n"
               "Vẫn lập phiếu theo tỷ giá của hóa đơn?")
        .arg(exchange_rate_text(rate), inv.currency->code, exchange_rate_text(*books), date_utils::format_date_vn(day),
             numtext::money(inv.currency->total, 2),
             numtext::money(invoice_gross_total(inv) + einvoice_import::fees_total(inv)));
}

QString receipt_description(const ParsedInvoice& inv) {
    return with_number(QStringLiteral("Nhập mua theo hóa đơn điện tử số "), inv);
}

std::vector<einvoice_import::InvoiceFee> fees_by_name(const ParsedInvoice& inv) {
    std::vector<einvoice_import::InvoiceFee> named;
    for (const einvoice_import::InvoiceFee& fee : inv.fees) {
        // Names must match exactly to be summed: fees A 10,000, B 5,000 and A 20,000 give A 30,000
        // and B 5,000.
        auto same = std::find_if(named.begin(), named.end(),
                                 [&](const einvoice_import::InvoiceFee& n) { return n.name == fee.name; });
        if (same == named.end())
            named.push_back(fee);
        else
            same->amount += fee.amount;
    }
    return named;
}

std::vector<voucher_approval::PostingLine> fee_lines(const ParsedInvoice& inv, const QString& fee_account,
                                                     const QString& credit_account) {
    std::vector<voucher_approval::PostingLine> lines;
    for (const einvoice_import::InvoiceFee& fee : fees_by_name(inv))
        lines.push_back({.debit_account = fee_account,
                         .credit_account = credit_account,
                         .amount = fee.amount,
                         .note = fee.name + QStringLiteral(" theo hóa đơn số ") + inv.invoice_no.value_or(QString())});
    return lines;
}

QString fee_description(const ParsedInvoice& inv) {
    return with_number(QStringLiteral("Phí theo hóa đơn điện tử số "), inv);
}

Posted post_receipt(db::Connection& conn, const ParsedInvoice& inv,
                    const std::vector<trading_vouchers::TradingLine>& lines, qint64 partner_id, const QString& date,
                    const QString& fee_account) {
    // One transaction spans both vouchers and their link, and the commit comes last, so a failure
    // at the fee voucher does not leave a receipt without its fees.
    db::Tx tx(conn);
    const std::vector<voucher_approval::PostingLine> fees = fee_lines(inv, fee_account, QStringLiteral("331"));
    // Covers the fee account and 331 when there are fees; it stands before the first number is
    // taken.
    refuse_unknown_accounts(conn, fees);
    Posted posted;
    posted.voucher_no = db::next_voucher_no(conn, QStringLiteral("PNM"));
    trading_vouchers::VoucherHeader header;
    // Fills just the invoice part of the header, its base class; the header's other fields keep
    // their defaults. The same header later gives the fee voucher its invoice fields.
    static_cast<voucher_approval::VoucherExtras&>(header) = invoice_fields(inv, date);
    posted.voucher_id = trading_vouchers::purchase_in_multi(conn, lines, partner_id, date, posted.voucher_no,
                                                            receipt_description(inv), QStringLiteral("331"), header);
    if (!fees.empty()) {
        posted.fee_voucher_no = db::next_voucher_no(conn, QStringLiteral("PKT"));
        posted.fee_voucher_id = voucher_approval::submit_or_post(conn, QStringLiteral("PKT"), posted.fee_voucher_no,
                                                                 date, fee_description(inv), partner_id, fees,
                                                                 db::get_current_username(conn), header)
                                    .voucher_id;
        // Needs the ids of both vouchers, so it can only follow the two postings.
        fee_vouchers::link(conn, *posted.fee_voucher_id, posted.voucher_id);
    }
    tx.commit();
    return posted;
}

// ================================================================ expense voucher

ExpenseSummary expense_summary(const ParsedInvoice& inv) {
    // A rate as the register writes it: a mark, or the rate in percent.
    const auto written = [](const QString& rate_text, double rate) {
        return vat_invoices::mark_of(rate_text).value_or(vat_invoices::rate_text(rate));
    };
    ExpenseSummary s;
    for (const ParsedInvoiceLine& line : net_of_discounts(inv.lines)) {
        // Groups are keyed by the written text, not by the number, so a marked line stays apart
        // from a 0 % line even if both carry the rate 0. The stated groups are matched below
        // through the same function.
        const QString key = written(line.vat_rate_text, line.vat_rate);
        auto it = std::find_if(s.groups.begin(), s.groups.end(), [&](const RateGroup& g) { return g.written == key; });
        if (it == s.groups.end()) {
            s.groups.push_back({line.vat_rate, key, 0, 0});
            // push_back may move the vector's storage, which makes the old iterator invalid, so it
            // is taken again.
            it = s.groups.end() - 1;
        }
        it->goods += line.amount;
        // A provisional figure: it stands when the invoice states no VAT for this rate and is
        // replaced below when it does.
        it->vat += line.amount * line.vat_rate / 100;
    }
    // The VAT the invoice states for a rate is the VAT booked of it (the
    // reader has checked that its lines are those of the rate's group).
    if (inv.tax_summary)
        for (RateGroup& g : s.groups)
            for (const einvoice_import::TaxSummaryEntry& stated : *inv.tax_summary)
                if (written(stated.rate_text, stated.rate) == g.written) g.vat = stated.tax;
    // Stable, so groups of equal rate keep the order in which the invoice first names them.
    std::stable_sort(s.groups.begin(), s.groups.end(),
                     [](const RateGroup& a, const RateGroup& b) { return a.rate < b.rate; });
    int positive = 0;
    for (const RateGroup& g : s.groups) {
        s.goods_total += g.goods;
        s.vat_total += g.vat;
        // Counts the groups expense_lines will book, so the notes name a rate only when there are
        // several to tell apart.
        if (g.goods > 0) ++positive;
    }
    s.multi_rate = positive > 1;
    return s;
}

// expense_lines passes over such a group while goods_total still counts it. With 1,000,000 at 10
// and -50,000 at 8 the total is 950,000 but the lines would book 1,000,000, so this has to be
// asked before booking.
std::optional<RateGroup> negative_group(const ExpenseSummary& summary) {
    for (const RateGroup& g : summary.groups)
        if (g.goods < 0) return g;
    return std::nullopt;
}

// `written` holds a bare number for a rate, so the percent sign is added here; a mark is returned
// as it is.
QString rate_label(const RateGroup& group) {
    return vat_invoices::mark_of(group.written) ? group.written : numtext::g(group.rate) + QLatin1Char('%');
}

QString expense_description(const ParsedInvoice& inv) {
    return with_number(QStringLiteral("Chi phí theo hóa đơn điện tử số "), inv);
}

std::vector<voucher_approval::PostingLine> expense_lines(const ExpenseSummary& summary, const QString& expense_account,
                                                         const QString& credit_account, const QString& description) {
    std::vector<voucher_approval::PostingLine> lines;
    for (const RateGroup& g : summary.groups) {
        if (g.goods <= 0) continue;
        const QString rate = rate_label(g);
        // The group's rate or mark and goods recorded on its VAT line, or on
        // its expense line where it carries no VAT: the register reads them.
        const bool taxed = g.vat > 0;
        // Rate and goods go on exactly one line per group, so the register does not count the
        // goods twice. Goods of 1,000,000 at 10 with VAT of 100,000 give an expense line of
        // 1,000,000 that records nothing and a 1331 line of 100,000 that records "10" and
        // 1,000,000.
        lines.push_back({.debit_account = expense_account,
                         .credit_account = credit_account,
                         .amount = g.goods,
                         .note = summary.multi_rate
                                     ? description + QStringLiteral(" (thuế suất ") + rate + QLatin1Char(')')
                                     : description,
                         .vat_rate = taxed ? std::nullopt : std::optional<QString>(g.written),
                         .vat_goods = taxed ? 0.0 : g.goods});
        if (taxed) {
            const QString note = QStringLiteral("Thuế GTGT đầu vào được khấu trừ");
            lines.push_back({.debit_account = QStringLiteral("1331"),
                             .credit_account = credit_account,
                             .amount = g.vat,
                             .note = summary.multi_rate ? note + QLatin1Char(' ') + rate : note,
                             .vat_rate = g.written,
                             .vat_goods = g.goods});
        }
    }
    return lines;
}

// Books `lines` as they are given, without comparing them with the invoice, which supplies just
// the description, number, serial and date. The caller must build them from the same invoice.
Posted post_expense(db::Connection& conn, const ParsedInvoice& inv, const QString& voucher_type, const QString& date,
                    std::optional<qint64> partner_id, const std::vector<voucher_approval::PostingLine>& lines) {
    db::Tx tx(conn);
    // Comes before the number is taken, so an unknown account is refused while nothing has been
    // written.
    refuse_unknown_accounts(conn, lines);
    Posted posted;
    posted.voucher_no = db::next_voucher_no(conn, voucher_type);
    posted.voucher_id =
        voucher_approval::submit_or_post(conn, voucher_type, posted.voucher_no, date, expense_description(inv),
                                         partner_id, lines, db::get_current_username(conn), invoice_fields(inv, date))
            .voucher_id;
    tx.commit();
    return posted;
}

}  // namespace einvoice_booking
