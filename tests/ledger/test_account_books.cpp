/*
 * Checks the reports of account_books against one small set of posted vouchers whose March 2024
 * figures are written out by hand. Each test gets its own AccountBooksTest with those books; some
 * post further vouchers through voucher_approval before reading. The line reports hand their rows
 * to a visitor, which either gathers them as Line values through collect or sums them by the sides
 * page_sides names. The same movements are read as trial balance, journal, account page and
 * partner page, so a figure changed in the fixture shifts the expected values of several tests.
 */
#include "account_books_fixture.h"
#include "books_support.h"
#include "ledger/account_books.h"
#include "ledger/voucher_approval.h"
#include "support.h"

namespace {

using account_books::LineView;

// Holds its own copies of a visited line's texts, so that lines can be kept and compared once the
// visit is over.
struct Line {
    std::string date, no, description, debit, credit, note;
    double amount;
    // Compares the amounts exactly too, which works because the expected ones are whole numbers
    // that a double holds without rounding.
    bool operator==(const Line&) const = default;
};

// `run` receives the visitor and has to call it before returning, since the visitor writes into
// the local `lines`. The order of the visits is kept, so tests can check sorting.
std::vector<Line> collect(const std::function<void(const account_books::LineVisitor&)>& run) {
    std::vector<Line> lines;
    run([&](const LineView& l) {
        // The values are matched to the fields of Line by position; as six of them are strings,
        // two swapped ones would still compile.
        lines.push_back({std::string(l.voucher_date), std::string(l.voucher_no), std::string(l.description),
                         std::string(l.debit_account), std::string(l.credit_account), std::string(l.note), l.amount});
    });
    return lines;
}

class AccountBooksTest : public testing_support::DbTest {
protected:
    // Built after the DbTest base but before SetUp runs, so `conn` has to be usable as soon as the
    // base is constructed.
    testing_support::PostedBooks books{conn};
};

TEST_F(AccountBooksTest, TrialBalanceGroupsEveryAccountWithItsOwnLines) {
    struct Expect {
        const char* code;
        double opening, debit, credit;
    };
    // Openings are debit less credit, so a credit balance is negative. Codes sort as text (1111
    // before 112), and 111 does not include its sub-accounts. 000 has no movement in March and is
    // listed for its opening alone.
    const std::vector<Expect> expected = {
        {"000", -3500000, 0, 0},      {"111", 0, 2000000, 0},       {"1111", 10000000, 0, 1000000},
        {"1112", 0, 1000000, 400000}, {"112", 0, 400000, 0},        {"131", 0, 3300000, 2000000},
        {"156", 0, 700000, 0},        {"331", -5000000, 0, 700000}, {"3331", -1500000, 0, 300000},
        {"511", 0, 0, 3000000},
    };
    const auto rows = account_books::trial_balance(conn, "2024-03-01", "2024-03-31");
    // Stops the test here on a different count, because the loop indexes both lists by the same
    // `i`.
    ASSERT_EQ(rows.size(), expected.size());
    double opening = 0, debit = 0, credit = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].code);
        EXPECT_EQ(rows[i].code, expected[i].code);
        EXPECT_DOUBLE_EQ(rows[i].opening, expected[i].opening);
        EXPECT_DOUBLE_EQ(rows[i].debit_ps, expected[i].debit);
        EXPECT_DOUBLE_EQ(rows[i].credit_ps, expected[i].credit);
        opening += rows[i].opening;
        debit += rows[i].debit_ps;
        credit += rows[i].credit_ps;
    }
    EXPECT_EQ(rows[3].name, "Ngoại tệ");  // 1112, taken out of use, keeps its row
    // The books balance, the deactivated account included.
    EXPECT_DOUBLE_EQ(opening, 0);
    // Both sides come to 7,400,000. Without 1112 they would be 6,400,000 against 7,000,000.
    EXPECT_DOUBLE_EQ(debit, credit);
}

TEST_F(AccountBooksTest, TrialBalanceBoundaries) {
    // A start after the end: no movements, only the openings before the start.
    auto rows = account_books::trial_balance(conn, "2024-04-01", "2024-03-31");
    for (const auto& r : rows) {
        EXPECT_EQ(r.debit_ps, 0) << r.code.toStdString();
        EXPECT_EQ(r.credit_ps, 0) << r.code.toStdString();
    }
    // An empty result would pass the loop above without checking anything, and rows[0] needs a
    // row.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].code, "000");
    EXPECT_DOUBLE_EQ(rows[0].opening, -3500000);
    // The 642 line of 1 April counts in April only.
    rows = account_books::trial_balance(conn, "2024-04-01", "2024-04-01");
    const auto it = std::find_if(rows.begin(), rows.end(), [](const auto& r) { return r.code == "642"; });
    // Has to stop the test when 642 is missing, as the next line dereferences the iterator.
    ASSERT_NE(it, rows.end());
    EXPECT_DOUBLE_EQ(it->debit_ps, 50000);
    // No lines at all: nothing to list.
    EXPECT_TRUE(account_books::trial_balance(conn, "2023-01-01", "2023-12-31").empty());
}

