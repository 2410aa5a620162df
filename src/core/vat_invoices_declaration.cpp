// The declaration of a period from the register of VAT invoices, and its
// filing with the lock.
#include "core/vat_invoices_declaration.h"

#include "core/date_utils.h"
#include "core/numtext.h"
#include "core/vat_filing.h"
#include "core/vat_invoices_internal.h"

#include <QDate>

#include <algorithm>
#include <cmath>
#include <set>

namespace vat_invoices {

using internal::kind_of;
using internal::side_of;

// ---------------------------------------------------------------- periods

namespace {

// Adds to the entry rather than setting it, because sums() can bring the same side, kind and rate
// several times: once from the month totals and once from each part-month. A key seen for the
// first time starts from an empty Sum.
void add_sum(Sums& sums, const db::Row& r) {
    Sum& s = sums[{side_of(r.text("side")), kind_of(r.text("kind")), r.text("rate")}];
    s.goods += r.real("goods");
    s.vat += r.real("vat");
}

QString month_of(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM")); }

// The whole months of [from, to] and the day ranges of its part-months.
struct MonthCut {
    // Both ends are included and compared as text in SQL, which works because "yyyy-MM" sorts in
    // date order.
    QString first_month, last_month;  // empty range when first > last
    std::vector<std::pair<QString, QString>> days;
};

// Splits the period so that no day falls in two pieces. For 2024-01-15 to 2024-04-10 the whole
// months are 2024-02 to 2024-03, and the day ranges are 2024-01-15 to 2024-01-31 and 2024-04-01 to
// 2024-04-10.
MonthCut cut(const QString& from, const QString& to) {
    MonthCut c;
    const QDate f = QDate::fromString(from, Qt::ISODate);
    const QDate t = QDate::fromString(to, Qt::ISODate);
    // Dates that do not parse still give one day range, compared as plain text, as long as from
    // does not sort after to. The month range is set backwards so that BETWEEN matches no month.
    if (!f.isValid() || !t.isValid() || f > t) {
        c.first_month = QStringLiteral("9999-99");
        c.last_month = QStringLiteral("0000-00");
        if (from <= to) c.days.emplace_back(from, to);
        return c;
    }
    // The first month start on or after from: 2024-02-01 stays as it is, 2024-01-15 moves on to
    // 2024-02-01.
    const QDate first_whole = f.day() == 1 ? f : QDate(f.year(), f.month(), 1).addMonths(1);
    // The first day after the last whole month. When to is a month's last day, the next day is
    // already a month start (2024-03-31 gives 2024-04-01); otherwise it is the start of the month
    // that to lies in.
    const QDate after_last_whole = t.addDays(1).day() == 1 ? t.addDays(1) : QDate(t.year(), t.month(), 1);
    // No whole month fits, as in 2024-01-15 to 2024-02-10, where both bounds are 2024-02-01. The
    // period then stays one day range, even across a month end.
    if (first_whole >= after_last_whole) {
        c.first_month = QStringLiteral("9999-99");
        c.last_month = QStringLiteral("0000-00");
        c.days.emplace_back(from, to);
        return c;
    }
    c.first_month = month_of(first_whole);
    c.last_month = month_of(after_last_whole.addMonths(-1));
    // Each part-month is added only when it has days, so a period of whole months is answered from
    // vat_month_totals alone, with no read of the invoice rows.
    if (f < first_whole) c.days.emplace_back(from, first_whole.addDays(-1).toString(Qt::ISODate));
    if (after_last_whole <= t) c.days.emplace_back(after_last_whole.toString(Qt::ISODate), to);
    return c;
}

// Goods and VAT that round to nothing.
bool is_nothing(const Sum& sum) { return std::fabs(sum.goods) < 0.5 && std::fabs(sum.vat) < 0.5; }

}  // namespace

// Whole months come from the stored totals and only the part-months from the invoice rows. The
// figures are therefore right only while vat_month_totals agrees with vat_invoices.
Sums sums(db::Connection& conn, const QString& from, const QString& to) {
    Sums out;
    const MonthCut c = cut(from, to);
    db::query_each(conn,
                   QStringLiteral("SELECT side, kind, rate, TOTAL(goods) AS goods, TOTAL(vat) AS vat "
                                  "FROM vat_month_totals WHERE month BETWEEN ? AND ? GROUP BY side, kind, rate"),
                   {c.first_month, c.last_month}, [&out](const db::Row& r) { add_sum(out, r); });
    // The side is fixed by the WHERE clause, so grouping by kind and rate is enough. TOTAL gives 0
    // instead of NULL where a group has no amounts.
    for (const auto& [f, t] : c.days)
        for (const QString side : {QStringLiteral("output"), QStringLiteral("input")})
            db::query_each(conn,
                           QStringLiteral("SELECT side, kind, rate, TOTAL(goods) AS goods, TOTAL(vat) AS vat "
                                          "FROM vat_invoices WHERE side = ? AND period_date BETWEEN ? AND ? "
                                          "GROUP BY kind, rate"),
                           {side, f, t}, [&out](const db::Row& r) { add_sum(out, r); });
    return out;
}

Declaration declaration(db::Connection& conn, const QString& from, const QString& to, Chain chain) {
    Declaration d;
    for (const auto& [key, sum] : sums(conn, from, to)) {
        const auto& [side, kind, rate] = key;
        // Corrections are kept out of output, input and the goods per rate. They are netted per
        // side and rate before the sign is looked at: +300 and -100 at one rate give an increase
        // of 200, but at two different rates an increase of 300 and a decrease of 100.
        if (kind == Kind::correction) {
            // Output VAT put on, or input VAT taken off, raises what is
            // payable; the other way lowers it.
            const double raises = side == Side::output ? sum.vat : 0.0 - sum.vat;
            (raises > 0 ? d.increase : d.decrease) += std::fabs(raises);
            continue;
        }
        if (side == Side::output) {
            d.output += sum.vat;
            Sum& by_rate = d.output_by_rate[rate];
            by_rate.goods += sum.goods;
            by_rate.vat += sum.vat;
        } else {
            d.input += sum.vat;
            d.input_goods += sum.goods;
        }
    }
    // A rate whose invoices came to nothing (a voided invoice's) is not
    // declared.
    for (auto it = d.output_by_rate.begin(); it != d.output_by_rate.end();)
        it = is_nothing(it->second) ? d.output_by_rate.erase(it) : std::next(it);
    // The credit brought in depends on chain as well as on the period, so the same register rows
    // can give different payable and carried-out amounts.
    d.carried_in = vat_filing::carried_credit(conn, from, to, chain);
    // At most one of payable and carried_out is above zero. Output 500, input 300 and 250 carried
    // in give due = -50, so nothing is payable and 50 is carried out.
    const double due = d.output - d.input - d.carried_in + d.increase - d.decrease;
    d.payable = due > 0 ? due : 0.0;
    d.carried_out = due < 0 ? 0.0 - due : 0.0;
    return d;
}

// ---------------------------------------------------------------- declaration lines

std::vector<DeclarationLine> declaration_lines(const Declaration& d) {
    // These three lines are written even at zero. Labels must stay distinct within a declaration,
    // since compared_lines pairs lines by label and some lines have no code.
    std::vector<DeclarationLine> lines{
        {QStringLiteral("[28]"), QStringLiteral("Thuế GTGT đầu ra"), d.output},
        {QStringLiteral("[25]"), QStringLiteral("Thuế GTGT đầu vào được khấu trừ"), d.input},
        {QStringLiteral("[22]"), QStringLiteral("Thuế GTGT còn được khấu trừ kỳ trước chuyển sang"), d.carried_in}};
    if (d.increase != 0)
        lines.push_back(
            {QStringLiteral("[37]"), QStringLiteral("Điều chỉnh giảm thuế GTGT được khấu trừ"), d.increase});
    if (d.decrease != 0)
        lines.push_back(
            {QStringLiteral("[38]"), QStringLiteral("Điều chỉnh tăng thuế GTGT được khấu trừ"), d.decrease});
    // Exactly one of the two result lines is written; a declaration that comes to zero shows [40]
    // with 0.
    if (d.carried_out > 0)
        lines.push_back(
            {QStringLiteral("[43]"), QStringLiteral("Thuế GTGT còn được khấu trừ chuyển kỳ sau"), d.carried_out});
    else
        lines.push_back({QStringLiteral("[40]"), QStringLiteral("Thuế GTGT còn phải nộp"), d.payable});
    // The goods sold per rate as written, those not taxed and at 0 %
    // included; the VAT of an unknown rate.
    struct Written {
        QString rate, code, label;
    };
    // The order here is the order of the lines. The last entry's null QString finds the empty
    // rate, because null and empty strings compare equal.
    static const std::vector<Written> RATES_WRITTEN{
        {NOT_TAXED, QStringLiteral("[26]"), QStringLiteral("Hàng hóa, dịch vụ bán ra không chịu thuế GTGT")},
        {NOT_DECLARED, QStringLiteral("[32a]"),
         QStringLiteral("Hàng hóa, dịch vụ bán ra không phải kê khai, tính nộp thuế")},
        {QStringLiteral("0"), QStringLiteral("[29]"), QStringLiteral("Hàng hóa, dịch vụ bán ra chịu thuế suất 0%")},
        {QStringLiteral("5"), QStringLiteral("[30]"), QStringLiteral("Hàng hóa, dịch vụ bán ra chịu thuế suất 5%")},
        {QStringLiteral("8"), QString(), QStringLiteral("Hàng hóa, dịch vụ bán ra chịu thuế suất 8%")},
        {QStringLiteral("10"), QStringLiteral("[32]"), QStringLiteral("Hàng hóa, dịch vụ bán ra chịu thuế suất 10%")},
        {QString(), QString(), QStringLiteral("Thuế GTGT đầu ra chưa rõ thuế suất")}};
    for (const Written& w : RATES_WRITTEN) {
        const auto found = d.output_by_rate.find(w.rate);
        if (found == d.output_by_rate.end()) continue;
        lines.push_back({w.code, w.label, w.rate.isEmpty() ? found->second.vat : found->second.goods});
    }
    // Rates outside the list above still get a line, without a code and after the known ones, so
    // that their goods are not lost from the listing.
    for (const auto& [rate, sum] : d.output_by_rate) {
        const bool listed = std::any_of(RATES_WRITTEN.begin(), RATES_WRITTEN.end(),
                                        [&rate = rate](const Written& w) { return w.rate == rate; });
        if (!listed)
            lines.push_back(
                {QString(), QStringLiteral("Hàng hóa, dịch vụ bán ra chịu thuế suất %1%").arg(rate), sum.goods});
    }
    if (d.input_goods != 0)
        lines.push_back({QStringLiteral("[23]"), QStringLiteral("Giá trị hàng hóa, dịch vụ mua vào"), d.input_goods});
    return lines;
}

bool ComparedLine::differs() const { return std::fabs(first - second) >= 0.5; }

// Lines of the first declaration come in their order, then those only the second has. A missing
// side counts as 0: going from 100 payable to 50 carried out gives [40] 100 against 0 and [43] 0
// against 50.
std::vector<ComparedLine> compared_lines(const Declaration& first, const Declaration& second) {
    std::vector<ComparedLine> out;
    for (const DeclarationLine& l : declaration_lines(first)) out.push_back({l.code, l.label, l.amount, 0});
    for (const DeclarationLine& l : declaration_lines(second)) {
        const auto same =
            std::find_if(out.begin(), out.end(), [&l](const ComparedLine& c) { return c.label == l.label; });
        if (same != out.end())
            same->second = l.amount;
        else
            out.push_back({l.code, l.label, 0, l.amount});
    }
    return out;
}

// Compares amounts without rounding them: 100 and 100.4 are the same, 100 and 100.5 are not.
// file_locked_periods relies on this to decide whether a period needs a new revision.
bool same_figures(const Declaration& a, const Declaration& b) {
    const auto near = [](double x, double y) { return std::fabs(x - y) < 0.5; };
    if (!near(a.output, b.output) || !near(a.input, b.input) || !near(a.input_goods, b.input_goods) ||
        !near(a.carried_in, b.carried_in) || !near(a.increase, b.increase) || !near(a.decrease, b.decrease) ||
        !near(a.payable, b.payable) || !near(a.carried_out, b.carried_out))
        return false;
    // Rates of both sides are gathered so that one found in only one declaration is compared with
    // zero, not skipped.
    std::set<QString> rates;
    for (const auto& [rate, sum] : a.output_by_rate) rates.insert(rate);
    for (const auto& [rate, sum] : b.output_by_rate) rates.insert(rate);
    for (const QString& rate : rates) {
        const auto x = a.output_by_rate.find(rate), y = b.output_by_rate.find(rate);
        const Sum sx = x == a.output_by_rate.end() ? Sum{} : x->second;
        const Sum sy = y == b.output_by_rate.end() ? Sum{} : y->second;
        if (!near(sx.goods, sy.goods) || !near(sx.vat, sy.vat)) return false;
    }
    return true;
}

QString changes_text(const Declaration& before, const Declaration& after) {
    QStringList parts;
    // Trimming drops the leading space of lines without a code. The three texts go to one arg
    // call, so a percent sign inside a label is not taken for a placeholder.
    for (const ComparedLine& l : compared_lines(before, after))
        if (l.differs())
            parts << QStringLiteral("%1 %2 → %3")
                         .arg((l.code + QLatin1Char(' ') + l.label).trimmed(), numtext::money(l.first),
                              numtext::money(l.second));
    return parts.join(QStringLiteral("; "));
}

// ---------------------------------------------------------------- filed declarations

QString period_name(const Period& period) {
    const QDate from = QDate::fromString(period.from, Qt::ISODate);
    // Integer division turns the first month into the quarter: month 4 gives (4 - 1) / 3 + 1 = 2.
    if (period.quarter) return QStringLiteral("quý %1/%2").arg((from.month() - 1) / 3 + 1).arg(from.year());
    return from.toString(QStringLiteral("MM/yyyy"));
}

// Gives the months first and then the quarters, so the two kinds overlap in dates and a caller
// must choose between them. An empty or unreadable first_month or through gives no periods.
std::vector<Period> periods_between(const QString& first_month, const QString& after, const QString& through) {
    std::vector<Period> out;
    const QDate first = QDate::fromString(first_month + QStringLiteral("-01"), Qt::ISODate);
    const QDate last = QDate::fromString(through, Qt::ISODate);
    if (!first.isValid() || !last.isValid()) return out;
    for (const int months : {1, 3}) {
        // Quarters start at the quarter holding the first month, which may be earlier than that
        // month: 2024-05 gives (5 - 1) / 3 * 3 + 1 = 4, so 2024-04-01.
        QDate from = months == 1 ? first : QDate(first.year(), (first.month() - 1) / 3 * 3 + 1, 1);
        for (;; from = from.addMonths(months)) {
            const QDate to = from.addMonths(months).addDays(-1);
            // Only periods that have ended by through count. With through at 2024-08-15 the last
            // month is July and the last quarter ends on 2024-06-30.
            if (to > last) break;
            const QString end = to.toString(Qt::ISODate);
            if (after.isEmpty() || end > after) out.push_back({from.toString(Qt::ISODate), end, months == 3});
        }
    }
    return out;
}

QString first_register_month(db::Connection& conn) {
    // With no rows in the register MIN gives NULL, which becomes an empty string.
    return db::scalar(conn, QStringLiteral("SELECT MIN(month) FROM vat_month_totals WHERE rows <> 0")).toString();
}

std::optional<Filed> filed_declaration(db::Connection& conn, const QString& from, const QString& to) {
    // Both ends must match exactly, so a filed quarter is not found when one of its months is
    // asked for. The highest revision stands for the period.
    const auto row = db::query_one(conn,
                                   QStringLiteral("SELECT * FROM vat_filed_declarations WHERE period_from = ? AND "
                                                  "period_to = ? ORDER BY revision DESC LIMIT 1"),
                                   {from, to});
    if (!row) return std::nullopt;
    Filed f;
    f.period = {from, to, row->integer("months") == 3};
    f.revision = static_cast<int>(row->integer("revision"));
    f.source = row->text("source");
    f.lock_date = row->text("lock_date");
    Declaration& d = f.figures;
    d.carried_in = row->real("carried_in");
    d.input_goods = row->real("input_goods");
    d.input = row->real("input");
    d.output = row->real("output");
    d.increase = row->real("increase");
    d.decrease = row->real("decrease");
    // Payable and carried out are read as filed, not worked out again from the other figures.
    d.payable = row->real("payable");
    d.carried_out = row->real("carried_out");
    db::query_each(conn,
                   QStringLiteral("SELECT rate, goods, vat FROM vat_filed_declaration_rates WHERE declaration_id = ?"),
                   {row->integer("id")}, [&d](const db::Row& r) {
                       const Sum sum{r.real("goods"), r.real("vat")};
                       if (!is_nothing(sum)) d.output_by_rate[r.text("rate")] = sum;
                   });
    return f;
}

qint64 file_declaration(db::Connection& conn, const Period& period, const Declaration& figures, const QString& source,
                        const QString& lock_date) {
    // The declaration and its rates are written together or not at all, so a failure cannot leave
    // a revision with only some of its rates.
    db::Tx tx(conn);
    // MAX without GROUP BY returns one row even when the period was never filed, so the insert
    // still happens and COALESCE makes it revision 1. Earlier revisions are left in place.
    db::exec(
        conn,
        QStringLiteral("INSERT INTO vat_filed_declarations (period_from, period_to, months, revision, source, "
                       "lock_date, carried_in, input_goods, input, output, increase, decrease, payable, "
                       "carried_out) SELECT ?1, ?2, ?3, COALESCE(MAX(revision), 0) + 1, ?4, ?5, ?6, ?7, ?8, ?9, "
                       "?10, ?11, ?12, ?13 FROM vat_filed_declarations WHERE period_from = ?1 AND period_to = ?2"),
        {period.from, period.to, period.quarter ? 3 : 1, source, lock_date, figures.carried_in, figures.input_goods,
         figures.input, figures.output, figures.increase, figures.decrease, figures.payable, figures.carried_out});
    // Must be read before the rates are inserted, since those inserts change the last id.
    const qint64 id = db::last_insert_id(conn);
    for (const auto& [rate, sum] : figures.output_by_rate)
        if (!is_nothing(sum))
            db::exec(conn,
                     QStringLiteral("INSERT INTO vat_filed_declaration_rates (declaration_id, rate, goods, vat) "
                                    "VALUES (?, ?, ?, ?)"),
                     {id, rate, sum.goods, sum.vat});
    tx.commit();
    return id;
}

std::vector<Refiled> file_locked_periods(db::Connection& conn, const QString& after, const QString& through) {
    db::Tx tx(conn);
    std::vector<Refiled> out;
    for (const Period& p : vat_filing::filing_periods(conn, first_register_month(conn), after, through)) {
        const Declaration books = declaration(conn, p.from, p.to);
        const std::optional<Filed> filed = filed_declaration(conn, p.from, p.to);
        // A filing that still agrees with the books is left alone, so locking again without
        // changes adds no revision.
        if (filed && same_figures(filed->figures, books)) continue;
        const qint64 id = file_declaration(conn, p, books, FILED_ON_LOCK, through);
        // A first filing is neither logged nor returned; only a period whose filed figures were
        // replaced is.
        if (!filed) continue;
        db::exec(
            conn,
            QStringLiteral("INSERT INTO audit_log (action, table_name, record_id, summary, username) "
                           "VALUES ('UPDATE', 'vat_filed_declarations', ?, ?, "
                           "(SELECT value FROM settings WHERE key = 'current_username'))"),
            {id, QStringLiteral("Khóa sổ đến hết ngày %1: lưu lại tờ khai thuế GTGT kỳ %2 theo sổ sách hiện nay "
                                "(tờ khai bổ sung): %3")
                     .arg(date_utils::format_date_vn(through), period_name(p), changes_text(filed->figures, books))});
        out.push_back({p, filed->figures, books});
    }
    tx.commit();
    return out;
}

std::vector<Refiled> refiled_by_lock(db::Connection& conn, const QString& after, const QString& through) {
    // Filed in a transaction that is rolled back: each period carries in what
    // the one before would file.
    db::Tx tx(conn);
    // The list holds its own copies of the figures and outlives the rollback. Nothing may commit
    // the outer transaction here, or the revisions and audit entries of this trial run would stay.
    return file_locked_periods(conn, after, through);
}

}  // namespace vat_invoices
