#pragma once
// The reads of the cash and bank reports and of their any-account versions:
// the account lists the pickers offer, the voucher listing, the account
// summary, the monthly and daily turnover of one account, the revaluations
// of foreign-currency balances and the receipts and payments journals. The
// opening and the lines of one account's page are account_books'
// (ledger_opening, ledger_lines, and their forms for several accounts).
//
// Dates are "yyyy-MM-dd" texts and both bounds belong to the period. Account
// codes match exactly where the user picks the account: lines of a
// sub-account never count for its parent there. The cash fund book, kept on
// 111 by the program, reads 111 with its sub-accounts.
// A balance is debits minus credits, for every account alike. Nothing is
// written.

#include "core/db.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace cash_bank_reports {

// The cash and bank accounts: codes starting with these.
inline const QStringList CASH_BANK_PREFIXES{QStringLiteral("111"), QStringLiteral("112")};
// The foreign-currency cash and bank accounts.
inline const QStringList FOREIGN_CURRENCY_PREFIXES{QStringLiteral("1112"), QStringLiteral("1122")};

struct Account {
    QString code, name;
};
// The active accounts whose code starts with one of `prefixes` (every active
// account when empty), in code order; their codes alone.
std::vector<Account> active_accounts(db::Connection& conn, const QStringList& prefixes);
QStringList active_codes(db::Connection& conn, const QStringList& prefixes);

// A voucher as the list hands it over: UTF-8 texts that live only during the
// call (the description empty when it has none).
struct VoucherView {
    std::string_view voucher_date, voucher_no, voucher_type, description;
};
// The vouchers dated from `from` to `to`, by date and id, each once. With
// `accounts`, only those with a line naming one of them; with a
// `voucher_type`, only of that type. Returns the number visited.
qint64 voucher_list(db::Connection& conn, const QString& from, const QString& to,
                    const std::optional<QStringList>& accounts, const QString& voucher_type,
                    const std::function<void(const VoucherView&)>& visit);

struct AccountSummary {
    QString code, name;
    double opening = 0;    // before `from`
    double debit_ps = 0;   // within the period
    double credit_ps = 0;  // within the period
    double closing = 0;    // opening + debit_ps - credit_ps
};
enum class IdleAccounts {
    listed,    // an active account without opening or movement has a row of zeros
    left_out,  // only accounts with an opening or a movement
};
// Per account whose code starts with one of `prefixes` (the whole chart when
// empty), in code order: every account with an opening or a movement in the
// period, active or not, from one grouped read of the journal (the trial
// balance's), and, when `idle` says so, the active accounts without either.
std::vector<AccountSummary> account_summary(db::Connection& conn, const QStringList& prefixes, const QString& from,
                                            const QString& to, IdleAccounts idle);

// The movement of one account in a span of the period (a month "yyyy-MM" or
// a day "yyyy-MM-dd") and its balance at the end of it.
struct SpanTurnover {
    QString span;
    double debit = 0;
    double credit = 0;
    double closing = 0;
};
struct Turnover {
    double opening = 0;
    std::vector<SpanTurnover> spans;  // only the spans with a line, in order
    double closing() const { return spans.empty() ? opening : spans.back().closing; }
};
// By month (the account alone) and by day (the cash fund book: the account
// and its sub-accounts, so that cash kept on 1111 is in it; a line between
// two of them counts on both sides), each one grouped read.
Turnover account_turnover_by_month(db::Connection& conn, const QString& code, const QString& from, const QString& to);
Turnover cash_fund_daily(db::Connection& conn, const QString& code, const QString& from, const QString& to);

struct Revaluation {
    QString period, account_code, account_name, currency_code;
    double foreign_amount = 0;
    double period_end_rate = 0;
    double gain_loss = 0;
};
// The revaluations of the months from that of `from` to that of `to`, by
// month and account; the name is empty for an account not in the chart.
std::vector<Revaluation> fx_revaluation_summary(db::Connection& conn, const QString& from, const QString& to);

enum class JournalSide {
    receipts,  // the lines debiting one of the accounts
    payments,  // the lines crediting one of them
};
struct JournalLine {
    QString voucher_date, voucher_no, description, cash_account, other_account;
    double amount = 0;
};
// One row per journal line, by voucher date, voucher and line.
qint64 journal_kind(db::Connection& conn, const QString& from, const QString& to, const QStringList& accounts,
                    JournalSide side, const std::function<void(const JournalLine&)>& visit);

}  // namespace cash_bank_reports
