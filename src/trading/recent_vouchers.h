#pragma once
// The newest posted vouchers of one type with one amount each: the rows of
// the recent lists under the trading entry forms (sales invoices, returns,
// price reductions) and of the stand-alone lists of purchase receipts and
// sales invoices.
//
// The vouchers are picked first, by the date index (newest date first, on one
// date the highest id first, at most `limit`), and only then are their
// journal lines summed, so a list costs the same at any size of the books.
// Reads only.

#include "core/db.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace recent_vouchers {

// Which journal lines of a voucher make up its listed amount: every line
// when `every_line` is set; else those debiting one of `debit_accounts`,
// crediting one of `credit_accounts`, or whose note begins with
// `note_prefix` (when not empty). A voucher with no such line lists 0. The
// accounts and the prefix are bound as values, never written into the
// statement.
struct AmountRule {
    QStringList debit_accounts;
    QStringList credit_accounts;
    QString note_prefix;
    bool every_line = false;
};

struct Entry {
    qint64 id = 0;
    QString voucher_no;
    QString voucher_date;  // "yyyy-MM-dd"
    QString description;
    QString partner_name;  // empty when the voucher names no partner
    double amount = 0;
};

std::vector<Entry> list(db::Connection& conn, const QString& voucher_type, const AmountRule& amount, int limit);

}  // namespace recent_vouchers
