// The reading of a voucher's lines into the rows of the register of VAT
// invoices.
#include "core/vat_invoices_reading.h"

#include "core/amount_split.h"
#include "core/vat_invoices_internal.h"

#include <algorithm>
#include <cmath>

namespace vat_invoices {

using internal::OPENING_TYPE;

namespace {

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

}  // namespace vat_invoices
