// The assistant's amounts, partner debts and entry suggestions.
#include "insights/smart_assistant.h"

#include "core/period_totals.h"
#include "insights/smart_assistant_sql.h"

#include "core/app_clock.h"
#include "core/numtext.h"
#include "stock/inventory.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace smart_assistant {

namespace {

// Scope text returned with a suggestion that comes from the partner's own vouchers, shared so that
// the suggestion functions word it alike.
const QString PARTNER_SCOPE = QStringLiteral("đối tượng này thường dùng");

// The ranked account of a filter over journal_lines jl JOIN vouchers v: most
// lines first, then the latest voucher date.
std::optional<QString> ranked_account(db::Connection& conn, const QString& column, const QString& filter,
                                      const db::Params& params) {
    // An account on 5 lines beats one on 4 newer lines; the date decides between equal counts
    // only. GROUP BY yields no row when nothing matches, which becomes no value. The column name
    // and filter are put into the SQL as text, so they must come from code, while values belong in
    // params.
    const auto row = db::query_one(
        conn,
        QStringLiteral("SELECT jl.%1 AS acc, COUNT(*) AS n, MAX(v.voucher_date) AS last FROM journal_lines jl "
                       "JOIN vouchers v ON v.id = jl.voucher_id WHERE %2 GROUP BY jl.%1 "
                       "ORDER BY n DESC, last DESC LIMIT 1")
            .arg(column, filter),
        params);
    if (!row) return std::nullopt;
    return row->text(QStringLiteral("acc"));
}

// A filter and its parameters, with the partner pass's condition when a
// partner is given.
struct Filter {
    // A condition with positional "?" marks, ready to stand after WHERE.
    QString sql;
    // The values in the order of the marks in sql; whoever extends one must extend the other at
    // the same end.
    db::Params params;
};
// Takes the filter by value, so the caller's copy stays free of the partner condition and can
// serve the general pass. Without a partner it comes back unchanged.
Filter with_partner(Filter f, std::optional<qint64> partner_id) {
    if (partner_id) {
        f.sql += QStringLiteral(" AND v.partner_id=?");
        f.params.emplace_back(*partner_id);
    }
    return f;
}

// The lines of vouchers of the type whose `side` ("debit", else credit)
// holds `account` and whose other side is not the clearing account "000".
struct SideFilter {
    // The column opposite the known account, which is the one ranked_account groups by.
    QString other_col;
    Filter filter;
};
// The account is compared for equality, so its sub-accounts don't count. For side "debit" and
// account "111" the filter asks for debit_account = '111' with a credit account other than "000",
// and credit_account becomes the column to rank.
SideFilter side_filter(const QString& voucher_type, const QString& side, const QString& account) {
    const bool debit = side == QLatin1String("debit");
    const QString col = debit ? QStringLiteral("debit_account") : QStringLiteral("credit_account");
    const QString other = debit ? QStringLiteral("credit_account") : QStringLiteral("debit_account");
    return {
        other,
        {QStringLiteral("v.voucher_type=? AND jl.%1=? AND jl.%2 != '000'").arg(col, other), {voucher_type, account}}};
}

// The ranked other-side account: first among the partner's vouchers (when a
// partner is given), then among all; with the filter of the pass that found it.
struct Found {
    QString account;
    Filter filter;
    // Tells the callers which scope text applies and whether a partner's description may be looked
    // up.
    bool partner_pass = false;
};
// The partner's own habit wins even when it rests on a single line. The general pass runs when no
// partner is given or when that partner has no matching line.
std::optional<Found> two_passes(db::Connection& conn, const SideFilter& side, std::optional<qint64> partner_id) {
    if (partner_id) {
        const Filter f = with_partner(side.filter, partner_id);
        // The partner's filter is returned with the account, so a follow-up query can look at the
        // same vouchers that produced it.
        if (const auto account = ranked_account(conn, side.other_col, f.sql, f.params)) return Found{*account, f, true};
    }
    if (const auto account = ranked_account(conn, side.other_col, side.filter.sql, side.filter.params))
        return Found{*account, side.filter, false};
    return std::nullopt;
}

}  // namespace

