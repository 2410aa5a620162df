// The trading posting engine.
#include "trading/trading_vouchers.h"

#include <cmath>

namespace trading_vouchers {

namespace {

QString placeholders(const QStringList& values, db::Params& params) {
    QStringList marks;
    for (const QString& v : values) {
        marks << QStringLiteral("?");
        params.emplace_back(v);
    }
    return marks.join(QStringLiteral(","));
}

QVariant opt(std::optional<qint64> v) { return v ? QVariant(*v) : QVariant(); }

}  // namespace

std::optional<db::Row> _get_item(db::Connection& conn, qint64 item_id) {
    return db::query_one(conn, QStringLiteral("SELECT * FROM items WHERE id=?"), {item_id});
}

qint64 _create_voucher(db::Connection& conn, const QString& voucher_no, const QString& date,
                       const QString& voucher_type, const std::optional<QString>& description,
                       std::optional<qint64> partner_id, const VoucherHeader& h) {
    db::exec(conn,
             QStringLiteral("INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description, partner_id, "
                            "department, contract_id, invoice_no, invoice_serial, invoice_date, due_date, "
                            "contact_person, transaction_address, cost_item) "
                            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {voucher_no, date, voucher_type, db::opt_value(description), opt(partner_id),
              db::opt_value(h.department), opt(h.contract_id), db::opt_value(h.invoice_no),
              db::opt_value(h.invoice_serial), db::opt_value(h.invoice_date), db::opt_value(h.due_date),
              db::opt_value(h.contact_person), db::opt_value(h.transaction_address), db::opt_value(h.cost_item)});
    return db::last_insert_id(conn);
}

void _add_line(db::Connection& conn, qint64 voucher_id, const QString& debit, const QString& credit, double amount,
               const QString& note, const std::optional<QString>& cost_item,
               const std::optional<QString>& department) {
    if (!(amount > 0)) return;
    db::exec(conn,
             QStringLiteral("INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount, note, "
                            "cost_item, department) VALUES (?, ?, ?, ?, ?, ?, ?)"),
             {voucher_id, debit, credit, amount, note, db::opt_value(cost_item), db::opt_value(department)});
}

// ================================================================ invoices booked before

std::optional<db::Row> find_duplicate_purchase_invoice(db::Connection& conn, std::optional<qint64> partner_id,
                                                       const std::optional<QString>& invoice_no,
                                                       const std::optional<QString>& invoice_serial,
                                                       std::optional<qint64> exclude_voucher_id,
                                                       const QStringList& voucher_types) {
    const QString number = invoice_no.value_or(QString()).trimmed();
    if (number.isEmpty()) return std::nullopt;
    db::Params params;
    QString sql = QStringLiteral("SELECT * FROM vouchers WHERE voucher_type IN (") +
                  placeholders(voucher_types, params) + QStringLiteral(") AND LTRIM(invoice_no, '0')=LTRIM(?, '0')");
    params.emplace_back(number);
    if (partner_id) {
        sql += QStringLiteral(" AND partner_id=?");
        params.emplace_back(*partner_id);
    }
    const QString serial = invoice_serial.value_or(QString()).trimmed();
    if (!serial.isEmpty()) {
        sql += QStringLiteral(" AND invoice_serial=?");
        params.emplace_back(serial);
    }
    if (exclude_voucher_id) {
        sql += QStringLiteral(" AND id != ?");
        params.emplace_back(*exclude_voucher_id);
    }
    sql += QStringLiteral(" ORDER BY id DESC LIMIT 1");
    return db::query_one(conn, sql, params);
}

std::optional<db::Row> find_possible_duplicate_purchase_invoice(db::Connection& conn,
                                                                const std::optional<QString>& invoice_no,
                                                                std::optional<double> total_amount,
                                                                std::optional<qint64> exclude_voucher_id,
                                                                const QStringList& voucher_types, double tolerance) {
    const QString number = invoice_no.value_or(QString()).trimmed();
    if (number.isEmpty() || !total_amount || *total_amount == 0) return std::nullopt;
    db::Params params;
    const QString sql =
        QStringLiteral(
            "SELECT v.*, COALESCE(SUM(jl.amount), 0) AS total_amt FROM vouchers v "
            "LEFT JOIN journal_lines jl ON jl.voucher_id = v.id WHERE v.voucher_type IN (") +
        placeholders(voucher_types, params) +
        QStringLiteral(") AND LTRIM(v.invoice_no, '0') = LTRIM(?, '0') GROUP BY v.id ORDER BY v.id DESC");
    params.emplace_back(number);
    for (db::Row& row : db::query(conn, sql, params)) {
        if (exclude_voucher_id && row.integer(QStringLiteral("id")) == *exclude_voucher_id) continue;
        if (std::abs(row.real(QStringLiteral("total_amt")) - *total_amount) <= tolerance) return std::move(row);
    }
    return std::nullopt;
}

}  // namespace trading_vouchers
