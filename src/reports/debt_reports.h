#pragma once
// Debts per partner: what each partner owes on 131 and what is owed to each
// partner on 331 over a range of dates, each summary one grouped read.

#include "core/db.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace debt_reports {

// One partner's debt on one account over a range. `opening` and `closing`
// are shown in the account's own sense: a receivable is debits less credits
// (positive: the customer owes), a payable the other way round (positive:
// owed to the supplier). The movements are the plain sums of each side.
struct PartnerDebtRow {
    std::optional<QString> code;
    QString name;
    std::optional<QString> email;
    double opening = 0;
    double debit_period = 0;
    double credit_period = 0;
    double closing = 0;
};

// The summary on `account` and its sub-accounts (1311 counts as 131) of every
// partner, whatever its type, over the journal lines of their vouchers (a
// line belongs to the partner on its voucher's header) dated on or before
// `to`: the balance before `from`, the debits and credits from `from` to
// `to`, and the closing balance. Partners with no opening and no movement
// are left out; the rows come by name (plain byte order). `credit_nature`
// turns the balances round for a payable.
std::vector<PartnerDebtRow> _partner_debt_summary(db::Connection& conn, const QString& account, const QString& from,
                                                  const QString& to, bool credit_nature = false);

// The partners on 131 and its sub-accounts.
std::vector<PartnerDebtRow> receivable_summary(db::Connection& conn, const QString& from, const QString& to);
// The partners on 331 and its sub-accounts, owed amounts positive.
std::vector<PartnerDebtRow> payable_summary(db::Connection& conn, const QString& from, const QString& to);
// Both of the above over one range: (receivables, payables).
std::pair<std::vector<PartnerDebtRow>, std::vector<PartnerDebtRow>> debt_balance_overview(db::Connection& conn,
                                                                                          const QString& from,
                                                                                          const QString& to);

}  // namespace debt_reports
