// The register of VAT invoices.
#include "core/vat_invoices.h"

#include "core/amount_split.h"
#include "core/date_utils.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "core/side_by_side.h"
#include "core/vat_filing.h"
#include "core/vat_offset_guard.h"

#include <SQLiteCpp/Statement.h>

#include <QDate>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>

namespace vat_invoices {
namespace {

const QString BUILT_FLAG = QStringLiteral("vat_invoices_built");
const QString OPENING_TYPE = QStringLiteral("SDDK");

// The voucher types of one document each, at one rate: returns and price
// reductions of the trading engine.
bool single_document_type(const QString& type) {
    return type == QLatin1String("HBTL") || type == QLatin1String("GGHB") || type == QLatin1String("XTL") ||
           type == QLatin1String("GGHM");
}

bool is_money(const QString& account) {
    return account.startsWith(QLatin1String("111")) || account.startsWith(QLatin1String("112")) ||
           account.startsWith(QLatin1String("113"));
}

// Equity, revenue, expense and other income or expense.
bool is_result_or_equity(const QString& account) {
    const QChar c = account.isEmpty() ? QChar() : account.at(0);
    return c >= QLatin1Char('4') && c <= QLatin1Char('8');
}

bool is_income(const QString& account) {
    return account.startsWith(QLatin1Char('5')) || account.startsWith(QLatin1Char('7'));
}

// SQL of a voucher `v`'s invoice fields as the register keeps them: the
// voucher's date for an invoice without a date of its own, and no number for
// one without a number (a voucher's number is no invoice's).
const char* const INVOICE_DATE_SQL =
    "CASE WHEN date(%1.invoice_date) = %1.invoice_date THEN %1.invoice_date ELSE %1.voucher_date END";
const char* const INVOICE_NO_SQL = "CASE WHEN trim(COALESCE(%1.invoice_no, '')) = '' THEN '' ELSE %1.invoice_no END";

QString invoice_date_sql(const QString& v) { return QString::fromLatin1(INVOICE_DATE_SQL).arg(v); }
QString invoice_no_sql(const QString& v) { return QString::fromLatin1(INVOICE_NO_SQL).arg(v); }

// The period date of a row of side `side` and kind `kind` (SQL texts) of
// voucher `v`.
QString period_date_sql(const QString& side, const QString& kind, const QString& v) {
    return QStringLiteral(
               "CASE WHEN %1 = 'output' AND %2 IN ('invoice', 'adjustment') THEN %3 ELSE %4.voucher_date END")
        .arg(side, kind, invoice_date_sql(v), v);
}

QString schema_sql() {
    const QString n = QStringLiteral("NEW");
    QString sql = QStringLiteral(R"SQL(
CREATE TABLE IF NOT EXISTS vat_invoices (
    id INTEGER PRIMARY KEY,
    voucher_id INTEGER NOT NULL REFERENCES vouchers(id) ON DELETE CASCADE,
    side TEXT NOT NULL CHECK (side IN ('output', 'input')),
    kind TEXT NOT NULL CHECK (kind IN ('invoice', 'adjustment', 'void', 'correction')),
    related_voucher_id INTEGER REFERENCES vouchers(id) ON DELETE SET NULL,
    invoice_serial TEXT NOT NULL DEFAULT '',
    invoice_no TEXT NOT NULL DEFAULT '',
    invoice_date TEXT NOT NULL DEFAULT '',
    period_date TEXT NOT NULL,
    partner_id INTEGER,
    tax_code TEXT NOT NULL DEFAULT '',
    rate TEXT NOT NULL DEFAULT '',
    goods REAL NOT NULL DEFAULT 0,
    vat REAL NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_vat_invoices_period ON vat_invoices (side, period_date, voucher_id);
CREATE INDEX IF NOT EXISTS idx_vat_invoices_voucher ON vat_invoices (voucher_id);
CREATE INDEX IF NOT EXISTS idx_vat_invoices_related ON vat_invoices (related_voucher_id)
    WHERE related_voucher_id IS NOT NULL;
CREATE INDEX IF NOT EXISTS idx_vat_invoices_voids ON vat_invoices (side, period_date, related_voucher_id)
    WHERE kind = 'void';
CREATE TABLE IF NOT EXISTS vat_month_totals (
    side TEXT NOT NULL,
    month TEXT NOT NULL,
    kind TEXT NOT NULL,
    rate TEXT NOT NULL,
    goods REAL NOT NULL DEFAULT 0,
    vat REAL NOT NULL DEFAULT 0,
    rows INTEGER NOT NULL DEFAULT 0,
    PRIMARY KEY (side, month, kind, rate)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS pending_vat_invoices (
    id INTEGER PRIMARY KEY,
    pending_voucher_id INTEGER NOT NULL REFERENCES pending_vouchers(id) ON DELETE CASCADE,
    side TEXT NOT NULL,
    kind TEXT NOT NULL,
    related_voucher_id INTEGER,
    rate TEXT NOT NULL DEFAULT '',
    goods REAL NOT NULL DEFAULT 0,
    vat REAL NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_pending_vat_invoices ON pending_vat_invoices (pending_voucher_id);
CREATE TABLE IF NOT EXISTS vat_filed_declarations (
    id INTEGER PRIMARY KEY,
    period_from TEXT NOT NULL,
    period_to TEXT NOT NULL,
    months INTEGER NOT NULL CHECK (months IN (1, 3)),
    revision INTEGER NOT NULL,
    source TEXT NOT NULL,
    lock_date TEXT NOT NULL DEFAULT '',
    filed_at TEXT NOT NULL DEFAULT (datetime('now', 'localtime')),
    carried_in REAL NOT NULL DEFAULT 0,
    input_goods REAL NOT NULL DEFAULT 0,
    input REAL NOT NULL DEFAULT 0,
    output REAL NOT NULL DEFAULT 0,
    increase REAL NOT NULL DEFAULT 0,
    decrease REAL NOT NULL DEFAULT 0,
    payable REAL NOT NULL DEFAULT 0,
    carried_out REAL NOT NULL DEFAULT 0,
    UNIQUE (period_from, period_to, revision)
);
CREATE INDEX IF NOT EXISTS idx_vat_filed_declarations_chain ON vat_filed_declarations (months, period_to, revision);
CREATE TABLE IF NOT EXISTS vat_filed_declaration_rates (
    declaration_id INTEGER NOT NULL REFERENCES vat_filed_declarations(id) ON DELETE CASCADE,
    rate TEXT NOT NULL,
    goods REAL NOT NULL DEFAULT 0,
    vat REAL NOT NULL DEFAULT 0,
    PRIMARY KEY (declaration_id, rate)
) WITHOUT ROWID;
)SQL");
    const auto add = [](const QString& r, const QString& sign) {
        return QStringLiteral(
                   "INSERT INTO vat_month_totals (side, month, kind, rate, goods, vat, rows) "
                   "VALUES (%1.side, substr(%1.period_date, 1, 7), %1.kind, %1.rate, %2%1.goods, %2%1.vat, %3) "
                   "ON CONFLICT (side, month, kind, rate) DO UPDATE SET goods = goods + excluded.goods, "
                   "vat = vat + excluded.vat, rows = rows + excluded.rows;\n")
            .arg(r, sign, sign + QStringLiteral("1"));
    };
    const QString o = QStringLiteral("OLD");
    const QString minus = QStringLiteral("-");
    sql += QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS trg_vat_invoices_totals_insert AFTER INSERT ON vat_invoices "
               "BEGIN\n%1END;\n")
               .arg(add(n, QString()));
    sql += QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS trg_vat_invoices_totals_delete AFTER DELETE ON vat_invoices "
               "BEGIN\n%1END;\n")
               .arg(add(o, minus));
    sql += QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS trg_vat_invoices_totals_update AFTER UPDATE OF side, kind, rate, "
               "period_date, goods, vat ON vat_invoices BEGIN\n%1%2END;\n")
               .arg(add(o, minus), add(n, QString()));
    // The rows follow their voucher's header; a void's rows keep the voided
    // invoice's fields and follow the void's date.
    sql += QStringLiteral(
               "CREATE TRIGGER IF NOT EXISTS trg_vouchers_vat_invoices AFTER UPDATE OF voucher_no, voucher_date, "
               "invoice_no, invoice_serial, invoice_date, partner_id ON vouchers BEGIN\n"
               "UPDATE vat_invoices SET invoice_no = %1, invoice_serial = COALESCE(NEW.invoice_serial, ''), "
               "invoice_date = %2, period_date = %3, partner_id = NEW.partner_id, "
               "tax_code = CASE WHEN NEW.partner_id IS OLD.partner_id THEN tax_code "
               "ELSE COALESCE((SELECT tax_code FROM partners WHERE id = NEW.partner_id), '') END "
               "WHERE voucher_id = NEW.id AND kind <> 'void';\n"
               "UPDATE vat_invoices SET period_date = NEW.voucher_date WHERE voucher_id = NEW.id AND kind = 'void';\n"
               "UPDATE vat_invoices SET invoice_no = %1, invoice_serial = COALESCE(NEW.invoice_serial, ''), "
               "invoice_date = %2 WHERE related_voucher_id = NEW.id AND kind = 'void';\n"
               "END;\n")
               .arg(invoice_no_sql(n), invoice_date_sql(n),
                    period_date_sql(QStringLiteral("side"), QStringLiteral("kind"), n));
    return sql;
}

Side side_of(const QString& text) { return text == QLatin1String("input") ? Side::input : Side::output; }

Kind kind_of(const QString& text) { return kind_of_text(text); }

}  // namespace

Kind kind_of_text(const QString& text) {
    if (text == QLatin1String("adjustment")) return Kind::adjustment;
    if (text == QLatin1String("void")) return Kind::voided;
    if (text == QLatin1String("correction")) return Kind::correction;
    return Kind::invoice;
}

namespace {

// ---------------------------------------------------------------- reading the lines

// The goods and VAT lines of one group of a voucher, in posting order.
struct GroupEvent {
    bool vat = false;
    double amount = 0;
    QString mark;     // a goods line's
    size_t line = 0;  // its index among the voucher's lines
};

struct ReadGroup {
    Side side = Side::output;
    int sign = 1;  // -1: the VAT comes off its account (a return, a write-off)
    QString counter;
    std::vector<GroupEvent> events;
    bool has_goods = false;
    double vat = 0;
};

// Amounts of one rate (-1: not known) of a group.
struct RateAmounts {
    double goods = 0;
    double vat = 0;
};

// Gives each VAT event the goods events before it that carry it at a rate.
class Pairing {
public:
    // What each VAT line was given: its rate (-1: none fits), goods and the
    // goods lines that make them.
    struct Given {
        int rate = -1;
        double goods = 0;
        std::vector<size_t> lines;
    };
    // What a VAT line that no run of goods carries at a rate is taken to be:
    // at the rate nearest to their quotient (the reading of the engines'
    // own documents, and of the declaration before the register), or at an
    // unknown rate (what a form proposes and saves).
    enum class Unfit { nearest, unknown };

    // A pairing that proposes rates to a form (`proposing`): a VAT line that
    // no run of goods just before it carries may take the first goods line
    // before it that carries it alone (goods written before their VAT lines).
    explicit Pairing(bool proposing = false, Unfit unfit = Unfit::nearest) : proposing_(proposing), unfit_(unfit) {}

