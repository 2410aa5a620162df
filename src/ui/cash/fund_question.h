#pragma once
// The question before money goes out of a cash or bank fund that would be
// left below zero on the payment's date ("Quỹ không đủ tiền"): the cash and
// bank payment forms, a purchase receipt paid at once, and every other form
// whose voucher credits 111 or 112 (the accounting voucher, the purchase
// cost allocation, an e-invoice's expense voucher, the cost vouchers of
// production and construction, the expense allocation, the stock receipt,
// approval, a void, an adjusting invoice). Each asks once nothing else
// refuses the voucher: the save is tried rolled back first.

#include "cash/cash_vouchers.h"
#include "core/db.h"

#include <QString>

#include <optional>

class QWidget;

namespace ui {

// True when a payment of `amount` out of the fund `fund_account` ("111",
// "112" or one of their sub-accounts) dated `date` (yyyy-MM-dd) leaves the
// fund at or above zero at the end of that day, or when the user, shown the
// fund's balance then, answers that it is to be saved all the same. What the
// voucher `left_out` (the one a form replaces) posted is not counted.
bool confirm_fund_covers(QWidget* parent, db::Connection& conn, const QString& fund_account, const QString& date,
                         double amount, std::optional<qint64> left_out = std::nullopt);

// The same for each fund a voucher of `lines` takes from
// (cash_vouchers::funds_taken), in turn: true when each is covered or the
// user answers, for each left below zero, that it is to be saved all the
// same.
bool confirm_funds_cover(QWidget* parent, db::Connection& conn, const std::vector<voucher_approval::PostingLine>& lines,
                         const QString& date, std::optional<qint64> left_out = std::nullopt);

// The same for the funds a posting takes (cash_vouchers::funds_taken,
// cash_vouchers::funds_taken_by), in turn.
bool confirm_funds_taken(QWidget* parent, db::Connection& conn, const std::vector<cash_vouchers::FundTaken>& funds,
                         const QString& date, std::optional<qint64> left_out = std::nullopt);

}  // namespace ui