TEST_F(AccountBooksTest, JournalListsLinesByDateVoucherAndEntry) {
    // Posted last: one dated between two earlier vouchers, one on a day that
    // already has a voucher, and one moved into the period after posting.
    auto post = [&](const char* no, const char* date, double amount) {
        // Posts a single 156/331 line and returns the voucher's id; the differing amounts 1, 2 and
        // 3 tell the vouchers apart.
        return voucher_approval::submit_or_post(conn, "PKT", no, date, "Sau", testing_support::any_partner(conn),
                                                {{"156", "331", amount, std::nullopt, std::nullopt}}, std::nullopt)
            .voucher_id;
    };
    post("PK002", "2024-03-12", 1);
    post("PK003", "2024-03-15", 2);
    const qint64 moved = post("PK004", "2024-05-02", 3);
    // Changes the date directly in the table after posting. In posting order PK004 would come
    // last; by its new date it follows the BH001 lines.
    db::exec(conn, "UPDATE vouchers SET voucher_date='2024-03-10' WHERE id=?", {moved});
    const auto lines =
        collect([&](const auto& visit) { account_books::journal_lines(conn, "2024-03-10", "2024-03-31", visit); });
    const std::vector<Line> expected = {
        {"2024-03-10", "BH001", "Bán hàng KH01", "131", "511", "", 3000000},
        {"2024-03-10", "BH001", "Bán hàng KH01", "131", "3331", "Thuế GTGT", 300000},
        {"2024-03-10", "PK004", "Sau", "156", "331", "", 3},
        {"2024-03-12", "PK002", "Sau", "156", "331", "", 1},
        {"2024-03-15", "PK001", "Nhập hàng", "156", "331", "", 700000},
        {"2024-03-15", "PK003", "Sau", "156", "331", "", 2},
        {"2024-03-31", "UN001", "Chuyển tiền", "1112", "1111", "", 1000000},
        {"2024-03-31", "UN001", "Chuyển tiền", "112", "1112", "", 400000},
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(AccountBooksTest, LedgerPageMatchesTheCodeExactly) {
    EXPECT_DOUBLE_EQ(account_books::ledger_opening(conn, "1111", "2024-03-01"), 10000000);
    EXPECT_DOUBLE_EQ(account_books::ledger_opening(conn, "111", "2024-03-01"), 0);  // no roll-up
    EXPECT_DOUBLE_EQ(account_books::ledger_opening(conn, "3331", "2024-03-01"), -1500000);
    // A line on the from date belongs to the period, not to the opening.
    EXPECT_DOUBLE_EQ(account_books::ledger_opening(conn, "111", "2024-03-02"), 2000000);
    const auto lines = collect(
        [&](const auto& visit) { account_books::ledger_lines(conn, "1112", "2024-03-01", "2024-03-31", visit); });
    ASSERT_EQ(lines.size(), 2u);
    // Both lines are dated 31 March, so the end date is part of the period: 1112 is debited by the
    // first and credited by the second.
    EXPECT_EQ(lines[0].debit, "1112");
    EXPECT_EQ(lines[1].credit, "1112");
}

// Summed as the page shows them, the lines of every account give the trial
// balance's movements, lines naming the account on both sides included.
TEST_F(AccountBooksTest, PageSidesAddUpToTheTrialBalance) {
    // Each of these lines has the same account on both sides, so it must raise the debit and the
    // credit of that account alike and leave its balance unchanged.
    voucher_approval::submit_or_post(
        conn, "PKT", "PK009", "2024-03-20", "Điều chỉnh", books.customer,
        {{"131", "131", 250000, std::nullopt, std::nullopt}, {"1111", "1111", 80000, std::nullopt, std::nullopt}},
        std::nullopt);
    struct Totals {
        double debit = 0, credit = 0;
    };
    // The returned visitor keeps its own copy of the code, which the string_view inside points
    // into, but only a reference to the totals, which must outlive the report call.
    auto add = [](Totals& totals, const QByteArray& code) {
        return [&totals, code](const LineView& line) {
            const auto sides = account_books::page_sides(line, std::string_view(code.constData(), code.size()));
            // Two separate tests rather than an else: the 131/131 line has to add 250,000 to both
            // totals.
            if (sides.debit) totals.debit += line.amount;
            if (sides.credit) totals.credit += line.amount;
            EXPECT_EQ(sides.counter_account, sides.debit ? line.credit_account : line.debit_account);
        };
    };
    const auto rows = account_books::trial_balance(conn, "2024-03-01", "2024-03-31");
    ASSERT_FALSE(rows.empty());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code.toStdString());
        Totals page;
        account_books::ledger_lines(conn, row.code, "2024-03-01", "2024-03-31", add(page, row.code.toUtf8()));
        EXPECT_DOUBLE_EQ(page.debit, row.debit_ps);
        EXPECT_DOUBLE_EQ(page.credit, row.credit_ps);
        EXPECT_DOUBLE_EQ(account_books::ledger_opening(conn, row.code, "2024-03-01"), row.opening);
    }
    Totals customer;
    account_books::partner_lines(conn, books.customer, "131", "2024-03-01", "2024-03-31", add(customer, "131"));
    // 3,300,000 from the sale and 250,000 from the adjustment; the credit is the 2,000,000 receipt
    // and the same 250,000.
    EXPECT_DOUBLE_EQ(customer.debit, 3550000);
    EXPECT_DOUBLE_EQ(customer.credit, 2250000);
}