// ================================================================ texts

QString _fmt(double v) { return numtext::money(v) + QStringLiteral("đ"); }

// Five names with a limit of 3 give the first three, joined by commas, then a count of 2 others.
// With no more names than the limit, no count is added.
QString _names(const QStringList& names, int limit) {
    const QStringList shown = names.mid(0, limit);
    QString text = shown.join(QStringLiteral(", "));
    const qsizetype extra = names.size() - shown.size();
    if (extra > 0) text += QStringLiteral(" và %1 đối tượng khác").arg(extra);
    return text;
}

// ================================================================ receivables and payables

namespace {

// The partner's debit minus credit on the account and its sub-accounts
// (`first` to before `end`), every month, from the month totals per partner.
double partner_debit_minus_credit(db::Connection& conn, qint64 partner_id, const char* first, const char* end) {
    double balance = 0;
    // Accounts are text, so the range from "131" to before "132" takes in 131 and sub-accounts
    // such as 1311.
    for (const auto& [key, sides] : period_totals::partner_sides(conn, QString(), QString(), QString::fromLatin1(first),
                                                                 QString::fromLatin1(end), partner_id))
        balance += sides.balance();
    return balance;
}

}  // namespace

// A positive result is what the partner owes, and a negative one means credits exceed debits on
// 131. When a saved voucher is being edited, its old amounts have to come out here; otherwise
// credit_limit_check would count them in the balance and again in the new debt.
double receivable_balance(db::Connection& conn, qint64 partner_id, std::optional<qint64> exclude_voucher_id) {
    // An id of 0 or below stands for no partner and gives 0 without a query.
    if (partner_id <= 0) return 0.0;
    double balance = partner_debit_minus_credit(conn, partner_id, "131", "132");
    // The voucher being edited counts out, when it is the partner's.
    if (exclude_voucher_id)
        balance -= db::scalar(conn,
                              QStringLiteral("SELECT ") + RECEIVABLE_BALANCE_SUM +
                                  QStringLiteral(" FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id "
                                                 "WHERE v.partner_id = ? AND v.id = ?"),
                              {partner_id, *exclude_voucher_id})
                       .toDouble();
    // Adding 0.0 turns a negative zero into a plain zero, so it can't show up as "-0".
    return 0.0 + balance;
}

double payable_balance(db::Connection& conn, qint64 partner_id) {
    if (partner_id <= 0) return 0.0;
    // Debit less credit is negative while money is owed to the supplier, so the sign is turned:
    // -700 becomes 700. Writing it as a subtraction from 0.0 also avoids -0 for a zero balance.
    return 0.0 - partner_debit_minus_credit(conn, partner_id, "331", "332");
}

// No value means there is no limit to check: no partner, an unknown partner, or a limit that is
// null, zero or negative. With a limit of 1,000, a balance of 800 and a new debt of 300, after is
// 1,100, over is true and over_amount is 100.
std::optional<CreditLimitResult> credit_limit_check(db::Connection& conn, std::optional<qint64> partner_id,
                                                    double new_debt, std::optional<qint64> exclude_voucher_id) {
    if (!partner_id) return std::nullopt;
    const auto row = db::query_one(conn, QStringLiteral("SELECT credit_limit FROM partners WHERE id=?"), {*partner_id});
    if (!row || row->is_null(QStringLiteral("credit_limit"))) return std::nullopt;
    const double limit = row->real(QStringLiteral("credit_limit"));
    if (limit <= 0) return std::nullopt;
    CreditLimitResult r;
    r.limit = limit;
    r.balance = receivable_balance(conn, *partner_id, exclude_voucher_id);
    r.new_debt = new_debt;
    r.after = r.balance + new_debt;
    // Half a đồng is tolerated as rounding. At 1,000.4 against 1,000, over is false although
    // over_amount holds 0.4, so over is the field to decide by.
    r.over = r.after > limit + 0.5;
    r.over_amount = std::max(0.0, r.after - limit);
    return r;
}

// ================================================================ prices

