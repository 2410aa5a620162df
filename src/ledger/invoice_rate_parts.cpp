// What an invoice holds at one of its rates.
#include "ledger/invoice_rate_parts.h"

#include "core/amount_split.h"
#include "core/vat_invoices_reading.h"
#include "trading/posted_lines.h"

#include <map>
#include <set>

namespace invoice_rate_parts {

namespace {

using vat_invoices::Side;

// The id is kept beside the line because posted_lines names goods lines by id, while
// vat_invoices::carried_goods works on a plain list and names them by position.
struct Line {
    qint64 id = 0;
    vat_invoices::LineIn in;
};

// The VAT line of `side` that raises the invoice: output VAT credited, input
// VAT debited, against an account that holds no VAT.
bool raising_vat(const vat_invoices::LineIn& l, Side side) {
    if (!vat_invoices::is_vat_line(l)) return false;
    return side == Side::output ? vat_invoices::is_output_vat(l.credit) : vat_invoices::is_input_vat(l.debit);
}

// Leaves the item fields unset; `trading` fills them in, and item_shares passes over a part
// without an item.
Part part_of(const vat_invoices::LineIn& l, double value) { return {l.debit, l.credit, value}; }

// The rate the goods of a trading voucher's stock move were invoiced at, as
// the register wrote it.
QString move_rate(const posted_lines::Line& posted) {
    // The result is compared as text with the rate asked for, so each branch must spell a rate as
    // the register does. What the move recorded comes before anything worked out from amounts.
    const db::Row& move = posted.move;
    const QString mark = move.text(QStringLiteral("vat_mark"));
    if (!mark.isEmpty()) return mark;
    // A recorded rate of 0 is used as it stands; only a null one goes on to the amounts.
    if (!move.is_null(QStringLiteral("vat_rate")))
        return vat_invoices::rate_text(move.real(QStringLiteral("vat_rate")));
    if (posted.vat == 0) return QStringLiteral("0");
    // VAT is booked rounded, so the bare ratio can miss the rate: 101 on goods of 1,005 is 10.05
    // %, not 10. A whole rate that fits is therefore taken before the ratio.
    if (const std::optional<int> fits = vat_invoices::fitting_rate(posted.vat, posted.goods, 1))
        return QString::number(*fits);
    return vat_invoices::rate_text(posted_lines::vat_rate(posted.goods, posted.vat));
}

AtRate trading(const std::vector<Line>& lines, const std::vector<posted_lines::Line>& posted, Side side,
               const QString& rate) {
    // Points into `lines`, which must stay unchanged while the map is in use.
    std::map<qint64, const vat_invoices::LineIn*> by_id;
    for (const Line& l : lines) by_id[l.id] = &l.in;
    AtRate out;
    const auto goods_of = [&](bool every) {
        for (const posted_lines::Line& p : posted) {
            if (!p.has_goods || p.goods_line_ids.empty() || !(p.goods > 0)) continue;
            if (!every && move_rate(p) != rate) continue;
            // The first goods line gives only the account pair; the value is the whole of the
            // item's goods, even when several lines book them.
            const auto line = by_id.find(p.goods_line_ids.front());
            if (line == by_id.end()) continue;
            Part part = part_of(*line->second, p.goods);
            part.item_id = p.move.integer(QStringLiteral("item_id"));
            part.item_name = p.move.text(QStringLiteral("item_name"));
            part.quantity = p.move.real(QStringLiteral("quantity"));
            out.goods.push_back(std::move(part));
        }
    };
    goods_of(false);
    // Runs only when the first pass found nothing, so no item is listed twice.
    if (out.goods.empty()) goods_of(true);
    for (const Line& l : lines)
        if (raising_vat(l.in, side)) {
            out.vat.push_back(part_of(l.in, l.in.amount));
            // Only the first VAT line of the side is taken, without comparing its rate, and at its
            // full amount.
            break;
        }
    return out;
}

AtRate lines_at_rate(const std::vector<Line>& lines, Side side, const QString& rate) {
    std::vector<vat_invoices::LineIn> in;
    for (const Line& l : lines) in.push_back(l.in);
    // Keyed by position in `in`, so `in` must keep the order of `lines`.
    const std::map<size_t, vat_invoices::Carried> carried = vat_invoices::carried_goods(in);
    AtRate out;
    // Goods lines already listed: one carried by two VAT lines, or carried and also recording the
    // rate itself, counts once.
    std::set<size_t> taken;
    for (size_t i = 0; i < in.size(); ++i) {
        const vat_invoices::LineIn& l = in[i];
        if (!raising_vat(l, side)) continue;
        const auto found = carried.find(i);
        // The rate recorded on the line wins over the one the pairing proposes.
        const QString at = l.rate ? *l.rate : (found == carried.end() ? QString() : found->second.rate);
        if (at != rate) continue;
        out.vat.push_back(part_of(l, l.amount));
        if (found != carried.end())
            for (const size_t g : found->second.goods_lines)
                if (taken.insert(g).second) out.goods.push_back(part_of(in[g], in[g].amount));
    }
    // Goods that record the rate without VAT.
    for (size_t i = 0; i < in.size(); ++i)
        if (in[i].rate && *in[i].rate == rate && !vat_invoices::is_vat_line(in[i]) && taken.insert(i).second)
            out.goods.push_back(part_of(in[i], in[i].amount));
    return out;
}

}  // namespace

AtRate read(db::Connection& conn, qint64 invoice_id, Side side, const QString& rate) {
    std::vector<Line> lines;
    // The order by id settles which VAT line `trading` meets first and the positions carried_goods
    // answers with.
    db::query_each(conn,
                   QStringLiteral("SELECT id, debit_account, credit_account, amount, vat_rate, vat_goods "
                                  "FROM journal_lines WHERE voucher_id = ? ORDER BY id"),
                   {invoice_id}, [&lines](const db::Row& r) {
                       Line l{r.integer("id"), {r.text("debit_account"), r.text("credit_account"), r.real("amount")}};
                       // The rate stays unset when null, which sends lines_at_rate to the pairing;
                       // the goods value is read only together with a rate.
                       if (!r.is_null("vat_rate")) {
                           l.in.rate = r.text("vat_rate");
                           l.in.base = r.real("vat_goods");
                       }
                       lines.push_back(std::move(l));
                   });
    const QString type =
        db::scalar(conn, QStringLiteral("SELECT voucher_type FROM vouchers WHERE id = ?"), {invoice_id}).toString();
    if (type == QLatin1String("PNM") || type == QLatin1String("HDBH")) {
        const std::vector<posted_lines::Line> posted = posted_lines::read(conn, invoice_id);
        // A receipt or sales invoice without posted item lines is read by its journal lines, like
        // any other voucher.
        if (!posted.empty()) return trading(lines, posted, side, rate);
    }
    return lines_at_rate(lines, side, rate);
}

std::vector<double> shares_of(double total, const std::vector<Part>& parts) {
    std::vector<double> weights;
    // One weight per part, in the same order, since item_shares matches shares to parts by
    // position. A part of negative value weighs nothing. A total of 100 over parts of 300 and 100
    // gives 75 and 25.
    for (const Part& p : parts) weights.push_back(std::max(0.0, p.value));
    return amount_split::whole_dong(total, weights);
}

// An item on several lines gets the sum of their shares: with item 7 at 200 and 100 and item 9 at
// 100, goods of 40 split into 20, 10 and 10, so item 7 takes 30 and item 9 takes 10. Parts without
// an item still weigh in the split but are left out of the map, as are items whose share is 0, so
// a caller must not expect every item of the invoice in it.
std::map<qint64, double> item_shares(db::Connection& conn, qint64 invoice_id, const QString& rate, double goods) {
    const AtRate part = read(conn, invoice_id, Side::input, rate);
    const std::vector<double> shares = shares_of(goods, part.goods);
    std::map<qint64, double> out;
    for (size_t i = 0; i < part.goods.size(); ++i)
        if (part.goods[i].item_id && shares[i] > 0) out[*part.goods[i].item_id] += shares[i];
    return out;
}

}  // namespace invoice_rate_parts
