#include "ledger/debt_offset.h"

#include "core/errors.h"
#include "core/numtext.h"
#include "ledger/voucher_approval.h"

#include <QHash>

#include <algorithm>

namespace debt_offset {

namespace {

// The signed movements of 131 (receivable) and 331 (payable) up to the date,
// each side read from its own line index; the accounts are taken by prefix
// as code ranges ("131" .. below "132").
const QString MOVES = QStringLiteral(
    "WITH moves AS ("
    " SELECT voucher_id, amount AS r, 0 AS p FROM journal_lines"
    "  WHERE debit_account >= '131' AND debit_account < '132' AND line_date <= :d"
    " UNION ALL SELECT voucher_id, -amount, 0 FROM journal_lines"
    "  WHERE credit_account >= '131' AND credit_account < '132' AND line_date <= :d"
    " UNION ALL SELECT voucher_id, 0, amount FROM journal_lines"
    "  WHERE credit_account >= '331' AND credit_account < '332' AND line_date <= :d"
    " UNION ALL SELECT voucher_id, 0, -amount FROM journal_lines"
    "  WHERE debit_account >= '331' AND debit_account < '332' AND line_date <= :d) ");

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
    db::query_each(conn,
                   MOVES + QStringLiteral("SELECT p.id, p.name, p.tax_code, TOTAL(m.r) AS receivable, "
                                          "TOTAL(m.p) AS payable FROM moves m "
                                          "JOIN vouchers v ON v.id = m.voucher_id "
                                          "JOIN partners p ON p.id = v.partner_id "
                                          "WHERE p.tax_code IS NOT NULL AND p.tax_code <> '' "
                                          "GROUP BY p.id ORDER BY p.id"),
                   {as_of_date}, [&](const db::Row& r) {
                       const Record rec{r.integer(QStringLiteral("id")), r.text(QStringLiteral("name")),
                                        r.real(QStringLiteral("receivable")), r.real(QStringLiteral("payable"))};
                       if (rec.receivable <= 0 && rec.payable <= 0) return;
                       const QString tax_code = r.text(QStringLiteral("tax_code"));
                       auto& group = groups[tax_code];
                       if (group.empty()) order << tax_code;
                       group.push_back(rec);
                   });
    std::vector<OffsetCandidate> out;
    for (const QString& tax_code : order) {
        const auto& group = groups[tax_code];
        OffsetCandidate c;
        c.tax_code = tax_code;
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
        c.offset_amount = std::min(receivable_side->receivable, payable_side->payable);
        out.push_back(c);
    }
    return out;
}

std::pair<double, double> partner_debt_balance(db::Connection& conn, qint64 partner_id, const QString& as_of_date) {
    const auto row = *db::query_one(
        conn,
        QStringLiteral("SELECT TOTAL(CASE WHEN jl.debit_account >= '131' AND jl.debit_account < '132' THEN jl.amount "
                       "END) - TOTAL(CASE WHEN jl.credit_account >= '131' AND jl.credit_account < '132' THEN "
                       "jl.amount END) AS receivable, "
                       "TOTAL(CASE WHEN jl.credit_account >= '331' AND jl.credit_account < '332' THEN jl.amount END) "
                       "- TOTAL(CASE WHEN jl.debit_account >= '331' AND jl.debit_account < '332' THEN jl.amount END) "
                       "AS payable "
                       "FROM vouchers v JOIN journal_lines jl ON jl.voucher_id = v.id "
                       "WHERE v.partner_id = ? AND v.voucher_date <= ?"),
        {partner_id, as_of_date});
    return {std::max(0.0, row.real(QStringLiteral("receivable"))), std::max(0.0, row.real(QStringLiteral("payable")))};
}

qint64 post_offset(db::Connection& conn, const QString& date, const QString& voucher_no, qint64 receivable_partner_id,
                   qint64 payable_partner_id, double amount, const std::optional<QString>& description) {
    if (!(amount > 0)) throw RefusalError(QStringLiteral("Số tiền bù trừ phải lớn hơn 0."));
    db::Tx tx(conn);
    const double receivable = partner_debt_balance(conn, receivable_partner_id, date).first;
    const double payable = partner_debt_balance(conn, payable_partner_id, date).second;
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
        id = post(voucher_no, payable_partner_id, QStringLiteral("331"), QStringLiteral("3388"));
        post(voucher_no + QStringLiteral("-B"), receivable_partner_id, QStringLiteral("3388"), QStringLiteral("131"));
    }
    tx.commit();
    return id;
}

}  // namespace debt_offset