    void goods(double amount, size_t line = 0) { pending_.push_back({amount, line}); }

    Given vat(double amount) {
        const size_t n = pending_.size();
        if (n == 0) return add(-1, 0, amount, {});
        double sum = 0;
        for (size_t k = 1; k <= n; ++k) {
            sum += pending_[n - k].amount;
            if (const auto rate = fitting_rate(amount, sum, static_cast<int>(k))) return take(*rate, n - k, amount);
        }
        if (proposing_)
            for (size_t i = 0; i < n; ++i)
                if (const auto rate = fitting_rate(amount, pending_[i].amount, 1)) {
                    const Pending one = pending_[i];
                    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
                    return add(*rate, one.amount, amount, {one.line});
                }
        if (sum == 0) {
            pending_.clear();
            return add(-1, 0, amount, {});
        }
        int rate = -1;
        if (unfit_ == Unfit::nearest) {
            // The rate nearest to their quotient; halfway between two, the lower.
            const double q = amount / sum * 100.0;
            rate = RATES[0];
            for (const int r : RATES)
                if (std::fabs(q - r) < std::fabs(q - rate)) rate = r;
        }
        Given given = take(rate, 0, amount);
        // What the line is given for its form: no rate that does not fit.
        given.rate = -1;
        return given;
    }

    // The rows per rate; the goods no VAT line takes at 0 % when
    // `leftover_at_zero`, else in no row (the lines of a form: goods beside
    // an invoice that no VAT line carries are no invoice goods).
    std::map<int, RateAmounts> finish(bool leftover_at_zero = true) {
        if (leftover_at_zero)
            for (const Pending& g : pending_) add(0, g.amount, 0, {});
        pending_.clear();
        return std::move(rows_);
    }

private:
    struct Pending {
        double amount = 0;
        size_t line = 0;
    };
    // The goods from `first` on, given to a VAT line of `amount` at `rate`.
    Given take(int rate, size_t first, double amount) {
        double sum = 0;
        std::vector<size_t> lines;
        for (size_t i = first; i < pending_.size(); ++i) {
            sum += pending_[i].amount;
            lines.push_back(pending_[i].line);
        }
        pending_.resize(first);
        return add(rate, sum, amount, std::move(lines));
    }
    Given add(int rate, double goods, double vat, std::vector<size_t> lines) {
        RateAmounts& r = rows_[rate];
        r.goods += goods;
        r.vat += vat;
        return {rate, goods, std::move(lines)};
    }
    bool proposing_ = false;
    Unfit unfit_ = Unfit::nearest;
    std::vector<Pending> pending_;
    std::map<int, RateAmounts> rows_;
};

// The goods of marked lines per mark, in the order the marks first come.
using MarkedGoods = std::vector<std::pair<QString, double>>;

void add_marked(MarkedGoods& marked, const QString& mark, double goods) {
    const auto same = std::find_if(marked.begin(), marked.end(), [&mark](const auto& m) { return m.first == mark; });
    if (same == marked.end())
        marked.emplace_back(mark, goods);
    else
        same->second += goods;
}

// The amounts of a group per rate as written: the rates found (an unknown
// one as ""), rising, then its marked goods. The lines of a form (`form`)
// read as the form proposes them: a VAT line that no goods carry at a rate
// at an unknown rate, goods that no VAT line takes in no row.
std::vector<std::pair<QString, RateAmounts>> rates_of(const ReadGroup& group, bool single, bool form,
                                                      std::map<size_t, Carried>* given = nullptr) {
    MarkedGoods marked;
    for (const GroupEvent& e : group.events)
        if (!e.vat && !e.mark.isEmpty()) add_marked(marked, e.mark, e.amount);
    const auto unmarked = [](const GroupEvent& e) { return e.vat || e.mark.isEmpty(); };
    std::map<int, RateAmounts> rates;
    if (single) {
        double goods = 0;
        int lines = 0;
        for (const GroupEvent& e : group.events)
            if (!e.vat && e.mark.isEmpty()) {
                goods += e.amount;
                ++lines;
            }
        if (goods == 0 && (marked.empty() || group.vat != 0)) {
            rates = {{-1, {0, group.vat}}};
        } else if (goods != 0) {
            // One document: the whole goods carry the VAT, at its fitting rate.
            if (const auto rate = fitting_rate(group.vat, goods, lines)) {
                rates = {{*rate, {goods, group.vat}}};
            } else {
                Pairing p;
                p.goods(goods);
                p.vat(group.vat);
                rates = p.finish();
            }
        }
    } else {
        Pairing p(true, form ? Pairing::Unfit::unknown : Pairing::Unfit::nearest);
        // A voucher whose VAT is written before its goods is read from its
        // end: the goods after a VAT line are then before it.
        const bool backwards = !group.events.empty() && group.events.front().vat;
        const auto take = [&](const GroupEvent& e) {
            if (!unmarked(e)) return;
            if (!e.vat) {
                p.goods(e.amount, e.line);
                return;
            }
            Pairing::Given g = p.vat(e.amount);
            if (!given) return;
            Carried& c = (*given)[e.line];
            c.rate = g.rate < 0 ? QString() : QString::number(g.rate);
            c.goods = g.goods;
            c.goods_lines = std::move(g.lines);
            std::sort(c.goods_lines.begin(), c.goods_lines.end());
        };
        if (backwards)
            std::for_each(group.events.rbegin(), group.events.rend(), take);
        else
            std::for_each(group.events.begin(), group.events.end(), take);
        rates = p.finish(!form);
    }
    std::vector<std::pair<QString, RateAmounts>> out;
    for (const auto& [rate, amounts] : rates) out.emplace_back(rate < 0 ? QString() : QString::number(rate), amounts);
    for (const auto& [mark, goods] : marked) out.emplace_back(mark, RateAmounts{goods, 0});
    return out;
}

// What a group is, or no value for a payment of the tax.
std::optional<Kind> kind_of_group(const ReadGroup& g) {
    if (g.sign > 0) return g.has_goods || !is_result_or_equity(g.counter) ? Kind::invoice : Kind::correction;
    if (g.has_goods) return Kind::adjustment;
    if (g.side == Side::output && is_money(g.counter)) return std::nullopt;
    if (is_result_or_equity(g.counter) || (g.side == Side::input && is_money(g.counter))) return Kind::correction;
    return Kind::adjustment;
}

// The goods of a trading voucher written without any VAT line, at 0 %, or
// at their lines' marks.
std::vector<Row> zero_rated(const QString& type, const std::vector<LineIn>& lines) {
    Side side = Side::output;
    int sign = 1;
    std::function<bool(const LineIn&)> is_goods;
    if (type == QLatin1String("HDBH")) {
        is_goods = [](const LineIn& l) { return is_income(l.credit); };
    } else if (type == QLatin1String("PNM")) {
        is_goods = [](const LineIn& l) { return !is_money(l.debit); };
        side = Side::input;
    } else if (type == QLatin1String("HBTL") || type == QLatin1String("GGHB")) {
        is_goods = [](const LineIn& l) { return is_income(l.debit); };
        sign = -1;
    } else if ((type == QLatin1String("XTL") || type == QLatin1String("GGHM")) && !lines.empty()) {
        is_goods = [first = lines.front().debit](const LineIn& l) { return l.debit == first; };
        side = Side::input;
        sign = -1;
    } else {
        return {};
    }
    MarkedGoods goods;
    for (const LineIn& l : lines)
        if (is_goods(l)) add_marked(goods, l.mark.isEmpty() ? QStringLiteral("0") : l.mark, l.amount);
    // The goods at 0 % first, as the rates come before the marks.
    std::stable_partition(goods.begin(), goods.end(), [](const auto& g) { return g.first == QLatin1String("0"); });
    std::vector<Row> rows;
    for (const auto& [rate, value] : goods)
        if (value != 0) rows.push_back({side, sign > 0 ? Kind::invoice : Kind::adjustment, rate, sign * value, 0.0});
    return rows;
}

}  // namespace

std::map<int, Sum> pair_rates(const std::vector<Amount>& amounts) {
    Pairing p;
    for (const Amount& a : amounts)
        if (a.vat)
            p.vat(a.value);
        else
            p.goods(a.value);
    std::map<int, Sum> out;
    for (const auto& [rate, r] : p.finish()) out[rate] = {r.goods, r.vat};
    return out;
}

// ---------------------------------------------------------------- texts

std::optional<QString> mark_of(const QString& written_rate) {
    const QString text = written_rate.trimmed().toUpper();
    if (text == NOT_TAXED || text == NOT_DECLARED) return text;
    return std::nullopt;
}

std::optional<QString> known_rate(const QString& text) {
    if (const std::optional<QString> mark = mark_of(text)) return mark;
    QString number = text.trimmed();
    if (number.endsWith(QLatin1Char('%'))) number = number.chopped(1).trimmed();
    for (const int rate : RATES)
        if (number == QString::number(rate)) return number;
    return std::nullopt;
}

QString side_text(Side side) { return side == Side::input ? QStringLiteral("input") : QStringLiteral("output"); }

QString kind_text(Kind kind) {
    switch (kind) {
        case Kind::adjustment:
            return QStringLiteral("adjustment");
        case Kind::voided:
            return QStringLiteral("void");
        case Kind::correction:
            return QStringLiteral("correction");
        case Kind::invoice:
            break;
    }
    return QStringLiteral("invoice");
}

QString rate_text(double rate) {
    if (rate == std::floor(rate) && std::fabs(rate) < 1e9) return QString::number(static_cast<qint64>(rate));
    return QString::number(rate, 'g', 15);
}

QString rate_label(const QString& rate) {
    if (rate.isEmpty()) return QStringLiteral("chưa rõ");
    return rate.front().isDigit() ? rate + QLatin1Char('%') : rate;
}

int rate_percent(const QString& rate) {
    bool ok = false;
    const double value = rate.toDouble(&ok);
    return ok ? static_cast<int>(std::nearbyint(value)) : 0;
}

double as_stored(double amount) { return amount > 0 ? numtext::sql_round(amount, 0) : 0.0; }

bool is_input_vat(const QString& account) { return account.startsWith(QLatin1String("133")); }

bool is_output_vat(const QString& account) {
    return account.startsWith(QLatin1String("3331")) && !account.startsWith(QLatin1String("33312"));
}

std::optional<int> fitting_rate(double vat, double goods, int lines) {
    const double tolerance = 0.5 * (lines + 1) + 1e-9;
    std::optional<int> best;
    double best_gap = 0;
    for (const int rate : RATES) {
        if (rate == 0) continue;
        const double gap = std::fabs(vat - goods * rate / 100.0);
        if (gap <= tolerance && (!best || gap < best_gap)) {
            best = rate;
            best_gap = gap;
        }
    }
    return best;
}

bool rate_gives(const QString& rate, double goods, double vat) {
    const std::optional<QString> known = known_rate(rate);
    if (!known || mark_of(*known)) return true;
    const int percent = rate_percent(*known);
    if (percent <= 0) return true;
    const double tolerance = std::max(1.0, std::fabs(goods) * 0.0005) + 1e-9;
    return std::fabs(vat - goods * percent / 100.0) <= tolerance;
}

// ---------------------------------------------------------------- schema and writing

void install_schema(db::Connection& conn) { db::exec_script(conn, schema_sql()); }

namespace {

thread_local int repair_depth = 0;

// Refuses the rows of an output invoice or adjustment whose invoice's date
// (the date `given` holds for it, else the voucher's, else the voucher's own
// date) lies in the locked period.
void refuse_output_in_lock(db::Connection& conn, qint64 voucher_id, const std::vector<Row>& rows,
                           const std::vector<const Invoice*>& given) {
    if (repair_depth > 0) return;
    QString lock;
    std::optional<QString> voucher_date;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        if (r.side != Side::output || (r.kind != Kind::invoice && r.kind != Kind::adjustment) ||
            (r.goods == 0 && r.vat == 0))
            continue;
        if (lock.isEmpty()) lock = db::get_locked_until(conn).value_or(QString());
        if (lock.isEmpty()) return;
        const Invoice* invoice = i < given.size() ? given[i] : nullptr;
        if ((!invoice || invoice->date.isEmpty()) && !voucher_date)
            voucher_date = db::scalar(conn,
                                      QStringLiteral("SELECT %1 FROM vouchers v WHERE v.id = ?")
                                          .arg(invoice_date_sql(QStringLiteral("v"))),
                                      {voucher_id})
                               .toString();
        const QString at = invoice && !invoice->date.isEmpty() ? invoice->date : *voucher_date;
        if (at <= lock)
            throw RefusalError(
                MSG_OUTPUT_IN_LOCK.arg(date_utils::format_date_vn(at), date_utils::format_date_vn(lock)));
    }
}

// The one insert of rows of a voucher: each with the voucher's header, or
// the invoice fields `given` holds for it (a row as another book wrote it).
void insert_rows(db::Connection& conn, qint64 voucher_id, const std::vector<Row>& rows,
                 const std::vector<const Invoice*>& given) {
    refuse_output_in_lock(conn, voucher_id, rows, given);
    if (repair_depth == 0)
        vat_offset_guard::refuse_after_offset(
            conn, voucher_id, QStringLiteral("ghi sổ"),
            std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.goods != 0 || r.vat != 0; }));
    static const QByteArray sql = [] {
        const QString v = QStringLiteral("v");
        return QStringLiteral(
                   "INSERT INTO vat_invoices (voucher_id, side, kind, related_voucher_id, invoice_serial, "
                   "invoice_no, invoice_date, period_date, partner_id, tax_code, rate, goods, vat) "
                   "SELECT v.id, ?1, ?2, ?3, COALESCE(?8, v.invoice_serial, ''), COALESCE(?9, %1), "
                   "COALESCE(?10, %2), CASE WHEN ?1 = 'output' AND ?2 IN ('invoice', 'adjustment') "
                   "THEN COALESCE(?10, %2) ELSE v.voucher_date END, v.partner_id, "
                   "COALESCE(p.tax_code, ''), ?4, ?5, ?6 FROM vouchers v "
                   "LEFT JOIN partners p ON p.id = v.partner_id WHERE v.id = ?7")
            .arg(invoice_no_sql(v), invoice_date_sql(v))
            .toUtf8();
    }();
    // In the caller's transaction: the statement is kept for the whole of it.
    SQLite::Statement& insert = db::guarded_statement(conn, sql.constData());
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        if (row.goods == 0 && row.vat == 0) continue;
        const Invoice* invoice = i < given.size() ? given[i] : nullptr;
        insert.reset();
        db::bind_all(
            insert, {side_text(row.side), kind_text(row.kind),
                     row.related_voucher_id ? QVariant(*row.related_voucher_id) : QVariant(), row.rate, row.goods,
                     row.vat, voucher_id, invoice ? QVariant(invoice->serial) : QVariant(),
                     invoice ? QVariant(invoice->number) : QVariant(), invoice ? QVariant(invoice->date) : QVariant()});
        insert.exec();
    }
    insert.tryReset();
}

}  // namespace

