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
#include "core/errors.h"
#include "ledger/voucher_approval.h"

#include <QString>
#include <QStringList>

#include <functional>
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
    std::optional<QString> lot_no = std::nullopt;
    std::optional<QString> expiry_date = std::nullopt;
    std::optional<qint64> warehouse_id = std::nullopt;  // no value or 0: the default warehouse
    std::optional<double> amount = std::nullopt;
    std::optional<double> vat_amount = std::nullopt;
    // The mark an invoice writes in place of a rate of 0 ("KCT", "KKKNT"),
    // kept in the register of VAT invoices and on the line's stock move, so
    // that the line reopens with it; no value or empty for a rate.
    std::optional<QString> vat_mark = std::nullopt;
};

// The rate of a line as the register of VAT invoices keeps it: its mark, or
// its rate in percent.
QString rate_written(const TradingLine& line);
QString rate_written(double vat_rate, const std::optional<QString>& vat_mark);

// Refuses a mark that is neither "KCT" nor "KKKNT" ("Thuế suất GTGT không hợp
// lệ: <mark>.") and a mark beside a rate other than 0 ("Dòng hàng <mark>
// phải có thuế suất 0%, không phải <rate>%."); no value or an empty text is
// no mark.
void refuse_invalid_vat_mark(double vat_rate, const std::optional<QString>& vat_mark);

// What the lines come to, VAT included: quantity × unit price × (1 + rate /
// 100) summed (the lines' `amount` and `vat_amount` are not read), as is
// and rounded to whole đồng (an exact half to the even neighbour).
double gross_total(const std::vector<TradingLine>& lines);
qint64 rounded_total(const std::vector<TradingLine>& lines);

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

// Writes the voucher row and returns its id. Refuses a date that is no day
// written yyyy-MM-dd (db::refuse_invalid_date); tests nothing else.
qint64 _create_voucher(db::Connection& conn, const QString& voucher_no, const QString& date,
                       const QString& voucher_type, const std::optional<QString>& description,
                       std::optional<qint64> partner_id, const VoucherHeader& header = {});

// Refuses (db::refuse_invalid_amount) an amount that is not finite or lies
// beyond numtext::MAX_AMOUNT; then writes one journal line unless `amount`
// rounds to 0 đồng or less (below half a đồng).
void _add_line(db::Connection& conn, qint64 voucher_id, const QString& debit, const QString& credit, double amount,
               const QString& note, const std::optional<QString>& cost_item = std::nullopt,
               const std::optional<QString>& department = std::nullopt);

// ---------------------------------------------------------------- purchases
//
// Every poster below refuses, before anything is written, in this order: no
// line; a date that is no day written yyyy-MM-dd ("Ngày không hợp lệ:
// <date>."); a date on or before the lock date ("Ngày <date as dd/MM/yyyy>
// nằm trong kỳ đã khóa sổ."); a line whose figures _refuse_invalid_line refuses;
// then its own tests. An item id that no row has is refused when its line is
// reached, and the whole posting is undone.

// The figures of one goods line, before anything is read or written: a
// quantity that is not a finite number above 0 ("Số lượng phải lớn hơn 0."),
// a unit price or VAT rate that is not finite, an amount or VAT amount
// given that db::refuse_invalid_amount refuses, and a mark that
// refuse_invalid_vat_mark refuses. Shared by every trading
// posting with goods lines (purchases, sales, returns).
void _refuse_invalid_line(const TradingLine& line);

// Purchase receipt "PNM": per line, debit the item's inventory account with
// the goods value and 1331 with the VAT, credit `payable_account` for both,
// and one "IN" move at the unit price (or at `amount` ÷ quantity, the
// invoice price kept beside it, when the line gives its amount), carrying
// the line's mark. A line without a warehouse goes to the default warehouse.
// The register of VAT invoices takes each line at its rate or mark
// (rate_written). Returns the voucher id.
qint64 purchase_in_multi(db::Connection& conn, const std::vector<TradingLine>& lines, std::optional<qint64> partner_id,
                         const QString& date, const QString& voucher_no, const std::optional<QString>& description,
                         const QString& payable_account = QStringLiteral("331"), const VoucherHeader& header = {});

