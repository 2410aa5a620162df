// The month totals of the journal against the lines they sum: kept by every
// write, built on a file that had none, and checked by the data check.
#include "admin/data_check.h"
#include "core/db_voucher_delete.h"
#include "core/period_totals.h"
#include "insights/smart_assistant.h"
#include "ledger/account_books.h"
#include "ledger/financial_statements.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/voucher_approval.h"
#include "reports/debt_reports.h"
#include "stock/stock_guard.h"
#include "support.h"

#include <QDate>

#include <map>
#include <random>
#include <set>

namespace {

using testing_support::DbTest;

// The accounts the random walk draws from. 131 and 331 feed the totals per partner, 1111 and 1121
// the cash balance; adding another account beginning with 11 would upset the cash comparison below
// unless it falls under 111 or 112.
const char* const ACCOUNTS[] = {"1111", "1121", "131", "331", "156", "511", "3331", "642", "000"};

// The fixture writes vouchers for three partners and works out balances a second time from the
// plain journal lines, without the month totals. The tests set these sums against what the reports
// read, against the spans a period is cut into, and against the data check and its repair.
class PeriodTotalsTest : public DbTest {
protected:
    // In the order of insertion: KH01, KH02, NCC01. The tests pick partners by this index.
    std::vector<qint64> partners;

    void SetUp() override {
        for (const char* code : {"KH01", "KH02", "NCC01"}) {
            // The name carries the code and so differs for each partner. The debt summary is
            // matched back to a partner id by name further down, which works only while the names
            // are unique.
            db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES (?, ?, ?)",
                     {QString::fromLatin1(code), QStringLiteral("Đối tượng ") + code,
                      QString::fromLatin1(code).startsWith("KH") ? "customer" : "supplier"});
            partners.push_back(db::last_insert_id(conn));
        }
    }

    qint64 post(const QString& no, const QString& date, std::optional<qint64> partner,
                const std::vector<voucher_approval::PostingLine>& lines) {
        // Without a partner given, one is looked up for the lines, since a line on 131 or 331 is
        // refused without it. Callers can therefore pass nullopt for any account.
        return voucher_approval::submit_or_post(conn, "PKT", no, date, QStringLiteral("Sinh thử"),
                                                partner ? partner : testing_support::partner_for(conn, lines), lines,
                                                std::nullopt)
            .voucher_id;
    }

    // Debits minus credits per account of the lines dated from..to (both
    // included), summed straight from the lines.
    std::map<QString, std::pair<double, double>> lines_sum(const QString& from, const QString& to) {
        // Debits are kept in first and credits in second, not netted. A line of 1200000 from 131
        // to 1111 adds that amount to first of 1111 and to second of 131; an account not seen
        // before starts at zero. Dates are ISO text, so BETWEEN orders them rightly and
        // "0000-00-00" comes before any real date.
        std::map<QString, std::pair<double, double>> out;
        for (const db::Row& r : db::query(conn,
                                          "SELECT debit_account, credit_account, amount FROM journal_lines "
                                          "WHERE line_date BETWEEN ? AND ?",
                                          {from, to})) {
            out[r.text("debit_account")].first += r.real("amount");
            out[r.text("credit_account")].second += r.real("amount");
        }
        return out;
    }

    // Debits minus credits, for lines dated strictly before the given day. The partner is that of
    // the voucher, hence the join. Passing "9999" takes every line, since an ordinary ISO date
    // sorts before it as text.
    double partner_lines_before(qint64 partner, const QString& prefix, const QString& from) {
        return db::scalar(conn,
                          "SELECT TOTAL(CASE WHEN jl.debit_account LIKE ?1 THEN jl.amount END) - "
                          "TOTAL(CASE WHEN jl.credit_account LIKE ?1 THEN jl.amount END) FROM journal_lines jl "
                          "JOIN vouchers v ON v.id = jl.voucher_id WHERE v.partner_id = ?2 AND jl.line_date < ?3",
                          {prefix + "%", partner, from})
            .toDouble();
    }