PricePair last_sale_price(db::Connection& conn, qint64 item_id, std::optional<qint64> partner_id) {
    // The partner's own latest price comes first, with the general one as fallback; the second
    // text says which was found. Both queries skip a voucher that another one names in
    // voided_voucher_id, so a cancelled sale doesn't set a price. Among equal dates the highest
    // history id wins.
    if (partner_id) {
        const auto row =
            db::query_one(conn,
                          QStringLiteral("SELECT iph.sale_price FROM item_price_history iph JOIN vouchers v "
                                         "ON v.id = iph.voucher_id WHERE iph.item_id=? AND v.partner_id=? "
                                         "AND NOT EXISTS (SELECT 1 FROM vouchers h WHERE h.voided_voucher_id = v.id) "
                                         "ORDER BY iph.price_date DESC, iph.id DESC LIMIT 1"),
                          {item_id, *partner_id});
        if (row) return {row->real(QStringLiteral("sale_price")), QStringLiteral("khách này")};
    }
    const auto row = db::query_one(conn,
                                   QStringLiteral("SELECT iph.sale_price FROM item_price_history iph "
                                                  "JOIN vouchers v ON v.id = iph.voucher_id WHERE iph.item_id=? "
                                                  "AND NOT EXISTS (SELECT 1 FROM vouchers h "
                                                  "WHERE h.voided_voucher_id = v.id) "
                                                  "ORDER BY iph.price_date DESC, iph.id DESC LIMIT 1"),
                                   {item_id});
    if (row) return {row->real(QStringLiteral("sale_price")), QStringLiteral("chung")};
    // Neither query found a row, so price holds no value; anomaly_warnings tests for this before
    // it reads the price.
    return {};
}

PricePair last_purchase_price(db::Connection& conn, qint64 item_id, std::optional<qint64> partner_id) {
    // Shared start of both queries: incoming stock moves on vouchers of type PNM. The partner
    // condition is added between base and order, so the item id stays the first parameter and the
    // partner id the second.
    const QString base = QStringLiteral(
        "SELECT im.unit_cost FROM inventory_moves im JOIN vouchers v ON v.id = im.voucher_id "
        "WHERE im.item_id=? AND im.move_type='IN' AND v.voucher_type='PNM'");
    const QString order = QStringLiteral(" ORDER BY v.voucher_date DESC, im.id DESC LIMIT 1");
    if (partner_id) {
        const auto row =
            db::query_one(conn, base + QStringLiteral(" AND v.partner_id=?") + order, {item_id, *partner_id});
        // A partner who has supplied the item before decides the price, even if a later purchase
        // from someone else cost a different amount.
        if (row) return {row->real(QStringLiteral("unit_cost")), QStringLiteral("nhà cung cấp này")};
    }
    const auto row = db::query_one(conn, base + order, {item_id});
    if (row) return {row->real(QStringLiteral("unit_cost")), QStringLiteral("chung")};
    return {};
}

// ================================================================ debt note