// The one-line purchase receipt: no overrides, the default warehouse, a
// voucher row with number, date, description and partner only.
qint64 purchase_in(db::Connection& conn, qint64 item_id, double quantity, double unit_price, double vat_rate,
                   std::optional<qint64> partner_id, const QString& date, const QString& voucher_no,
                   const std::optional<QString>& description, const QString& payable_account = QStringLiteral("331"),
                   const std::optional<QString>& lot_no = std::nullopt,
                   const std::optional<QString>& expiry_date = std::nullopt);

// ---------------------------------------------------------------- sales

// The header fields a sales invoice stores beyond number, date, type,
// description and partner (no contract, no cost item).
struct SalesHeader : voucher_approval::VoucherExtras {
    std::optional<QString> department;
};

// Refuses ("Không thể bán hàng: tồn kho của ... sẽ bị ÂM ...") when issuing
// the lines on `date` would take an item's stock over all warehouses below
// zero on any day of its timeline, the moves of `exclude_voucher_id` (the
// invoice being replaced) left out. Two lines of one item count together.
// Reads only.
void check_sales_stock(db::Connection& conn, const std::vector<TradingLine>& lines, const QString& date,
                       std::optional<qint64> exclude_voucher_id = std::nullopt);

// Sales invoice "HDBH": the stock test above, then per line debit
// `receivable_account` / credit 511 with the revenue (quantity × unit price,
// or the line's `amount`) and 3331 with the VAT (revenue × rate / 100, or
// the line's `vat_amount`), debit 632 / credit the item's inventory account
// with the cost at the item's issue cost of the invoice date
// (inventory::issue_unit_cost: the average, or the whole value left when the
// line takes the whole quantity on hand), one "OUT" move at that cost
// carrying the line's rate and mark, and one sale-price row tied to the
// invoice by its id (deleted with it). Refuses too, before any write, a line
// beyond what its warehouse holds on the date or after (the lines of one
// item and warehouse together; inside an edit the edit's watch judges that,
// stock_guard::Edit), and, after its writes, what the value guard
// refuses (stock/stock_guard.h: a sale dated before a later purchase cost
// or price reduction that would change its split, a day left worth less
// than nothing). Returns the voucher id.
qint64 sales_invoice_multi(db::Connection& conn, const std::vector<TradingLine>& lines,
                           std::optional<qint64> partner_id, const QString& date, const QString& voucher_no,
                           const std::optional<QString>& description,
                           const QString& receivable_account = QStringLiteral("131"), const SalesHeader& header = {});

struct SaleResult {
    qint64 voucher_id = 0;
    double unit_cost = 0.0;  // the cost the goods left at (inventory::issue_unit_cost)
};

// The one-line sales invoice, with the same whole-timeline stock test; the
// default warehouse; notes without the item's name.
SaleResult sales_invoice(db::Connection& conn, qint64 item_id, double quantity, double unit_price, double vat_rate,
                         std::optional<qint64> partner_id, const QString& date, const QString& voucher_no,
                         const std::optional<QString>& description,
                         const QString& receivable_account = QStringLiteral("131"),
                         const std::optional<QString>& department = std::nullopt,
                         const std::optional<QString>& lot_no = std::nullopt);

// ---------------------------------------------------------------- paying at once

struct PaymentNowResult {
    QString voucher_no;  // the number of the new cash or bank voucher
    qint64 amount = 0;   // whole đồng
};

// The cash or bank voucher that settles a trading voucher just posted
// (`voucher_id`) at once, through submit_or_post, dated and partnered as
// that voucher and numbered by next_voucher_no. `kind` "receipt": a "PT"
// debiting `account` and crediting 131 with what the invoice debited to 131;
// anything else: a "PC" debiting 331 and crediting `account` with what the
// receipt credited to 331. So the amount is the voucher's own posted total
// and nothing stays open. `created_by` is the logged-in user. Refuses, in
// this order: an unknown voucher; an amount of 0; an account other than
// "111" or "112"; a locked date.
PaymentNowResult post_payment_now(db::Connection& conn, const QString& kind, qint64 voucher_id, const QString& account,
                                  const std::optional<QString>& created_by);

// ---------------------------------------------------------------- replacing a posted voucher

// A replacement refused before the new version was posted: the old voucher is
// no longer there, the stock test of the new version refuses, or the
// deletion guard of the old voucher does. Also a RefusalError.
PALVERO_REFUSAL_TYPE(ReplaceRefused);

