// The invoices the books hold, looked up by their number.
#include "ledger/entered_invoices.h"

namespace entered_invoices {

// The SQL text and its parameters grow side by side, and the placeholders are positional: the
// number, then those of `which`, then partner, serial and excluded id. A new condition must append
// to both in the same place.
std::optional<db::Row> find(db::Connection& conn, const QString& which, db::Params params,
                            std::optional<qint64> partner_id, const std::optional<QString>& invoice_no,
                            const std::optional<QString>& invoice_serial, std::optional<qint64> exclude_voucher_id) {
    const QString number = invoice_no.value_or(QString()).trimmed();
    // An empty number would otherwise equal stored numbers that are empty or all zeros once
    // trimmed.
    if (number.isEmpty()) return std::nullopt;
    // The number first: the subqueries `which` may hold run only for the
    // vouchers of that number.
    QString sql = QStringLiteral("SELECT * FROM vouchers WHERE LTRIM(invoice_no, '0')=LTRIM(?, '0') AND (") + which +
                  QLatin1Char(')');
    params.insert(params.begin(), number);
    if (partner_id) {
        sql += QStringLiteral(" AND partner_id=?");
        params.emplace_back(*partner_id);
    }
    // A missing or blank serial adds no condition, so vouchers of any serial match.
    const QString serial = invoice_serial.value_or(QString()).trimmed();
    if (!serial.isEmpty()) {
        sql += QStringLiteral(" AND invoice_serial=?");
        params.emplace_back(serial);
    }
    // Lets a voucher already saved be checked without finding itself.
    if (exclude_voucher_id) {
        sql += QStringLiteral(" AND id != ?");
        params.emplace_back(*exclude_voucher_id);
    }
    sql += QStringLiteral(" ORDER BY id DESC LIMIT 1");
    return db::query_one(conn, sql, params);
}

std::optional<db::Row> find_input_invoice(db::Connection& conn, std::optional<qint64> partner_id,
                                          const std::optional<QString>& invoice_no,
                                          const std::optional<QString>& invoice_serial,
                                          std::optional<qint64> exclude_voucher_id) {
    // The parameter list is empty because this condition holds no placeholders of its own.
    return find(conn, QString::fromLatin1(INPUT_INVOICE_SQL), {}, partner_id, invoice_no, invoice_serial,
                exclude_voucher_id);
}

}  // namespace entered_invoices
