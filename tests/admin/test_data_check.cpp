// The data checks over the books: each check's edge cases on small fixtures.
#include "admin/data_check.h"
#include "assets/fixed_assets.h"
#include "books_support.h"
#include "ledger/opening_balance.h"
#include "production/assembly.h"
#include "stock/inventory.h"
#include "support.h"
#include "trading/trading_vouchers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testing_support::book;
using testing_support::Line;

// Fixture for the data check tests, working on the connection `conn` from DbTest. Its helpers
// write items and stock moves with plain SQL instead of the inventory functions, so a test can put
// any sequence of moves on the books, including one that goes below zero. They return row ids
// because some expected messages quote them.
class DataCheck : public testing_support::DbTest {
protected:
    // The name is fixed, so expected messages can spell out "Giấy A4" and tell items apart by code
    // alone. No account is set here; tests that post stock through the inventory functions insert
    // their own items with an account_code.
    qint64 item(const QString& code, bool active = true) {
        db::exec(conn, "INSERT INTO items (code, name, unit, active) VALUES (?, ?, 'Cái', ?)",
                 {code, QStringLiteral("Giấy A4"), active ? 1 : 0});
        return db::last_insert_id(conn);
    }
    // Adds one stock move with a fixed unit cost of 1000, as the quantity checks under test do not
    // turn on cost. Without a voucher the link is stored as null, and no warehouse is named;
    // `place` in the warehouse test fills that in afterwards.
    qint64 move(qint64 item_id, const QString& date, const QString& type, double qty,
                std::optional<qint64> voucher = std::nullopt) {
        db::exec(conn,
                 "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, voucher_id) "
                 "VALUES (?, ?, ?, ?, 1000, ?)",
                 {item_id, date, type, qty, voucher ? QVariant(*voucher) : QVariant()});
        // Must be read straight after the insert: the negative stock message quotes this id as its
        // "dòng phát sinh id".
        return db::last_insert_id(conn);
    }
    qint64 partner(const QString& code, const QString& name) { return testing_support::add_partner(conn, code, name); }
    // A purchase receipt with its invoice fields and one goods line.
    qint64 receipt(const QString& no, const QString& date, std::optional<qint64> supplier,
                   const std::optional<QString>& invoice_no, const std::optional<QString>& serial, double total = 0) {
        // A total of zero books the receipt with no lines at all, which is enough for checks that
        // read the invoice fields alone. A positive total becomes one line, debit 156 and credit
        // 331, and gives the duplicate check an amount to compare.
        const qint64 id = book(conn, "PNM", no, date,
                               total > 0 ? std::vector<Line>{{"156", "331", total}} : std::vector<Line>{}, supplier);
        // The invoice fields are set in a second step because they are not among the arguments
        // given to `book`. Keeping them optional lets a test tell an absent serial from a blank
        // one.
        db::exec(conn, "UPDATE vouchers SET invoice_no = ?, invoice_serial = ? WHERE id = ?",
                 {db::opt_value(invoice_no), db::opt_value(serial), id});
        return id;
    }
    // Reduces findings to their texts in the order the check returned them, so comparing whole
    // lists also pins that order and the absence of further findings.
    static QStringList messages(const std::vector<CheckIssue>& issues) {
        QStringList out;
        for (const CheckIssue& i : issues) out << i.message;
        return out;
    }
};

TEST_F(DataCheck, AnEmptyDatabaseHasNoFinding) {
    EXPECT_TRUE(data_check::run_checks(conn).empty());
    EXPECT_EQ(data_check::summary({}), "✔ Không phát hiện lỗi nào.");
}

// A save made while the checks run is told after the last check's findings:
// the checks may have read the books before and after it.
TEST_F(DataCheck, ASaveWhileTheChecksRunIsTold) {
    // Runs all checks once and returns how many findings carry the category of the notice about a
    // save. Counting by category keeps other findings, such as those the saved voucher might
    // cause, out of the result.
    const auto run = [this](bool save_on_the_way) {
        std::vector<CheckIssue> all;
        data_check::run_checks_each(conn, [&](int check, std::vector<CheckIssue> found) {
            // The callback runs between checks, so a voucher committed while the findings of check
            // 1 are handed over lands in the middle of the run. It has to be committed, not just
            // written, to count as a save.
            if (check == 1 && save_on_the_way) {
                db::Tx save(conn);
                book(conn, "PKT", "PKT900", "2025-03-05", {{"642", "111", 100000}});
                save.commit();
            }
            all.insert(all.end(), found.begin(), found.end());
        });
        return std::count_if(all.begin(), all.end(),
                             [](const CheckIssue& issue) { return issue.category == "Kiểm tra dữ liệu"; });
    };
    EXPECT_EQ(run(false), 0);
    EXPECT_EQ(run(true), 1);
    // PKT900 is still on the books here, so a count of zero shows that the notice comes from a
    // save during the run and not from the voucher itself.
    EXPECT_EQ(run(false), 0);
}