    // Every balance read through the totals equals the lines' own sum, for
    // a span cut inside months and one of whole months.
    void expect_balances_agree(const QString& from, const QString& to) {
        SCOPED_TRACE((from + " .. " + to).toStdString());
        // Checks the stored totals themselves first; the comparisons after it check how the
        // reports put them together with single days.
        EXPECT_TRUE(period_totals::differences(conn).empty());
        // The opening ends on the day before the span begins, so a line dated on the first day
        // counts as movement and not twice.
        const auto before = lines_sum("0000-00-00", period_totals::day_before(from));
        const auto within = lines_sum(from, to);
        std::map<QString, account_books::TrialBalanceRow> got;
        for (const auto& row : account_books::trial_balance(conn, from, to)) got[row.code] = row;
        // Accounts from both periods: one with only an opening and one with only movements must
        // each be compared.
        std::set<QString> codes;
        for (const auto& [code, s] : before) codes.insert(code);
        for (const auto& [code, s] : within) codes.insert(code);
        for (const QString& code : codes) {
            SCOPED_TRACE(code.toStdString());
            const double opening = before.count(code) ? before.at(code).first - before.at(code).second : 0;
            const auto moved = within.count(code) ? within.at(code) : std::pair<double, double>{0, 0};
            // An account the trial balance left out gets an empty row here, so it fails the
            // comparison unless its figures really are zero.
            const auto& row = got[code];
            EXPECT_DOUBLE_EQ(row.opening, opening);
            EXPECT_DOUBLE_EQ(row.debit_ps, moved.first);
            EXPECT_DOUBLE_EQ(row.credit_ps, moved.second);
            // The same opening through the ledger of a single account, which must agree with the
            // trial balance.
            EXPECT_DOUBLE_EQ(account_books::ledger_opening(conn, code, from), opening);
        }
        // The balance as of a day includes that day, so the lines are summed up to and including
        // the end of the span. Accounts beginning with 11 can stand for 111 and 112 here because
        // the walk uses only 1111 and 1121 of them.
        const auto through_to = lines_sum("0000-00-00", to);
        double cash = 0;
        for (const auto& [code, s] : through_to)
            if (code.startsWith("11")) cash += s.first - s.second;
        EXPECT_DOUBLE_EQ(financial_statements::account_balance_as_of(conn, {"111", "112"}, to), cash);
        // The summary rows are keyed by partner id again through the name. A partner without a row
        // is taken as zero below, which is right only if its own lines also come to zero.
        std::map<qint64, double> receivable;
        for (const auto& row : debt_reports::_partner_debt_summary(conn, "131", from, to))
            receivable[db::scalar(conn, "SELECT id FROM partners WHERE name = ?", {row.name}).toLongLong()] =
                row.opening;
        for (const qint64 partner : partners)
            for (const char* account : {"131", "331"}) {
                SCOPED_TRACE(account);
                const double expected = partner_lines_before(partner, account, from);
                EXPECT_DOUBLE_EQ(account_books::partner_opening(conn, partner, account, from), expected);
                // The assistant's balances are not tied to the span, so they are compared with the
                // sum over all lines.
                const double now = partner_lines_before(partner, account, "9999");
                if (QString::fromLatin1(account) == "131") {
                    EXPECT_DOUBLE_EQ(receivable.count(partner) ? receivable[partner] : 0.0, expected);
                    EXPECT_DOUBLE_EQ(smart_assistant::receivable_balance(conn, partner), now);
                } else {
                    // The helper gives debits minus credits; a payable is read the other way
                    // round, so 700000 credited and 200000 debited on 331 would be a balance of
                    // 500000.
                    EXPECT_DOUBLE_EQ(smart_assistant::payable_balance(conn, partner), 0.0 - now);
                }
            }
    }
};

