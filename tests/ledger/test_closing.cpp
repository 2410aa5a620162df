/*
 * Exercises the period-end routines against a test database: closing accounts into 911 and 4212,
 * offsetting VAT, estimating and posting income tax, and listing what is still open before a lock.
 * The tests book plain vouchers, ask the closing code to compute something, and compare the answer
 * with figures worked out by hand from those bookings. Where a result is posted, the test reads
 * the stored rows back and then computes again, because a posting inside the period has to change
 * the next answer. Many tests build on the rows left by their own earlier steps, so the order of
 * statements within a test matters.
 */
#include "books_support.h"
#include "ledger/closing.h"
#include "ledger/financial_statements.h"
#include "support.h"

using namespace testing_support;
using closing::ClosingLine;

namespace {

// Shared by the tests that need books. The counters below read the vouchers table directly, so
// they show what was really stored and not what a posting function reports.
class Closing : public DbTest {
protected:
    // Used after a mix of accepted and refused postings: the count equals the accepted ones only
    // if no refusal left a header behind.
    int vouchers_of(const char* type) {
        return db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type = ?", {QString(type)}).toInt();
    }
    int voucher_count() { return db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(); }
};

// Compares position by position, so the order of the closing lines is part of what is tested. The
// size assertion has to come first: it leaves this helper before a shorter list could be indexed
// out of range. It ends only the helper, and the calling test goes on.
void expect_lines(const std::vector<ClosingLine>& got, const std::vector<ClosingLine>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        // Adds the index to any failure message, since the expectations below would otherwise not
        // tell which closing line differs.
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].debit_account, want[i].debit_account);
        EXPECT_EQ(got[i].credit_account, want[i].credit_account);
        EXPECT_DOUBLE_EQ(got[i].amount, want[i].amount);
        EXPECT_EQ(got[i].description, want[i].description);
    }
}

TEST_F(Closing, EntriesOfAPeriodThenNothingLeftAfterSaving) {
    // With nothing booked the answer is an empty list, not lines with an amount of 0.
    EXPECT_TRUE(closing::compute_closing_lines(conn, "2025-01-01", "2025-03-31").lines.empty());
    book(conn, "HDBH", "HD1", "2025-01-10", {{"131", "511", 100000000}});
    book(conn, "HBTL", "TL1", "2025-02-10", {{"521", "131", 5000000}});
    book(conn, "PX", "PX1", "2025-01-10", {{"632", "156", 60000000}});
    // Dated on the last day of the period and expected in the result, while the next voucher, one
    // day later, is not: the end date is inclusive.
    book(conn, "PC", "PC1", "2025-03-31", {{"642", "111", 20000000}});
    book(conn, "PC", "PC2", "2025-04-01", {{"642", "111", 999}});  // after the period

    const auto result = closing::compute_closing_lines(conn, "2025-01-01", "2025-03-31");
    // Deductions go first, because they change what 511 has left to close: 100,000,000 - 5,000,000
    // = 95,000,000. Then 911 receives 95,000,000 and gives up 60,000,000 and 20,000,000, which
    // leaves the 15,000,000 of the last line.
    expect_lines(result.lines, {
                                   {"511", "521", 5000000, "Kết chuyển các khoản giảm trừ doanh thu"},
                                   {"511", "911", 95000000, "Kết chuyển 511 về xác định KQKD"},
                                   {"911", "632", 60000000, "Kết chuyển 632 về xác định KQKD"},
                                   {"911", "642", 20000000, "Kết chuyển 642 về xác định KQKD"},
                                   {"911", "4212", 15000000, "Kết chuyển lãi trong kỳ"},
                               });
    EXPECT_DOUBLE_EQ(result.profit, 15000000);

    // The computation only returns lines; nothing is stored until they are passed to this call,
    // which gives back the id of the new voucher.
    const qint64 id = closing::save_closing_voucher(conn, "KC2503001", "2025-03-31", result.lines);
    const auto header = db::query_one(conn, "SELECT * FROM vouchers WHERE id = ?", {id});
    EXPECT_EQ(header->text("voucher_date"), "2025-03-31");
    EXPECT_EQ(header->text("voucher_type"), "KC");
    EXPECT_EQ(header->text("voucher_no"), "KC2503001");
    EXPECT_EQ(header->text("description"), "Kết chuyển doanh thu, chi phí, xác định kết quả kinh doanh");
    // Ordering by id gives the lines in the order they were inserted, so index 2 is the third
    // computed line, the one for 632.
    const auto stored = db::query(conn, "SELECT * FROM journal_lines WHERE voucher_id = ? ORDER BY id", {id});
    ASSERT_EQ(stored.size(), 5u);
    EXPECT_EQ(stored[2].text("debit_account"), "911");
    EXPECT_EQ(stored[2].text("credit_account"), "632");
    EXPECT_EQ(stored[2].text("note"), "Kết chuyển 632 về xác định KQKD");

    // The closing voucher is dated inside the period, so its own lines now cancel the nets of 511,
    // 521, 632 and 642. This is what keeps a repeated closing from moving the same amounts twice.
    const auto again = closing::compute_closing_lines(conn, "2025-01-01", "2025-03-31");
    EXPECT_TRUE(again.lines.empty());
    EXPECT_EQ(again.profit, 0);
    // A posting added after the closing comes out alone.
    book(conn, "PC", "PC3", "2025-03-31", {{"6422", "111", 700}});
    // Only the 700 posted since then is open. With no revenue beside it the period shows a loss,
    // so the result line turns round: 4212 is debited and 911 credited.
    expect_lines(
        closing::compute_closing_lines(conn, "2025-01-01", "2025-03-31").lines,
        {{"911", "6422", 700, "Kết chuyển 6422 về xác định KQKD"}, {"4212", "911", 700, "Kết chuyển lỗ trong kỳ"}});
}

