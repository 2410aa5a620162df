/*
 * Posts small vouchers through voucher approval and checks the figures read back from them:
 * movements of a period, and balances as of a day, for groups of accounts named by the start of
 * their codes. The fixture numbers the vouchers and picks their partner, so a test states only
 * type, date and lines, then asks for figures whose sums can be done by hand. Where a state cannot
 * come from posting, such as a voucher whose date changes later, the test writes it with SQL. The
 * last tests cover the income statement and balance sheet built on the same books, and an empty
 * account list.
 */
#include "ledger/financial_statements.h"
#include "ledger/voucher_approval.h"
#include "support.h"

#include <cmath>

namespace {

using financial_statements::account_balance_as_of;
using financial_statements::account_period_credit_minus_debit;
using financial_statements::account_period_debit_minus_credit;
using voucher_approval::PostingLine;

// The debit account comes first, so line("131", "5111", 100) debits 131 and credits 5111. The two
// optional fields at the end stay empty.
PostingLine line(const char* debit, const char* credit, double amount) { return {debit, credit, amount, {}, {}}; }

class FinancialStatementsTest : public testing_support::DbTest {
protected:
    void SetUp() override {
        testing_support::DbTest::SetUp();
        // The tests post to 5111 but mostly ask for 511, so a figure has to reach the child
        // account through its prefix.
        db::exec(conn, QStringLiteral("INSERT INTO accounts (code, name, parent_code, account_type) "
                                      "VALUES ('5111', 'Doanh thu bán hàng hóa', '511', 5)"));
    }
    // The counter is raised before use and starts at 0 for each test, so the numbers run CT1, CT2
    // and so on without repeating. The partner is worked out from the lines, because a posting on
    // an account such as 131 is refused without one.
    void post(const QString& type, const QString& date, std::vector<PostingLine> lines) {
        voucher_approval::submit_or_post(conn, type, QStringLiteral("CT%1").arg(++count), date, std::nullopt,
                                         testing_support::partner_for(conn, lines), lines, std::nullopt);
    }
    int count = 0;
};

TEST_F(FinancialStatementsTest, PeriodMovementBySignOverAPrefix) {
    post("BH", "2024-03-01", {line("131", "5111", 100)});
    post("GG", "2024-03-20", {line("5111", "131", 30)});
    // 5111 is credited 100 and debited 30 within March: 100 - 30 = 70. The opposite reading below
    // differs only in sign.
    EXPECT_DOUBLE_EQ(account_period_credit_minus_debit(conn, {"511"}, "2024-03-01", "2024-03-31"), 70);
    EXPECT_DOUBLE_EQ(account_period_debit_minus_credit(conn, {"511"}, "2024-03-01", "2024-03-31"), -70);
    // Both bounds belong to the period; a from date after the to date gives 0.
    EXPECT_DOUBLE_EQ(account_period_credit_minus_debit(conn, {"511"}, "2024-03-20", "2024-03-20"), -30);
    EXPECT_DOUBLE_EQ(account_period_credit_minus_debit(conn, {"511"}, "2024-03-02", "2024-03-01"), 0);
    // A prefix matches by the start of the code: "51" covers 5111, "5111" too,
    // "11" nothing of 5111.
    EXPECT_DOUBLE_EQ(account_period_credit_minus_debit(conn, {"51"}, "2024-01-01", "2024-12-31"), 70);
    EXPECT_DOUBLE_EQ(account_period_credit_minus_debit(conn, {"5111"}, "2024-01-01", "2024-12-31"), 70);
    EXPECT_DOUBLE_EQ(account_period_credit_minus_debit(conn, {"11"}, "2024-01-01", "2024-12-31"), 0);
}

// The closing voucher empties 5111 into 911. Were it counted as a movement, the period's revenue
// would read 500 - 500 = 0 once the books are closed; the balance must count it, or 5111 would
// never come back to 0.
TEST_F(FinancialStatementsTest, ClosingVouchersCountInTheBalanceOnly) {
    post("BH", "2024-12-10", {line("131", "5111", 500)});
    post("KC", "2024-12-31", {line("5111", "911", 500)});
    // These two share the closing voucher's date but not its type, so leaving out vouchers by date
    // would fail the checks below.
    post("TNDN", "2024-12-31", {line("821", "3334", 40)});
    post("KTGT", "2024-12-31", {line("3331", "1331", 25)});
    EXPECT_DOUBLE_EQ(account_period_credit_minus_debit(conn, {"511"}, "2024-12-01", "2024-12-31"), 500);
    EXPECT_DOUBLE_EQ(account_balance_as_of(conn, {"511"}, "2024-12-31"), 0);
    // A balance is debit minus credit, so the 500 credited to 911 shows as -500.
    EXPECT_DOUBLE_EQ(account_balance_as_of(conn, {"911"}, "2024-12-31"), -500);
    // Only "KC" is left out of the movements.
    EXPECT_DOUBLE_EQ(account_period_debit_minus_credit(conn, {"821"}, "2024-12-01", "2024-12-31"), 40);
    EXPECT_DOUBLE_EQ(account_period_debit_minus_credit(conn, {"3331"}, "2024-12-01", "2024-12-31"), 25);
    EXPECT_DOUBLE_EQ(account_period_debit_minus_credit(conn, {"1331"}, "2024-12-01", "2024-12-31"), -25);
}

TEST_F(FinancialStatementsTest, BalanceAsOfADate) {
    EXPECT_DOUBLE_EQ(account_balance_as_of(conn, {"111"}, "2024-12-31"), 0);  // empty books
    post("SDDK", "2024-01-01", {line("1111", "000", 1000)});
    post("PT", "2024-02-10", {line("1111", "131", 200)});
    post("PC", "2024-02-11", {line("331", "1111", 50)});
    // A voucher on the date counts, one the day after does not.
    EXPECT_DOUBLE_EQ(account_balance_as_of(conn, {"111"}, "2024-02-10"), 1200);
    // 1000 + 200 = 1200 on the 10th, less the 50 paid on the 11th.
    EXPECT_DOUBLE_EQ(account_balance_as_of(conn, {"111"}, "2024-02-11"), 1150);
    // A transfer inside the group leaves it unchanged; overlapping prefixes
    // count each side once.
    post("UNC", "2024-03-01", {line("1121", "1111", 300)});
    EXPECT_DOUBLE_EQ(account_balance_as_of(conn, {"111", "112"}, "2024-03-01"), 1150);
    // "11" already covers 1111, which "111" matches again; adding up prefix by prefix would give
    // 1150 + 850 = 2000.
    EXPECT_DOUBLE_EQ(account_balance_as_of(conn, {"11", "111"}, "2024-03-01"), 1150);
    EXPECT_DOUBLE_EQ(account_balance_as_of(conn, {"111"}, "2024-03-01"), 850);
    // 131 was only credited, and the balance is left negative, not cut off at 0.
    EXPECT_DOUBLE_EQ(account_balance_as_of(conn, {"131"}, "2024-12-31"), -200);
}

TEST_F(FinancialStatementsTest, ADateChangedOnTheVoucherMovesItsLines) {
    post("PT", "2024-02-10", {line("1111", "131", 200)});
    // Only the voucher row is touched, so the lines have to follow it by themselves; otherwise the
    // 200 would still count on 31 March.
    db::exec(conn, QStringLiteral("UPDATE vouchers SET voucher_date='2024-04-01'"));
    EXPECT_DOUBLE_EQ(account_balance_as_of(conn, {"111"}, "2024-03-31"), 0);
    EXPECT_DOUBLE_EQ(account_balance_as_of(conn, {"111"}, "2024-04-01"), 200);
    // A line written without its date gets it from the voucher.
    db::exec(conn, QStringLiteral("INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) "
                                  "SELECT id, '1111', '711', 5 FROM vouchers"));
    EXPECT_DOUBLE_EQ(account_balance_as_of(conn, {"111"}, "2024-04-01"), 205);
}

// A group that did not move is 0, not -0, in every figure the statements
// hand out (a -0 would show its sign in a sheet cell).
TEST_F(FinancialStatementsTest, UnmovedGroupsAreZeroWithoutSign) {
    post("BH", "2024-03-01", {line("131", "5111", 100)});
    // Both closing steps are posted, so the 100 ends in 4212 and no profit is left to close: the
    // figure checked below is a true zero.
    post("KC", "2024-12-31", {line("5111", "911", 100), line("911", "4212", 100)});
    const auto income = financial_statements::compute_income_statement(conn, "2024-01-01", "2024-12-31");
    // -0 equals 0 in a comparison, so only the sign bit can tell them apart.
    for (const double v : {income.dt_tai_chinh, income.thu_nhap_khac, income.loi_nhuan_khac})
        EXPECT_FALSE(std::signbit(v));
    const auto balance = financial_statements::compute_balance_sheet(conn, "2024-12-31", false);
    EXPECT_FALSE(std::signbit(balance.loi_nhuan_chua_ket_chuyen));
    // A row without a value is taken as 0 and passes.
    for (const auto& row : balance.rows) EXPECT_FALSE(std::signbit(row.value.value_or(0))) << row.label.toStdString();
}

// An empty list has to throw, since a returned 0 would look like a balance really read. The type
// of the exception is left open.
TEST_F(FinancialStatementsTest, AnEmptyPrefixListIsRefusedByTheEngine) {
    EXPECT_ANY_THROW(account_balance_as_of(conn, {}, "2024-12-31"));
}

}  // namespace
