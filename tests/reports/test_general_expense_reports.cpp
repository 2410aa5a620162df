/*
 * Checks the general expense reports and the voucher that splits an expense between departments,
 * using a test database filled through the posting code. The first group posts vouchers on and
 * around the edges of March 2025, then reads them back through the account summary, the cost item
 * reports and the department listing. The second group calls the allocation itself and reads the
 * voucher and journal tables with SQL, so the stored rows are checked apart from the reports.
 * Within a test the order matters: later posts change what a report would return.
 */
#include "core/db.h"
#include "ledger/voucher_approval.h"
#include "reports/general_expense_reports.h"
#include "stock/inventory.h"
#include "support.h"
#include "trading/trading_vouchers.h"

namespace {

using namespace general_expense_reports;
using testing_support::refusal_message;
using voucher_approval::PostingLine;

class GeneralExpenseReportsTest : public testing_support::DbTest {
protected:
    void post(const QString& no, const QString& date, std::vector<PostingLine> lines,
              const QString& type = QStringLiteral("PKT"), const QString& description = QStringLiteral("Chi phí")) {
        voucher_approval::submit_or_post(conn, type, no, date, description, std::nullopt, lines,
                                         QStringLiteral("admin"));
    }
    // A cost item left out stays nullopt, which the cost item reports treat differently from an
    // empty text: the first is skipped, the second is listed as a cost item of its own.
    static PostingLine line(const char* debit, const char* credit, double amount,
                            std::optional<QString> cost_item = std::nullopt,
                            std::optional<QString> note = std::nullopt) {
        return {debit, credit, amount, std::move(cost_item), std::move(note), std::nullopt};
    }
};

TEST_F(GeneralExpenseReportsTest, SummaryAddsTheParentsOwnLinesToItsChildren) {
    // Account 64211 has to be in the chart before K7 can post to it. It sits one level below 6421,
    // to show that the summary does not roll up grandchildren of 642.
    db::exec(conn,
             "INSERT INTO accounts (code, name, parent_code, account_type) VALUES ('64211', 'Chi phí bán hàng - con', "
             "'6421', 1)");
    post("K1", "2025-02-28", {line("6421", "111", 300000)});         // the day before: opening
    post("K2", "2025-03-01", {line("6421", "111", 1000000)});        // first day
    post("K3", "2025-03-15", {line("642", "111", 500000)});          // the parent alone
    // K4 raises 6421 and lowers 642's own lines by the same 200,000, so it leaves the closing of
    // 642 alone but adds 200,000 to both its debit and its credit movement.
    post("K4", "2025-03-20", {line("6421", "642", 200000)});         // both sides of the parent
    post("K5", "2025-03-31", {line("6422", "112", 50000)});          // last day
    post("K6", "2025-04-01", {line("6422", "112", 7)});              // the day after: nowhere
    post("K7", "2025-03-10", {line("64211", "111", 9)});             // a sub-account: nowhere
    post("KC1", "2025-03-31", {line("911", "6421", 100000)}, "KC");  // closing vouchers count too

    const auto rows = expense_summary(conn, "2025-03-01", "2025-03-31");
    // ASSERT ends the test on a wrong count, so the loop below cannot index past the rows.
    ASSERT_EQ(rows.size(), 3u);
    struct Expected {
        const char* code;
        const char* name;
        double opening, debit, credit, closing;
    };
    // The children come first and the parent last. For 642 the debit is 1,200,000 + 50,000 from
    // the children plus its own 500,000, the credit is 100,000 + 200,000, and the closing is
    // 300,000 + 1,750,000 - 300,000 = 1,750,000.
    const Expected expected[] = {
        {"6421", "Chi phí bán hàng", 300000, 1200000, 100000, 1400000},
        {"6422", "Chi phí quản lý doanh nghiệp", 0, 50000, 0, 50000},
        {"642", "Chi phí quản lý kinh doanh (chung)", 300000, 1750000, 300000, 1750000},
    };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].code, expected[i].code);
        EXPECT_EQ(rows[i].name, QString::fromUtf8(expected[i].name));
        EXPECT_DOUBLE_EQ(rows[i].opening, expected[i].opening) << i;
        EXPECT_DOUBLE_EQ(rows[i].debit_ps, expected[i].debit) << i;
        EXPECT_DOUBLE_EQ(rows[i].credit_ps, expected[i].credit) << i;
        EXPECT_DOUBLE_EQ(rows[i].closing, expected[i].closing) << i;
    }
    // Backwards: no movement, the openings as of f.
    const auto backwards = expense_summary(conn, "2025-03-16", "2025-03-01");
    // The opening of 642 takes what was posted before 2025-03-16: 300,000 (K1) + 1,000,000 (K2) +
    // 500,000 (K3). The 9 on the sub-account stays out here as well.
    EXPECT_DOUBLE_EQ(backwards[2].opening, 1800000);
    EXPECT_DOUBLE_EQ(backwards[2].debit_ps, 0);
    EXPECT_DOUBLE_EQ(backwards[2].closing, 1800000);
}