TEST_F(Closing, EachCodeClosesByItsOwnNetWhicheverSide) {
    add_account(conn, "5111", "511");
    book(conn, "PC", "PC1", "2025-05-02", {{"642", "111", 1000000}, {"6422", "111", 2000000}});
    book(conn, "HD", "HD1", "2025-05-02", {{"131", "5111", 500000}, {"131", "515", 300}});
    // Leaves 5111 with 500,000 - 100 = 499,900 in credit, and 711 with a debit of 50 although it
    // normally ends in credit.
    book(conn, "TL", "TL1", "2025-05-03", {{"5111", "131", 100}, {"711", "111", 50}});  // 711 against its nature
    book(conn, "X", "X1", "2025-05-04", {{"521", "131", 10}, {"131", "521", 10}});      // deduction of 0
    book(conn, "PKT", "TN1", "2025-05-05", {{"821", "3334", 40}});
    book(conn, "PKT", "CK1", "2025-05-06", {{"111", "635", 25}});  // 635 against its nature
    const auto result = closing::compute_closing_lines(conn, "2025-05-01", "2025-05-31");
    // The side of each line follows the sign of the net: 711 is credited and 635 debited, the
    // reverse of their usual lines. 642 and 6422 get a line each, with no rolling up into the
    // parent. 521 nets to 0 and gets none. The result is 499,900 + 300 - 50 + 25 - 1,000,000 -
    // 2,000,000 - 40 = -2,499,865, and the line for 4212 carries it as a positive amount.
    expect_lines(result.lines, {
                                   {"5111", "911", 499900, "Kết chuyển 5111 về xác định KQKD"},
                                   {"515", "911", 300, "Kết chuyển 515 về xác định KQKD"},
                                   {"911", "711", 50, "Kết chuyển 711 về xác định KQKD"},
                                   {"635", "911", 25, "Kết chuyển 635 về xác định KQKD"},
                                   {"911", "642", 1000000, "Kết chuyển 642 về xác định KQKD"},
                                   {"911", "6422", 2000000, "Kết chuyển 6422 về xác định KQKD"},
                                   {"911", "821", 40, "Kết chuyển 821 về xác định KQKD"},
                                   {"4212", "911", 2499865, "Kết chuyển lỗ trong kỳ"},
                               });
    EXPECT_DOUBLE_EQ(result.profit, -2499865);

    // Revenues equal to expenses: no result line and a profit of 0.
    book(conn, "HD", "HD2", "2026-01-05", {{"131", "511", 800}});
    book(conn, "PX", "PX2", "2026-01-05", {{"632", "156", 800}});
    // The two lines are those that clear 511 and 632. They put 800 on each side of 911, so nothing
    // is left to carry to 4212.
    const auto even = closing::compute_closing_lines(conn, "2026-01-01", "2026-01-31");
    EXPECT_EQ(even.lines.size(), 2u);
    EXPECT_EQ(even.profit, 0);

    // 642 has a child with movement but also postings of its own. Both codes must be returned, or
    // the 1,000,000 booked directly on 642 would never be closed.
    EXPECT_EQ(closing::leaf_accounts_with_movement(conn, "642", "2025-05-01", "2025-05-31"),
              QStringList({"642", "6422"}));
    const auto [d, c] = closing::account_movement(conn, "511", "2025-05-01", "2025-05-31");
    EXPECT_EQ(d, 0);
    EXPECT_EQ(c, 0);  // lines of 5111 are not those of 511
}

