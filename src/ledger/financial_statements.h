#pragma once
// The figures of the financial statements, read from the journal. Every
// function only reads and computes anew on each call.
//
// A group of accounts is named by code prefixes: "511" stands for 511 and
// every account whose code begins with 511, "5" for every account of class
// 5. One side of a line matches when its account code is LIKE prefix + "%".
// Each side of a line counts once, however many prefixes it matches, so a
// transfer between two accounts of the group leaves the figure unchanged.
// Dates are "yyyy-MM-dd" texts; every bound is included.

#include "core/db.h"

#include <QString>
#include <QStringList>

namespace financial_statements {

// Debits minus credits of the matching accounts over every voucher dated on
// or before `as_of_date`, closing ("KC") and opening ("SDDK") vouchers
// included. 0 when no line counts.
double account_balance_as_of(db::Connection& conn, const QStringList& prefixes, const QString& as_of_date);

// Debits minus credits of the matching accounts over the vouchers dated from
// `from_date` to `to_date`, the closing vouchers (type "KC") left out.
double account_period_debit_minus_credit(db::Connection& conn, const QStringList& prefixes, const QString& from_date,
                                         const QString& to_date);

// The negation of account_period_debit_minus_credit.
double account_period_credit_minus_debit(db::Connection& conn, const QStringList& prefixes, const QString& from_date,
                                         const QString& to_date);

}  // namespace financial_statements