// Replaces the posted voucher `old_id` by its new version under the old
// voucher's number, as one db::Tx: `check_stock` (the stock test of the new
// version, the old voucher's moves left out) and the deletion of the old
// voucher without its own stock test, whose refusals become ReplaceRefused;
// then `post(number)`, whose refusals pass on as they are; what follows the
// old voucher to its new version (the vouchers of its invoice's fees, its
// adjusting invoices, cost allocations, the assets and tools it bought),
// whose refusals become ReplaceRefused; and the value guard over the whole
// change (stock/stock_guard.h, action "sửa chứng từ
// này": a receipt replaced by one of another value after its goods partly
// went out is refused; a warehouse left short where it was not, or shorter
// than it was: the posting inside is an edit, stock_guard::Edit). A
// quotation or
// purchase order converted into the old voucher stays converted, into the
// new one. A refusal or failure anywhere leaves the old voucher as it was.
// Returns what `post` returns, the new voucher's id.
qint64 replace_posted(db::Connection& conn, qint64 old_id, const std::function<void()>& check_stock,
                      const std::function<qint64(const QString& voucher_no)>& post);

// Replaces the posted purchase receipt `old_id` by the receipt the lines
// describe, under the old receipt's number, through replace_posted. Its
// stock test takes the items of the old receipt and of the lines, leaves the
// old receipt's moves out and receives the lines on `date` ("Không thể cập
// nhật phiếu nhập này: ..."); then purchase_in_multi posts. Returns the new
// voucher id.
qint64 replace_purchase_in(db::Connection& conn, qint64 old_id, const std::vector<TradingLine>& lines,
                           std::optional<qint64> partner_id, const QString& date,
                           const std::optional<QString>& description,
                           const QString& payable_account = QStringLiteral("331"), const VoucherHeader& header = {});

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
    std::optional<qint64> exclude_voucher_id = std::nullopt, const QStringList& voucher_types = {QStringLiteral("PNM")},
    double tolerance = 5);

}  // namespace trading_vouchers

// ---------------------------------------------------------------- returns and price reductions
//
// The corrections of a trade already booked, each one voucher for one item
// or one amount, posted in one db::Tx that joins an enclosing transaction.
// None looks up the earlier invoice or receipt: stock is valued at the
// item's weighted-average cost of the voucher date. Every one refuses first
// a locked date ("Ngày <date> nằm trong kỳ đã khóa sổ."), then its own
// checks, all before the first write. The journal lines carry no department
// and no cost item; a sales return comes into the default warehouse.

