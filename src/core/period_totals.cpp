#include "core/period_totals.h"

#include "core/column_text.h"

#include <SQLiteCpp/Statement.h>

#include <QDate>

#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include <algorithm>
#include <cmath>

namespace period_totals {

namespace {

const QString BUILT_FLAG = QStringLiteral("period_totals_built");

const char* const TABLES = R"SQL(
CREATE TABLE IF NOT EXISTS account_month_totals (
    account TEXT NOT NULL,
    month TEXT NOT NULL,
    debit REAL NOT NULL DEFAULT 0,
    credit REAL NOT NULL DEFAULT 0,
    debit_lines INTEGER NOT NULL DEFAULT 0,
    credit_lines INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (account, month)
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS partner_month_totals (
    account TEXT NOT NULL,
    partner_id INTEGER NOT NULL,
    month TEXT NOT NULL,
    debit REAL NOT NULL DEFAULT 0,
    credit REAL NOT NULL DEFAULT 0,
    debit_lines INTEGER NOT NULL DEFAULT 0,
    credit_lines INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (account, partner_id, month)
) WITHOUT ROWID;
)SQL";

// The partner accounts, as an SQL condition on the code in %1.
QString partner_account_sql(const QString& code) {
    return QStringLiteral("substr(%1, 1, 3) IN ('131', '331')").arg(code);
}

// A line with a side on a partner account, as an SQL condition on the line
// %1 ("NEW", "jl", ...; empty: the table's own columns).
QString partner_line_sql(const QString& r) {
    const QString column = r.isEmpty() ? QString() : r + QLatin1Char('.');
    return QStringLiteral("(%1 OR %2)")
        .arg(partner_account_sql(column + QLatin1String("debit_account")),
             partner_account_sql(column + QLatin1String("credit_account")));
}

// Each trigger body is one or two statements, both sides of a line in each,
// so that a statement writing lines compiles little with them.

// The two sides of line %1 (OLD or NEW) as rows of account, debit, credit
// and line counts.
QString sides_of(const QString& r) {
    return QStringLiteral(
               "SELECT %1.debit_account AS account, %1.amount AS d, 0 AS c, 1 AS dn, 0 AS cn "
               "UNION ALL SELECT %1.credit_account, 0, %1.amount, 0, 1")
        .arg(r);
}

const char* const ADD_TO_EXISTING =
    "debit = debit + excluded.debit, credit = credit + excluded.credit, "
    "debit_lines = debit_lines + excluded.debit_lines, credit_lines = credit_lines + excluded.credit_lines";

// Line %1 added to its accounts' month (a line without a date counts nowhere).
QString add_to_accounts(const QString& r) {
    return QStringLiteral(
               "INSERT INTO account_month_totals (account, month, debit, credit, debit_lines, credit_lines) "
               "SELECT s.account, substr(%1.line_date, 1, 7), s.d, s.c, s.dn, s.cn FROM (%2) s "
               "WHERE %1.line_date IS NOT NULL "
               "ON CONFLICT (account, month) DO UPDATE SET %3;\n")
        .arg(r, sides_of(r), QString::fromLatin1(ADD_TO_EXISTING));
}

// Line %1's partner-account sides added to its voucher's partner.
QString add_to_partners(const QString& r) {
    return QStringLiteral(
               "INSERT INTO partner_month_totals (account, partner_id, month, debit, credit, debit_lines, "
               "credit_lines) SELECT s.account, COALESCE(v.partner_id, 0), substr(%1.line_date, 1, 7), s.d, s.c, "
               "s.dn, s.cn FROM (%2) s JOIN vouchers v ON v.id = %1.voucher_id "
               "WHERE %1.line_date IS NOT NULL AND %3 "
               "ON CONFLICT (account, partner_id, month) DO UPDATE SET %4;\n")
        .arg(r, sides_of(r), partner_account_sql(QStringLiteral("s.account")), QString::fromLatin1(ADD_TO_EXISTING));
}

// Line %1 taken off the rows of table %2 that `where` (%3) picks among those
// of its accounts and month.
QString take_off(const QString& r, const QString& table, const QString& where) {
    return QStringLiteral(
               "UPDATE %2 SET debit = debit - CASE WHEN account = %1.debit_account THEN %1.amount ELSE 0 END, "
               "credit = credit - CASE WHEN account = %1.credit_account THEN %1.amount ELSE 0 END, "
               "debit_lines = debit_lines - (account = %1.debit_account), "
               "credit_lines = credit_lines - (account = %1.credit_account) "
               "WHERE account IN (%1.debit_account, %1.credit_account) AND month = substr(%1.line_date, 1, 7)%3;\n")
        .arg(r, table, where);
}

QString take_off_accounts(const QString& r) { return take_off(r, QStringLiteral("account_month_totals"), QString()); }

// The partner is the voucher's: when the voucher itself goes, its own
// trigger has taken its lines off the partner totals already, and it is no
// longer found here.
QString take_off_partners(const QString& r) {
    return take_off(
        r, QStringLiteral("partner_month_totals"),
        QStringLiteral(" AND partner_id = (SELECT COALESCE(partner_id, 0) FROM vouchers WHERE id = %1.voucher_id)")
            .arg(r));
}

// Every partner-account line of voucher %1 moved onto partner %2 (sign %3:
// "-" takes them off), grouped by account and month.
QString move_voucher_lines(const QString& voucher, const QString& partner, const QString& sign) {
    return QStringLiteral(
               "INSERT INTO partner_month_totals (account, partner_id, month, debit, credit, debit_lines, "
               "credit_lines) SELECT account, COALESCE(%2, 0), month, %3TOTAL(d), %3TOTAL(c), %3SUM(dn), %3SUM(cn) "
               "FROM (SELECT debit_account AS account, substr(line_date, 1, 7) AS month, amount AS d, 0 AS c, "
               "1 AS dn, 0 AS cn FROM journal_lines WHERE voucher_id = %1 AND line_date IS NOT NULL AND %4 "
               "UNION ALL SELECT credit_account, substr(line_date, 1, 7), 0, amount, 0, 1 FROM journal_lines "
               "WHERE voucher_id = %1 AND line_date IS NOT NULL AND %5) "
               "WHERE 1 GROUP BY account, month "
               "ON CONFLICT (account, partner_id, month) DO UPDATE SET %6;\n")
        .arg(voucher, partner, sign, partner_account_sql(QStringLiteral("debit_account")),
             partner_account_sql(QStringLiteral("credit_account")), QString::fromLatin1(ADD_TO_EXISTING));
}

QString triggers() {
    const QString o = QStringLiteral("OLD");
    const QString n = QStringLiteral("NEW");
    // A line whose sides are both off the partner accounts, before and
    // after, never touches the partner totals: those triggers do not run.
    const QString changed = QStringLiteral(
        "(NEW.amount IS NOT OLD.amount OR NEW.debit_account IS NOT OLD.debit_account "
        "OR NEW.credit_account IS NOT OLD.credit_account OR NEW.line_date IS NOT OLD.line_date "
        "OR NEW.voucher_id IS NOT OLD.voucher_id)");
    const QString update_of = QStringLiteral(
        "AFTER UPDATE OF amount, debit_account, credit_account, line_date, voucher_id ON journal_lines ");
    QString sql;
    sql += QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS trg_journal_lines_totals_insert AFTER INSERT ON journal_lines "
               "BEGIN\n%1END;\n")
               .arg(add_to_accounts(n));
    sql += QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS trg_journal_lines_partner_totals_insert "
               "AFTER INSERT ON journal_lines WHEN %1 BEGIN\n%2END;\n")
               .arg(partner_line_sql(n), add_to_partners(n));
    sql += QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS trg_journal_lines_totals_delete AFTER DELETE ON journal_lines "
               "BEGIN\n%1END;\n")
               .arg(take_off_accounts(o));
    sql += QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS trg_journal_lines_partner_totals_delete "
               "AFTER DELETE ON journal_lines WHEN %1 BEGIN\n%2END;\n")
               .arg(partner_line_sql(o), take_off_partners(o));
    sql += QStringLiteral("CREATE TRIGGER IF NOT EXISTS trg_journal_lines_totals_update %1WHEN %2 BEGIN\n%3%4END;\n")
               .arg(update_of, changed, take_off_accounts(o), add_to_accounts(n));
    sql += QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS trg_journal_lines_partner_totals_update %1"
               "WHEN %2 AND (%3 OR %4) BEGIN\n%5%6END;\n")
               .arg(update_of, changed, partner_line_sql(o), partner_line_sql(n), take_off_partners(o),
                    add_to_partners(n));
    sql +=
        QStringLiteral(
            "CREATE TRIGGER IF NOT EXISTS trg_vouchers_totals_delete BEFORE DELETE ON vouchers "
            "BEGIN\n%1END;\n")
            .arg(move_voucher_lines(QStringLiteral("OLD.id"), QStringLiteral("OLD.partner_id"), QStringLiteral("-")));
    sql += QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS trg_vouchers_totals_partner AFTER UPDATE OF partner_id ON "
               "vouchers WHEN NEW.partner_id IS NOT OLD.partner_id BEGIN\n%1%2END;\n")
               .arg(move_voucher_lines(QStringLiteral("OLD.id"), QStringLiteral("OLD.partner_id"), QStringLiteral("-")),
                    move_voucher_lines(QStringLiteral("NEW.id"), QStringLiteral("NEW.partner_id"), QString()));
    return sql;
}