TEST_F(Closing, SavingRefusesALockedDateAndAnEmptyListWritingNothing) {
    // The lock date itself counts as locked: the first save below uses exactly this date and is
    // refused.
    db::set_locked_until(conn, "2025-03-31");
    const std::vector<ClosingLine> lines{{"911", "4212", 5, "Kết chuyển lãi trong kỳ"}};
    EXPECT_EQ(refusal_message([&] { closing::save_closing_voucher(conn, "KC1", "2025-03-31", lines); }),
              "Ngày 31/03/2025 nằm trong kỳ đã khóa sổ, không thể lập chứng từ kết chuyển.");
    // The date lies after the lock, so the refusal can come only from the empty list.
    EXPECT_EQ(refusal_message([&] { closing::save_closing_voucher(conn, "KC1", "2025-04-30", {}); }),
              "Không có phát sinh doanh thu/chi phí nào trong kỳ để kết chuyển.");
    // A line the chart refuses leaves no voucher behind.
    EXPECT_ANY_THROW(closing::save_closing_voucher(conn, "KC1", "2025-04-30", {lines[0], {"911", "9999", 1, "?"}}));
    // In the save just above, the first line is valid and only the second names an account outside
    // the chart. A count of 0 therefore shows that the header and the good line went away together
    // with the bad one.
    EXPECT_EQ(voucher_count(), 0);
}