void refuse_removal_in_lock(db::Connection& conn, qint64 voucher_id, const QString& action) {
    const QString lock = db::get_locked_until(conn).value_or(QString());
    if (lock.isEmpty()) return;
    const auto row = db::query_one(conn,
                                   QStringLiteral("SELECT r.invoice_serial, r.invoice_no, r.period_date, v.voucher_no "
                                                  "FROM vat_invoices r JOIN vouchers v ON v.id = r.voucher_id WHERE "
                                                  "r.voucher_id = ? AND r.period_date <= ? ORDER BY r.period_date, "
                                                  "r.id LIMIT 1"),
                                   {voucher_id, lock});
    if (!row) return;
    // The invoice by its serial and number; one without a number by its date.
    const QString invoice = (row->text("invoice_serial") + QLatin1Char(' ') + row->text("invoice_no")).trimmed();
    throw RefusalError(
        QStringLiteral("Hóa đơn%1 ngày %2 của chứng từ %3 thuộc kỳ kê khai đã khóa sổ (khóa đến hết ngày %4), không "
                       "thể %5: tờ khai thuế GTGT của kỳ đó đã được lưu khi khóa sổ. Hãy lập chứng từ hủy trong kỳ "
                       "hiện tại, hoặc mở khóa sổ kỳ đó trước để khai bổ sung.")
            .arg(invoice.isEmpty() ? QString() : QLatin1Char(' ') + invoice,
                 date_utils::format_date_vn(row->text("period_date")), row->text("voucher_no"),
                 date_utils::format_date_vn(lock), action));
}

RepairScope::RepairScope() { ++repair_depth; }
RepairScope::~RepairScope() { --repair_depth; }

void record(db::Connection& conn, qint64 voucher_id, const std::vector<Row>& rows) {
    if (rows.empty()) return;
    // One row per side, kind, rate and related invoice, in the order they
    // first come.
    std::vector<Row> merged;
    for (const Row& row : rows) {
        const auto same = std::find_if(merged.begin(), merged.end(), [&row](const Row& m) {
            return m.side == row.side && m.kind == row.kind && m.rate == row.rate &&
                   m.related_voucher_id == row.related_voucher_id;
        });
        if (same == merged.end()) {
            merged.push_back(row);
        } else {
            same->goods += row.goods;
            same->vat += row.vat;
        }
    }
    insert_rows(conn, voucher_id, merged, {});
}

void record_received(db::Connection& conn, qint64 voucher_id, const std::vector<ReceivedRow>& rows) {
    std::vector<Row> plain;
    std::vector<const Invoice*> given;
    for (const ReceivedRow& r : rows) {
        plain.push_back(r.row);
        given.push_back(&r.invoice);
    }
    insert_rows(conn, voucher_id, plain, given);
}

void record_void(db::Connection& conn, qint64 void_id, qint64 voided_id) {
    if (repair_depth == 0)
        vat_offset_guard::refuse_after_offset(
            conn, void_id, QStringLiteral("ghi sổ"),
            db::query_one(conn, QStringLiteral("SELECT 1 FROM vat_invoices WHERE voucher_id = ? LIMIT 1"), {voided_id})
                .has_value());
    db::exec(conn,
             QStringLiteral("INSERT INTO vat_invoices (voucher_id, side, kind, related_voucher_id, invoice_serial, "
                            "invoice_no, invoice_date, period_date, partner_id, tax_code, rate, goods, vat) "
                            "SELECT h.id, r.side, CASE r.kind WHEN 'correction' THEN 'correction' ELSE 'void' END, "
                            "r.voucher_id, r.invoice_serial, r.invoice_no, r.invoice_date, h.voucher_date, "
                            "r.partner_id, r.tax_code, r.rate, 0.0 - r.goods, 0.0 - r.vat "
                            "FROM vouchers h JOIN vat_invoices r ON r.voucher_id = ?2 WHERE h.id = ?1 ORDER BY r.id"),
             {void_id, voided_id});
}

std::vector<Row> rows_of(db::Connection& conn, qint64 voucher_id) {
    std::vector<Row> rows;
    db::query_each(conn,
                   QStringLiteral("SELECT side, kind, related_voucher_id, rate, goods, vat FROM vat_invoices "
                                  "WHERE voucher_id = ? ORDER BY id"),
                   {voucher_id}, [&rows](const db::Row& r) {
                       rows.push_back({side_of(r.text("side")), kind_of(r.text("kind")), r.text("rate"),
                                       r.real("goods"), r.real("vat"), r.opt_integer("related_voucher_id")});
                   });
    return rows;
}

// ---------------------------------------------------------------- reading the lines

namespace {

// Where a VAT line stands: its side, direction and counter-account; no value
// for a line that moves no VAT or an offset between the two sides.
struct VatPlace {
    Side side = Side::output;
    int sign = 1;
    QString counter;
};

std::optional<VatPlace> vat_place(const LineIn& l) {
    const bool din = is_input_vat(l.debit), dout = is_output_vat(l.debit);
    const bool cin = is_input_vat(l.credit), cout = is_output_vat(l.credit);
    if ((din || dout) && (cin || cout)) return std::nullopt;
    if (cout) return VatPlace{Side::output, 1, l.debit};
    if (dout) return VatPlace{Side::output, -1, l.credit};
    if (din) return VatPlace{Side::input, 1, l.credit};
    if (cin) return VatPlace{Side::input, -1, l.debit};
    return std::nullopt;
}

bool touches_vat(const LineIn& l) {
    return is_input_vat(l.debit) || is_output_vat(l.debit) || is_input_vat(l.credit) || is_output_vat(l.credit);
}

// A receivable, payable or other partner account, or money: what a purchase
// is owed to or paid from.
bool is_settlement(const QString& account) {
    return is_money(account) || account.startsWith(QLatin1Char('3')) || account.startsWith(QLatin1String("131")) ||
           account.startsWith(QLatin1String("136")) || account.startsWith(QLatin1String("138")) ||
           account.startsWith(QLatin1String("141"));
}

// The rows of a voucher whose lines record their rates: each recorded VAT
// line its rate, goods base and VAT, each recorded goods line without VAT its
// rate (or mark) and base; lines without a record are no invoice goods.
std::vector<Row> read_recorded(const std::vector<LineIn>& lines) {
    std::vector<Row> rows;
    for (const LineIn& l : lines) {
        if (!l.rate) continue;
        if (const auto place = vat_place(l)) {
            const ReadGroup g{place->side, place->sign, place->counter, {}, l.base != 0, l.amount};
            const std::optional<Kind> kind = kind_of_group(g);
            if (!kind) continue;
            if (*kind == Kind::correction)
                rows.push_back({place->side, Kind::correction, QString(), 0.0, place->sign * l.amount});
            else
                rows.push_back({place->side, *kind, *l.rate, place->sign * l.base, place->sign * l.amount});
            continue;
        }
        if (touches_vat(l)) continue;  // an offset
        const bool output = is_income(l.credit) || is_income(l.debit);
        const int sign = output ? (is_income(l.credit) ? 1 : -1) : (is_settlement(l.credit) ? 1 : -1);
        rows.push_back({output ? Side::output : Side::input, sign > 0 ? Kind::invoice : Kind::adjustment, *l.rate,
                        sign * l.base, 0.0});
    }
    return rows;
}

// read_lines without the voucher's records and its adjusted invoice; `given`
// takes what each VAT line was paired with.
std::vector<Row> read_unrecorded(const QString& voucher_type, const std::vector<LineIn>& lines,
                                 std::map<size_t, Carried>* given);

}  // namespace

