/*
 * Books small sets of vouchers and compares the income statement, the balance sheet, the debit and
 * credit splits and the comparison dates with figures worked out by hand. Each booked line names a
 * debit account, a credit account and an amount. The statements are computed from the database at
 * each call, so a voucher booked between two calls shows in the second. Some tests also compute
 * and save a closing voucher, because the statements must keep their totals when a period is
 * closed.
 */
#include "books_support.h"
#include "ledger/closing.h"
#include "ledger/financial_statements.h"
#include "support.h"

using namespace testing_support;
namespace fs = financial_statements;

namespace {

// The tests count on books that start empty: the first expects zeros before it books anything, and
// voucher numbers such as HD1 recur from test to test.
class Statements : public DbTest {};

TEST_F(Statements, IncomeStatementLines) {
    // With nothing booked the statement still has its fifteen lines, at zero rather than left out.
    const auto empty = fs::compute_income_statement(conn, "2025-01-01", "2025-12-31");
    ASSERT_EQ(empty.rows.size(), 15u);
    for (const auto& r : empty.rows) EXPECT_EQ(r.value, 0.0) << r.label.toStdString();

    add_account(conn, "5111", "511");
    book(conn, "HD", "HD1", "2025-02-01", {{"131", "5111", 1000}, {"111", "515", 50}, {"111", "711", 10}});
    book(conn, "TL", "TL1", "2025-02-02", {{"521", "131", 100}});
    book(conn, "PX", "PX1", "2025-02-03", {{"632", "156", 600}, {"635", "111", 20}, {"6421", "111", 150}});
    book(conn, "PC", "PC1", "2025-02-04", {{"6422", "111", 50}, {"811", "111", 5}});
    book(conn, "TNDN", "TN1", "2025-02-28", {{"821", "3334", 27}});
    // Sets one tax account against another. The 9 appears in no expected figure, as neither side
    // is revenue or expense.
    book(conn, "KTGT", "KT1", "2025-02-28", {{"3331", "1331", 9}});
    const auto before = fs::compute_income_statement(conn, "2025-02-01", "2025-02-28");
    // Worked through: 1000 - 100 = 900, 900 - 600 = 300, and 300 + 50 - 20 - 200 = 130, where 200
    // is 150 on 6421 plus 50 on 6422. Then 10 - 5 = 5, 130 + 5 = 135 before tax and 135 - 27 = 108
    // after it.
    const std::vector<double> expected{1000, 100, 900, 600, 300, 50, 20, 200, 130, 10, 5, 5, 135, 27, 108};
    ASSERT_EQ(before.rows.size(), expected.size());
    QStringList bold;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(before.rows[i].value, expected[i]) << i + 1;
        EXPECT_TRUE(before.rows[i].label.startsWith(QString::number(i + 1) + ". "));
        if (before.rows[i].bold) bold << QString::number(i + 1);
    }
    // The bold lines are exactly those derived from other lines; the rest come straight from the
    // accounts.
    EXPECT_EQ(bold, QStringList({"3", "5", "9", "12", "13", "15"}));
    EXPECT_EQ(before.rows[0].label, "1. Doanh thu bán hàng và cung cấp dịch vụ");
    EXPECT_EQ(before.rows[14].label, "15. Lợi nhuận sau thuế thu nhập doanh nghiệp");
    EXPECT_EQ(before.tong_loi_nhuan_truoc_thue, 135);
    EXPECT_EQ(before.doanh_thu_thuan, 900);

    // Closing the period leaves its statement unchanged.
    const auto lines = closing::compute_closing_lines(conn, "2025-02-01", "2025-02-28").lines;
    // Dated on the last day of the period, so it lies inside the range read next. If it were
    // counted, it would cancel the revenue and expenses it closes.
    closing::save_closing_voucher(conn, "KC1", "2025-02-28", lines);
    const auto after = fs::compute_income_statement(conn, "2025-02-01", "2025-02-28");
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(after.rows[i].value, expected[i]) << i + 1;
    // A range that starts after it ends gives zero and no error.
    EXPECT_EQ(fs::compute_income_statement(conn, "2025-02-28", "2025-02-01").loi_nhuan_sau_thue, 0);

