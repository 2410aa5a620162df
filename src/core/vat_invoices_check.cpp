// The check of the register of VAT invoices against the vouchers.
#include "core/vat_invoices_check.h"

#include "core/numtext.h"
#include "core/side_by_side.h"
#include "core/vat_invoices_internal.h"

#include <SQLiteCpp/Statement.h>

#include <QDate>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <unordered_map>

namespace vat_invoices {

using internal::invoice_date_sql;
using internal::invoice_no_sql;
using internal::OPENING_TYPE;
using internal::period_date_sql;
using internal::VAT_VOUCHERS_SQL;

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

// What one voucher's register rows differ in from what its records say, as
// mismatches names it; empty where they agree. `lines` are the voucher's
// stored lines with their marks; `voided` the rows of the voucher a void
// voids; `adjusted_gone` an adjusting invoice whose invoice is no longer in
// the books (deleted after its void), which its rows then name no more
// (vat_invoices.related_voucher_id, ON DELETE SET NULL).
QString differing_rows(const QString& type, std::optional<qint64> voided, std::optional<qint64> adjusted,
                       bool adjusted_gone, const std::vector<LineIn>& lines, const Merged* voided_rows, Merged kept) {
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
            merge_into(expected, side_text(row.side), kind_text(row.kind), row.rate,
                       adjusted_gone && row.related_voucher_id == adjusted ? std::nullopt : row.related_voucher_id,
                       as_stored_signed(row.goods), as_stored_signed(row.vat));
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
                           "jl.vat_rate, jl.vat_goods, v.adjusted_voucher_id IS NOT NULL AND NOT EXISTS (SELECT 1 "
                           "FROM vouchers a WHERE a.id = v.adjusted_voucher_id) FROM temp.vat_check_vouchers c "
                           "LEFT JOIN vouchers v ON v.id = c.id LEFT JOIN journal_lines jl ON jl.voucher_id = v.id "
                           "ORDER BY c.id, jl.id");
    struct Current {
        qint64 id = -1;
        bool exists = false;
        QString no, type;
        std::optional<qint64> voided, adjusted;
        bool adjusted_gone = false;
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
        const QString what = differing_rows(cur.type, cur.voided, cur.adjusted, cur.adjusted_gone, cur.lines,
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
            cur.adjusted_gone = read.getColumn(12).getInt() != 0;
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
