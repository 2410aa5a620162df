#include "ledger/general_ledger_extras.h"

#include "core/amount_split.h"
#include "core/date_utils.h"
#include "core/db_numbering.h"
#include "core/db_voucher_delete.h"
#include "core/errors.h"
#include "core/global_search.h"
#include "core/numtext.h"
#include "core/stock_moves.h"
#include "core/vat_invoices.h"
#include "core/vat_invoices_reading.h"
#include "ledger/invoice_rate_parts.h"
#include "ledger/voucher_approval.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"
#include "trading/trading_vouchers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <set>

namespace general_ledger_extras {

namespace {

// Writes a voucher with its lines through the posting writer, as the
// logged-in user.
qint64 write_voucher(db::Connection& conn, const QString& type, const QString& voucher_no, const QString& date,
                     const QString& description, std::optional<qint64> partner_id,
                     const std::vector<voucher_approval::PostingLine>& lines,
                     const std::optional<std::vector<vat_invoices::Row>>& vat_rows = std::nullopt) {
    return voucher_approval::_post_directly(conn, type, voucher_no, date, description, partner_id, lines,
                                            db::get_current_username(conn), {}, vat_rows);
}

// Refuses `date` before the voucher's own date or its invoice's (the row's
// voucher_date and invoice_day): `message` takes the date (%1), that day
// (%2) and the voucher's number (%3).
void refuse_before_voucher(const db::Row& voucher, const QString& date, const QString& number, const QString& message) {
    for (const QString& day :
         {voucher.text(QStringLiteral("voucher_date")), voucher.text(QStringLiteral("invoice_day"))})
        if (!day.isEmpty() && date < day)
            throw RefusalError(message.arg(date_utils::format_date_vn(date), date_utils::format_date_vn(day), number));
}

}  // namespace

// ================================================================ voiding

namespace {

qint64 void_one(db::Connection& conn, qint64 original_voucher_id, const QString& date, const QString& voucher_no,
                const QString& description);

// The vouchers of an e-invoice's fees booked beside a receipt and standing:
// voided with it, in this order.
std::vector<db::Row> fees_voided_with(db::Connection& conn, qint64 voucher_id) {
    return db::query(conn,
                     QStringLiteral("SELECT f.id, f.voucher_no FROM vouchers f WHERE f.fee_of_voucher_id = ? AND NOT "
                                    "EXISTS (SELECT 1 FROM vouchers h WHERE h.voided_voucher_id = f.id) ORDER BY f.id"),
                     {voucher_id});
}

}  // namespace

qint64 void_voucher(db::Connection& conn, qint64 original_voucher_id, const QString& date, const QString& voucher_no,
                    const QString& description) {
    db::refuse_posting_date(conn, date);
    db::Tx tx(conn);
    const qint64 id = void_one(conn, original_voucher_id, date, voucher_no, description);
    // A fee voucher left standing by its receipt's void (an older version's)
    // goes out after it, its void naming the receipt's.
    db::exec(conn,
             QStringLiteral("UPDATE vouchers SET fee_of_voucher_id = (SELECT h.id FROM vouchers f JOIN vouchers h "
                            "ON h.voided_voucher_id = f.fee_of_voucher_id WHERE f.id = ?1) WHERE id = ?2 AND EXISTS "
                            "(SELECT 1 FROM vouchers f JOIN vouchers h ON h.voided_voucher_id = f.fee_of_voucher_id "
                            "WHERE f.id = ?1)"),
             {original_voucher_id, id});
    // The vouchers of an e-invoice's fees booked beside a receipt go out
    // with it, each by a void of its own naming the receipt's.
    for (const db::Row& fee : fees_voided_with(conn, original_voucher_id)) {
        const qint64 fee_void = void_one(conn, fee.integer(QStringLiteral("id")), date,
                                         db::next_voucher_no(conn, QStringLiteral("HDH")), description);
        db::exec(conn, QStringLiteral("UPDATE vouchers SET fee_of_voucher_id = ? WHERE id = ?"), {id, fee_void});
    }
    tx.commit();
    return id;
}

namespace {

qint64 void_one(db::Connection& conn, qint64 original_voucher_id, const QString& date, const QString& voucher_no,
                const QString& description) {
    const auto voucher = db::query_one(
        conn,
        QStringLiteral(
            "SELECT voucher_no, voucher_type, partner_id, voucher_date, "
            "(SELECT MAX(r.period_date) FROM vat_invoices r WHERE r.voucher_id = vouchers.id) AS invoice_day "
            "FROM vouchers WHERE id=?"),
        {original_voucher_id});
    if (!voucher) throw RefusalError(QStringLiteral("Không tìm thấy chứng từ cần hủy."));
    const QString number = voucher->text(QStringLiteral("voucher_no"));
    if (voucher->text(QStringLiteral("voucher_type")) == QLatin1String("HDH"))
        throw RefusalError(
            QStringLiteral("Chứng từ %1 là hóa đơn hủy, không thể hủy tiếp. Muốn bỏ việc hủy thì xóa chứng từ này.")
                .arg(number));
    if (const auto earlier = db::query_one(
            conn, QStringLiteral("SELECT voucher_no FROM vouchers WHERE voided_voucher_id=? ORDER BY id LIMIT 1"),
            {original_voucher_id}))
        throw RefusalError(QStringLiteral("Chứng từ %1 đã được hủy bằng chứng từ %2.")
                               .arg(number, earlier->text(QStringLiteral("voucher_no"))));
    // What a reversal cannot carry, and what depends on the voucher.
    db::check_voucher_links(conn, original_voucher_id, db::Removal::voiding);
    // A void undoes what was booked: it cannot come before the voucher, nor
    // before the invoice's own date.
    refuse_before_voucher(*voucher, date, number,
                          QStringLiteral("Ngày hủy %1 trước ngày %2 của chứng từ %3: không thể hủy một chứng từ "
                                         "trước ngày của nó. Hãy chọn ngày hủy từ %2 trở đi."));

    const auto lines = db::query(conn,
                                 QStringLiteral("SELECT debit_account, credit_account, amount, note FROM journal_lines "
                                                "WHERE voucher_id=? ORDER BY id"),
                                 {original_voucher_id});
    const auto moves = db::query(conn,
                                 QStringLiteral("SELECT item_id, move_type, quantity, unit_cost, note, warehouse_id, "
                                                "value_only FROM inventory_moves WHERE voucher_id=? ORDER BY id"),
                                 {original_voucher_id});
    if (lines.empty() && moves.empty())
        throw RefusalError(QStringLiteral("Chứng từ này không có định khoản hoặc dòng kho nào để hủy."));

    // Each receipt against what is on hand now, in its own warehouse. A
    // value-only move (a later cost, a reduction) carries no units.
    std::vector<stock_guard::StockChange> reversal_moves;
    std::map<std::pair<qint64, std::optional<qint64>>, double> taken_back;  // (item, warehouse)
    std::vector<qint64> items;
    std::set<qint64> seen;
    for (const db::Row& move : moves) {
        if (move.integer(QStringLiteral("value_only")) == 1) continue;
        const qint64 item = move.integer(QStringLiteral("item_id"));
        const bool receipt = move.text(QStringLiteral("move_type")) == QLatin1String("IN");
        const double quantity = move.real(QStringLiteral("quantity"));
        if (receipt) {
            const std::optional<qint64> warehouse = move.opt_integer(QStringLiteral("warehouse_id"));
            taken_back[{item, warehouse}] += quantity;
            if (taken_back[{item, warehouse}] >
                inventory::current_balance(conn, item, {.warehouse_id = warehouse}).quantity + 1e-06)
                throw RefusalError(
                    QStringLiteral("Không thể hủy: hàng đã nhập theo chứng từ này đã bị xuất dùng một phần/toàn bộ "
                                   "(tồn kho hiện không đủ để xuất trả lại khi hủy)."));
        }
        reversal_moves.push_back({item, date, receipt ? QStringLiteral("OUT") : QStringLiteral("IN"), quantity});
        if (seen.insert(item).second) items.push_back(item);
    }
    // A receipt taken back on the void date must not leave a later (or
    // earlier) day short of the goods already issued.
    if (!items.empty())
        stock_guard::check_stock_timeline(conn, items, std::nullopt, reversal_moves, QStringLiteral("hủy chứng từ"));
    // Nor leave its warehouse short, on the void's date or after.
    for (const auto& [place, quantity] : taken_back)
        inventory::refuse_beyond_position(conn, place.first, date, quantity, {.warehouse_id = place.second},
                                          QStringLiteral("Số lượng xuất trả lại khi hủy"),
                                          inventory::warehouse_words(conn, place.second));

    std::vector<voucher_approval::PostingLine> reversed;
    for (const db::Row& line : lines)
        reversed.push_back({line.text(QStringLiteral("credit_account")), line.text(QStringLiteral("debit_account")),
                            line.real(QStringLiteral("amount")), std::nullopt,
                            QStringLiteral("Hủy: ") + line.text(QStringLiteral("note"))});
    // Goods went out since at a cost that counted the voucher's receipts or
    // value-only moves: what those issues took of their value beyond what
    // they would have taken without them is the cost of sales', on the
    // void's date. The stock takes the receipts out less that part, and the
    // goods held give back (or get back) of a later cost or a reduction only
    // what they still hold of it.
    const stock_guard::GoneOfVoucher gone_since = stock_guard::gone_of_voucher(conn, original_voucher_id);
    if (!gone_since.short_issues.isEmpty())
        throw RefusalError(QStringLiteral("Không thể hủy chứng từ: các phiếu xuất %1 (từ ngày %2) đã xuất hàng của "
                                          "chứng từ này khi chưa có hàng nào khác; không có nó, các phiếu đó xuất "
                                          "hàng không có trong kho. Hãy xóa các phiếu xuất đó, hoặc sửa sang ngày đã "
                                          "có hàng khác, trước khi hủy.")
                               .arg(gone_since.short_issues, date_utils::format_date_vn(gone_since.short_date)));
    std::map<qint64, double> gone = gone_since.of_item;
    // Per item, the quantity and the value of the receipts (of the issues,
    // for a voucher that received none of it): each takes its share of that
    // part by its value (by its quantity when none has one); and the value
    // the value-only moves put into the stock.
    std::map<qint64, std::pair<double, double>> received, issued;
    std::map<qint64, double> shifted;
    for (const db::Row& move : moves) {
        const qint64 item = move.integer(QStringLiteral("item_id"));
        const double quantity = move.real(QStringLiteral("quantity"));
        const double value = quantity * move.real(QStringLiteral("unit_cost"));
        if (move.integer(QStringLiteral("value_only")) == 1) {
            shifted[item] += (move.text(QStringLiteral("move_type")) == QLatin1String("IN") ? 1 : -1) * value;
        } else {
            auto& [q, v] =
                move.text(QStringLiteral("move_type")) == QLatin1String("IN") ? received[item] : issued[item];
            q += quantity;
            v += value;
        }
    }
    // What the goods held still hold of a later cost or a reduction leaves
    // them on the void's date; with nothing held on it, every đồng of it
    // went out with the goods.
    // Nothing held on it in the stored moves while the books without the
    // voided vouchers hold the goods (an issue voided later brings them
    // back): the goods still hold a part of it that nothing carries that day.
    std::map<qint64, double> still_held;
    for (const auto& [item, value] : shifted) {
        if (inventory::current_balance(conn, item, {.as_of_date = date}).quantity <= inventory::STOCK_EPSILON) {
            inventory::refuse_value_where_goods_are_out(conn, item, date, std::nearbyint(value) - gone[item],
                                                        QStringLiteral("hủy chứng từ"), true);
            gone[item] = std::nearbyint(value);
        }
        still_held[item] = std::nearbyint(value) - gone[item];
    }
    // The journal holds the part in whole đồng, as every line; the goods'
    // moves carry it unrounded, as every move's value.
    for (const auto& [item, exact] : gone) {
        const double amount = numtext::sql_round(exact);
        if (amount == 0) continue;
        const QString account = inventory::item_account(conn, item);
        const bool to_stock = amount > 0;
        const QString why = shifted.contains(item) ? QStringLiteral("Giá vốn hàng đã xuất theo giá trị của chứng từ ")
                            : received.contains(item)
                                ? QStringLiteral("Giá vốn hàng đã xuất theo giá nhập của chứng từ ")
                                : QStringLiteral("Giá vốn hàng đã xuất sau chứng từ ");
        reversed.push_back({to_stock ? account : QStringLiteral("632"), to_stock ? QStringLiteral("632") : account,
                            std::abs(amount), std::nullopt, why + number});
    }
    stock_guard::Watch watch(conn);
    // What was booked is reversed as it was booked, with or without partner.
    const qint64 id =
        voucher_approval::_post_reversal(conn, QStringLiteral("HDH"), voucher_no, date,
                                         QStringLiteral("Hủy chứng từ ") + number + QStringLiteral(": ") + description,
                                         voucher->opt_integer(QStringLiteral("partner_id")), reversed,
                                         db::get_current_username(conn), std::vector<vat_invoices::Row>{});
    db::exec(conn, QStringLiteral("UPDATE vouchers SET voided_voucher_id=? WHERE id=?"), {original_voucher_id, id});
    vat_invoices::record_void(conn, id, original_voucher_id);
    db::StockMoveWriter writer(conn);
    // What the goods coming back cannot carry of the part (a cost below
    // zero), per item: it leaves the goods held on the void's date.
    std::map<qint64, double> left_over;
    for (const db::Row& move : moves) {
        if (move.integer(QStringLiteral("value_only")) == 1) continue;
        const qint64 item = move.integer(QStringLiteral("item_id"));
        const bool receipt = move.text(QStringLiteral("move_type")) == QLatin1String("IN");
        double unit_cost = move.real(QStringLiteral("unit_cost"));
        const auto part = gone.find(item);
        if (part != gone.end() && receipt && !shifted.contains(item)) {
            const auto [quantity, value] = received[item];
            unit_cost = value > 0 ? unit_cost * (1 - part->second / value) : unit_cost - part->second / quantity;
        } else if (part != gone.end() && !receipt && !shifted.contains(item) && !received.contains(item)) {
            // Its issues come back with what the issues since would have
            // taken more, or less, without them.
            const auto [quantity, value] = issued[item];
            unit_cost = value > 0 ? unit_cost * (1 + part->second / value) : unit_cost + part->second / quantity;
            if (unit_cost < 0) {
                left_over[item] += unit_cost * move.real(QStringLiteral("quantity"));
                unit_cost = 0;
            }
        }
        writer.write({.item_id = item,
                      .date = date,
                      .type = receipt ? QStringLiteral("OUT") : QStringLiteral("IN"),
                      .quantity = move.real(QStringLiteral("quantity")),
                      .unit_cost = unit_cost,
                      .voucher_id = id,
                      .note = QStringLiteral("Hủy: ") + move.text(QStringLiteral("note")),
                      .warehouse_id = move.opt_integer(QStringLiteral("warehouse_id"))});
    }
    for (const auto& [item, amount] : left_over)
        if (std::nearbyint(amount) != 0 &&
            !db::shift_stock_value(conn, item, date, amount, id, QStringLiteral("Hủy: giá trị của chứng từ ") + number))
            throw RefusalError(
                QStringLiteral("Không thể hủy chứng từ ngày %1: hàng '%2' tồn ngày đó không đủ giá trị "
                               "để ghi giảm %3 đồng. Hãy hủy chứng từ vào ngày khác.")
                    .arg(date_utils::format_date_vn(date), inventory::item_words(conn, item), numtext::money(-amount)));
    for (const auto& [item, amount] : still_held) {
        if (amount == 0 ||
            db::shift_stock_value(conn, item, date, -amount, id, QStringLiteral("Hủy: giá trị của chứng từ ") + number))
            continue;
        const inventory::Balance on_hand = inventory::current_balance(conn, item, {.as_of_date = date});
        if (on_hand.quantity <= inventory::STOCK_EPSILON)
            throw RefusalError(QStringLiteral("Không thể hủy chứng từ: không còn hàng trong kho ngày %1 để ghi giảm "
                                              "giá trị %2 đồng.")
                                   .arg(date_utils::format_date_vn(date), numtext::money(amount)));
        // Later lowerings (a price reduction, an adjusting invoice) took the
        // value the goods held had of this voucher.
        throw RefusalError(
            QStringLiteral("Không thể hủy chứng từ ngày %1: hàng '%2' còn giữ %3 đồng giá trị của chứng từ này, nhưng "
                           "hàng tồn ngày đó chỉ còn giá trị %4 đồng (các chứng từ giảm giá trị hàng sau chứng từ này "
                           "đã ghi giảm phần còn lại). Hãy lập hóa đơn hủy vào ngày trước các chứng từ giảm giá trị "
                           "đó, hoặc hủy các chứng từ đó trước.")
                .arg(date_utils::format_date_vn(date), inventory::item_words(conn, item), numtext::money(amount),
                     numtext::money(std::max(0.0, on_hand.value))));
    }
    try {
        watch.check(QStringLiteral("hủy chứng từ"));
    } catch (const RefusalError& refusal) {
        // Goods that went out after the void's date took part of the value:
        // dated after them, the void books their share when they are gone.
        if (gone_since.last_issue <= date) throw;
        throw RefusalError(refusal.message() +
                           QStringLiteral(" Hoặc lập hóa đơn hủy từ ngày %1 trở đi: các phiếu xuất đến ngày đó (%2) đã "
                                          "tính giá trị của chứng từ này vào giá vốn.")
                               .arg(date_utils::format_date_vn(gone_since.last_issue), gone_since.issues));
    }
    return id;
}

}  // namespace

QString not_voided_sql(const QString& alias, const QString& until) {
    return QStringLiteral(
               "NOT EXISTS (SELECT 1 FROM vouchers hdh WHERE hdh.voided_voucher_id = %1.id "
               "AND hdh.voucher_date <= %2)")
        .arg(alias, until);
}

// ================================================================ supplement

namespace {

// The register's sums of an invoice at one rate: what it invoiced and what
// its adjusting invoices (and their voids) moved since.
struct Held {
    double goods = 0;
    double vat = 0;
};

Held held_at_rate(db::Connection& conn, qint64 invoice_id, const QString& side, const QString& rate) {
    // The decreases waiting in the approval queue come off it when approved
    // again; an increase waiting may be rejected.
    const auto row = db::query_one(
        conn,
        QStringLiteral(
            "SELECT b.goods + q.goods AS goods, b.vat + q.vat AS vat FROM (SELECT TOTAL(goods) AS goods, "
            "TOTAL(vat) AS vat FROM vat_invoices WHERE side = ?1 AND rate = ?2 "
            "AND ((voucher_id = ?3 AND kind = 'invoice') OR (related_voucher_id = ?3 AND kind = 'adjustment') "
            "OR (kind = 'void' AND related_voucher_id IN "
            "(SELECT id FROM vouchers WHERE adjusted_voucher_id = ?3)))) b, "
            "(SELECT TOTAL(r.goods) AS goods, TOTAL(r.vat) AS vat FROM pending_vouchers p JOIN pending_vat_invoices r "
            "ON r.pending_voucher_id = p.id WHERE p.adjusted_voucher_id = ?3 AND r.kind = 'adjustment' "
            "AND r.related_voucher_id = ?3 AND r.side = ?1 AND r.rate = ?2 AND r.goods < 0) q"),
        {side, rate, invoice_id});
    return {row->real(QStringLiteral("goods")), row->real(QStringLiteral("vat"))};
}

// The first of the lines whose accounts `pick` takes, or no value.
std::optional<db::Row> first_line(const std::vector<db::Row>& lines,
                                  const std::function<bool(const QString& debit, const QString& credit)>& pick) {
    for (const db::Row& l : lines)
        if (pick(l.text(QStringLiteral("debit_account")), l.text(QStringLiteral("credit_account")))) return l;
    return std::nullopt;
}

QString debit_of(const std::optional<db::Row>& line, const QString& fallback) {
    return line ? line->text(QStringLiteral("debit_account")) : fallback;
}

QString credit_of(const std::optional<db::Row>& line, const QString& fallback) {
    return line ? line->text(QStringLiteral("credit_account")) : fallback;
}

}  // namespace

namespace {

// The days shown as dd/MM/yyyy that hold `needle`, as patterns of the stored
// day (yyyy-MM-dd, for GLOB): one for each place of "dd/MM/yyyy" where it
// fits, none when no day can hold it.
std::vector<QString> day_patterns(const QString& needle) {
    // Where each character of dd/MM/yyyy stands in yyyy-MM-dd; -1 for "/".
    static constexpr std::array<int, 10> STORED_AT{8, 9, -1, 5, 6, -1, 0, 1, 2, 3};
    std::vector<QString> patterns;
    for (qsizetype at = 0; !needle.isEmpty() && at + needle.size() <= qsizetype(STORED_AT.size()); ++at) {
        QString pattern(STORED_AT.size(), QLatin1Char('?'));
        pattern[4] = pattern[7] = QLatin1Char('-');
        bool fits = true;
        for (qsizetype i = 0; fits && i < needle.size(); ++i) {
            const QChar c = needle[i];
            const int to = STORED_AT[size_t(at + i)];
            fits = to < 0 ? c == QLatin1Char('/') : c >= QLatin1Char('0') && c <= QLatin1Char('9');
            if (fits && to >= 0) pattern[to] = c;
        }
        if (fits && std::find(patterns.begin(), patterns.end(), pattern) == patterns.end()) patterns.push_back(pattern);
    }
    return patterns;
}

}  // namespace

std::optional<OriginalSubject> original_subject(db::Connection& conn, qint64 voucher_id) {
    const auto row = db::query_one(
        conn,
        QStringLiteral("SELECT voucher_no, voucher_date, "
                       "(SELECT TOTAL(amount) FROM journal_lines WHERE voucher_id = vouchers.id) AS amount "
                       "FROM vouchers WHERE id = ?"),
        {voucher_id});
    if (!row) return std::nullopt;
    OriginalSubject subject{row->text(QStringLiteral("voucher_no")),
                            row->text(QStringLiteral("voucher_date")),
                            row->real(QStringLiteral("amount")),
                            {}};
    for (const db::Row& fee : fees_voided_with(conn, voucher_id))
        subject.along << fee.text(QStringLiteral("voucher_no"));
    return subject;
}

std::vector<db::Row> find_originals(db::Connection& conn, const QString& text, int limit) {
    const QString needle = global_search::fold(text.trimmed());
    const std::optional<QDate> date = date_utils::read_date_text(text.trimmed());
    global_search::ensure_holds_function(conn);
    // The partners that hold the text are found once, and a day holds it by
    // a pattern of its stored form, so that a voucher costs a few tests of
    // its own columns.
    db::Params params{needle, date ? date->toString(Qt::ISODate) : QString(), limit};
    QString by_day;
    for (const QString& pattern : day_patterns(needle)) {
        params.push_back(pattern);
        by_day += QStringLiteral(" OR v.voucher_date GLOB ?%1").arg(params.size());
    }
    // Read through the date index, newest first: a text found often ends the
    // read among the newest vouchers.
    return db::query(
        conn,
        QStringLiteral("SELECT v.id, v.voucher_no, v.voucher_date, v.description, p.name AS partner_name "
                       "FROM vouchers v LEFT JOIN partners p ON p.id = v.partner_id "
                       "WHERE v.voucher_type NOT IN ('HDH', 'CTNB') AND (?1 = '' OR v.voucher_date = ?2 OR "
                       "palvero_holds(?1, v.voucher_no, v.invoice_no) OR "
                       "v.partner_id IN (SELECT id FROM partners WHERE palvero_holds(?1, code, name))%1) "
                       "ORDER BY v.voucher_date DESC, v.id DESC LIMIT ?3")
            .arg(by_day),
        params);
}

std::vector<QString> adjustable_rates(db::Connection& conn, qint64 invoice_id) {
    std::vector<QString> rates;
    db::query_each(conn,
                   QStringLiteral("SELECT rate FROM vat_invoices WHERE voucher_id = ? AND kind = 'invoice' "
                                  "GROUP BY rate ORDER BY MIN(id)"),
                   {invoice_id}, [&rates](const db::Row& r) { rates.push_back(r.text("rate")); });
    return rates;
}

qint64 supplement_invoice(db::Connection& conn, qint64 original_voucher_id, double amount, const QString& date,
                          const QString& voucher_no, const QString& description, bool increase,
                          const std::optional<QString>& rate, const vat_invoices::Invoice& invoice) {
    db::refuse_posting_date(conn, date);
    if (!invoice.date.isEmpty()) db::refuse_invalid_date(invoice.date);
    db::refuse_invalid_amount(amount, QStringLiteral("Số tiền điều chỉnh"));
    if (!(amount > 0)) throw RefusalError(QStringLiteral("Số tiền điều chỉnh phải lớn hơn 0."));
    db::Tx tx(conn);
    const auto voucher = db::query_one(
        conn,
        QStringLiteral("SELECT voucher_no, partner_id, voucher_date, "
                       "(SELECT MAX(r.invoice_date) FROM vat_invoices r WHERE r.voucher_id = vouchers.id "
                       "AND r.kind = 'invoice') AS invoice_day, "
                       "(SELECT h.voucher_no FROM vouchers h WHERE h.voided_voucher_id = vouchers.id) AS voided_by "
                       "FROM vouchers WHERE id=?"),
        {original_voucher_id});
    if (!voucher) throw RefusalError(QStringLiteral("Không tìm thấy chứng từ gốc."));
    const QString number = voucher->text(QStringLiteral("voucher_no"));
    const auto lines = db::query(conn,
                                 QStringLiteral("SELECT debit_account, credit_account, amount FROM journal_lines "
                                                "WHERE voucher_id=? ORDER BY id"),
                                 {original_voucher_id});
    if (lines.empty()) throw RefusalError(QStringLiteral("Chứng từ gốc không có định khoản nào."));
    if (!voucher->is_null(QStringLiteral("voided_by")))
        throw RefusalError(QStringLiteral("Hóa đơn %1 đã bị hủy bằng chứng từ %2, không thể điều chỉnh.")
                               .arg(number, voucher->text(QStringLiteral("voided_by"))));
    const std::vector<QString> rates = adjustable_rates(conn, original_voucher_id);
    if (rates.empty())
        throw RefusalError(QStringLiteral("Chứng từ %1 không ghi hóa đơn mua hoặc bán nào trong sổ hóa đơn GTGT, nên "
                                          "không thể lập hóa đơn điều chỉnh cho nó.")
                               .arg(number));
    // An adjustment follows its invoice: never before the invoice's date nor
    // before the voucher that booked it.
    refuse_before_voucher(*voucher, date, number,
                          QStringLiteral("Ngày điều chỉnh %1 trước ngày %2 của hóa đơn %3: hãy chọn ngày điều "
                                         "chỉnh từ %2 trở đi."));
    // Nor is the adjusting invoice dated before the invoice it adjusts.
    if (!invoice.date.isEmpty())
        refuse_before_voucher(*voucher, invoice.date, number,
                              QStringLiteral("Ngày hóa đơn điều chỉnh %1 trước ngày %2 của hóa đơn %3: hãy ghi ngày "
                                             "của hóa đơn điều chỉnh từ %2 trở đi."));
    QString chosen;
    if (rate) {
        chosen = rate->trimmed();
        if (std::find(rates.begin(), rates.end(), chosen) == rates.end())
            throw RefusalError(QStringLiteral("Hóa đơn %1 không có dòng hàng thuế suất %2.").arg(number, chosen));
    } else if (rates.size() == 1) {
        chosen = rates.front();
    } else {
        throw RefusalError(
            QStringLiteral("Hóa đơn %1 có nhiều thuế suất; hãy chọn thuế suất của phần cần điều chỉnh.").arg(number));
    }
    const auto side_row = db::query_one(conn,
                                        QStringLiteral("SELECT side FROM vat_invoices WHERE voucher_id = ? "
                                                       "AND kind = 'invoice' AND rate = ? ORDER BY id LIMIT 1"),
                                        {original_voucher_id, chosen});
    const bool output = side_row->text(QStringLiteral("side")) == QLatin1String("output");
    const double goods = numtext::sql_round(amount, 0);
    const double vat = numtext::sql_round(goods * vat_invoices::rate_percent(chosen) / 100.0, 0);
    // A decrease takes off no more than the invoice still holds at the rate.
    const Held held = held_at_rate(conn, original_voucher_id, side_row->text(QStringLiteral("side")), chosen);
    if (!increase && goods > held.goods + 0.5)
        throw RefusalError(
            QStringLiteral("Hóa đơn %1 chỉ còn %2 giá trị hàng ở thuế suất %3, không thể điều chỉnh "
                           "giảm %4.")
                .arg(number, numtext::money(held.goods), vat_invoices::rate_label(chosen), numtext::money(goods)));

    const QString word = increase ? QStringLiteral("tăng") : QStringLiteral("giảm");
    const QString note = QStringLiteral("Điều chỉnh %1 so với %2").arg(word, number);
    const QString vat_note = QStringLiteral("Điều chỉnh %1 thuế GTGT so với %2").arg(word, number);
    // An increase as the invoice was booked, a decrease the other way.
    const auto booked = [increase](const QString& debit, const QString& credit) {
        return increase ? std::pair{debit, credit} : std::pair{credit, debit};
    };
    std::vector<voucher_approval::PostingLine> posting;
    const auto add = [&](const QString& debit, const QString& credit, double value, const QString& text) {
        const auto [d, c] = booked(debit, credit);
        posting.push_back({d, c, value, std::nullopt, text});
    };
    // What the invoice holds at the rate: the goods lines (or items) its
    // share goes to, by their value, and the VAT lines that carry it.
    const invoice_rate_parts::AtRate part = invoice_rate_parts::read(
        conn, original_voucher_id, output ? vat_invoices::Side::output : vat_invoices::Side::input, chosen);
    const auto shares_of = invoice_rate_parts::shares_of;
    const auto named = [](const QString& text, const invoice_rate_parts::Part& p) {
        return p.item_name.isEmpty() ? text : text + QStringLiteral(": ") + p.item_name;
    };
    // The goods received on the invoice at the rate, by item: what its value
    // moves (invoice_rate_parts::item_shares sums the same shares).
    struct Receipt {
        qint64 item_id = 0;
        QString account, payable, name;
        double quantity = 0;  // every unit of the item the receipt brought in
        double share = 0;
        QString date;  // the first day its goods came in
    };
    std::vector<Receipt> receipts;
    const std::vector<double> goods_shares = shares_of(goods, part.goods);
    for (size_t i = 0; i < part.goods.size(); ++i) {
        const invoice_rate_parts::Part& p = part.goods[i];
        if (!(goods_shares[i] > 0)) continue;
        if (!output && p.item_id) {
            const auto same = std::find_if(receipts.begin(), receipts.end(),
                                           [&p](const Receipt& r) { return r.item_id == *p.item_id; });
            if (same != receipts.end())
                same->share += goods_shares[i];
            else
                receipts.push_back({*p.item_id, p.debit, p.credit, p.item_name, 0, goods_shares[i]});
            continue;
        }
        add(p.debit, p.credit, goods_shares[i], named(note, p));
    }
    if (part.goods.empty()) {
        // Nothing the register's rate names: the voucher's first goods line.
        if (output) {
            const auto revenue =
                first_line(lines, [](const QString&, const QString& c) { return c.startsWith("511"); });
            const auto vat_line =
                first_line(lines, [](const QString&, const QString& c) { return vat_invoices::is_output_vat(c); });
            add(debit_of(revenue, debit_of(vat_line, QStringLiteral("131"))), credit_of(revenue, QStringLiteral("511")),
                goods, note);
        } else {
            const auto vat_line =
                first_line(lines, [](const QString& d, const QString&) { return vat_invoices::is_input_vat(d); });
            const auto goods_line = first_line(lines, [](const QString& d, const QString&) {
                return !vat_invoices::is_input_vat(d) && !d.startsWith("111") && !d.startsWith("112");
            });
            add(debit_of(goods_line, QStringLiteral("642")),
                credit_of(vat_line, credit_of(goods_line, QStringLiteral("331"))), goods, note);
        }
    }
    if (vat > 0) {
        if (part.vat.empty()) {
            // No VAT line at the rate: the side's first, or its account,
            // against what the goods are owed on.
            const QString counter =
                !part.goods.empty() ? (output ? part.goods.front().debit : part.goods.front().credit) : QString();
            if (output) {
                const auto vat_line =
                    first_line(lines, [](const QString&, const QString& c) { return vat_invoices::is_output_vat(c); });
                add(counter.isEmpty() ? debit_of(vat_line, QStringLiteral("131")) : counter,
                    credit_of(vat_line, QStringLiteral("3331")), vat, vat_note);
            } else {
                const auto vat_line =
                    first_line(lines, [](const QString& d, const QString&) { return vat_invoices::is_input_vat(d); });
                add(debit_of(vat_line, QStringLiteral("1331")),
                    counter.isEmpty() ? credit_of(vat_line, QStringLiteral("331")) : counter, vat, vat_note);
            }
        } else {
            const std::vector<double> vat_shares = shares_of(vat, part.vat);
            for (size_t i = 0; i < part.vat.size(); ++i)
                if (vat_shares[i] > 0) add(part.vat[i].debit, part.vat[i].credit, vat_shares[i], vat_note);
        }
    }
    voucher_approval::VoucherExtras extras;
    extras.adjusted_voucher_id = original_voucher_id;
    if (!invoice.number.trimmed().isEmpty()) extras.invoice_no = invoice.number.trimmed();
    if (!invoice.serial.trimmed().isEmpty()) extras.invoice_serial = invoice.serial.trimmed();
    if (!invoice.date.isEmpty()) extras.invoice_date = invoice.date;
    stock_guard::Watch watch(conn);
    const qint64 id =
        voucher_approval::_post_directly(conn, QStringLiteral("HDBS"), voucher_no, date,
                                         QStringLiteral("Điều chỉnh %1 hóa đơn %2: ").arg(word, number) + description,
                                         voucher->opt_integer(QStringLiteral("partner_id")), posting,
                                         db::get_current_username(conn), extras, std::vector<vat_invoices::Row>{});
    // The goods' value moves on their own account for the share of the
    // invoice's units still held: as many as the item held through every day
    // from their receipt on (at most what came in), as a later purchase cost
    // reads them. The part of the goods gone since is the cost of sales'.
    for (Receipt& r : receipts) {
        const QString item_note = r.name.isEmpty() ? note : note + QStringLiteral(": ") + r.name;
        // Every unit of the item the receipt brought in, free lines counted,
        // as a later cost of it is split.
        const auto received = db::query_one(conn,
                                            QStringLiteral("SELECT MIN(move_date) AS first, TOTAL(quantity) AS units "
                                                           "FROM inventory_moves WHERE voucher_id = ? AND item_id = ? "
                                                           "AND move_type = 'IN' AND value_only = 0"),
                                            {original_voucher_id, r.item_id});
        r.date = received->text(QStringLiteral("first"));
        r.quantity = received->real(QStringLiteral("units"));
        // Counted from the receipt's date, or from the adjustment's where the
        // receipt came in after it.
        const QString start = r.date.isEmpty() || r.date > date ? date : r.date;
        const double held_share = inventory::share_of_units_held(
            r.share, inventory::held_through(conn, r.item_id, start).quantity, r.quantity);
        double in_stock = 0;
        if (increase) {
            in_stock = held_share;
            if (in_stock > 0)
                inventory::refuse_value_where_goods_are_out(conn, r.item_id, date, in_stock,
                                                            QStringLiteral("điều chỉnh hóa đơn"));
            if (in_stock > 0 && !db::shift_stock_value(conn, r.item_id, date, in_stock, id, note)) in_stock = 0;
        } else if (held_share > 0) {
            // Never more than the goods held still hold from the date on.
            in_stock = inventory::lower_stock_value(conn, r.item_id, date, held_share, id, note);
        }
        const auto [d1, c1] = booked(r.account, r.payable);
        trading_vouchers::_add_line(conn, id, d1, c1, in_stock, item_note);
        const auto [d2, c2] = booked(QStringLiteral("632"), r.payable);
        trading_vouchers::_add_line(conn, id, d2, c2, r.share - in_stock,
                                    item_note + QStringLiteral(" (hàng đã xuất)"));
    }
    watch.check(QStringLiteral("điều chỉnh hóa đơn"));
    // What the adjustment records of its invoice, and its register rows.
    vat_invoices::stamp_document(conn, id, chosen, goods);
    vat_invoices::record_from_lines(conn, id);
    tx.commit();
    return id;
}

// ================================================================ off-balance accounts

qint64 record_off_balance(db::Connection& conn, const QString& account_code, const QString& direction, double amount,
                          const QString& date, const QString& voucher_no, const QString& description) {
    db::refuse_posting_date(conn, date);
    if (direction != QLatin1String("debit") && direction != QLatin1String("credit"))
        throw RefusalError(QStringLiteral("Hướng ghi nhận không hợp lệ."));
    db::refuse_invalid_amount(amount, QStringLiteral("Số tiền"));
    if (!(amount > 0)) throw RefusalError(QStringLiteral("Số tiền phải lớn hơn 0."));
    db::Tx tx(conn);
    if (direction == QLatin1String("credit")) {
        const double balance = off_balance_balance(conn, account_code);
        if (amount > balance + 1e-06)
            throw RefusalError(QStringLiteral("Số dư TK %1 hiện chỉ có %2, không đủ để ghi giảm.")
                                   .arg(account_code, numtext::money(balance)));
    }
    const qint64 id = write_voucher(conn, QStringLiteral("CTNB"), voucher_no, date, description, std::nullopt, {});
    db::exec(conn,
             QStringLiteral("INSERT INTO off_balance_entries (account_code, entry_date, direction, amount, "
                            "description, voucher_id) VALUES (?, ?, ?, ?, ?, ?)"),
             {account_code, date, direction, amount, description, id});
    tx.commit();
    return id;
}

double off_balance_balance(db::Connection& conn, const QString& account_code,
                           const std::optional<QString>& before_date) {
    return db::scalar(conn,
                      QStringLiteral("SELECT TOTAL(CASE direction WHEN 'debit' THEN amount WHEN 'credit' THEN -amount "
                                     "END) FROM off_balance_entries WHERE account_code=? AND (? IS NULL OR "
                                     "entry_date < ?)"),
                      {account_code, db::opt_value(before_date), db::opt_value(before_date)})
        .toDouble();
}

std::vector<OffBalanceDetailRow> off_balance_detail(db::Connection& conn, const QString& account_code, const QString& f,
                                                    const QString& t) {
    std::vector<OffBalanceDetailRow> rows;
    db::query_each(conn,
                   QStringLiteral("SELECT e.entry_date, v.voucher_no, e.description, e.direction, e.amount "
                                  "FROM off_balance_entries e LEFT JOIN vouchers v ON v.id = e.voucher_id "
                                  "WHERE e.account_code=? AND e.entry_date BETWEEN ? AND ? "
                                  "ORDER BY e.entry_date, e.id"),
                   {account_code, f, t}, [&](const db::Row& r) {
                       rows.push_back({r.text(QStringLiteral("entry_date")), r.opt_text(QStringLiteral("voucher_no")),
                                       r.opt_text(QStringLiteral("description")), r.text(QStringLiteral("direction")),
                                       r.real(QStringLiteral("amount"))});
                   });
    return rows;
}

std::vector<OffBalanceSummaryRow> off_balance_summary(db::Connection& conn, const QString& f, const QString& t) {
    std::vector<OffBalanceSummaryRow> rows;
    db::Params params{f, f, t, f, t};
    QStringList codes;
    for (const auto& [code, name] : OFF_BALANCE_ACCOUNTS) {
        codes << QString::fromUtf8(code);
        rows.push_back({QString::fromUtf8(code), QString::fromUtf8(name)});
    }
    const QString marks = db::placeholders(codes, params);
    db::query_each(conn,
                   QStringLiteral("SELECT account_code,"
                                  " TOTAL(CASE WHEN entry_date < ? THEN (CASE direction WHEN 'debit' THEN amount"
                                  "  WHEN 'credit' THEN -amount END) END) AS opening,"
                                  " TOTAL(CASE WHEN direction='debit' AND entry_date BETWEEN ? AND ? THEN amount END)"
                                  "  AS nhap,"
                                  " TOTAL(CASE WHEN direction='credit' AND entry_date BETWEEN ? AND ? THEN amount END)"
                                  "  AS xuat "
                                  "FROM off_balance_entries WHERE account_code IN (%1) GROUP BY account_code")
                       .arg(marks),
                   params, [&](const db::Row& r) {
                       for (OffBalanceSummaryRow& row : rows) {
                           if (row.code != r.text(QStringLiteral("account_code"))) continue;
                           row.opening = r.real(QStringLiteral("opening"));
                           row.nhap = r.real(QStringLiteral("nhap"));
                           row.xuat = r.real(QStringLiteral("xuat"));
                       }
                   });
    for (OffBalanceSummaryRow& row : rows) row.closing = row.opening + row.nhap - row.xuat;
    return rows;
}

std::pair<double, std::vector<OffBalanceMonthRow>> off_balance_monthly(db::Connection& conn,
                                                                       const QString& account_code, const QString& f,
                                                                       const QString& t) {
    const double opening = off_balance_balance(conn, account_code, f);
    std::vector<OffBalanceMonthRow> months;
    double running = opening;
    db::query_each(conn,
                   QStringLiteral("SELECT substr(entry_date, 1, 7) AS month,"
                                  " TOTAL(CASE WHEN direction='debit' THEN amount END) AS nhap,"
                                  " TOTAL(CASE WHEN direction='credit' THEN amount END) AS xuat "
                                  "FROM off_balance_entries WHERE account_code=? AND entry_date BETWEEN ? AND ? "
                                  "GROUP BY month ORDER BY month"),
                   {account_code, f, t}, [&](const db::Row& r) {
                       const double nhap = r.real(QStringLiteral("nhap"));
                       const double xuat = r.real(QStringLiteral("xuat"));
                       running = running + nhap - xuat;
                       months.push_back({r.text(QStringLiteral("month")), nhap, xuat, running});
                   });
    return {opening, months};
}

}  // namespace general_ledger_extras
