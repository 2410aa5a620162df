#pragma once
// General ledger extras: what the books follow beside the ordinary vouchers.
// Voiding a voucher by a reversing voucher, the supplementary invoice that
// raises or lowers an earlier voucher, and the off-balance-sheet accounts.
//
// Every posting here is one db::Tx that checks everything before its first
// write, takes the voucher number from the caller, and records the
// logged-in user on the voucher.

#include "core/db.h"
#include "core/vat_invoices.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace general_ledger_extras {

// The off-balance-sheet accounts the program follows, in their fixed order:
// (account code, account name). They are recorded by single entry in
// `off_balance_entries`, never by journal lines.
inline constexpr std::array<std::pair<const char*, const char*>, 6> OFF_BALANCE_ACCOUNTS{{
    {"001", "Tài sản thuê ngoài"},
    {"002", "Vật tư, hàng hóa nhận giữ hộ, nhận gia công"},
    {"003", "Hàng hóa nhận bán hộ, nhận ký gửi, ký cược"},
    {"004", "Nợ khó đòi đã xử lý"},
    {"007", "Ngoại tệ các loại"},
    {"009", "Nguồn vốn khấu hao cơ bản"},
}};

// ---------------------------------------------------------------- the original voucher

// The vouchers a voiding or an adjusting invoice may name as its original:
// every type but the voiding ("HDH") and the off-balance ("CTNB") vouchers,
// of any date, newest first (by date, then id), at most `limit`. With a
// `text`, those whose number, invoice number, partner (code or name) or date
// as shown (dd/MM/yyyy, or the date the text reads as) holds it, compared as
// global_search compares; without one, the newest. Columns id, voucher_no,
// voucher_date, description, partner_name. Reads only.
std::vector<db::Row> find_originals(db::Connection& conn, const QString& text, int limit);

// ---------------------------------------------------------------- voiding

// Voids a posted voucher by an "HDH" voucher dated `date` that swaps the
// accounts of each of its journal lines and turns each of its stock moves
// round (a receipt becomes an issue at the same unit cost, and the other
// way), so that the two net to zero. The voided voucher stays as it was; the
// HDH records it (`vouchers.voided_voucher_id`) and names it in its
// description "Hủy chứng từ <number>: <description>". A quotation or purchase
// order converted into the voucher returns to the status it had before the
// conversion, in the same transaction (the schema's trigger on
// `voided_voucher_id`).
// Refusals, in order, before anything is written: the date is locked; the
// voucher is gone; it is itself an HDH; it was voided already;
// db::check_voucher_links for db::Removal::voiding (a published e-invoice, a
// purchase cost raised onto its receipts, a voucher of an assembly, and
// every row the reversal cannot carry: production and construction costs,
// order moves and outputs, a handover, depreciation, allocation, disposal,
// revaluation, payroll, off-balance entries; the refusal asks for a
// deletion instead); it has no line and no stock move; a receipt of it is
// more than its item's stock in its warehouse (the goods were issued since);
// turning its moves round would take an item's stock below zero on some day
// (the stock timeline guard). The accounting vouchers of an e-invoice's fees
// booked beside a receipt (vouchers.fee_of_voucher_id) are voided with it,
// each by the next void number, naming the receipt's void; one of them alone
// is refused while its receipt stands.
qint64 void_voucher(db::Connection& conn, qint64 original_voucher_id, const QString& date, const QString& voucher_no,
                    const QString& description);

// What the question before a void or an adjusting invoice names of the
// original: the voucher's number, its date (yyyy-MM-dd), the total of its
// journal lines and the numbers of the vouchers voided with it (those of its
// e-invoice's fees); none when it is gone.
struct OriginalSubject {
    QString voucher_no;
    QString voucher_date;
    double amount = 0;
    QStringList along;
};
std::optional<OriginalSubject> original_subject(db::Connection& conn, qint64 voucher_id);

// The condition, for a statement over the voucher `alias`, that no void
// stands against it by the day `until` (an expression of the statement, such
// as "?2"): no "HDH" dated on or before that day names it in
// `voided_voucher_id`. The analyses of what was sold leave a voided invoice
// out with it, as the income statement nets it out; the journals keep
// listing what was booked. Read through the index of voided vouchers.
QString not_voided_sql(const QString& alias, const QString& until);

// ---------------------------------------------------------------- supplement

