#pragma once
// Period-end closing: the closing entries of a period into 911 and 4212 and
// their voucher ("KC"), the offset of input against output VAT ("KTGT"), the
// provisional corporate income tax ("TNDN"), and the advisory warnings and
// month-end checklist before a period is closed.
//
// The VAT offset and the provisional tax are posted before the closing
// voucher, so that the closing entries carry 821 into 911 with the other
// expenses. Closing vouchers are read like any other voucher here, so a second
// computation over a closed period finds nothing left to close. Each posting
// is one db::Tx: a failing line leaves no voucher behind.

#include "core/check_issue.h"
#include "core/db.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace closing {

// ---------------------------------------------------------------- closing entries

struct ClosingLine {
    QString debit_account;
    QString credit_account;
    double amount = 0;
    QString description;  // stored as the journal line's note
};

struct ClosingResult {
    std::vector<ClosingLine> lines;
    // Credited to 911 minus debited to 911 before the result entry: above
    // zero a profit, below zero a loss.
    double profit = 0;
};

// The revenue deductions, closed into 511; every code under it too.
inline const QString DEDUCTION_ACCOUNT = QStringLiteral("521");
inline const QStringList REVENUE_ACCOUNTS{QStringLiteral("511"), QStringLiteral("515"), QStringLiteral("711")};
inline const QStringList EXPENSE_ACCOUNTS{QStringLiteral("632"), QStringLiteral("635"), QStringLiteral("642"),
                                          QStringLiteral("811"), QStringLiteral("821")};

// (debit total, credit total) of the exact code over the vouchers dated in
// [from_date, to_date], every voucher type included.
std::pair<double, double> account_movement(db::Connection& conn, const QString& code, const QString& from_date,
                                           const QString& to_date);
// Every code beginning with `prefix` that stands on a journal line of the
// period, ascending ("642" before "6421").
QStringList leaf_accounts_with_movement(db::Connection& conn, const QString& prefix, const QString& from_date,
                                        const QString& to_date);
// The closing entries of the period, in order: the deductions (521 and the
// codes under it) into 511, the revenues (511, 515, 711) and the expenses
// (632, 635, 642, 811, 821) by code, then the result into 4212. Every code
// with a net moves, whichever side the net lies on (a debit net of 511 is
// Nợ 911 / Có 511), so that afterwards none holds anything for the period and
// the result is the income statement's profit after tax. The movements come
// from the month totals (every voucher, closing vouchers included). Reads
// only.
ClosingResult compute_closing_lines(db::Connection& conn, const QString& from_date, const QString& to_date);
// Writes the closing voucher dated `to_date` with `lines` in order; returns
// its id. Refuses a locked date before writing.
qint64 save_closing_voucher(db::Connection& conn, const QString& voucher_no, const QString& to_date,
                            const std::vector<ClosingLine>& lines);

// ---------------------------------------------------------------- VAT offset and income tax

struct VatOffset {
    double offset = 0;      // what can be offset now
    double input_vat = 0;   // debit balance of 133 and its sub-accounts, never below 0
    double output_vat = 0;  // credit balance of 3331 but import VAT (33312), never below 0
    // The balance of 133 as it stands, below 0 in credit; that of 3331 but
    // 33312 on its credit side, below 0 in debit.
    double input_balance = 0;
    double output_balance = 0;
    // What the offsets of the declaration's period took beyond what 133
    // holds without them (a voucher with input VAT taken off after an offset
    // took it): 133 stands in credit by that much of its balance. The same of
    // 3331 (a voucher with output VAT taken off after an offset took it):
    // 3331 stands in debit by that much.
    double taken_beyond = 0;
    double output_taken_beyond = 0;
    // What 133 holds after the offset, as it stands (below 0 in credit), and
    // the credit the VAT declaration of the period the company files (the
    // month or the quarter holding the date, from its first day to the date)
    // carries out [43] (core/vat_invoices_declaration.h): the two agree when
    // the books and the register do.
    double credit_after = 0;
    double declared_credit = 0;
    // That declaration: "tháng 04/2025", "quý 1/2025", with " (đến ngày
    // 31/01/2025)" where the date is not the period's last day.
    QString declared_period;
    bool quarterly = false;         // the period is a quarter
    bool offset_in_period = false;  // an offset stands in it, on or before the date
    // Where the two differ: the output invoices booked in another period
    // than their invoice's date, this period's booked later or earlier and
    // the earlier periods' booked in this one ("HDBH001 ngày 01/04/2025 (hóa đơn
    // 1C25TAA 0000125 ngày 31/03/2025)"), at most MISMATCH_CAUSES of them.
    QStringList shifted;
};
inline constexpr int MISMATCH_CAUSES = 20;