TEST_F(GeneralExpenseReportsTest, CostItemAndDepartmentLines) {
    // Four lines on one voucher give two lines under one cost item, one under another and one
    // under the empty text, so grouping and listing can be told apart.
    post("K1", "2025-03-02",
         {line("6422", "111", 1000000, QStringLiteral("Điện nước"), QStringLiteral("Tiền điện")),
          line("6422", "111", 250000, QStringLiteral("Điện nước")),
          line("6421", "111", 400000, QStringLiteral("Quảng cáo")),
          line("6421", "111", 5000, QStringLiteral(""))});   // an empty text is a cost item
    post("K2", "2025-03-01", {line("6421", "111", 70000)});  // no cost item
    post("K3", "2025-04-01", {line("6421", "111", 1, QStringLiteral("Quảng cáo"))});

    const auto listing = cost_item_listing(conn, "2025-03-01", "2025-03-31");
    // Four rows are the lines of K1 alone: K2 has no cost item and K3 falls a day after the range.
    ASSERT_EQ(listing.size(), 4u);
    EXPECT_EQ(listing[0].cost_item, "Điện nước");
    EXPECT_EQ(listing[0].note, "Tiền điện");
    EXPECT_EQ(listing[0].description, "Chi phí");
    EXPECT_EQ(listing[3].cost_item, "");

    const auto summary = cost_item_summary(conn, "2025-03-01", "2025-03-31");
    ASSERT_EQ(summary.size(), 3u);
    EXPECT_EQ(summary[0].cost_item, "Điện nước");
    // 1,000,000 + 250,000 under the same cost item; the differing notes do not split the group.
    EXPECT_DOUBLE_EQ(summary[0].amount, 1250000);
    EXPECT_EQ(summary[0].entry_count, 2);
    EXPECT_EQ(summary[2].cost_item, "");

    // This count must be taken before the allocation below, which posts two more lines with the
    // same cost item inside the range.
    EXPECT_EQ(cost_item_detail(conn, "Quảng cáo", "2025-03-01", "2025-03-31").size(), 1u);
    // The cost item is matched with regard to case, so a lower-case first letter finds nothing.
    EXPECT_TRUE(cost_item_detail(conn, "quảng cáo", "2025-03-01", "2025-03-31").empty());
    EXPECT_TRUE(cost_item_listing(conn, "2025-03-31", "2025-03-01").empty());

    // Any line that carries a department is listed, whatever wrote it: the
    // allocation voucher and a sales invoice of a department alike.
    allocate_expense_by_department(conn, {{"Kinh doanh", 60000}, {"Kho", 30000}}, "2025-03-03", "6421", "111", "PBCP1",
                                   "Thuê kho", QStringLiteral("Quảng cáo"));
    db::exec(conn, "INSERT INTO items (code, name, account_code) VALUES ('H1', 'Hàng', '156')");
    const qint64 item = db::last_insert_id(conn);
    // The sale further down needs stock to issue: five units at 100 are received first, and the
    // one sold then gives a cost line beside its revenue line.
    inventory::record_import(conn, item, "2025-03-01", 5, 100, "331", "NK1", "Nhập",
                             {.partner_id = testing_support::any_partner(conn)});
    trading_vouchers::SalesHeader header;
    header.department = QStringLiteral("Bán lẻ");
    trading_vouchers::sales_invoice_multi(conn, {{.item_id = item, .quantity = 1, .unit_price = 300}},
                                          testing_support::any_partner(conn), "2025-03-04", "HD1",
                                          QStringLiteral("Bán"), "131", header);
    const auto departments = expense_allocation_by_department(conn, "2025-03-01", "2025-03-31");
    ASSERT_EQ(departments.size(), 4u);  // two shares, revenue and cost of sales
    EXPECT_EQ(departments[0].department, "Kinh doanh");
    EXPECT_EQ(departments[0].voucher_no, "PBCP1");
    EXPECT_EQ(departments[0].cost_item, "Quảng cáo");
    EXPECT_DOUBLE_EQ(departments[1].amount, 30000);
    // The rows follow the voucher dates: the allocation of 3 March fills the first two, the
    // invoice of 4 March the last two. A journal line without a cost item reads as an empty text
    // here.
    EXPECT_EQ(departments[2].department, "Bán lẻ");
    EXPECT_EQ(departments[2].cost_item, "");
}

// ---------------------------------------------------------------- the allocation voucher

class ExpenseAllocationPosting : public testing_support::DbTest {
protected:
    // The voucher number is the same on each call, so tests that post more than once tell the
    // vouchers apart by the returned id, not by the number.
    qint64 post(const std::vector<DepartmentShare>& shares, const QString& date = "2025-03-10",
                const std::optional<QString>& cost_item = std::nullopt, const QString& credit = "111") {
        return allocate_expense_by_department(conn, shares, date, "6422", credit, "PBCP2503001", "Điện tháng 3",
                                              cost_item);
    }
    // Counts the vouchers of all types, so a refused allocation that left a row behind would show
    // as a higher count.
    qint64 vouchers() { return db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toLongLong(); }
};

