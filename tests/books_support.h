#pragma once
// Small helpers for tests that need vouchers in the books: a voucher with its
// journal lines written directly (any type, any date, locked or not), a
// partner, an extra account, the rates of a VAT listing.

#include "core/db.h"
#include "core/vat_invoices_reading.h"
#include "tax/vat_report.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace testing_support {

struct Line {
    QString debit;
    QString credit;
    double amount;
};

// Writes a voucher row and its lines as posted, with the rows of the register
// of VAT invoices that its lines read as; returns the voucher id.
inline qint64 book(db::Connection& conn, const QString& type, const QString& no, const QString& date,
                   const std::vector<Line>& lines, std::optional<qint64> partner_id = std::nullopt,
                   const std::optional<QString>& description = std::nullopt) {
    db::exec(conn,
             "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description, partner_id) "
             "VALUES (?, ?, ?, ?, ?)",
             {no, date, type, db::opt_value(description), partner_id ? QVariant(*partner_id) : QVariant()});
    const qint64 id = db::last_insert_id(conn);
    for (const Line& l : lines)
        db::exec(conn, "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?,?,?,?)",
                 {id, l.debit, l.credit, l.amount});
    db::Tx tx(conn);
    vat_invoices::record_from_lines(conn, id);
    tx.commit();
    return id;
}

inline qint64 add_partner(db::Connection& conn, const QString& code, const QString& name,
                          const std::optional<QString>& tax_code = std::nullopt) {
    db::exec(conn, "INSERT INTO partners (code, name, tax_code, partner_type) VALUES (?, ?, ?, 'customer')",
             {code, name, db::opt_value(tax_code)});
    return db::last_insert_id(conn);
}

// Adds an account under `parent` to the chart (for sub-account cases).
inline void add_account(db::Connection& conn, const QString& code, const QString& parent) {
    db::exec(conn,
             "INSERT OR IGNORE INTO accounts (code, name, parent_code, account_type) "
             "SELECT ?, 'TK ' || ?, code, account_type FROM accounts WHERE code = ?",
             {code, code, parent});
}

// The account's debits less its credits over every journal line.
inline double account_balance(db::Connection& conn, const QString& account) {
    return db::scalar(conn,
                      "SELECT TOTAL(CASE WHEN debit_account = ?1 THEN amount ELSE 0 END) - "
                      "TOTAL(CASE WHEN credit_account = ?1 THEN amount ELSE 0 END) FROM journal_lines",
                      {account})
        .toDouble();
}

// The rows of a VAT listing as "rate goods VAT", in the listing's order.
inline QStringList rate_rows(const std::vector<vat_report::VatListingRow>& rows) {
    QStringList out;
    for (const auto& r : rows)
        out << QStringLiteral("%1 %2 %3").arg(r.rate_text).arg(r.goods_value, 0, 'f', 0).arg(r.vat_amount, 0, 'f', 0);
    return out;
}

}  // namespace testing_support