TEST_F(DataCheck, TheClearingAccountIsReportedFromOneDongOnWithItsSign) {
    struct Case {
        double debit_000;  // a debit of 000 against 411
        double credit_000;
        QString shown;  // empty: no finding
    };
    // The amount shown is debits less credits of 000: a lone credit of 1,500,000 reads -1,500,000,
    // while 2,500,000 on both sides nets to zero and gives no finding. The cases with 1 pin the
    // lower limit on either side.
    const Case cases[] = {
        {0, 0, ""}, {1, 0, "1"}, {0, 1, "-1"}, {0, 1500000, "-1,500,000"}, {2500000, 2500000, ""},
    };
    for (const Case& c : cases) {
        // Each case starts from no vouchers and relies on the entries going with them. A debit of
        // 1 left from the second case would cancel the credit of 1 in the third, and its expected
        // finding would be missed.
        db::exec(conn, "DELETE FROM vouchers");
        std::vector<Line> lines;
        // A Line is debit account, credit account, amount, so 000 comes first here and second in
        // the next line. The first case adds neither and books a voucher without lines.
        if (c.debit_000 > 0) lines.push_back({"000", "4111", c.debit_000});
        if (c.credit_000 > 0) lines.push_back({"111", "000", c.credit_000});
        book(conn, "SDDK", "SDDK1", "2025-01-01", lines);
        const auto issues = data_check::check_opening_balance(conn);
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(issues.empty()) << c.debit_000 << " " << c.credit_000;
            continue;
        }
        // ASSERT stops the test here when the count is wrong, since the lines below index into the
        // list.
        ASSERT_EQ(issues.size(), 1u);
        EXPECT_EQ(issues[0].severity, "warning");
        EXPECT_EQ(issues[0].category, "Số dư đầu kỳ");
        EXPECT_EQ(issues[0].message, "Tài khoản trung gian số dư đầu kỳ (000) chưa cân bằng: chênh lệch " + c.shown +
                                         ". Kiểm tra lại đã nhập đủ số dư đầu kỳ TK/tồn kho/công nợ chưa.");
    }
}

TEST_F(DataCheck, NegativeStockCountsADaysReceiptsBeforeItsIssuesAndReportsTheFirstPointOnly) {
    // Issue entered before the receipt of the same day: the stock timeline
    // guard accepts it, so the check does too.
    const qint64 same_day = item("HH01");
    // Taken in order of entry the stock would be -5 after this move. With the day's receipts first
    // it runs 5, then 0, and HH01 stays out of the findings.
    move(same_day, "2025-02-03", "OUT", 5);
    move(same_day, "2025-02-03", "IN", 5);
    // Below zero on 03/02, again later: one finding, at the first point.
    const qint64 twice = item("HH02");
    // HH02 runs -5, 0, -9. The id of this first move is kept because the message must point to it,
    // not to the later and deeper shortfall.
    const qint64 first_point = move(twice, "2025-02-03", "OUT", 5);
    move(twice, "2025-02-04", "IN", 5);
    move(twice, "2025-02-05", "OUT", 9);
    // Exactly the tolerance is not reported; a thousandth is, signed.
    const qint64 tolerance = item("HH03");
    move(tolerance, "2025-02-03", "OUT", 0.000001);
    const qint64 small = item("HH04");
    const qint64 small_point = move(small, "2025-02-06", "OUT", 0.001);
    // An inactive item is never looked at.
    move(item("HH05", false), "2025-02-03", "OUT", 100);

    const auto issues = data_check::check_negative_stock(conn);
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0].severity, "error");
    EXPECT_EQ(issues[0].category, "Tồn kho âm");
    EXPECT_EQ(issues[0].message, QString("Hàng hóa HH02 - Giấy A4 bị âm kho (-5.00) tại thời điểm 03/02/2025 (dòng "
                                         "phát sinh id=%1).")
                                     .arg(first_point));
    // The quantity is printed with two decimals, so -0.001 appears as -0.00: the sign survives
    // although the digits round away. The comparison with the tolerance therefore has to use the
    // unrounded quantity.
    EXPECT_EQ(issues[1].message, QString("Hàng hóa HH04 - Giấy A4 bị âm kho (-0.00) tại thời điểm 06/02/2025 (dòng "
                                         "phát sinh id=%1).")
                                     .arg(small_point));
}