QString month_of(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM")); }

}  // namespace

namespace {

bool is_partner_code(std::string_view code) { return code.substr(0, 3) == "131" || code.substr(0, 3) == "331"; }

QString column_text(const SQLite::Column& column) { return QString::fromUtf8(column.getText(), column.getBytes()); }

// An account (partner_id -1) or an account and partner, and a month.
struct Key {
    QString account;
    qint64 partner_id = -1;
    QString month;
    bool operator<(const Key& o) const {
        return std::tie(account, partner_id, month) < std::tie(o.account, o.partner_id, o.month);
    }
};

struct LineSums {
    std::map<Key, Sides> accounts;
    std::map<Key, Sides> partners;
};

// The totals as the lines give them, in one streamed pass over the lines
// (the account-pair index holds every column read) and one over the
// partner-account lines with their vouchers. Sums go first into a table by
// the codes' and month's bytes: a handful of keys for a million lines.
LineSums sum_lines(db::Connection& conn, const db::ProgressReport& report) {
    struct Bytes {
        Sides sides;
        qint64 partner_id = -1;
        std::string account;
        std::string month;
    };
    const auto add = [](std::unordered_map<std::string, Bytes>& table, std::string_view account, std::string_view month,
                        qint64 partner, double debit, double credit, int dn, int cn) {
        std::string key(account);
        key.push_back('\0');
        key.append(month);
        key.push_back('\0');
        key.append(std::to_string(partner));
        auto [it, added] = table.try_emplace(std::move(key));
        Bytes& b = it->second;
        if (added) {
            b.account.assign(account);
            b.month.assign(month);
            b.partner_id = partner;
        }
        b.sides.debit += debit;
        b.sides.credit += credit;
        b.sides.debit_lines += dn;
        b.sides.credit_lines += cn;
    };
    const auto text = [](const SQLite::Column& c) {
        return std::string_view(c.getText(), static_cast<size_t>(c.getBytes()));
    };
    // The lines each pass reads, counted first only when someone is told.
    qint64 all_lines = 0;
    qint64 partner_lines = 0;
    if (report) {
        SQLite::Statement count(conn, QStringLiteral("SELECT COUNT(*), TOTAL%1 FROM journal_lines "
                                                     "WHERE line_date IS NOT NULL")
                                          .arg(partner_line_sql(QString()))
                                          .toStdString());
        if (count.executeStep()) {
            all_lines = count.getColumn(0).getInt64();
            partner_lines = static_cast<qint64>(count.getColumn(1).getDouble());
        }
    }
    const auto pass = [&](const QString& sql, bool with_partner) {
        std::unordered_map<std::string, Bytes> table;
        SQLite::Statement stmt(conn, sql.toStdString());
        db::Progress progress{with_partner ? BUILDING_PARTNERS_TEXT : BUILDING_TEXT, 0,
                              with_partner ? partner_lines : all_lines, LINES_UNIT};
        const bool telling = report && progress.total > 0;
        if (telling) report(progress);
        while (stmt.executeStep()) {
            // Told every so many lines: often enough for a moving count,
            // seldom enough to cost the pass nothing.
            if (telling && ++progress.done % 8192 == 0) report(progress);
            const std::string_view debit = text(stmt.getColumn(0));
            const std::string_view credit = text(stmt.getColumn(1));
            const std::string_view month = text(stmt.getColumn(2));
            const double amount = stmt.getColumn(3).getDouble();
            const qint64 partner = with_partner ? stmt.getColumn(4).getInt64() : -1;
            if (!with_partner || is_partner_code(debit)) add(table, debit, month, partner, amount, 0, 1, 0);
            if (!with_partner || is_partner_code(credit)) add(table, credit, month, partner, 0, amount, 0, 1);
        }
        if (telling) {
            progress.done = progress.total;
            report(progress);
        }
        std::map<Key, Sides> out;
        for (auto& [key, b] : table)
            out.emplace(Key{QString::fromUtf8(b.account.data(), static_cast<qsizetype>(b.account.size())), b.partner_id,
                            QString::fromUtf8(b.month.data(), static_cast<qsizetype>(b.month.size()))},
                        b.sides);
        return out;
    };
    LineSums sums;
    sums.accounts = pass(QStringLiteral("SELECT debit_account, credit_account, substr(line_date, 1, 7), amount "
                                        "FROM journal_lines WHERE line_date IS NOT NULL"),
                         false);
    sums.partners = pass(QStringLiteral("SELECT jl.debit_account, jl.credit_account, substr(jl.line_date, 1, 7), "
                                        "jl.amount, COALESCE(v.partner_id, 0) FROM journal_lines jl JOIN vouchers v "
                                        "ON v.id = jl.voucher_id WHERE jl.line_date IS NOT NULL AND %1")
                             .arg(partner_line_sql(QStringLiteral("jl"))),
                         true);
    return sums;
}

// The first `count` characters of a UTF-8 text, as SQLite's substr takes them.
std::string_view utf8_prefix(std::string_view text, int count) {
    size_t at = 0;
    for (int seen = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
        if (seen++ == count) break;
    }
    return text.substr(0, at);
}

// The same sums for the check in one streamed pass over the dated lines in
// the table's order, both sides of each line at once, with the partners of
// the vouchers read before it (one pass over the vouchers in id order, kept
// as a rising list that the lines, mostly in voucher order, walk along).
// Codes and months are numbered as they first come and the sums kept by
// number, so that a line costs a few lookups and copies no text.
LineSums streamed_line_sums(db::Connection& conn) {
    std::vector<std::pair<qint64, qint64>> partners;  // (voucher, partner), rising
    {
        SQLite::Statement read(conn, "SELECT id, partner_id FROM vouchers WHERE partner_id IS NOT NULL ORDER BY id");
        while (read.executeStep()) partners.emplace_back(read.getColumn(0).getInt64(), read.getColumn(1).getInt64());
    }
    size_t at = 0;
    // As the triggers take it: the voucher's partner, 0 for none.
    const auto partner_of = [&](qint64 voucher) -> qint64 {
        for (const size_t i : {at, at + 1})
            if (i < partners.size() && partners[i].first == voucher) return partners[at = i].second;
        const auto found = std::lower_bound(partners.begin(), partners.end(), voucher,
                                            [](const auto& p, qint64 id) { return p.first < id; });
        if (found == partners.end() || found->first != voucher) return 0;
        at = static_cast<size_t>(found - partners.begin());
        return found->second;
    };
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    std::unordered_map<std::string, int, TextHash, std::equal_to<>> code_numbers;
    std::vector<std::string> codes;
    std::vector<bool> partner_code;
    const auto code_number = [&](std::string_view code) {
        const auto found = code_numbers.find(code);
        if (found != code_numbers.end()) return found->second;
        const int number = static_cast<int>(codes.size());
        code_numbers.emplace(std::string(code), number);
        codes.emplace_back(code);
        partner_code.push_back(is_partner_code(code));
        return number;
    };
    std::unordered_map<std::string, int> month_numbers;
    std::vector<std::string> months;
    std::string last_month;
    int last_month_number = -1;
    struct PartnerKey {
        qint64 partner;
        quint64 account_month;
        bool operator==(const PartnerKey&) const = default;
    };
    struct PartnerHash {
        size_t operator()(const PartnerKey& k) const {
            return std::hash<quint64>()(k.account_month * 0x9e3779b97f4a7c15ULL ^ static_cast<quint64>(k.partner));
        }
    };
    std::unordered_map<quint64, Sides> accounts;
    std::unordered_map<PartnerKey, Sides, PartnerHash> by_partner;
    // Every line in the table's order (a condition on the date would have the
    // planner take the date index and look every line up from it); a line
    // without a date counts nowhere.
    SQLite::Statement lines(conn,
                            "SELECT debit_account, credit_account, line_date, amount, voucher_id FROM journal_lines");
    while (lines.executeStep()) {
        const SQLite::Column date = lines.getColumn(2);
        if (date.isNull()) continue;
        const std::string_view month = utf8_prefix(db::column_text(date), 7);
        if (last_month_number < 0 || month != last_month) {
            last_month.assign(month);
            const auto [it, added] = month_numbers.try_emplace(last_month, static_cast<int>(months.size()));
            if (added) months.push_back(last_month);
            last_month_number = it->second;
        }
        const int debit = code_number(db::column_text(lines.getColumn(0)));
        const int credit = code_number(db::column_text(lines.getColumn(1)));
        const double amount = lines.getColumn(3).getDouble();
        const auto key = [&](int code) {
            return (static_cast<quint64>(code) << 32) | static_cast<quint64>(last_month_number);
        };
        Sides& d = accounts[key(debit)];
        d.debit += amount;
        ++d.debit_lines;
        Sides& c = accounts[key(credit)];
        c.credit += amount;
        ++c.credit_lines;
        if (!partner_code[debit] && !partner_code[credit]) continue;
        const qint64 partner = partner_of(lines.getColumn(4).getInt64());
        if (partner_code[debit]) {
            Sides& s = by_partner[{partner, key(debit)}];
            s.debit += amount;
            ++s.debit_lines;
        }
        if (partner_code[credit]) {
            Sides& s = by_partner[{partner, key(credit)}];
            s.credit += amount;
            ++s.credit_lines;
        }
    }
    const auto key_of = [&](quint64 account_month, qint64 partner) {
        const std::string& code = codes[account_month >> 32];
        const std::string& month = months[account_month & 0xffffffffULL];
        return Key{QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size())), partner,
                   QString::fromUtf8(month.data(), static_cast<qsizetype>(month.size()))};
    };
    LineSums sums;
    for (const auto& [account_month, sides] : accounts) sums.accounts.emplace(key_of(account_month, -1), sides);
    for (const auto& [k, sides] : by_partner) sums.partners.emplace(key_of(k.account_month, k.partner), sides);
    return sums;
}

}  // namespace