QString partner_debt_note(db::Connection& conn, std::optional<qint64> partner_id, std::optional<QDate> today) {
    // Without a partner the note is empty. Otherwise up to three clauses follow in a fixed order,
    // receivable, credit limit and payable, so one partner can appear both as customer and as
    // supplier.
    if (!partner_id) return QString();
    const QDate day = today.value_or(app_clock::today());
    QStringList clauses;

    // The partner id restricts the result, so the first row is taken as this partner's open debt.
    const auto owed = open_invoices_by_partner(conn, day, true, *partner_id);
    if (!owed.empty()) {
        const OpenDebtRow& d = owed.front();
        QString clause = QStringLiteral("Khách đang nợ bạn ") + _fmt(d.balance);
        if (d.overdue > 0.5)
            clause += QStringLiteral(" (quá hạn ") + _fmt(d.overdue) + QStringLiteral(", lâu nhất ") +
                      QString::number(d.oldest_overdue_days) + QStringLiteral(" ngày)");
        clauses << clause;
    }

    // A new debt of 0 makes the check report the present position. Its balance comes from the
    // month totals on account 131, while the clause above uses open invoices, so the two amounts
    // need not be equal.
    if (const auto check = credit_limit_check(conn, *partner_id, 0)) {
        // A limit of 1,000 with a balance of 800 leaves 200 to borrow; with a balance of 1,300,
        // left is -300 and the other wording shows 300.
        const double left = check->limit - check->balance;
        QString clause = QStringLiteral("Hạn mức nợ ") + _fmt(check->limit) + QStringLiteral(": ");
        if (left > 0)
            clause += QStringLiteral("còn được nợ thêm ") + _fmt(left);
        else
            clause += QStringLiteral("ĐÃ VƯỢT ") + _fmt(check->balance - check->limit);
        clauses << clause;
    }

    const auto owing = open_invoices_by_partner(conn, day, false, *partner_id);
    if (!owing.empty()) {
        const OpenDebtRow& d = owing.front();
        QString clause = QStringLiteral("Bạn đang nợ nhà cung cấp ") + _fmt(d.balance);
        if (d.overdue > 0.5) clause += QStringLiteral(" (quá hạn ") + _fmt(d.overdue) + QStringLiteral(")");
        clauses << clause;
    }
    // With no clause the result is an empty string, which the question answers read as having no
    // debt.
    return clauses.join(QStringLiteral("; "));
}

// ================================================================ account suggestions

std::optional<OtherAccountSuggestion> suggest_other_account(db::Connection& conn, const QString& voucher_type,
                                                            const QString& fixed_account, const QString& fixed_side,
                                                            std::optional<qint64> partner_id) {
    const SideFilter side = side_filter(voucher_type, fixed_side, fixed_account);
    const auto found = two_passes(conn, side, partner_id);
    if (!found) return std::nullopt;
    // The general pass returns the account without a description, because the text would come from
    // vouchers of other partners.
    if (!found->partner_pass)
        return OtherAccountSuggestion{found->account, QString(), QStringLiteral("thường dùng nhất cho loại phiếu này")};
    // The account goes last because its mark follows those of the filter: voucher type, fixed
    // account, partner, then the account found. The copy leaves found itself unchanged.
    db::Params params = found->filter.params;
    params.emplace_back(found->account);
    const QVariant description =
        db::scalar(conn,
                   QStringLiteral("SELECT v.description FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id "
                                  "WHERE %1 AND jl.%2=? ORDER BY v.voucher_date DESC, v.id DESC LIMIT 1")
                       .arg(found->filter.sql, side.other_col),
                   params);
    return OtherAccountSuggestion{found->account, description.toString(), PARTNER_SCOPE};
}

std::optional<CounterAccountSuggestion> suggest_counter_account(db::Connection& conn, const QString& voucher_type,
                                                                const QString& known_side, const QString& known_account,
                                                                std::optional<qint64> partner_id) {
    // The same search as suggest_other_account, but it returns no description, so nothing further
    // is read after the account is found.
    const auto found = two_passes(conn, side_filter(voucher_type, known_side, known_account), partner_id);
    if (!found) return std::nullopt;
    return CounterAccountSuggestion{found->account,
                                    found->partner_pass ? PARTNER_SCOPE : QStringLiteral("thường dùng cùng TK này")};
}

std::optional<BestPair> _best_pair(db::Connection& conn, const QString& voucher_type,
                                   std::optional<qint64> partner_id) {
    // Debit and credit are grouped as a pair. Ranking each side separately could combine two
    // frequent accounts that were never posted together.
    const Filter f =
        with_partner({QStringLiteral("v.voucher_type=? AND jl.debit_account != '000' AND jl.credit_account != '000'"),
                      {voucher_type}},
                     partner_id);
    const auto best = db::query_one(
        conn,
        QStringLiteral("SELECT jl.debit_account AS d, jl.credit_account AS c, COUNT(*) AS n, "
                       "MAX(v.voucher_date) AS last FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id "
                       "WHERE %1 GROUP BY jl.debit_account, jl.credit_account ORDER BY n DESC, last DESC LIMIT 1")
            .arg(f.sql),
        f.params);
    if (!best) return std::nullopt;
    const QString debit = best->text(QStringLiteral("d"));
    const QString credit = best->text(QStringLiteral("c"));
    // The pair's two accounts are appended after the filter's values, matching the two marks that
    // follow %1 in the description query.
    db::Params params = f.params;
    params.insert(params.end(), {debit, credit});
    const QVariant description =
        db::scalar(conn,
                   QStringLiteral("SELECT v.description FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id "
                                  "WHERE %1 AND jl.debit_account=? AND jl.credit_account=? "
                                  "ORDER BY v.voucher_date DESC, v.id DESC LIMIT 1")
                       .arg(f.sql),
                   params);
    // The description is that of the latest voucher holding this pair under the same filter; a
    // null one becomes an empty string.
    return BestPair{debit, credit, description.toString()};
}

