#pragma once
// The data checks: a scan of the whole of the books for states that should
// not exist or that deserve a second look, each reported as a CheckIssue.
// They only read, at every date (locked periods included), and keep nothing
// between runs.
//
// run_checks is the entry the program calls (the audit package, and through
// closing::run_data_checks the period-end warnings and the assistant's
// reminder); the data check screen runs the same checks through
// run_checks_each, which hands on each check's findings as it ends. The
// findings come check by check, in this order, never sorted or capped:
//
//   category                               severity    check
//   "Số dư đầu kỳ"                         warning     check_opening_balance
//   "Tồn kho âm"                           error       check_negative_stock,
//                                                      check_negative_warehouse_stock
//   "Chứng từ trùng số"                    warning     check_duplicate_voucher_no
//   "Chứng từ rỗng"                        info        check_empty_vouchers
//   "Khấu hao vượt nguyên giá"             error       check_asset_over_depreciation
//   "Phân bổ vượt nguyên giá"              error       (the same, tools)
//   "Định khoản bất thường (tham khảo)"    info        check_unusual_postings
//   "Hóa đơn mua vào"                      warning     check_purchase_invoice_fields,
//                                          error/warn  check_duplicate_purchase_invoices
//   "Công nợ"                              warning     check_abnormal_debt_balances
//   "Số tổng theo tháng"                   error       check_period_totals
//   "Sổ hóa đơn GTGT"                      error/info  check_vat_invoices
//   "Khấu hao sau thanh lý"                error       check_charges_after_disposal
//   "Phân bổ sau thanh lý"                 error       (the same, tools)
//   "Khấu hao vượt nguyên giá"             error       check_asset_and_tool_accounts,
//   "Nguyên giá TSCĐ"                      error/warn  (the same)
//   "Chi phí trả trước"                    error       (the same)
//   "Chi phí trả trước âm"                 error       (the same)
//   "Tài sản chưa có chứng từ mua"         warning     (the same)
//   "Công cụ chưa có chứng từ mua"         warning     (the same)
//   "Chi phí công trình"                   error       check_project_work_in_progress
//   "Đánh giá lại ngoại tệ"                error       check_revaluations
//   "Công nợ"                              warning     check_debt_offsets
//   "Chi phí mua hàng"                     error       check_purchase_cost_links
//   "Hóa đơn mua vào"                      error/warn  check_fee_vouchers
//
// Every check is a set-based read (one grouped statement, or one streamed
// pass over the stock moves), never a query per item, asset or partner. A
// database error ends the run and reaches the caller.

#include "core/check_issue.h"
#include "core/db.h"
#include "core/vat_invoices_repair.h"

#include <QStringList>

#include <functional>

#include <vector>