TEST_F(DataCheck, DuplicateNumbersEmptyVouchersAndCostOverruns) {
    // X001 is shared by a PT and a PC voucher, so numbers are compared across voucher types. Y001
    // is used three times within one type, which makes the reported count differ from a plain
    // "twice".
    book(conn, "PT", "X001", "2025-01-02", {{"111", "131", 10}});
    book(conn, "PC", "X001", "2025-01-03", {{"331", "111", 10}});
    for (int i = 0; i < 3; ++i) book(conn, "PKT", "Y001", "2025-01-04", {{"642", "111", 10}});
    book(conn, "CTNB", "NB001", "2025-01-05", {});                                 // off-balance: never empty
    opening_balance::set_off_balance_opening(conn, "001", 5000000, "2024-12-31");  // nor its opening
    // This voucher has no entries but a stock move points to it, which is enough for it not to be
    // empty. Of the vouchers booked here without lines, PKT009 is the one left to be reported.
    move(item("HH01"), "2025-01-05", "IN", 1, book(conn, "PNK", "PNK001", "2025-01-05", {}));  // stock only
    book(conn, "PKT", "PKT009", "2025-01-06", {});

    // An assembly writes its two issues and its output under one number: one
    // operation. A second operation under that number is a duplicate.
    db::exec(conn,
             "INSERT INTO items (code, name, unit, account_code) VALUES ('LK1', 'Ốc', 'Cái', '152'), "
             "('LK2', 'Vít', 'Cái', '152'), ('SP1', 'Tủ', 'Cái', '155')");
    // The insert above adds three rows and this is the id of the last one, SP1. The two parts are
    // then reached as sp - 2 and sp - 1, so the order of the rows in that statement matters.
    const qint64 sp = db::last_insert_id(conn);
    // The assemblies below issue these parts, so stock must come in first: 10 of each on 02/01,
    // the day before the first assembly. Each receipt gets its own number to keep it out of the
    // duplicates.
    for (const qint64 part : {sp - 2, sp - 1})
        inventory::record_import(conn, part, "2025-01-02", 10, 1000, "111", "PNK-LK" + QString::number(part), "Nhập");
    production::assemble_products(conn, sp, 1, {{sp - 2, 2, 0}, {sp - 1, 3, 0}}, "2025-01-03", "LR0083", "Lắp ráp");
    // Confirms the premise first: three vouchers really share LR0083. Without this, the empty
    // result on the next line could also mean that the assembly used different numbers.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_no = 'LR0083'").toInt(), 3);
    EXPECT_EQ(messages(data_check::check_duplicate_voucher_no(conn)).filter("LR0083").size(), 0);
    // The second assembly is booked under its own number and then renamed with SQL. LR0083 now
    // covers two operations, and the expected message says 2: it counts operations, not the
    // voucher rows, of which the first assembly alone wrote three.
    production::assemble_products(conn, sp, 1, {{sp - 2, 1, 0}}, "2025-01-04", "LR0084", "Lắp ráp");
    db::exec(conn, "UPDATE vouchers SET voucher_no = 'LR0083' WHERE voucher_no = 'LR0084'");

    const QStringList duplicates = messages(data_check::check_duplicate_voucher_no(conn));
    // With the size fixed at three, the contains checks below cover the whole result without
    // depending on its order.
    EXPECT_EQ(duplicates.size(), 3);
    EXPECT_TRUE(duplicates.contains("Số chứng từ 'LR0083' bị trùng (2 chứng từ cùng số)."));
    EXPECT_TRUE(duplicates.contains("Số chứng từ 'X001' bị trùng (2 chứng từ cùng số)."));
    EXPECT_TRUE(duplicates.contains("Số chứng từ 'Y001' bị trùng (3 chứng từ cùng số)."));
    EXPECT_EQ(messages(data_check::check_empty_vouchers(conn)),
              QStringList{"Chứng từ PKT009 (PKT, ngày 06/01/2025) không có định khoản hoặc dòng kho nào."});

    // Cost 1,000,000: cost + 1 passes, cost + 2 does not; disposed never counts.
    auto asset = [&](const char* table, const char* entries, const char* key, const QString& code, double total,
                     bool active) {
        // Table and column names cannot be bound as SQL parameters, so they are put in with arg
        // while the values stay bound. The two tables differ in the name of the months column,
        // hence the choice by table.
        db::exec(conn,
                 QString("INSERT INTO %1 (code, name, original_cost, start_date, %2, active) "
                         "VALUES (?, 'Máy', 1000000, '2024-01-01', 12, ?)")
                     .arg(table, QString(table) == "tools" ? "allocation_months" : "useful_life_months"),
                 {code, active ? 1 : 0});
        const qint64 id = db::last_insert_id(conn);
        // The whole charged amount goes into one period, since the check compares the sum of the
        // entries with the cost.
        db::exec(conn, QString("INSERT INTO %1 (%2, period, amount) VALUES (?, '2024-12', ?)").arg(entries, key),
                 {id, total});
    };
    asset("fixed_assets", "depreciation_entries", "asset_id", "TS1", 1000001, true);
    asset("fixed_assets", "depreciation_entries", "asset_id", "TS2", 1000002, true);
    // Far above its cost of 1,000,000, so TS3 would surely be reported if inactive assets were
    // looked at.
    asset("fixed_assets", "depreciation_entries", "asset_id", "TS3", 5000000, false);
    asset("tools", "tool_allocation_entries", "tool_id", "CC1", 1000002, true);
    const auto overruns = data_check::check_asset_over_depreciation(conn);
    // Two findings remain of four rows: TS1 is within the margin of one dong and TS3 is inactive.
    // Fixed assets come before tools, each with its own category and wording.
    ASSERT_EQ(overruns.size(), 2u);
    EXPECT_EQ(overruns[0].category, "Khấu hao vượt nguyên giá");
    EXPECT_EQ(overruns[0].message, "Tài sản TS2 - Máy: đã khấu hao 1,000,002 vượt quá nguyên giá 1,000,000.");
    EXPECT_EQ(overruns[1].category, "Phân bổ vượt nguyên giá");
    EXPECT_EQ(overruns[1].message, "Công cụ CC1 - Máy: đã phân bổ 1,000,002 vượt quá nguyên giá 1,000,000.");
}