std::optional<EntrySuggestion> suggest_entry(db::Connection& conn, const QString& voucher_type,
                                             std::optional<qint64> partner_id) {
    if (partner_id) {
        if (const auto pair = _best_pair(conn, voucher_type, partner_id))
            return EntrySuggestion{pair->debit, pair->credit, pair->description, PARTNER_SCOPE};
    }
    // Reached without a partner, or when the partner has no usable line of this voucher type. The
    // description that _best_pair read is dropped here, since it may belong to another partner.
    if (const auto pair = _best_pair(conn, voucher_type, std::nullopt))
        return EntrySuggestion{pair->debit, pair->credit, QString(),
                               QStringLiteral("thường dùng nhất cho loại chứng từ này")};
    return std::nullopt;
}

// ================================================================ descriptions

namespace {

struct Described {
    // ISO date text, so comparing strings compares dates.
    std::string date;
    std::string text;  // UTF-8
};

// The shown descriptions of vouchers of the types, each once with its latest
// voucher date, walked from one distinct text to the next along the type and
// description index: what it costs is the number of distinct texts, not of
// vouchers. Nothing when the types have more than `cap` distinct texts.
std::optional<std::vector<Described>> distinct_descriptions(db::Connection& conn, const QStringList& voucher_types,
                                                            int cap) {
    // MIN finds the first text, and each step then jumps to the smallest one greater than the
    // last. Past the last text MIN gives null, which ends the recursion. The n <= ?2 condition
    // allows one row beyond the allowance, so the loop below can tell that the cap is exceeded:
    // with an allowance of 4 it can return 5 rows, and the fifth triggers the refusal.
    SQLite::Statement stmt(conn,
                           "WITH RECURSIVE d(t, n) AS ("
                           " SELECT (SELECT MIN(description) FROM vouchers"
                           "         WHERE voucher_type = ?1 AND description IS NOT NULL), 1"
                           " UNION ALL SELECT (SELECT MIN(description) FROM vouchers"
                           "                   WHERE voucher_type = ?1 AND description > d.t), n + 1"
                           " FROM d WHERE d.t IS NOT NULL AND n <= ?2) "
                           "SELECT t, CASE WHEN TRIM(t) != '' AND t NOT LIKE '%(dữ liệu mẫu)%' THEN"
                           " (SELECT MAX(voucher_date) FROM vouchers WHERE voucher_type = ?1 AND description = d.t)"
                           " END FROM d WHERE t IS NOT NULL");
    std::vector<Described> found;
    // Maps a text to its position in found, so a text used by several voucher types is kept once.
    std::unordered_map<std::string, size_t> at;
    int walked = 0;
    for (const QString& type : voucher_types) {
        // The statement is prepared once and reused, and SQLite needs a reset before new values
        // can be bound.
        stmt.reset();
        // Each type gets what the earlier ones left of the cap. With nothing left, the walk still
        // returns its first row, which is enough to exceed the cap.
        db::bind_all(stmt, {type, cap - walked});
        while (stmt.executeStep()) {
            // Blank and sample texts count here too, because walking over them costs as much as
            // over the others.
            if (++walked > cap) return std::nullopt;
            const SQLite::Column date_column = stmt.getColumn(1);
            // The CASE gives no date for a blank or sample text, so a null date means that the
            // text is not to be shown.
            if (date_column.isNull()) continue;
            std::string text = stmt.getColumn(0).getString();
            std::string date = date_column.getString();
            if (const auto it = at.find(text); it != at.end()) {
                // The same text under another voucher type keeps the later of the two dates.
                found[it->second].date = std::max(found[it->second].date, date);
                continue;
            }
            // The position is recorded before the push, while size() is still the index the new
            // entry will get, and before text is moved away.
            at.emplace(text, found.size());
            found.push_back({std::move(date), std::move(text)});
        }
    }
    return found;
}

// The same read newest first through the type and date index; a text's
// first voucher read is its latest. Once `limit` texts are found, the
// reading goes on only through the date of the last of them, whose other new
// texts tie with it, and stops at an older date. Each row is taken straight
// from the statement and only a new text is kept.
std::vector<Described> newest_descriptions(db::Connection& conn, const QStringList& voucher_types, int limit) {
    db::Params params;
    const QString marks = db::placeholders(voucher_types, params);
    // A transparent hash with std::equal_to<> lets the set be searched by string_view, so a
    // repeated text costs no string allocation.
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::vector<Described> found;
    std::unordered_set<std::string, Hash, std::equal_to<>> seen;
    std::string last_date;
    // INDEXED BY makes SQLite refuse the statement if that index doesn't exist, so the index must
    // keep this name. The LIKE percent signs survive arg, which replaces only a percent sign
    // followed by a number.
    const QString sql = QStringLiteral(
                            "SELECT description, voucher_date FROM vouchers INDEXED BY idx_vouchers_type_date "
                            "WHERE voucher_type IN (%1) "
                            "AND description IS NOT NULL AND TRIM(description) != '' "
                            "AND description NOT LIKE '%(dữ liệu mẫu)%' ORDER BY voucher_date DESC")
                            .arg(marks);
    SQLite::Statement stmt(conn, sql.toStdString());
    db::bind_all(stmt, params);
    while (stmt.executeStep()) {
        const SQLite::Column date_column = stmt.getColumn(1);
        // The views point into memory owned by the statement and are valid only until the next
        // step, so what is kept is copied into strings below.
        const std::string_view date(date_column.getText(), static_cast<size_t>(date_column.getBytes()));
        // A limit of zero or less is never full, so the whole history is read.
        const bool full = limit > 0 && found.size() >= static_cast<size_t>(limit);
        // With limit 2 and rows A on the 5th, B and C on the 4th and D on the 3rd, A and B fill
        // the limit, C is still taken because it ties with B, and D ends the loop.
        if (full && date < last_date) break;
        const SQLite::Column text_column = stmt.getColumn(0);
        const std::string_view text(text_column.getText(), static_cast<size_t>(text_column.getBytes()));
        if (seen.contains(text)) continue;
        seen.emplace(text);
        found.push_back({std::string(date), std::string(text)});
        // full was computed before the push, so the date is last set by the text that reaches the
        // limit and stays fixed while its ties are read.
        if (!full) last_date = date;
    }
    return found;
}

}  // namespace