std::vector<Row> read_lines(const QString& voucher_type, const std::vector<LineIn>& lines,
                            std::optional<qint64> adjusted) {
    if (voucher_type == OPENING_TYPE || voucher_type == QLatin1String("HDH")) return {};
    const bool recorded = std::any_of(lines.begin(), lines.end(), [](const LineIn& l) { return l.rate.has_value(); });
    std::vector<Row> rows = recorded ? read_recorded(lines) : read_unrecorded(voucher_type, lines, nullptr);
    // An adjusting invoice's rows adjust the invoice it names.
    if (adjusted)
        for (Row& row : rows)
            if (row.kind == Kind::invoice || row.kind == Kind::adjustment) {
                row.kind = Kind::adjustment;
                row.related_voucher_id = adjusted;
            }
    return rows;
}

std::map<size_t, Carried> carried_goods(const std::vector<LineIn>& lines) {
    std::vector<LineIn> unrecorded = lines;
    for (LineIn& l : unrecorded) l.rate.reset();
    std::map<size_t, Carried> given;
    read_unrecorded(QString(), unrecorded, &given);
    for (size_t i = 0; i < lines.size(); ++i)
        if (vat_place(lines[i])) given.try_emplace(i);
    return given;
}

std::vector<std::optional<Suggestion>> suggest(const std::vector<LineIn>& lines) {
    std::vector<std::optional<Suggestion>> out(lines.size());
    for (const auto& [i, carried] : carried_goods(lines)) out[i] = Suggestion{carried.rate, carried.goods};
    return out;
}

bool is_vat_line(const LineIn& line) { return vat_place(line).has_value(); }

namespace {

std::vector<Row> read_unrecorded(const QString& voucher_type, const std::vector<LineIn>& lines,
                                 std::map<size_t, Carried>* given) {
    std::vector<ReadGroup> groups;
    const auto group_of = [&groups](Side side, int sign, const QString& counter) -> ReadGroup& {
        for (ReadGroup& g : groups)
            if (g.side == side && g.sign == sign && g.counter == counter) return g;
        groups.push_back({side, sign, counter, {}, false, 0});
        return groups.back();
    };
    // The groups, from the VAT lines.
    struct Placed {
        int group = -1;
    };
    std::vector<Placed> placed(lines.size());
    for (size_t i = 0; i < lines.size(); ++i)
        if (const auto place = vat_place(lines[i])) {
            const ReadGroup& g = group_of(place->side, place->sign, place->counter);
            placed[i].group = static_cast<int>(&g - groups.data());
        }
    if (groups.empty()) return zero_rated(voucher_type, lines);
    // The goods of each group, in posting order among its VAT lines.
    for (size_t i = 0; i < lines.size(); ++i) {
        const LineIn& l = lines[i];
        if (placed[i].group >= 0) {
            ReadGroup& g = groups[static_cast<size_t>(placed[i].group)];
            g.events.push_back({true, l.amount, QString(), i});
            g.vat += l.amount;
            continue;
        }
        if (touches_vat(l)) continue;
        for (ReadGroup& g : groups) {
            bool goods = false;
            if (g.side == Side::output)
                goods = g.sign > 0 ? (l.debit == g.counter && is_income(l.credit))
                                   : (l.credit == g.counter && is_income(l.debit));
            else
                goods = g.sign > 0 ? (l.credit == g.counter && !is_money(l.debit) && l.debit != g.counter)
                                   : (l.debit == g.counter && !is_money(l.credit) && l.credit != g.counter);
            if (goods) {
                g.events.push_back({false, l.amount, l.mark, i});
                g.has_goods = true;
                break;
            }
        }
    }
    std::vector<Row> rows;
    const bool single = single_document_type(voucher_type);
    // The trading invoices' lines are those of their engine, every goods
    // line on the invoice; any other voucher's are a form's.
    const bool form = voucher_type != QLatin1String("HDBH") && voucher_type != QLatin1String("PNM");
    for (const ReadGroup& g : groups) {
        const std::optional<Kind> kind = kind_of_group(g);
        if (!kind) continue;
        if (*kind == Kind::correction) {
            rows.push_back({g.side, Kind::correction, QString(), 0.0, g.sign * g.vat});
            continue;
        }
        for (const auto& [rate, amounts] : rates_of(g, single, form, given))
            rows.push_back({g.side, *kind, rate, g.sign * amounts.goods, g.sign * amounts.vat});
    }
    return rows;
}

}  // namespace

namespace {

// The rows read_lines reads of a voucher's stored lines, each goods line at
// the mark `marks` gives it.
// A journal line as the reading takes it, from a row holding its debit and
// credit accounts, amount, vat_rate and vat_goods.
LineIn line_in(const db::Row& r, const QString& mark = QString()) {
    LineIn l{r.text("debit_account"), r.text("credit_account"), r.real("amount"), mark};
    if (!r.is_null("vat_rate")) {
        l.rate = r.text("vat_rate");
        l.base = r.real("vat_goods");
    }
    return l;
}

std::vector<Row> read_stored(db::Connection& conn, qint64 voucher_id, const QString& type,
                             std::optional<qint64> adjusted, const LineMarks& marks) {
    const std::map<qint64, QString> marked = marks ? marks(conn, voucher_id) : std::map<qint64, QString>{};
    std::vector<LineIn> lines;
    db::query_each(conn,
                   QStringLiteral("SELECT id, debit_account, credit_account, amount, vat_rate, vat_goods "
                                  "FROM journal_lines WHERE voucher_id = ? ORDER BY id"),
                   {voucher_id}, [&](const db::Row& r) {
                       const auto mark = marked.find(r.integer("id"));
                       lines.push_back(line_in(r, mark == marked.end() ? QString() : mark->second));
                   });
    return read_lines(type, lines, adjusted);
}

}  // namespace

std::vector<Row> rows_from_records(db::Connection& conn, qint64 voucher_id, const LineMarks& marks) {
    const auto v = db::query_one(
        conn, QStringLiteral("SELECT voucher_type, adjusted_voucher_id FROM vouchers WHERE id = ?"), {voucher_id});
    if (!v) return {};
    return read_stored(conn, voucher_id, v->text("voucher_type"), v->opt_integer("adjusted_voucher_id"), marks);
}

void record_from_lines(db::Connection& conn, qint64 voucher_id) {
    record(conn, voucher_id, rows_from_records(conn, voucher_id, {}));
}

void stamp_document(db::Connection& conn, qint64 voucher_id, const QString& rate, double goods) {
    const double base = as_stored(std::fabs(goods));
    // The VAT lines carry it, each the share of the goods its VAT is of (one
    // line the whole); without one, the first line of the document is its
    // goods line.
    std::vector<std::pair<qint64, LineIn>> lines;
    db::query_each(conn,
                   QStringLiteral("SELECT id, debit_account, credit_account, amount, vat_rate, vat_goods "
                                  "FROM journal_lines WHERE voucher_id = ? ORDER BY id"),
                   {voucher_id}, [&lines](const db::Row& r) { lines.emplace_back(r.integer("id"), line_in(r)); });
    std::vector<qint64> vat_lines;
    std::vector<double> weights;
    for (const auto& [id, l] : lines)
        if (is_vat_line(l)) {
            vat_lines.push_back(id);
            weights.push_back(l.amount);
        }
    if (vat_lines.empty() && !lines.empty()) {
        vat_lines.push_back(lines.front().first);
        weights.push_back(1);
    }
    const std::vector<double> shares = amount_split::whole_dong(base, weights);
    for (size_t i = 0; i < vat_lines.size(); ++i)
        db::exec(conn, QStringLiteral("UPDATE journal_lines SET vat_rate = ?, vat_goods = ? WHERE id = ?"),
                 {rate, shares[i], vat_lines[i]});
}

// ---------------------------------------------------------------- the one-time build

namespace {

// The vouchers the build reads: those with a line on a VAT account, and the
// trading invoices and returns, neither openings nor voids.
const char* const VAT_VOUCHERS_SQL =
    "SELECT voucher_id AS id FROM journal_lines WHERE debit_account >= '133' AND debit_account < '134' "
    "UNION SELECT voucher_id FROM journal_lines WHERE credit_account >= '133' AND credit_account < '134' "
    "UNION SELECT voucher_id FROM journal_lines WHERE debit_account >= '3331' AND debit_account < '3332' "
    "UNION SELECT voucher_id FROM journal_lines WHERE credit_account >= '3331' AND credit_account < '3332' "
    "UNION SELECT id FROM vouchers WHERE voucher_type IN ('HDBH', 'PNM', 'HBTL', 'GGHB', 'XTL', 'GGHM') "
    "UNION SELECT voucher_id FROM journal_lines WHERE vat_rate IS NOT NULL";

// Those vouchers in the temporary table vat_build_vouchers.
void make_build_vouchers(db::Connection& conn) {
    db::exec(conn, QStringLiteral("DROP TABLE IF EXISTS temp.vat_build_vouchers"));
    db::exec(conn, QStringLiteral("CREATE TEMP TABLE vat_build_vouchers AS ") + QString::fromLatin1(VAT_VOUCHERS_SQL));
}

void build(db::Connection& conn, const db::ProgressReport& report) {
    make_build_vouchers(conn);
    // A step with nothing to go through tells nothing.
    const qint64 total =
        report ? db::scalar(conn, QStringLiteral("SELECT COUNT(*) FROM temp.vat_build_vouchers")).toLongLong() : 0;
    const db::ProgressReport tell = total > 0 ? report : db::ProgressReport{};
    if (tell) tell({BUILDING_TEXT, 0, total, QStringLiteral("chứng từ")});
    SQLite::Statement read(conn,
                           "SELECT v.id, v.voucher_type, jl.debit_account, jl.credit_account, jl.amount, "
                           "jl.vat_rate, jl.vat_goods, v.adjusted_voucher_id "
                           "FROM temp.vat_build_vouchers b CROSS JOIN vouchers v ON v.id = b.id "
                           "JOIN journal_lines jl ON jl.voucher_id = v.id "
                           "WHERE v.voucher_type <> 'SDDK' AND v.voided_voucher_id IS NULL "
                           "ORDER BY v.id, jl.id");
    qint64 current = -1, done = 0;
    QString type;
    std::optional<qint64> adjusted;
    std::vector<LineIn> lines;
    const auto flush = [&] {
        if (current >= 0) record(conn, current, read_lines(type, lines, adjusted));
        lines.clear();
        ++done;
        if (tell && done % 8192 == 0) tell({BUILDING_TEXT, done, total, QStringLiteral("chứng từ")});
    };
    while (read.executeStep()) {
        const qint64 id = read.getColumn(0).getInt64();
        if (id != current) {
            flush();
            current = id;
            type = QString::fromUtf8(read.getColumn(1).getText());
            adjusted = read.getColumn(7).isNull() ? std::nullopt : std::optional<qint64>(read.getColumn(7).getInt64());
        }
        LineIn l{QString::fromUtf8(read.getColumn(2).getText()), QString::fromUtf8(read.getColumn(3).getText()),
                 read.getColumn(4).getDouble()};
        if (!read.getColumn(5).isNull()) {
            l.rate = QString::fromUtf8(read.getColumn(5).getText());
            l.base = read.getColumn(6).getDouble();
        }
        lines.push_back(std::move(l));
    }
    flush();
    read.reset();
    // The voids, from the rows of what they void.
    std::vector<std::pair<qint64, qint64>> voids;
    db::query_each(conn,
                   QStringLiteral("SELECT id, voided_voucher_id FROM vouchers WHERE voided_voucher_id IS NOT NULL "
                                  "ORDER BY id"),
                   {},
                   [&voids](const db::Row& r) { voids.emplace_back(r.integer("id"), r.integer("voided_voucher_id")); });
    for (const auto& [void_id, voided] : voids) record_void(conn, void_id, voided);
    db::exec(conn, QStringLiteral("DROP TABLE IF EXISTS temp.vat_build_vouchers"));
    if (tell) tell({BUILDING_TEXT, total, total, QStringLiteral("chứng từ")});
}

}  // namespace