namespace {

const QString STOCK_BUILT_FLAG = QStringLiteral("stock_month_totals_built");
const QString STOCK_YEARS_BUILT_FLAG = QStringLiteral("stock_year_totals_built");

const char* const STOCK_TABLES = R"SQL(
CREATE TABLE IF NOT EXISTS stock_month_totals (
    item_id INTEGER NOT NULL,
    warehouse_id INTEGER NOT NULL,
    month TEXT NOT NULL,
    in_qty REAL NOT NULL DEFAULT 0,
    in_value REAL NOT NULL DEFAULT 0,
    out_qty REAL NOT NULL DEFAULT 0,
    out_value REAL NOT NULL DEFAULT 0,
    moves INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (item_id, warehouse_id, month)
) WITHOUT ROWID;

CREATE TABLE IF NOT EXISTS stock_year_totals (
    item_id INTEGER NOT NULL,
    warehouse_id INTEGER NOT NULL,
    year TEXT NOT NULL,
    in_qty REAL NOT NULL DEFAULT 0,
    in_value REAL NOT NULL DEFAULT 0,
    out_qty REAL NOT NULL DEFAULT 0,
    out_value REAL NOT NULL DEFAULT 0,
    moves INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (item_id, warehouse_id, year)
) WITHOUT ROWID;
)SQL";