// A period whose voids and returns of earlier sales outweigh its own sales:
// 511 and 632 hold nets against their nature, 521 a credit; the closing
// moves them all, leaves nothing on classes 5 to 8 and gives 4212 the income
// statement's result.
TEST_F(Closing, NetsAgainstTheirNatureAreClosedToo) {
    add_account(conn, "5111", "511");
    book(conn, "HDBH", "HD1", "2026-01-10", {{"131", "511", 2000000}, {"632", "156", 1500000}});
    // Turns the nets round: 5111 ends with a debit of 9,000,000, and 632 with 1,500,000 -
    // 2,700,000, a credit of 1,200,000.
    book(conn, "HDH", "HUY1", "2026-01-15", {{"5111", "131", 9000000}, {"156", "632", 2700000}});
    book(conn, "HBTL", "TL1", "2026-01-20", {{"521", "131", 300000}});
    book(conn, "GGHB", "GG1", "2026-01-21", {{"131", "521", 500000}});  // a deduction voided: a credit net
    book(conn, "PC", "PC1", "2026-01-25", {{"642", "111", 100000}});
    // Taken before the closing is saved, from the same bookings as the closing lines, so that the
    // two results compared below come from separate calculations on equal data.
    const auto is = financial_statements::compute_income_statement(conn, "2026-01-01", "2026-01-31");
    const auto result = closing::compute_closing_lines(conn, "2026-01-01", "2026-01-31");
    // 521 holds 300,000 - 500,000, a credit of 200,000, so its line runs from 521 to 511 and
    // raises 511 from 2,000,000 to 2,200,000. The result is 2,200,000 - 9,000,000 + 1,200,000 -
    // 100,000 = -5,700,000.
    expect_lines(result.lines, {
                                   {"521", "511", 200000, "Kết chuyển các khoản giảm trừ doanh thu"},
                                   {"511", "911", 2200000, "Kết chuyển 511 về xác định KQKD"},
                                   {"911", "5111", 9000000, "Kết chuyển 5111 về xác định KQKD"},
                                   {"632", "911", 1200000, "Kết chuyển 632 về xác định KQKD"},
                                   {"911", "642", 100000, "Kết chuyển 642 về xác định KQKD"},
                                   {"4212", "911", 5700000, "Kết chuyển lỗ trong kỳ"},
                               });
    EXPECT_DOUBLE_EQ(result.profit, is.loi_nhuan_sau_thue);
    EXPECT_DOUBLE_EQ(result.profit, -5700000);

    closing::save_closing_voucher(conn, "KC1", "2026-01-31", result.lines);
    // Splits every journal line into a debit half and a credit half, sums them by account code and
    // counts the codes of classes 5 to 8 whose net is not 0. UNION ALL is needed because a plain
    // UNION would merge equal halves and lose amounts. Grouping by full code keeps a leftover on
    // 5111 from hiding behind an opposite one on 511.
    const double left = db::scalar(conn,
                                   "SELECT COUNT(*) FROM (SELECT a, TOTAL(d) - TOTAL(c) AS net FROM ("
                                   " SELECT debit_account AS a, amount AS d, 0 AS c FROM journal_lines"
                                   " UNION ALL SELECT credit_account, 0, amount FROM journal_lines)"
                                   " WHERE substr(a, 1, 1) BETWEEN '5' AND '8' GROUP BY a) WHERE net <> 0")
                            .toDouble();
    EXPECT_EQ(left, 0);
    EXPECT_DOUBLE_EQ(db::scalar(conn, "SELECT TOTAL(amount) FROM journal_lines WHERE debit_account = '4212'").toDouble(),
                     5700000);
    EXPECT_TRUE(closing::compute_closing_lines(conn, "2026-01-01", "2026-01-31").lines.empty());
}