// A seeded walk of postings, edits of amount, account, date and partner,
// deletions, voids, un-approvals and re-approvals; after each step every
// balance through the totals is the lines' own.
TEST_F(PeriodTotalsTest, EveryWriteKeepsTheTotalsEqualToTheLines) {
    // A fixed seed repeats the same walk on each run with the same standard library, so a failing
    // step can be reached again. The distribution is not laid down by the C++ standard, so another
    // library may walk differently.
    std::mt19937 rng(70);
    // Gives 0 to n - 1, so n must be at least 1.
    auto pick = [&](int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    // Offsets run from 0 to 1094, which is 2023-01-01 to 2025-12-30 as 2024 has 366 days. Three
    // years give spans with whole years and months as well as cut ones.
    auto any_date = [&] { return QDate(2023, 1, 1).addDays(pick(3 * 365)).toString(Qt::ISODate); };
    auto any_account = [&] { return QString::fromLatin1(ACCOUNTS[pick(std::size(ACCOUNTS))]); };
    auto any_partner = [&]() -> std::optional<qint64> {
        // Zero stands for no partner and the rest are shifted by one: with three partners, one
        // draw in four gives none.
        const int i = pick(static_cast<int>(partners.size()) + 1);
        return i == 0 ? std::nullopt : std::optional<qint64>(partners[static_cast<size_t>(i - 1)]);
    };
    // Each call draws anew, so two calls in one step may name different vouchers. It is empty when
    // no voucher is left.
    auto posted = [&]() -> std::optional<qint64> {
        return testing_support::any_row(conn, QStringLiteral("SELECT id FROM vouchers ORDER BY id"), pick);
    };
    int numbered = 0;
    // What each kind of step did without refusal: the walk must have gone
    // through every kind.
    std::map<int, int> done;
    for (int step = 0; step < 160; ++step) {
        SCOPED_TRACE(step);
        // The numbers 0 to 3 all mean a posting, so about four steps in eleven add vouchers and
        // the removals do not empty the books.
        int what = pick(11);
        try {
            // With no voucher left, every kind of step turns into a posting. The branches below
            // can therefore take the voucher id without testing for it.
            if (what < 4 || !posted()) {
                std::vector<voucher_approval::PostingLine> lines;
                for (int n = 1 + pick(3); n > 0; --n) {
                    // Now and then a line names one account on both sides, or
                    // carries a fraction the rounding takes off.
                    const QString debit = any_account();
                    const QString credit = pick(8) == 0 ? debit : any_account();
                    // Amounts run from 1000 to 5000000, and about one in five carries 0.4 more.
                    lines.push_back({debit, credit, 1000.0 * (1 + pick(5000)) + (pick(5) == 0 ? 0.4 : 0), std::nullopt,
                                     std::nullopt});
                }
                post(QStringLiteral("G%1").arg(++numbered), any_date(), any_partner(), lines);
                // Counts under kind 0 whatever was drawn, both for 1 to 3 and for a step that
                // became a posting because the books were empty.
                what = 0;
            } else if (what == 4) {
                // A plain UPDATE, not a call of the ledger's functions: the totals have to follow
                // a changed line even then, taking the old amount off the old debit account and
                // adding the new one to the new.
                db::Tx tx(conn);
                const double amount = 1000.0 * (1 + pick(900));
                const QString account = any_account();
                db::exec(conn, "UPDATE journal_lines SET amount = ?, debit_account = ? WHERE id = ?",
                         {amount, account,
                          *testing_support::any_row(conn, QStringLiteral("SELECT id FROM journal_lines ORDER BY id"),
                                                    pick)});
                tx.commit();
            } else if (what == 5) {
                db::Tx tx(conn);
                // Here the voucher row changes and not its lines. The totals per partner depend on
                // the voucher's partner, so they have to move although no journal line was touched
                // by the statement.
                const qint64 id = *posted();
                if (pick(2) == 0)
                    db::exec(conn, "UPDATE vouchers SET voucher_date = ? WHERE id = ?", {any_date(), id});
                else
                    db::exec(conn, "UPDATE vouchers SET partner_id = ? WHERE id = ?",
                             {any_partner() ? QVariant(*any_partner()) : QVariant(), id});
                tx.commit();
            } else if (what == 10) {
                // One line taken off a voucher that stays.
                db::Tx tx(conn);
                db::exec(conn, "DELETE FROM journal_lines WHERE id = ?",
                         {*testing_support::any_row(conn, QStringLiteral("SELECT id FROM journal_lines ORDER BY id"),
                                                    pick)});
                tx.commit();
            } else if (what == 6) {
                stock_guard::delete_voucher(conn, *posted());
            } else if (what == 7) {
                // The date is read from the table, as an earlier step may have moved the voucher.
                // The reversing voucher takes its number from the same counter as the postings, so
                // the two never share one.
                const qint64 id = *posted();
                const QString date =
                    db::scalar(conn, "SELECT voucher_date FROM vouchers WHERE id = ?", {id}).toString();
                general_ledger_extras::void_voucher(conn, id, date, QStringLiteral("H%1").arg(++numbered),
                                                    QStringLiteral("Hủy"));
            } else if (what == 8) {
                voucher_approval::unapprove_voucher(conn, *posted());
            } else {
                const auto pending =
                    testing_support::any_row(conn, QStringLiteral("SELECT id FROM pending_vouchers ORDER BY id"), pick);
                // With an empty queue nothing was written, so the step is neither counted nor
                // checked again.
                if (!pending) continue;
                voucher_approval::approve_pending(conn, *pending);
            }
            // A refusal jumps past this line, so only steps that went through are counted.
            ++done[what];
        } catch (const RefusalError&) {
            // A refused removal writes nothing; the books stay as they were.
        }
        // The end lies 0 to 499 days after the start: the span may be a single day, stay within a
        // month, or cover more than a year.
        const QString cut = any_date();
        const QString cut_end = QDate::fromString(cut, Qt::ISODate).addDays(pick(500)).toString(Qt::ISODate);
        expect_balances_agree(cut, cut_end);
        // A random span rarely begins and ends on month borders, so a full year is checked now and
        // then as well.
        if (step % 20 == 0) expect_balances_agree("2024-01-01", "2024-12-31");
        // Stops at the first step that fails. The later ones would carry the same wrong totals
        // along and bury the step number in the trace.
        if (HasFailure()) break;
    }
    // Kinds 1 to 3 are missing as they are recorded under 0. Without this check a walk whose
    // removals were all refused would pass and prove little.
    for (const int kind : {0, 4, 5, 6, 7, 8, 9, 10}) EXPECT_GT(done[kind], 0) << kind;
    // The books must not have ended nearly empty, where balances agree easily.
    EXPECT_GT(db::scalar(conn, "SELECT COUNT(*) FROM journal_lines").toInt(), 50);
}

// The spans a sum is cut into: whole months from the totals, the rest from
// the lines.
TEST_F(PeriodTotalsTest, ASpanIsItsWholeMonthsAndTheDaysAround) {
    // A range whose first month sorts after its last holds no month. That is how "1" to "0" reads
    // as text, and also "2024-02" to "2024-01" in the case of two adjoining months that are both
    // cut.
    struct Case {
        const char* from;
        const char* to;
        const char* first_month;
        const char* last_month;
        std::vector<std::pair<QString, QString>> days;
    };
    // From 2024-01-15 to 2024-03-10, February comes from the totals, 15 to 31 January and 1 to 10
    // March from the lines. An empty start means from the very beginning. 2024-02-29 closes its
    // month as 2024 is a leap year, so that span needs no single days. A span that ends before it
    // begins has neither months nor days.
    const std::vector<Case> cases = {
        {"2024-01-01", "2024-12-31", "2024-01", "2024-12", {}},
        {"", "2024-02-29", "0000-00", "2024-02", {}},
        {"", "2024-03-14", "0000-00", "2024-02", {{"2024-03-01", "2024-03-14"}}},
        {"2024-01-15",
         "2024-03-10",
         "2024-02",
         "2024-02",
         {{"2024-01-15", "2024-01-31"}, {"2024-03-01", "2024-03-10"}}},
        {"2024-01-15",
         "2024-02-10",
         "2024-02",
         "2024-01",
         {{"2024-01-15", "2024-01-31"}, {"2024-02-01", "2024-02-10"}}},
        {"2024-05-02", "2024-05-30", "1", "0", {{"2024-05-02", "2024-05-30"}}},
        {"2024-05-01", "2024-05-31", "2024-05", "2024-05", {}},
        {"2024-06-01", "2024-05-31", "1", "0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.to);
        const period_totals::Span s = period_totals::span(c.from, c.to);
        EXPECT_EQ(s.first_month, c.first_month);
        EXPECT_EQ(s.last_month, c.last_month);
        // The order counts too: the days before the whole months come first, those after them
        // second.
        EXPECT_EQ(s.line_days, c.days);
    }
}

// The same spans with their whole years taken from year totals: the months
// outside the years before and after them, the days as before.
TEST_F(PeriodTotalsTest, AYearSpanIsItsWholeYearsTheMonthsAroundAndTheDays) {
    using Ranges = std::vector<std::pair<QString, QString>>;
    // Here the months are a list, since a span can have some before its whole years and some
    // after. The years "1" to "0" again stand for none.
    struct Case {
        const char* from;
        const char* to;
        const char* first_year;
        const char* last_year;
        Ranges months;
        Ranges days;
    };
    // From 2023-03-15 to 2025-06-10, the year 2024 is whole, April to December 2023 and January to
    // May 2025 are months, and the two cut months are read by day. December 2023 to January 2024
    // has no whole year, so its months stay one range across the new year. An empty end runs to
    // 9999. A start in month 13 is no date, and the whole span is then left to the lines.
    const std::vector<Case> cases = {
        {"", "2024-12-31", "0000", "2024", {}, {}},
        {"", "2025-01-20", "0000", "2024", {}, {{"2025-01-01", "2025-01-20"}}},
        {"", "2025-03-14", "0000", "2024", {{"2025-01", "2025-02"}}, {{"2025-03-01", "2025-03-14"}}},
        {"2023-03-15",
         "2025-06-10",
         "2024",
         "2024",
         {{"2023-04", "2023-12"}, {"2025-01", "2025-05"}},
         {{"2023-03-15", "2023-03-31"}, {"2025-06-01", "2025-06-10"}}},
        {"2023-01-01", "2025-12-31", "2023", "2025", {}, {}},
        {"2024-02-01", "2024-11-30", "1", "0", {{"2024-02", "2024-11"}}, {}},
        {"2023-12-01", "2024-01-31", "1", "0", {{"2023-12", "2024-01"}}, {}},
        {"2023-07-01", "", "2024", "9999", {{"2023-07", "2023-12"}}, {}},
        {"2024-05-02", "2024-05-30", "1", "0", {}, {{"2024-05-02", "2024-05-30"}}},
        {"2024-06-01", "2024-05-31", "1", "0", {}, {}},
        {"2024-13-01", "2025-12-31", "1", "0", {}, {{"2024-13-01", "2025-12-31"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + c.to);
        const period_totals::YearSpan s = period_totals::year_span(c.from, c.to);
        EXPECT_EQ(s.first_year, c.first_year);
        EXPECT_EQ(s.last_year, c.last_year);
        EXPECT_EQ(s.months, c.months);
        EXPECT_EQ(s.line_days, c.days);
    }
}

// A file of an earlier version has lines and no totals: the first start
// builds them, exactly.
TEST_F(PeriodTotalsTest, AFileWithoutTotalsGetsThemBuiltOnStart) {
    // Dated on the last day of a year, so the totals built later must keep December 2023 apart
    // from the months of 2024.
    post("A1", "2023-12-31", partners[0], {{"131", "000", 5000000, std::nullopt, std::nullopt}});
    post("A2", "2024-02-10", partners[0],
         {{"1111", "131", 1200000, std::nullopt, std::nullopt}, {"131", "511", 800000, std::nullopt, std::nullopt}});
    post("A3", "2024-02-28", std::nullopt, {{"642", "331", 300000, std::nullopt, std::nullopt}});
    // The span begins in the middle of February: the opening needs A1 from the totals and the
    // voucher of the 10th from the lines, while A3 is movement. The text is compared with the one
    // taken after the rebuild.
    const QString before = [&] {
        QString text;
        for (const auto& r : account_books::trial_balance(conn, "2024-02-15", "2024-03-31"))
            text += QStringLiteral("%1 %2 %3 %4;").arg(r.code).arg(r.opening).arg(r.debit_ps).arg(r.credit_ps);
        return text;
    }();
    // Takes the totals away to bring the file into the state of one that never had them; the
    // migration after it has to notice that and build them.
    testing_support::forget_month_totals(conn);
    db::migrate(conn);
    EXPECT_TRUE(period_totals::differences(conn).empty());
    // One row per account and month: 131 and 000 in December 2023, then 1111, 131, 511, 642 and
    // 331 in February 2024. The two lines on 131 in February share a row.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM account_month_totals").toInt(), 7);
    // Only the debit of February: the 1200000 of the same voucher is on the credit side, and the
    // 5000000 of A1 belongs to December.
    EXPECT_EQ(db::scalar(conn,
                         "SELECT debit FROM partner_month_totals WHERE account = '131' AND partner_id = ? "
                         "AND month = '2024-02'",
                         {partners[0]})
                  .toDouble(),
              800000);
    QString after;
    for (const auto& r : account_books::trial_balance(conn, "2024-02-15", "2024-03-31"))
        after += QStringLiteral("%1 %2 %3 %4;").arg(r.code).arg(r.opening).arg(r.debit_ps).arg(r.credit_ps);
    EXPECT_EQ(after, before);
    // And the next start builds nothing again: a totals row stays as it is.
    db::exec(conn, "UPDATE account_month_totals SET debit = debit + 1 WHERE account = '642'");
    // Account 642 has a row for one month only, so the altered debit makes exactly one difference.
    // Had the migration summed again, the difference would be gone.
    db::migrate(conn);
    EXPECT_EQ(period_totals::differences(conn).size(), 1u);
}

// A totals row altered behind the program's back is found, named, and the
// repair sums the totals again.
// Totals moved from one partner to another keep every account's month total
// and the sum of the partners: only the partners' own sums show it.
TEST_F(PeriodTotalsTest, TheDataCheckFindsATotalCountedForTheWrongPartner) {
    post("S1", "2024-04-05", partners[0], {{"131", "511", 3000000, std::nullopt, std::nullopt}});
    post("S2", "2024-04-09", partners[1], {{"156", "331", 700000, std::nullopt, std::nullopt}});
    post("S3", "2024-04-09", partners[1], {{"331", "1111", 200000, std::nullopt, std::nullopt}});
    ASSERT_TRUE(data_check::check_period_totals(conn).empty());
    // KH02 has no lines on 131, so the row can take its id without meeting another row of the same
    // account and month.
    db::exec(conn, "UPDATE partner_month_totals SET partner_id = ? WHERE account = '131' AND partner_id = ?",
             {partners[1], partners[0]});
    const auto issues = data_check::check_period_totals(conn);
    // One shift makes two differences: KH01 lacks the 3000000 its lines show, and KH02 has them
    // without a line.
    ASSERT_EQ(issues.size(), 2u);
    for (const CheckIssue& issue : issues) EXPECT_TRUE(issue.message.contains("04/2024 của TK 131, đối tượng"));
    data_check::repair_period_totals(conn);
    EXPECT_TRUE(data_check::check_period_totals(conn).empty());
}

TEST_F(PeriodTotalsTest, TheDataCheckFindsAnAlteredTotalAndTheRepairMendsIt) {
    // Two lines in two months, both on 331, so the damage below can be told apart by account and
    // by month.
    post("B1", "2024-04-05", partners[2], {{"156", "331", 2000000, std::nullopt, std::nullopt}});
    post("B2", "2024-05-06", partners[2], {{"331", "1111", 500000, std::nullopt, std::nullopt}});
    EXPECT_TRUE(data_check::check_period_totals(conn).empty());

    db::exec(conn,
             "UPDATE account_month_totals SET credit = credit + 1000 WHERE account = '1111' AND month = '2024-05'");
    // The total of 331 for the account as a whole stays right, so this damage can be found only in
    // the partner's own sums.
    db::exec(conn, "UPDATE partner_month_totals SET debit = 0 WHERE account = '331' AND month = '2024-05'");
    // A missing row must be found as well as a wrong one. Account 156 has lines in April only, so
    // this removes a single month.
    db::exec(conn, "DELETE FROM account_month_totals WHERE account = '156'");
    const auto issues = data_check::check_period_totals(conn);
    // Three kinds of damage, one issue each. The positions read below rely on the order: the
    // accounts first, by account and not by month, as May of 1111 comes before April of 156, then
    // the partners.
    ASSERT_EQ(issues.size(), 3u);
    EXPECT_EQ(issues[0].severity, "error");
    EXPECT_EQ(issues[0].message, QStringLiteral("Số tổng tháng 05/2024 của TK 1111 khác các dòng bút toán: Nợ 0 "
                                                "(theo dòng 0), Có 501,000 (theo dòng 500,000). Hãy chạy \"Dựng "
                                                "lại số tổng theo tháng\"."));
    EXPECT_TRUE(issues[1].message.startsWith("Số tổng tháng 04/2024 của TK 156 khác"))
        << issues[1].message.toStdString();
    // The deleted row counts as zero lines against the one posted, so the number of lines is named
    // beside the amounts.
    EXPECT_TRUE(issues[1].message.contains("; số dòng ghi Nợ 0 (theo dòng 1). Hãy chạy"))
        << issues[1].message.toStdString();
    EXPECT_TRUE(issues[2].message.contains("TK 331, đối tượng NCC01 - Đối tượng NCC01"))
        << issues[2].message.toStdString();
    // The full run of checks must carry the same message, otherwise the difference would be found
    // only by calling this check on its own.
    bool reported = false;
    for (const CheckIssue& issue : data_check::run_checks(conn)) reported |= issue.message == issues[0].message;
    EXPECT_TRUE(reported);

    // The repair tells how far it is: each pass from its first line to its
    // last, over all the dated lines, then those on partner accounts.
    std::vector<db::Progress> told;
    // The reports are copied as they arrive, because the callback returns before they are
    // compared.
    data_check::repair_period_totals(conn, [&](const db::Progress& p) { told.push_back(p); });
    EXPECT_TRUE(data_check::check_period_totals(conn).empty());
    const qint64 all = db::scalar(conn, "SELECT COUNT(*) FROM journal_lines").toLongLong();
    // A line with 331 on both sides would count once. Looking for 331 alone is enough here, as no
    // line of this test touches 131.
    const qint64 on_partners =
        db::scalar(conn, "SELECT COUNT(*) FROM journal_lines WHERE '331' IN (debit_account, credit_account)")
            .toLongLong();
    QStringList steps;
    for (const db::Progress& p : told)
        steps << QStringLiteral("%1 %2/%3 %4").arg(p.what).arg(p.done).arg(p.total).arg(p.unit);
    // Two passes, each reported at its start and at its end. Both lines are on 331, so either pass
    // goes from 0/2 to 2/2. A further report in between would make the lists differ.
    EXPECT_EQ(
        steps,
        QStringList(
            {QStringLiteral("%1 0/%2 dòng bút toán").arg(period_totals::BUILDING_TEXT).arg(all),
             QStringLiteral("%1 %2/%2 dòng bút toán").arg(period_totals::BUILDING_TEXT).arg(all),
             QStringLiteral("%1 0/%2 dòng bút toán").arg(period_totals::BUILDING_PARTNERS_TEXT).arg(on_partners),
             QStringLiteral("%1 %2/%2 dòng bút toán").arg(period_totals::BUILDING_PARTNERS_TEXT).arg(on_partners)}));
    // A balance read through the rebuilt totals: 1111 was credited 500000 in May and never
    // debited, so June opens below zero.
    EXPECT_DOUBLE_EQ(account_books::ledger_opening(conn, "1111", "2024-06-01"), -500000);

    // A count of lines that differs alone is named, with the amounts that agree.
    db::exec(conn, "UPDATE account_month_totals SET credit_lines = credit_lines + 1 WHERE account = '1111'");
    // Account 1111 has one month row, whose count of credit lines now says 2 against 1. The
    // amounts agree and are still shown, and the debit count, which is right, is left out of the
    // message.
    QStringList counted;
    for (const CheckIssue& issue : data_check::check_period_totals(conn)) counted << issue.message;
    EXPECT_EQ(counted, QStringList{QStringLiteral(
                           "Số tổng tháng 05/2024 của TK 1111 khác các dòng bút toán: Nợ 0 (theo dòng 0), "
                           "Có 500,000 (theo dòng 500,000); số dòng ghi Có 2 (theo dòng 1). Hãy chạy "
                           "\"Dựng lại số tổng theo tháng\".")});
}

}  // namespace
