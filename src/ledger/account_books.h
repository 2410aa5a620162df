#pragma once
// The four statutory books, read from the journal: the general journal, the
// ledger page of an account, the trial balance and the partner ledger. Each
// book is one or two set-based queries over the journal lines, whose own
// `line_date` (the voucher date) and account-and-date indexes keep a year of
// a million lines quick. Nothing is stored.
//
// Dates are "yyyy-MM-dd" texts and both bounds belong to the period. Account
// codes match exactly where the user picks the account (the chart offers a
// parent and its sub-accounts as separate choices): lines of a sub-account
// never count for its parent there. The books the program keeps on a fixed
// account (the cash fund book of 111, the bank deposit book of 112, the
// partner ledger of 131 and 331) read it with its sub-accounts
// (Codes::with_sub_accounts), so that books kept on 1111 or 1311 show in
// them. A balance is debits minus credits, for every account alike.
//
// The journal, the ledger page and the partner ledger hand their lines to a
// visitor one by one, in the order they are shown (voucher date, voucher id,
// line id), so that a screen can keep them as compactly as it likes. The
// texts of a LineView are UTF-8 and live only during the call.

#include "core/db.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string_view>
#include <vector>

namespace account_books {

// Which codes an account's page reads: the account's own, or the account's
// and those of its sub-accounts (every code of the chart that begins with
// it). Either way the lines are read through the account indexes.
enum class Codes { exact, with_sub_accounts };

// The first code after every code that begins with `code` ("131" gives "132",
// "139" gives "13:"): `column >= code AND column < sub_accounts_end(code)`
// holds the account and its sub-accounts, and an index on the column serves
// it.
QString sub_accounts_end(const QString& code);
// The chart's codes of an account and its sub-accounts, for "debit_account
// IN <this>": "(SELECT code FROM accounts WHERE code >= <first> AND code <
// <end>)", `first` and `end` being parameter marks of the caller's statement
// ("?1" and "?4", or "?" and "?") bound to the account's code and to
// sub_accounts_end of it. Every code on a journal line is one of the chart's,
// and the lines are read through the account index code by code.
QString sub_account_codes_sql(const QString& first, const QString& end);

struct LineView {
    std::string_view voucher_date;
    std::string_view voucher_no;
    std::string_view description;  // the voucher's; empty when it has none
    std::string_view debit_account;
    std::string_view credit_account;
    std::string_view note;  // the line's; empty when it has none (journal only)
    double amount = 0;
};
using LineVisitor = std::function<void(const LineView&)>;

// Every journal line of the vouchers dated from `from` to `to`, whatever
// their type. Returns the number of lines visited.
qint64 journal_lines(db::Connection& conn, const QString& from, const QString& to, const LineVisitor& visit);

// The ledger page of `code`: the balance of the lines dated before `from`,
// and the lines of the period that name the account on either side.
double ledger_opening(db::Connection& conn, const QString& code, const QString& from, Codes codes = Codes::exact);
qint64 ledger_lines(db::Connection& conn, const QString& code, const QString& from, const QString& to,
                    const LineVisitor& visit, Codes codes = Codes::exact);

// How a line of the ledger page or the partner ledger of `account` shows:
// under "Nợ" when it names the account as its debit, under "Có" when as its
// credit, under both when it names the account on both sides (it then counts
// in both totals, as the trial balance counts it). The counter account is the
// line's other account (the account itself for a line on both sides). With
// Codes::with_sub_accounts a side names the account when its code begins
// with it.
struct PageSides {
    bool debit = false;
    bool credit = false;
    std::string_view counter_account;
};
PageSides page_sides(const LineView& line, std::string_view account, Codes codes = Codes::exact);

// The pages of several accounts at once. `ledger_openings` gives the opening
// of each of `codes`, in their order, from one grouped read; `accounts_lines`
// reads the period's lines that name one of them once, in the order of the
// ledger page (date, voucher, line), and visits each line for each of the
// accounts it names: `visit(i, line)` with i the index of the account in
// `codes` (a line naming one account on both sides, once).
using AccountLineVisitor = std::function<void(int account, const LineView&)>;
std::vector<double> ledger_openings(db::Connection& conn, const QStringList& codes, const QString& from);
qint64 accounts_lines(db::Connection& conn, const QStringList& codes, const QString& from, const QString& to,
                      const AccountLineVisitor& visit);

// The partner ledger on `account` ("131" or "331"): only the partner's
// vouchers count (the voucher header names the partner), and of them the
// lines that name the account, or one of its sub-accounts, on either side.
double partner_opening(db::Connection& conn, qint64 partner_id, const QString& account, const QString& from);
qint64 partner_lines(db::Connection& conn, qint64 partner_id, const QString& account, const QString& from,
                     const QString& to, const LineVisitor& visit);

struct TrialBalanceRow {
    QString code;
    QString name;
    double opening = 0;    // debits minus credits before `from`
    double debit_ps = 0;   // debits within the period
    double credit_ps = 0;  // credits within the period
    // Whether any line entered the opening, the period's debits, the
    // period's credits (a sum over no line is a whole 0, as exports write it).
    bool opening_lines = false;
    bool debit_lines = false;
    bool credit_lines = false;
};

// One row per account, in text order of the code, for every account with an
// opening or a movement in the period, active or not, so that the columns
// always balance. No row is rolled up from its sub-accounts.
std::vector<TrialBalanceRow> trial_balance(db::Connection& conn, const QString& from, const QString& to);

}  // namespace account_books