namespace trading_vouchers {

// Each of the four refuses, after its own checks and before any write, a
// partner account (131, 331) as `payment_account` / `payable_account`
// without `partner_id`. `vat_mark` is the document's mark in place of a rate
// of 0 ("KCT", "KKKNT"; refuse_invalid_vat_mark), written as its rate in the
// register of VAT invoices and kept on a return's stock move.
//
// Sales return "HBTL": 521 and 3331 against `payment_account` for the goods
// value and its VAT; the goods come back in at the average cost of the date
// (the sale price when that average is 0), item account / 632. Refuses an
// unknown item.
qint64 sales_return(db::Connection& conn, qint64 item_id, double quantity, double unit_price, double vat_rate,
                    std::optional<qint64> partner_id, const QString& date, const QString& voucher_no,
                    const QString& description, const QString& payment_account = QStringLiteral("131"),
                    const std::optional<QString>& vat_mark = std::nullopt);

// Sales price reduction "GGHB": 521 and 3331 against `payment_account`; no
// stock movement. Refuses an amount that rounds to 0 đồng or less (0.4).
qint64 sales_discount(db::Connection& conn, double goods_amount, double vat_rate, std::optional<qint64> partner_id,
                      const QString& date, const QString& voucher_no, const QString& description,
                      const QString& payment_account = QStringLiteral("131"),
                      const std::optional<QString>& vat_mark = std::nullopt);

// Purchase price reduction "GGHM": `payable_account` against the item's own
// inventory account for what the goods held from `date` on take of the
// reduction (inventory::lower_stock_value by units, reduction_held: of the
// units held on `date`, the part of those still held through every later
// day, as far as they hold value; a pair of moves per warehouse that lowers
// their value, not their quantity), against 632 for the rest (the part of
// the units sold since), and against 1331 for the VAT. Refuses an
// amount that rounds to 0 đồng or less (0.4), then an unknown item, then a
// partner account without partner.
qint64 purchase_discount(db::Connection& conn, qint64 item_id, double goods_amount, double vat_rate,
                         std::optional<qint64> partner_id, const QString& date, const QString& voucher_no,
                         const QString& description, const QString& payable_account = QStringLiteral("331"),
                         const std::optional<QString>& vat_mark = std::nullopt);

// Return to the supplier "XTL": the goods leave at the issue cost of the
// date (inventory::issue_unit_cost) out of `warehouse_id` when given, else
// out of the warehouses that hold them, the default one first and then the
// others in the order of their codes (inventory::issue_parts: one "OUT" move
// per warehouse); the supplier is debited with the goods
// value and its VAT, the item account credited with the stock-out value and
// the difference goes to 632, each in whole đồng. Refuses a quantity above
// the stock of all warehouses on the date, then a return that would take the
// item's stock below zero on a later day (the stock timeline guard), then
// one beyond what the warehouse given holds on the date or after
// (inventory::refuse_beyond_position), or beyond what all of them together
// can give (the warehouses are the edit's watch's to judge inside an edit),
// then an unknown item.
qint64 purchase_return(db::Connection& conn, qint64 item_id, double quantity, double unit_price, double vat_rate,
                       std::optional<qint64> partner_id, const QString& date, const QString& voucher_no,
                       const QString& description, const QString& payable_account = QStringLiteral("331"),
                       const std::optional<QString>& vat_mark = std::nullopt,
                       std::optional<qint64> warehouse_id = std::nullopt);

// ---------------------------------------------------------------- purchase cost allocation
//
// A cost of buying that arrives after the goods (transport, loading) is
// spread over the stock receipts of one voucher in proportion to their
// value, in a "PCPM" voucher of its own, and enters the stock on its own
// date: the receipts keep their unit cost. Each receipt's share is recorded
// (`purchase_cost_allocations`, `in_receipt_cost` 0): a voucher whose
// receipts carry one cannot be deleted, edited or voided until the PCPM
// voucher is gone, and deleting the PCPM voucher takes away only what it
// posted on its own date.

// The vouchers, of any type but those whose receipts only change the value
// of goods held (PCPM, GGHM), not voided, with at least one stock receipt, newest first
// (voucher date, then id), at most `limit`: columns id, voucher_no,
// voucher_date, description and total_value (quantity × unit cost summed
// over the receipts, at the costs stored now, and the later costs spread
// over them). Reads only.
std::vector<db::Row> purchase_vouchers_with_stock_in(db::Connection& conn, int limit = 100);

// Spreads `extra_cost` (taken in whole đồng) over the "IN" moves of
// `source_voucher_id`, in the order of their ids: each move's share of the
// value (what it came in at and the later costs already spread over it)
// rounded to whole đồng, the remainder on the last move with a value, so
// that the journal total and the cost agree. Of each item's share, the part
// of its units still held on `date` and through every later day the item
// moves on (inventory::held_through, at most the quantity received) goes to
// the item's account, written into the stock on `date` as value-only moves
// of the PCPM voucher (db::shift_stock_value); the part of the units
// taken out since goes to 632. Per move one line of each part that is not 0
// (against `credit_account`; notes "Phân bổ chi phí thu mua" and "Phân bổ chi
// phí thu mua của hàng đã xuất"); the voucher has the partner given.
// Refuses, in this order, before any write: a locked date, a cost of 0 or
// less, a credit account kept per partner (331, 131) without `partner_id`, a
// voucher without receipts (a PCPM or GGHM voucher has none), a date before
// its receipts', a voucher whose receipts have no value. A receipt in the
// locked period can take a cost dated after it: nothing of that period
// changes. Returns the new voucher's id.
qint64 allocate_purchase_cost(db::Connection& conn, qint64 source_voucher_id, double extra_cost,
                              const QString& credit_account, const QString& date, const QString& voucher_no,
                              const QString& description, std::optional<qint64> partner_id = std::nullopt);

}  // namespace trading_vouchers