TEST_F(Closing, VatOffsetPostsTheSmallerBalanceOnce) {
    add_account(conn, "13311", "1331");
    // Together with the next voucher this gives 5,000,000 of input VAT: 4,000,000 on 1331 itself
    // and 1,000,000 on its child 13311.
    book(conn, "PNM", "PN1", "2025-06-01", {{"156", "331", 40000000}, {"1331", "331", 4000000}});
    book(conn, "PNM", "PN2", "2025-06-02", {{"13311", "331", 1000000}});
    book(conn, "HD", "HD1", "2025-06-30", {{"131", "3331", 3000000}});
    book(conn, "HD", "HD2", "2025-07-01", {{"131", "3331", 7000000}});  // the day after

    // The offset is the smaller of the two balances, min(5,000,000, 3,000,000). The 7,000,000 of
    // the following day would turn that round if it were counted.
    auto v = closing::vat_offset_amount(conn, "2025-06-30");
    EXPECT_DOUBLE_EQ(v.offset, 3000000);
    EXPECT_DOUBLE_EQ(v.input_vat, 5000000);
    EXPECT_DOUBLE_EQ(v.output_vat, 3000000);

    db::set_locked_until(conn, "2025-06-30");
    EXPECT_EQ(refusal_message([&] { closing::post_vat_offset(conn, "2025-06-30", "KTGT1"); }),
              "Ngày 30/06/2025 nằm trong kỳ đã khóa sổ.");
    // The posting below uses the very date that was just refused, so the lock has to be lifted
    // first.
    db::set_locked_until(conn, "");

    // Called without an amount, it posts the whole offset available at that date.
    const auto posted = closing::post_vat_offset(conn, "2025-06-30", "KTGT2506001");
    // An assertion and not an expectation, because the lines below dereference the optional id.
    ASSERT_TRUE(posted.voucher_id);
    EXPECT_DOUBLE_EQ(posted.amount, 3000000);
    const auto line = db::query_one(conn, "SELECT * FROM journal_lines WHERE voucher_id = ?", {*posted.voucher_id});
    EXPECT_EQ(line->text("debit_account"), "3331");
    EXPECT_EQ(line->text("credit_account"), "1331");
    EXPECT_EQ(line->text("note"), "Khấu trừ thuế GTGT");
    EXPECT_EQ(db::scalar(conn, "SELECT description FROM vouchers WHERE id = ?", {*posted.voucher_id}).toString(),
              "Khấu trừ thuế GTGT đầu vào với thuế GTGT đầu ra");
    // The balance covers the children too: 1331 itself keeps 4,000,000 - 3,000,000 = 1,000,000,
    // and 13311 adds its untouched 1,000,000.
    EXPECT_DOUBLE_EQ(closing::_balance_as_of(conn, "1331", "2025-06-30"), 2000000);
    EXPECT_DOUBLE_EQ(closing::_balance_as_of(conn, "3331", "2025-06-30"), 0);

    // Output VAT is used up at this date, so there is nothing to offset. That is reported by an
    // empty id and an amount of 0, not by an exception, and callers must check the id.
    const auto second = closing::post_vat_offset(conn, "2025-06-30", "KTGT2506002");
    EXPECT_FALSE(second.voucher_id);
    EXPECT_EQ(second.amount, 0);
    // An amount given by the caller is not taken blindly: a negative one posts nothing and is
    // reported as 0, not as -5.
    const auto negative = closing::post_vat_offset(conn, "2025-06-30", "KTGT2506002", -5.0);
    EXPECT_FALSE(negative.voucher_id);
    EXPECT_EQ(negative.amount, 0);
    EXPECT_EQ(vouchers_of("KTGT"), 1);

    // A credit balance on 1331 offers nothing; so does a debit balance on 3331.
    book(conn, "X", "X1", "2025-08-01", {{"331", "1331", 9000000}, {"3331", "131", 20000000}});
    // 1331 is now at 2,000,000 - 9,000,000 = -7,000,000. 3331 had 7,000,000 in credit since July
    // and drops to -13,000,000. Both are cut to 0, so two wrong-sided balances cannot produce an
    // offset.
    v = closing::vat_offset_amount(conn, "2025-08-01");
    EXPECT_EQ(v.input_vat, 0);
    EXPECT_EQ(v.output_vat, 0);
    EXPECT_EQ(v.offset, 0);
}

TEST(CitRate, Brackets) {
    struct Case {
        double revenue, rate;
    };
    // Each bound belongs to the lower bracket: exactly 1e9 still gives 0, and one more gives 0.15;
    // 5e10 gives 0.17, and one more gives 0.20. A negative revenue falls in the lowest bracket.
    // NaN compares false with every bound and must end at the highest rate, not at 0.
    for (const Case& c : {Case{1e9, 0.0}, Case{1e9 + 1, 0.15}, Case{3e9, 0.15}, Case{5e10, 0.17}, Case{5e10 + 1, 0.20},
                          Case{-5, 0.0}, Case{std::nan(""), 0.20}}) {
        EXPECT_EQ(closing::suggest_cit_rate(c.revenue), c.rate) << c.revenue;
    }
}

