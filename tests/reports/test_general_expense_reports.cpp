// The department expense allocation voucher: whole-đồng lines tagged with
// department and cost item, refusals before any write, one unit.
#include "reports/general_expense_reports.h"
#include "support.h"

namespace {

using general_expense_reports::allocate_expense_by_department;
using general_expense_reports::DepartmentShare;
using testing_support::refusal_message;

class ExpenseAllocationPosting : public testing_support::DbTest {
protected:
    qint64 post(const std::vector<DepartmentShare>& shares, const QString& date = "2025-03-10",
                const std::optional<QString>& cost_item = std::nullopt, const QString& credit = "111") {
        return allocate_expense_by_department(conn, shares, date, "6422", credit, "PBCP2503001", "Điện tháng 3",
                                              cost_item);
    }
    qint64 vouchers() { return db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toLongLong(); }
};

TEST_F(ExpenseAllocationPosting, WritesOneTaggedLinePerPositiveShare) {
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
    ASSERT_EQ(lines.size(), 3u);
    const QStringList departments{"Kinh doanh", "Văn phòng", "Lẻ"};
    const double amounts[] = {300000, 700000, 333333};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].text("debit_account"), "6422");
        EXPECT_EQ(lines[i].text("credit_account"), "111");
        EXPECT_EQ(lines[i].real("amount"), amounts[i]);
        EXPECT_EQ(lines[i].text("department"), departments[int(i)]);
        EXPECT_EQ(lines[i].text("cost_item"), "Điện nước");
        EXPECT_EQ(lines[i].text("note"), "Điện tháng 3 - " + departments[int(i)]);
    }

    const qint64 plain = post({{"Kho", 1000}}, "2025-03-11");
    EXPECT_TRUE(
        db::query_one(conn, "SELECT cost_item FROM journal_lines WHERE voucher_id=?", {plain})->is_null("cost_item"));
}

TEST_F(ExpenseAllocationPosting, RefusalsComeFirstAndWriteNothing) {
    db::set_locked_until(conn, "2025-03-10");
    // The lock is tested before the amounts.
    EXPECT_EQ(refusal_message([&] { post({{"Kho", 0}}); }), "Ngày 2025-03-10 nằm trong kỳ đã khóa sổ.");
    EXPECT_NE(post({{"Kho", 5}}, "2025-03-11"), 0);
    const qint64 before = vouchers();

    // Nothing above 0 once rounded to the đồng: no voucher of empty lines.
    EXPECT_EQ(refusal_message([&] {
                  post({{"A", 0}, {"B", -5}, {"C", 0.3}}, "2025-03-12");
              }),
              "Vui lòng nhập số tiền phân bổ lớn hơn 0 cho ít nhất một bộ phận.");
    EXPECT_EQ(refusal_message([&] { post({}, "2025-03-12"); }),
              "Vui lòng nhập số tiền phân bổ lớn hơn 0 cho ít nhất một bộ phận.");
    // A counter account missing from the chart fails in the engine: the
    // voucher row already written goes with it.
    EXPECT_THROW(post({{"A", 100}, {"B", 200}}, "2025-03-12", std::nullopt, "99999"), std::exception);
    EXPECT_EQ(vouchers(), before);
}

}  // namespace