// The 214 openings against what the register says its assets were
// depreciated before the books: an asset registered at cost with that
// amount entered as an opening alone is named, before it is depreciated a
// second time.
TEST_F(DataCheck, ADepreciationOpeningTheRegisterDoesNotAccountForNamesItsAssets) {
    const QString day = opening_balance::opening_date_of(2025);
    // Registered with nothing stated as depreciated earlier, so TS01 is the asset the finding on
    // 214 must name.
    fixed_assets::register_asset(conn, "TS01", "Máy phát điện", 120000000, "2025-01-01", 60);
    // States 30,000,000 over 12 months as depreciated before the books, which agrees with its
    // plan: 300,000,000 / 120 months × 12.
    fixed_assets::register_asset(conn, "TS02", "Xe tải", 300000000, "2025-01-01", 120, {}, {30000000, 12});
    // TS03 also states no earlier depreciation, but it is kept on 2141. It must not be named under
    // 214 or 2143, which shows that assets are matched by their own account.
    fixed_assets::register_asset(conn, "TS03", "Nhà kho", 500000000, "2025-01-01", 240,
                                 {.depreciation_account = "2141"});
    // A credit opening of 42,000,000 against the 30,000,000 stated on TS02 leaves 12,000,000 that
    // belongs to no asset.
    opening_balance::set_account_opening_balance(conn, "214", 0, 42000000, day);
    // No asset is kept on 2143, so its whole 5,000,000 is unaccounted for and the message has no
    // asset to name. The finding on 214 still says 42,000,000: the opening of the sub-account is
    // not added to it.
    opening_balance::set_account_opening_balance(conn, "2143", 0, 5000000, day);
    // Joins severity, category and message into one string, so a single comparison covers all
    // three and the order. It reads the books anew on each call, which lets the test change them
    // in between.
    const auto findings = [&] {
        QStringList out;
        for (const CheckIssue& i : data_check::check_asset_over_depreciation(conn))
            out << i.severity + "|" + i.category + "|" + i.message;
        return out;
    };
    // Shared wording of the error: %1 is the account, %2 its opening, %3 what the register states,
    // %4 the difference and %5 the sentence about the assets concerned.
    const QString unaccounted =
        "error|Khấu hao vượt nguyên giá|TK %1 có số dư đầu kỳ %2 nhưng sổ tài sản chỉ ghi %3 là giá trị đã khấu hao "
        "trước khi dùng chương trình: %4 không thuộc tài sản nào và sẽ bị trích khấu hao thêm lần nữa, làm hao mòn "
        "lũy kế vượt nguyên giá. %5 Hãy khai giá trị và số tháng đã khấu hao trước khi dùng chương trình bằng nút "
        "\"Sửa tài sản đã chọn\".";
    EXPECT_EQ(findings(),
              (QStringList{unaccounted.arg("214", "42,000,000", "30,000,000", "12,000,000",
                                           "Tài sản chưa khai giá trị đã khấu hao trước: TS01 - Máy phát điện."),
                           unaccounted.arg("2143", "5,000,000", "0", "5,000,000",
                                           "Không tài sản nào theo dõi trên TK này còn để trống giá trị đã khấu hao "
                                           "trước.")}));

    // Stated on the asset, the opening is accounted for; a register that
    // carries more than the opening is a warning.
    fixed_assets::set_carried(conn, fixed_assets::Kind::asset,
                              db::scalar(conn, "SELECT id FROM fixed_assets WHERE code = 'TS01'").toLongLong(),
                              {12000000, 6});
    // TS01 now states 12,000,000 over 6 months (120,000,000 / 60 × 6), so the register holds
    // 30,000,000 + 12,000,000 = 42,000,000, equal to the opening of 214. The opening of 2143 has
    // to be taken back as well, because no asset can account for it.
    opening_balance::set_account_opening_balance(conn, "2143", 0, 0, day);
    EXPECT_TRUE(findings().isEmpty()) << findings().join('\n').toStdString();
    // Now the register is ahead by 2,000,000. The finding turns from an error into a warning and
    // asks to check either side, as no amount is left without an asset.
    opening_balance::set_account_opening_balance(conn, "214", 0, 40000000, day);
    EXPECT_EQ(findings(), QStringList{"warning|Khấu hao vượt nguyên giá|TK 214 có số dư đầu kỳ 40,000,000, ít hơn giá "
                                      "trị đã khấu hao trước khi dùng chương trình mà sổ tài sản ghi (42,000,000). "
                                      "Hãy kiểm tra số dư đầu kỳ TK 214 hoặc giá trị đã khai ở tài sản."});
}