TEST_F(Closing, CitEstimateRoundsHalfToEvenAndPostsOncePerPeriod) {
    struct Case {
        double profit, rate, tax;
    };
    int n = 0;
    // The exact products are 1.5, 4.5 and 8.5, and they become 2, 4 and 8: a half goes to the even
    // neighbour, where ordinary rounding would give 5 and 9 for the last two. A loss gives a tax
    // of 0, never a negative one.
    for (const Case& c : {Case{-10000000, 0.2, 0}, Case{10, 0.15, 2}, Case{30, 0.15, 4}, Case{50, 0.17, 8}}) {
        // Every case gets a month of its own and is estimated over that single day, so no case
        // sees the voucher of another.
        const QString day = QString("2024-0%1-15").arg(++n);
        // Journal amounts are booked as positive numbers, so a loss is entered as an expense of
        // the opposite sign.
        if (c.profit > 0)
            book(conn, "HD", "HD", day, {{"131", "511", c.profit}});
        else
            book(conn, "PC", "PC", day, {{"642", "111", -c.profit}});
        const auto e = closing::cit_estimate(conn, day, day, c.rate);
        EXPECT_EQ(e.tax, c.tax) << c.profit;
        // The loss is still reported as it is; only the tax is held at 0.
        EXPECT_EQ(e.profit_before_tax, c.profit);
        EXPECT_EQ(e.rate, c.rate);
    }
    book(conn, "HD", "HD", "2025-01-05", {{"131", "511", 1000}, {"111", "515", 50}, {"111", "711", 10}});
    book(conn, "TL", "TL", "2025-01-06", {{"521", "131", 100}});
    // Revenue adds 511, 515 and 711 and takes off the deduction: 1,000 + 50 + 10 - 100 = 960.
    EXPECT_EQ(closing::cit_estimate(conn, "2025-01-01", "2025-12-31", 0.2).revenue, 960);

    EXPECT_EQ(refusal_message([&] { closing::post_cit(conn, "2025-03-31", "TN0", 0, QString("2025-01-01")); }),
              "Số thuế TNDN phải lớn hơn 0.");
    // The last argument is the start of the period. Giving it turns on the search for a tax
    // voucher already posted between that day and the posting date.
    const qint64 id = closing::post_cit(conn, "2025-03-31", "TNDN2503001", 1500000, QString("2025-01-01"));
    const auto line = db::query_one(conn, "SELECT * FROM journal_lines WHERE voucher_id = ?", {id});
    EXPECT_EQ(line->text("debit_account"), "821");
    EXPECT_EQ(line->text("credit_account"), "3334");
    EXPECT_EQ(line->text("note"), "Thuế TNDN tạm tính");
    EXPECT_EQ(refusal_message([&] { closing::post_cit(conn, "2025-03-31", "TN2", 10, QString("2025-01-01")); }),
              "Kỳ này đã có chứng từ tạm tính thuế TNDN số TNDN2503001 ngày 31/03/2025. Nếu số liệu thay đổi, "
              "hãy sửa/xóa chứng từ đó trước khi tạm tính lại, tránh ghi trùng.");
    // A TNDN voucher after the posting date is not found; without a start no check is made.
    EXPECT_FALSE(closing::existing_cit_voucher(conn, "2025-01-01", "2025-03-30"));
    // Accepted although the period already has a tax voucher: that one is dated the 31st, after
    // this posting date, so the search does not reach it.
    closing::post_cit(conn, "2025-03-30", "TNDN2503002", 10, QString("2025-01-01"));
    // Accepted with two tax vouchers already there, since no start was given. Protection against
    // double posting thus depends on the caller passing one.
    closing::post_cit(conn, "2025-03-31", "TNDN2503003", 10);
    db::set_locked_until(conn, "2025-03-31");
    EXPECT_EQ(refusal_message([&] { closing::post_cit(conn, "2025-03-31", "TN4", 10); }),
              "Ngày 31/03/2025 nằm trong kỳ đã khóa sổ.");
    // The three are the vouchers numbered TNDN2503001 to TNDN2503003. TN0, TN2 and TN4 were
    // refused and left nothing.
    EXPECT_EQ(vouchers_of("TNDN"), 3);
}

// A month counts as soon as the range touches it, and only year and month are compared: 31 March
// to 1 March still gives March, while April to March gives nothing. Text that is not a date throws
// and does not yield an empty list.
TEST(ClosingMonths, OfARange) {
    EXPECT_EQ(closing::_months_in_range("2025-11-15", "2026-02-03"),
              QStringList({"2025-11", "2025-12", "2026-01", "2026-02"}));
    EXPECT_EQ(closing::_months_in_range("2025-03-31", "2025-03-01"), QStringList({"2025-03"}));
    EXPECT_TRUE(closing::_months_in_range("2025-04-01", "2025-03-31").isEmpty());
    EXPECT_ANY_THROW(closing::_months_in_range("20x5-01-01", "2025-03-31"));
}

