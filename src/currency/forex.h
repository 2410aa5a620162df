#pragma once
// Foreign currencies, their rate per day and the period-end revaluation of
// the foreign-currency money accounts.
//
// Rates are reference data for the user: no posting converts with them, and
// the revaluation takes the period-end rate typed by the user. A revaluation
// restates an account's đồng balance as the foreign amount held times the
// period-end rate and posts the difference against 413 in a "DGTG" voucher,
// once per account and month ("YYYY-MM"); deleting that voucher frees the
// month again (its fx_revaluations row goes with it), but not while a later
// month of the account is revalued, and the voucher is never voided
// (core/db_voucher_delete.h).

#include "core/db.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace forex {

// ---------------------------------------------------------------- currencies and rates

struct Currency {
    QString code;
    QString name;
};

// Stores the code upper-cased and trimmed; refuses one already in the
// catalogue ("Mã ngoại tệ 'USD' đã tồn tại.").
void register_currency(db::Connection& conn, const QString& code, const QString& name);

// The active currencies by code.
std::vector<Currency> list_currencies(db::Connection& conn);

// Stores the rate of the currency on the day, replacing the one stored for
// that day; refuses a rate of 0 or below ("Tỷ giá phải lớn hơn 0."). A code
// missing from the catalogue fails on the foreign key.
void set_exchange_rate(db::Connection& conn, const QString& currency_code, const QString& rate_date, double rate);

// The rate of the latest day on or before `as_of_date`, or no value.
std::optional<double> get_exchange_rate(db::Connection& conn, const QString& currency_code, const QString& as_of_date);

struct DayRate {
    QString rate_date;
    double rate = 0;
};

// The newest `limit` days of the currency, newest first.
std::vector<DayRate> list_exchange_rates(db::Connection& conn, const QString& currency_code, int limit = 50);

// ---------------------------------------------------------------- revaluation

struct Account {
    QString code;
    QString name;
};

// The accounts the revaluation screen offers: 1112, then 1122.
const std::vector<Account>& REVALUATION_ACCOUNTS();
inline const QString FX_ACCOUNT = QStringLiteral("413");

struct Preview {
    double current_vnd_balance = 0;  // debits minus credits of the account up to the date
    double revalued_vnd = 0;         // foreign amount × period-end rate
    double gain_loss = 0;            // revalued minus book; above 0 a gain
};

// The account's own lines (no sub-accounts) of vouchers dated on or before
// the date: debits minus credits.
double _account_vnd_balance(db::Connection& conn, const QString& account_code, const QString& as_of_date);

// Writes nothing. `currency_code` is not used.
Preview preview_revaluation(db::Connection& conn, const QString& account_code, const QString& currency_code,
                            double foreign_amount, double period_end_rate, const QString& as_of_date);

// Refuses, before writing and in this order: a locked date; a foreign amount
// below 0 or a rate of 0 or below; an account already revalued in `period`.
// Then, as one unit, the "DGTG" voucher, its one line when the difference is
// 1 đồng or more (a gain debits the account and credits 413, a loss the
// reverse; noted "Đánh giá lại tỷ giá cuối kỳ <period>") and the
// fx_revaluations row. Returns the voucher id and the unrounded difference.
std::pair<qint64, double> revalue_account(db::Connection& conn, const QString& account_code,
                                          const QString& currency_code, const QString& period, double foreign_amount,
                                          double period_end_rate, const QString& date, const QString& voucher_no,
                                          const QString& description);

// The revaluation of an account for a month: its voucher and difference.
struct Revaluation {
    QString voucher_no;
    double gain_loss = 0;
};
// What deleting the revaluation of `account_code` for `period` ("YYYY-MM")
// would take out, checked as the deletion itself checks it (rolled back:
// nothing stays). Refuses a month not revalued ("TK 1122 chưa được đánh giá
// lại kỳ 06/2025.") and what the deletion of its voucher refuses (a locked
// date; a later month of the account revalued, naming it).
Revaluation check_revaluation_deletion(db::Connection& conn, const QString& account_code, const QString& period);
// Deletes that revaluation's voucher and with it the revaluation, so that
// the vouchers of the month can be corrected and the month revalued again:
// the way round that the refusals under a revaluation name. Refuses as
// check_revaluation_deletion.
Revaluation delete_revaluation(db::Connection& conn, const QString& account_code, const QString& period);

}  // namespace forex
