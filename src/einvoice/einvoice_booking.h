#pragma once
// Booking a supplier's e-invoice: as a purchase receipt of the matched goods
// lines, or as one expense voucher of all its lines summed by VAT rate.
// The invoice is booked in đồng (einvoice_import::in_dong: an invoice in
// another currency at its stated rate, its currency, total and rate named in
// the voucher's description), its fees (DSLPhi) to the account the user
// chooses: on the expense voucher's own lines, or beside a receipt on an
// accounting voucher "PKT" of their own.
//
// The import dialog asks its questions between these steps; the figures and
// the postings are here. Both postings take their voucher number inside
// their own db::Tx, so the number read and the voucher stored are one unit,
// and a refusal uses up no number.

#include "core/db.h"
#include "einvoice/einvoice_import.h"
#include "ledger/voucher_approval.h"
#include "trading/trading_vouchers.h"

#include <QString>

#include <optional>
#include <vector>

namespace einvoice_booking {

using einvoice_import::ParsedInvoice;

// The date an invoice stores: its own when it is a real calendar date, else
// the voucher date.
QString invoice_date_or(const ParsedInvoice& inv, const QString& voucher_date);

// The invoice's lines as they are booked, in the same places: each trade
// discount line's amount is taken off the goods lines of its rate, in
// proportion to their amounts (the last takes what rounding leaves), and the
// discount line is left at 0; a discount at a rate without goods lines (or
// above them) stays a line below zero. What the lines come to then equals
// the invoice's stated goods total.
std::vector<einvoice_import::ParsedInvoiceLine> net_of_discounts(
    const std::vector<einvoice_import::ParsedInvoiceLine>& lines);

// The invoice's lines as they are booked, each with the VAT the invoice
// states of it: net of the trade discounts (net_of_discounts), a discount
// spread over its goods lines left out, each line with its place among the
// invoice's lines and its share of its rate group's stated VAT
// (allocate_line_vat over the lines that remain; no value without groups).
// The purchase receipt and the sold invoice booked from a file both take it.
struct StatedLine {
    size_t index = 0;
    einvoice_import::ParsedInvoiceLine line;
    std::optional<double> vat;
};
std::vector<StatedLine> stated_lines(const std::vector<einvoice_import::ParsedInvoiceLine>& lines,
                                     const std::optional<std::vector<einvoice_import::TaxSummaryEntry>>& tax_summary);

// The VAT the invoice states: its rate groups' VAT; without groups each line
// counted at its own rate (amount × rate / 100, a trade discount taken off).
double invoice_vat(const std::vector<einvoice_import::ParsedInvoiceLine>& lines,
                   const std::optional<std::vector<einvoice_import::TaxSummaryEntry>>& tax_summary);

// ---------------------------------------------------------------- purchase receipt

struct ReceiptLines {
    std::vector<trading_vouchers::TradingLine> lines;
    int skipped = 0;  // invoice lines left out
};

// One trading line per usable invoice line, in order. `items[r]` is the item
// matched to line r (no value: not matched). A line is left out, and
// counted, when it has no item, a quantity of 0 or less, a unit price (the
// invoice's, else amount ÷ quantity) below 0, or a negative amount (a
// discount is never booked as goods). The lines are taken net of the trade
// discounts (`net_of_discounts`); a discount spread over the goods lines is
// not counted as left out. The line keeps the amount the invoice states, 0
// included (a promotion line enters stock at no value, nothing owed for it),
// its share of the stated VAT when the invoice has a tax summary, and its
// rate snapped to the offered rates.
ReceiptLines receipt_lines(const ParsedInvoice& inv, const std::vector<std::optional<qint64>>& items);

// What the invoice comes to with VAT: its goods and invoice_vat; the total
// the search for the same invoice under another supplier uses.
double invoice_gross_total(const ParsedInvoice& inv);

// What a voucher of an invoice in another currency says of it:
// " (1,100.00 USD, tỷ giá 25,000)"; empty for an invoice in đồng.
QString currency_note(const ParsedInvoice& inv);

// How far an invoice's rate may stand from its currency's rate in the books
// before the booking asks about it: a fifth either way (a rate "25.000"
// read as 25 đồng a dollar, where the books hold 25,430).
inline constexpr double RATE_GAP = 0.2;

// The question put before an invoice in another currency is booked at a rate
// more than RATE_GAP away from the currency's rate in the books (the latest
// on or before the invoice's date, else `date`); none for an invoice in
// đồng, a currency the books hold no rate of, or a rate near it.
std::optional<QString> far_rate_question(db::Connection& conn, const ParsedInvoice& inv, const QString& date);

// "Nhập mua theo hóa đơn điện tử số <number>", trimmed, with currency_note.
QString receipt_description(const ParsedInvoice& inv);

// The account the fees are proposed to.
inline const QString FEE_ACCOUNT = QStringLiteral("6422");

// The invoice's fees, one per name, the fees of that name summed, in the
// order of their first.
std::vector<einvoice_import::InvoiceFee> fees_by_name(const ParsedInvoice& inv);

// One line per name of the invoice's fees (fees_by_name): debit
// `fee_account`, credit `credit_account`, the name in the note; nothing
// recorded of a VAT invoice (a fee bears none).
std::vector<voucher_approval::PostingLine> fee_lines(const ParsedInvoice& inv, const QString& fee_account,
                                                     const QString& credit_account);
// "Phí theo hóa đơn điện tử số <number>", trimmed, with currency_note.
QString fee_description(const ParsedInvoice& inv);

struct Posted {
    qint64 voucher_id = 0;
    QString voucher_no;
    // The accounting voucher of the fees beside a receipt; none without fees.
    std::optional<qint64> fee_voucher_id;
    QString fee_voucher_no;
};

// Posts the purchase receipt "PNM" of `lines` for the supplier on `date`,
// numbered at that moment, with the invoice's number, serial and date; and,
// when the invoice charges fees, in the same transaction the accounting
// voucher "PKT" of its fee_lines against 331 of the supplier, with the same
// invoice fields, one document with the receipt (fee_vouchers::link). Refuses a fee account the chart does not hold
// before anything is written.
Posted post_receipt(db::Connection& conn, const ParsedInvoice& inv,
                    const std::vector<trading_vouchers::TradingLine>& lines, qint64 partner_id, const QString& date,
                    const QString& fee_account = FEE_ACCOUNT);

// ---------------------------------------------------------------- expense voucher

struct RateGroup {
    double rate = 0;
    // The rate as the register writes it: the mark ("KCT", "KKKNT") or the
    // rate in percent ("10", "5.26"); the lines of one form a group.
    QString written;
    double goods = 0;  // the lines' amounts
    // The VAT the invoice's rate group states; without groups, amount × rate
    // / 100 summed, unrounded.
    double vat = 0;
};

struct ExpenseSummary {
    std::vector<RateGroup> groups;  // by ascending rate
    double goods_total = 0;
    double vat_total = 0;
    bool multi_rate = false;  // more than one group above 0
};

// Every line of the invoice by its rate or mark as read (not snapped): a
// "KCT" or "KKKNT" line in a group of its mark, apart from the 0 % lines;
// trade discounts taken off.
ExpenseSummary expense_summary(const ParsedInvoice& inv);

// A group's rate as the notes and messages name it: "10%", or its mark.
QString rate_label(const RateGroup& group);

// The first group whose lines sum below zero, or no value.
std::optional<RateGroup> negative_group(const ExpenseSummary& summary);

// "Chi phí theo hóa đơn điện tử số <number>", trimmed, with currency_note.
QString expense_description(const ParsedInvoice& inv);

// Per group above 0, by ascending rate: the expense line (debit `expense_account`)
// and, when its VAT is above 0, the deductible VAT line (debit 1331), both
// crediting `credit_account`; the rate or mark named in the notes when
// multi-rate. The VAT line records the group's rate and goods; a group
// without VAT records its rate or mark and goods on its expense line.
std::vector<voucher_approval::PostingLine> expense_lines(const ExpenseSummary& summary, const QString& expense_account,
                                                         const QString& credit_account, const QString& description);

// Posts the expense voucher of `voucher_type` ("PC" or "PKT"), numbered at
// that moment, with the invoice's number, serial and date and the logged-in
// user as its author, and in the register of VAT invoices what `lines`
// record (expense_lines: one row per group, each at its rate or mark). Refuses an account the chart does not hold ("Tài
// khoản <code> chưa có trong hệ thống tài khoản...") before anything is written.
Posted post_expense(db::Connection& conn, const ParsedInvoice& inv, const QString& voucher_type, const QString& date,
                    std::optional<qint64> partner_id, const std::vector<voucher_approval::PostingLine>& lines);

}  // namespace einvoice_booking
