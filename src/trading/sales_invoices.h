#pragma once
// Sales invoices ("HDBH") as the sales invoice screens read them back: a
// posted invoice keeps no line records of its own, so its lines come from its
// stock issues and each line's price and VAT from the journal lines the
// posting wrote for it. Also the replacement of a posted invoice by its
// corrected version.

#include "core/db.h"
#include "core/errors.h"
#include "trading/trading_vouchers.h"

#include <QString>

#include <optional>
#include <vector>

namespace sales_invoices {

// One goods line of a posted invoice, in the order of its stock issues.
struct LoadedLine {
    qint64 item_id = 0;
    std::optional<qint64> warehouse_id;
    double quantity = 0;
    QString lot_no;
    double unit_price = 0;  // revenue ÷ quantity, unrounded; 0 without revenue
    // The rate its stock issue recorded; for a sale stored before the issues
    // kept it, VAT ÷ revenue × 100 rounded to whole percent (half to even),
    // 0 without VAT.
    double vat_rate = 0;
    std::optional<QString> vat_mark;  // the mark the line was posted at, as its stock issue keeps it
};

struct LoadedInvoice {
    db::Row voucher;  // the vouchers row
    std::vector<LoadedLine> lines;
};

// The posted invoice with its lines; no value when the voucher does not
// exist. Refuses an invoice already published as an e-invoice
// (db::check_einvoice_not_sent). Each stock issue is one line, with the
// revenue and output VAT the posting wrote for it (posted_lines): a line
// given away at price 0 comes back at price 0 and 0 %, every other line with
// its own price and rate.
std::optional<LoadedInvoice> load(db::Connection& conn, qint64 voucher_id);

// A refusal of the replacement before the new invoice is posted: the old
// invoice is gone, the stock test or the deletion of the old invoice
// refuses. The old invoice stays.
using ReplacementRefused = trading_vouchers::ReplaceRefused;

// Replaces the posted invoice `voucher_id` by the invoice the lines and header
// describe, under the old invoice's number, through
// trading_vouchers::replace_posted: the stock test with the old invoice's
// issues left out and the new lines issued on `date` (ReplacementRefused),
// the deletion of the old invoice (db::delete_voucher without its own stock
// test; ReplacementRefused), then the posting (its refusals as they come).
// Any refusal or failure leaves the old invoice as it was. Returns the new
// voucher id.
qint64 replace(db::Connection& conn, qint64 voucher_id, const std::vector<trading_vouchers::TradingLine>& lines,
               std::optional<qint64> partner_id, const QString& date, const std::optional<QString>& description,
               const trading_vouchers::SalesHeader& header);

}  // namespace sales_invoices