// What the program itself posts against the nature of these accounts (the
// closing, voids, adjusting invoices, the cost of sales of returns and
// reductions) is left out.
TEST_F(DataCheck, UnusualPostingsLeaveOutWhatTheProgramPosts) {
    // Posting to 5111 instead of 511 shows that a sub-account is treated like its parent, and the
    // message quotes the account actually posted.
    testing_support::add_account(conn, "5111", "511");
    book(conn, "PKT", "A1", "2025-03-01", {{"5111", "131", 1500}});
    book(conn, "KC", "A2", "2025-03-31", {{"5111", "911", 9000}, {"911", "632", 9000}});
    book(conn, "HBTL", "A3", "2025-03-02", {{"156", "632", 700}});
    book(conn, "PKT", "A4", "2025-03-03", {{"156", "632", 800}});
    // A5 is unusual on both sides, a debit of 711 and a credit of 632 in one line, so it is
    // expected twice below, once for each side.
    book(conn, "PKT", "A5", "2025-03-04", {{"711", "632", 900}});
    // These are the lines of A1 and A4 again, with the same accounts and amounts. Both are
    // reported under PKT and neither under HDH, so the voucher type decides and not the posting.
    book(conn, "HDH", "A6", "2025-03-05", {{"5111", "131", 1500}, {"156", "632", 800}});
    book(conn, "HDBS", "A7", "2025-03-06", {{"511", "131", 300}});
    book(conn, "XTL", "A8", "2025-03-07", {{"331", "632", 50}});
    book(conn, "GGHM", "A9", "2025-03-08", {{"331", "632", 60}});
    const QStringList found = messages(data_check::check_unusual_postings(conn));
    const QString check = " — kiểm tra lại xem có đúng bản chất nghiệp vụ không.";
    // Debits of revenue and income accounts come first, then credits of expense accounts, each
    // group by date. That is why A5 of 04/03 stands before A4 of 03/03.
    EXPECT_EQ(
        found,
        (QStringList{
            "Chứng từ A1 ngày 01/03/2025: ghi Nợ TK doanh thu/thu nhập 5111 (đối ứng Có 131, số tiền 1,500)" + check,
            "Chứng từ A5 ngày 04/03/2025: ghi Nợ TK doanh thu/thu nhập 711 (đối ứng Có 632, số tiền 900)" + check,
            "Chứng từ A4 ngày 03/03/2025: ghi Có TK chi phí 632 (đối ứng Nợ 156, số tiền 800)" + check,
            "Chứng từ A5 ngày 04/03/2025: ghi Có TK chi phí 632 (đối ứng Nợ 711, số tiền 900)" + check,
        }));
}

TEST_F(DataCheck, PurchaseInvoiceFieldsListEightReceiptsThenTheCountOfTheRest) {
    // The loop below books R9 on 11/01 up to R1 on 19/01, all with a number of two spaces, which
    // must count as missing. The expected list runs from R1, the newest, and leaves R9 to the
    // count of the rest.
    const qint64 supplier = partner("NCC1", "Minh Phát");
    // Nine receipts without a number, R1 the newest.
    for (int i = 9; i >= 1; --i)
        receipt(QString("R%1").arg(i), QString("2025-01-%1").arg(20 - i, 2, 10, QChar('0')), supplier, "  ", "C25TAA");
    // S1 fails two tests at once, no supplier and a serial of a single digit, and is listed under
    // both.
    receipt("S1", "2025-01-01", std::nullopt, "001", "1");
    // Blanks around the serial are ignored, so " 7 " is a single digit. S3 with "01" has two
    // digits and S4 has no serial at all; neither is suspicious.
    receipt("S2", "2025-01-01", supplier, "002", " 7 ");
    receipt("S3", "2025-01-01", supplier, "003", "01");
    receipt("S4", "2025-01-01", supplier, "004", std::nullopt);
    const auto issues = data_check::check_purchase_invoice_fields(conn);
    EXPECT_EQ(messages(issues),
              (QStringList{"Phiếu nhập mua chưa chọn nhà cung cấp: 1 phiếu (S1). Mở phiếu và chọn nhà cung cấp.",
                           "Phiếu nhập mua chưa có số hóa đơn: 9 phiếu (R1, R2, R3, R4, R5, R6, R7, R8 ... (+1)). Bổ "
                           "sung số hóa đơn để đối chiếu/kê khai.",
                           "Phiếu nhập mua có ký hiệu hóa đơn đáng ngờ (chỉ 1 chữ số): 2 phiếu (S1, S2). Có thể là mẫu "
                           "số bị đọc nhầm - dùng 'Sửa phiếu nhập cũ từ file XML' ở màn hình Đối chiếu hóa đơn điện "
                           "tử."}));
    EXPECT_EQ(issues[0].severity, "warning");
    EXPECT_EQ(issues[0].category, "Hóa đơn mua vào");

    // With exactly eight receipts left, all are named and the "... (+1)" must disappear.
    db::exec(conn, "DELETE FROM vouchers WHERE voucher_no = 'R9'");
    EXPECT_TRUE(messages(data_check::check_purchase_invoice_fields(conn))
                    .contains("Phiếu nhập mua chưa có số hóa đơn: 8 phiếu (R1, R2, R3, R4, R5, R6, R7, R8). Bổ sung số "
                              "hóa đơn để đối chiếu/kê khai."));
}

