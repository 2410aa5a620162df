#pragma once
// Opening balances. Every opening is an ordinary voucher of type "SDDK" whose
// one journal line posts the opening against the clearing account "000", so
// that the books read it like any other posting; an off-balance opening has an
// off-balance entry instead of a line. Once every account, partner, item and
// project opening is entered the clearing account nets to zero.
//
// Openings are replaced, never edited: each setter removes the old opening of
// its key and writes a new voucher, as one unit (a refusal or failure leaves
// the old opening in place). A zero opening leaves nothing. Every setter
// refuses a new date, and an old opening dated, in the locked period, and an
// old opening that another feature keeps linked (a purchase cost spread over
// its stock, a matched bank statement line), as deleting it would. Every
// opening written is checked as every posting is: a date that is no day
// written yyyy-MM-dd, and an amount that is not finite or lies beyond
// numtext::MAX_AMOUNT, are refused ("Ngày không hợp lệ: ...", db.h).
//
//   variant      voucher_no                 journal line             companion row
//   account      SDDK-<account>             account / 000 (net side) -
//   partner      SDDK-<account>-<partner>   account / 000 (net side) - (partner on the voucher)
//   item         SDDK-<item code>           item account / 000       stock move IN "Tồn đầu kỳ"
//   project      SDDK-CT-<project code>     154 / 000                cost entry, source 'opening'
//   off-balance  SDDK-NB-<account>          -                        off-balance entry, 'debit'
//
// An opening is the balance at the start of a year: it is dated the day
// before the year it opens (opening_date_of), so that every report of that
// year reads it as the balance brought in, never as one of the year's
// movements. A replacement keeps the date of the opening it replaces,
// whatever date the caller gives: correcting an opening while working in a
// later year leaves it in the year it opens. A new opening likewise takes
// the date of the openings already in the books (the earliest), refused
// where that date is locked; only the very first takes the date given.
//
// An account opening is an SDDK voucher without partner whose line lies
// between the account and "000" and which carries no stock move and no
// project cost entry: item and project openings on the same accounts (156,
// 154, ...) are never read, removed or replaced as account openings.

#include "core/db.h"

#include <QHash>
#include <QString>

#include <utility>
#include <vector>

namespace opening_balance {

inline constexpr const char* CLEARING_ACCOUNT = "000";
inline constexpr const char* CLEARING_ACCOUNT_NAME = "Số dư đầu kỳ (TK trung gian - không dùng hạch toán nghiệp vụ)";
inline constexpr const char* VOUCHER_TYPE = "SDDK";
inline constexpr const char* ITEM_OPENING_NOTE = "Tồn đầu kỳ";
inline constexpr const char* PROJECT_WIP_ACCOUNT = "154";
inline constexpr const char* PROJECT_OPENING_NOTE = "Số dư đầu kỳ công trình";
inline constexpr const char* OFF_BALANCE_OPENING_NOTE = "Số dư đầu kỳ (TK ngoài bảng)";

// (debit, credit): at most one side is non-zero.
using DebitCredit = std::pair<double, double>;
// (quantity, unit cost).
using QuantityCost = std::pair<double, double>;

// The date of the openings of `year`: the last day of the year before,
// "yyyy-MM-dd".
QString opening_date_of(int year);

// Creates the clearing account (code "000", type 0, no parent) when missing;
// an existing row is left as it is.
void ensure_clearing_account(db::Connection& conn);
// Debits minus credits of "000" over every journal line; 0 without lines.
// Negative while debit openings (assets) exceed credit openings.
double clearing_account_balance(db::Connection& conn);

DebitCredit get_account_opening_balance(db::Connection& conn, const QString& account_code);
// get_account_opening_balance of every account with an opening, read at
// once; an account missing here has none.
QHash<QString, DebitCredit> account_opening_balances(db::Connection& conn);
// Stores debit - credit on the side of its sign, dated `opening_date`
// ("yyyy-MM-dd"). The database rounds the line to whole đồng.
void set_account_opening_balance(db::Connection& conn, const QString& account_code, double debit_amount,
                                 double credit_amount, const QString& opening_date);

DebitCredit get_partner_opening_balance(db::Connection& conn, qint64 partner_id, const QString& account_code);
// get_partner_opening_balance of every partner with an opening on the
// account, read at once; a partner missing here has none.
QHash<qint64, DebitCredit> partner_opening_balances(db::Connection& conn, const QString& account_code);
// One opening per partner and account (any account); refuses an unknown partner.
void set_partner_opening_balance(db::Connection& conn, qint64 partner_id, const QString& account_code,
                                 double debit_amount, double credit_amount, const QString& opening_date);

QuantityCost get_item_opening_balance(db::Connection& conn, qint64 item_id);
// get_item_opening_balance of every item with an opening, read at once.
QHash<qint64, QuantityCost> item_opening_balances(db::Connection& conn);
// Quantity and unit cost are stored as given; the line (quantity x unit cost)
// debits the item's inventory account. Refuses a quantity that is not 0 (no
// opening) or a finite number above 0 ("Số lượng tồn đầu kỳ phải lớn hơn
// 0."), a unit cost that is not finite, an unknown item, and a change that
// would leave the item's stock negative on some day. The stock lies in
// `warehouse_id`, or in the default warehouse (inventory's
// default_warehouse_id) when none is given, so the warehouses add up to the
// item's stock; openings stored without a warehouse are the default
// warehouse's (the migration places them there).
void set_item_opening_balance(db::Connection& conn, qint64 item_id, double quantity, double unit_cost,
                              const QString& opening_date, std::optional<qint64> warehouse_id = std::nullopt);

double get_project_opening_balance(db::Connection& conn, qint64 project_id);
// get_project_opening_balance of every project with an opening, read at once.
QHash<qint64, double> project_opening_balances(db::Connection& conn);
// Always a debit of 154; refuses an unknown project and one handed over.
void set_project_opening_balance(db::Connection& conn, qint64 project_id, double amount, const QString& opening_date);

double get_off_balance_opening(db::Connection& conn, const QString& account_code);
// get_off_balance_opening of every off-balance account with an opening, read
// at once.
QHash<QString, double> off_balance_openings(db::Connection& conn);
// A voucher without journal line and one 'debit' entry; the clearing account
// is not touched.
void set_off_balance_opening(db::Connection& conn, const QString& account_code, double amount,
                             const QString& opening_date);

// Deletes the vouchers (their lines, moves and entries go with them by the
// database's cascades). Refuses first, with the deletion's own message, a
// voucher that another feature keeps linked (db::check_voucher_links); the
// lock and the stock timeline are the setters' checks.
void _delete_vouchers(db::Connection& conn, const std::vector<qint64>& voucher_ids);

}  // namespace opening_balance
