/*
 * Builds and runs one SELECT that lists the newest vouchers of a type with an amount summed from
 * chosen journal lines. counted_lines turns the amount rule into an SQL condition and binds its
 * values; list puts that condition into the sum and maps the rows to entries. Both fill the same
 * parameter list, so its order must follow the question marks in the finished statement.
 */
#include "trading/recent_vouchers.h"

namespace recent_vouchers {
namespace {

// The test a journal line `jl` passes to be counted, its values bound in
// `params`.
QString counted_lines(const AmountRule& amount, db::Params& params) {
    if (amount.every_line) return QStringLiteral("1");
    QStringList tests;
    if (!amount.debit_accounts.isEmpty()) {
        tests << QStringLiteral("jl.debit_account IN (%1)").arg(db::placeholders(amount.debit_accounts, params));
    }
    if (!amount.credit_accounts.isEmpty()) {
        tests << QStringLiteral("jl.credit_account IN (%1)").arg(db::placeholders(amount.credit_accounts, params));
    }
    if (!amount.note_prefix.isEmpty()) {
        // Comparing with substr instead of LIKE makes % and _ in the prefix ordinary characters.
        // The prefix is bound twice, once for its length and once for the comparison.
        tests << QStringLiteral("substr(jl.note, 1, length(?)) = ?");
        params.emplace_back(amount.note_prefix);
        params.emplace_back(amount.note_prefix);
    }
    // The tests are joined by OR in one condition, so a line that passes two of them is still
    // summed once.
    return tests.isEmpty() ? QStringLiteral("0") : tests.join(QStringLiteral(" OR "));
}

}  // namespace

std::vector<Entry> list(db::Connection& conn, const QString& voucher_type, const AmountRule& amount, int limit) {
    db::Params params;
    // This must run before the type and limit are added: its placeholders stand in the select
    // list, ahead of theirs.
    const QString counted = counted_lines(amount, params);
    params.emplace_back(voucher_type);
    params.emplace_back(limit);

    const QString sql =
        QStringLiteral(
            "SELECT v.id, v.voucher_no, v.voucher_date, v.description, p.name AS partner_name, "
            "COALESCE((SELECT SUM(jl.amount) FROM journal_lines jl WHERE jl.voucher_id = v.id AND (%1)), 0) "
            "AS amount "
            "FROM (SELECT id FROM vouchers WHERE voucher_type = ? ORDER BY voucher_date DESC, id DESC "
            "LIMIT ?) picked "
            "JOIN vouchers v ON v.id = picked.id LEFT JOIN partners p ON p.id = v.partner_id "
            "ORDER BY v.voucher_date DESC, v.id DESC")
            .arg(counted);
    std::vector<Entry> out;
    db::query_each(conn, sql, params, [&](const db::Row& row) {
        out.push_back({row.integer(QStringLiteral("id")), row.text(QStringLiteral("voucher_no")),
                       row.text(QStringLiteral("voucher_date")), row.text(QStringLiteral("description")),
                       row.text(QStringLiteral("partner_name")), row.real(QStringLiteral("amount"))});
    });
    return out;
}

}  // namespace recent_vouchers