    // Returns above sales give a negative line 1.
    book(conn, "TL", "TL2", "2025-03-02", {{"511", "131", 70}});
    EXPECT_EQ(fs::compute_income_statement(conn, "2025-03-01", "2025-03-31").doanh_thu, -70);
}

// Periods across a year's end and inside months give the revenue of their
// days, without the closing voucher of a month inside or at their ends.
TEST_F(Statements, IncomeStatementOfAnyDaysLeavesTheClosingOut) {
    book(conn, "HD", "HD1", "2024-12-20", {{"131", "511", 100}});
    book(conn, "HD", "HD2", "2025-01-10", {{"131", "511", 200}});
    book(conn, "HD", "HD3", "2025-01-25", {{"131", "511", 400}, {"632", "156", 30}});
    book(conn, "HD", "HD4", "2025-03-05", {{"131", "511", 800}});
    // Closes January with 200 + 400 = 600 of revenue and 30 of cost. These amounts would distort
    // each case below that includes 31 January if the voucher were counted.
    closing::save_closing_voucher(conn, "KC1", "2025-01-31",
                                  closing::compute_closing_lines(conn, "2025-01-01", "2025-01-31").lines);
    struct Case {
        const char* from;
        const char* to;
        double revenue;
        double profit;
    };
    // Both end days count. The second case misses HD1 and HD3 by one day each and keeps only the
    // 200 of HD2. The third includes HD4 on its last day: 400 + 800 = 1200, less 30 of cost gives
    // 1170.
    for (const Case& c : std::vector<Case>{{"2024-12-01", "2024-12-31", 100, 100},
                                           {"2024-12-21", "2025-01-24", 200, 200},
                                           {"2025-01-11", "2025-03-05", 1200, 1170},
                                           {"2025-01-25", "2025-01-31", 400, 370},
                                           {"2024-01-01", "2025-12-31", 1500, 1470},
                                           {"2025-02-01", "2025-02-28", 0, 0}}) {
        const auto s = fs::compute_income_statement(conn, c.from, c.to);
        EXPECT_EQ(s.doanh_thu, c.revenue) << c.from << " " << c.to;
        EXPECT_EQ(s.loi_nhuan_sau_thue, c.profit) << c.from << " " << c.to;
    }
}

