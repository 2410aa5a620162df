// Voucher numbers and catalogue code proposals.
#include "core/db_numbering.h"

#include "core/app_clock.h"
#include "core/errors.h"
#include "core/outside_text.h"
#include "core/session.h"
#include "core/simple_dictionaries.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace db {
namespace {

// The prefix followed by "%" for a LIKE pattern, with the pattern's own
// wildcards in the prefix taken literally (the statements say ESCAPE '\').
QString like_prefix(const QString& prefix) {
    QString escaped = prefix;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return escaped + QLatin1Char('%');
}

bool all_ascii_digits(const QString& text) {
    if (text.isEmpty()) return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// The value of a tail made of digits alone; no value for any other tail and
// for a number too large to be followed by another.
std::optional<qint64> numeric_tail(const QString& text, qsizetype prefix_length) {
    const QString tail = text.mid(prefix_length);
    if (!all_ascii_digits(tail)) return std::nullopt;
    bool ok = false;
    const qint64 value = tail.toLongLong(&ok, 10);
    if (!ok || value >= std::numeric_limits<qint64>::max()) return std::nullopt;
    return value;
}

QString padded(const QString& prefix, qint64 number, int width) {
    return prefix + QString::number(number).rightJustified(width, QLatin1Char('0'));
}

}  // namespace

// ---------------------------------------------------------------- voucher numbers

QString next_voucher_no(Connection& conn, const QString& voucher_type) {
    return next_voucher_no(conn, voucher_type, app_clock::today().toString(QStringLiteral("yyMM")));
}

std::optional<QString> voucher_no_period(const QString& voucher_type, const QString& voucher_no) {
    if (voucher_type.isEmpty() || !voucher_no.startsWith(voucher_type)) return std::nullopt;
    const QString period = voucher_no.mid(voucher_type.size(), 4);
    if (period.size() != 4 || !all_ascii_digits(period)) return std::nullopt;
    return period;
}

bool voucher_no_has_control(const QString& voucher_no) { return outside_text::has_control_or_format(voucher_no); }

QString next_voucher_no(Connection& conn, const QString& voucher_type, const QString& period) {
    const QString prefix = voucher_type + period;

    // The numbers that begin with the prefix are the texts from the prefix
    // up to (not including) the prefix with its last character, a digit of
    // the period, counted one up: a range that the index on voucher_no
    // serves, where a LIKE (which ignores letter case) reads every voucher.
    QString past_prefix = prefix;
    past_prefix.back() = QChar(past_prefix.back().unicode() + 1);
    qint64 highest = 0;
    query_each(conn, QStringLiteral("SELECT voucher_no FROM vouchers WHERE voucher_no >= ? AND voucher_no < ?"),
               {prefix, past_prefix}, [&](const Row& row) {
                   if (const auto value = numeric_tail(row.text(QStringLiteral("voucher_no")), prefix.size()))
                       highest = std::max(highest, *value);
               });
    qint64 seq = highest + 1;

    if (const auto floor = get_voucher_number_override(conn, voucher_type, period); floor && *floor > seq) seq = *floor;
    return padded(prefix, seq, 3);
}

std::optional<qint64> get_voucher_number_override(Connection& conn, const QString& voucher_type,
                                                  const QString& period) {
    const auto row = query_one(conn,
                               QStringLiteral("SELECT next_seq FROM voucher_number_settings "
                                              "WHERE voucher_type=? AND period=?"),
                               {voucher_type, period});
    if (!row) return std::nullopt;
    return row->opt_integer(QStringLiteral("next_seq"));
}

void set_voucher_number_override(Connection& conn, const QString& voucher_type, const QString& period,
                                 qint64 next_seq) {
    session::require_admin();
    Tx tx(conn);
    exec(conn,
         QStringLiteral("INSERT INTO voucher_number_settings (voucher_type, period, next_seq) VALUES (?, ?, ?) "
                        "ON CONFLICT(voucher_type, period) DO UPDATE SET next_seq=excluded.next_seq"),
         {voucher_type, period, next_seq});
    tx.commit();
}

// ---------------------------------------------------------------- catalogue codes

QString _next_code(const std::vector<Row>& rows, const QString& prefix, int width) {
    qint64 highest = 0;
    for (const auto& row : rows) {
        if (const auto value = numeric_tail(row.text(QStringLiteral("code")), prefix.size()))
            highest = std::max(highest, *value);
    }
    return padded(prefix, highest + 1, width);
}

QString next_item_code(Connection& conn, const QString& prefix, int width) {
    const auto rows =
        query(conn, QStringLiteral("SELECT code FROM items WHERE code LIKE ? ESCAPE '\\'"), {like_prefix(prefix)});
    return _next_code(rows, prefix, width);
}

QString next_partner_code(Connection& conn, const QString& prefix, int width) {
    const auto rows =
        query(conn, QStringLiteral("SELECT code FROM partners WHERE code LIKE ? ESCAPE '\\'"), {like_prefix(prefix)});
    return _next_code(rows, prefix, width);
}

namespace {

// The statement of the quick-add suggestion for each table that carries
// codes. The table name of a call only selects one of these; it is never
// written into a statement.
const QHash<QString, QString>& quick_add_statements() {
    static const QHash<QString, QString> statements = [] {
        // The catalogues that carry codes, then the code/name dictionaries.
        std::vector<const char*> tables = {"partners",     "items", "warehouses", "contracts",
                                           "fixed_assets", "tools", "employees",  "construction_projects"};
        for (const auto& dictionary : simple_dictionaries::TABLES) tables.push_back(dictionary.table);
        QHash<QString, QString> map;
        for (const char* table : tables) {
            map.insert(QLatin1String(table), QStringLiteral("SELECT code FROM %1 WHERE code LIKE ? ESCAPE '\\' "
                                                            "ORDER BY length(code) DESC, code DESC LIMIT 1")
                                                 .arg(QLatin1String(table)));
        }
        return map;
    }();
    return statements;
}

}  // namespace

QString next_quick_add_code(Connection& conn, const QString& table, const QString& prefix, int width) {
    const auto& statements = quick_add_statements();
    const auto it = statements.constFind(table);
    if (it == statements.constEnd())
        throw RefusalError(QStringLiteral("Danh mục '%1' không có mã để đề xuất.").arg(table));

    QString digits;
    if (const auto row = query_one(conn, *it, {like_prefix(prefix)})) {
        for (const QChar c : row->text(QStringLiteral("code")).mid(prefix.size()))
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
    }
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok, 10);
    const qint64 number = ok && value < std::numeric_limits<qint64>::max() ? value + 1 : 1;
    return padded(prefix, number, width);
}

}  // namespace db
