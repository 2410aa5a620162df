// The assistant's findings and the dashboard's figures, with today fixed, on
// small books each test writes.
#include "books_support.h"
#include "core/app_clock.h"
#include "core/backup_restore.h"
#include "insights/dashboard.h"
#include "insights/smart_assistant.h"
#include "ledger/closing.h"
#include "support.h"

#include <gtest/gtest.h>

namespace sa = smart_assistant;
using testing_support::book;
using testing_support::Line;

namespace {

// Gives each test short helpers that insert rows straight into its book through `conn`. Those that
// create a partner, voucher or item return the new row's id, for use as a foreign key or in a
// later UPDATE or DELETE.
class InsightsTest : public testing_support::DbTest {
protected:
    // Without a limit the column is NULL, which differs from a limit of 0.
    qint64 partner(const QString& name, std::optional<double> credit_limit = std::nullopt) {
        db::exec(conn, "INSERT INTO partners (code, name, credit_limit) VALUES (?, ?, ?)",
                 {QStringLiteral("P%1").arg(++seq), name, credit_limit ? QVariant(*credit_limit) : QVariant()});
        return db::last_insert_id(conn);
    }
    // Books a voucher numbered by its type and the next `seq`, such as "BH3". `book` is given no
    // due date, so one is written onto the voucher afterwards; left empty, the column stays as
    // `book` made it.
    qint64 post(const QString& type, const QString& date, const std::vector<Line>& lines,
                std::optional<qint64> partner_id = std::nullopt, const QString& due_date = QString()) {
        const qint64 id = book(conn, type, QStringLiteral("%1%2").arg(type).arg(++seq), date, lines, partner_id);
        if (!due_date.isEmpty()) db::exec(conn, "UPDATE vouchers SET due_date=? WHERE id=?", {due_date, id});
        return id;
    }
    // An absent `min_stock` is stored as NULL, so the item has no minimum at all, unlike a minimum
    // of 0, which a negative stock falls below.
    qint64 item(const QString& name, std::optional<double> min_stock = std::nullopt, bool active = true) {
        db::exec(
            conn, "INSERT INTO items (code, name, min_stock, active) VALUES (?, ?, ?, ?)",
            {QStringLiteral("VT%1").arg(++seq), name, min_stock ? QVariant(*min_stock) : QVariant(), active ? 1 : 0});
        return db::last_insert_id(conn);
    }
    // The unit cost is 0 because the stock findings tested here are about quantities. `qty` is
    // positive for both directions; `type` ("IN" or "OUT") tells which way it goes.
    void move(qint64 item_id, const QString& date, const char* type, double qty) {
        db::exec(conn,
                 "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost) VALUES (?,?,?,?,0)",
                 {item_id, date, QString::fromLatin1(type), qty});
    }
    // Shared by partners, items and vouchers, so numbers do not repeat within a test but may skip
    // within one kind. Expected texts that contain a voucher number depend on the order of the
    // helper calls.
    int seq = 0;
};

// Three names are shown unless a second argument says otherwise, and the rest are counted: five
// names give 5 - 3 = 2 others, or 4 others with a limit of 1. Exactly three names get no suffix.
TEST(AssistantNames, FirstNamesAndACountOfTheRest) {
    const QStringList five = {"A", "B", "C", "D", "E"};
    EXPECT_EQ(sa::_names(five), "A, B, C và 2 đối tượng khác");
    EXPECT_EQ(sa::_names(five.mid(0, 4)), "A, B, C và 1 đối tượng khác");
    EXPECT_EQ(sa::_names(five.mid(0, 3)), "A, B, C");
    EXPECT_EQ(sa::_names({"A", "B"}), "A, B");
    EXPECT_EQ(sa::_names({}), "");
    EXPECT_EQ(sa::_names(five, 1), "A và 4 đối tượng khác");
}

// The count includes today's month, so 6 months from February 2025 reach back to September 2024
// across the year's end. From 31 March the month before is still February, though it has no 31st.
// A count of 0 is refused.
TEST(DashboardMonths, KeysEndWithTodaysMonth) {
    EXPECT_EQ(dashboard::month_keys(QDate(2025, 2, 15), 6),
              (QStringList{"2024-09", "2024-10", "2024-11", "2024-12", "2025-01", "2025-02"}));
    EXPECT_EQ(dashboard::month_keys(QDate(2025, 1, 10), 3), (QStringList{"2024-11", "2024-12", "2025-01"}));
    EXPECT_EQ(dashboard::month_keys(QDate(2024, 3, 31), 2), (QStringList{"2024-02", "2024-03"}));
    EXPECT_THROW(dashboard::month_keys(QDate(2025, 1, 10), 0), std::invalid_argument);
}

// Checks both dashboard queries on one book, first empty and then with postings around the fixed
// day. The key figures stop at today, while the monthly series takes whole months, so the sale of
// 20 February separates the two.
TEST_F(InsightsTest, KeyFiguresAndTheSeriesOfTheLastMonths) {
    app_clock::set_today(QDate(2025, 2, 15));
    auto empty = dashboard::kpi_summary(conn);
    EXPECT_EQ(empty.cash_balance + empty.receivable + empty.payable + empty.inventory_value + empty.revenue_month +
                  empty.profit_month,
              0);
    EXPECT_EQ(empty.pending_count, 0);

    // The sale is booked on a child of 131, so the receivable is right only if sub-accounts are
    // summed with their parent.
    testing_support::add_account(conn, "1311", "131");
    post("SDDK", "2024-12-31", {{"1111", "000", 5000}, {"156", "000", 700}, {"000", "331", 300}});
    post("BH", "2025-02-03", {{"1311", "511", 1000}, {"632", "156", 400}});
    post("PC", "2025-02-04", {{"6422", "1111", 100}, {"1121", "1111", 2000}});
    post("BH", "2025-02-20", {{"131", "511", 900}});  // after today: in the series only
    // The closing entry empties 511 into 911. Were it counted, February's revenue of 1,000 would
    // come out as 0.
    post("KC", "2025-02-14", {{"511", "911", 1000}, {"911", "632", 400}, {"911", "642", 100}});
    post("BH", "2024-11-10", {{"131", "511", 250}});
    db::exec(conn,
             "INSERT INTO pending_vouchers (voucher_no, voucher_date, voucher_type, created_by, created_at) "
             "VALUES ('PT1', '2025-02-15', 'PT', 'admin', '2025-02-15 08:00')");

    const auto k = dashboard::kpi_summary(conn);
    // Cash is 5,000 - 100 = 4,900; the 2,000 moved from 1111 to 1121 stays within cash. Receivable
    // is 1,000 + 250, without the 900 dated after today. Inventory is 700 - 400, and profit is
    // 1,000 - 400 - 100.
    EXPECT_DOUBLE_EQ(k.cash_balance, 4900);
    EXPECT_DOUBLE_EQ(k.receivable, 1250);
    EXPECT_DOUBLE_EQ(k.payable, 300);
    EXPECT_DOUBLE_EQ(k.inventory_value, 300);
    EXPECT_DOUBLE_EQ(k.revenue_month, 1000);
    EXPECT_DOUBLE_EQ(k.profit_month, 500);
    EXPECT_EQ(k.pending_count, 1);

    // Six months ending in February 2025 start in September, which puts November at index 2 and
    // December at index 3.
    const auto months = dashboard::revenue_expense_last_months(conn, 6);
    ASSERT_EQ(months.size(), 6u);
    EXPECT_EQ(months.front().month, "2024-09");
    EXPECT_EQ(months[2].month, "2024-11");
    EXPECT_DOUBLE_EQ(months[2].revenue, 250);
    EXPECT_DOUBLE_EQ(months[3].revenue + months[3].cost + months[3].net_profit, 0);  // December: the opening only
    EXPECT_EQ(months.back().month, "2025-02");
    // The whole month counts here: 1,000 + 900 = 1,900. The cost is the 400 of 632 alone, yet the
    // net profit also takes off the 100 of 6422: 1,900 - 400 - 100 = 1,400.
    EXPECT_DOUBLE_EQ(months.back().revenue, 1900);
    EXPECT_DOUBLE_EQ(months.back().cost, 400);
    EXPECT_DOUBLE_EQ(months.back().net_profit, 1400);
}

// One set of vouchers feeds four findings: overdue receivables, overdue payables, payables due
// soon and credit limits. The due dates sit on the edges of the 30-day and 7-day rules, so moving
// `today` or a date changes severities and titles.
TEST_F(InsightsTest, DebtFindings) {
    const QDate today(2025, 3, 20);
    const qint64 a = partner("An");
    // Bình will owe 8,000 against this limit, 7,000.5 too much, which the finding shows as 7,000.
    // The other partners have no limit and cannot exceed one.
    const qint64 b = partner("Bình", 999.5);
    const qint64 s = partner("Sơn");
    post("HDBH", "2025-02-10", {{"131", "511", 5000}}, a, "2025-02-17");  // 31 days late
    post("HDBH", "2025-03-10", {{"131", "511", 8000}}, b, "2025-03-15");
    post("PNM", "2025-03-01", {{"156", "331", 3000}}, s, "2025-03-05");
    // Due exactly seven days after `today`, the last day that still counts as soon. The 3,000 due
    // on 5 March is already overdue and stays out of that sum.
    post("PNM", "2025-03-18", {{"156", "331", 2000}}, s, "2025-03-27");

    // The last argument chooses the side: true for customers, false for suppliers. The title adds
    // 5,000 and 8,000; the names go by amount, so Bình precedes An although An is later.
    auto overdue = sa::_insight_overdue(conn, today, true);
    ASSERT_TRUE(overdue);
    EXPECT_EQ(overdue->severity, "high");
    EXPECT_EQ(overdue->title, "2 khách hàng nợ quá hạn - 13,000đ");
    EXPECT_EQ(overdue->detail, "Lâu nhất 31 ngày. Nhiều nhất: Bình, An.");
    auto payable = sa::_insight_overdue(conn, today, false);
    ASSERT_TRUE(payable);
    EXPECT_EQ(payable->severity, "medium");
    EXPECT_EQ(payable->title, "1 nhà cung cấp bạn còn nợ quá hạn - 3,000đ");
    EXPECT_EQ(payable->hint, "Báo cáo công nợ (Kế toán tổng hợp) để xem chi tiết; sắp xếp thanh toán.");
    auto soon = sa::_insight_due_soon_payable(conn, today);
    ASSERT_TRUE(soon);
    EXPECT_EQ(soon->title, "Sắp đến hạn trả trong 7 ngày - 2,000đ");
    EXPECT_EQ(soon->detail, "1 nhà cung cấp: Sơn.");
    auto limit = sa::_insight_over_credit_limit(conn, today);
    ASSERT_TRUE(limit);
    EXPECT_EQ(limit->title, "1 khách hàng vượt hạn mức công nợ");
    EXPECT_EQ(limit->detail, "Bình (vượt 7,000đ).");

    // 30 days late is "medium"; a balance of exactly the limit plus 0.5 is
    // within it.
    EXPECT_EQ(sa::_insight_overdue(conn, today.addDays(-1), true)->severity, "medium");
    // The receipt brings Bình's balance down to 8,000 - 7,000 = 1,000, which is the limit of 999.5
    // plus the tolerated 0.5.
    post("PT", "2025-03-19", {{"111", "131", 7000}}, b);
    EXPECT_FALSE(sa::_insight_over_credit_limit(conn, today));
}

// Three stock findings run on one growing set of items. The run-out part comes first, since the
// items added later for low and slow stock are not part of its expected list.
TEST_F(InsightsTest, StockFindings) {
    const QDate today(2025, 3, 31);
    struct Case {
        const char* name;
        double in, sold;     // sold in the last 30 days
        const char* phrase;  // its run-out phrase, or nullptr when not listed
    };
    // 30 sold in 30 days is one a day, so the stock left equals the days left. 36.5 - 30 = 6.5
    // days is shown as 6, while 0.2 days is shown as 1 rather than 0. Nothing left has its own
    // phrase.
    const Case cases[] = {
        {"Đủ", 37, 30, nullptr},  // 7 days left: not within 7
        {"Nửa", 36.5, 30, "Nửa (còn ~6 ngày)"},
        {"Ít", 30.2, 30, "Ít (còn ~1 ngày)"},
        {"Hết", 30, 30, "Hết (hết hàng)"},
        {"Cũ", 5, 0, nullptr},  // nothing issued in the window
    };
    for (const Case& c : cases) {
        const qint64 id = item(QString::fromUtf8(c.name));
        move(id, "2025-01-01", "IN", c.in);
        // 2 March is 29 days before `today`, inside the sales window. "Cũ" gets no issue, so it
        // has no rate of sale to forecast from.
        if (c.sold > 0) move(id, "2025-03-02", "OUT", c.sold);
    }
    const auto runout = sa::_insight_stock_runout(conn, today);
    ASSERT_TRUE(runout);
    EXPECT_EQ(runout->severity, "high");
    EXPECT_EQ(runout->title, "3 mặt hàng sắp hết trong 7 ngày tới (theo tốc độ bán)");
    // The list runs from the soonest to run out, not in the order of `cases`.
    EXPECT_EQ(runout->detail, "Hết (hết hàng), Ít (còn ~1 ngày), Nửa (còn ~6 ngày).");
    // With 0 as the third argument the list is empty, even though "Hết" has no stock left.
    EXPECT_TRUE(sa::stock_runout_items(conn, today, 0).empty());

    // Low stock: minimum 0 with a negative stock is low, the minimum itself
    // is not, an inactive item never.
    const qint64 neg = item("Âm", 0);
    move(neg, "2025-03-01", "OUT", 2);
    const qint64 at_min = item("Đúng mức", 5);
    move(at_min, "2025-03-01", "IN", 5);
    const qint64 off = item("Ngừng", 10, false);
    move(off, "2025-03-01", "IN", 1);
    const auto low = sa::_insight_low_stock(conn, today);
    ASSERT_TRUE(low);
    EXPECT_EQ(low->title, "1 mặt hàng dưới mức tồn tối thiểu");
    EXPECT_EQ(low->detail, "Âm (còn -2).");

    // Slow-moving: the last issue exactly 60 days ago is not, 61 days is; the
    // "Cũ" item, received long ago and never issued, is.
    const qint64 sixty = item("Sáu mươi");
    move(sixty, "2024-12-01", "IN", 3);
    move(sixty, "2025-01-30", "OUT", 1);
    const auto slow = sa::_insight_slow_moving(conn, today);
    ASSERT_TRUE(slow);
    EXPECT_EQ(slow->detail, "Cũ.");
    move(sixty, "2025-01-29", "OUT", 1);
    // The latest issue decides, so the one of 30 January has to go before that of the 29th, 61
    // days back, can make the item slow-moving.
    db::exec(conn, "DELETE FROM inventory_moves WHERE item_id=? AND move_date='2025-01-30'", {sixty});
    EXPECT_EQ(sa::_insight_slow_moving(conn, today)->detail, "Cũ, Sáu mươi.");
}

// The return for a month is due on the 20th of the next. The rows cover both ends of the reminder:
// it starts 10 days ahead, turns from "info" to "medium" at 3 days left, still shows on the day
// itself and is gone the day after.
TEST_F(InsightsTest, VatDeadlineReminder) {
    struct Case {
        QDate today;
        const char* severity;  // nullptr: no reminder
        const char* title;
        bool quarterly;
    };
    const Case cases[] = {
        {QDate(2025, 3, 9), nullptr, "", false},
        {QDate(2025, 3, 10), "info", "Hạn nộp tờ khai GTGT tháng 2/2025: 20/03/2025 (còn 10 ngày)", false},
        {QDate(2025, 3, 16), "info", "Hạn nộp tờ khai GTGT tháng 2/2025: 20/03/2025 (còn 4 ngày)", false},
        {QDate(2025, 3, 17), "medium", "Hạn nộp tờ khai GTGT tháng 2/2025: 20/03/2025 (còn 3 ngày)", false},
        {QDate(2025, 3, 20), "medium", "Hạn nộp tờ khai GTGT tháng 2/2025: 20/03/2025 (còn 0 ngày)", false},
        {QDate(2025, 3, 21), nullptr, "", false},
        {QDate(2025, 1, 15), "info", "Hạn nộp tờ khai GTGT tháng 12/2024: 20/01/2025 (còn 5 ngày)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString());
        const auto found = sa::_vat_deadline_insight(conn, c.today);
        // The assertion stops the test on a mismatch, so `found` is dereferenced below only when
        // it holds a finding.
        ASSERT_EQ(found.has_value(), c.severity != nullptr);
        if (!found) continue;
        EXPECT_EQ(found->severity, c.severity);
        EXPECT_EQ(found->title, QString::fromUtf8(c.title));
        // Checked in both directions: the quarterly sentence must close the January text and must
        // be missing from the March ones.
        EXPECT_EQ(found->detail.endsWith(" Nếu kê khai theo QUÝ: hạn là 31/01/2025."), c.quarterly);
    }
    // April also follows a quarter, whose return is due on the month's last day, the 30th.
    // February follows none, so its detail is the monthly advice alone.
    EXPECT_TRUE(sa::_vat_deadline_insight(conn, QDate(2024, 4, 15))->detail.endsWith("hạn là 30/04/2024."));
    EXPECT_EQ(sa::_vat_deadline_insight(conn, QDate(2025, 2, 15))->detail,
              "Nếu kê khai theo THÁNG, hãy đối chiếu bảng kê và tờ khai trước hạn.");
}

// Runs three findings in turn on the same small book. The vouchers left by the closing part, SDDK1
// and BH3, are the ones the data checks count at the end.
TEST_F(InsightsTest, PreviousMonthClosingPendingVouchersAndDataChecks) {
    // The days on either side of the change in severity: an unclosed month is "info" up to the 5th
    // and "medium" from the 6th.
    const QDate fifth(2025, 3, 5), sixth(2025, 3, 6);
    post("SDDK", "2025-02-01", {{"1111", "000", 100}});
    post("KC", "2025-02-28", {{"511", "911", 1}});
    EXPECT_FALSE(sa::_insight_prev_month_not_closed(conn, sixth));  // openings and closings only
    const qint64 sale = post("BH", "2025-02-10", {{"131", "511", 100}});
    EXPECT_FALSE(sa::_insight_prev_month_not_closed(conn, sixth));  // closed
    // Without the closing voucher the sale of 10 February leaves the month open, so the finding
    // appears.
    db::exec(conn, "DELETE FROM vouchers WHERE voucher_type='KC'");
    EXPECT_EQ(sa::_insight_prev_month_not_closed(conn, fifth)->severity, "info");
    const auto open = sa::_insight_prev_month_not_closed(conn, sixth);
    EXPECT_EQ(open->severity, "medium");
    EXPECT_EQ(open->title, "Tháng 2/2025 chưa kết chuyển cuối kỳ");

    EXPECT_FALSE(sa::_insight_pending(conn, sixth));
    for (int i = 0; i < 3; ++i)
        db::exec(conn,
                 "INSERT INTO pending_vouchers (voucher_no, voucher_date, voucher_type, created_by, created_at) "
                 "VALUES (?, '2025-03-01', 'PT', 'admin', '2025-03-01 08:00')",
                 {QStringLiteral("PT%1").arg(i)});
    EXPECT_EQ(sa::_insight_pending(conn, sixth)->title, "3 chứng từ đang chờ duyệt");

    // The checks as installed: a voucher without lines is an error, one
    // without a description a warning; "info" is never counted.
    EXPECT_FALSE(sa::_insight_data_errors(conn, sixth));
    // These checks stand in for the application's and report on every voucher in the book, so the
    // expected counts follow directly from the vouchers posted above.
    closing::install_data_checks([](db::Connection& c) {
        std::vector<CheckIssue> issues;
        for (const db::Row& r : db::query(c,
                                          "SELECT voucher_no, description, "
                                          "(SELECT COUNT(*) FROM journal_lines WHERE voucher_id = v.id) AS n "
                                          "FROM vouchers v ORDER BY id")) {
            if (r.integer("n") == 0) issues.push_back({"error", "Chứng từ", r.text("voucher_no") + " không có dòng"});
            // The 200 added letters make the message longer than the finding's detail may be. Each
            // takes two bytes in UTF-8, so the expected size of 160 holds only when characters are
            // counted, not bytes.
            if (r.text("description").isEmpty())
                issues.push_back({"warning", "Chứng từ", r.text("voucher_no") + QString(200, QChar(u'ư'))});
            issues.push_back({"info", "Chứng từ", "ghi chú"});
        }
        return issues;
    });
    auto checks = sa::_insight_data_errors(conn, sixth);
    ASSERT_TRUE(checks);
    EXPECT_EQ(checks->severity, "medium");
    // Two vouchers remain, neither with a description: two warnings. Their two "info" issues
    // appear in no count.
    EXPECT_EQ(checks->title, "Kiểm tra dữ liệu: 0 lỗi, 2 cảnh báo");
    EXPECT_EQ(checks->detail.size(), 160);
    EXPECT_TRUE(checks->detail.startsWith("SDDK"));
    // Stripping the sale of its lines adds one error, which raises the severity and takes over the
    // detail, although the warning for SDDK1 comes earlier in the list.
    db::exec(conn, "DELETE FROM journal_lines WHERE voucher_id=?", {sale});
    checks = sa::_insight_data_errors(conn, sixth);
    EXPECT_EQ(checks->severity, "high");
    EXPECT_EQ(checks->title, "Kiểm tra dữ liệu: 1 lỗi, 2 cảnh báo");
    // The sale was the third voucher posted, after SDDK1 and KC2, hence 3. Another helper call
    // before it would change this number.
    EXPECT_EQ(checks->detail, QStringLiteral("BH%1 không có dòng").arg(3));
    // The checks are installed without reference to `conn`, so they are removed here rather than
    // left for whatever runs next in the process.
    closing::install_data_checks(nullptr);
}

// Goes from backups switched off to backups switched on with various last dates. An empty book has
// nothing to lose, so the finding waits for the first voucher.
TEST_F(InsightsTest, BackupState) {
    using namespace backup_restore;
    const QDate today(2025, 3, 20);
    auto set = [&](const char* key, const QString& value) { db::set_setting(conn, key, value); };
    set(AUTO_BACKUP_ENABLED_KEY, "0");
    EXPECT_FALSE(sa::_insight_backup(conn, today));  // no voucher yet
    post("PT", "2025-03-01", {{"1111", "131", 10}});
    EXPECT_EQ(sa::_insight_backup(conn, today)->key, "backup_off");

    set(AUTO_BACKUP_ENABLED_KEY, "1");
    struct Case {
        const char* last;
        const char* interval;
        const char* title;  // nullptr: no finding
    };
    // At an interval of 1 day, a backup 7 days old passes and one of 8 days is stale; at 5 days,
    // 10 passes and 11 is stale. Text that is not a date counts as no backup, and a backup made
    // today passes.
    const Case cases[] = {
        {"", "1", "Chưa có bản sao lưu nào"}, {"không phải ngày", "1", "Chưa có bản sao lưu nào"},
        {"2025-03-13", "1", nullptr},         {"2025-03-12", "1", "Đã lâu chưa sao lưu dữ liệu"},
        {"2025-03-10", "5", nullptr},         {"2025-03-09", "5", "Đã lâu chưa sao lưu dữ liệu"},
        {"2025-03-20", "1", nullptr},
        // A last backup dated after today: the clock was set back, the backup is due.
        {"2025-03-25", "1", "Lần sao lưu gần nhất ghi ngày sau hôm nay"},
        {"2026-03-20", "30", "Lần sao lưu gần nhất ghi ngày sau hôm nay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        set(AUTO_BACKUP_LAST_KEY, QString::fromUtf8(c.last));
        set(AUTO_BACKUP_INTERVAL_KEY, c.interval);
        const auto found = sa::_insight_backup(conn, today);
        ASSERT_EQ(found.has_value(), c.title != nullptr);
        if (found) {
            EXPECT_EQ(found->key, "backup_stale");
            EXPECT_EQ(found->title, QString::fromUtf8(c.title));
        }
    }
}

// Three groups of checks share the test: the revenue trend, negative balances and the 30-day cash
// forecast. Vouchers are deleted between them, as each expects exact amounts.
TEST_F(InsightsTest, CashAndRevenueFindings) {
    const QDate today(2025, 3, 20);
    // The revenue of the last seven days against the seven before.
    struct Trend {
        double last, now;
        const char* key;  // nullptr: none
        const char* title;
    };
    // The change is measured against the earlier week and reported from 30% on: 100 to 70 is
    // reported, 100 to 71 is not. From 100 to -50 it is -150%. An earlier week of 0 gives no
    // percentage, hence no finding.
    const Trend trends[] = {
        {100, 70, "revenue_down", "Doanh thu 7 ngày qua giảm 30% so với 7 ngày trước"},
        {100, 71, nullptr, ""},
        {100, 130, "revenue_up", "Doanh thu 7 ngày qua tăng 30% so với 7 ngày trước"},
        {100, -50, "revenue_down", "Doanh thu 7 ngày qua giảm 150% so với 7 ngày trước"},
        {0, 500, nullptr, ""},
    };
    for (const Trend& t : trends) {
        SCOPED_TRACE(t.now);
        // Each row starts from an empty book; otherwise the sales of the rows before would add up
        // in the same two weeks.
        db::exec(conn, "DELETE FROM vouchers");
        // Seven days ending on 20 March begin on the 14th, and the seven before them on the 7th,
        // so both postings fall on the first day of their week.
        post("BH", "2025-03-07", {{"131", "511", t.last}});
        // A negative week cannot be a sale, so it is booked as a reduction on 521 with the sign
        // turned: -50 becomes a debit of 50.
        post(t.now < 0 ? "GG" : "BH", "2025-03-14",
             {t.now < 0 ? Line{"521", "131", -t.now} : Line{"131", "511", t.now}});
        post("KC", "2025-03-15", {{"511", "911", 1000}});  // closings never count
        const auto found = sa::_insight_revenue_trend(conn, today);
        ASSERT_EQ(found.has_value(), t.key != nullptr);
        if (!found) continue;
        EXPECT_EQ(found->key, t.key);
        EXPECT_EQ(found->title, QString::fromUtf8(t.title));
    }
    // The last row's book is still there. Seen from 10 March its 500 lies in the future and the
    // sale of the 7th is 0, so there is nothing to report.
    EXPECT_FALSE(sa::_insight_revenue_trend(conn, QDate(2025, 3, 10)));

    // Cash: a till at zero is no finding, one đồng below is; the bank's own
    // phrase follows the till's.
    db::exec(conn, "DELETE FROM vouchers");
    post("PT", "2025-03-01", {{"1111", "131", 5}});
    post("PC", "2025-03-02", {{"642", "1111", 5}});
    EXPECT_FALSE(sa::_insight_negative_cash(conn, today));
    post("PC", "2025-03-03", {{"642", "1111", 1}});
    EXPECT_EQ(sa::_insight_negative_cash(conn, today)->title, "Số dư tiền bị âm: quỹ tiền mặt âm 1đ");
    // The bank account had no money, so the whole 2,500 is its shortfall; it is named separately
    // instead of being added to the till's 1.
    post("PC", "2025-03-04", {{"642", "1121", 2500}});
    EXPECT_EQ(sa::_insight_negative_cash(conn, today)->title,
              "Số dư tiền bị âm: quỹ tiền mặt âm 1đ, tiền gửi ngân hàng âm 2,500đ");

    // The forecast: cash 100, nothing to collect, 150 payable: "high"; with
    // 80 payable and 150 of expenses over the last 90 days: -30, "medium".
    db::exec(conn, "DELETE FROM vouchers");
    const qint64 s = partner("Sơn");
    post("SDDK", "2025-01-01", {{"1111", "000", 100}});
    // Due on 1 April, 12 days after `today`, so it falls within the 30 days of the forecast.
    const qint64 big = post("PNM", "2025-03-01", {{"156", "331", 150}}, s, "2025-04-01");
    auto f = sa::cash_forecast(conn, today);
    EXPECT_DOUBLE_EQ(f.outgoing, 150);
    EXPECT_EQ(sa::_insight_cash_forecast(conn, today)->severity, "high");
    db::exec(conn, "UPDATE journal_lines SET amount=80 WHERE voucher_id=?", {big});
    // 150 spent within the last 90 days is 50 for the coming 30. The receipt after it puts the 150
    // back, so that cash stands at 100 again and only the expense estimate changes.
    post("PC", "2025-02-01", {{"6421", "1111", 150}});
    post("PT", "2025-02-02", {{"1111", "711", 150}});
    f = sa::cash_forecast(conn, today);
    EXPECT_DOUBLE_EQ(f.expenses, 50);
    // The 100 in hand covers the payable of 80 with 20 to spare; the estimated 50 of expenses
    // turns that into -30.
    EXPECT_DOUBLE_EQ(f.projected, -30);
    const auto forecast = sa::_insight_cash_forecast(conn, today);
    ASSERT_TRUE(forecast);
    EXPECT_EQ(forecast->severity, "medium");
    EXPECT_EQ(forecast->title, "Dự báo thiếu tiền trong 30 ngày tới: 30đ");
    EXPECT_EQ(forecast->detail,
              "Tiền hiện có 100đ + dự thu 0đ - phải trả đến hạn/quá hạn 80đ - chi phí hoạt động "
              "ước tính 50đ.");
}

// The list: severities in order, builder order within one, the actions set,
// the administrator's findings hidden from users, a failing builder counted
// while the others still report.
TEST_F(InsightsTest, TheListSortsHidesAndCountsFailures) {
    // Three days before the VAT deadline of the 20th, so that finding is "medium" too and the list
    // holds several of equal severity to order.
    const QDate today(2025, 3, 17);
    post("BH", "2025-02-10", {{"131", "511", 100}});  // February not closed: "medium" on the 17th
    post("PC", "2025-03-01", {{"642", "1111", 10}});  // cash below zero: "high"
    db::exec(conn,
             "INSERT INTO pending_vouchers (voucher_no, voucher_date, voucher_type, created_by, created_at) "
             "VALUES ('PT1', '2025-03-01', 'PT', 'admin', '2025-03-01 08:00')");

    // Reduces a list to "key:action" strings so that order and actions are compared together; a
    // finding without an action would show as "-".
    auto keys = [](const sa::InsightList& list) {
        QStringList out;
        for (const auto& i : list.insights) out << i.key + ":" + i.action.value_or("-");
        return out;
    };
    const auto admin = sa::build_insights(conn, today, true);
    EXPECT_EQ(admin.failed, 0);
    // No backup setting is touched in this test, and the result is "backup_stale", not
    // "backup_off": backups count as switched on with none made yet.
    EXPECT_EQ(keys(admin),
              (QStringList{"negative_cash:cash_reports", "cash_forecast:debt_reports", "pending_approval:approval",
                           "month_not_closed:closing", "vat_deadline:tax_reports", "backup_stale:backup"}));
    const auto user = sa::build_insights(conn, today, false);
    EXPECT_EQ(keys(user).size(), 5);
    EXPECT_FALSE(keys(user).contains("backup_stale:backup"));

    // Called without a day or a role, `build_insights` takes the day from `app_clock` and must
    // give the administrator's list.
    app_clock::set_today(today);
    EXPECT_EQ(keys(sa::build_insights(conn)), keys(admin));

    // Without its table the pending-voucher query fails. That must cost only its own entry: one
    // failure counted and the other five findings kept.
    db::exec(conn, "DROP TABLE pending_vouchers");
    const auto broken = sa::build_insights(conn, today, true);
    EXPECT_EQ(broken.failed, 1);
    EXPECT_EQ(keys(broken).size(), 5);
    EXPECT_FALSE(keys(broken).contains("pending_approval:approval"));
}

}  // namespace
