/*
 * Finds partners that stand in debt both ways and posts the vouchers that clear one debt against
 * the other. Every balance comes from one helper, which folds the period totals into a receivable
 * and payable pair per partner. The search joins those pairs to the partner records by tax code
 * and only reads. The posting reads the balances again inside its own transaction, so an amount
 * taken from an earlier candidate is still held against the books of the posting date.
 */
#include "ledger/debt_offset.h"

#include "core/errors.h"
#include "core/numtext.h"
#include "core/period_totals.h"
#include "ledger/voucher_approval.h"

#include <QHash>

#include <algorithm>
#include <map>

namespace debt_offset {

namespace {

// Each partner's receivable (131 and sub-accounts, debit minus credit) and
// payable (331 and sub-accounts, credit minus debit) as of the date, from
// the month totals per partner and the lines of the date's month.
std::map<qint64, std::pair<double, double>> partner_debts(db::Connection& conn, const QString& as_of_date,
                                                          qint64 partner_id = 0) {
    // The second part of each key is the partner id. Several keys may name one partner, hence the
    // adding up, and a partner found on one side only keeps 0 on the other.
    std::map<qint64, std::pair<double, double>> out;
    for (const auto& [key, sides] : period_totals::partner_sides(conn, QString(), as_of_date, QStringLiteral("131"),
                                                                 QStringLiteral("132"), partner_id))
        out[key.second].first += sides.debit - sides.credit;
    // The sign is turned here so that a debt we owe is positive: credits of 100 and debits of 30
    // give 70. A negative figure on either side means the balance stands the other way.
    for (const auto& [key, sides] : period_totals::partner_sides(conn, QString(), as_of_date, QStringLiteral("331"),
                                                                 QStringLiteral("332"), partner_id))
        out[key.second].second += sides.credit - sides.debit;
    return out;
}

QString amount_text(double v) { return numtext::money(v) + QStringLiteral("đ"); }

}  // namespace

std::vector<OffsetCandidate> find_partners_with_both_debts(db::Connection& conn, const QString& as_of_date) {
    struct Record {
        qint64 id;
        QString name;
        double receivable, payable;
    };
    QStringList order;  // tax codes by their first kept record
    QHash<QString, std::vector<Record>> groups;
    const auto debts = partner_debts(conn, as_of_date);
    db::query_each(
        conn,
        QStringLiteral("SELECT id, name, tax_code FROM partners "
                       "WHERE tax_code IS NOT NULL AND tax_code <> '' ORDER BY id"),
        {}, [&](const db::Row& r) {
            const auto found = debts.find(r.integer(QStringLiteral("id")));
            if (found == debts.end()) return;
            const Record rec{found->first, r.text(QStringLiteral("name")), found->second.first, found->second.second};
            // One positive side is enough to stay: a record with receivable 0 and payable 50 may
            // still pair with another record of the same tax code.
            if (rec.receivable <= 0 && rec.payable <= 0) return;
            const QString tax_code = r.text(QStringLiteral("tax_code"));
            auto& group = groups[tax_code];
            // The hash keeps no usable order, so the list remembers it. The test must come before
            // the push, while an empty group still means a new tax code.
            if (group.empty()) order << tax_code;
            group.push_back(rec);
        });
    std::vector<OffsetCandidate> out;
    for (const QString& tax_code : order) {
        const auto& group = groups[tax_code];
        OffsetCandidate c;
        c.tax_code = tax_code;
        // These point into the group's vector, which no longer changes once the query has run.
        const Record* receivable_side = nullptr;
        const Record* payable_side = nullptr;
        for (const Record& rec : group) {
            if (rec.receivable > 0) {
                c.receivable_amount += rec.receivable;
                if (!receivable_side) receivable_side = &rec;
            }
            if (rec.payable > 0) {
                c.payable_amount += rec.payable;
                if (!payable_side) payable_side = &rec;
            }
        }
        if (!receivable_side || !payable_side) continue;
        c.name = receivable_side->name;
        c.receivable_partner_id = receivable_side->id;
        c.payable_partner_id = payable_side->id;
        // One posting names one record per side, so the offer can be below both sums. Receivables
        // of 100 and 50 against one payable of 120 give sums of 150 and 120, but an offer of
        // min(100, 120) = 100.
        c.offset_amount = std::min(receivable_side->receivable, payable_side->payable);
        out.push_back(c);
    }
    return out;
}

std::pair<double, double> partner_debt_balance(db::Connection& conn, qint64 partner_id, const QString& as_of_date) {
    // Id 0 must not reach partner_debts, where it is the default that reads all partners.
    if (partner_id <= 0) return {0.0, 0.0};
    const auto debts = partner_debts(conn, as_of_date, partner_id);
    const auto found = debts.find(partner_id);
    if (found == debts.end()) return {0.0, 0.0};
    return {std::max(0.0, found->second.first), std::max(0.0, found->second.second)};
}

qint64 post_offset(db::Connection& conn, const QString& date, const QString& voucher_no, qint64 receivable_partner_id,
                   qint64 payable_partner_id, double amount, const std::optional<QString>& description) {
    // Written as a negation so that NaN is refused too.
    if (!(amount > 0)) throw RefusalError(QStringLiteral("Số tiền bù trừ phải lớn hơn 0."));
    // Opened before the balances are read, so that the checks and the postings belong to one
    // transaction; a refusal thrown below leaves without the commit.
    db::Tx tx(conn);
    const double receivable = partner_debt_balance(conn, receivable_partner_id, date).first;
    const double payable = partner_debt_balance(conn, payable_partner_id, date).second;
    // The slack of 1 admits an amount rounded up: a receivable of 1000.4 accepts 1001 and refuses
    // 1002.
    if (amount > receivable + 1)
        throw RefusalError(QStringLiteral("Số tiền bù trừ (%1) vượt quá số dư Phải thu của đối tác (%2).")
                               .arg(amount_text(amount), amount_text(receivable)));
    if (amount > payable + 1)
        throw RefusalError(QStringLiteral("Số tiền bù trừ (%1) vượt quá số dư Phải trả của đối tác (%2).")
                               .arg(amount_text(amount), amount_text(payable)));
    const QString text = description && !description->isEmpty() ? *description : DEFAULT_DESCRIPTION;
    const auto user = db::get_current_username(conn);
    const auto post = [&](const QString& number, qint64 partner, const QString& debit, const QString& credit) {
        return voucher_approval::submit_or_post(conn, QStringLiteral("PKT"), number, date, text, partner,
                                                {{debit, credit, amount, std::nullopt, text}}, user)
            .voucher_id;
    };
    qint64 id = 0;
    if (receivable_partner_id == payable_partner_id) {
        id = post(voucher_no, receivable_partner_id, QStringLiteral("331"), QStringLiteral("131"));
    } else {
        // A voucher carries one partner, so two records take two vouchers. 3388 is credited here
        // and debited by the same amount in the second, which leaves it unchanged by the pair.
        id = post(voucher_no, payable_partner_id, QStringLiteral("331"), QStringLiteral("3388"));
        const qint64 second = post(voucher_no + QStringLiteral("-B"), receivable_partner_id, QStringLiteral("3388"),
                                   QStringLiteral("131"));
        // One document: the halves go together (core/db_voucher_delete.h).
        db::exec(conn, QStringLiteral("UPDATE vouchers SET operation_id = ? WHERE id IN (?, ?)"), {id, id, second});
    }
    // Reached only after both halves and their link are written.
    tx.commit();
    return id;
}

}  // namespace debt_offset