class ClosingChecks : public Closing {
protected:
    // The hooks are installed without a connection, so they are not tied to one test's database.
    // They must be emptied here, or a later test would run the fake checks of this one, including
    // a lambda that refers to a local variable already gone.
    void TearDown() override {
        closing::install_depreciation_preview({});
        closing::install_tool_allocation_preview({});
        closing::install_data_checks({});
    }
    // Keeps the checklist's own order, so the comparisons also fix the sequence of the steps.
    QStringList labels_not_done(const QString& from, const QString& to) {
        QStringList out;
        for (const auto& item : closing::month_end_checklist(conn, from, to))
            if (!item.done) out << item.label;
        return out;
    }
};

TEST_F(ClosingChecks, NothingMissingWhenEverythingIsDone) {
    EXPECT_TRUE(closing::precheck_closing(conn, "2025-01-01", "2025-03-31").isEmpty());
    const auto items = closing::month_end_checklist(conn, "2025-01-01", "2025-03-31");
    // Asserted before the indexing below. With no hooks installed, the items for depreciation and
    // tools count as done.
    ASSERT_EQ(items.size(), 7u);  // no active employee: no payroll item
    EXPECT_EQ(items[0].where, "Tài sản, công cụ, chi phí > Khấu hao TSCĐ");
    // An empty period raises no warning, yet its closing is still open: having nothing to close is
    // not enough without a closing voucher.
    EXPECT_EQ(labels_not_done("2025-01-01", "2025-03-31"),
              QStringList({"Kết chuyển doanh thu/chi phí xác định kết quả", "Khóa sổ kỳ kế toán"}));
}

