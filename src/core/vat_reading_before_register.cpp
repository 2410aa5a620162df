// The VAT declaration as the journal lines read before the register.
#include "core/vat_reading_before_register.h"

#include "core/vat_invoices_reading.h"

#include <QDate>

#include <algorithm>
#include <optional>
#include <vector>

namespace vat_before_register {
namespace {

// Turns journal lines into VAT sums per month, then folds those months into a declaration. read
// streams the lines in voucher order, gathers one voucher at a time and passes it to ordinary and
// adjustment for each side, or to signed_rows with the sign turned when it is a void. add books
// the resulting rows in the month of the voucher's date. declaration works on the finished Reading
// alone, without the database, so one Reading can answer for several periods if it was read
// through the end of the latest.
struct Line {
    QString debit, credit;
    double amount = 0;
};

// Collects the voucher that read is going through; id -1 means that none has been started, and
// voided holds the id of the voucher that this one cancels.
struct Voucher {
    qint64 id = -1;
    QString type, date;
    std::optional<qint64> voided;
    std::vector<Line> lines;
};

// One side of that reading.
struct Side {
    bool output = false;
    QString vat_account;  // 3331 or 1331
    QStringList adjustment_types;
};

const Side OUTPUT{true, QStringLiteral("3331"), {QStringLiteral("HBTL"), QStringLiteral("GGHB")}};
const Side INPUT{false, QStringLiteral("1331"), {QStringLiteral("XTL"), QStringLiteral("GGHM")}};

// The rates of its pairing, VAT that no goods carry at 0 %.
std::map<int, vat_invoices::Sum> paired(const std::vector<vat_invoices::Amount>& amounts) {
    std::map<int, vat_invoices::Sum> out;
    for (const auto& [rate, sum] : vat_invoices::pair_rates(amounts)) {
        // Summed rather than assigned, because a negative rate and a true 0 share this key: {-1:
        // VAT 500} and {0: goods 1000} become one row at 0 with goods 1000 and VAT 500.
        vat_invoices::Sum& s = out[rate < 0 ? 0 : rate];
        s.goods += sum.goods;
        s.vat += sum.vat;
    }
    return out;
}

// An ordinary voucher's rows on the side: none without a VAT line of it.
std::map<int, vat_invoices::Sum> ordinary(const Side& side, const std::vector<Line>& lines) {
    std::vector<vat_invoices::Amount> amounts;
    bool has_vat = false;
    for (const Line& l : lines) {
        const bool vat = side.output ? l.credit == side.vat_account : l.debit == side.vat_account;
        // The sides differ here: output takes only credits of 511 and 515 as goods, while input
        // takes each line that does not debit 1331, so the order and content of the other lines
        // matter to the pairing.
        const bool goods = side.output ? (l.credit == QLatin1String("511") || l.credit == QLatin1String("515")) : !vat;
        if (vat) has_vat = true;
        if (vat || goods) amounts.push_back({vat, l.amount});
    }
    if (!has_vat) return {};
    return paired(amounts);
}

// A return's or a reduction's rows on the side, negated: its VAT taken off
// against the first counter-account in text order, with its other lines
// against that account.
std::map<int, vat_invoices::Sum> adjustment(const Side& side, const std::vector<Line>& lines) {
    // An adjustment has its VAT in the column opposite to the one ordinary looks at: a sales
    // return debits 3331, a purchase return credits 1331. The counter-account is then the other
    // column of the same line.
    const auto vat_of = [&side](const Line& l) { return side.output ? l.debit : l.credit; };
    const auto counter_of = [&side](const Line& l) { return side.output ? l.credit : l.debit; };
    std::optional<QString> counter;
    for (const Line& l : lines)
        if (vat_of(l) == side.vat_account && (!counter || counter_of(l) < *counter)) counter = counter_of(l);
    if (!counter) return {};
    std::vector<vat_invoices::Amount> amounts;
    double vat = 0;
    for (const Line& l : lines) {
        // With VAT lines against 131 and 111, the counter is 111, since text order puts it first;
        // lines against 131 are then left out, their VAT included.
        if (counter_of(l) != *counter) continue;
        const bool is_vat = vat_of(l) == side.vat_account;
        if (is_vat) vat += l.amount;
        amounts.push_back({is_vat, l.amount});
    }
    // VAT lines that cancel out to exactly zero give no rows, even if goods stand beside them.
    if (vat == 0) return {};
    std::map<int, vat_invoices::Sum> rows = paired(amounts);
    for (auto& [rate, sum] : rows) {
        // Subtracting from 0.0 keeps a zero sum a plain zero, where a unary minus would give
        // negative zero.
        sum.goods = 0.0 - sum.goods;
        sum.vat = 0.0 - sum.vat;
    }
    return rows;
}

// A voucher's rows on the side, as that listing signed them.
std::map<int, vat_invoices::Sum> signed_rows(const Side& side, const QString& type, const std::vector<Line>& lines) {
    if (side.adjustment_types.contains(type)) return adjustment(side, lines);
    return ordinary(side, lines);
}

// Output is kept per rate, but input is pooled in one sum, so the rate of an input row is dropped
// here. A sign of -1 takes the rows off again for a void.
void add(Month& month, const Side& side, const std::map<int, vat_invoices::Sum>& rows, double sign) {
    for (const auto& [rate, sum] : rows) {
        vat_invoices::Sum& to = side.output ? month.output[rate] : month.input;
        to.goods += sign * sum.goods;
        to.vat += sign * sum.vat;
    }
}

// The order by id matters: the pairing of VAT with goods depends on the sequence in which the
// lines were written.
std::vector<Line> lines_of(db::Connection& conn, qint64 voucher_id) {
    std::vector<Line> lines;
    db::query_each(
        conn,
        QStringLiteral("SELECT debit_account, credit_account, amount FROM journal_lines WHERE voucher_id = ? "
                       "ORDER BY id"),
        {voucher_id}, [&lines](const db::Row& r) {
            lines.push_back({r.text("debit_account"), r.text("credit_account"), r.real("amount")});
        });
    return lines;
}

}  // namespace

Reading read(db::Connection& conn, const QString& through) {
    Reading reading;
    // TOTAL gives 0.0 rather than NULL when no opening exists. Debits of 500 and credits of 200 on
    // 1331 give 300; the date limit in through does not apply to it.
    reading.opening =
        db::scalar(conn, QStringLiteral("SELECT TOTAL(CASE WHEN jl.debit_account = '1331' THEN jl.amount ELSE "
                                        "-jl.amount END) FROM vouchers v JOIN journal_lines jl ON jl.voucher_id = v.id "
                                        "WHERE v.voucher_type = 'SDDK' AND (jl.debit_account = '1331' OR "
                                        "jl.credit_account = '1331')"))
            .toDouble();
    Voucher v;
    const auto flush = [&] {
        // The first row of the query also triggers a flush, before a voucher has been gathered.
        if (v.id < 0) return;
        Month& month = reading.months[v.date.left(7)];
        if (v.voided) {
            // The voided voucher's rows negated, in the void's period.
            const auto voided =
                db::query_one(conn, QStringLiteral("SELECT voucher_type FROM vouchers WHERE id = ?"), {*v.voided});
            // Openings are not booked in the months, so a void of one must not take anything off
            // them either.
            if (voided && voided->text("voucher_type") != QLatin1String("SDDK")) {
                // The voided voucher's own lines are fetched; the lines gathered for the void
                // itself play no part in its rows.
                const std::vector<Line> lines = lines_of(conn, *v.voided);
                for (const Side* side : {&OUTPUT, &INPUT})
                    add(month, *side, signed_rows(*side, voided->text("voucher_type"), lines), -1.0);
            }
        } else {
            for (const Side* side : {&OUTPUT, &INPUT}) {
                // ordinary and adjustment look for VAT in opposite columns, so a sales return that
                // only debits 3331 gets nothing from the first call and its negative rows from the
                // second.
                add(month, *side, ordinary(*side, v.lines), 1.0);
                if (side->adjustment_types.contains(v.type)) add(month, *side, adjustment(*side, v.lines), 1.0);
            }
        }
        v.lines.clear();
    };
    // The vouchers with a line on 3331 or 1331 themselves, and the voids.
    db::query_each(conn,
                   QStringLiteral("SELECT v.id, v.voucher_type, v.voucher_date, v.voided_voucher_id, jl.debit_account, "
                                  "jl.credit_account, jl.amount FROM vouchers v JOIN journal_lines jl ON "
                                  "jl.voucher_id = v.id WHERE v.voucher_type <> 'SDDK' AND v.voucher_date <= ?1 AND "
                                  "(v.voided_voucher_id IS NOT NULL OR v.id IN (SELECT voucher_id FROM journal_lines "
                                  "WHERE debit_account IN ('3331', '1331') UNION SELECT voucher_id FROM journal_lines "
                                  "WHERE credit_account IN ('3331', '1331'))) ORDER BY v.id, jl.id"),
                   {through}, [&](const db::Row& r) {
                       const qint64 id = r.integer("id");
                       // The query sorts by voucher and then by line, so a new id means that the
                       // previous voucher is complete.
                       if (id != v.id) {
                           flush();
                           v.id = id;
                           v.type = r.text("voucher_type");
                           v.date = r.text("voucher_date");
                           v.voided = r.opt_integer("voided_voucher_id");
                       }
                       v.lines.push_back({r.text("debit_account"), r.text("credit_account"), r.real("amount")});
                   });
    // The last voucher has no following row to trigger its flush.
    flush();
    return reading;
}

QString first_month(const Reading& reading) {
    // The map is sorted by "yyyy-MM" text, which is also order in time, so the first key is the
    // earliest month.
    return reading.months.empty() ? QString() : reading.months.begin()->first;
}

vat_invoices::Declaration declaration(const Reading& reading, const vat_invoices::Period& period) {
    vat_invoices::Declaration d;
    const QString from = period.from.left(7), to = period.to.left(7);
    // Output less input VAT per period of the same length before this one.
    const int length = period.quarter ? 3 : 1;
    std::map<QString, std::pair<double, double>> before;  // period start: output, input
    for (const auto& [month, m] : reading.months) {
        double output = 0;
        for (const auto& [rate, sum] : m.output) output += sum.vat;
        if (month < from) {
            const QDate day = QDate::fromString(month + QStringLiteral("-01"), Qt::ISODate);
            // Integer division finds the first month of the period: for May and length 3, (5 - 1)
            // / 3 * 3 + 1 = 4, so April; with length 1 the month stays itself.
            const QString start = QDate(day.year(), (day.month() - 1) / length * length + 1, 1).toString(Qt::ISODate);
            before[start].first += output;
            before[start].second += m.input.vat;
        } else if (month <= to) {
            d.output += output;
            d.input += m.input.vat;
            d.input_goods += m.input.goods;
            for (const auto& [rate, sum] : m.output) {
                vat_invoices::Sum& s = d.output_by_rate[QString::number(rate)];
                s.goods += sum.goods;
                s.vat += sum.vat;
            }
        }
    }
    d.carried_in = std::max(0.0, reading.opening);
    // The floor at zero applies after each period, so VAT due in one never reduces a later credit.
    // From an opening of 50, a period with input 30 and output 100 leaves 0, and a next one with
    // input 40 and output 10 leaves 30. This needs the periods in time order, which the ISO keys
    // of the map give.
    for (const auto& [start, vat] : before) d.carried_in = std::max(0.0, d.carried_in + vat.second - vat.first);
    // Output 100, input 60 and 50 carried in give -10: nothing payable and 10 carried out. At most
    // one of the two results is above zero.
    const double due = d.output - d.input - d.carried_in;
    d.payable = due > 0 ? due : 0.0;
    d.carried_out = due < 0 ? 0.0 - due : 0.0;
    return d;
}

}  // namespace vat_before_register