TEST_F(Statements, FinancialPositionBalancesBeforeAndAfterClosing) {
    const qint64 s = add_partner(conn, "NCC1", "Nhà cung cấp S");
    const qint64 k = add_partner(conn, "KH1", "Khách K");
    book(conn, "PT", "V1", "2025-01-02", {{"1121", "4111", 500}});
    book(conn, "PNM", "P1", "2025-01-03", {{"156", "331", 100}, {"1331", "331", 10}}, s);
    book(conn, "HD", "H1", "2025-01-04", {{"131", "511", 80}, {"131", "3331", 8}, {"632", "156", 60}}, k);

    auto b = fs::compute_balance_sheet(conn, "2025-01-31");
    struct Figure {
        const char* name;
        double got, want;
    };
    // Used before and after closing, with only the unclosed profit differing. Assets are 500 + 88
    // + 40 + 10 = 638; liabilities are 110 on 331 plus 8 on 3331, 118; equity makes up 520. The 10
    // on 1331 stays an asset, not set off against the 8 owed on 3331.
    auto check = [](const fs::BalanceSheet& b, double unclosed) {
        for (const Figure& f :
             {Figure{"tien", b.tien, 500}, Figure{"phai_thu", b.phai_thu, 88},
              Figure{"hang_ton_kho", b.hang_ton_kho, 40}, Figure{"tsnh_khac", b.tsnh_khac, 10},
              Figure{"tong_tai_san", b.tong_tai_san, 638}, Figure{"no_phai_tra", b.no_phai_tra, 118},
              Figure{"unclosed", b.loi_nhuan_chua_ket_chuyen, unclosed}, Figure{"von_csh", b.von_csh, 520},
              Figure{"tong_nguon_von", b.tong_nguon_von, 638}, Figure{"diff", b.diff, 0}})
            EXPECT_EQ(f.got, f.want) << f.name;
        EXPECT_TRUE(b.is_balanced);
    };
    // Sales of 80 less cost of 60 leave 20 not yet closed, which equity must already include: 500
    // + 20 = 520.
    check(b, 20);
    // Must stop the test on a mismatch, since the checks below index rows up to 19.
    ASSERT_EQ(b.rows.size(), 20u);
    EXPECT_EQ(b.rows[0].label, "TÀI SẢN");
    // Headings and the blank separator hold no value at all, which is different from a value of
    // zero.
    EXPECT_FALSE(b.rows[0].value);
    EXPECT_EQ(b.rows[2].label, "    I. Tiền và các khoản tương đương tiền");
    EXPECT_EQ(b.rows[2].value, 500.0);
    EXPECT_FALSE(b.rows[2].bold);
    EXPECT_EQ(b.rows[14].label, "");
    EXPECT_FALSE(b.rows[14].value);
    EXPECT_EQ(b.rows[18].label, "    Trong đó: lợi nhuận chưa kết chuyển trong kỳ");
    EXPECT_EQ(b.rows[19].label, "TỔNG CỘNG NGUỒN VỐN");
    EXPECT_TRUE(b.rows[19].bold);

    // The third argument selects the short form: fewer rows, the same totals.
    const auto condensed = fs::compute_balance_sheet(conn, "2025-01-31", true);
    QStringList labels;
    for (const auto& r : condensed.rows) labels << r.label;
    EXPECT_EQ(labels, QStringList({"A. TÀI SẢN NGẮN HẠN", "B. TÀI SẢN DÀI HẠN", "TỔNG CỘNG TÀI SẢN", "",
                                   "C. NỢ PHẢI TRẢ", "D. VỐN CHỦ SỞ HỮU", "TỔNG CỘNG NGUỒN VỐN"}));
    EXPECT_EQ(condensed.tong_tai_san, 638);

    closing::save_closing_voucher(conn, "KC1", "2025-01-31",
                                  closing::compute_closing_lines(conn, "2025-01-01", "2025-01-31").lines);
    b = fs::compute_balance_sheet(conn, "2025-01-31");
    // Closing moves the 20 into equity proper, so the unclosed figure drops to 0 while equity
    // stays at 520.
    check(b, 0);

    const auto none = fs::compute_balance_sheet(conn, "2024-12-31");
    EXPECT_EQ(none.tong_tai_san, 0);
    EXPECT_EQ(none.diff, 0);
    EXPECT_TRUE(none.is_balanced);
}

TEST_F(Statements, PartnerAndTaxSplitsAreNeverNetted) {
    const qint64 a = add_partner(conn, "KHA", "A");
    const qint64 b = add_partner(conn, "KHB", "B");
    const qint64 c = add_partner(conn, "KHC", "C");
    book(conn, "HD", "H1", "2025-01-04", {{"131", "511", 32000000}}, a);
    book(conn, "PT", "T1", "2025-01-05", {{"111", "131", 50000000}}, b);
    book(conn, "HD", "H2", "2025-01-06", {{"131", "511", 7}}, c);
    book(conn, "PT", "T2", "2025-01-07", {{"111", "131", 7}}, c);  // exactly 0
    // Two vouchers without a partner form one group and net.
    book(conn, "HD", "H3", "2025-01-08", {{"131", "511", 900}});
    book(conn, "PT", "T3", "2025-01-09", {{"111", "131", 400}});
    book(conn, "X", "X1", "2025-01-10", {{"111", "3331", 10000000}, {"3334", "111", 2000000}});

    const auto customers = fs::_split_by_partner(conn, "131", "2025-01-31");
    // A owes 32000000 and the group without a partner 900 - 400 = 500. B's 50000000 paid in
    // advance stays on the credit side, and C, at zero, adds to neither.
    EXPECT_EQ(customers.debit_total, 32000500);
    EXPECT_EQ(customers.credit_total, 50000000);
    // Here the split is by account: 3334 is 2000000 in debit and 3331 is 10000000 in credit.
    // Netting them would show a single credit of 8000000.
    const auto taxes = fs::_split_by_posted_account(conn, "333", "2025-01-31");
    EXPECT_EQ(taxes.debit_total, 2000000);
    EXPECT_EQ(taxes.credit_total, 10000000);

    const auto sheet = fs::compute_balance_sheet(conn, "2025-01-31");
    EXPECT_EQ(sheet.phai_thu, 32000500);
    EXPECT_EQ(sheet.tsnh_khac, 2000000);
    // B's advance of 50000000 plus the 10000000 on 3331. The debit balances appear among the
    // assets instead, so both sides of the sheet grow by the same amount.
    EXPECT_EQ(sheet.no_phai_tra, 60000000);
    EXPECT_TRUE(sheet.is_balanced);
}