TEST_F(ClosingChecks, WarningsInOrderAndTheChecklist) {
    // Depreciation posted for January only; tools never; payroll for February.
    closing::install_depreciation_preview([](db::Connection&, const QString& month) { return month > "2025-01"; });
    // Each hook is asked once per month, given as year-month text, and a result other than 0 marks
    // the month as pending. The comparison in the depreciation hook yields 0 for January and 1 for
    // February.
    closing::install_tool_allocation_preview([](db::Connection&, const QString&) { return 2; });
    // Findings about "Công nợ" are left out of the count, even the error. That leaves a, c and d,
    // so the warning below speaks of 3 problems with 1 error, and the info entry is counted too.
    closing::install_data_checks([](db::Connection&) {
        return std::vector<CheckIssue>{{"error", "Hóa đơn", "a"},
                                       {"warning", "Công nợ", "b"},
                                       {"warning", "Hóa đơn", "c"},
                                       {"info", "Kho", "d"},
                                       {"error", "Công nợ", "e"}};
    });
    // An active employee brings the payroll item into the checklist, which grows from 7 items to
    // 8.
    db::exec(conn, "INSERT INTO employees (code, name, base_salary) VALUES ('NV1', 'An', 5000000)");
    db::exec(conn,
             "INSERT INTO payroll_entries (employee_id, period, work_days, gross_salary, employee_insurance, "
             "employer_insurance, personal_income_tax, net_salary) VALUES (1, '2025-02', 22, 1, 0, 0, 0, 1)");
    book(conn, "PNM", "PN1", "2025-01-10", {{"1331", "331", 2000000}});
    book(conn, "HD", "HD1", "2025-02-10", {{"131", "3331", 500000}, {"131", "511", 12345678}});
    // Closes the profit by hand under the voucher type that the check looks for. The tax warning
    // below still names 12,345,678, so the profit is read without the effect of this closing.
    book(conn, "KC", "KC2502001", "2025-02-28", {{"511", "911", 12345678}, {"911", "4212", 12345678}});

    // The warning about an existing closing comes first. The monthly tasks follow month by month,
    // not task by task, and the checks on the period as a whole come last. The VAT amount is
    // min(2,000,000, 500,000).
    EXPECT_EQ(closing::precheck_closing(conn, "2025-01-01", "2025-02-28"),
              QStringList({
                  "Kỳ này ĐÃ có chứng từ kết chuyển (KC2502001) - kết chuyển lại có thể bị trùng.",
                  "Chưa phân bổ công cụ, dụng cụ kỳ 01/2025.",
                  "Chưa tính lương kỳ 01/2025.",
                  "Chưa trích khấu hao TSCĐ kỳ 02/2025.",
                  "Chưa phân bổ công cụ, dụng cụ kỳ 02/2025.",
                  "Chưa khấu trừ thuế GTGT: còn 500,000đ có thể khấu trừ (Nợ 3331/Có 1331).",
                  "Kỳ có lãi 12,345,678đ nhưng chưa hạch toán chi phí thuế TNDN tạm tính (Nợ 821/Có 3334).",
                  "Kiểm tra dữ liệu phát hiện 3 vấn đề (1 lỗi) - xem chi tiết ở Hệ thống > Kiểm tra dữ liệu trước "
                  "khi khóa sổ.",
              }));
    const auto items = closing::month_end_checklist(conn, "2025-01-01", "2025-02-28");
    ASSERT_EQ(items.size(), 8u);
    QStringList done;
    for (const auto& item : items) done << (item.done ? "+" : "-") + item.label;
    // The checklist has one entry per task for the whole range: depreciation is open because of
    // February alone, and payroll because of January alone.
    EXPECT_EQ(done, QStringList({"-Trích khấu hao TSCĐ", "-Phân bổ công cụ, dụng cụ", "-Tính và hạch toán lương",
                                 "-Rà soát dữ liệu (hóa đơn thiếu/trùng, công nợ sai chiều)",
                                 "-Khấu trừ thuế GTGT đầu vào/đầu ra", "-Tạm tính thuế TNDN (khi có lãi)",
                                 "+Kết chuyển doanh thu/chi phí xác định kết quả", "-Khóa sổ kỳ kế toán"}));
    EXPECT_EQ(items[2].where, "Nhân sự, tiền lương > Bảng lương");

    // The review for the screen gives both from one run of the data checks.
    int data_check_runs = 0;
    closing::install_data_checks([&data_check_runs](db::Connection&) {
        ++data_check_runs;
        return std::vector<CheckIssue>{{"error", "Hóa đơn", "a"}, {"warning", "Hóa đơn", "c"}, {"info", "Kho", "d"}};
    });
    const auto review = closing::review_period_end(conn, "2025-01-01", "2025-02-28");
    // Must be read before the next line, where precheck_closing runs the hook again and raises the
    // counter.
    EXPECT_EQ(data_check_runs, 1);
    EXPECT_EQ(review.warnings, closing::precheck_closing(conn, "2025-01-01", "2025-02-28"));
    QStringList reviewed;
    for (const auto& item : review.checklist) reviewed << (item.done ? "+" : "-") + item.label;
    // The two debt findings are gone from this hook, but the rest still leaves the data item open,
    // so the list matches the one built earlier.
    EXPECT_EQ(reviewed, done);

    // An 821 debit dated after the period settles nothing in it.
    book(conn, "PKT", "PKT0", "2025-03-05", {{"821", "3334", 1}});
    EXPECT_TRUE(closing::precheck_closing(conn, "2025-01-01", "2025-02-28").join("|").contains("TNDN"));

    // An 821 debit under any voucher type settles the tax; debt findings alone are no issue.
    book(conn, "PKT", "PKT1", "2025-02-20", {{"821", "3334", 1}});
    closing::install_data_checks([](db::Connection&) { return std::vector<CheckIssue>{{"warning", "Công nợ", "b"}}; });
    const QStringList later = closing::precheck_closing(conn, "2025-01-01", "2025-02-28");
    EXPECT_FALSE(later.join("|").contains("TNDN"));
    EXPECT_FALSE(later.join("|").contains("Kiểm tra dữ liệu"));
    // Index 3 is the data review and index 5 the tax item, as in the list above.
    EXPECT_TRUE(closing::month_end_checklist(conn, "2025-01-01", "2025-02-28")[3].done);
    EXPECT_TRUE(closing::month_end_checklist(conn, "2025-01-01", "2025-02-28")[5].done);
    // The 821 debit dated after the closing is left to close: the closing is
    // no longer done.
    EXPECT_FALSE(closing::month_end_checklist(conn, "2025-01-01", "2025-02-28")[6].done);
}

}  // namespace