// The two levels of the stock totals: the table, its period column and how
// many characters of `move_date` make the period.
struct StockLevel {
    const char* table;
    const char* period;
    int chars;
};
constexpr StockLevel STOCK_MONTHS{"stock_month_totals", "month", 7};
constexpr StockLevel STOCK_YEARS{"stock_year_totals", "year", 4};

// A side of the move named `r` (OLD, NEW, or a table alias).
QString stock_side(const char* side, const QString& r) {
    return QString::fromLatin1(side).replace(QStringLiteral("m."), r + QLatin1Char('.'));
}

// Move %1 (OLD or NEW) added to its item, warehouse and period of `level`
// with sign %2 ("-" takes it off).
QString stock_add(const StockLevel& level, const QString& r, const QString& sign) {
    return QStringLiteral(
               "INSERT INTO %3 (item_id, warehouse_id, %4, in_qty, in_value, out_qty, out_value, "
               "moves) VALUES (%1.item_id, COALESCE(%1.warehouse_id, 0), substr(%1.move_date, 1, %5), "
               "%2(%6), %2(%7), %2(%8), %2(%9), %2 1) "
               "ON CONFLICT (item_id, warehouse_id, %4) DO UPDATE SET in_qty = in_qty + excluded.in_qty, "
               "in_value = in_value + excluded.in_value, out_qty = out_qty + excluded.out_qty, "
               "out_value = out_value + excluded.out_value, moves = moves + excluded.moves;\n")
        .arg(r, sign, QLatin1String(level.table), QLatin1String(level.period))
        .arg(level.chars)
        .arg(stock_side(STOCK_IN_QTY, r), stock_side(STOCK_IN_VALUE, r), stock_side(STOCK_OUT_QTY, r),
             stock_side(STOCK_OUT_VALUE, r));
}

// Move %1 added to (or taken off) both levels.
QString stock_add(const QString& r, const QString& sign) {
    return stock_add(STOCK_MONTHS, r, sign) + stock_add(STOCK_YEARS, r, sign);
}

const char* const STOCK_TRIGGER_NAMES[] = {"trg_inventory_moves_totals_insert", "trg_inventory_moves_totals_delete",
                                           "trg_inventory_moves_totals_update"};

// Every write of a move, the cascade of a voucher's deletion and the
// purchase cost trigger's change of unit cost included, goes through these.
QString stock_triggers() {
    const QString o = QStringLiteral("OLD");
    const QString n = QStringLiteral("NEW");
    const QString minus = QStringLiteral("-");
    QString sql;
    sql += QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER INSERT ON inventory_moves BEGIN\n%2END;\n")
               .arg(QLatin1String(STOCK_TRIGGER_NAMES[0]), stock_add(n, QString()));
    sql += QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 AFTER DELETE ON inventory_moves BEGIN\n%2END;\n")
               .arg(QLatin1String(STOCK_TRIGGER_NAMES[1]), stock_add(o, minus));
    sql += QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS %1 AFTER UPDATE OF item_id, "
               "warehouse_id, move_date, move_type, quantity, unit_cost, value_only ON inventory_moves "
               "WHEN NEW.item_id IS NOT OLD.item_id OR NEW.warehouse_id IS NOT OLD.warehouse_id "
               "OR NEW.move_date IS NOT OLD.move_date OR NEW.move_type IS NOT OLD.move_type "
               "OR NEW.quantity IS NOT OLD.quantity OR NEW.unit_cost IS NOT OLD.unit_cost "
               "OR NEW.value_only IS NOT OLD.value_only "
               "BEGIN\n%2%3END;\n")
               .arg(QLatin1String(STOCK_TRIGGER_NAMES[2]), stock_add(o, minus), stock_add(n, QString()));
    return sql;
}