TEST_F(Statements, UnbalancedOpeningShowsAsTheClearingDifference) {
    // Account 000 is credited with 1000 and debited with 999, so assets of 1000 face sources of
    // 999.
    book(conn, "SDDK", "SD1", "2025-01-01", {{"1111", "000", 1000}, {"000", "4111", 999}});
    const auto sheet = fs::compute_balance_sheet(conn, "2025-01-31");
    EXPECT_EQ(sheet.tong_tai_san, 1000);
    EXPECT_EQ(sheet.diff, 1);  // the net credit balance of the clearing account
    EXPECT_FALSE(sheet.is_balanced);
    // The missing 1 brings account 000 to zero, and the sheet balances again.
    book(conn, "SDDK", "SD2", "2025-01-02", {{"000", "4111", 1}});
    EXPECT_TRUE(fs::compute_balance_sheet(conn, "2025-01-31").is_balanced);
}

// What each statement is compared with on its form.
TEST_F(Statements, TheComparativeDatesOfTheForms) {
    const struct {
        const char* date;
        const char* start_of_year;
        const char* year_earlier;
        const char* year_earlier_end;  // the date as the end of a period
    } cases[] = {{"2025-12-31", "2024-12-31", "2024-12-31", "2024-12-31"},
                 {"2025-01-01", "2024-12-31", "2024-01-01", "2024-01-01"},
                 {"2024-02-29", "2023-12-31", "2023-02-28", "2023-02-28"},
                 {"2025-02-28", "2024-12-31", "2024-02-28", "2024-02-29"},
                 {"2025-02-27", "2024-12-31", "2024-02-27", "2024-02-27"},
                 {"2026-06-15", "2025-12-31", "2025-06-15", "2025-06-15"}};
    for (const auto& c : cases) {
        EXPECT_EQ(fs::start_of_year_date(c.date), c.start_of_year) << c.date;
        // The same day one year back, with 29 February falling to 28 February when the earlier
        // year lacks it.
        EXPECT_EQ(fs::year_earlier(c.date), c.year_earlier) << c.date;
        // A month's last day maps to the last day of that month a year earlier: 2025-02-28 gives
        // 2024-02-29, whereas 2025-02-27 gives 2024-02-27.
        EXPECT_EQ(fs::year_earlier_end(c.date), c.year_earlier_end) << c.date;
    }
    // A day February lacks, a date in another format and a thirteenth month. Each must be refused,
    // not shifted to a nearby date, and the message quotes the input unchanged.
    for (const char* bad : {"2025-02-30", "31/12/2025", "2025-13-01"}) {
        EXPECT_EQ(refusal_message([&] { fs::start_of_year_date(bad); }),
                  QStringLiteral("Ngày không hợp lệ: %1.").arg(bad));
        EXPECT_EQ(refusal_message([&] { fs::year_earlier(bad); }), QStringLiteral("Ngày không hợp lệ: %1.").arg(bad));
        EXPECT_EQ(refusal_message([&] { fs::year_earlier_end(bad); }),
                  QStringLiteral("Ngày không hợp lệ: %1.").arg(bad));
    }
}

}  // namespace
