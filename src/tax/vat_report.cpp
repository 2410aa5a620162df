#include "tax/vat_report.h"

#include "core/csv_writer.h"
#include "core/export_files.h"
#include "ledger/opening_balance.h"
#include "trading/vat_rates.h"

#include <SQLiteCpp/Statement.h>

#include <QDate>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vat_report {
namespace {

// What tells the two sides apart.
struct Side {
    QString vat_condition;    // selects the VAT lines of an ordinary voucher
    QString goods_condition;  // selects the lines of its goods value
    // The VAT lines of the side dated in a period, from the small index of
    // those lines alone.
    QString vat_vouchers;
    QStringList adjustment_types;
    QString vat_col;
    QString vat_account;
    QString other_col;
    bool output = false;
};

const Side& output_side() {
    static const Side side{QStringLiteral("jl.credit_account = '3331'"),
                           QStringLiteral("jl.credit_account IN ('511', '515')"),
                           QStringLiteral("SELECT voucher_id FROM journal_lines INDEXED BY idx_lines_output_vat "
                                          "WHERE credit_account = '3331' AND line_date BETWEEN ?1 AND ?2"),
                           {QStringLiteral("HBTL"), QStringLiteral("GGHB")},
                           QStringLiteral("debit_account"),
                           QStringLiteral("3331"),
                           QStringLiteral("credit_account"),
                           true};
    return side;
}

const Side& input_side() {
    static const Side side{QStringLiteral("jl.debit_account = '1331'"),
                           QStringLiteral("jl.debit_account <> '1331'"),
                           QStringLiteral("SELECT voucher_id FROM journal_lines INDEXED BY idx_lines_input_vat "
                                          "WHERE debit_account = '1331' AND line_date BETWEEN ?1 AND ?2"),
                           {QStringLiteral("XTL"), QStringLiteral("GGHM")},
                           QStringLiteral("credit_account"),
                           QStringLiteral("1331"),
                           QStringLiteral("debit_account"),
                           false};
    return side;
}

// Only these two column names ever enter a statement's text.
const QString& checked_column(const QString& column) {
    static const QString debit = QStringLiteral("debit_account");
    static const QString credit = QStringLiteral("credit_account");
    if (column == debit) return debit;
    if (column == credit) return credit;
    throw std::invalid_argument("vat_report: unknown journal column");
}

// ---------------------------------------------------------------- rates

// The amounts of one rate of a voucher.
struct RateRow {
    int rate = 0;
    double goods = 0;
    double vat = 0;
    bool goods_from_no_line = true;
};

// Gives the goods lines of a voucher, in posting order, the rate of the VAT
// line that follows them.
class RatePairing {
public:
    void goods(double amount) { pending_.push_back(amount); }

    void vat(double amount) {
        const size_t n = pending_.size();
        double sum = 0;
        for (size_t k = 1; k <= n; ++k) {
            sum += pending_[n - k];
            if (const auto rate = fitting_rate(amount, sum, static_cast<int>(k))) {
                add(*rate, sum, amount, true);
                pending_.resize(n - k);
                return;
            }
        }
        if (n == 0 || sum == 0) {
            // VAT without goods: no rate can be read from it.
            add(0, 0, amount, false);
            pending_.clear();
            return;
        }
        add(vat_rates::_closest_vat_rate(amount / sum * 100.0), sum, amount, true);
        pending_.clear();
    }

    // The rows by rising rate; the goods no VAT line took are at 0 %.
    std::vector<RateRow> finish() {
        for (const double g : pending_) add(0, g, 0, true);
        pending_.clear();
        std::vector<RateRow> out;
        out.reserve(rows_.size());
        for (const auto& [rate, row] : rows_) out.push_back(row);
        rows_.clear();
        return out;
    }

private:
    void add(int rate, double goods, double vat, bool goods_line) {
        RateRow& row = rows_[rate];
        row.rate = rate;
        row.goods += goods;
        row.vat += vat;
        if (goods_line) row.goods_from_no_line = false;
    }

