#pragma once
// What an invoice holds at one of its rates: the goods lines invoiced at that
// rate and the VAT lines that carry it, as an adjusting invoice of that rate
// moves them (general_ledger_extras::supplement_invoice). Reads only.
//
// - A purchase receipt ("PNM") or a sales invoice ("HDBH"): its goods lines
//   item by item (posted_lines), each at the rate its stock move keeps (its
//   mark; a sale's rate; else the rate its VAT gives its goods), with the
//   item and the quantity it moved; the VAT lines of the side. Where no item
//   is at the rate (goods whose VAT rounded to nothing), every item counts,
//   by its value.
// - Any other voucher: the VAT lines of the side that raise the invoice at
//   the rate (the rate a line records, else the one the form proposes,
//   vat_invoices::suggest) and the goods lines each of them carries as that
//   pairing gives it (vat_invoices::carried_goods), with the goods lines
//   that record the rate without VAT (0 %, KCT, KKKNT).
// Nothing found leaves the lists empty, and the caller falls back on the
// voucher's first goods line.

#include "core/db.h"
#include "core/vat_invoices.h"

#include <QString>

#include <map>
#include <optional>
#include <vector>

namespace invoice_rate_parts {

// A line as the invoice booked it and what its share is weighed by.
struct Part {
    QString debit;
    QString credit;
    double value = 0;
    // Goods of a trading voucher: the item, its name and the quantity moved.
    std::optional<qint64> item_id = std::nullopt;
    QString item_name = QString();
    double quantity = 0;
};

struct AtRate {
    std::vector<Part> goods;
    std::vector<Part> vat;
};

AtRate read(db::Connection& conn, qint64 invoice_id, vat_invoices::Side side, const QString& rate);

// The whole-đồng share of `total` each part takes, by its value (none below
// zero).
std::vector<double> shares_of(double total, const std::vector<Part>& parts);

// What each item of a purchase invoice's goods at `rate` takes of `goods`:
// the goods parts' shares (shares_of) summed by item. An adjusting invoice
// of that rate moves each item's value by its share, and the stock guard
// reads it so.
std::map<qint64, double> item_shares(db::Connection& conn, qint64 invoice_id, const QString& rate, double goods);

}  // namespace invoice_rate_parts