TEST_F(ExpenseAllocationPosting, WritesOneTaggedLinePerPositiveShare) {
    // The allocation is given no user name; created_by comes from the one set on the connection,
    // so this must run before the post.
    db::set_current_username(conn, "ketoan");  // the user logged in
    const qint64 id = post({{"Kinh doanh", 300000}, {"Kho", 0}, {"Văn phòng", 700000}, {"Lẻ", 333333.33}}, "2025-03-10",
                           QStringLiteral("Điện nước"));
    const auto voucher = *db::query_one(conn, "SELECT * FROM vouchers WHERE id=?", {id});
    EXPECT_EQ(voucher.text("voucher_type"), "PBCP");
    EXPECT_EQ(voucher.text("voucher_no"), "PBCP2503001");
    EXPECT_EQ(voucher.text("voucher_date"), "2025-03-10");
    EXPECT_EQ(voucher.text("description"), "Điện tháng 3");
    EXPECT_EQ(voucher.text("created_by"), "ketoan");
    EXPECT_TRUE(voucher.is_null("partner_id"));

    const auto lines = db::query(conn, "SELECT * FROM journal_lines WHERE voucher_id=? ORDER BY id", {id});
    // Four shares give three lines because the share of 0 is dropped; the remaining ones keep the
    // order in which they were passed.
    ASSERT_EQ(lines.size(), 3u);
    const QStringList departments{"Kinh doanh", "Văn phòng", "Lẻ"};
    // The rounded total is 1,333,333, so after 300,000 and 700,000 the last line holds 333,333 and
    // the fraction is gone.
    const double amounts[] = {300000, 700000, 333333};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].text("debit_account"), "6422");
        EXPECT_EQ(lines[i].text("credit_account"), "111");
        EXPECT_EQ(lines[i].real("amount"), amounts[i]);
        EXPECT_EQ(lines[i].text("department"), departments[int(i)]);
        EXPECT_EQ(lines[i].text("cost_item"), "Điện nước");
        EXPECT_EQ(lines[i].text("note"), "Điện tháng 3 - " + departments[int(i)]);
    }

    // The lines add up to the rounded sum: the last takes the remainder.
    const qint64 thirds = post({{"A", 333333.33}, {"B", 333333.33}, {"C", 333333.33}}, "2025-03-11");
    std::vector<double> shares;
    for (const db::Row& line :
         db::query(conn, "SELECT amount FROM journal_lines WHERE voucher_id=? ORDER BY id", {thirds}))
        shares.push_back(line.real("amount"));
    // The sum 999,999.99 rounds to 1,000,000. Rounding each share by itself would give 999,999, so
    // the last line gets 1,000,000 - 2 × 333,333 = 333,334.
    EXPECT_EQ(shares, (std::vector<double>{333333, 333333, 333334}));

    // With no cost item passed the column stays NULL rather than empty; an empty text would appear
    // in the cost item reports as a cost item.
    const qint64 plain = post({{"Kho", 1000}}, "2025-03-11");
    EXPECT_TRUE(
        db::query_one(conn, "SELECT cost_item FROM journal_lines WHERE voucher_id=?", {plain})->is_null("cost_item"));
}

TEST_F(ExpenseAllocationPosting, RefusalsComeFirstAndWriteNothing) {
    // The lock includes its own date: 10 March is refused and 11 March is accepted.
    db::set_locked_until(conn, "2025-03-10");
    // The lock is tested before the amounts.
    EXPECT_EQ(refusal_message([&] { post({{"Kho", 0}}); }), "Ngày 10/03/2025 nằm trong kỳ đã khóa sổ.");
    EXPECT_NE(post({{"Kho", 5}}, "2025-03-11"), 0);
    // Taken after the accepted voucher, so the comparison at the end covers just the refusals and
    // the failed post that follow.
    const qint64 before = vouchers();

    // Nothing above 0 once rounded to the đồng: no voucher of empty lines.
    EXPECT_EQ(refusal_message([&] {
                  post({{"A", 0}, {"B", -5}, {"C", 0.3}}, "2025-03-12");
              }),
              "Vui lòng nhập số tiền phân bổ lớn hơn 0 cho ít nhất một bộ phận.");
    // An empty list gets the same refusal as a list whose shares all round to 0 or less.
    EXPECT_EQ(refusal_message([&] { post({}, "2025-03-12"); }),
              "Vui lòng nhập số tiền phân bổ lớn hơn 0 cho ít nhất một bộ phận.");
    // A counter account missing from the chart fails in the engine: the
    // voucher row already written goes with it.
    EXPECT_THROW(post({{"A", 100}, {"B", 200}}, "2025-03-12", std::nullopt, "99999"), std::exception);
    EXPECT_EQ(vouchers(), before);
}

}  // namespace