void build_once(db::Connection& conn, const db::ProgressReport& report) {
    install_schema(conn);
    if (db::has_setting(conn, BUILT_FLAG)) return;
    const RepairScope stored_vouchers;
    db::Tx tx(conn);
    db::exec(conn, QStringLiteral("DELETE FROM vat_invoices"));
    db::exec(conn, QStringLiteral("DELETE FROM vat_month_totals"));
    build(conn, report);
    db::exec(conn, QStringLiteral("INSERT OR REPLACE INTO settings (key, value) VALUES (?, '1')"), {BUILT_FLAG});
    tx.commit();
}

// ---------------------------------------------------------------- writing again

void rewrite(db::Connection& conn, const std::vector<qint64>& voucher_ids, const LineMarks& marks) {
    // The vouchers are in the books already: what they hold is written as
    // they hold it, a locked period's included.
    const RepairScope stored_vouchers;
    for (const qint64 id : voucher_ids) {
        const auto v = db::query_one(
            conn, QStringLiteral("SELECT voucher_type, voided_voucher_id, partner_id FROM vouchers WHERE id = ?"),
            {id});
        // The tax code the invoice was posted with, where its rows agreed on
        // it and on the voucher's partner: a partner's later correction
        // changes no listed invoice.
        const auto posted_code = db::query_one(
            conn,
            QStringLiteral("SELECT MIN(tax_code) AS code FROM vat_invoices WHERE voucher_id = ?1 GROUP BY voucher_id "
                           "HAVING COUNT(DISTINCT tax_code) = 1 AND COUNT(DISTINCT partner_id) = 1 "
                           "AND MIN(partner_id) IS ?2"),
            {id, v ? (*v)[QStringLiteral("partner_id")] : QVariant()});
        db::exec(conn, QStringLiteral("DELETE FROM vat_invoices WHERE voucher_id = ?"), {id});
        if (!v || v->text("voucher_type") == OPENING_TYPE) continue;
        if (const auto voided = v->opt_integer("voided_voucher_id"))
            record_void(conn, id, *voided);
        else
            record(conn, id, rows_from_records(conn, id, marks));
        if (posted_code)
            db::exec(conn, QStringLiteral("UPDATE vat_invoices SET tax_code = ? WHERE voucher_id = ?"),
                     {posted_code->text("code"), id});
    }
}

// ---------------------------------------------------------------- comparing every field

namespace {

// A voucher's rows as the register sums them: per side, kind, rate and
// related invoice, goods and VAT.
using RowKey = std::tuple<QString, QString, QString, qint64>;
using Merged = std::map<RowKey, Sum>;

void merge_into(Merged& merged, const QString& side, const QString& kind, const QString& rate,
                std::optional<qint64> related, double goods, double vat) {
    Sum& sum = merged[{side, kind, rate, related.value_or(0)}];
    sum.goods += goods;
    sum.vat += vat;
}

QString side_word(const QString& side) {
    return side == QLatin1String("input") ? QStringLiteral("đầu vào") : QStringLiteral("đầu ra");
}

QString kind_word(const QString& kind) {
    if (kind == QLatin1String("adjustment")) return QStringLiteral("điều chỉnh");
    if (kind == QLatin1String("void")) return QStringLiteral("hủy");
    if (kind == QLatin1String("correction")) return QStringLiteral("điều chỉnh thuế");
    return QStringLiteral("hóa đơn");
}

QString sum_text(const Sum& s) {
    return QStringLiteral("hàng %1, thuế %2").arg(numtext::money(s.goods), numtext::money(s.vat));
}

// An amount as a journal line stores it, with its sign.
double stored_signed(double amount) { return amount < 0 ? 0.0 - as_stored(0.0 - amount) : as_stored(amount); }

}  // namespace

namespace {

// What one voucher's register rows differ in from what its records say, as
// mismatches names it; empty where they agree. `lines` are the voucher's
// stored lines with their marks; `voided` the rows of the voucher a void
// voids.
QString differing_rows(const QString& type, std::optional<qint64> voided, std::optional<qint64> adjusted,
                       const std::vector<LineIn>& lines, const Merged* voided_rows, Merged kept) {
    Merged expected;
    if (voided) {
        if (voided_rows)
            for (const auto& [k, sum] : *voided_rows) {
                const auto& [side, kind, rate, related] = k;
                merge_into(expected, side,
                           kind == QLatin1String("correction") ? QStringLiteral("correction") : QStringLiteral("void"),
                           rate, voided, 0.0 - sum.goods, 0.0 - sum.vat);
            }
    } else if (type != OPENING_TYPE) {
        for (const Row& row : read_lines(type, lines, adjusted))
            merge_into(expected, side_text(row.side), kind_text(row.kind), row.rate, row.related_voucher_id,
                       stored_signed(row.goods), stored_signed(row.vat));
    }
    // Lines that record nothing tell of goods invoiced without VAT only
    // their value: neither their mark (where no stock move keeps it, as in a
    // file whose marks its upgrade could not tell) nor the rate of goods
    // whose VAT rounded to nothing and wrote no VAT line. What the engine
    // wrote of such goods stands for the 0 % the lines read.
    if (std::none_of(lines.begin(), lines.end(), [](const LineIn& l) { return l.rate.has_value(); })) {
        Merged folded;
        for (const auto& [k, sum] : kept) {
            RowKey key = k;
            const QString& kind = std::get<1>(k);
            const bool goods_only = kind == QLatin1String("invoice") || kind == QLatin1String("adjustment");
            if (goods_only && std::fabs(sum.vat) < 0.5 && !expected.count(k)) std::get<2>(key) = QStringLiteral("0");
            folded[key].goods += sum.goods;
            folded[key].vat += sum.vat;
        }
        kept = std::move(folded);
    }
    std::set<RowKey> keys;
    for (const auto& [k, sum] : kept) keys.insert(k);
    for (const auto& [k, sum] : expected) keys.insert(k);
    QStringList differing;
    for (const RowKey& k : keys) {
        const Sum a = kept.count(k) ? kept.at(k) : Sum{};
        const Sum b = expected.count(k) ? expected.at(k) : Sum{};
        if (std::fabs(a.goods - b.goods) < 0.5 && std::fabs(a.vat - b.vat) < 0.5) continue;
        const auto& [side, kind, rate, related] = k;
        differing << QStringLiteral("%1 %2 thuế suất %3: sổ %4, chứng từ %5")
                         .arg(kind_word(kind), side_word(side), rate_label(rate), sum_text(a), sum_text(b));
    }
    return differing.join(QStringLiteral("; "));
}

}  // namespace

namespace {

// A text the check reads many times over as a QString, without a copy for
// each: the sides, kinds, rates and accounts repeat.
class Texts {
public:
    const QString& operator()(const char* utf8) {
        const auto [at, added] = known_.try_emplace(std::string(utf8));
        if (added) at->second = QString::fromUtf8(utf8);
        return at->second;
    }

private:
    std::unordered_map<std::string, QString> known_;
};

const char* text_of(const SQLite::Statement& s, int column) { return s.getColumn(column).getText(); }

std::optional<qint64> opt_id(const SQLite::Statement& s, int column) {
    const SQLite::Column c = s.getColumn(column);
    return c.isNull() ? std::nullopt : std::optional<qint64>(c.getInt64());
}

// The register's month totals as kept and as summed from its rows: side,
// month, kind, rate.
using MonthKey = std::tuple<std::string, std::string, std::string, std::string>;
struct MonthSum {
    double goods = 0, vat = 0;
    qint64 rows = 0;
    bool operator==(const MonthSum&) const = default;
};

}  // namespace

std::vector<Mismatch> mismatches(db::Connection& conn, const LineMarks& marks) {
    return check_rows(conn, marks).mismatches;
}

