#pragma once
// The trading posting engine: purchase receipts (and, through the same
// writer, the other trading documents) become one voucher row, its journal
// lines and its stock moves, written as one unit that joins an enclosing
// transaction. A posting that fails part way leaves nothing behind.
//
// Journal amounts are handed over unrounded; the database stores each line
// rounded to whole đồng, so VAT is rounded per goods line. A line of 0 or
// less is not written. The searches for an invoice booked before only read.

#include "core/db.h"
#include "ledger/voucher_approval.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace trading_vouchers {

// One goods line. `amount` and `vat_amount`, when given (0 included), replace
// quantity × unit price and goods value × rate / 100.
struct TradingLine {
    qint64 item_id = 0;
    double quantity = 0;
    double unit_price = 0;
    double vat_rate = 0;
    std::optional<QString> lot_no;
    std::optional<QString> expiry_date;
    std::optional<qint64> warehouse_id;  // no value or 0: the default warehouse
    std::optional<double> amount;
    std::optional<double> vat_amount;
};

// The header fields of a trading voucher beyond number, date, type,
// description and partner: a posted voucher's partner fields plus the
// department, contract and cost item; every one may be left out (NULL).
struct VoucherHeader : voucher_approval::VoucherExtras {
    std::optional<QString> department;
    std::optional<qint64> contract_id;
    std::optional<QString> cost_item;
};

// The items row, or no value.
std::optional<db::Row> _get_item(db::Connection& conn, qint64 item_id);

// Writes the voucher row and returns its id; tests nothing.
qint64 _create_voucher(db::Connection& conn, const QString& voucher_no, const QString& date,
                       const QString& voucher_type, const std::optional<QString>& description,
                       std::optional<qint64> partner_id, const VoucherHeader& header = {});

// Writes one journal line unless `amount` is 0 or less.
void _add_line(db::Connection& conn, qint64 voucher_id, const QString& debit, const QString& credit, double amount,
               const QString& note, const std::optional<QString>& cost_item = std::nullopt,
               const std::optional<QString>& department = std::nullopt);

// ---------------------------------------------------------------- invoices booked before

// The latest voucher of the types with the same invoice number (leading zeros
// ignored, the given number trimmed), of the partner when given, with the
// same serial (exact, trimmed) when one is given, other than
// `exclude_voucher_id`. No value for a blank number.
std::optional<db::Row> find_duplicate_purchase_invoice(db::Connection& conn, std::optional<qint64> partner_id,
                                                       const std::optional<QString>& invoice_no,
                                                       const std::optional<QString>& invoice_serial = std::nullopt,
                                                       std::optional<qint64> exclude_voucher_id = std::nullopt,
                                                       const QStringList& voucher_types = {QStringLiteral("PNM")});

// The latest voucher of the types with the same invoice number whose
// journal total (column `total_amt`) lies within `tolerance` of
// `total_amount`, whatever its partner and serial. No value for a blank
// number or a total of 0.
std::optional<db::Row> find_possible_duplicate_purchase_invoice(
    db::Connection& conn, const std::optional<QString>& invoice_no, std::optional<double> total_amount,
    std::optional<qint64> exclude_voucher_id = std::nullopt,
    const QStringList& voucher_types = {QStringLiteral("PNM")}, double tolerance = 5);

}  // namespace trading_vouchers
