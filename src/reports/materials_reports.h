#pragma once
// The purchase and sales journals: one row per purchase receipt ("PNM") or
// sales invoice ("HDBH") dated in [f, t] (both ends included), its amounts
// summed from its journal lines by the account they name, as whole texts:
//
//   purchase: goods value (every line whose debit is not "1331") and
//             deductible VAT (debit "1331");
//   sales:    revenue (credit "511", "5111", "5112" or "5113"), output VAT
//             (credit "3331") and cost of sales (debit "632"); any other
//             line counts nowhere.
//
// A voucher without journal lines gives no row; returns, price reductions
// and other voucher types play no part. One grouped statement per call, by
// date, then in the order the vouchers were made; nothing is written.

#include "core/db.h"

#include <QString>

#include <functional>
#include <vector>

namespace materials_reports {

struct PurchaseJournalRow {
    QString voucher_date, voucher_no, description, partner_name;  // empty when none
    double goods_amount = 0, vat_amount = 0;
};

struct SalesJournalRow {
    QString voucher_date, voucher_no, description, partner_name;  // empty when none
    double revenue = 0, vat_amount = 0, cost_amount = 0;
};

std::vector<PurchaseJournalRow> purchase_journal(db::Connection& conn, const QString& f, const QString& t);
std::vector<SalesJournalRow> sales_journal(db::Connection& conn, const QString& f, const QString& t);

// The journal's rows as they are read, their amounts in the order above
// (purchase: goods, VAT; sales: revenue, VAT, cost), none kept.
enum class Journal { purchase, sales };
struct JournalRow {
    QString voucher_date, voucher_no, description, partner_name;
    std::vector<double> amounts;
};
void each_journal_row(db::Connection& conn, Journal journal, const QString& f, const QString& t,
                      const std::function<void(const JournalRow&)>& visit);

}  // namespace materials_reports