namespace data_check {

inline const QString CATEGORY_DEBT = QStringLiteral("Công nợ");

// Prefixes of the revenue and income accounts (not to be debited) and of
// the expense accounts (not to be credited); the voucher types left out of
// both reads (closing entries, the program's reversals) and of the expense
// read only (below).
inline const QStringList REVENUE_PREFIXES = {QStringLiteral("511"), QStringLiteral("515"), QStringLiteral("711")};
inline const QStringList EXPENSE_PREFIXES = {QStringLiteral("632"), QStringLiteral("635"), QStringLiteral("642"),
                                             QStringLiteral("811"), QStringLiteral("821")};
inline const QStringList CLOSING_VOUCHER_TYPES = {QStringLiteral("KC")};
// What the program itself posts against the nature of these accounts is
// left out: its reversals, either way (a void "HDH", an adjusting invoice
// "HDBS", which mirrors its invoice's first line), and the cost of sales
// credited by a sales return, a return to the supplier above cost and the
// part of a purchase price reduction on goods already sold.
inline const QStringList REVERSAL_VOUCHER_TYPES = {QStringLiteral("HDH"), QStringLiteral("HDBS")};
inline const QStringList LEGIT_CREDIT_EXPENSE_VOUCHER_TYPES = {QStringLiteral("HBTL"), QStringLiteral("XTL"),
                                                               QStringLiteral("GGHM")};

// The opening-balance clearing account is reported from this difference on.
inline constexpr double OPENING_TOLERANCE = 1;
// Depreciation or allocation is reported above the cost plus this.
inline constexpr double COST_TOLERANCE = 1;
// A purchase-invoice field message names this many receipts, then the count
// of the rest.
inline constexpr int LISTED_RECEIPTS = 8;

std::vector<CheckIssue> run_checks(db::Connection& conn);

// The number of checks run_checks runs.
inline constexpr int CHECK_COUNT = 19;
// The checks of run_checks in its order, each one's findings handed to
// `found` with its number (1 for the first) as soon as it ends: the data
// check screen shows them, and how far the run is, while the run goes on.
// The screen is the administrator's: any other role is refused
// (RefusalError) before anything is read.
void run_checks_each(db::Connection& conn, const std::function<void(int check, std::vector<CheckIssue>)>& found);

// The clearing account "000" off balance by OPENING_TOLERANCE or more.
std::vector<CheckIssue> check_opening_balance(db::Connection& conn);
// Each active item whose running quantity goes below the stock tolerance
// (db::STOCK_TOLERANCE), at its first such point. Moves count as the stock
// timeline guard counts them: by date, a day's receipts before its issues,
// then in the order they were entered.
std::vector<CheckIssue> check_negative_stock(db::Connection& conn);
// Each warehouse that ends a day holding less than nothing of an active
// item, below the stock tolerance (moves without a warehouse left out):
// one finding per item and warehouse, at its first such day, naming the
// warehouse, the item, what it holds and the day.
std::vector<CheckIssue> check_negative_warehouse_stock(db::Connection& conn);
// Each later purchase cost ("PCPM") that records no allocation to the
// receipts it was spread over (purchase_cost_allocations): its receipts
// could be deleted, edited or voided with the cost left on the goods held.
std::vector<CheckIssue> check_purchase_cost_links(db::Connection& conn);
// The accounting vouchers of an e-invoice's fees that do not stand with the
// receipt they are one document with (vouchers.fee_of_voucher_id): its
// receipt gone, voided while the fee stands or standing while the fee is
// voided (errors), or of another date, supplier or invoice number (a
// warning), each with what to do.
std::vector<CheckIssue> check_fee_vouchers(db::Connection& conn);
// Each voucher number held by more than one voucher (whatever their types),
// the vouchers of one assembly or disassembly counting as one.
std::vector<CheckIssue> check_duplicate_voucher_no(db::Connection& conn);
// Each voucher without journal line, stock move or off-balance entry (an
// off-balance voucher "CTNB" and an off-balance opening are built so).
std::vector<CheckIssue> check_empty_vouchers(db::Connection& conn);
// Each active fixed asset depreciated, then each active tool allocated,
// beyond its cost plus COST_TOLERANCE; then each depreciation account (those
// of the assets, and 214... with an opening) whose opening differs from what
// the register says its assets were depreciated before the books: an error
// naming the assets that carry nothing where the opening is the larger (they
// would be depreciated again, beyond their cost), a warning where it is the
// smaller.
std::vector<CheckIssue> check_asset_over_depreciation(db::Connection& conn);
// Each journal line debiting a revenue account, then each crediting an
// expense account, outside the voucher types left out.
std::vector<CheckIssue> check_unusual_postings(db::Connection& conn);
// Purchase receipts without supplier, without invoice number, or with a
// serial of one digit, then the cash, bank and accounting vouchers with input
// VAT, and those with output VAT, without an invoice number (listed without
// one): at most one warning per kind.
std::vector<CheckIssue> check_purchase_invoice_fields(db::Connection& conn);
// One invoice (number without leading zeros, serial, supplier) deducted on
// several vouchers of whatever kind that record input VAT and stand
// (entered_invoices::INPUT_INVOICE_SQL: receipts, accounting, cash and bank
// vouchers, e-invoices booked as expenses) (error), then such vouchers
// sharing number and total but not serial or supplier (warning) unless every
// one of them is already named.
std::vector<CheckIssue> check_duplicate_purchase_invoices(db::Connection& conn);
// Partners whose receivable (131 and sub-accounts) lies on the credit side,
// or whose payable (331 and sub-accounts) lies on the debit side, by more
// than 1 đồng.
std::vector<CheckIssue> check_abnormal_debt_balances(db::Connection& conn);

// The registers beside the journal against the accounts they stand behind
// (admin/register_checks.cpp):
// each asset, then each tool, disposed of whose entries hold months after the
// month of its disposal, naming them with their vouchers;
std::vector<CheckIssue> check_charges_after_disposal(db::Connection& conn);
// each group of asset and depreciation accounts (those of the register, each
// with its sub-accounts, joined wherever one asset uses both) whose
// accumulated depreciation on the books exceeds the cost on the books by
// more than COST_TOLERANCE, naming the assets in use that are charged on
// them; then each asset account (211 and those of the register) whose
// balance differs from the cost of the assets in use on it by more than
// COST_TOLERANCE: an error where it is the smaller, naming the assets
// without a purchase in the books, a warning where it is the larger and the
// register keeps assets on the account, naming the vouchers whose debit no
// asset takes; each prepaid-expense account of
// the tools (and 242) whose balance is short of the remaining value of its
// tools in use, naming the tools without a purchase in the books, else the
// first day it goes below nothing, naming its tools in use that are
// allocated; then the assets, and the tools, in use that no purchase in the
// books stands behind and that did not come in with the openings
// (core/register_purchases.h);
std::vector<CheckIssue> check_asset_and_tool_accounts(db::Connection& conn);
// each construction project whose work in progress (its cost entries less
// what its handover took off 154) goes below nothing, on the first such day,
// naming the handover;
std::vector<CheckIssue> check_project_work_in_progress(db::Connection& conn);
// each revaluation whose account's balance of its date, as the books now
// stand, is no longer the foreign amount times the rate it recorded, or
// whose voucher no longer puts its difference on 413 (both from 1 đồng on);
std::vector<CheckIssue> check_revaluations(db::Connection& conn);
// each half of a debt offset between two partner records that stands without
// the other ("<no>-B", or "<no>" with the offset's own description), leaving
// 3388 with what belongs to no partner.
std::vector<CheckIssue> check_debt_offsets(db::Connection& conn);

// Each account (and partner) and month whose kept month totals differ from
// the sum of its journal lines, at most LISTED_TOTALS of them and the count of
// the rest, then the same for each item, warehouse and month whose kept stock
// totals differ from its stock moves; repair_period_totals mends both.
inline constexpr int LISTED_TOTALS = 20;
std::vector<CheckIssue> check_period_totals(db::Connection& conn);
// Sums the month totals again from the journal lines and the stock moves (the
// one rebuild the start-up's migration uses too), telling `report` how far it
// is.
void repair_period_totals(db::Connection& conn, const db::ProgressReport& report = {});
inline const QString PERIOD_TOTALS_REPAIR = QStringLiteral("Dựng lại số tổng theo tháng");

// The register of VAT invoices against the journal: each month and side whose
// register VAT differs from what the VAT accounts moved by through invoices
// (vat_invoices::differences), naming the vouchers that differ with both
// figures (at most LISTED_TOTALS per month and side), and each month whose
// kept totals of the register differ from its rows; repair_vat_invoices
// mends what differs. Beside them ("Thuế GTGT"), the month ends at which 133
// stands in credit after the month's offset took more than it holds; and a
// warning names the VAT lines whose recorded rate does not give their VAT on
// their goods (voucher_entry::misfit_rate), listed as recorded.
std::vector<CheckIssue> check_vat_invoices(db::Connection& conn);
// Mends the register (vat_invoices::mend): the rows of the vouchers the check
// names, and of those with VAT lines but no row, read again from their lines
// (a trading voucher's goods lines at the marks of their stock moves), the
// rows of no voucher dropped, the month totals summed again from the rows;
// every other row stays as its engine wrote it. The administrator's alone
// (RefusalError before anything is read). Returns what it rebuilt.
vat_invoices::Mended repair_vat_invoices(db::Connection& conn, const db::ProgressReport& report = {});
inline const QString VAT_INVOICES_REPAIR = QStringLiteral("Lập lại sổ hóa đơn GTGT từ bút toán");
// What a repair did, in a sentence or two for the administrator: how many
// vouchers it rebuilt (their numbers, at most LISTED_TOTALS), or that none
// needed it.
QString vat_repair_text(const vat_invoices::Mended& mended);

// "Tìm thấy N mục: a lỗi, b cảnh báo, c thông tin." or the line of a clean
// run; severities outside the three are counted in N alone.
QString summary(const std::vector<CheckIssue>& issues);

}  // namespace data_check