QStringList recent_descriptions(db::Connection& conn, const QStringList& voucher_types, int limit) {
    // A limit of 0 asks for nothing, while a negative one asks for all texts and goes straight to
    // newest_descriptions.
    if (voucher_types.isEmpty() || limit == 0) return {};
    // Books that repeat a few texts over many vouchers are answered by their
    // distinct texts; books of many texts by their newest vouchers, where the
    // limit is reached soon.
    std::optional<std::vector<Described>> walked;
    // The walk may see up to four times the limit, so 10 wanted texts allow 40 distinct ones. The
    // comparison with INT_MAX / 4 prevents the product from overflowing, and INT_MAX - 1 leaves
    // room for the counter to go one past the cap.
    if (limit > 0) walked = distinct_descriptions(conn, voucher_types, limit > INT_MAX / 4 ? INT_MAX - 1 : 4 * limit);
    // Without a value the walk gave up or was not tried. An empty list is a valid answer and does
    // not start the second reading.
    std::vector<Described> found = walked ? std::move(*walked) : newest_descriptions(conn, voucher_types, limit);
    // Latest first; texts of one date by their bytes, the greatest first.
    std::stable_sort(found.begin(), found.end(), [](const Described& a, const Described& b) {
        if (a.date != b.date) return a.date > b.date;
        return a.text > b.text;
    });
    // Must come after the sort, since either reading can return more than limit texts and the cut
    // has to drop the oldest.
    if (limit > 0 && found.size() > static_cast<size_t>(limit)) found.resize(static_cast<size_t>(limit));
    QStringList out;
    for (const Described& f : found) out << QString::fromStdString(f.text);
    return out;
}