TEST_F(DataCheck, DuplicatePurchaseInvoicesInBothPasses) {
    const qint64 a = partner("NCC1", "Minh Phát");
    const qint64 b = partner("NCC2", "An Bình");
    // One set of receipts with the findings expected from both passes. Pass one gives errors for
    // the same supplier, number and serial; pass two gives warnings for the same number and total
    // where supplier or serial differ.
    struct Case {
        const char* name;
        std::vector<std::tuple<QString, std::optional<qint64>, QString, QString, double>>
            receipts;          // no, supplier, invoice, serial, total
        QStringList expected;  // "E:" pass one, "W:" pass two
    };
    // Pass one ignores the total: P1 at 1000 and P2 at 2000 are still one invoice. Leading zeros
    // are cut before comparing, so "000" and "0" both become empty and form a group printed
    // without a number, whereas a number of blanks is skipped. Pass two leaves out a group that
    // pass one has named in full, but in the mixed case P3 is new, so it lists all three receipts.
    const Case cases[] = {
        {"leading zeros are one number",
         {{"P1", a, "00123", "C25TAA", 1000}, {"P2", a, "123", "C25TAA", 2000}},
         {"E:Hóa đơn số 123 (ký hiệu C25TAA) bị nhập 2 lần: P1, P2."}},
        {"receipts without supplier form one group",
         {{"P1", std::nullopt, "55", "", 1000}, {"P2", std::nullopt, "55", "", 3000}},
         {"E:Hóa đơn số 55 (ký hiệu trống) bị nhập 2 lần: P1, P2."}},
        {"same number and total, other supplier",
         {{"P1", a, "77", "C25TAA", 1250000}, {"P2", b, "77", "C25TAA", 1250000}},
         {"W:Hóa đơn số 77 cùng số tiền 1,250,000 xuất hiện ở 2 phiếu (P1, P2) nhưng khác nhà cung cấp/ký hiệu - có "
          "thể nhập trùng."}},
        {"serials differing in case are two invoices",
         {{"P1", a, "78", "c25taa", 500}, {"P2", a, "78", "C25TAA", 500}},
         {"W:Hóa đơn số 78 cùng số tiền 500 xuất hiện ở 2 phiếu (P1, P2) nhưng khác nhà cung cấp/ký hiệu - có thể "
          "nhập trùng."}},
        {"other total and supplier: nothing", {{"P1", a, "79", "X", 500}, {"P2", b, "79", "X", 600}}, {}},
        {"a group already named is not repeated",
         {{"P1", a, "80", "X", 500}, {"P2", a, "80", "X", 500}},
         {"E:Hóa đơn số 80 (ký hiệu X) bị nhập 2 lần: P1, P2."}},
        {"a mixed group names all its receipts",
         {{"P1", a, "81", "X", 500}, {"P2", a, "81", "X", 500}, {"P3", b, "81", "X", 500}},
         {"E:Hóa đơn số 81 (ký hiệu X) bị nhập 2 lần: P1, P2.",
          "W:Hóa đơn số 81 cùng số tiền 500 xuất hiện ở 3 phiếu (P1, P2, P3) nhưng khác nhà cung cấp/ký hiệu - có thể "
          "nhập trùng."}},
        {"numbers of zeros only",
         {{"P1", a, "000", "X", 0}, {"P2", a, "0", "X", 0}},
         {"E:Hóa đơn số  (ký hiệu X) bị nhập 2 lần: P1, P2."}},
        {"blank numbers are skipped", {{"P1", a, "  ", "X", 500}, {"P2", a, "  ", "X", 500}}, {}},
    };
    for (const Case& c : cases) {
        // The cases reuse the numbers P1 to P3, so receipts of the case before would form groups
        // with the new ones.
        db::exec(conn, "DELETE FROM vouchers");
        for (const auto& [no, supplier, invoice, serial, total] : c.receipts)
            receipt(no, "2025-02-01", supplier, invoice, serial, total);
        QStringList got;
        for (const CheckIssue& i : data_check::check_duplicate_purchase_invoices(conn)) {
            EXPECT_EQ(i.category, "Hóa đơn mua vào");
            // Turns the severity into the short prefix used in the table. A severity other than
            // these two becomes "?:", which matches no expected text and so fails the comparison.
            got << (i.severity == "error" ? "E:" : i.severity == "warning" ? "W:" : "?:") + i.message;
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST_F(DataCheck, DebtBalancesOnTheWrongSideBeyondOneDong) {
    // Sub-accounts for both sides, used to check that their balances count towards 131 and 331:
    // the messages name the parent account although T2 and T4 post below it.
    testing_support::add_account(conn, "1311", "131");
    testing_support::add_account(conn, "3311", "331");
    const qint64 one = partner("KH1", "Khách Một");
    const qint64 two = partner("KH2", "Khách Hai");
    const qint64 both = partner("KH3", "Hai Chiều");
    book(conn, "PT", "T1", "2025-01-05", {{"111", "131", 1}}, one);      // -1: nothing
    book(conn, "PT", "T2", "2025-01-05", {{"111", "1311", 2}}, two);     // -2 on a sub-account
    // A receivable of -1,500 here and a payable of -300 from T4 belong to the same partner. They
    // are two findings and are not set off against each other.
    book(conn, "PT", "T3", "2025-01-05", {{"111", "131", 1500}}, both);  // both ways wrong
    book(conn, "PC", "T4", "2025-01-06", {{"3311", "111", 300}}, both);
    // Debit and credit fall on the same account and partner, so the balance must stay at -1,500.
    // Counting just the debit would give -600, just the credit -2,400.
    book(conn, "PKT", "T5", "2025-01-06", {{"131", "131", 900}}, both);  // adds and takes the same
    const auto issues = data_check::check_abnormal_debt_balances(conn);
    EXPECT_EQ(messages(issues),
              (QStringList{"'Khách Hai': Phải thu (131) đang dư CÓ 2 - kiểm tra thu thừa/chưa bù trừ.",
                           "'Hai Chiều': Phải thu (131) đang dư CÓ 1,500 - kiểm tra thu thừa/chưa bù trừ.",
                           "'Hai Chiều': Phải trả (331) đang dư NỢ 300 - kiểm tra trả thừa/chưa bù trừ."}));
    for (const CheckIssue& i : issues) EXPECT_EQ(i.category, data_check::CATEGORY_DEBT);
}

TEST_F(DataCheck, RunChecksKeepsTheOrderOfTheChecksAndTheSummaryCountsBySeverity) {
    book(conn, "PKT", "E1", "2025-01-06", {});                                      // info: empty
    // Moved without a warehouse, so the check by warehouse adds no second finding in the same
    // category.
    move(item("HH01"), "2025-01-07", "OUT", 1);                                     // error: stock
    book(conn, "SDDK", "O1", "2025-01-01", {{"111", "000", 10}});                   // warning: opening
    book(conn, "PT", "D1", "2025-01-08", {{"111", "131", 50}}, partner("K", "K"));  // warning: debt
    const auto issues = data_check::run_checks(conn);
    QStringList categories;
    for (const CheckIssue& i : issues) categories << i.category;
    // The vouchers were entered in another order and the severities here run warning, error, info,
    // warning. The list therefore follows neither entry nor severity but the sequence of the
    // checks.
    EXPECT_EQ(categories, (QStringList{"Số dư đầu kỳ", "Tồn kho âm", "Chứng từ rỗng", "Công nợ"}));
    EXPECT_EQ(data_check::summary(issues), "Tìm thấy 4 mục: 1 lỗi, 2 cảnh báo, 1 thông tin.");
    // A severity that is none of the three known ones still counts in the total of 2 but in none
    // of the parts, so the parts need not add up to the total.
    EXPECT_EQ(data_check::summary({{"error", "x", "y"}, {"note", "x", "y"}}),
              "Tìm thấy 2 mục: 1 lỗi, 0 cảnh báo, 0 thông tin.");
}

// Each warehouse that ends a day below nothing is named with its item and
// that day, once per item and warehouse, though the item's total stays
// above it; a day's receipts count before its issues.
TEST_F(DataCheck, EveryShortWarehouseIsNamedWithItsItemAndDay) {
    // Adds a move and then assigns its warehouse by code. The call to `move` is an argument of the
    // update, so the row exists before the statement runs.
    const auto place = [this](qint64 item_id, const QString& date, const QString& type, double qty,
                              const QString& warehouse) {
        db::exec(conn,
                 "UPDATE inventory_moves SET warehouse_id = (SELECT id FROM warehouses WHERE code = ?) WHERE id = ?",
                 {warehouse, move(item_id, date, type, qty)});
    };
    const qint64 a = item("A1");
    // The item as a whole ends the days at 10, 10, 2 and 1, never below zero, so the check on the
    // item total has nothing to say about A1. The shortfalls show up only per warehouse.
    place(a, "2025-02-01", "IN", 5, "KHO001");
    place(a, "2025-02-01", "IN", 5, "KHO003");
    // KHO001 goes from 5 to -2 on this day and to -3 on 05/02. The expected message gives -2.00
    // and 03/02, so the later, deeper shortfall does not replace the first.
    place(a, "2025-02-03", "OUT", 7, "KHO001");  // KHO001 at -2, the item at 10
    place(a, "2025-02-03", "IN", 7, "KHO002");
    place(a, "2025-02-04", "OUT", 8, "KHO002");  // KHO002 at -1
    place(a, "2025-02-05", "OUT", 1, "KHO001");  // KHO001 again: its first day alone
    const qint64 b = item("B1");
    place(b, "2025-02-03", "OUT", 3, "KHO003");  // out and in the same day
    place(b, "2025-02-03", "IN", 3, "KHO003");
    place(b, "2025-02-04", "OUT", 0.000001, "KHO003");           // the tolerance
    place(item("C1", false), "2025-02-03", "OUT", 9, "KHO001");  // an inactive item
    move(item("D1"), "2025-02-03", "OUT", 1);                    // no warehouse: the item's check names it

    const auto issues = data_check::check_negative_warehouse_stock(conn);
    // The advice that ends each of these messages, kept apart so that the expected texts below
    // show what differs.
    const QString way_round(
        " Hãy sửa kho xuất của các phiếu xuất liên quan sang kho có hàng, hoặc lập phiếu điều "
        "chuyển hàng vào kho này từ ngày đó trở về trước.");
    EXPECT_EQ(
        messages(issues),
        (QStringList{"Kho KHO001 - Kho Hàng hóa bị âm hàng A1 - Giấy A4 (-2.00) vào cuối ngày 03/02/2025." + way_round,
                     "Kho KHO002 - Kho Nguyên Vật Liệu bị âm hàng A1 - Giấy A4 (-1.00) vào cuối ngày "
                     "04/02/2025." +
                         way_round}));
    for (const CheckIssue& i : issues) {
        EXPECT_EQ(i.severity, "error");
        EXPECT_EQ(i.category, "Tồn kho âm");
    }
    // The two checks complement each other: A1 is short in two warehouses but not in total, and D1
    // is short in total but belongs to no warehouse, so each is named by one check.
    EXPECT_EQ(data_check::check_negative_stock(conn).size(), 1u);  // D1 alone
}

// A later purchase cost tied to its receipt is sound; one whose ties to the
// receipts are gone (a branch file of an earlier release carried none) is
// named: its receipts could go with the cost left on the goods.
TEST_F(DataCheck, ALaterPurchaseCostWithoutItsReceiptIsNamed) {
    db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES ('HH01', 'Gạo', 'kg', '156')");
    const qint64 rice = db::last_insert_id(conn);
    const qint64 receipt = inventory::record_import(conn, rice, "2025-03-01", 10, 100000, "111", "PNK1", "Nhập");
    inventory::register_warehouse(conn, "K2", "Kho hai");
    // Leaves 6 in the default warehouse and 4 in K2 before the cost arrives, so the allocation is
    // checked on goods that have partly moved on from where they were received.
    inventory::warehouse_transfer(conn, rice, "2025-03-02", 4, inventory::default_warehouse_id(conn),
                                  db::scalar(conn, "SELECT id FROM warehouses WHERE code='K2'").toLongLong(), "PXDC1",
                                  "Chuyển");
    // The later cost is booked on its own voucher, PCPM1, four days after the receipt, and linked
    // to it through purchase_cost_allocations.
    trading_vouchers::allocate_purchase_cost(conn, receipt, 700000, "111", "2025-03-05", "PCPM1", "Vận chuyển");
    EXPECT_TRUE(data_check::check_purchase_cost_links(conn).empty());
    // Neither the transfer nor the later cost may leave a warehouse below zero by the other
    // check's count.
    EXPECT_TRUE(data_check::check_negative_warehouse_stock(conn).empty());

    // Removes just the links. The voucher PCPM1 and the cost it put on the goods stay, which is
    // the state the check has to recognise.
    db::exec(conn, "DELETE FROM purchase_cost_allocations");
    const auto issues = data_check::check_purchase_cost_links(conn);
    EXPECT_EQ(messages(issues),
              QStringList{"Phiếu phân bổ chi phí mua hàng PCPM1 ngày 05/03/2025 không ghi phân bổ vào phiếu nhập nào: "
                          "phiếu nhập có thể bị xóa, sửa hoặc hủy mà chi phí vẫn nằm lại trên hàng tồn kho. Hãy xóa "
                          "phiếu này rồi phân bổ lại chi phí từ phiếu nhập."});
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].severity, "error");
    EXPECT_EQ(issues[0].category, "Chi phí mua hàng");
}

}  // namespace
