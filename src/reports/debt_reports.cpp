#include "reports/debt_reports.h"

#include "core/period_totals.h"
#include "ledger/account_books.h"

#include <algorithm>
#include <map>

namespace debt_reports {

namespace {

// The rows of the partners with an opening or a movement, by name (plain
// byte order, then id), from the raw (debit-side) opening and movements per
// partner id.
struct Raw {
    double opening = 0;
    double debit = 0;
    double credit = 0;
};

std::vector<PartnerDebtRow> partner_rows(db::Connection& conn, const std::map<qint64, Raw>& raw, bool credit_nature) {
    std::vector<PartnerDebtRow> rows;
    if (raw.empty()) return rows;
    // 0.0 - x keeps a zero balance a plain zero once turned round.
    const auto shown = [credit_nature](double value) { return credit_nature ? 0.0 - value : value; };
    db::query_each(conn, QStringLiteral("SELECT id, code, name, email FROM partners ORDER BY name, id"), {},
                   [&](const db::Row& r) {
                       const auto found = raw.find(r.integer(QStringLiteral("id")));
                       if (found == raw.end()) return;
                       const Raw& sums = found->second;
                       if (sums.opening == 0 && sums.debit == 0 && sums.credit == 0) return;
                       PartnerDebtRow row;
                       row.code = r.opt_text(QStringLiteral("code"));
                       row.name = r.text(QStringLiteral("name"));
                       row.email = r.opt_text(QStringLiteral("email"));
                       row.debit_period = sums.debit;
                       row.credit_period = sums.credit;
                       row.opening = shown(sums.opening);
                       row.closing = shown(sums.opening + sums.debit - sums.credit);
                       rows.push_back(std::move(row));
                   });
    return rows;
}

}  // namespace

std::vector<PartnerDebtRow> _partner_debt_summary(db::Connection& conn, const QString& account, const QString& from,
                                                  const QString& to, bool credit_nature) {
    // Every partner counts, whatever its type: a customer the company also
    // buys from owes or is owed like any supplier. A line with the account on
    // both sides counts on both. The opening is what lies before `from` up to
    // `to` at most (a period that ends before it begins shows the balance at
    // its end).
    const QString end = account_books::sub_accounts_end(account);
    const QString before_end = std::min(period_totals::day_before(from), to);
    std::map<qint64, Raw> raw;
    if (period_totals::is_partner_account(account)) {
        // The partner month totals of the whole months, the lines of the
        // part-months at the ends: the years behind cost nothing.
        for (const auto& [key, sides] : period_totals::partner_sides(conn, QString(), before_end, account, end))
            if (key.second > 0) raw[key.second].opening += sides.balance();
        for (const auto& [key, sides] : period_totals::partner_sides(conn, from, to, account, end)) {
            if (key.second <= 0) continue;
            Raw& sums = raw[key.second];
            sums.debit += sides.debit;
            sums.credit += sides.credit;
        }
        return partner_rows(conn, raw, credit_nature);
    }
    // An account without totals per partner reads all its lines, each side
    // from its own index code by code, with their vouchers' partners.
    const QString sql = QStringLiteral(
                            "SELECT v.partner_id AS pid, jl.line_date AS d, jl.amount AS dr, 0 AS cr"
                            " FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id"
                            " WHERE jl.debit_account IN %1 AND jl.line_date <= ? AND v.partner_id > 0"
                            " UNION ALL"
                            " SELECT v.partner_id, jl.line_date, 0, jl.amount"
                            " FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id"
                            " WHERE jl.credit_account IN %1 AND jl.line_date <= ? AND v.partner_id > 0")
                            .arg(account_books::sub_account_codes_sql(QStringLiteral("?"), QStringLiteral("?")));
    db::query_each(conn, sql, {account, end, to, account, end, to}, [&](const db::Row& r) {
        Raw& sums = raw[r.integer(QStringLiteral("pid"))];
        const double dr = r.real(QStringLiteral("dr"));
        const double cr = r.real(QStringLiteral("cr"));
        if (r.text(QStringLiteral("d")) < from) {
            sums.opening += dr - cr;
        } else {
            sums.debit += dr;
            sums.credit += cr;
        }
    });
    return partner_rows(conn, raw, credit_nature);
}

std::vector<PartnerDebtRow> receivable_summary(db::Connection& conn, const QString& from, const QString& to) {
    return _partner_debt_summary(conn, QStringLiteral("131"), from, to);
}

std::vector<PartnerDebtRow> payable_summary(db::Connection& conn, const QString& from, const QString& to) {
    return _partner_debt_summary(conn, QStringLiteral("331"), from, to, true);
}

std::pair<std::vector<PartnerDebtRow>, std::vector<PartnerDebtRow>> debt_balance_overview(db::Connection& conn,
                                                                                          const QString& from,
                                                                                          const QString& to) {
    auto receivables = receivable_summary(conn, from, to);
    return {std::move(receivables), payable_summary(conn, from, to)};
}

}  // namespace debt_reports