TEST_F(AccountBooksTest, PartnerLedgerReadsOnlyThePartnersVouchers) {
    EXPECT_DOUBLE_EQ(account_books::partner_opening(conn, books.supplier, "331", "2024-03-01"), -5000000);
    // The 331 line of the voucher without partner is not the supplier's.
    EXPECT_TRUE(collect([&](const auto& visit) {
                    account_books::partner_lines(conn, books.supplier, "331", "2024-03-01", "2024-03-31", visit);
                }).empty());
    const auto lines = collect([&](const auto& visit) {
        account_books::partner_lines(conn, books.customer, "131", "2024-03-01", "2024-03-31", visit);
    });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].no, "PT001");
    EXPECT_EQ(lines[2].credit, "3331");
    // 3,300,000 debited less 2,000,000 credited in March leaves 1,300,000 owing.
    EXPECT_DOUBLE_EQ(account_books::partner_opening(conn, books.customer, "131", "2024-04-01"), 1300000);
    EXPECT_DOUBLE_EQ(account_books::partner_opening(conn, books.idle, "131", "2024-04-01"), 0);
}

// The books the program keeps on a fixed account read its sub-accounts too:
// a line between two of them counts on both sides, and a customer owing on
// 1311 is in the partner ledger of 131.
TEST_F(AccountBooksTest, FixedAccountBooksReadTheSubAccountsToo) {
    using account_books::Codes;
    EXPECT_EQ(account_books::sub_accounts_end("131"), "132");
    // The end is the code with its last character raised by one, and ':' follows '9' in ASCII.
    // Every code beginning with 139 sorts before "13:", just as 1311 sorts before "132".
    EXPECT_EQ(account_books::sub_accounts_end("139"), "13:");
    EXPECT_DOUBLE_EQ(account_books::ledger_opening(conn, "111", "2024-03-01", Codes::with_sub_accounts), 10000000);
    double debit = 0, credit = 0;
    const qint64 count = account_books::ledger_lines(
        conn, "111", "2024-03-01", "2024-03-31",
        [&](const LineView& line) {
            // Needs the same Codes choice as the ledger_lines call: matched exactly, "111" would
            // be on neither side of the 1112/1111 line.
            const auto sides = account_books::page_sides(line, "111", Codes::with_sub_accounts);
            if (sides.debit) debit += line.amount;
            if (sides.credit) credit += line.amount;
        },
        Codes::with_sub_accounts);
    // The 1112/1111 line is visited once though it counts on both sides. Debits are 2,000,000 +
    // 1,000,000, credits 1,000,000 + 400,000.
    EXPECT_EQ(count, 3);
    EXPECT_DOUBLE_EQ(debit, 3000000);
    EXPECT_DOUBLE_EQ(credit, 1400000);  // 111, 1111 and 1112 hold 11,600,000 at the end of March

    testing_support::add_account(conn, "1311", "131");
    voucher_approval::submit_or_post(conn, "BH", "BH009", "2024-03-25", "Bán hàng KH01", books.customer,
                                     {{"1311", "511", 400000, std::nullopt, std::nullopt}}, std::nullopt);
    const auto lines = collect([&](const auto& visit) {
        account_books::partner_lines(conn, books.customer, "131", "2024-03-01", "2024-03-31", visit);
    });
    // The three lines on 131 plus BH009 on 1311, which comes last by its date. partner_lines is
    // given no Codes argument here and still reads the sub-account.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3].debit, "1311");
    // The earlier 1,300,000 plus the 400,000 owed on 1311.
    EXPECT_DOUBLE_EQ(account_books::partner_opening(conn, books.customer, "131", "2024-04-01"), 1700000);
}

}  // namespace
