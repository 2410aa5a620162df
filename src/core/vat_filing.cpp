// How the company files its VAT declaration, year by year, and the credit
// carried along the periods it files.
#include "core/vat_filing.h"

#include "core/date_utils.h"
#include "core/errors.h"
#include "core/session.h"

#include <algorithm>
#include <map>

namespace vat_filing {
namespace {

const QString OPENING_TYPE = QStringLiteral("SDDK");

QString month_of(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM")); }

QDate month_start(const QDate& d) { return QDate(d.year(), d.month(), 1); }
QDate quarter_start(const QDate& d) { return QDate(d.year(), (d.month() - 1) / 3 * 3 + 1, 1); }

bool is_calendar_quarter(const QDate& from, const QDate& to) {
    return from.isValid() && from.day() == 1 && (from.month() - 1) % 3 == 0 && to == from.addMonths(3).addDays(-1);
}

// What the openings put on the input VAT accounts.
double opening_credit(db::Connection& conn) {
    return db::scalar(conn,
                      QStringLiteral("SELECT TOTAL(CASE WHEN jl.debit_account LIKE '133%' THEN jl.amount ELSE 0 END) "
                                     "- TOTAL(CASE WHEN jl.credit_account LIKE '133%' THEN jl.amount ELSE 0 END) "
                                     "FROM vouchers v INDEXED BY idx_vouchers_type_date "
                                     "JOIN journal_lines jl ON jl.voucher_id = v.id WHERE v.voucher_type = ?"),
                      {OPENING_TYPE})
        .toDouble();
}

// %1: the year, %2: the lock date, %3: the kind asked for.
const QString MSG_YEAR_LOCKED = QStringLiteral(
    "Năm %1 đã khóa sổ (khóa đến hết ngày %2): tờ khai thuế GTGT của các kỳ đã khóa trong năm đã được lưu theo kỳ kê "
    "khai hiện nay, nên không thể đổi kỳ kê khai của năm %1 sang kê khai %3. Muốn đổi, hãy mở khóa sổ trước (mục "
    "\"Khóa sổ\"), đổi kỳ kê khai rồi khóa sổ lại: khi đó tờ khai của các kỳ mới được lưu.");

// %1: the year, %2: the lock date, %3: the period of the new kind the lock
// covers, %4: the kind asked for.
const QString MSG_PERIOD_UNFILED = QStringLiteral(
    "Năm %1 đã khóa sổ (khóa đến hết ngày %2): kỳ %3 đã khóa sổ nhưng chưa có tờ khai thuế GTGT kê khai %4 nào "
    "được lưu cho kỳ đó, nên không thể đổi kỳ kê khai của năm %1 sang kê khai %4. Muốn đổi, hãy mở khóa sổ trước "
    "(mục \"Khóa sổ\"), đổi kỳ kê khai rồi khóa sổ lại: khi đó tờ khai của các kỳ mới được lưu.");

}  // namespace

void install_schema(db::Connection& conn) {
    db::exec_script(conn, QStringLiteral("CREATE TABLE IF NOT EXISTS vat_filing_periods ("
                                         "year INTEGER PRIMARY KEY, "
                                         "quarterly INTEGER NOT NULL CHECK (quarterly IN (0, 1)));"));
}

Kinds::Kinds(db::Connection& conn) {
    db::query_each(conn, QStringLiteral("SELECT year FROM vat_filing_periods WHERE quarterly = 1"), {},
                   [this](const db::Row& r) { quarterly_.insert(static_cast<int>(r.integer("year"))); });
}

QDate Kinds::period_start(const QDate& day) const {
    return quarterly(day.year()) ? quarter_start(day) : month_start(day);
}

bool quarterly(db::Connection& conn, int year) {
    return db::scalar(conn, QStringLiteral("SELECT quarterly FROM vat_filing_periods WHERE year = ?"), {year})
               .toInt() == 1;
}

std::vector<int> quarterly_years(db::Connection& conn) {
    std::vector<int> years;
    db::query_each(conn, QStringLiteral("SELECT year FROM vat_filing_periods WHERE quarterly = 1 ORDER BY year"), {},
                   [&years](const db::Row& r) { years.push_back(static_cast<int>(r.integer("year"))); });
    return years;
}

QString kind_text(bool quarterly) { return quarterly ? QStringLiteral("theo quý") : QStringLiteral("theo tháng"); }

bool files(db::Connection& conn, const vat_invoices::Period& period) {
    const QDate from = QDate::fromString(period.from, Qt::ISODate);
    return from.isValid() && period.quarter == quarterly(conn, from.year());
}

std::vector<vat_invoices::Period> filing_periods(db::Connection& conn, const QString& first_month, const QString& after,
                                                 const QString& through) {
    std::vector<vat_invoices::Period> out;
    const QDate first = QDate::fromString(first_month + QStringLiteral("-01"), Qt::ISODate);
    const QDate last = QDate::fromString(through, Qt::ISODate);
    if (!first.isValid() || !last.isValid()) return out;
    const Kinds kinds(conn);
    // A year begins a period of either kind: the periods meet at each switch.
    for (QDate from = kinds.period_start(first);;) {
        const bool quarter = kinds.quarterly(from.year());
        const QDate to = from.addMonths(quarter ? 3 : 1).addDays(-1);
        if (to > last) break;
        const QString end = to.toString(Qt::ISODate);
        if (after.isEmpty() || end > after) out.push_back({from.toString(Qt::ISODate), end, quarter});
        from = to.addDays(1);
    }
    return out;
}

void set_quarterly(db::Connection& conn, int year, bool quarterly_now) {
    session::require_role({QStringLiteral("admin"), QStringLiteral("user")}, session::NO_RIGHT_MESSAGE);
    const QDate first(year, 1, 1);
    if (!first.isValid() || !date_utils::in_range(first) || !date_utils::in_range(QDate(year, 12, 31)))
        throw RefusalError(QStringLiteral("Năm %1 không hợp lệ.").arg(year));
    db::Tx tx(conn);
    if (quarterly(conn, year) == quarterly_now) return;
    const QString lock = db::get_locked_until(conn).value_or(QString());
    if (!lock.isEmpty() && lock >= first.toString(Qt::ISODate)) {
        // What the lock filed of the year in the kind it has now must be
        // answered by filings of the new kind: a year locked before the kind
        // was kept had both filed.
        std::vector<std::pair<QString, QString>> filed_now;
        db::query_each(
            conn,
            QStringLiteral("SELECT DISTINCT period_from, period_to FROM vat_filed_declarations "
                           "WHERE months = ? AND period_from >= ? AND period_to <= ?"),
            {quarterly_now ? 1 : 3, first.toString(Qt::ISODate), QDate(year, 12, 31).toString(Qt::ISODate)},
            [&filed_now](const db::Row& r) { filed_now.emplace_back(r.text("period_from"), r.text("period_to")); });
        const int months = quarterly_now ? 3 : 1;
        // The lock files from the register's first month on: a period wholly
        // before it had nothing to file in either kind.
        const QString first_month = vat_invoices::first_register_month(conn);
        const QString register_start = first_month.isEmpty() ? QString() : first_month + QStringLiteral("-01");
        bool answered = true;
        QString unfiled;
        for (QDate from = first; answered && from.year() == year; from = from.addMonths(months)) {
            const QString start = from.toString(Qt::ISODate);
            const QString end = from.addMonths(months).addDays(-1).toString(Qt::ISODate);
            const bool overlaps = std::any_of(filed_now.begin(), filed_now.end(),
                                              [&](const auto& f) { return f.first <= end && f.second >= start; });
            // A period of the new kind the lock covers whole, which the lock
            // would have filed had the year been of that kind.
            const bool covered = end <= lock && !register_start.isEmpty() && end >= register_start;
            if (!overlaps && !covered) continue;
            // A filing of the year's kind now inside a period of the new kind
            // that the lock does not cover whole, or a period of the new kind
            // never filed.
            answered = end <= lock && vat_invoices::filed_declaration(conn, start, end).has_value();
            if (!answered && !overlaps) unfiled = vat_invoices::period_name({start, end, quarterly_now});
        }
        if (!answered && !unfiled.isEmpty())
            throw RefusalError(
                MSG_PERIOD_UNFILED.arg(year).arg(date_utils::format_date_vn(lock), unfiled, kind_text(quarterly_now)));
        if (!answered)
            throw RefusalError(
                MSG_YEAR_LOCKED.arg(year).arg(date_utils::format_date_vn(lock), kind_text(quarterly_now)));
    }
    db::exec(conn,
             QStringLiteral("INSERT INTO vat_filing_periods (year, quarterly) VALUES (?, ?) "
                            "ON CONFLICT (year) DO UPDATE SET quarterly = excluded.quarterly"),
             {year, quarterly_now ? 1 : 0});
    // Who changed how a year files, and when, stays in the audit log.
    db::exec(conn,
             QStringLiteral("INSERT INTO audit_log (action, table_name, record_id, summary, username) "
                            "VALUES ('UPDATE', 'vat_filing_periods', ?, ?, "
                            "(SELECT value FROM settings WHERE key = 'current_username'))"),
             {year, QStringLiteral("Kỳ kê khai thuế GTGT năm %1: %2 (trước đó: %3)")
                        .arg(year)
                        .arg(kind_text(quarterly_now), kind_text(!quarterly_now))});
    tx.commit();
}

double carried_credit(db::Connection& conn, const QString& from, const QString& to, vat_invoices::Chain chain) {
    const QDate start = QDate::fromString(from, Qt::ISODate);
    double carried = std::max(0.0, opening_credit(conn));
    if (!start.isValid()) return carried;
    const bool same_length = chain == vat_invoices::Chain::same_length;
    const bool range_quarterly = is_calendar_quarter(start, QDate::fromString(to, Qt::ISODate));
    const Kinds kinds(conn);
    const auto quarterly_in = [&](int year) { return same_length ? range_quarterly : kinds.quarterly(year); };
    const auto period_start = [&](const QDate& d) {
        return quarterly_in(d.year()) ? quarter_start(d) : month_start(d);
    };
    const QDate own = period_start(start);
    // From the credit the last declaration filed before carried out, of a
    // period of the chain: the months up to it are what was filed. (A year
    // locked before the filing period was kept has both kinds filed.)
    QString first_month = QStringLiteral("0000-00");
    for (const db::Row& filed : db::query(conn,
                                          QStringLiteral("SELECT period_to, months, carried_out FROM "
                                                         "vat_filed_declarations WHERE period_to < ? "
                                                         "ORDER BY period_to DESC, revision DESC"),
                                          {own.toString(Qt::ISODate)})) {
        const QDate end = QDate::fromString(filed.text("period_to"), Qt::ISODate);
        if (!end.isValid() || (filed.integer("months") == 3) != quarterly_in(end.year())) continue;
        carried = filed.real("carried_out");
        first_month = month_of(end.addDays(1));
        break;
    }
    const auto period_of = [&](const QDate& d) {
        if (!d.isValid() || d >= own) return own;
        return period_start(d);
    };
    // Output less input VAT of every kind, per period: what the period
    // leaves payable before the credit carried in.
    std::map<QDate, double> due;
    db::query_each(conn,
                   QStringLiteral("SELECT month, TOTAL(CASE side WHEN 'output' THEN vat ELSE -vat END) AS due "
                                  "FROM vat_month_totals WHERE month >= ? AND month < ? GROUP BY month"),
                   {first_month, month_of(own)}, [&](const db::Row& r) {
                       due[period_of(QDate::fromString(r.text("month") + QStringLiteral("-01"), Qt::ISODate))] +=
                           r.real("due");
                   });
    if (own < start)
        due[own] += db::scalar(conn,
                               QStringLiteral("SELECT TOTAL(CASE side WHEN 'output' THEN vat ELSE -vat END) "
                                              "FROM vat_invoices WHERE side IN ('output', 'input') "
                                              "AND period_date BETWEEN ? AND ?"),
                               {own.toString(Qt::ISODate), start.addDays(-1).toString(Qt::ISODate)})
                        .toDouble();
    for (const auto& [period, owed] : due) carried = std::max(0.0, carried - owed);
    return carried;
}

}  // namespace vat_filing
