#pragma once
// The invoices the books hold, looked up by their number before another
// voucher of the same invoice is saved: every form that records a
// supplier's invoice asks when it stands in the books already, whatever
// voucher holds it, and the data check names such invoices. Reads only.

#include "core/db.h"

#include <QString>

#include <optional>

namespace entered_invoices {

// The vouchers that record a supplier's invoice and stand (no void names
// them): the purchase receipts, every other voucher with a row of the
// register's input invoices (an accounting, cash or bank voucher, an
// e-invoice booked as an expense), and the voucher of an e-invoice's fees
// whose receipt no longer stands (while it does, the receipt counts for
// both). SQL over `vouchers`, unqualified.
inline constexpr const char* INPUT_INVOICE_SQL =
    "(voucher_type = 'PNM' OR EXISTS (SELECT 1 FROM vat_invoices r WHERE r.voucher_id = vouchers.id "
    "AND r.side = 'input' AND r.kind = 'invoice') OR (fee_of_voucher_id IS NOT NULL AND voucher_type <> 'HDH' "
    "AND NOT EXISTS (SELECT 1 FROM vouchers rc WHERE rc.id = vouchers.fee_of_voucher_id AND NOT EXISTS "
    "(SELECT 1 FROM vouchers rh WHERE rh.voided_voucher_id = rc.id)))) "
    "AND NOT EXISTS (SELECT 1 FROM vouchers h WHERE h.voided_voucher_id = vouchers.id)";

// The latest voucher that `which` (SQL over `vouchers`, its parameters in
// `params`) takes with the same invoice number (leading zeros ignored, the
// given number trimmed), of the partner when given, with the same serial
// (exact, trimmed) when one is given, other than `exclude_voucher_id`. No
// value for a blank number.
std::optional<db::Row> find(db::Connection& conn, const QString& which, db::Params params,
                            std::optional<qint64> partner_id, const std::optional<QString>& invoice_no,
                            const std::optional<QString>& invoice_serial = std::nullopt,
                            std::optional<qint64> exclude_voucher_id = std::nullopt);

// find over INPUT_INVOICE_SQL: the same supplier's invoice deducted before.
std::optional<db::Row> find_input_invoice(db::Connection& conn, std::optional<qint64> partner_id,
                                          const std::optional<QString>& invoice_no,
                                          const std::optional<QString>& invoice_serial = std::nullopt,
                                          std::optional<qint64> exclude_voucher_id = std::nullopt);

}  // namespace entered_invoices
