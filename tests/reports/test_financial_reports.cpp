#include "ledger/financial_statements.h"
#include "ledger/voucher_approval.h"
#include "reports/financial_reports.h"
#include "support.h"

namespace {

using financial_reports::income_statement_by_time;
using voucher_approval::PostingLine;

PostingLine line(const char* debit, const char* credit, double amount) { return {debit, credit, amount, {}, {}}; }

class FinancialReportsTest : public testing_support::DbTest {
protected:
    void SetUp() override {
        testing_support::DbTest::SetUp();
        db::exec(conn, QStringLiteral("INSERT INTO accounts (code, name, parent_code, account_type) "
                                      "VALUES ('5111', 'Doanh thu bán hàng hóa', '511', 5)"));
    }
    void post(const QString& type, const QString& date, std::vector<PostingLine> lines) {
        voucher_approval::submit_or_post(conn, type, QStringLiteral("CT%1").arg(++count), date, std::nullopt,
                                         std::nullopt, lines, std::nullopt);
    }
    int count = 0;
};

struct Expected {
    const char* month;
    double revenue, cost, gross_profit, net_profit;
};

void expect_months(const std::vector<financial_reports::MonthlyProfit>& got, const std::vector<Expected>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].month);
        EXPECT_EQ(got[i].month, QString::fromLatin1(want[i].month));
        EXPECT_DOUBLE_EQ(got[i].revenue, want[i].revenue);
        EXPECT_DOUBLE_EQ(got[i].cost, want[i].cost);
        EXPECT_DOUBLE_EQ(got[i].gross_profit, want[i].gross_profit);
        EXPECT_DOUBLE_EQ(got[i].net_profit, want[i].net_profit);
    }
}

TEST_F(FinancialReportsTest, MonthlyProfitCoversWholeMonthsOfTheDatedOnes) {
    // March: before the range's first day, sub-accounts of 511 and 642, a
    // debit to 511 that lowers revenue, a closing voucher left out.
    post("BH", "2024-03-02", {line("131", "5111", 1000), line("632", "156", 600)});
    post("GG", "2024-03-20", {line("5111", "131", 100)});
    post("PC", "2024-03-21", {line("6422", "1111", 50), line("6421", "1111", 30)});
    post("KC", "2024-03-31", {line("5111", "911", 900), line("911", "632", 600)});
    // Accounts outside the three groups never count: deductions, financial,
    // other and tax lines.
    post("PKT", "2024-03-22",
         {line("521", "131", 7), line("635", "1121", 8), line("1121", "515", 9), line("1111", "711", 10),
          line("811", "1111", 11), line("821", "3334", 12)});
    // April holds a closing voucher only: a record of zeros.
    post("KC", "2024-04-30", {line("511", "911", 1)});
    // May: after the range's last day too; a transfer inside 642 nets out;
    // a reversed cost lowers it.
    post("BH", "2024-05-05", {line("131", "511", 500), line("632", "156", 200)});
    post("PKT", "2024-05-25", {line("156", "632", 20), line("6421", "6422", 40), line("642", "331", 15)});
    // June is after the range: no record, though it has figures.
    post("BH", "2024-06-01", {line("131", "511", 70)});

    expect_months(income_statement_by_time(conn, "2024-03-15", "2024-05-10"),
                  {{"2024-03", 900, 600, 300, 220}, {"2024-04", 0, 0, 0, 0}, {"2024-05", 500, 180, 320, 305}});

    // A month without a voucher in it has no record at all, and the figures
    // agree with the movements read month by month.
    const auto spread = income_statement_by_time(conn, "2024-01-01", "2024-12-31");
    ASSERT_EQ(spread.size(), 4u);
    for (const auto& m : spread) {
        const QString lo = m.month + "-01", hi = m.month + "-31";
        EXPECT_DOUBLE_EQ(m.revenue, financial_statements::account_period_credit_minus_debit(conn, {"511"}, lo, hi));
        EXPECT_DOUBLE_EQ(m.cost, financial_statements::account_period_debit_minus_credit(conn, {"632"}, lo, hi));
        EXPECT_DOUBLE_EQ(m.gross_profit - m.net_profit,
                         financial_statements::account_period_debit_minus_credit(conn, {"642"}, lo, hi));
    }
    EXPECT_EQ(spread.back().month, "2024-06");
}

TEST_F(FinancialReportsTest, MonthlyProfitOfARangeWithoutVouchers) {
    post("BH", "2024-03-02", {line("131", "511", 1000)});
    EXPECT_TRUE(income_statement_by_time(conn, "2024-04-01", "2024-04-30").empty());
    EXPECT_TRUE(income_statement_by_time(conn, "2024-03-31", "2024-03-01").empty());
    expect_months(income_statement_by_time(conn, "2024-03-02", "2024-03-02"), {{"2024-03", 1000, 0, 1000, 1000}});
}

}  // namespace