// ================================================================ payment terms

std::optional<int> typical_payment_days(db::Connection& conn, std::optional<qint64> partner_id,
                                        const QStringList& voucher_types) {
    // No partner or no voucher type leaves nothing to learn from, and the types are needed for the
    // IN list.
    if (!partner_id || voucher_types.isEmpty()) return std::nullopt;
    // The partner id goes in first because its mark comes before the IN list that placeholders
    // adds to params.
    db::Params params = {*partner_id};
    const QString marks = db::placeholders(voucher_types, params);
    const auto rows = db::query(conn,
                                QStringLiteral("SELECT voucher_date, due_date FROM vouchers WHERE partner_id=? AND "
                                               "voucher_type IN (%1) AND due_date IS NOT NULL AND due_date != '' "
                                               "ORDER BY voucher_date DESC, id DESC LIMIT 10")
                                    .arg(marks),
                                params);
    std::vector<qint64> terms;
    for (const db::Row& row : rows) {
        const QDate from = QDate::fromString(row.text(QStringLiteral("voucher_date")), QStringLiteral("yyyy-MM-dd"));
        const QDate to = QDate::fromString(row.text(QStringLiteral("due_date")), QStringLiteral("yyyy-MM-dd"));
        // Rows whose dates can't be read are passed over. They still count towards the ten rows
        // fetched, so fewer than ten terms may remain.
        if (!from.isValid() || !to.isValid()) continue;
        const qint64 days = from.daysTo(to);
        // A due date on or before the voucher's own date is no payment term and would pull the
        // result down.
        if (days > 0) terms.push_back(days);
    }
    if (terms.empty()) return std::nullopt;
    // The median needs sorted values; unlike a mean, it is hardly moved by one unusual term. For
    // 7, 30 and 30 days it is 30.
    std::sort(terms.begin(), terms.end());
    const size_t n = terms.size();
    if (n % 2 == 1) return static_cast<int>(terms[n / 2]);
    // With an even count the two middle values are averaged. 15 and 30 give 22.5, which nearbyint
    // rounds to the even 22 under the default rounding mode.
    return static_cast<int>(std::nearbyint((terms[n / 2 - 1] + terms[n / 2]) / 2.0));
}

// ================================================================ pre-save warnings

namespace {

QString item_name_or_id(db::Connection& conn, qint64 item_id) {
    const auto row = db::query_one(conn, QStringLiteral("SELECT name FROM items WHERE id=?"), {item_id});
    // An unknown item is shown by its id, so a warning still says which line it is about.
    return row ? row->text(QStringLiteral("name")) : QString::number(item_id);
}

}  // namespace