// The totals as the moves give them, as rows of item_id, warehouse_id,
// month, in_qty, in_value, out_qty, out_value, moves.
QString stock_sums() {
    return QStringLiteral(
               "SELECT item_id, COALESCE(warehouse_id, 0) AS warehouse_id, substr(move_date, 1, 7) AS month, "
               "TOTAL(%1) AS in_qty, TOTAL(%2) AS in_value, TOTAL(%3) AS out_qty, TOTAL(%4) AS out_value, "
               "COUNT(*) AS moves FROM inventory_moves m GROUP BY item_id, COALESCE(warehouse_id, 0), "
               "substr(move_date, 1, 7)")
        .arg(QLatin1String(STOCK_IN_QTY), QLatin1String(STOCK_IN_VALUE), QLatin1String(STOCK_OUT_QTY),
             QLatin1String(STOCK_OUT_VALUE));
}

// The year rows of the month rows of %1 (a table or subquery of the month
// totals' columns).
QString years_of_months(const QString& months) {
    return QStringLiteral(
               "SELECT item_id, warehouse_id, substr(month, 1, 4) AS year, TOTAL(in_qty) AS in_qty, "
               "TOTAL(in_value) AS in_value, TOTAL(out_qty) AS out_qty, TOTAL(out_value) AS out_value, "
               "SUM(moves) AS moves FROM %1 GROUP BY item_id, warehouse_id, substr(month, 1, 4)")
        .arg(months);
}

// The year totals summed from the month totals, telling `report` the month
// rows it goes through.
void build_stock_years(db::Connection& conn, const db::ProgressReport& report) {
    db::Progress progress{BUILDING_STOCK_YEARS_TEXT, 0, 0, QStringLiteral("dòng")};
    if (report)
        progress.total = db::scalar(conn, QStringLiteral("SELECT COUNT(*) FROM stock_month_totals")).toLongLong();
    if (progress.total > 0) report(progress);
    db::exec(conn, QStringLiteral("DELETE FROM stock_year_totals"));
    db::exec(conn, QStringLiteral("INSERT INTO stock_year_totals (item_id, warehouse_id, year, in_qty, in_value, "
                                  "out_qty, out_value, moves) ") +
                       years_of_months(QStringLiteral("stock_month_totals")));
    progress.done = progress.total;
    if (progress.total > 0) report(progress);
}

// The stock totals' tables and triggers. A file of before the year totals
// has the triggers without them: they are made again.
void install_stock_tables(db::Connection& conn) {
    db::exec_script(conn, QString::fromLatin1(STOCK_TABLES));
    // Triggers of before the value-only moves count those as units: made
    // again (the sides of a move not marked stay as they were).
    const bool triggers_current =
        db::scalar(conn,
                   QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = ? "
                                  "AND sql LIKE '%value_only%'"),
                   {QString::fromLatin1(STOCK_TRIGGER_NAMES[0])})
            .toInt() == 1;
    if (!db::has_setting(conn, STOCK_YEARS_BUILT_FLAG) || !triggers_current)
        for (const char* name : STOCK_TRIGGER_NAMES)
            db::exec_script(conn, QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(name)));
    db::exec_script(conn, stock_triggers());
    // The moves of a part-month and of a report's period, read by date
    // alone from the index.
    db::exec_script(conn, QStringLiteral("CREATE INDEX IF NOT EXISTS idx_moves_date ON inventory_moves "
                                         "(move_date, item_id, warehouse_id, move_type, quantity, unit_cost)"));
}

StockSides stock_row(const db::Row& r, const QString& prefix = QString()) {
    StockSides s;
    s.in_qty = r.real(prefix + QStringLiteral("in_qty"));
    s.in_value = r.real(prefix + QStringLiteral("in_value"));
    s.out_qty = r.real(prefix + QStringLiteral("out_qty"));
    s.out_value = r.real(prefix + QStringLiteral("out_value"));
    s.moves = r.integer(prefix + QStringLiteral("moves"));
    return s;
}

}  // namespace

void rebuild_stock(db::Connection& conn) {
    db::Tx tx(conn);
    db::exec(conn, QStringLiteral("DELETE FROM stock_month_totals"));
    db::exec(conn, QStringLiteral("INSERT INTO stock_month_totals (item_id, warehouse_id, month, in_qty, in_value, "
                                  "out_qty, out_value, moves) ") +
                       stock_sums());
    build_stock_years(conn, {});
    tx.commit();
}

void install(db::Connection& conn, const db::ProgressReport& report) {
    db::Tx tx(conn);
    db::exec_script(conn, QString::fromLatin1(TABLES));
    db::exec_script(conn, triggers());
    install_stock_tables(conn);
    const bool months_to_build = !db::has_setting(conn, STOCK_BUILT_FLAG);
    const bool years_to_build = !db::has_setting(conn, STOCK_YEARS_BUILT_FLAG);
    if (!db::has_setting(conn, BUILT_FLAG)) {
        rebuild(conn, report);  // the stock totals with the journal's
        db::exec(conn, QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, '1')"), {BUILT_FLAG});
    } else if (months_to_build) {
        rebuild_stock(conn);
    } else if (years_to_build) {
        build_stock_years(conn, report);  // from the month totals the file keeps
    }
    for (const auto& [to_build, flag] :
         {std::pair{months_to_build, STOCK_BUILT_FLAG}, std::pair{years_to_build, STOCK_YEARS_BUILT_FLAG}})
        if (to_build)
            db::exec(conn, QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, '1')"), {flag});
    tx.commit();
}

void rebuild(db::Connection& conn, const db::ProgressReport& report) {
    const LineSums sums = sum_lines(conn, report);
    db::Tx tx(conn);
    db::exec(conn, QStringLiteral("DELETE FROM account_month_totals"));
    db::exec(conn, QStringLiteral("DELETE FROM partner_month_totals"));
    SQLite::Statement account_row(conn,
                                  "INSERT INTO account_month_totals (account, month, debit, credit, debit_lines, "
                                  "credit_lines) VALUES (?, ?, ?, ?, ?, ?)");
    for (const auto& [key, sides] : sums.accounts) {
        account_row.reset();
        db::bind_all(account_row,
                     {key.account, key.month, sides.debit, sides.credit, sides.debit_lines, sides.credit_lines});
        account_row.exec();
    }
    SQLite::Statement partner_row(conn,
                                  "INSERT INTO partner_month_totals (account, partner_id, month, debit, credit, "
                                  "debit_lines, credit_lines) VALUES (?, ?, ?, ?, ?, ?, ?)");
    for (const auto& [key, sides] : sums.partners) {
        partner_row.reset();
        db::bind_all(partner_row, {key.account, key.partner_id, key.month, sides.debit, sides.credit, sides.debit_lines,
                                   sides.credit_lines});
        partner_row.exec();
    }
    rebuild_stock(conn);
    tx.commit();
}

