#pragma once
// The cash count: the cash counted in a fund on a day against the balance the
// books show for the fund's account at the end of that day. A count posts
// nothing; each one is kept as a row of cash_counts with the book balance of
// the moment it was recorded (later vouchers do not change it). Counts are
// only added. The period lock does not apply.

#include "core/db.h"

#include <QString>

#include <optional>
#include <vector>

namespace cash_count {

struct CountResult {
    double book_amount = 0;
    double variance = 0;  // actual - book: above 0 a surplus, below 0 a shortage
};

// Records one count of `account_code` (also the prefix over which the book
// balance is taken: "111" takes in its sub-accounts) on `count_date`
// (yyyy-MM-dd), in one db::Tx. No account code (no cash account to choose)
// is refused; nothing is stored then, nor when the database fails.
CountResult record_cash_count(db::Connection& conn, const std::optional<QString>& account_code,
                              const QString& count_date, double actual_amount, const QString& note = QString(),
                              const std::optional<QString>& counted_by = std::nullopt);

// The counts dated from `f` to `t` (both included, yyyy-MM-dd), every
// column, newest date first and, within a date, the later count first.
std::vector<db::Row> cash_count_history(db::Connection& conn, const QString& f, const QString& t);

// The active accounts whose code begins with "111" (code, name), in code
// order: the funds that can be counted.
std::vector<db::Row> cash_accounts(db::Connection& conn);

}  // namespace cash_count