namespace {

// The vouchers of ids [first, last] checked: the mismatches, the header
// mismatches, the changed tax codes, the rows summed per month.
struct PartChecked {
    std::vector<Mismatch> mismatches, headers;
    std::vector<CodeChanged> codes_changed;
    std::map<MonthKey, MonthSum> summed;
};

PartChecked check_part(db::Connection& conn, const LineMarks& marks, qint64 first, qint64 last) {
    Texts texts;
    // The rows of the vouchers voids void, which their voids are compared
    // against.
    std::map<qint64, Merged> voided_rows;
    db::query_each(conn,
                   QStringLiteral("SELECT voucher_id, side, kind, rate, related_voucher_id, TOTAL(goods) AS goods, "
                                  "TOTAL(vat) AS vat FROM vat_invoices WHERE voucher_id IN (SELECT voided_voucher_id "
                                  "FROM vouchers WHERE voided_voucher_id IS NOT NULL AND id BETWEEN ?1 AND ?2) "
                                  "GROUP BY voucher_id, side, kind, rate, related_voucher_id"),
                   {first, last}, [&voided_rows](const db::Row& r) {
                       merge_into(voided_rows[r.integer("voucher_id")], r.text("side"), r.text("kind"), r.text("rate"),
                                  r.opt_integer("related_voucher_id"), r.real("goods"), r.real("vat"));
                   });
    // The vouchers compared: those with rows, those the build reads, the
    // voids; and those whose stock moves keep a mark, the only ones whose
    // marks are asked for.
    db::exec(conn, QStringLiteral("DROP TABLE IF EXISTS temp.vat_check_vouchers"));
    db::exec(conn, QStringLiteral("CREATE TEMP TABLE vat_check_vouchers (id INTEGER PRIMARY KEY)"));
    db::exec(conn,
             QStringLiteral("INSERT OR IGNORE INTO temp.vat_check_vouchers SELECT id FROM (SELECT voucher_id AS id "
                            "FROM vat_invoices UNION SELECT id FROM vouchers WHERE voided_voucher_id IS NOT NULL "
                            "UNION %1) WHERE id BETWEEN ?1 AND ?2")
                 .arg(QString::fromLatin1(VAT_VOUCHERS_SQL)),
             {first, last});
    std::set<qint64> marked;
    if (marks)
        db::query_each(conn,
                       QStringLiteral("SELECT DISTINCT voucher_id FROM inventory_moves "
                                      "WHERE COALESCE(vat_mark, '') <> '' AND voucher_id BETWEEN ?1 AND ?2"),
                       {first, last}, [&marked](const db::Row& r) { marked.insert(r.integer("voucher_id")); });

    // The rows in voucher order along the voucher index, each with whether
    // its header fields differ from its voucher's (those the listings
    // read). The tax code is the partner's at posting, which the voucher
    // does not keep (the partner's code may since have been corrected): the
    // rows of a voucher are only to agree on it, and an invoice's or
    // adjustment's row gives its partner's code of today where the two
    // differ (the check tells it without calling it a fault).
    const QString v = QStringLiteral("v");
    SQLite::Statement kept(
        conn,
        QStringLiteral("SELECT x.voucher_id, x.side, x.kind, x.rate, x.related_voucher_id, x.goods, x.vat, x.tax_code, "
                       "substr(x.period_date, 1, 7), CASE WHEN v.id IS NULL THEN 0 WHEN x.kind = 'void' "
                       "THEN COALESCE(x.period_date <> v.voucher_date, 0) ELSE COALESCE(x.invoice_no <> %1 "
                       "OR x.invoice_serial <> COALESCE(v.invoice_serial, '') OR x.invoice_date <> %2 "
                       "OR x.period_date <> %3 OR x.partner_id IS NOT v.partner_id, 0) END, "
                       "CASE WHEN x.kind IN ('invoice', 'adjustment') AND x.tax_code <> COALESCE(p.tax_code, '') "
                       "THEN COALESCE(p.tax_code, '') END "
                       "FROM vat_invoices x INDEXED BY idx_vat_invoices_voucher LEFT JOIN vouchers v "
                       "ON v.id = x.voucher_id LEFT JOIN partners p ON p.id = x.partner_id "
                       "WHERE x.voucher_id BETWEEN ?1 AND ?2 ORDER BY x.voucher_id")
            .arg(invoice_no_sql(v), invoice_date_sql(v),
                 period_date_sql(QStringLiteral("x.side"), QStringLiteral("x.kind"), v))
            .toStdString());
    kept.bind(1, static_cast<int64_t>(first));
    kept.bind(2, static_cast<int64_t>(last));
    bool more_kept = kept.executeStep();
    std::map<MonthKey, MonthSum> summed;
    // The rows of voucher `id` merged, adding each to its month's sums;
    // whether any header field differs; the first row whose tax code is not
    // its partner's today into `code_changed`.
    const auto take_kept = [&](qint64 id, Merged& merged, std::optional<CodeChanged>& code_changed) {
        bool header = false;
        std::optional<std::string> code;
        for (; more_kept && kept.getColumn(0).getInt64() <= id; more_kept = kept.executeStep()) {
            const char *side = text_of(kept, 1), *kind = text_of(kept, 2), *rate = text_of(kept, 3);
            const double goods = kept.getColumn(5).getDouble(), vat = kept.getColumn(6).getDouble();
            MonthSum& month = summed[{side, text_of(kept, 8), kind, rate}];
            month.goods += goods;
            month.vat += vat;
            ++month.rows;
            if (kept.getColumn(0).getInt64() < id) continue;  // a voucher not compared (none)
            merge_into(merged, texts(side), texts(kind), texts(rate), opt_id(kept, 4), goods, vat);
            header = header || kept.getColumn(9).getInt() != 0;
            const char* tax_code = text_of(kept, 7);
            if (!code_changed && !kept.getColumn(10).isNull())
                code_changed =
                    CodeChanged{id, QString(), QString::fromUtf8(tax_code), QString::fromUtf8(text_of(kept, 10))};
            if (!code)
                code = tax_code;
            else if (*code != tax_code)
                header = true;
        }
        return header;
    };

    PartChecked out;
    std::vector<Mismatch>& headers = out.headers;
    // Every compared voucher with its lines, in one streamed read in voucher
    // and line order (the temporary table's key, then idx_lines_voucher).
    SQLite::Statement read(conn,
                           "SELECT c.id, v.id IS NOT NULL, v.voucher_no, v.voucher_type, v.voided_voucher_id, "
                           "v.adjusted_voucher_id, jl.id, jl.debit_account, jl.credit_account, jl.amount, "
                           "jl.vat_rate, jl.vat_goods FROM temp.vat_check_vouchers c "
                           "LEFT JOIN vouchers v ON v.id = c.id LEFT JOIN journal_lines jl ON jl.voucher_id = v.id "
                           "ORDER BY c.id, jl.id");
    struct Current {
        qint64 id = -1;
        bool exists = false;
        QString no, type;
        std::optional<qint64> voided, adjusted;
        std::vector<LineIn> lines;
        std::map<qint64, QString> marks;
    } cur;
    const auto flush = [&] {
        if (cur.id < 0) return;
        Merged merged;
        std::optional<CodeChanged> code_changed;
        const bool header = take_kept(cur.id, merged, code_changed);
        if (!cur.exists) {
            out.mismatches.push_back({cur.id, QString(), QStringLiteral("dòng của sổ không còn chứng từ")});
            return;
        }
        const auto voided = cur.voided ? voided_rows.find(*cur.voided) : voided_rows.end();
        const QString what = differing_rows(cur.type, cur.voided, cur.adjusted, cur.lines,
                                            voided == voided_rows.end() ? nullptr : &voided->second, std::move(merged));
        if (!what.isEmpty()) {
            out.mismatches.push_back({cur.id, cur.no, what});
        } else if (header) {
            headers.push_back({cur.id, cur.no,
                               QStringLiteral("số, ký hiệu, ngày hóa đơn, kỳ kê khai hoặc đối tượng của sổ khác chứng "
                                              "từ, hoặc các dòng của chứng từ ghi mã số thuế khác nhau")});
        } else if (code_changed) {
            code_changed->voucher_no = cur.no;
            out.codes_changed.push_back(std::move(*code_changed));
        }
    };
    while (read.executeStep()) {
        const qint64 id = read.getColumn(0).getInt64();
        if (id != cur.id) {
            flush();
            cur.id = id;
            cur.exists = read.getColumn(1).getInt() != 0;
            cur.no = QString::fromUtf8(text_of(read, 2));
            cur.type = texts(text_of(read, 3));
            cur.voided = opt_id(read, 4);
            cur.adjusted = opt_id(read, 5);
            cur.lines.clear();
            cur.marks = marked.count(id) ? marks(conn, id) : std::map<qint64, QString>{};
        }
        if (read.getColumn(6).isNull()) continue;
        const auto mark = cur.marks.find(read.getColumn(6).getInt64());
        LineIn l{texts(text_of(read, 7)), texts(text_of(read, 8)), read.getColumn(9).getDouble(),
                 mark == cur.marks.end() ? QString() : mark->second};
        if (!read.getColumn(10).isNull()) {
            l.rate = texts(text_of(read, 10));
            l.base = read.getColumn(11).getDouble();
        }
        cur.lines.push_back(std::move(l));
    }
    flush();
    Merged rest;
    std::optional<CodeChanged> unused;
    take_kept(last, rest, unused);  // rows of no compared voucher (none) into the sums
    read.reset();
    kept.reset();
    db::exec(conn, QStringLiteral("DROP TABLE IF EXISTS temp.vat_check_vouchers"));
    out.summed = std::move(summed);
    return out;
}

}  // namespace

RowsChecked check_rows(db::Connection& conn, const LineMarks& marks) {
    // The vouchers in a few ranges of ids, each checked on a reader of its
    // own where the file allows it, the parts joined in id order.
    const db::Row span = db::query(conn, QStringLiteral("SELECT MIN(a), MAX(b) FROM (SELECT MIN(id) AS a, MAX(id) AS b "
                                                        "FROM vouchers UNION ALL SELECT MIN(voucher_id), "
                                                        "MAX(voucher_id) FROM vat_invoices)"))
                             .front();
    const qint64 lowest = span[0].isNull() ? 0 : span[0].toLongLong();
    const qint64 highest = span[1].isNull() ? 0 : span[1].toLongLong();
    const qint64 step = (highest - lowest) / db::READERS + 1;
    std::vector<PartChecked> parts(db::READERS);
    db::side_by_side(conn, db::READERS, [&](db::Connection& reader, int i) {
        const qint64 from = lowest + step * i;
        parts[static_cast<size_t>(i)] = check_part(reader, marks, from, std::min(highest, from + step - 1));
    });
    RowsChecked out;
    std::map<MonthKey, MonthSum> summed;
    for (PartChecked& part : parts) {
        out.mismatches.insert(out.mismatches.end(), part.mismatches.begin(), part.mismatches.end());
        out.codes_changed.insert(out.codes_changed.end(), part.codes_changed.begin(), part.codes_changed.end());
        for (const auto& [key, sum] : part.summed) {
            MonthSum& to = summed[key];
            to.goods += sum.goods;
            to.vat += sum.vat;
            to.rows += sum.rows;
        }
    }
    for (const PartChecked& part : parts)
        out.mismatches.insert(out.mismatches.end(), part.headers.begin(), part.headers.end());

    // The month totals as kept against the rows summed (exactly, as the
    // triggers add them), months with nothing left out.
    std::set<std::pair<QString, QString>> months;
    db::query_each(conn, QStringLiteral("SELECT side, month, kind, rate, goods, vat, rows FROM vat_month_totals"), {},
                   [&](const db::Row& r) {
                       const MonthSum sum{r.real("goods"), r.real("vat"), r.integer("rows")};
                       const MonthKey key{r.text("side").toStdString(), r.text("month").toStdString(),
                                          r.text("kind").toStdString(), r.text("rate").toStdString()};
                       const auto found = summed.find(key);
                       const bool empty = sum == MonthSum{};
                       if (found == summed.end() ? !empty : !(found->second == sum))
                           months.insert({r.text("month"), r.text("side")});
                       if (found != summed.end()) summed.erase(found);
                   });
    for (const auto& [key, sum] : summed)
        months.insert({QString::fromStdString(std::get<1>(key)), QString::fromStdString(std::get<0>(key))});
    out.months.assign(months.begin(), months.end());
    return out;
}

// ---------------------------------------------------------------- vouchers an older program wrote

