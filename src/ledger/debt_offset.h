#pragma once
// Offsetting what a partner owes us (131) against what we owe it (331).
//
// Balances are read at a date over the journal lines of the partner's
// vouchers (the voucher header names the partner): receivable = debits less
// credits of the accounts beginning with 131, payable = credits less debits
// of those beginning with 331. A company kept as a customer record and a
// supplier record under one tax code is found through that tax code.

#include "core/db.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace debt_offset {

// One tax code whose records can be offset. The amounts of the group are the
// sums of its records' positive balances; the offer is what one posting can
// clear: the smaller of the receivable side's own receivable and the
// payable side's own payable (both sides may be one record).
struct OffsetCandidate {
    QString tax_code;
    QString name;  // of the receivable side
    qint64 receivable_partner_id = 0;
    double receivable_amount = 0;
    qint64 payable_partner_id = 0;
    double payable_amount = 0;
    double offset_amount = 0;
};

inline const QString DEFAULT_DESCRIPTION = QStringLiteral("Bù trừ công nợ phải thu - phải trả cùng đối tác");

// The candidates at `as_of_date`, one grouped read over every partner with a
// tax code (compared exactly as stored), groups in the order of their lowest
// partner id. The receivable side is the group's first record (by id) with a
// receivable above 0, the payable side the first with a payable above 0.
std::vector<OffsetCandidate> find_partners_with_both_debts(db::Connection& conn, const QString& as_of_date);

// (receivable, payable) of one partner record at the date, each floored at 0.
std::pair<double, double> partner_debt_balance(db::Connection& conn, qint64 partner_id, const QString& as_of_date);

// Posts the offset of `amount` between the receivable of one record and the
// payable of another at `date`, as the logged-in user, and returns the id of
// the (first) voucher. One record: one "PKT" voucher Dr 331 / Cr 131. Two
// records: "<voucher_no>" Dr 331 / Cr 3388 on the payable side, then
// "<voucher_no>-B" Dr 3388 / Cr 131 on the receivable side, both in one
// db::Tx, so that neither stays without the other, and one document: both
// name the first in `operation_id`, so that deleting either deletes both,
// and an edit, un-approval or void of one alone is refused naming the other
// (core/db_voucher_delete.h). Refusals, before any
// write: an amount not above 0; above the receivable + 1 đồng; above the
// payable + 1 đồng; a locked date (the posting's). An empty description
// gives DEFAULT_DESCRIPTION.
qint64 post_offset(db::Connection& conn, const QString& date, const QString& voucher_no, qint64 receivable_partner_id,
                   qint64 payable_partner_id, double amount, const std::optional<QString>& description = std::nullopt);

}  // namespace debt_offset