bool is_partner_account(const QString& code) {
    return code.startsWith(QLatin1String("131")) || code.startsWith(QLatin1String("331"));
}

QString day_before(const QString& date) {
    const QDate d = QDate::fromString(date, Qt::ISODate);
    // A date that does not read as one has no day before it that any line
    // could carry.
    return d.isValid() ? d.addDays(-1).toString(Qt::ISODate) : QStringLiteral("0000-00-00");
}

Span span(const QString& from, const QString& to) {
    Span s;
    const QDate f = from.isEmpty() ? QDate() : QDate::fromString(from, Qt::ISODate);
    const QDate t = to.isEmpty() ? QDate() : QDate::fromString(to, Qt::ISODate);
    // A date that does not read as one: every day from the lines.
    if ((!from.isEmpty() && !f.isValid()) || (!to.isEmpty() && !t.isValid())) {
        s.first_month = QStringLiteral("1");
        s.last_month = QStringLiteral("0");
        s.line_days.emplace_back(from, to.isEmpty() ? QStringLiteral("9999-12-31") : to);
        return s;
    }
    if (f.isValid() && t.isValid() && f > t) {
        s.first_month = QStringLiteral("1");
        s.last_month = QStringLiteral("0");
        return s;
    }
    const bool from_whole = !f.isValid() || f.day() == 1;
    const bool to_whole = !t.isValid() || t.day() == t.daysInMonth();
    s.first_month = !f.isValid() ? QStringLiteral("0000-00") : month_of(from_whole ? f : f.addMonths(1));
    s.last_month = !t.isValid() ? QStringLiteral("9999-99") : month_of(to_whole ? t : t.addMonths(-1));
    const bool one_month = f.isValid() && t.isValid() && f.year() == t.year() && f.month() == t.month();
    if (one_month && !(from_whole && to_whole)) {
        s.first_month = QStringLiteral("1");
        s.last_month = QStringLiteral("0");
        s.line_days.emplace_back(from, to);
        return s;
    }
    if (!from_whole) s.line_days.emplace_back(from, QDate(f.year(), f.month(), f.daysInMonth()).toString(Qt::ISODate));
    if (!to_whole) s.line_days.emplace_back(QDate(t.year(), t.month(), 1).toString(Qt::ISODate), to);
    return s;
}