// The warning to show when the credit left on 133 after the offset is not
// the credit the period's declaration carries out, naming both and the
// period, what its offsets took beyond 133 or 3331 and the vouchers booked
// in another month than their invoice; none when they agree.
std::optional<QString> vat_offset_mismatch(const VatOffset& offset);

struct CitEstimate {
    double profit_before_tax = 0;
    double revenue = 0;  // net revenue + financial income + other income
    double rate = 0;     // as given, a fraction
    double tax = 0;      // whole đồng, never negative
};

// (annual revenue ceiling, rate): a revenue belongs to the first bracket whose
// ceiling it does not exceed.
inline const std::vector<std::pair<double, double>> CIT_BRACKETS{
    {1'000'000'000.0, 0.0},
    {3'000'000'000.0, 0.15},
    {50'000'000'000.0, 0.17},
    {std::numeric_limits<double>::infinity(), 0.20},
};

// Debits minus credits of the accounts beginning with `code_prefix`, over all
// vouchers dated on or before the date.
double _balance_as_of(db::Connection& conn, const QString& code_prefix, const QString& as_of_date);
VatOffset vat_offset_amount(db::Connection& conn, const QString& as_of_date);

struct PostedOffset {
    std::optional<qint64> voucher_id;  // none when nothing was posted
    double amount = 0;
};
// Posts Nợ 3331 / Có 133x for `amount`, or for the offset available when no
// amount is given, from 1331 first and then the other sub-accounts of 133
// (1332) as far as each holds; posts nothing for an amount of 0 or less.
PostedOffset post_vat_offset(db::Connection& conn, const QString& date, const QString& voucher_no,
                             std::optional<double> amount = std::nullopt);

double suggest_cit_rate(double annual_revenue);
CitEstimate cit_estimate(db::Connection& conn, const QString& from_date, const QString& to_date, double rate);

struct ExistingVoucher {
    QString voucher_no;
    QString voucher_date;
};
// The latest "TNDN" voucher dated in [from_date, to_date], if any.
std::optional<ExistingVoucher> existing_cit_voucher(db::Connection& conn, const QString& from_date,
                                                    const QString& to_date);
// Posts Nợ 821 / Có 3334 for `amount`; with `from_date`, refuses when a "TNDN"
// voucher stands between it and the posting date.
qint64 post_cit(db::Connection& conn, const QString& date, const QString& voucher_no, double amount,
                const std::optional<QString>& from_date = std::nullopt);

// ---------------------------------------------------------------- warnings and checklist

struct ChecklistItem {
    QString label;
    bool done = false;
    QString where;  // menu path, levels joined with " > "
};

// The months "YYYY-MM" from the month of `from_date` to that of `to_date`;
// the days are ignored. Throws on a date whose year or month is no number.
QStringList _months_in_range(const QString& from_date, const QString& to_date);
// Every data check's finding except the debt-direction ones ("Công nợ").
std::vector<CheckIssue> _data_issues_for_closing(db::Connection& conn);
// Warning texts of period-end work still missing; empty when nothing is.
QStringList precheck_closing(db::Connection& conn, const QString& from_date, const QString& to_date);
// The month-end tasks in the order they are done, each with its done flag.
std::vector<ChecklistItem> month_end_checklist(db::Connection& conn, const QString& from_date, const QString& to_date);
// Both of the above from one reading of what they share (the closing
// vouchers, the month-by-month work, the VAT offset, the income statement and
// the data checks), for a screen that shows both.
struct PeriodEndReview {
    QStringList warnings;
    std::vector<ChecklistItem> checklist;
};
PeriodEndReview review_period_end(db::Connection& conn, const QString& from_date, const QString& to_date);

// ---------------------------------------------------------------- neighbours
//
// The warnings read work that other parts of the program own: the monthly
// depreciation and tool allocation still to post, and the data checks. Those
// parts install their functions here at start-up; until then the answers are
// "nothing left to post" and "no issue".

// How many rows the depreciation (or tool allocation) of the month "YYYY-MM"
// would still post.
using PendingMonthRows = std::function<int(db::Connection&, const QString& month)>;
using DataChecks = std::function<std::vector<CheckIssue>(db::Connection&)>;

void install_depreciation_preview(PendingMonthRows fn);
void install_tool_allocation_preview(PendingMonthRows fn);
void install_data_checks(DataChecks fn);
int pending_depreciation_rows(db::Connection& conn, const QString& month);
int pending_tool_allocation_rows(db::Connection& conn, const QString& month);
std::vector<CheckIssue> run_data_checks(db::Connection& conn);

}  // namespace closing