// Posts an adjusting invoice "HDBS" that raises or lowers, by `amount`
// (goods value, whole đồng), the part of the invoice `original_voucher_id`
// at `rate` (one of adjustable_rates; may be left out when the invoice has
// one rate), with the VAT of that rate; only what was invoiced at that rate
// moves (invoice_rate_parts):
// - a sale: the revenue of its goods at the rate against the receivable
//   they were booked on, by their share of that rate's goods (a trading
//   sale's item by item, each line naming its item), and the VAT lines of
//   the rate;
// - a purchase of goods: the items received at the rate, the value spread
//   over them in proportion to what they came in at, each item's share
//   moved on the item's account by value-only stock moves for the part of
//   its units the item held through every day from their receipt on (as a
//   later purchase cost), a decrease never more than the goods hold from
//   the date on (inventory::lower_stock_value for a decrease,
//   db::shift_stock_value for an increase), the part of goods gone since on
//   632; a purchase without goods: the accounts the goods lines of
//   the rate charged; both against what they were owed on, with the VAT
//   lines of the rate.
// On an accounting, cash or bank voucher the goods of a rate are those its
// VAT lines of that rate carry as the form's proposal pairs them
// (vat_invoices::carried_goods). An increase as the invoice was booked, a
// decrease the other way. The HDBS records the invoice it adjusts
// (vouchers.adjusted_voucher_id), the adjusting invoice's own serial, number
// and date (`invoice`, each left out when empty: the listings show them,
// and an output adjustment falls in the period of its date) and, on its VAT
// line (or its first line without one), the rate and goods value; the
// register takes them as an adjustment naming the invoice. Description
// "Điều chỉnh tăng|giảm hóa đơn <number>: <description>".
// Refusals, in order, before anything is written: locked date, an invoice
// date that is no day, amount not above 0, voucher gone, voucher without
// journal lines, a voided invoice, a voucher with no invoice in the
// register, a date (or an adjusting invoice's date) before the invoice's
// voucher date or invoice date, a rate the invoice does not have (or none
// chosen on an invoice of several), a decrease beyond what the invoice still
// holds at that rate after its earlier adjustments; an output adjustment
// whose invoice date lies in the locked period (vat_invoices::record).
qint64 supplement_invoice(db::Connection& conn, qint64 original_voucher_id, double amount, const QString& date,
                          const QString& voucher_no, const QString& description, bool increase = true,
                          const std::optional<QString>& rate = std::nullopt, const vat_invoices::Invoice& invoice = {});

// The rates (as the register writes them) of the invoice rows of a voucher,
// in the order first recorded: what an adjusting invoice of it may adjust.
std::vector<QString> adjustable_rates(db::Connection& conn, qint64 invoice_id);

// ---------------------------------------------------------------- off-balance accounts

// One entry of an off-balance account's detail ledger.
struct OffBalanceDetailRow {
    QString entry_date;
    std::optional<QString> voucher_no;
    std::optional<QString> description;
    QString direction;  // "debit" (increase) or "credit" (decrease)
    double amount = 0;
};

// One account of the summary: balance before the range, increases (nhập),
// decreases (xuất) and the balance after it.
struct OffBalanceSummaryRow {
    QString code;
    QString name;
    double opening = 0;
    double nhap = 0;
    double xuat = 0;
    double closing = 0;
};

// One month ("yyyy-MM") of an account's monthly summary.
struct OffBalanceMonthRow {
    QString month;
    double nhap = 0;
    double xuat = 0;
    double closing = 0;
};

// Records an increase ("debit") or a decrease ("credit") of an off-balance
// account under a "CTNB" voucher without journal lines; returns its id.
// Refusals: locked date; another direction; amount not above 0; a decrease
// above the account's balance over all dates ("Số dư TK <code> hiện chỉ có
// <balance>, không đủ để ghi giảm.").
qint64 record_off_balance(db::Connection& conn, const QString& account_code, const QString& direction, double amount,
                          const QString& date, const QString& voucher_no, const QString& description);

// Increases less decreases of the account, over every entry, or only those
// dated before `before_date` when given.
double off_balance_balance(db::Connection& conn, const QString& account_code,
                           const std::optional<QString>& before_date = std::nullopt);

// The account's entries from `f` to `t`, by date and order of recording.
std::vector<OffBalanceDetailRow> off_balance_detail(db::Connection& conn, const QString& account_code, const QString& f,
                                                    const QString& t);

// One row per account of OFF_BALANCE_ACCOUNTS, in its order, all six in one
// grouped read.
std::vector<OffBalanceSummaryRow> off_balance_summary(db::Connection& conn, const QString& f, const QString& t);

// The balance before `f`, and the months from `f` to `t` that hold entries
// with the running balance after each.
std::pair<double, std::vector<OffBalanceMonthRow>> off_balance_monthly(db::Connection& conn,
                                                                       const QString& account_code, const QString& f,
                                                                       const QString& t);

}  // namespace general_ledger_extras