YearSpan year_span(const QString& from, const QString& to) {
    const Span s = span(from, to);
    YearSpan y{QStringLiteral("1"), QStringLiteral("0"), {}, s.line_days};
    if (s.first_month > s.last_month) return y;
    const bool open_start = s.first_month == QLatin1String("0000-00");
    const bool open_end = s.last_month == QLatin1String("9999-99");
    // The first and last years whose twelve months are all inside.
    const int first =
        open_start ? 0 : s.first_month.left(4).toInt() + (s.first_month.endsWith(QLatin1String("-01")) ? 0 : 1);
    const int last =
        open_end ? 9999 : s.last_month.left(4).toInt() - (s.last_month.endsWith(QLatin1String("-12")) ? 0 : 1);
    if (first > last) {
        y.months.emplace_back(s.first_month, s.last_month);
        return y;
    }
    const auto year = [](int n) { return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')); };
    y.first_year = year(first);
    y.last_year = year(last);
    if (!open_start && s.first_month < y.first_year + QLatin1String("-01"))
        y.months.emplace_back(s.first_month, year(first - 1) + QLatin1String("-12"));
    if (!open_end && s.last_month > y.last_year + QLatin1String("-12"))
        y.months.emplace_back(year(last + 1) + QLatin1String("-01"), s.last_month);
    return y;
}

namespace {

// The two ends of each of two ranges (a missing one binds an empty range).
void add_two_ranges(db::Params& p, const std::vector<std::pair<QString, QString>>& ranges) {
    for (size_t i = 0; i < 2; ++i) {
        p.emplace_back(i < ranges.size() ? ranges[i].first : QStringLiteral("1"));
        p.emplace_back(i < ranges.size() ? ranges[i].second : QStringLiteral("0"));
    }
}

// The parameters of the month range and the two day ranges.
db::Params span_params(const Span& s) {
    db::Params p{s.first_month, s.last_month};
    add_two_ranges(p, s.line_days);
    return p;
}

}  // namespace

std::map<QString, Sides> account_sides(db::Connection& conn, const QString& from, const QString& to,
                                       const QString& first, const QString& end) {
    const bool all = first.isEmpty() && end.isEmpty();
    // ?1-?2 the months, ?3-?4 and ?5-?6 the days of the part-months, ?7-?8
    // the codes. Each side of the lines comes from its own account index.
    // The lines' codes go through the chart, so that each code is an
    // equality on its account-and-date index (a range over the code would
    // leave the date unused).
    const auto codes = [all](const char* column) {
        if (all) return QStringLiteral("1");
        if (QLatin1String(column) == QLatin1String("account")) return QStringLiteral("account >= ?7 AND account < ?8");
        return QStringLiteral("%1 IN (SELECT code FROM accounts WHERE code >= ?7 AND code < ?8)")
            .arg(QLatin1String(column));
    };
    const QString sql = QStringLiteral(
                            "SELECT account, TOTAL(d) AS d, TOTAL(c) AS c, SUM(dn) AS dn, SUM(cn) AS cn FROM ("
                            " SELECT account, debit AS d, credit AS c, debit_lines AS dn, credit_lines AS cn"
                            " FROM account_month_totals WHERE month BETWEEN ?1 AND ?2 AND %1"
                            " UNION ALL SELECT debit_account, amount, 0, 1, 0 FROM journal_lines"
                            " WHERE line_date BETWEEN ?3 AND ?4 AND %2"
                            " UNION ALL SELECT credit_account, 0, amount, 0, 1 FROM journal_lines"
                            " WHERE line_date BETWEEN ?3 AND ?4 AND %3"
                            " UNION ALL SELECT debit_account, amount, 0, 1, 0 FROM journal_lines"
                            " WHERE line_date BETWEEN ?5 AND ?6 AND %2"
                            " UNION ALL SELECT credit_account, 0, amount, 0, 1 FROM journal_lines"
                            " WHERE line_date BETWEEN ?5 AND ?6 AND %3"
                            ") GROUP BY account")
                            .arg(codes("account"), codes("debit_account"), codes("credit_account"));
    db::Params params = span_params(span(from, to));
    if (!all) {
        params.emplace_back(first);
        params.emplace_back(end);
    }
    std::map<QString, Sides> out;
    db::query_each(conn, sql, params, [&](const db::Row& r) {
        Sides& s = out[r.text(QStringLiteral("account"))];
        s.debit = r.real(QStringLiteral("d"));
        s.credit = r.real(QStringLiteral("c"));
        s.debit_lines = r.integer(QStringLiteral("dn"));
        s.credit_lines = r.integer(QStringLiteral("cn"));
    });
    return out;
}

std::map<std::pair<QString, qint64>, Sides> partner_sides(db::Connection& conn, const QString& from, const QString& to,
                                                          const QString& first, const QString& end, qint64 partner_id) {
    // As account_sides, with the partner of each line's voucher; ?9 keeps
    // one partner when it is above 0.
    const QString line_side =
        QStringLiteral(
            " UNION ALL SELECT jl.%1_account, COALESCE(v.partner_id, 0), %2, 1 - %3, %3"
            " FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id"
            " WHERE jl.line_date BETWEEN ?%4 AND ?%5"
            " AND jl.%1_account IN (SELECT code FROM accounts WHERE code >= ?7 AND code < ?8) AND ") +
        partner_account_sql(QStringLiteral("jl.%1_account")) + QStringLiteral(" AND (?9 = 0 OR v.partner_id = ?9)");
    QString lines;
    for (const auto& [low, high] : {std::pair{3, 4}, std::pair{5, 6}}) {
        lines += line_side.arg(QStringLiteral("debit"), QStringLiteral("jl.amount, 0"), QStringLiteral("0"))
                     .arg(low)
                     .arg(high);
        lines += line_side.arg(QStringLiteral("credit"), QStringLiteral("0, jl.amount"), QStringLiteral("1"))
                     .arg(low)
                     .arg(high);
    }
    const QString sql = QStringLiteral(
                            "SELECT account, pid, TOTAL(d) AS d, TOTAL(c) AS c, SUM(dn) AS dn, SUM(cn) AS cn FROM ("
                            " SELECT account, partner_id AS pid, debit AS d, credit AS c, debit_lines AS dn,"
                            " credit_lines AS cn FROM partner_month_totals WHERE month BETWEEN ?1 AND ?2"
                            " AND account >= ?7 AND account < ?8 AND (?9 = 0 OR partner_id = ?9)") +
                        lines + QStringLiteral(") GROUP BY account, pid");
    db::Params params = span_params(span(from, to));
    params.emplace_back(first);
    params.emplace_back(end);
    params.emplace_back(partner_id);
    std::map<std::pair<QString, qint64>, Sides> out;
    db::query_each(conn, sql, params, [&](const db::Row& r) {
        Sides& s = out[{r.text(QStringLiteral("account")), r.integer(QStringLiteral("pid"))}];
        s.debit = r.real(QStringLiteral("d"));
        s.credit = r.real(QStringLiteral("c"));
        s.debit_lines = r.integer(QStringLiteral("dn"));
        s.credit_lines = r.integer(QStringLiteral("cn"));
    });
    return out;
}

std::vector<Difference> differences(db::Connection& conn) {
    // Kept and summed side by side; a row missing on one side counts as
    // zeros there. Amounts are whole đồng, so any gap of a cent is real.
    LineSums sums = streamed_line_sums(conn);
    std::vector<Difference> out;
    const auto differ = [](const Sides& a, const Sides& b) {
        return std::abs(a.debit - b.debit) > 0.005 || std::abs(a.credit - b.credit) > 0.005 ||
               a.debit_lines != b.debit_lines || a.credit_lines != b.credit_lines;
    };
    const auto compare = [&](std::map<Key, Sides>& summed, const char* sql, bool with_partner) {
        std::map<Key, Sides> kept;
        SQLite::Statement read(conn, sql);
        while (read.executeStep()) {
            int c = 0;
            Key key;
            key.account = column_text(read.getColumn(c++));
            key.partner_id = with_partner ? read.getColumn(c++).getInt64() : -1;
            key.month = column_text(read.getColumn(c++));
            Sides& k = kept[key];
            k.debit = read.getColumn(c++).getDouble();
            k.credit = read.getColumn(c++).getDouble();
            k.debit_lines = read.getColumn(c++).getInt64();
            k.credit_lines = read.getColumn(c).getInt64();
        }
        for (const auto& [key, k] : kept) summed.try_emplace(key);
        for (const auto& [key, l] : summed) {
            const auto found = kept.find(key);
            const Sides k = found == kept.end() ? Sides{} : found->second;
            if (!differ(k, l)) continue;
            out.push_back({key.account, key.partner_id, key.month, k.debit, k.credit, l.debit, l.credit, k.debit_lines,
                           k.credit_lines, l.debit_lines, l.credit_lines});
        }
    };
    compare(sums.accounts, "SELECT account, month, debit, credit, debit_lines, credit_lines FROM account_month_totals",
            false);
    compare(sums.partners,
            "SELECT account, partner_id, month, debit, credit, debit_lines, credit_lines FROM partner_month_totals",
            true);
    return out;
}

QString stock_before(const QString& date) {
    // A date that does not read as one: the moves up to it as texts compare
    // (none is dated on it, every stored move date being a day).
    if (date.isEmpty()) return QStringLiteral("0000-00-00");
    return QDate::fromString(date, Qt::ISODate).isValid() ? day_before(date) : date;
}

std::map<std::pair<qint64, qint64>, StockSides> stock_sides(db::Connection& conn, const QString& from,
                                                            const QString& to, qint64 item_id, qint64 warehouse_id) {
    // ?1 to ?2 the years, ?3 to ?4 and ?5 to ?6 the months, ?7 to ?8 and ?9
    // to ?10 the days of the part-months (read through the moves' date
    // index), ?11 the item and ?12 the warehouse (0: all).
    // One item is read through the indexes that begin with it (the totals'
    // keys, the moves' index of item and date); all items through the date.
    const QString one_item = item_id > 0 ? QStringLiteral("item_id = ?11") : QStringLiteral("?11 = 0");
    const QString totals = QStringLiteral(
                               " SELECT item_id, warehouse_id, in_qty, in_value, out_qty, out_value, moves FROM %1"
                               " WHERE %2 BETWEEN ?%3 AND ?%4 AND ") +
                           one_item + QStringLiteral(" AND (?12 = 0 OR warehouse_id = ?12)");
    const QString moves = QStringLiteral(" SELECT item_id, COALESCE(warehouse_id, 0), ") +
                          QStringLiteral("%1, %2, %3, %4, 1")
                              .arg(QLatin1String(STOCK_IN_QTY), QLatin1String(STOCK_IN_VALUE),
                                   QLatin1String(STOCK_OUT_QTY), QLatin1String(STOCK_OUT_VALUE)) +
                          QStringLiteral(" FROM inventory_moves m WHERE move_date BETWEEN ?%1 AND ?%2 AND ") +
                          one_item + QStringLiteral(" AND (?12 = 0 OR COALESCE(warehouse_id, 0) = ?12)");
    const auto from_totals = [&](const StockLevel& level, int first) {
        return totals.arg(QLatin1String(level.table), QLatin1String(level.period)).arg(first).arg(first + 1);
    };
    const auto from_moves = [&](int first) { return moves.arg(first).arg(first + 1); };
    const QString all = QStringLiteral(" UNION ALL");
    const QString sql = QStringLiteral(
                            "SELECT item_id, warehouse_id, TOTAL(in_qty) AS in_qty, TOTAL(in_value) AS in_value,"
                            " TOTAL(out_qty) AS out_qty, TOTAL(out_value) AS out_value, SUM(moves) AS moves FROM (") +
                        from_totals(STOCK_YEARS, 1) + all + from_totals(STOCK_MONTHS, 3) + all +
                        from_totals(STOCK_MONTHS, 5) + all + from_moves(7) + all + from_moves(9) +
                        QStringLiteral(") GROUP BY item_id, warehouse_id");
    const YearSpan s = year_span(from, to);
    db::Params params{s.first_year, s.last_year};
    add_two_ranges(params, s.months);
    add_two_ranges(params, s.line_days);
    params.emplace_back(item_id);
    params.emplace_back(warehouse_id);
    std::map<std::pair<qint64, qint64>, StockSides> out;
    // Read per item and per warehouse many times in one posting: compiled
    // once.
    db::query_each_kept(conn, sql, params, [&](const db::Row& r) {
        out[{r.integer(QStringLiteral("item_id")), r.integer(QStringLiteral("warehouse_id"))}] = stock_row(r);
    });
    return out;
}

std::vector<StockDifference> stock_differences(db::Connection& conn) {
    // Kept rows less summed rows; what does not cancel differs. The moves
    // are summed per month once, and those sums again per year. Quantities
    // are compared to a millionth, values to half a đồng's hundredth. A
    // period of four characters is a year.
    const QString kept = QStringLiteral(
        " SELECT 1 AS k, item_id, warehouse_id, %1 AS period, in_qty, in_value, out_qty, out_value, moves FROM %2");
    const QString sql =
        QStringLiteral("WITH s AS (") + stock_sums() +
        QStringLiteral(
            ") SELECT item_id, warehouse_id, period,"
            " TOTAL(k * in_qty) AS k_in_qty, TOTAL(k * in_value) AS k_in_value, TOTAL(k * out_qty) AS k_out_qty,"
            " TOTAL(k * out_value) AS k_out_value, TOTAL(k * moves) AS k_moves,"
            " TOTAL((1 - k) * in_qty) AS m_in_qty, TOTAL((1 - k) * in_value) AS m_in_value,"
            " TOTAL((1 - k) * out_qty) AS m_out_qty, TOTAL((1 - k) * out_value) AS m_out_value,"
            " TOTAL((1 - k) * moves) AS m_moves FROM (") +
        kept.arg(QLatin1String(STOCK_MONTHS.period), QLatin1String(STOCK_MONTHS.table)) +
        QStringLiteral(" UNION ALL SELECT 0, * FROM s UNION ALL") +
        kept.arg(QLatin1String(STOCK_YEARS.period), QLatin1String(STOCK_YEARS.table)) +
        QStringLiteral(" UNION ALL SELECT 0, * FROM (") + years_of_months(QStringLiteral("s")) +
        QStringLiteral(
            ")) GROUP BY item_id, warehouse_id, period"
            " HAVING abs(k_in_qty - m_in_qty) > 1e-6 OR abs(k_out_qty - m_out_qty) > 1e-6"
            " OR abs(k_in_value - m_in_value) > 0.005 OR abs(k_out_value - m_out_value) > 0.005"
            " OR k_moves <> m_moves ORDER BY length(period) DESC, item_id, warehouse_id, period");
    std::vector<StockDifference> out;
    db::query_each(conn, sql, {}, [&](const db::Row& r) {
        StockDifference d;
        d.item_id = r.integer(QStringLiteral("item_id"));
        d.warehouse_id = r.integer(QStringLiteral("warehouse_id"));
        const QString period = r.text(QStringLiteral("period"));
        (period.size() == 4 ? d.year : d.month) = period;
        d.kept = stock_row(r, QStringLiteral("k_"));
        d.moves = stock_row(r, QStringLiteral("m_"));
        out.push_back(d);
    });
    return out;
}

}  // namespace period_totals