std::optional<QString> record_unrecorded(db::Connection& conn, bool whole_file) {
    // The register is complete through the vouchers up to the mark; those
    // after it came since (their ids grow: AUTOINCREMENT), by this program
    // or by another one that opened the file without starting this one.
    const std::optional<QString> mark = db::get_setting(conn, QString::fromLatin1(COMPLETE_THROUGH_KEY));
    const qint64 through = whole_file || !mark ? 0 : mark->toLongLong();
    const qint64 last = db::scalar(conn, QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM vouchers")).toLongLong();
    // The vouchers the build reads (a VAT line, a recorded rate, or a
    // trading invoice's type) that have no row: of the whole file from the
    // account indexes, of those since the mark by their ids' key and each
    // one's lines (idx_lines_voucher).
    const QString since = QStringLiteral(
        "SELECT id FROM vouchers v WHERE v.id > ?1 AND (v.voucher_type IN ('HDBH', 'PNM', 'HBTL', 'GGHB', 'XTL', "
        "'GGHM') OR EXISTS (SELECT 1 FROM journal_lines jl WHERE jl.voucher_id = v.id AND (jl.vat_rate IS NOT NULL "
        "OR substr(jl.debit_account, 1, 3) = '133' OR substr(jl.credit_account, 1, 3) = '133' "
        "OR substr(jl.debit_account, 1, 4) = '3331' OR substr(jl.credit_account, 1, 4) = '3331')))");
    const std::vector<db::Row> missing =
        db::query(conn,
                  QStringLiteral("SELECT v.id, v.voucher_no FROM (%1) b CROSS JOIN vouchers v ON v.id = b.id "
                                 "WHERE v.id > ?1 AND v.voucher_type <> 'SDDK' AND NOT EXISTS (SELECT 1 FROM "
                                 "vat_invoices r WHERE r.voucher_id = v.id) ORDER BY v.id")
                      .arg(through == 0 ? QString::fromLatin1(VAT_VOUCHERS_SQL) : since),
                  {through});
    if (missing.empty() && mark == QString::number(last)) return std::nullopt;
    db::Tx tx(conn);
    QStringList written, locked;
    const QString lock = db::get_locked_until(conn).value_or(QString());
    for (const db::Row& v : missing) {
        const qint64 id = v.integer("id");
        rewrite(conn, {id});
        // A voucher whose lines give no row (an offset, a payment of the
        // tax) lacked nothing.
        const QVariant first =
            db::scalar(conn, QStringLiteral("SELECT MIN(period_date) FROM vat_invoices WHERE voucher_id = ?"), {id});
        if (first.isNull()) continue;
        const QString no = v.text("voucher_no");
        written << no;
        if (!lock.isEmpty() && first.toString() <= lock) locked << no;
        db::exec(conn,
                 QStringLiteral("INSERT INTO audit_log (action, table_name, record_id, summary, username) "
                                "VALUES ('UPDATE', 'vat_invoices', ?, ?, NULL)"),
                 {id, QStringLiteral("Khởi động: ghi sổ hóa đơn GTGT của chứng từ %1, có bút toán thuế GTGT nhưng "
                                     "chưa có trong sổ (do một phiên bản cũ hơn của phần mềm ghi).")
                          .arg(no)});
    }
    db::set_setting(conn, QString::fromLatin1(COMPLETE_THROUGH_KEY), QString::number(last));
    tx.commit();
    if (written.isEmpty()) return std::nullopt;
    const auto named = [](const QStringList& numbers) {
        QString text = numbers.mid(0, 20).join(QStringLiteral(", "));
        if (numbers.size() > 20) text += QStringLiteral(" và %1 chứng từ khác").arg(numbers.size() - 20);
        return text;
    };
    QString text = QStringLiteral(
                       "Có %1 chứng từ có bút toán thuế GTGT nhưng chưa có trong sổ hóa đơn GTGT (do một "
                       "phiên bản cũ hơn của phần mềm ghi vào tệp dữ liệu này): %2. Phần mềm đã ghi sổ hóa "
                       "đơn cho các chứng từ này từ bút toán của chúng, như chức năng \"Lập lại sổ hóa đơn "
                       "GTGT từ bút toán\"; bảng kê và tờ khai thuế GTGT nay có các chứng từ này. Hãy xem "
                       "lại thuế suất của chúng trên bảng kê.")
                       .arg(written.size())
                       .arg(named(written));
    if (!locked.isEmpty())
        text += QStringLiteral(
                    " Các chứng từ %1 thuộc kỳ đã khóa sổ: tờ khai đã lưu của kỳ đó giữ nguyên; màn hình "
                    "kê khai cho biết kỳ nào cần khai bổ sung.")
                    .arg(named(locked));
    return text;
}

// ---------------------------------------------------------------- mending

Mended mend(db::Connection& conn, const LineMarks& marks, const db::ProgressReport& report) {
    db::Tx tx(conn);
    Mended out;
    // Rows whose voucher has gone without them (the schema's cascade off).
    out.stray_rows = db::exec(conn, QStringLiteral("DELETE FROM vat_invoices WHERE voucher_id NOT IN "
                                                   "(SELECT id FROM vouchers)"));
    // The month totals from the rows, before the months are compared.
    db::exec(conn, QStringLiteral("DELETE FROM vat_month_totals"));
    db::exec(conn, QStringLiteral("INSERT INTO vat_month_totals (side, month, kind, rate, goods, vat, rows) "
                                  "SELECT side, substr(period_date, 1, 7), kind, rate, TOTAL(goods), TOTAL(vat), "
                                  "COUNT(*) FROM vat_invoices GROUP BY 1, 2, 3, 4"));
    // The vouchers that differ, and those the build reads that have no row.
    std::set<qint64> named;
    for (const Difference& d : differences(conn)) named.insert(d.voucher_id);
    for (const Mismatch& m : mismatches(conn, marks)) named.insert(m.voucher_id);
    std::set<qint64> ids = named;
    make_build_vouchers(conn);
    db::query_each(conn,
                   QStringLiteral("SELECT b.id FROM temp.vat_build_vouchers b WHERE NOT EXISTS "
                                  "(SELECT 1 FROM vat_invoices r WHERE r.voucher_id = b.id)"),
                   {}, [&ids](const db::Row& r) { ids.insert(r.integer("id")); });
    db::exec(conn, QStringLiteral("DROP TABLE IF EXISTS temp.vat_build_vouchers"));

    struct Voucher {
        qint64 id = 0;
        QString no, type;
        std::optional<qint64> voided;
    };
    std::vector<Voucher> plain, voids;
    for (const qint64 id : ids) {
        const auto v = db::query_one(
            conn, QStringLiteral("SELECT voucher_no, voucher_type, voided_voucher_id FROM vouchers WHERE id = ?"),
            {id});
        if (!v || v->text("voucher_type") == OPENING_TYPE) continue;
        Voucher voucher{id, v->text("voucher_no"), v->text("voucher_type"), v->opt_integer("voided_voucher_id")};
        (voucher.voided ? voids : plain).push_back(std::move(voucher));
    }
    const qint64 total = static_cast<qint64>(plain.size() + voids.size());
    const db::ProgressReport tell = total > 0 ? report : db::ProgressReport{};
    if (tell) tell({MENDING_TEXT, 0, total, QStringLiteral("chứng từ")});
    qint64 done = 0;
    std::set<qint64> mended;
    std::map<qint64, QString> numbers;
    const auto write_again = [&](const Voucher& v, const std::function<void()>& write) {
        write();
        const bool any =
            db::scalar(conn, QStringLiteral("SELECT EXISTS (SELECT 1 FROM vat_invoices WHERE voucher_id = ?)"), {v.id})
                .toBool();
        // A voucher without a row whose lines give none (a payment of the
        // tax, an offset) is no repair.
        if (any || named.count(v.id)) mended.insert(v.id);
        if (tell && ++done % 1024 == 0) tell({MENDING_TEXT, done, total, QStringLiteral("chứng từ")});
    };
    for (const std::vector<Voucher>* part : {&plain, &voids})
        for (const Voucher& v : *part) write_again(v, [&] { rewrite(conn, {v.id}, marks); });
    for (const std::vector<Voucher>* part : {&plain, &voids})
        for (const Voucher& v : *part)
            if (mended.count(v.id)) numbers[v.id] = v.no;
    for (const auto& [id, no] : numbers) out.vouchers << no;
    if (tell) tell({MENDING_TEXT, total, total, QStringLiteral("chứng từ")});
    tx.commit();
    return out;
}

// ---------------------------------------------------------------- periods

namespace {

void add_sum(Sums& sums, const db::Row& r) {
    Sum& s = sums[{side_of(r.text("side")), kind_of(r.text("kind")), r.text("rate")}];
    s.goods += r.real("goods");
    s.vat += r.real("vat");
}

QString month_of(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM")); }

// The whole months of [from, to] and the day ranges of its part-months.
struct MonthCut {
    QString first_month, last_month;  // empty range when first > last
    std::vector<std::pair<QString, QString>> days;
};

MonthCut cut(const QString& from, const QString& to) {
    MonthCut c;
    const QDate f = QDate::fromString(from, Qt::ISODate);
    const QDate t = QDate::fromString(to, Qt::ISODate);
    if (!f.isValid() || !t.isValid() || f > t) {
        c.first_month = QStringLiteral("9999-99");
        c.last_month = QStringLiteral("0000-00");
        if (from <= to) c.days.emplace_back(from, to);
        return c;
    }
    const QDate first_whole = f.day() == 1 ? f : QDate(f.year(), f.month(), 1).addMonths(1);
    const QDate after_last_whole = t.addDays(1).day() == 1 ? t.addDays(1) : QDate(t.year(), t.month(), 1);
    if (first_whole >= after_last_whole) {
        c.first_month = QStringLiteral("9999-99");
        c.last_month = QStringLiteral("0000-00");
        c.days.emplace_back(from, to);
        return c;
    }
    c.first_month = month_of(first_whole);
    c.last_month = month_of(after_last_whole.addMonths(-1));
    if (f < first_whole) c.days.emplace_back(from, first_whole.addDays(-1).toString(Qt::ISODate));
    if (after_last_whole <= t) c.days.emplace_back(after_last_whole.toString(Qt::ISODate), to);
    return c;
}

// Goods and VAT that round to nothing.
bool is_nothing(const Sum& sum) { return std::fabs(sum.goods) < 0.5 && std::fabs(sum.vat) < 0.5; }

}  // namespace

Sums sums(db::Connection& conn, const QString& from, const QString& to) {
    Sums out;
    const MonthCut c = cut(from, to);
    db::query_each(conn,
                   QStringLiteral("SELECT side, kind, rate, TOTAL(goods) AS goods, TOTAL(vat) AS vat "
                                  "FROM vat_month_totals WHERE month BETWEEN ? AND ? GROUP BY side, kind, rate"),
                   {c.first_month, c.last_month}, [&out](const db::Row& r) { add_sum(out, r); });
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
    d.carried_in = vat_filing::carried_credit(conn, from, to, chain);
    const double due = d.output - d.input - d.carried_in + d.increase - d.decrease;
    d.payable = due > 0 ? due : 0.0;
    d.carried_out = due < 0 ? 0.0 - due : 0.0;
    return d;
}

// ---------------------------------------------------------------- declaration lines

std::vector<DeclarationLine> declaration_lines(const Declaration& d) {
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

bool same_figures(const Declaration& a, const Declaration& b) {
    const auto near = [](double x, double y) { return std::fabs(x - y) < 0.5; };
    if (!near(a.output, b.output) || !near(a.input, b.input) || !near(a.input_goods, b.input_goods) ||
        !near(a.carried_in, b.carried_in) || !near(a.increase, b.increase) || !near(a.decrease, b.decrease) ||
        !near(a.payable, b.payable) || !near(a.carried_out, b.carried_out))
        return false;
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
    if (period.quarter) return QStringLiteral("quý %1/%2").arg((from.month() - 1) / 3 + 1).arg(from.year());
    return from.toString(QStringLiteral("MM/yyyy"));
}

std::vector<Period> periods_between(const QString& first_month, const QString& after, const QString& through) {
    std::vector<Period> out;
    const QDate first = QDate::fromString(first_month + QStringLiteral("-01"), Qt::ISODate);
    const QDate last = QDate::fromString(through, Qt::ISODate);
    if (!first.isValid() || !last.isValid()) return out;
    for (const int months : {1, 3}) {
        QDate from = months == 1 ? first : QDate(first.year(), (first.month() - 1) / 3 * 3 + 1, 1);
        for (;; from = from.addMonths(months)) {
            const QDate to = from.addMonths(months).addDays(-1);
            if (to > last) break;
            const QString end = to.toString(Qt::ISODate);
            if (after.isEmpty() || end > after) out.push_back({from.toString(Qt::ISODate), end, months == 3});
        }
    }
    return out;
}

QString first_register_month(db::Connection& conn) {
    return db::scalar(conn, QStringLiteral("SELECT MIN(month) FROM vat_month_totals WHERE rows <> 0")).toString();
}

std::optional<Filed> filed_declaration(db::Connection& conn, const QString& from, const QString& to) {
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
    db::Tx tx(conn);
    db::exec(
        conn,
        QStringLiteral("INSERT INTO vat_filed_declarations (period_from, period_to, months, revision, source, "
                       "lock_date, carried_in, input_goods, input, output, increase, decrease, payable, "
                       "carried_out) SELECT ?1, ?2, ?3, COALESCE(MAX(revision), 0) + 1, ?4, ?5, ?6, ?7, ?8, ?9, "
                       "?10, ?11, ?12, ?13 FROM vat_filed_declarations WHERE period_from = ?1 AND period_to = ?2"),
        {period.from, period.to, period.quarter ? 3 : 1, source, lock_date, figures.carried_in, figures.input_goods,
         figures.input, figures.output, figures.increase, figures.decrease, figures.payable, figures.carried_out});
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
        if (filed && same_figures(filed->figures, books)) continue;
        const qint64 id = file_declaration(conn, p, books, FILED_ON_LOCK, through);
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
    return file_locked_periods(conn, after, through);
}

// ---------------------------------------------------------------- agreement with the journal

namespace {

// The VAT a voucher's lines move through invoices, per side (0 output, 1
// input), as the register reads them; a void as the negation of what it
// reverses.
struct VoucherLines {
    qint64 id = -1;
    QString no, month, type;
    bool reversed = false;
    std::vector<LineIn> lines;
};

void add_read(const VoucherLines& v, std::map<std::pair<qint64, int>, double>& out) {
    for (const Row& row : read_lines(v.type, v.lines))
        out[{v.id, row.side == Side::input ? 1 : 0}] += v.reversed ? 0.0 - row.vat : row.vat;
}

// Streams the vouchers of `ids_sql` (a statement giving voucher ids, with
// `params`) with their lines, in id order.
void each_voucher_lines(db::Connection& conn, const QString& ids_sql, const db::Params& params,
                        const std::function<void(const VoucherLines&)>& take) {
    VoucherLines v;
    const auto flush = [&] {
        if (v.id >= 0) take(v);
        v.lines.clear();
    };
    db::query_each(
        conn,
        QStringLiteral("SELECT v.id, v.voucher_no, v.voucher_date, v.voucher_type, v.voided_voucher_id, "
                       "(SELECT o.voucher_type FROM vouchers o WHERE o.id = v.voided_voucher_id) AS voided_type, "
                       "jl.debit_account, jl.credit_account, jl.amount "
                       "FROM (%1) x CROSS JOIN vouchers v ON v.id = x.id "
                       "JOIN journal_lines jl ON jl.voucher_id = v.id ORDER BY v.id, jl.id")
            .arg(ids_sql),
        params, [&](const db::Row& r) {
            const qint64 id = r.integer("id");
            if (id != v.id) {
                flush();
                v.id = id;
                v.no = r.text("voucher_no");
                v.month = r.text("voucher_date").left(7);
                v.reversed = !r.is_null("voided_voucher_id");
                v.type = v.reversed ? r.text("voided_type") : r.text("voucher_type");
            }
            // A void's lines swapped back are the lines it reverses.
            if (v.reversed)
                v.lines.push_back({r.text("credit_account"), r.text("debit_account"), r.real("amount")});
            else
                v.lines.push_back({r.text("debit_account"), r.text("credit_account"), r.real("amount")});
        });
    flush();
}

// The vouchers with a line on 133 or 3331 (sub-accounts included) dated in
// [?1, ?2], from the account indexes.
const char* const VAT_VOUCHERS_OF_DAYS_SQL =
    "SELECT voucher_id AS id FROM journal_lines INDEXED BY idx_lines_debit_voucher "
    "WHERE debit_account >= '133' AND debit_account < '134' AND line_date BETWEEN ?1 AND ?2 "
    "UNION SELECT voucher_id FROM journal_lines INDEXED BY idx_lines_credit_voucher "
    "WHERE credit_account >= '133' AND credit_account < '134' AND line_date BETWEEN ?1 AND ?2 "
    "UNION SELECT voucher_id FROM journal_lines INDEXED BY idx_lines_debit_voucher "
    "WHERE debit_account >= '3331' AND debit_account < '3332' AND line_date BETWEEN ?1 AND ?2 "
    "UNION SELECT voucher_id FROM journal_lines INDEXED BY idx_lines_credit_voucher "
    "WHERE credit_account >= '3331' AND credit_account < '3332' AND line_date BETWEEN ?1 AND ?2 "
    "UNION SELECT id FROM vouchers WHERE voucher_type IN ('HDBH', 'PNM', 'HBTL', 'GGHB', 'XTL', 'GGHM') "
    "AND voucher_date BETWEEN ?1 AND ?2";

// The few vouchers whose VAT the month totals of the accounts cannot tell
// apart: those taking VAT off 133 or debiting 3331 (returns, write-offs,
// offsets, payments of the tax), the openings and the voids.
const char* const SPECIAL_VOUCHERS_SQL =
    "SELECT voucher_id AS id FROM journal_lines INDEXED BY idx_lines_credit_voucher "
    "WHERE credit_account >= '133' AND credit_account < '134' "
    "UNION SELECT voucher_id FROM journal_lines INDEXED BY idx_lines_debit_voucher "
    "WHERE debit_account >= '3331' AND debit_account < '3332' "
    "UNION SELECT id FROM vouchers WHERE voucher_type = 'SDDK' "
    "UNION SELECT id FROM vouchers WHERE voided_voucher_id IS NOT NULL";

// What a line adds to the VAT accounts' movement of a side, as the month
// totals count it: input 133 debits less credits, output 3331 credits less
// debits (33312 aside).
double raw_movement(const LineIn& l, int side) {
    if (side == 1) return (is_input_vat(l.debit) ? l.amount : 0.0) - (is_input_vat(l.credit) ? l.amount : 0.0);
    return (is_output_vat(l.credit) ? l.amount : 0.0) - (is_output_vat(l.debit) ? l.amount : 0.0);
}

}  // namespace

std::vector<Difference> differences(db::Connection& conn) {
    // Per month and side, first from totals alone: the register's month
    // totals against the VAT accounts' month totals, corrected by the few
    // vouchers whose lines the totals cannot tell apart.
    std::map<std::pair<QString, int>, double> kept, moved;
    db::query_each(conn,
                   QStringLiteral("SELECT month, side, TOTAL(vat) AS vat FROM vat_month_totals GROUP BY month, side"),
                   {}, [&kept](const db::Row& r) {
                       kept[{r.text("month"), r.text("side") == QLatin1String("input") ? 1 : 0}] += r.real("vat");
                   });
    db::query_each(
        conn,
        QStringLiteral("SELECT account, month, debit, credit FROM account_month_totals "
                       "WHERE (account >= '133' AND account < '134') OR (account >= '3331' AND account < '3332')"),
        {}, [&moved](const db::Row& r) {
            const QString account = r.text("account");
            if (is_input_vat(account))
                moved[{r.text("month"), 1}] += r.real("debit") - r.real("credit");
            else if (is_output_vat(account))
                moved[{r.text("month"), 0}] += r.real("credit") - r.real("debit");
        });
    each_voucher_lines(conn, QString::fromLatin1(SPECIAL_VOUCHERS_SQL), {}, [&moved](const VoucherLines& v) {
        std::map<std::pair<qint64, int>, double> read;
        if (v.type != OPENING_TYPE) add_read(v, read);
        for (int side = 0; side < 2; ++side) {
            double raw = 0;
            for (const LineIn& l : v.lines) raw += raw_movement(l, side);
            // A void's lines were swapped back: the accounts moved the other way.
            if (v.reversed) raw = 0.0 - raw;
            const auto found = read.find({v.id, side});
            moved[{v.month, side}] += (found == read.end() ? 0.0 : found->second) - raw;
        }
    });
    std::set<QString> months;
    for (const auto& [key, vat] : kept)
        if (std::fabs(vat - (moved.count(key) ? moved.at(key) : 0.0)) >= 0.5) months.insert(key.first);
    for (const auto& [key, vat] : moved)
        if (std::fabs(vat - (kept.count(key) ? kept.at(key) : 0.0)) >= 0.5) months.insert(key.first);

    // Then, in each month that differs, voucher by voucher.
    std::vector<Difference> out;
    for (const QString& month : months) {
        const QDate first = QDate::fromString(month + QStringLiteral("-01"), Qt::ISODate);
        if (!first.isValid()) continue;
        const QString from = first.toString(Qt::ISODate), to = first.addMonths(1).addDays(-1).toString(Qt::ISODate);
        std::map<std::pair<qint64, int>, double> recorded, journal;
        QHash<qint64, QString> numbers;
        // The register's rows of the vouchers dated in the month.
        db::query_each(
            conn,
            QStringLiteral("SELECT r.voucher_id, r.side, TOTAL(r.vat) AS vat, v.voucher_no FROM vouchers v "
                           "INDEXED BY idx_vouchers_date JOIN vat_invoices r ON r.voucher_id = v.id "
                           "WHERE v.voucher_date BETWEEN ? AND ? GROUP BY r.voucher_id, r.side"),
            {from, to}, [&](const db::Row& r) {
                recorded[{r.integer("voucher_id"), r.text("side") == QLatin1String("input") ? 1 : 0}] += r.real("vat");
                numbers.insert(r.integer("voucher_id"), r.text("voucher_no"));
            });
        each_voucher_lines(conn, QString::fromLatin1(VAT_VOUCHERS_OF_DAYS_SQL), {from, to}, [&](const VoucherLines& v) {
            if (v.type == OPENING_TYPE) return;
            add_read(v, journal);
            numbers.insert(v.id, v.no);
        });
        std::set<std::pair<qint64, int>> keys;
        for (const auto& [k, v] : recorded) keys.insert(k);
        for (const auto& [k, v] : journal) keys.insert(k);
        for (const auto& key : keys) {
            const double a = recorded.count(key) ? recorded.at(key) : 0.0;
            const double b = journal.count(key) ? journal.at(key) : 0.0;
            if (std::fabs(a - b) < 0.5) continue;
            out.push_back({month, key.first, numbers.value(key.first),
                           key.second ? QStringLiteral("input") : QStringLiteral("output"), a, b});
        }
    }
    std::sort(out.begin(), out.end(), [](const Difference& x, const Difference& y) {
        return std::tie(x.month, x.side, x.voucher_no) < std::tie(y.month, y.side, y.voucher_no);
    });
    return out;
}

}  // namespace vat_invoices