    std::vector<double> pending_;
    std::map<int, RateRow> rows_;
};

// ---------------------------------------------------------------- vouchers

// The columns every voucher read below begins with, the voucher as `v` and
// its line as `jl`; a void read adds its HDH's number, date and description.
const char* const VOUCHER_COLUMNS =
    "v.id, v.voucher_type, v.voucher_no, v.voucher_date, v.description, v.partner_id, v.invoice_no, "
    "v.invoice_serial, v.invoice_date, jl.debit_account, jl.credit_account, jl.amount";
enum Column {
    c_id,
    c_type,
    c_no,
    c_date,
    c_description,
    c_partner,
    c_invoice_no,
    c_invoice_serial,
    c_invoice_date,
    c_debit,
    c_credit,
    c_amount,
    c_void_no,
    c_void_date,
    c_void_description
};

struct Line {
    std::string debit, credit;
    double amount = 0;
};

// One listed voucher: its texts in UTF-8 and its rows, which lie at
// [first_rate, first_rate + rate_count) of the listing's rate rows.
struct Entry {
    qint64 id = 0;
    std::string type, date, number, description, invoice_no, invoice_serial, invoice_date;
    qint64 partner = -1;  // -1 without a partner
    int order = 0;        // 0 ordinary, 1 adjustment, 2 void: the order among equal dates and numbers
    quint32 first_rate = 0, rate_count = 0;
};

std::string column_text(SQLite::Statement& stmt, int column) {
    const SQLite::Column c = stmt.getColumn(column);
    return std::string(c.getText(), static_cast<size_t>(c.getBytes()));
}

// Reads `sql` (VOUCHER_COLUMNS, and the void's columns when `voids`),
// ordered by voucher, then line, and hands each voucher with its lines to
// `take`.
void each_voucher(db::Connection& conn, const QString& sql, const db::Params& params, bool voids,
                  const std::function<void(Entry&, const std::vector<Line>&)>& take) {
    SQLite::Statement stmt(conn, sql.toStdString());
    db::bind_all(stmt, params);
    Entry entry;
    std::vector<Line> lines;
    bool open = false;
    while (stmt.executeStep()) {
        const qint64 id = stmt.getColumn(c_id).getInt64();
        if (!open || id != entry.id) {
            if (open) take(entry, lines);
            open = true;
            lines.clear();
            entry = Entry{};
            entry.id = id;
            entry.type = column_text(stmt, c_type);
            entry.number = column_text(stmt, c_no);
            entry.date = column_text(stmt, c_date);
            entry.description = column_text(stmt, c_description);
            const SQLite::Column partner = stmt.getColumn(c_partner);
            if (!partner.isNull()) entry.partner = partner.getInt64();
            entry.invoice_no = column_text(stmt, c_invoice_no);
            entry.invoice_serial = column_text(stmt, c_invoice_serial);
            entry.invoice_date = column_text(stmt, c_invoice_date);
            // The voucher's own number and date stand for an invoice it does
            // not record.
            if (entry.invoice_no.find_first_not_of(' ') == std::string::npos) entry.invoice_no = entry.number;
            if (entry.invoice_date.find_first_not_of(' ') == std::string::npos) entry.invoice_date = entry.date;
            if (voids) {
                entry.number = column_text(stmt, c_void_no);
                entry.date = column_text(stmt, c_void_date);
                entry.description = column_text(stmt, c_void_description);
                entry.order = 2;
            }
        }
        lines.push_back(
            {column_text(stmt, c_debit), column_text(stmt, c_credit), stmt.getColumn(c_amount).getDouble()});
    }
    if (open) take(entry, lines);
}

const std::string& account_of(const Line& line, const QString& column) {
    return column == QLatin1String("debit_account") ? line.debit : line.credit;
}

// The rows of an ordinary voucher of the side, from its lines in posting
// order; none when it has no VAT line of the side.
std::vector<RateRow> ordinary_rates(const Side& side, const std::vector<Line>& lines) {
    RatePairing pairing;
    bool has_vat = false;
    for (const Line& l : lines) {
        const bool vat = side.output ? l.credit == "3331" : l.debit == "1331";
        const bool goods = side.output ? (l.credit == "511" || l.credit == "515") : !vat;
        if (vat) {
            pairing.vat(l.amount);
            has_vat = true;
        } else if (goods) {
            pairing.goods(l.amount);
        }
    }
    if (!has_vat) return {};
    return pairing.finish();
}

// The rows of an adjustment voucher of the side: its VAT lines against the
// first counter-account (in text order) that has any, with its other lines
// against that account; none when they reverse no VAT. Positive amounts.
std::vector<RateRow> adjustment_rates(const Side& side, const std::vector<Line>& lines) {
    const std::string vat_account = side.vat_account.toStdString();
    std::optional<std::string> counter;
    for (const Line& l : lines)
        if (account_of(l, side.vat_col) == vat_account) {
            const std::string& c = account_of(l, side.other_col);
            if (!counter || c < *counter) counter = c;
        }
    if (!counter) return {};
    RatePairing pairing;
    double vat_sum = 0;
    for (const Line& l : lines) {
        if (account_of(l, side.other_col) != *counter) continue;
        if (account_of(l, side.vat_col) == vat_account) {
            pairing.vat(l.amount);
            vat_sum += l.amount;
        } else {
            pairing.goods(l.amount);
        }
    }
    if (vat_sum == 0) return {};
    return pairing.finish();
}

bool is_adjustment_type(const Side& side, const std::string& type) {
    for (const QString& t : side.adjustment_types)
        if (type == t.toStdString()) return true;
    return false;
}

// The rows a voucher gives on the side, signed as listed: ordinary rows as
// they are, adjustment rows negated.
std::vector<RateRow> signed_rates(const Side& side, const Entry& voucher, const std::vector<Line>& lines) {
    if (is_adjustment_type(side, voucher.type)) {
        std::vector<RateRow> rows = adjustment_rates(side, lines);
        for (RateRow& r : rows) {
            r.goods = r.goods_from_no_line ? 0.0 : 0.0 - r.goods;
            r.vat = 0.0 - r.vat;
        }
        return rows;
    }
    return ordinary_rates(side, lines);
}

// The vouchers listed for [from, to], in listing order, with their rows.
// With `net_in_period` a voucher voided within the period is left out with
// its void (the listing); without it both stay (the totals, where they net).
struct Listing {
    std::vector<Entry> entries;
    std::vector<RateRow> rates;
};

QString not_voided_within(bool net_in_period) {
    return net_in_period ? QStringLiteral(
                               " AND NOT EXISTS (SELECT 1 FROM vouchers h WHERE h.voided_voucher_id = v.id "
                               "AND h.voucher_date BETWEEN ?1 AND ?2)")
                         : QString();
}

void add_entry(Listing& listing, Entry& entry, std::vector<RateRow> rows) {
    if (rows.empty()) return;
    entry.first_rate = static_cast<quint32>(listing.rates.size());
    entry.rate_count = static_cast<quint32>(rows.size());
    listing.rates.insert(listing.rates.end(), rows.begin(), rows.end());
    listing.entries.push_back(std::move(entry));
}

// The adjustment vouchers of the side dated in the period.
void read_adjustments(db::Connection& conn, const Side& side, const QStringList& voucher_types, const QString& from,
                      const QString& to, bool net_in_period, Listing& listing) {
    if (voucher_types.isEmpty()) return;
    db::Params params{from, to};
    QStringList marks;
    for (const QString& type : voucher_types) {
        params.push_back(type);
        marks << QStringLiteral("?%1").arg(params.size());
    }
    const QString sql =
        QStringLiteral(
            "SELECT %1 FROM vouchers v JOIN journal_lines jl ON jl.voucher_id = v.id "
            "WHERE v.voucher_type IN (%2) AND v.voucher_date BETWEEN ?1 AND ?2%3 "
            "ORDER BY v.voucher_date, v.id, jl.id")
            .arg(QString::fromLatin1(VOUCHER_COLUMNS), marks.join(QLatin1Char(',')), not_voided_within(net_in_period));
    each_voucher(conn, sql, params, false, [&](Entry& entry, const std::vector<Line>& lines) {
        entry.order = 1;
        std::vector<RateRow> rows = adjustment_rates(side, lines);
        for (RateRow& r : rows) {
            r.goods = r.goods_from_no_line ? 0.0 : 0.0 - r.goods;
            r.vat = 0.0 - r.vat;
        }
        add_entry(listing, entry, std::move(rows));
    });
}

// The voids dated in the period: each the rows of the voucher it voids,
// negated; with `net_in_period` only those of a voucher dated outside it.
// The voids are found from their own small index, whatever the length of
// the period: a period of years costs what its few voids cost.
void read_voids(db::Connection& conn, const Side& side, const QString& from, const QString& to, bool net_in_period,
                Listing& listing) {
    const QString sql =
        QStringLiteral(
            "SELECT %1, h.voucher_no, h.voucher_date, h.description "
            "FROM vouchers h INDEXED BY idx_vouchers_voided JOIN vouchers v ON v.id = h.voided_voucher_id "
            "JOIN journal_lines jl ON jl.voucher_id = v.id "
            "WHERE h.voided_voucher_id IS NOT NULL AND h.voucher_date BETWEEN ?1 AND ?2 AND v.voucher_type <> ?3%4 "
            "ORDER BY h.voucher_date, h.id, jl.id")
            .arg(QString::fromLatin1(VOUCHER_COLUMNS),
                 net_in_period ? QStringLiteral(" AND v.voucher_date NOT BETWEEN ?1 AND ?2") : QString());
    each_voucher(conn, sql, {from, to, QString::fromLatin1(opening_balance::VOUCHER_TYPE)}, true,
                 [&](Entry& entry, const std::vector<Line>& lines) {
                     std::vector<RateRow> rows = signed_rates(side, entry, lines);
                     for (RateRow& r : rows) {
                         r.goods = r.goods_from_no_line ? 0.0 : 0.0 - r.goods;
                         r.vat = 0.0 - r.vat;
                     }
                     add_entry(listing, entry, std::move(rows));
                 });
}

Listing read_listing(db::Connection& conn, const Side& side, const QString& from, const QString& to) {
    Listing listing;
    // The ordinary vouchers: those with VAT lines of the side in the period,
    // neither an opening nor a void, with the lines that make their rows.
    const QString sql =
        QStringLiteral(
            "SELECT %1 FROM vouchers v JOIN journal_lines jl ON jl.voucher_id = v.id "
            "WHERE v.id IN (%2) AND v.voucher_type <> ?3 AND v.voided_voucher_id IS NULL%3 AND (%4 OR %5) "
            "ORDER BY v.id, jl.id")
            .arg(QString::fromLatin1(VOUCHER_COLUMNS), side.vat_vouchers, not_voided_within(true), side.vat_condition,
                 side.goods_condition);
    each_voucher(
        conn, sql, {from, to, QString::fromLatin1(opening_balance::VOUCHER_TYPE)}, false,
        [&](Entry& entry, const std::vector<Line>& lines) { add_entry(listing, entry, ordinary_rates(side, lines)); });
    read_adjustments(conn, side, side.adjustment_types, from, to, true, listing);
    read_voids(conn, side, from, to, true, listing);
    // A stable order of (date, voucher number): ordinary vouchers in their
    // order among equals, then adjustments, then voids.
    std::vector<quint32> order(listing.entries.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<quint32>(i);
    const auto by_date_and_number = [&listing](quint32 a, quint32 b) {
        const Entry& ea = listing.entries[a];
        const Entry& eb = listing.entries[b];
        if (const int by_date = ea.date.compare(eb.date); by_date != 0) return by_date < 0;
        if (const int by_number = ea.number.compare(eb.number); by_number != 0) return by_number < 0;
        return ea.order < eb.order;
    };
    if (!std::is_sorted(order.begin(), order.end(), by_date_and_number)) {
        std::stable_sort(order.begin(), order.end(), by_date_and_number);
        std::vector<Entry> sorted;
        sorted.reserve(order.size());
        for (const quint32 i : order) sorted.push_back(std::move(listing.entries[i]));
        listing.entries = std::move(sorted);
    }
    return listing;
}

std::string_view view_of(const std::string& s) { return {s.data(), s.size()}; }
std::string_view utf8_view(const QByteArray& bytes) { return {bytes.constData(), static_cast<size_t>(bytes.size())}; }

// A kept row handed to `visit` as a view of its texts in UTF-8.
void visit_row(const VatListingRow& row, const ListingVisitor& visit) {
    const QByteArray date = row.date.toUtf8(), number = row.voucher_no.toUtf8(), partner = row.partner_name.toUtf8(),
                     tax_code = row.tax_code.toUtf8(), description = row.description.toUtf8(),
                     invoice_no = row.invoice_no.toUtf8(), serial = row.invoice_serial.toUtf8(),
                     invoice_date = row.invoice_date.toUtf8();
    visit(VatListingView{utf8_view(date), utf8_view(number), utf8_view(partner), utf8_view(tax_code),
                         utf8_view(description), row.goods_value, row.vat_rate, row.vat_amount, row.goods_from_no_line,
                         utf8_view(invoice_no), utf8_view(serial), utf8_view(invoice_date)});
}

// Passes the listing of a side to `visit`, row by row.
void visit_listing(db::Connection& conn, const Side& side, const QString& from_date, const QString& to_date,
                   const ListingVisitor& visit) {
    const Listing listing = read_listing(conn, side, from_date, to_date);

    // The partners are read once from their catalogue rather than joined to
    // every voucher.
    QHash<qint64, std::pair<QByteArray, QByteArray>> partners;
    db::query_each(conn, QStringLiteral("SELECT id, name, tax_code FROM partners"), {}, [&partners](const db::Row& r) {
        partners.insert(r.integer("id"), {r.text("name").toUtf8(), r.text("tax_code").toUtf8()});
    });
    auto partner_of = [&conn, &partners](qint64 id) {
        auto it = partners.constFind(id);
        if (it == partners.cend()) {
            // A partner added since the catalogue was read.
            const auto found =
                db::query_one(conn, QStringLiteral("SELECT name, tax_code FROM partners WHERE id = ?"), {id});
            it = partners.insert(id, found ? std::pair{found->text("name").toUtf8(), found->text("tax_code").toUtf8()}
                                           : std::pair<QByteArray, QByteArray>{});
        }
        return it;
    };

    const QByteArray prefix = ADJUSTMENT_PREFIX.toUtf8();
    std::string description;
    VatListingView view;
    for (const Entry& e : listing.entries) {
        view.date = view_of(e.date);
        view.voucher_no = view_of(e.number);
        if (e.order == 1) {
            description.assign(prefix.constData(), static_cast<size_t>(prefix.size()));
            description += e.description;
            view.description = view_of(description);
        } else {
            view.description = view_of(e.description);
        }
        view.invoice_no = view_of(e.invoice_no);
        view.invoice_serial = view_of(e.invoice_serial);
        view.invoice_date = view_of(e.invoice_date);
        if (e.partner >= 0) {
            const auto it = partner_of(e.partner);
            view.partner_name = utf8_view(it->first);
            view.tax_code = utf8_view(it->second);
        } else {
            view.partner_name = view.tax_code = {};
        }
        for (quint32 i = e.first_rate; i < e.first_rate + e.rate_count; ++i) {
            const RateRow& r = listing.rates[i];
            view.vat_amount = r.vat;
            view.goods_value = r.goods;
            view.goods_from_no_line = r.goods_from_no_line;
            view.vat_rate = r.rate;
            visit(view);
        }
    }
}

QString text_of(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

VatListingRow row_of(const VatListingView& v) {
    VatListingRow row;
    row.date = text_of(v.date);
    row.voucher_no = text_of(v.voucher_no);
    row.partner_name = text_of(v.partner_name);
    row.tax_code = text_of(v.tax_code);
    row.description = text_of(v.description);
    row.goods_value = v.goods_value;
    row.vat_rate = v.vat_rate;
    row.vat_amount = v.vat_amount;
    row.goods_from_no_line = v.goods_from_no_line;
    row.invoice_no = text_of(v.invoice_no);
    row.invoice_serial = text_of(v.invoice_serial);
    row.invoice_date = text_of(v.invoice_date);
    return row;
}

std::vector<VatListingRow> listing(db::Connection& conn, const Side& side, const QString& from_date,
                                   const QString& to_date) {
    std::vector<VatListingRow> rows;
    visit_listing(conn, side, from_date, to_date, [&](const VatListingView& v) { rows.push_back(row_of(v)); });
    return rows;
}

// ---------------------------------------------------------------- totals

// The VAT of the adjustments and voids of a side dated in [from, to], as the
// listing makes them, each handed to `add` with its voucher's date (the
// HDH's for a void). A voucher voided within the period is kept beside its
// void, with which it nets.
void each_adjustment_and_void(db::Connection& conn, const Side& side, const QString& from, const QString& to,
                              const std::function<void(const std::string& date, double vat)>& add) {
    Listing few;
    read_adjustments(conn, side, side.adjustment_types, from, to, false, few);
    read_voids(conn, side, from, to, false, few);
    for (const Entry& e : few.entries)
        for (quint32 i = e.first_rate; i < e.first_rate + e.rate_count; ++i) add(e.date, few.rates[i].vat);
}

QString side_column(const Side& side) {
    return side.output ? QStringLiteral("credit_account") : QStringLiteral("debit_account");
}

// The listing's VAT of a side day by day over [from, to]: the VAT lines of
// its ordinary vouchers summed per day (no other line read), and the few
// adjustments and voids as the listing makes them. A voucher voided within
// the period and its void both count, and net to nothing, as the listing
// leaves both out.
std::map<QString, double> daily_vat(db::Connection& conn, const Side& side, const QString& from, const QString& to) {
    std::map<QString, double> days;
    db::query_each(conn,
                   QStringLiteral("SELECT jl.line_date AS day, TOTAL(jl.amount) AS vat "
                                  "FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id "
                                  "WHERE jl.%1 = ?4 AND jl.line_date BETWEEN ?1 AND ?2 "
                                  "AND v.voucher_type <> ?3 AND v.voided_voucher_id IS NULL "
                                  "GROUP BY jl.line_date")
                       .arg(side_column(side)),
                   {from, to, QString::fromLatin1(opening_balance::VOUCHER_TYPE), side.vat_account},
                   [&days](const db::Row& r) { days[r.text("day")] += r.real("vat"); });
    each_adjustment_and_void(conn, side, from, to, [&days](const std::string& date, double vat) {
        days[QString::fromStdString(date)] += vat;
    });
    return days;
}

// The first day a listing of the books reads from.
const QString FIRST_DAY = QStringLiteral("0000-01-01");

// The same VAT in each whole month ("yyyy-MM") before `end`, a first of the
// month, read without the lines of those months: what the month totals hold
// for the VAT account on the side, less its lines of the openings and of the
// voids (few vouchers, found by their type and by their own index), which no
// listing takes, with the adjustments and voids added as the listing makes
// them. Lines carry their voucher's date, so a month's lines are its
// vouchers'.
std::map<QString, double> monthly_vat(db::Connection& conn, const Side& side, const QDate& end) {
    std::map<QString, double> months;
    const QString last_day = end.addDays(-1).toString(Qt::ISODate);
    db::query_each(conn,
                   QStringLiteral("SELECT month, %1 AS vat FROM account_month_totals "
                                  "WHERE account = ?1 AND month BETWEEN ?2 AND ?3")
                       .arg(side.output ? QStringLiteral("credit") : QStringLiteral("debit")),
                   {side.vat_account, FIRST_DAY.left(7), last_day.left(7)},
                   [&months](const db::Row& r) { months[r.text("month")] += r.real("vat"); });
    db::query_each(conn,
                   QStringLiteral("SELECT substr(jl.line_date, 1, 7) AS month, TOTAL(jl.amount) AS vat "
                                  "FROM (SELECT id FROM vouchers WHERE voucher_type = ?3 "
                                  "UNION SELECT id FROM vouchers WHERE voided_voucher_id IS NOT NULL) x "
                                  "CROSS JOIN journal_lines jl ON jl.voucher_id = x.id "
                                  "WHERE jl.%1 = ?4 AND jl.line_date BETWEEN ?1 AND ?2 GROUP BY 1")
                       .arg(side_column(side)),
                   {FIRST_DAY, last_day, QString::fromLatin1(opening_balance::VOUCHER_TYPE), side.vat_account},
                   [&months](const db::Row& r) { months[r.text("month")] -= r.real("vat"); });
    each_adjustment_and_void(conn, side, FIRST_DAY, last_day, [&months](const std::string& date, double vat) {
        months[QString::fromStdString(date.substr(0, 7))] += vat;
    });
    return months;
}

double side_total(db::Connection& conn, const Side& side, const QString& from, const QString& to) {
    double total = 0;
    for (const auto& [day, vat] : daily_vat(conn, side, from, to)) total += vat;
    return total;
}

// The opening debit balance of 1331: what the openings put on it.
double opening_input_credit(db::Connection& conn) {
    return db::scalar(
               conn,
               QStringLiteral("SELECT TOTAL(CASE WHEN jl.debit_account = '1331' THEN jl.amount "
                              "ELSE -jl.amount END) FROM vouchers v JOIN journal_lines jl ON jl.voucher_id = v.id "
                              "WHERE v.voucher_type = ? AND (jl.debit_account = '1331' OR "
                              "jl.credit_account = '1331')"),
               {QString::fromLatin1(opening_balance::VOUCHER_TYPE)})
        .toDouble();
}

// The credit after one period: carried in, less what the period's output
// VAT leaves after its input VAT.
double carried_after(double carried_in, double output, double input) {
    return std::max(0.0, carried_in + input - output);
}

bool is_calendar_quarter(const QDate& from, const QDate& to) {
    return from.isValid() && from.day() == 1 && (from.month() - 1) % 3 == 0 && to == from.addMonths(3).addDays(-1);
}

}  // namespace

double vat_total(const std::vector<VatListingRow>& rows) {
    double total = 0;
    for (const VatListingRow& row : rows) total += row.vat_amount;
    return total;
}

VatTotals vat_totals(db::Connection& conn, const QString& from_date, const QString& to_date) {
    return {side_total(conn, output_side(), from_date, to_date), side_total(conn, input_side(), from_date, to_date)};
}

double carried_credit(db::Connection& conn, const QString& from_date, const QString& to_date) {
    const QDate start = QDate::fromString(from_date, Qt::ISODate);
    const bool quarterly = is_calendar_quarter(start, QDate::fromString(to_date, Qt::ISODate));
    double carried = std::max(0.0, opening_input_credit(conn));
    if (!start.isValid()) return carried;
    // Everything before the start with VAT, in the periods it falls in: the
    // calendar months (quarters), the days of the start's own period before
    // it making one period more. The whole months before that period come
    // from the month totals, its days before the start from the lines.
    const QDate own =
        quarterly ? QDate(start.year(), (start.month() - 1) / 3 * 3 + 1, 1) : QDate(start.year(), start.month(), 1);
    const auto period_of = [&](const QDate& d) {
        if (!d.isValid() || d >= own) return own;
        return quarterly ? QDate(d.year(), (d.month() - 1) / 3 * 3 + 1, 1) : QDate(d.year(), d.month(), 1);
    };
    std::map<QDate, std::pair<double, double>> periods;  // output, input
    for (const bool output : {true, false}) {
        const Side& side = output ? output_side() : input_side();
        const auto take = [&](const QDate& day, double vat) {
            auto& period = periods[period_of(day)];
            (output ? period.first : period.second) += vat;
        };
        for (const auto& [month, vat] : monthly_vat(conn, side, own))
            take(QDate::fromString(month + QStringLiteral("-01"), Qt::ISODate), vat);
        if (own < start)
            for (const auto& [day, vat] :
                 daily_vat(conn, side, own.toString(Qt::ISODate), start.addDays(-1).toString(Qt::ISODate)))
                take(QDate::fromString(day, Qt::ISODate), vat);
    }
    for (const auto& [period, vat] : periods) carried = carried_after(carried, vat.first, vat.second);
    return carried;
}

VatDeclaration vat_declaration(db::Connection& conn, const QString& from_date, const QString& to_date) {
    VatDeclaration d;
    const VatTotals totals = vat_totals(conn, from_date, to_date);
    d.output = totals.output;
    d.input = totals.input;
    d.carried_in = carried_credit(conn, from_date, to_date);
    const double due = d.output - d.input - d.carried_in;
    d.payable = due > 0 ? due : 0.0;
    d.carried_out = due < 0 ? 0.0 - due : 0.0;
    return d;
}

int vat_rate_of(double vat_amount, double goods_value) {
    if (goods_value == 0) return 0;
    return static_cast<int>(std::nearbyint(vat_amount / goods_value * 100.0));
}

std::optional<int> fitting_rate(double vat_amount, double goods_value, int lines) {
    const double tolerance = 0.5 * (lines + 1) + 1e-9;
    std::optional<int> best;
    double best_gap = 0;
    for (const int rate : vat_rates::VAT_RATES) {
        if (rate == 0) continue;
        const double gap = std::fabs(vat_amount - goods_value * rate / 100.0);
        if (gap <= tolerance && (!best || gap < best_gap)) {
            best = rate;
            best_gap = gap;
        }
    }
    return best;
}

std::vector<VatListingRow> output_tax_report(db::Connection& conn, const QString& from_date, const QString& to_date) {
    return listing(conn, output_side(), from_date, to_date);
}

std::vector<VatListingRow> input_tax_report(db::Connection& conn, const QString& from_date, const QString& to_date) {
    return listing(conn, input_side(), from_date, to_date);
}

void read_output_listing(db::Connection& conn, const QString& from_date, const QString& to_date,
                         const ListingVisitor& visit) {
    visit_listing(conn, output_side(), from_date, to_date, visit);
}

void read_input_listing(db::Connection& conn, const QString& from_date, const QString& to_date,
                        const ListingVisitor& visit) {
    visit_listing(conn, input_side(), from_date, to_date, visit);
}

std::vector<VatListingRow> _adjustment_rows(db::Connection& conn, const QString& from_date, const QString& to_date,
                                            const QStringList& voucher_types, const QString& vat_col,
                                            const QString& vat_account, const QString& other_col) {
    Side side;
    side.vat_col = checked_column(vat_col);
    side.other_col = checked_column(other_col);
    side.vat_account = vat_account;
    Listing few;
    read_adjustments(conn, side, voucher_types, from_date, to_date, true, few);
    std::vector<VatListingRow> rows;
    QHash<qint64, std::pair<QString, QString>> partners;
    for (const Entry& e : few.entries) {
        VatListingRow head;
        head.date = QString::fromStdString(e.date);
        head.voucher_no = QString::fromStdString(e.number);
        head.description = ADJUSTMENT_PREFIX + QString::fromStdString(e.description);
        head.invoice_no = QString::fromStdString(e.invoice_no);
        head.invoice_serial = QString::fromStdString(e.invoice_serial);
        head.invoice_date = QString::fromStdString(e.invoice_date);
        if (e.partner >= 0) {
            if (const auto p = db::query_one(conn, QStringLiteral("SELECT name, tax_code FROM partners WHERE id = ?"),
                                             {e.partner})) {
                head.partner_name = p->text("name");
                head.tax_code = p->text("tax_code");
            }
        }
        for (quint32 i = e.first_rate; i < e.first_rate + e.rate_count; ++i) {
            VatListingRow row = head;
            row.vat_rate = few.rates[i].rate;
            row.goods_value = few.rates[i].goods;
            row.vat_amount = few.rates[i].vat;
            row.goods_from_no_line = few.rates[i].goods_from_no_line;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

const QStringList& csv_header() {
    static const QStringList header{
        QStringLiteral("Ký hiệu hóa đơn"), QStringLiteral("Số hóa đơn"),    QStringLiteral("Ngày hóa đơn"),
        QStringLiteral("Số chứng từ"),     QStringLiteral("Ngày chứng từ"), QStringLiteral("Đối tượng"),
        QStringLiteral("Mã số thuế"),      QStringLiteral("Diễn giải"),     QStringLiteral("Giá trị chưa thuế"),
        QStringLiteral("Thuế suất (%)"),   QStringLiteral("Tiền thuế GTGT")};
    return header;
}

void add_csv_record(csv_writer::Writer& csv, const VatListingView& row) {
    using csv_writer::Cell;
    csv.text(row.invoice_serial).text(row.invoice_no).text(row.invoice_date);
    csv.text(row.voucher_no).text(row.date).text(row.partner_name).text(row.tax_code).text(row.description);
    csv.cell(row.goods_from_no_line ? Cell::whole(0) : Cell::real(row.goods_value))
        .cell(Cell::whole(row.vat_rate))
        .cell(Cell::real(row.vat_amount))
        .end_record();
}

QByteArray csv_bytes(const std::vector<VatListingRow>& rows) {
    csv_writer::Writer csv(csv_header());
    for (const VatListingRow& row : rows) visit_row(row, [&csv](const VatListingView& v) { add_csv_record(csv, v); });
    return csv.bytes();
}

void export_csv(const std::vector<VatListingRow>& rows, const QString& file_path) {
    export_files::save_bytes(file_path, csv_bytes(rows));
}

}  // namespace vat_report