QStringList anomaly_warnings(db::Connection& conn, const QString& kind, std::optional<qint64> partner_id,
                             const std::vector<PriceLine>& lines, double total) {
    // Any kind other than "purchase" is handled as a sale.
    const bool purchase = kind == QStringLiteral("purchase");
    QStringList out;
    for (const PriceLine& line : lines) {
        const PricePair last = purchase ? last_purchase_price(conn, line.item_id, partner_id)
                                        : last_sale_price(conn, line.item_id, partner_id);
        // Without an earlier price there is nothing to compare with, an earlier price of 0 would
        // be divided by below, and a line price of 0 is treated as not filled in.
        if (!last.price || *last.price == 0 || line.unit_price == 0) continue;
        const double old_price = *last.price;
        // The change is a fraction of the old price: 120 after 100 gives 0.2, shown as 20 percent.
        // A purchase warns about a rise and a sale about a drop, so changes in the user's favour
        // pass silently.
        const double change = (line.unit_price - old_price) / old_price;
        const QString tail = QStringLiteral("% so với lần trước (") + numtext::money(old_price) + QStringLiteral("đ).");
        if (purchase && change > PRICE_UP_PURCHASE) {
            out << item_name_or_id(conn, line.item_id) + QStringLiteral(": giá nhập ") +
                       numtext::money(line.unit_price) + QStringLiteral("đ TĂNG ") + numtext::money(change * 100) +
                       tail;
        } else if (!purchase && change < -PRICE_DOWN_SALE) {
            // The wording already says that the price fell, so the percentage is shown without its
            // sign.
            out << item_name_or_id(conn, line.item_id) + QStringLiteral(": giá bán ") +
                       numtext::money(line.unit_price) + QStringLiteral("đ GIẢM ") +
                       numtext::money(std::abs(change) * 100) + tail;
        }
    }
    if (partner_id && total > 0) {
        // Sums the amounts posted to the partner's account per voucher, for the latest ten:
        // credits on 331 for purchases, debits on 131 for sales. The text range takes in
        // sub-accounts, and grouping by voucher id makes an invoice of several lines count as one
        // value.
        const auto rows = db::query(
            conn,
            QStringLiteral("SELECT SUM(jl.amount) AS t FROM vouchers v JOIN journal_lines jl ON jl.voucher_id = v.id "
                           "WHERE v.partner_id=? AND v.voucher_type=? AND jl.%1 >= ? AND jl.%1 < ? GROUP BY v.id "
                           "ORDER BY v.voucher_date DESC, v.id DESC LIMIT 10")
                .arg(purchase ? QStringLiteral("credit_account") : QStringLiteral("debit_account")),
            {*partner_id, purchase ? QStringLiteral("PNM") : QStringLiteral("HDBH"),
             purchase ? QStringLiteral("331") : QStringLiteral("131"),
             purchase ? QStringLiteral("332") : QStringLiteral("132")});
        std::vector<double> values;
        for (const db::Row& row : rows) {
            if (!row.is_null(QStringLiteral("t")) && row.real(QStringLiteral("t")) != 0)
                values.push_back(row.real(QStringLiteral("t")));
        }
        // Fewer than three earlier vouchers are too few for a usual level, so no warning is given
        // about the total.
        if (values.size() >= 3) {
            double sum = 0;
            for (double v : values) sum += v;
            const double avg = sum / static_cast<double>(values.size());
            // Earlier totals of 100, 200 and 300 average 200, so a new total of 1,000 would be
            // shown as 5.0 times that. The test for a positive average keeps zero or negative sums
            // from producing a meaningless ratio.
            if (avg > 0 && total > avg * TOTAL_MULTIPLE) {
                out << QStringLiteral("Giá trị hóa đơn ") + numtext::money(total) + QStringLiteral("đ gấp ") +
                           numtext::fixed(total / avg, 1) + QStringLiteral(" lần mức trung bình của đối tượng này (") +
                           numtext::money(avg) + QStringLiteral("đ).");
            }
        }
    }
    return out;
}

std::vector<BelowCostLine> below_cost_lines(db::Connection& conn, const std::vector<PriceLine>& lines,
                                            const QString& as_of_date) {
    std::vector<BelowCostLine> out;
    for (const PriceLine& line : lines) {
        // The average cost is taken as of the given date, so the result depends on the date passed
        // in as well as on the lines.
        const double cost = inventory::average_cost(conn, line.item_id, as_of_date);
        // A cost of 0 gives nothing to compare with, and a price of 0 is not reported. Half a đồng
        // is allowed for rounding: against a cost of 100, a price of 99.6 passes and 99 is
        // reported.
        if (cost != 0 && 0 < line.unit_price && line.unit_price < cost - 0.5)
            out.push_back({line.item_id, item_name_or_id(conn, line.item_id), line.unit_price, cost});
    }
    return out;
}

}  // namespace smart_assistant
