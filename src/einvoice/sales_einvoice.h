#pragma once
// A posted sales invoice ("HDBH") as the e-invoice publication sends it, and
// the voucher's publication status around the call.
//
// The invoice keeps no line records: each stock issue is one line, with the
// revenue and output VAT the posting wrote for it as the edit load pairs
// them (posted_lines). The status is "sending" from just before the create
// call until the answer is recorded ("sent"), or put back when the service
// refused; a call whose outcome is not known (no answer, a gateway's error,
// a success naming no invoice) keeps "sending", which counts as sent
// everywhere (db::check_einvoice_not_sent, the republish question).

#include "core/db.h"
#include "einvoice/viettel_einvoice.h"

#include <QString>

#include <optional>
#include <vector>

namespace sales_einvoice {

inline constexpr const char* STATUS_SENT = "sent";
inline constexpr const char* STATUS_SENDING = "sending";

// The vouchers row, or no value when it is gone.
std::optional<db::Row> read_voucher(db::Connection& conn, qint64 voucher_id);

// Whether the voucher was published, or its publication's outcome is not
// known ("sent" or "sending").
bool was_published(const db::Row& voucher);

// One line per stock move in id order: the item's code, name and unit, the
// move's quantity, the revenue R and VAT V paired with it, R ÷ quantity (0
// for no quantity), the rate or mark the sale recorded on the move (a sale
// stored before the moves kept rates: the one rate the register holds for
// its unmarked goods) and R + V. Empty for an invoice without moves. Refuses
// when the revenue or VAT lines of the voucher are not each paired with one
// move (a journal changed by hand), so that no line goes out with another's
// amounts, and when a sale of before holds several rates.
std::vector<viettel_einvoice::EInvoiceLine> invoice_lines(db::Connection& conn, qint64 voucher_id);

// The buyer from the partner: name, tax code and address, empty texts for
// no partner or a partner that is gone; no phone or e-mail.
viettel_einvoice::CustomerInfo buyer(db::Connection& conn, std::optional<qint64> partner_id);

// Marks the voucher "sending" and commits; returns the status it had.
std::optional<QString> mark_sending(db::Connection& conn, qint64 voucher_id);
// Puts the status back (no value clears it) and commits.
void restore_status(db::Connection& conn, qint64 voucher_id, const std::optional<QString>& status);

}  // namespace sales_einvoice
