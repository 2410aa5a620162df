#pragma once
// The question before money goes out of a cash or bank fund that would be
// left below zero on the payment's date: the cash and bank payment forms,
// and a purchase receipt paid at once.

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

}  // namespace ui
