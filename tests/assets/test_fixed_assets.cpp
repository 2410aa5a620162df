// The asset and tool registers: registration and correction, the monthly
// depreciation and allocation, disposal, and what deleting their vouchers
// undoes.
#include "assets/fixed_assets.h"
#include "core/db_voucher_delete.h"
#include "ledger/closing.h"
#include "ledger/financial_statements.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/opening_balance.h"
#include "ledger/voucher_approval.h"
#include "reports/asset_reports.h"
#include "stock/stock_guard.h"
#include "support.h"

#include <QDate>

#include <cmath>
#include <map>
#include <tuple>

namespace {

using fixed_assets::Kind;
using testing_support::refusal_message;

// Runs the registers for assets and tools against a real database, mostly through the functions
// that take a Kind, so that one test body covers both. The helpers follow the life of an item: add
// registers it, run_month previews a month and posts exactly those rows, and lines_of reads the
// journal lines that came out. A test of a refusal takes books() before the call and compares it
// afterwards. Where one posting blocks another, tests delete them in the order the rules demand,
// the disposal before the month it wrote off.
class FixedAssets : public testing_support::DbTest {
protected:
    // Voucher numbers take the year and month of today's date, so a fixed clock is what makes
    // numbers such as KH2604001 predictable.
    void SetUp() override { app_clock::set_today(QDate(2026, 4, 2)); }
    // The period-end hooks a test installs are the process's: put back the
    // neutral answer for the tests that follow.
    void TearDown() override {
        closing::install_depreciation_preview({});
        closing::install_tool_allocation_preview({});
    }

    // Assets and tools are numbered in tables of their own, so an id means something only together
    // with its kind.
    qint64 id_of(Kind kind, const QString& code) {
        return db::scalar(conn,
                          kind == Kind::asset ? "SELECT id FROM fixed_assets WHERE code = ?"
                                              : "SELECT id FROM tools WHERE code = ?",
                          {code})
            .toLongLong();
    }
    // The name is built from the code, for example "Tài sản TS2", and some tests check it. The
    // account defaults to 6422, as in the registration functions.
    void add(Kind kind, const QString& code, double cost, int months, const QString& start = "2024-01-10",
             const QString& expense = "6422") {
        if (kind == Kind::asset)
            fixed_assets::register_asset(conn, code, "Tài sản " + code, cost, start, months,
                                         {.expense_account = expense});
        else
            fixed_assets::register_tool(conn, code, "Công cụ " + code, cost, start, months,
                                        {.expense_account = expense});
    }
    // Previews and posts the month; the amounts previewed, by code.
    std::vector<std::pair<QString, double>> run_month(Kind kind, const QString& period) {
        // The rows posted are the very ones previewed, as on the screen. When nothing is due, the
        // list is empty, post writes no voucher, and the caller gets an empty result.
        const auto rows = fixed_assets::preview(conn, kind, period);
        std::vector<std::pair<QString, double>> out;
        for (const auto& r : rows) out.emplace_back(r.row.text("code"), r.amount);
        fixed_assets::post(conn, kind, period, rows);
        return out;
    }
    // Reads any single integer, not just a count; one test uses it to fetch a voucher id.
    qint64 count(const QString& sql, const db::Params& p = {}) { return db::scalar(conn, sql, p).toLongLong(); }
    // The voucher's journal lines, in order, as (debit, credit, amount, note).
    using Line = std::tuple<QString, QString, double, QString>;
    // Sorted by id, so the lines come in the order they were written and an expected list can be
    // compared directly. Amounts compare exactly because they are whole dong.
    std::vector<Line> lines_of(qint64 voucher_id) {
        std::vector<Line> out;
        for (const db::Row& r :
             db::query(conn, "SELECT * FROM journal_lines WHERE voucher_id = ? ORDER BY id", {voucher_id}))
            out.emplace_back(r.text("debit_account"), r.text("credit_account"), r.real("amount"), r.text("note"));
        return out;
    }
    // Vouchers, lines, entries and the registers as text, to show that a
    // refusal or a failure wrote nothing.
    QStringList books() {
        // The disposal columns are included next to the entries, so a disposal that marked the
        // item but failed on its voucher would show as a difference.
        QStringList out;
        for (const char* sql :
             {"SELECT id, voucher_no, voucher_type FROM vouchers", "SELECT voucher_id, amount FROM journal_lines",
              "SELECT asset_id, period, amount FROM depreciation_entries",
              "SELECT tool_id, period, amount FROM tool_allocation_entries",
              "SELECT code, name, active, disposal_date, disposal_reason, disposal_voucher_id FROM fixed_assets",
              "SELECT code, name, active, disposal_date, disposal_reason, disposal_voucher_id FROM tools"})
            for (const db::Row& r : db::query(conn, sql)) {
                // Cells become text, so a NULL and an empty string look the same here. A test that
                // cares about the difference queries the column itself.
                QStringList cells;
                for (int i = 0; i < r.size(); ++i) cells << r[i].toString();
                out << cells.join('|');
            }
        return out;
    }
};

// Assets come first. The test with carried items relies on that order when it lists what each
// month charged.
const Kind BOTH[] = {Kind::asset, Kind::tool};

// ================================================================ registers

TEST_F(FixedAssets, RegistrationStoresDefaultsAndRefusesATakenCode) {
    // Registered without options, so that the accounts read back below are the defaults: 211, 214
    // and 6422 for an asset, 242 and 6422 for a tool.
    fixed_assets::register_asset(conn, "TS001", "Máy tiện", 12500000, "2024-03-15", 36);
    fixed_assets::register_tool(conn, "CC001", "Bàn ghế", 6000000, "2024-03-15", 12);
    const auto asset = db::query_one(conn, "SELECT * FROM fixed_assets WHERE code = 'TS001'");
    EXPECT_EQ(asset->text("asset_account"), "211");
    EXPECT_EQ(asset->text("depreciation_account"), "214");
    EXPECT_EQ(asset->text("expense_account"), "6422");
    // A department left out is stored as a value and not as NULL; the optional would otherwise be
    // empty.
    EXPECT_EQ(asset->opt_text("department"), QString(""));
    EXPECT_EQ(asset->integer("active"), 1);
    const auto tool = db::query_one(conn, "SELECT * FROM tools WHERE code = 'CC001'");
    EXPECT_EQ(tool->text("tool_account"), "242");
    EXPECT_EQ(tool->text("expense_account"), "6422");
    EXPECT_EQ(tool->integer("allocation_months"), 12);

    // The code is compared as exact text, disposed items included.
    db::exec(conn, "UPDATE fixed_assets SET active = 0");
    // The asset has just been put out of use, yet its code stays taken.
    EXPECT_EQ(refusal_message([&] { add(Kind::asset, "TS001", 1, 1); }), "Mã tài sản 'TS001' đã tồn tại.");
    EXPECT_EQ(refusal_message([&] { add(Kind::tool, "CC001", 1, 1); }), "Mã công cụ 'CC001' đã tồn tại.");
    // Letter case and a leading space both count, so neither of these two is the same code as
    // TS001.
    EXPECT_NO_THROW(add(Kind::asset, "ts001", 1, 1));
    EXPECT_NO_THROW(add(Kind::asset, " TS001", 1, 1));
    // TS001, ts001 and the one with a leading space; the refused registration added no row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM fixed_assets"), 3);
}

TEST_F(FixedAssets, TheFullEditStopsOnceSomethingIsPostedAndComesBackWithTheVoucherGone) {
    // The asset's message comes first and the tool's second. Each names the period 02/2024 next to
    // a voucher number with 2604, because the number follows the fixed clock and not the month
    // posted.
    const QString refused[] = {
        "Tài sản đã được trích khấu hao, chỉ có thể sửa Tên tài sản và Bộ phận sử dụng. Không thể sửa nguyên giá, "
        "ngày bắt đầu, số tháng khấu hao hoặc TK chi phí. Muốn sửa nguyên giá, ngày bắt đầu, số tháng khấu hao hoặc "
        "TK chi phí phải xóa mọi chứng từ khấu hao của tài sản, từ kỳ đầu tiên: kỳ 02/2024 (chứng từ KH2604001). Mỗi "
        "kỳ được xóa ở Tài sản, công cụ, chi phí > Chứng từ phân bổ > Khấu hao TSCĐ: chọn kỳ rồi bấm \"Xóa chứng từ "
        "khấu hao kỳ này\". "
        "Mỗi chứng từ khấu hao gồm khấu hao của mọi tài sản trong kỳ, nên xóa chúng cũng bỏ khấu hao các tài sản "
        "khác của các kỳ đó; sau khi sửa, hãy trích lại khấu hao các kỳ đó.",
        "Công cụ đã được phân bổ, chỉ có thể sửa Tên và Bộ phận sử dụng. Không thể sửa nguyên giá, ngày bắt đầu, số "
        "tháng phân bổ hoặc TK chi phí. Muốn sửa nguyên giá, ngày bắt đầu, số tháng phân bổ hoặc TK chi phí phải xóa "
        "mọi chứng từ phân bổ của công cụ, từ kỳ đầu tiên: kỳ 02/2024 (chứng từ PBCC2604001). Mỗi kỳ được xóa ở Tài "
        "sản, "
        "công cụ, chi phí > Chứng từ phân bổ > Phân bổ CCDC: chọn kỳ rồi bấm \"Xóa chứng từ phân bổ kỳ này\". Mỗi "
        "chứng từ phân bổ "
        "gồm phân bổ của mọi công cụ trong kỳ, nên xóa chúng cũng bỏ phân bổ các công cụ khác của các kỳ đó; sau khi "
        "sửa, hãy phân bổ lại các kỳ đó."};
    for (const Kind kind : BOTH) {
        SCOPED_TRACE(static_cast<int>(kind));
        const QString table = kind == Kind::asset ? "fixed_assets" : "tools";
        add(kind, "X1", 1200, 12, "2024-01-10");
        const qint64 id = id_of(kind, "X1");
        // The two tables name their months column differently, so the name is asked for by kind.
        const QString months = fixed_assets::months_column(kind);

        // Nothing is posted yet, so cost, start, months and account can change together with the
        // name. The month posted below then charges 2,400 / 24 = 100.
        fixed_assets::update_item(conn, kind, id, "Tên mới", "Kế toán", 2400, "2024-02-01", 24, "6421");
        const QString read = "SELECT * FROM " + table + " WHERE id = ?";
        auto row = db::query_one(conn, read, {id});
        EXPECT_EQ(row->text("name"), "Tên mới");
        EXPECT_EQ(row->text("department"), "Kế toán");
        EXPECT_EQ(row->real("original_cost"), 2400);
        EXPECT_EQ(row->text("start_date"), "2024-02-01");
        EXPECT_EQ(row->integer(months), 24);
        EXPECT_EQ(row->text("expense_account"), "6421");
        // The full edit leaves the account that holds the cost as it was registered.
        EXPECT_EQ(row->text(kind == Kind::asset ? "asset_account" : "tool_account"),
                  kind == Kind::asset ? "211" : "242");

        // The result is dereferenced straight away: the item starts on 01/02, so February has a
        // row and post returns a voucher.
        const qint64 voucher = *fixed_assets::post(conn, kind, "2024-02", fixed_assets::preview(conn, kind, "2024-02"));
        EXPECT_EQ(fixed_assets::accumulated(conn, kind, id), 100);
        const QStringList before = books();
        // One posted month is enough to close the full edit. The refusal covers the name passed
        // with it as well, since nothing of the call is stored.
        EXPECT_EQ(
            refusal_message([&] { fixed_assets::update_item(conn, kind, id, "B", "", 1, "2024-01-01", 1, "154"); }),
            refused[kind == Kind::asset ? 0 : 1]);
        EXPECT_EQ(books(), before);
        // Name and department always change, also once disposed of.
        const auto disposal = fixed_assets::dispose(conn, kind, id, "2024-03-01", std::nullopt, "TL1", "");
        // The narrow edit takes only name and department, and it does not ask whether the item is
        // posted or still in use.
        fixed_assets::update_basic_info(conn, kind, id, "Tên khác", "");
        row = db::query_one(conn, read, {id});
        EXPECT_EQ(row->text("name"), "Tên khác");
        EXPECT_EQ(row->integer("active"), 0);

        // The disposal wrote off what the month posted: it goes first.
        EXPECT_EQ(refusal_message([&] { stock_guard::delete_voucher(conn, voucher); }),
                  kind == Kind::asset
                      ? "Tài sản X1 của chứng từ này đã được thanh lý (chứng từ TL1); hãy xóa chứng từ thanh lý đó "
                        "trước (Tài sản, công cụ, chi phí > Sửa tài sản: chọn X1 ở \"Tài sản đã thanh lý\" rồi bấm "
                        "\"Xóa chứng từ thanh lý\")."
                      : "Công cụ X1 của chứng từ này đã được thanh lý (chứng từ TL1); hãy xóa chứng từ thanh lý đó "
                        "trước (Tài sản, công cụ, chi phí > Sửa công cụ, chi phí: chọn X1 ở \"Công cụ đã thanh lý\" "
                        "rồi bấm \"Xóa chứng từ thanh lý\").");
        // The order matters: with the disposal gone, the item is in use again and the month's
        // voucher can be deleted.
        stock_guard::delete_voucher(conn, disposal.voucher_id);
        stock_guard::delete_voucher(conn, voucher);
        EXPECT_EQ(fixed_assets::accumulated(conn, kind, id), 0);
        // The edit refused earlier now passes, so the lock depends on the entries that exist now
        // and not on a mark left by the first posting.
        EXPECT_NO_THROW(fixed_assets::update_item(conn, kind, id, "C", "", 1, "2024-01-01", 1, "154"));
        // An id that names nothing changes nothing and is no error.
        EXPECT_NO_THROW(fixed_assets::update_item(conn, kind, 98765, "D", "", 1, "2024-01-01", 1, "154"));
        // An unknown id has no entries to add up, so the sum is 0 and not an error.
        EXPECT_EQ(fixed_assets::accumulated(conn, kind, 98765), 0);
    }
}

// ================================================================ monthly installments

TEST_F(FixedAssets, InstallmentsAreWholeDongAndTheLastTakesTheRest) {
    // The expected installments are listed in month order, one per month that is charged.
    struct Case {
        double cost;
        int months;
        std::vector<double> installments;
    };
    // A half dong goes to the even side: 1,000,001 / 2 = 500,000.5 gives 500,000, and 1,000,003 /
    // 2 = 500,001.5 gives 500,002. The last month takes what is left, 500,001 in both. For
    // 10,000,000 over 3, two months of 3,333,333 leave 3,333,334.
    const Case cases[] = {
        {1000001, 2, {500000, 500001}},
        {1000003, 2, {500002, 500001}},
        {10000000, 3, {3333333, 3333333, 3333334}},
        {1000000.4, 1, {1000000}},  // the 0.4 left is never proposed
        {12000000, 12, std::vector<double>(12, 1000000)},
    };
    const QDate first(2025, 1, 1);
    for (const Kind kind : BOTH) {
        int n = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(QString("%1 over %2, kind %3").arg(c.cost).arg(c.months).arg(int(kind)).toStdString());
            // Items of earlier cases are put out of use, because run_month returns the
            // installments of whatever is still due and they would mix with this case's.
            db::exec(conn, "UPDATE fixed_assets SET active = 0");
            db::exec(conn, "UPDATE tools SET active = 0");
            // A code stays taken after the item is out of use, so each case needs a new one. The
            // count starts again for the tools, whose codes are checked separately.
            const QString code = QString("K%1").arg(++n);
            add(kind, code, c.cost, c.months, "2025-01-20");
            std::vector<double> got;
            // Runs two months beyond the item's life, so that an installment too many would end up
            // in the list.
            for (int m = 0; m < c.months + 2; ++m)
                for (const auto& [shown, amount] : run_month(kind, first.addMonths(m).toString("yyyy-MM")))
                    got.push_back(amount);
            EXPECT_EQ(got, c.installments);
        }
    }
    // The rule alone: a share never above what remains, nothing without months.
    EXPECT_EQ(fixed_assets::_installment(1200, 12, 3, 50), 50);
    // With zero months the answer is 0, although 1,200 remains; no share can be worked out.
    EXPECT_EQ(fixed_assets::_installment(1200, 0, 0, 1200), 0);
}

TEST_F(FixedAssets, ThePreviewTakesTheItemsDueInTheMonthByCode) {
    // Registered out of code order, so that the order of the preview is seen to come from the
    // code.
    add(Kind::asset, "TS2", 1200, 12, "2024-03-15");
    add(Kind::asset, "TS10", 2400, 12, "2024-01-31");
    add(Kind::asset, "TS3", 1200, 0, "2024-01-01");  // no months: never proposed
    add(Kind::asset, "TS4", 1200, 12, "2024-01-01");
    // TS4 would be due from January on; being out of use is the one thing that keeps it out.
    db::exec(conn, "UPDATE fixed_assets SET active = 0 WHERE code = 'TS4'");
    // Makes a new preview at each call, so it shows what the postings and deletions in between
    // have changed.
    const auto codes = [&](const QString& period) {
        QStringList out;
        for (const auto& r : fixed_assets::preview_depreciation(conn, period)) out << r.row.text("code");
        return out;
    };
    EXPECT_EQ(codes("2024-02"), QStringList{"TS10"});
    // Codes sort as text, which puts TS10 before TS2.
    EXPECT_EQ(codes("2024-03"), (QStringList{"TS10", "TS2"}));  // a start on the 15th takes the whole month
    const auto march = fixed_assets::preview_depreciation(conn, "2024-03");
    // 1,200 / 12 = 100, with no part taken off for the days before the 15th.
    EXPECT_EQ(march[1].amount, 100);
    EXPECT_EQ(march[1].row.text("name"), "Tài sản TS2");

    // No catch-up: one installment for the month; a month posted is not proposed again.
    const qint64 voucher = *fixed_assets::post_depreciation(conn, "2024-03", march);
    // March is closed for both items by their entries. February is still open for TS10, since each
    // month is judged by its own entries and not by the latest one posted.
    EXPECT_TRUE(codes("2024-03").isEmpty());
    EXPECT_EQ(codes("2024-02"), QStringList{"TS10"});
    // Deleting the voucher takes its entries with it, which is what makes March due again.
    stock_guard::delete_voucher(conn, voucher);
    EXPECT_EQ(codes("2024-03"), (QStringList{"TS10", "TS2"}));
    // The month needs two digits; a loose form is refused, not read as March.
    EXPECT_EQ(refusal_message([&] { fixed_assets::preview_depreciation(conn, "2024-3"); }),
              "Kỳ '2024-3' không hợp lệ.");
}

TEST_F(FixedAssets, AMonthPostsOneVoucherWithALinePerPairOfAccounts) {
    // The monthly shares are 100,000, 200,000 and 300,000. TS001 and TS003 share the pair 6422 and
    // 214, so their amounts join into one line of 400,000, while TS002 keeps a line of 200,000.
    add(Kind::asset, "TS001", 1200000, 12, "2024-01-05", "6422");
    add(Kind::asset, "TS002", 2400000, 12, "2024-01-05", "6421");
    add(Kind::asset, "TS003", 3600000, 12, "2024-01-05", "6422");
    add(Kind::tool, "CC001", 600000, 6, "2024-01-05", "154");
    // Lines are expected per pair of accounts and entries per item, so the two lists can differ in
    // length: two lines but three entries for the assets.
    struct Case {
        Kind kind;
        const char* period;
        const char* date;
        const char* type;
        const char* description;
        std::vector<Line> lines;
        std::vector<double> entries;
    };
    // The voucher is dated on the last day of the month, 29 February in the leap year 2024. The
    // tool's six months from 01/2024 are long past in December, yet it is charged its 100,000,
    // because what remains decides and not the calendar.
    const Case cases[] = {
        {Kind::asset,
         "2024-02",
         "2024-02-29",
         "KH",
         "Trích khấu hao TSCĐ kỳ 2024-02",
         {{"6422", "214", 400000, "Khấu hao TSCĐ kỳ 2024-02"}, {"6421", "214", 200000, "Khấu hao TSCĐ kỳ 2024-02"}},
         {100000, 200000, 300000}},
        {Kind::tool,
         "2024-12",
         "2024-12-31",
         "PBCC",
         "Phân bổ công cụ, dụng cụ kỳ 2024-12",
         {{"154", "242", 100000, "Phân bổ CCDC kỳ 2024-12"}},
         {100000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Posted from a preview made at once, and each kind has something due in its period, so
        // the result holds a voucher id.
        const qint64 id = *fixed_assets::post(conn, c.kind, c.period, fixed_assets::preview(conn, c.kind, c.period));
        const auto voucher = db::query_one(conn, "SELECT * FROM vouchers WHERE id = ?", {id});
        EXPECT_EQ(voucher->text("voucher_date"), c.date);
        EXPECT_EQ(voucher->text("voucher_type"), c.type);
        EXPECT_EQ(voucher->text("voucher_no"), QString(c.type) + "2604001");  // today's month, not the period's
        EXPECT_EQ(voucher->text("description"), QString::fromUtf8(c.description));
        // The pairs come in the order in which the items, sorted by code, first use them: TS001
        // brings 6422 before TS002 brings 6421.
        EXPECT_EQ(lines_of(id), c.lines);
        const QString entries =
            c.kind == Kind::asset
                ? "SELECT amount FROM depreciation_entries WHERE voucher_id = ? AND period = ? ORDER BY id"
                : "SELECT amount FROM tool_allocation_entries WHERE voucher_id = ? AND period = ? ORDER BY id";
        // The entries keep each item's own amount, which the joined journal line no longer shows.
        std::vector<double> got;
        for (const db::Row& r : db::query(conn, entries, {id, c.period})) got.push_back(r.real("amount"));
        EXPECT_EQ(got, c.entries);
    }
}

TEST_F(FixedAssets, APostingIsRefusedOrFailsWithoutLeavingAnything) {
    add(Kind::asset, "TS001", 1200, 12, "2024-01-05");
    add(Kind::tool, "CC001", 1200, 12, "2024-01-05");
    // Both previews are kept for the postings further down. The steps in between change the
    // accounts and put them back, so the rows still agree with the register when used.
    const auto asset_rows = fixed_assets::preview_depreciation(conn, "2026-03");
    const auto tool_rows = fixed_assets::preview_tool_allocation(conn, "2026-03");

    // A locked month, even with nothing to post; an empty preview writes nothing.
    db::set_locked_until(conn, "2026-03-31");
    const QStringList before = books();
    for (const Kind kind : BOTH) {
        // The lock reaches the last day of March, the date the voucher would carry, so the month
        // is refused before the empty list is looked at.
        EXPECT_EQ(refusal_message([&] { fixed_assets::post(conn, kind, "2026-03", {}); }),
                  "Kỳ 03/2026 nằm trong kỳ đã khóa sổ.");
    }
    // Locked one day short of the month's end, March is open again, as the voucher would be dated
    // the 31st. The lock stays for the rest of the test, whose vouchers are dated later.
    db::set_locked_until(conn, "2026-03-30");
    // With no rows there is no voucher to return, so the optional is empty.
    EXPECT_FALSE(fixed_assets::post(conn, Kind::asset, "2026-03", {}));

    // An account missing from the chart fails the line: no voucher, line or entry stays.
    db::exec(conn, "UPDATE fixed_assets SET expense_account = '9999'");
    // The asset gets a bad debit account and the tool a bad credit account, so both sides of a
    // line are tried.
    db::exec(conn, "UPDATE tools SET tool_account = '9999'");
    // The preview is made after the account changed. An old one would be refused as out of date
    // and never reach the failing line.
    EXPECT_ANY_THROW(
        fixed_assets::post_depreciation(conn, "2026-03", fixed_assets::preview_depreciation(conn, "2026-03")));
    EXPECT_ANY_THROW(
        fixed_assets::post_tool_allocation(conn, "2026-03", fixed_assets::preview_tool_allocation(conn, "2026-03")));
    // The exception must close the transaction on its way out, or the next posting would run
    // inside the failed one.
    EXPECT_FALSE(db::in_open_transaction(conn));
    EXPECT_EQ(books(), before);
    // With the old accounts back, the rows held since the start of the test match the register
    // again and can be posted.
    db::exec(conn, "UPDATE fixed_assets SET expense_account = '6422'");
    db::exec(conn, "UPDATE tools SET tool_account = '242'");

    // A preview posted once cannot be posted again, nor for an item disposed of since.
    fixed_assets::post_depreciation(conn, "2026-03", asset_rows);
    const QStringList posted = books();
    // The same rows a second time: the entry already stored for TS001 and the month stops them, so
    // the month cannot be charged twice.
    EXPECT_EQ(refusal_message([&] { fixed_assets::post_depreciation(conn, "2026-03", asset_rows); }),
              "Tài sản TS001 đã được trích khấu hao kỳ 03/2026.");
    fixed_assets::post_tool_allocation(conn, "2026-03", tool_rows);
    EXPECT_EQ(refusal_message([&] { fixed_assets::post_tool_allocation(conn, "2026-03", tool_rows); }),
              "Công cụ CC001 đã được phân bổ kỳ 03/2026.");
    // Previewed while the asset is still in use, then the asset is disposed of in that same month.
    // The rows are out of date by the time they are posted.
    const auto april = fixed_assets::preview_depreciation(conn, "2026-04");
    fixed_assets::dispose_asset(conn, id_of(Kind::asset, "TS001"), "2026-04-10", std::nullopt, "TLTS2604001", "");
    const QStringList disposed = books();
    EXPECT_EQ(refusal_message([&] { fixed_assets::post_depreciation(conn, "2026-04", april); }),
              "Tài sản TS001 đã được thanh lý, không thể trích khấu hao kỳ 04/2026.");
    EXPECT_EQ(books(), disposed);
    // Shows that the first posting did write something; without it, the comparisons for equality
    // could hold over books that never change.
    EXPECT_NE(posted, before);
}

// A preview held on the screen while the register is corrected: its rows no
// longer say what the register does, so posting them asks for a new preview
// and writes nothing; the new preview posts the register as it stands.
TEST_F(FixedAssets, APreviewHeldWhileTheRegisterChangedIsNotPosted) {
    // The change is plain SQL with no condition, which is enough because each case keeps a single
    // item in the registers.
    struct Case {
        const char* name;
        Kind kind;
        QString change;  // an UPDATE of the register row after the preview
        QString message;
    };
    // The asset cases expect the same text whichever field was changed.
    const QString asset_again =
        "Tài sản X1 đã được sửa sau khi xem trước khấu hao kỳ 01/2026. Vui lòng bấm 'Xem "
        "trước khấu hao' lại.";
    const Case cases[] = {
        {"cost and expense account", Kind::asset,
         "UPDATE fixed_assets SET original_cost = 12000000, expense_account = '6421'", asset_again},
        {"expense account alone", Kind::asset, "UPDATE fixed_assets SET expense_account = '6421'", asset_again},
        {"start moved after the month", Kind::asset, "UPDATE fixed_assets SET start_date = '2026-03-01'", asset_again},
        {"months", Kind::tool, "UPDATE tools SET allocation_months = 24",
         "Công cụ X1 đã được sửa sau khi xem trước phân bổ kỳ 01/2026. Vui lòng bấm 'Xem trước phân bổ' lại."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both registers are emptied so that the code X1 is free and the preview holds exactly one
        // row.
        db::exec(conn, "DELETE FROM fixed_assets");
        db::exec(conn, "DELETE FROM tools");
        // The held row says 120,000,000 / 12 = 10,000,000 on account 6422, which each change below
        // makes untrue in its own way.
        add(c.kind, "X1", 120000000, 12, "2026-01-05");
        const auto held = fixed_assets::preview(conn, c.kind, "2026-01");
        // A stop and not just a failure, since the steps below index the first row of a preview.
        ASSERT_EQ(held.size(), 1u);
        db::exec(conn, c.change);
        const QStringList before = books();
        // The held rows are compared with the register as it is at posting time, so a correction
        // made in between is noticed even if it leaves the amount alone, as the account change
        // does.
        EXPECT_EQ(refusal_message([&] { fixed_assets::post(conn, c.kind, "2026-01", held); }), c.message);
        EXPECT_EQ(books(), before);

        // After the cost change the new preview has 12,000,000 / 12 = 1,000,000, and after the
        // months change 120,000,000 / 24 = 5,000,000.
        const auto fresh = fixed_assets::preview(conn, c.kind, "2026-01");
        const auto posted = fixed_assets::post(conn, c.kind, "2026-01", fresh);
        // When the start moves to 03/2026, January has nothing due: the new preview is empty, post
        // returns no voucher, and the case ends at the next line.
        EXPECT_EQ(posted.has_value(), !fresh.empty());
        if (!posted) continue;
        const auto line = lines_of(*posted).at(0);
        EXPECT_EQ(std::get<0>(line), fresh[0].row.text("expense_account"));
        EXPECT_EQ(std::get<2>(line), fresh[0].amount);
        // Clears the posting, so the next case starts from registers and books without it.
        db::exec(conn, "DELETE FROM vouchers WHERE id=?", {*posted});
    }
}

// ================================================================ disposal

TEST_F(FixedAssets, DisposalWritesTheCostOffAndTakesTheItemOutOfUse) {
    // The expected remaining value is what is written off as a loss, cost less done; the lines
    // show how that and the part already charged are booked.
    struct Case {
        const char* name;
        Kind kind;
        double cost;
        double done;  // posted before the disposal
        QString loss_account;
        std::vector<Line> lines;
        double remaining;
    };
    // An asset has its accumulated part taken off 214 and the rest charged to the loss account,
    // for example 120,000,000 - 30,000,000 = 90,000,000. A part that is zero gets no line. A
    // tool's monthly allocation has already reduced 242, so only the rest is written off, and a
    // tool fully allocated gives a voucher without lines.
    const Case cases[] = {
        {"part depreciated",
         Kind::asset,
         120000000,
         30000000,
         "811",
         {{"214", "211", 30000000, "Thanh lý TSCĐ X - hao mòn lũy kế"},
          {"811", "211", 90000000, "Thanh lý TSCĐ X - giá trị còn lại"}},
         90000000},
        {"fully depreciated",
         Kind::asset,
         5000000,
         5000000,
         "811",
         {{"214", "211", 5000000, "Thanh lý TSCĐ X - hao mòn lũy kế"}},
         0},
        {"never depreciated",
         Kind::asset,
         7000000,
         0,
         "811",
         {{"811", "211", 7000000, "Thanh lý TSCĐ X - giá trị còn lại"}},
         7000000},
        {"another loss account",
         Kind::asset,
         7000000,
         1000000,
         "6422",
         {{"214", "211", 1000000, "Thanh lý TSCĐ X - hao mòn lũy kế"},
          {"6422", "211", 6000000, "Thanh lý TSCĐ X - giá trị còn lại"}},
         6000000},
        {"tool never allocated",
         Kind::tool,
         3000000,
         0,
         "811",
         {{"811", "242", 3000000, "Thanh lý CCDC X - giá trị còn lại"}},
         3000000},
        {"tool part allocated",
         Kind::tool,
         3000000,
         1000000,
         "811",
         {{"811", "242", 2000000, "Thanh lý CCDC X - giá trị còn lại"}},
         2000000},
        {"tool fully allocated", Kind::tool, 3000000, 3000000, "811", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        add(c.kind, "X", c.cost, 4, "2025-01-01");
        const qint64 id = id_of(c.kind, "X");
        // One normal month is posted first so that a voucher, a line and an entry exist. A case
        // such as 5,000,000 over 4 months would charge 1,250,000, so the amount is then set to the
        // one wanted.
        if (c.done > 0) {
            // The month's amount as the case needs it, in its entry and its line alike.
            const qint64 posted =
                *fixed_assets::post(conn, c.kind, "2025-01", fixed_assets::preview(conn, c.kind, "2025-01"));
            // The statement sets every line of the voucher, which is right because a single item
            // in use gives a single line.
            db::exec(conn, "UPDATE journal_lines SET amount = ? WHERE voucher_id = ?", {c.done, posted});
            db::exec(conn,
                     QString("UPDATE %1 SET amount = ? WHERE voucher_id = ?").arg(fixed_assets::entry_table(c.kind)),
                     {c.done, posted});
        }
        // The loss account is the last argument and is passed in each case, so the case with 6422
        // shows that it is really used.
        const auto result = fixed_assets::dispose(conn, c.kind, id, "2025-06-30", QString("Bán"), "TL001", "Thanh lý X",
                                                  c.loss_account);
        EXPECT_EQ(result.remaining, c.remaining);
        const auto voucher = db::query_one(conn, "SELECT * FROM vouchers WHERE id = ?", {result.voucher_id});
        // The kind sets the voucher type, while the number is taken as the caller gave it.
        EXPECT_EQ(voucher->text("voucher_type"), c.kind == Kind::asset ? "TLTS" : "TLCC");
        EXPECT_EQ(voucher->text("voucher_no"), "TL001");
        EXPECT_EQ(voucher->text("voucher_date"), "2025-06-30");
        EXPECT_EQ(voucher->text("description"), "Thanh lý X");
        EXPECT_EQ(lines_of(result.voucher_id), c.lines);
        const auto row = db::query_one(
            conn,
            c.kind == Kind::asset ? "SELECT * FROM fixed_assets WHERE id = ?" : "SELECT * FROM tools WHERE id = ?",
            {id});
        EXPECT_EQ(row->integer("active"), 0);
        EXPECT_EQ(row->text("disposal_date"), "2025-06-30");
        EXPECT_EQ(row->text("disposal_reason"), "Bán");
        // This link from the item to its voucher is how deleting the voucher finds the item to put
        // back in use.
        EXPECT_EQ(row->integer("disposal_voucher_id"), result.voucher_id);
        // July follows the disposal and part of the cost was never charged in most cases, yet
        // nothing is proposed for an item out of use.
        EXPECT_TRUE(fixed_assets::preview(conn, c.kind, "2025-07").empty());
        // Out of the way of the next case: its voucher number is free again.
        stock_guard::delete_voucher(conn, result.voucher_id);
        // Deleting the disposal voucher has just put the item back in use. It is renamed to free
        // the code X and put out of use again, so that it does not join the next case's preview;
        // the id keeps the new codes apart.
        db::exec(conn, "UPDATE fixed_assets SET code = 'old' || id, active = 0 WHERE code = 'X'");
        db::exec(conn, "UPDATE tools SET code = 'old' || id, active = 0 WHERE code = 'X'");
    }
}

// Each refusal or failure is followed by a comparison with the books as they stood, first for an
// item in use and then for one already disposed of.
TEST_F(FixedAssets, DisposalRefusalsAndFailuresWriteNothing) {
    add(Kind::asset, "TS001", 1000, 10);
    add(Kind::tool, "CC001", 1000, 10);
    for (const Kind kind : BOTH) {
        SCOPED_TRACE(static_cast<int>(kind));
        const bool asset = kind == Kind::asset;
        const qint64 id = id_of(kind, asset ? "TS001" : "CC001");
        const QStringList before = books();
        EXPECT_EQ(refusal_message([&] { fixed_assets::dispose(conn, kind, 98765, "2026-04-01", {}, "TL1", ""); }),
                  asset ? "Không tìm thấy tài sản." : "Không tìm thấy công cụ.");
        // The disposal is dated on the last locked day, which still counts as locked.
        db::set_locked_until(conn, "2026-03-31");
        EXPECT_EQ(refusal_message([&] { fixed_assets::dispose(conn, kind, id, "2026-03-31", {}, "TL1", ""); }),
                  "Ngày 31/03/2026 nằm trong kỳ đã khóa sổ.");
        db::set_locked_until(conn, "");
        // The loss account 9999 is not in the chart, so the failure comes while the voucher is
        // being written and not from a check made beforehand. The rollback has to take back
        // whatever was stored by then.
        EXPECT_ANY_THROW(fixed_assets::dispose(conn, kind, id, "2026-04-01", {}, "TL1", "", "9999"));
        EXPECT_FALSE(db::in_open_transaction(conn));
        EXPECT_EQ(books(), before);  // the item stays in use

        fixed_assets::dispose(conn, kind, id, "2026-04-01", std::nullopt, "TL1", "");
        // A disposal without a reason keeps NULL in the column. The text made by books() would not
        // tell that from an empty reason, so the column is asked directly.
        EXPECT_TRUE(db::query_one(conn,
                                  asset ? "SELECT 1 FROM fixed_assets WHERE id = ? AND disposal_reason IS NULL"
                                        : "SELECT 1 FROM tools WHERE id = ? AND disposal_reason IS NULL",
                                  {id}));
        const QStringList disposed = books();
        // A new voucher number and a later date do not help: the item's own state decides.
        EXPECT_EQ(refusal_message([&] { fixed_assets::dispose(conn, kind, id, "2026-04-02", {}, "TL2", ""); }),
                  asset ? "Tài sản này đã được thanh lý trước đó." : "Công cụ này đã được thanh lý trước đó.");
        EXPECT_EQ(books(), disposed);
    }
}

// A disposal dated before months already charged would write off what those
// months charged and leave them on an item no longer held: an asset of
// 12,000,000 over 12 months from 01/2025 depreciated to June and disposed of
// on 15/03 would leave 214 with a debit of 3,000,000 at 31/03 and a loss of
// 6,000,000 for the quarter. Refused naming the months; once they are
// deleted the disposal writes off March's 3,000,000 and 9,000,000 to 811,
// and the months posted again charge the other asset alone. The same for a
// tool of 6,000,000 over 6 months allocated to June and disposed of on
// 10/02 (4,000,000 to 811, 242 holding the other tool's rest alone), and
// before the start date for both.
TEST_F(FixedAssets, ADisposalBeforeMonthsAlreadyChargedOrBeforeTheStartIsRefused) {
    // The opening balances are entered on the date that the opening code gives for 2025, ahead of
    // the first posted month.
    const QString day = opening_balance::opening_date_of(2025);
    add(Kind::asset, "TS001", 12000000, 12, "2025-01-01");
    add(Kind::asset, "TS002", 12000000, 12, "2025-01-01");
    add(Kind::tool, "CC001", 6000000, 6, "2025-01-01");
    add(Kind::tool, "CC002", 6000000, 6, "2025-01-01");
    // Registering an item posts nothing to its cost account, so the openings bring in the cost:
    // two assets of 12,000,000 on 211 and two tools of 6,000,000 on 242.
    opening_balance::set_account_opening_balance(conn, "211", 24000000, 0, day);
    opening_balance::set_account_opening_balance(conn, "242", 12000000, 0, day);
    std::map<QString, qint64> month_vouchers;  // "KH 2025-04" -> voucher
    // Each item is charged 1,000,000 a month, so every voucher here holds 2,000,000 for its two
    // items.
    for (int month = 1; month <= 6; ++month) {
        const QString period = QString("2025-%1").arg(month, 2, 10, QLatin1Char('0'));
        for (const Kind kind : BOTH)
            month_vouchers[(kind == Kind::asset ? "KH " : "PBCC ") + period] =
                *fixed_assets::post(conn, kind, period, fixed_assets::preview(conn, kind, period));
    }
    // The refusals quote voucher numbers, which are read from the books and not written into the
    // test. A key that was never posted throws from at().
    const auto number = [&](const QString& key) {
        return db::scalar(conn, "SELECT voucher_no FROM vouchers WHERE id = ?", {month_vouchers.at(key)}).toString();
    };
    const QStringList before = books();
    const qint64 asset = id_of(Kind::asset, "TS001");
    const qint64 tool = id_of(Kind::tool, "CC001");

    // March is the month of the disposal and is not among the months named; April to June lie
    // after it and stand in the way.
    EXPECT_EQ(refusal_message([&] { fixed_assets::dispose_asset(conn, asset, "2025-03-15", {}, "TL1", ""); }),
              QString("Tài sản TS001 đã được trích khấu hao các kỳ sau tháng thanh lý 03/2025: kỳ 04/2025 (chứng từ "
                      "%1), kỳ 05/2025 (chứng từ %2), kỳ 06/2025 (chứng từ %3). Thanh lý vào ngày 15/03/2025 sẽ để "
                      "lại khấu hao của các kỳ đó trên một tài sản đã không còn. Hãy xóa các chứng từ khấu hao đó "
                      "trước (ở Tài sản, công cụ, chi phí > Chứng từ phân bổ > Khấu hao TSCĐ: chọn kỳ rồi bấm \"Xóa "
                      "chứng từ khấu hao kỳ này\"; "
                      "mỗi chứng từ gồm khấu hao của mọi tài sản trong kỳ), thanh lý tài sản, rồi trích lại "
                      "khấu hao các kỳ đó cho các tài sản còn lại.")
                  .arg(number("KH 2025-04"), number("KH 2025-05"), number("KH 2025-06")));
    // For a disposal in February the first month in the way is March, so four vouchers are named.
    EXPECT_EQ(refusal_message([&] { fixed_assets::dispose_tool(conn, tool, "2025-02-10", {}, "TL2", ""); }),
              QString("Công cụ CC001 đã được phân bổ các kỳ sau tháng thanh lý 02/2025: kỳ 03/2025 (chứng từ %1), "
                      "kỳ 04/2025 (chứng từ %2), kỳ 05/2025 (chứng từ %3), kỳ 06/2025 (chứng từ %4). Thanh lý vào "
                      "ngày 10/02/2025 sẽ để lại chi phí phân bổ của các kỳ đó cho một công cụ đã không còn. Hãy xóa "
                      "các chứng từ phân bổ đó trước (ở Tài sản, công cụ, chi phí > Chứng từ phân bổ > Phân bổ CCDC: "
                      "chọn kỳ rồi bấm \"Xóa chứng "
                      "từ phân bổ kỳ này\"; mỗi chứng từ gồm phân bổ của mọi công cụ trong kỳ), thanh lý "
                      "công cụ, rồi phân bổ lại các kỳ đó cho các công cụ còn lại.")
                  .arg(number("PBCC 2025-03"), number("PBCC 2025-04"), number("PBCC 2025-05"), number("PBCC 2025-06")));
    // A date before the start is refused for that reason, although the later months charged would
    // also stand in the way.
    EXPECT_EQ(refusal_message([&] { fixed_assets::dispose_asset(conn, asset, "2024-12-20", {}, "TL3", ""); }),
              "Ngày thanh lý 20/12/2024 trước ngày bắt đầu khấu hao 01/01/2025 của tài sản TS001: tài sản chưa đưa "
              "vào sử dụng thì không thể thanh lý. Hãy chọn ngày thanh lý từ 01/01/2025 trở đi.");
    EXPECT_EQ(refusal_message([&] { fixed_assets::dispose_tool(conn, tool, "2024-12-31", {}, "TL4", ""); }),
              "Ngày thanh lý 31/12/2024 trước ngày bắt đầu phân bổ 01/01/2025 của công cụ CC001: công cụ chưa đưa "
              "vào sử dụng thì không thể thanh lý. Hãy chọn ngày thanh lý từ 01/01/2025 trở đi.");
    EXPECT_EQ(books(), before);
    // In the month of the last one charged, the disposal goes.
    {
        // June is the last month charged, so nothing lies after it. The tool's six installments
        // add up to its cost of 6,000,000, which leaves 0. The transaction is undone, as the tool
        // is needed again below.
        db::Tx attempt(conn);  // rolled back
        EXPECT_EQ(fixed_assets::dispose_tool(conn, tool, "2025-06-10", {}, "TL5", "").remaining, 0);
    }
    EXPECT_EQ(books(), before);

    // The way round: the later months deleted, the disposal, the months again.
    for (const char* period : {"2025-06", "2025-05", "2025-04"})
        EXPECT_EQ(fixed_assets::delete_month(conn, Kind::asset, period).voucher_numbers,
                  QStringList{number(QString("KH ") + period)});
    // January to March stay charged: 3,000,000 comes off 214 and 12,000,000 - 3,000,000 =
    // 9,000,000 is the loss.
    const auto disposal = fixed_assets::dispose_asset(conn, asset, "2025-03-15", QString("Bán"), "TL1", "Bán");
    EXPECT_EQ(disposal.remaining, 9000000);
    EXPECT_EQ(lines_of(disposal.voucher_id),
              (std::vector<Line>{{"214", "211", 3000000, "Thanh lý TSCĐ TS001 - hao mòn lũy kế"},
                                 {"811", "211", 9000000, "Thanh lý TSCĐ TS001 - giá trị còn lại"}}));
    for (const char* period : {"2025-04", "2025-05", "2025-06"}) {
        const auto rows = fixed_assets::preview(conn, Kind::asset, period);
        // A single row means that TS001 is no longer proposed; the test stops here if not, since
        // the row is indexed next.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].row.text("code"), "TS002");
        EXPECT_EQ(rows[0].amount, 1000000);
        fixed_assets::post(conn, Kind::asset, period, rows);
    }
    // Balances are debit less credit, so a credit balance such as that of 214 comes out negative.
    const auto balance = [&](const QString& account, const QString& date) {
        return financial_statements::account_balance_as_of(conn, {account}, date);
    };
    // At 31/03 only TS002 stands: its cost and its three months.
    EXPECT_EQ(balance("211", "2025-03-31"), 12000000);
    // Both assets were credited 3,000,000 by March, and the disposal debited TS001's part, so
    // TS002's 3,000,000 is left.
    EXPECT_EQ(balance("214", "2025-03-31"), -3000000);
    EXPECT_EQ(financial_statements::account_period_debit_minus_credit(conn, {"811"}, "2025-01-01", "2025-03-31"),
              9000000);
    // TS002 alone for six months; the vouchers posted again must not bring TS001 back.
    EXPECT_EQ(balance("214", "2025-06-30"), -6000000);
    const auto charged = [&](const QString& from, const QString& to) {
        return financial_statements::account_period_debit_minus_credit(conn, {"6422"}, from, to);
    };
    // At this point the tools' vouchers have not been touched, so April to June still hold
    // 2,000,000 a month for the two of them.
    EXPECT_EQ(charged("2025-04-01", "2025-06-30"), 3000000 + 3 * 2000000);  // TS002 and both tools

    // The tool alike: March to June deleted, the disposal on 10/02, the
    // months again for CC002 alone.
    for (const char* period : {"2025-06", "2025-05", "2025-04", "2025-03"}) {
        // Read before the deletion, because the number can no longer be looked up once the voucher
        // is gone.
        const QString voucher = number(QString("PBCC ") + period);
        const fixed_assets::MonthVouchers month = fixed_assets::delete_month(conn, Kind::tool, period);
        EXPECT_EQ(month.voucher_numbers, QStringList{voucher});
        // The count covers the items in the deleted voucher, here both tools, and so tells how
        // many lose their charge for the month.
        EXPECT_EQ(month.items, 2);
    }
    // January and February remain charged, so 6,000,000 - 2,000,000 = 4,000,000 is written off.
    const auto tool_disposal = fixed_assets::dispose_tool(conn, tool, "2025-02-10", QString("Hỏng"), "TL2", "Hỏng");
    EXPECT_EQ(tool_disposal.remaining, 4000000);
    EXPECT_EQ(lines_of(tool_disposal.voucher_id),
              (std::vector<Line>{{"811", "242", 4000000, "Thanh lý CCDC CC001 - giá trị còn lại"}}));
    for (const char* period : {"2025-03", "2025-04", "2025-05", "2025-06"})
        EXPECT_EQ(run_month(Kind::tool, period), (std::vector<std::pair<QString, double>>{{"CC002", 1000000}}));
    // At 28/02 242 holds CC002's four months to come; at 30/06 nothing.
    EXPECT_EQ(balance("242", "2025-02-28"), 4000000);
    EXPECT_EQ(balance("242", "2025-06-30"), 0);
    // The asset's loss in March and the tool's in February fall in the same quarter.
    EXPECT_EQ(financial_statements::account_period_debit_minus_credit(conn, {"811"}, "2025-01-01", "2025-03-31"),
              9000000 + 4000000);
    // TS001's March, kept with its disposal; TS002's and CC002's four months.
    EXPECT_EQ(charged("2025-03-01", "2025-06-30"), 1000000 + 4 * 1000000 + 4 * 1000000);
}

// A cost corrected after depreciation: the refusal names every month to
// delete and says that those vouchers carry the other assets too. Deleted,
// the cost corrected and the months posted again, each asset is charged
// on its own figures and the other asset as before.
TEST_F(FixedAssets, ACostCorrectedAfterDepreciationGoesByTheMonthsDeletedAndPostedAgain) {
    // Two assets with the same figures, 1,000,000 a month each, so that a change to one shows up
    // against the other.
    add(Kind::asset, "TS001", 12000000, 12, "2025-01-01");
    add(Kind::asset, "TS002", 12000000, 12, "2025-01-01");
    std::vector<qint64> months;
    for (const char* period : {"2025-01", "2025-02", "2025-03"})
        months.push_back(
            *fixed_assets::post(conn, Kind::asset, period, fixed_assets::preview(conn, Kind::asset, period)));
    // The expected message quotes the numbers given by the posting, which are looked up from the
    // ids kept above.
    const auto number = [&](qint64 id) {
        return db::scalar(conn, "SELECT voucher_no FROM vouchers WHERE id = ?", {id}).toString();
    };
    const qint64 asset = id_of(Kind::asset, "TS001");
    const QStringList before = books();
    // The call changes only the cost, and it is refused all the same; the three posted months are
    // listed oldest first.
    EXPECT_EQ(
        refusal_message([&] {
            fixed_assets::update_item(conn, Kind::asset, asset, "Tài sản TS001", "", 24000000, "2025-01-01", 12,
                                      "6422");
        }),
        QString("Tài sản đã được trích khấu hao, chỉ có thể sửa Tên tài sản và Bộ phận sử dụng. Không thể sửa "
                "nguyên giá, ngày bắt đầu, số tháng khấu hao hoặc TK chi phí. Muốn sửa nguyên giá, ngày bắt "
                "đầu, số tháng khấu hao hoặc TK chi phí phải xóa mọi chứng từ khấu hao của tài sản, từ kỳ đầu "
                "tiên: kỳ 01/2025 (chứng từ %1), kỳ 02/2025 (chứng từ %2), kỳ 03/2025 (chứng từ %3). Mỗi kỳ được xóa ở "
                "Tài sản, công cụ, chi phí > Chứng từ phân bổ > Khấu hao TSCĐ: chọn kỳ rồi bấm \"Xóa chứng từ khấu hao "
                "kỳ này\". Mỗi chứng "
                "từ khấu hao gồm khấu hao của mọi tài sản trong kỳ, nên xóa chúng cũng bỏ khấu hao các tài sản "
                "khác của các kỳ đó; sau khi sửa, hãy trích lại khấu hao các kỳ đó.")
            .arg(number(months[0]), number(months[1]), number(months[2])));
    EXPECT_EQ(books(), before);

    // No disposal depends on these months, so they can be deleted one by one, starting from the
    // oldest.
    for (const qint64 id : months) stock_guard::delete_voucher(conn, id);
    // The same call that was refused above, now accepted because the asset has no entry left.
    fixed_assets::update_item(conn, Kind::asset, asset, "Tài sản TS001", "", 24000000, "2025-01-01", 12, "6422");
    // TS001 is charged 24,000,000 / 12 = 2,000,000 from the first month on, and TS002 keeps its
    // 1,000,000.
    for (const char* period : {"2025-01", "2025-02", "2025-03"})
        EXPECT_EQ(run_month(Kind::asset, period),
                  (std::vector<std::pair<QString, double>>{{"TS001", 2000000}, {"TS002", 1000000}}));
    EXPECT_EQ(fixed_assets::accumulated(conn, Kind::asset, asset), 6000000);
    EXPECT_EQ(fixed_assets::accumulated(conn, Kind::asset, id_of(Kind::asset, "TS002")), 3000000);
    // 6,000,000 for TS001 and 3,000,000 for TS002, so the ledger agrees with the register after
    // the months were posted again.
    EXPECT_EQ(financial_statements::account_balance_as_of(conn, {"214"}, "2025-03-31"), -9000000);
}

// A month's vouchers deleted whole, so that the month is posted again: the
// check keeps nothing; a month without any, a locked one and one charging
// an item disposed of since are refused.
TEST_F(FixedAssets, AMonthsVouchersAreDeletedWholeAndPostedAgain) {
    for (const Kind kind : BOTH) {
        SCOPED_TRACE(static_cast<int>(kind));
        // M1 is charged 100 a month and M2 200, so each item can be told apart in the amounts.
        add(kind, "M1", 1200, 12, "2025-01-01");
        add(kind, "M2", 2400, 12, "2025-01-01");
        for (const char* period : {"2025-01", "2025-02", "2025-03"}) run_month(kind, period);
        const QString type = fixed_assets::monthly_voucher_type(kind);
        // A month has one voucher of the kind's type, dated on its last day, so type and date are
        // enough to find it.
        const QString february =
            db::scalar(conn, "SELECT voucher_no FROM vouchers WHERE voucher_type = ? AND voucher_date = '2025-02-28'",
                       {type})
                .toString();
        const QStringList before = books();
        // The check returns what a deletion would remove, for the user to confirm, and the
        // comparison of the books below shows that it removes nothing itself.
        const fixed_assets::MonthVouchers checked = fixed_assets::check_month_deletion(conn, kind, "2025-02");
        EXPECT_EQ(checked.voucher_numbers, QStringList{february});
        EXPECT_EQ(checked.items, 2);
        EXPECT_EQ(books(), before);
        const QString noun = kind == Kind::asset ? "khấu hao" : "phân bổ";
        // April was never posted. A deletion with nothing to delete is refused, not passed over in
        // silence.
        EXPECT_EQ(refusal_message([&] { fixed_assets::delete_month(conn, kind, "2025-04"); }),
                  "Kỳ 04/2025 chưa có chứng từ " + noun + " nào để xóa.");
        EXPECT_EQ(refusal_message([&] { fixed_assets::delete_month(conn, kind, "2025-4"); }),
                  "Kỳ '2025-4' không hợp lệ.");
        db::set_locked_until(conn, "2025-02-28");
        // The lock is set to the voucher's own date, which is the first one that stops its
        // deletion.
        EXPECT_EQ(refusal_message([&] { fixed_assets::delete_month(conn, kind, "2025-02"); }),
                  "Ngày 28/02/2025 nằm trong kỳ đã khóa sổ, không thể xóa chứng từ.");
        db::set_locked_until(conn, "");
        // The disposal falls in March, the last month charged, so it is accepted and then stands
        // on March's entry.
        const auto disposal = fixed_assets::dispose(conn, kind, id_of(kind, "M2"), "2025-03-20", {}, "TLM2", "");
        // One item disposed of blocks the voucher for the whole month; the message names M2 and
        // not M1, which is still in use.
        EXPECT_EQ(refusal_message([&] { fixed_assets::check_month_deletion(conn, kind, "2025-03"); }),
                  QString(kind == Kind::asset ? "Tài sản" : "Công cụ") +
                      " M2 của chứng từ này đã được thanh lý (chứng từ TLM2); hãy xóa chứng từ thanh lý đó trước " +
                      (kind == Kind::asset ? "(Tài sản, công cụ, chi phí > Sửa tài sản: chọn M2 ở \"Tài sản đã thanh "
                                             "lý\" rồi bấm \"Xóa chứng từ thanh lý\")."
                                           : "(Tài sản, công cụ, chi phí > Sửa công cụ, chi phí: chọn M2 ở \"Công cụ "
                                             "đã thanh lý\" rồi bấm \"Xóa chứng từ thanh lý\")."));
        // Deleting the disposal puts M2 back as it was, so the books match the snapshot taken
        // before it.
        stock_guard::delete_voucher(conn, disposal.voucher_id);
        EXPECT_EQ(books(), before);

        // February deleted and posted again: the same figures.
        EXPECT_EQ(fixed_assets::delete_month(conn, kind, "2025-02").voucher_numbers, QStringList{february});
        // The entries go with the voucher. One left behind would make the month look posted and
        // keep its item out of the next preview.
        EXPECT_EQ(count("SELECT COUNT(*) FROM " + fixed_assets::entry_table(kind) + " WHERE period = '2025-02'"), 0);
        // February lies between two posted months and is charged the same as before, 1,200 / 12 =
        // 100 and 2,400 / 12 = 200.
        EXPECT_EQ(run_month(kind, "2025-02"), (std::vector<std::pair<QString, double>>{{"M1", 100}, {"M2", 200}}));
    }
}

// Deletion is the way back from a disposal; un-approval is tried first and refused while the
// voucher still has an item attached.
TEST_F(FixedAssets, DeletingTheDisposalVoucherPutsTheItemBackInUse) {
    for (const Kind kind : BOTH) {
        SCOPED_TRACE(static_cast<int>(kind));
        add(kind, "X1", 1200, 12, "2026-01-01");
        const qint64 id = id_of(kind, "X1");
        const auto disposal = fixed_assets::dispose(conn, kind, id, "2026-03-15", QString("Hỏng"), "TL1", "");
        EXPECT_TRUE(fixed_assets::list_in_use(conn, kind).empty());

        // The approval queue cannot carry the link: un-approval is refused.
        const QString label = kind == Kind::asset ? "tài sản cố định đã thanh lý" : "công cụ dụng cụ đã thanh lý";
        // The label names the rows that belong to the voucher, and the refusal below uses it as
        // its opening words.
        EXPECT_EQ(db::owned_rows_label(conn, disposal.voucher_id), label);
        EXPECT_TRUE(refusal_message([&] {
                        voucher_approval::unapprove_voucher(conn, disposal.voucher_id);
                    }).startsWith("Chứng từ này có " + label + " đi kèm"));

        // The voucher is deleted through the general function and not through the asset code, so
        // restoring the item must be part of any voucher deletion.
        stock_guard::delete_voucher(conn, disposal.voucher_id);
        const auto row = db::query_one(
            conn, kind == Kind::asset ? "SELECT * FROM fixed_assets WHERE id = ?" : "SELECT * FROM tools WHERE id = ?",
            {id});
        // The item must lose its date, reason and voucher link as well as become active, or it
        // would be in use with the marks of a disposal.
        EXPECT_EQ(row->integer("active"), 1);
        EXPECT_TRUE(row->is_null("disposal_date"));
        EXPECT_TRUE(row->is_null("disposal_reason"));
        EXPECT_TRUE(row->is_null("disposal_voucher_id"));
        ASSERT_EQ(fixed_assets::list_in_use(conn, kind).size(), 1u);
        // Being back in use also makes the item due again for the month after the disposal.
        EXPECT_EQ(fixed_assets::preview(conn, kind, "2026-04").size(), 1u);
        db::exec(conn, kind == Kind::asset ? "UPDATE fixed_assets SET active = 0" : "UPDATE tools SET active = 0");
    }
}

// A disposal dated 15/03 deleted from its list (12,000,000 over 12 months,
// a tool of 6,000,000 over 6, January to March charged): the item is held
// again at its cost with its three months, so that April to June are
// charged and it is disposed of again on 30/06. Its void is refused, naming
// the deletion; an item in use, an unknown one, a disposal without its
// voucher and a locked date are refused, writing nothing.
TEST_F(FixedAssets, ADisposalDeletedLeavesTheItemHeldAndChargedAgain) {
    const QString day = opening_balance::opening_date_of(2025);
    add(Kind::asset, "TS001", 12000000, 12, "2025-01-01");
    add(Kind::tool, "CC001", 6000000, 6, "2025-01-01");
    // The openings match the registered costs, so that the balances of 211, 214 and 242 can be
    // checked against the items throughout the test.
    opening_balance::set_account_opening_balance(conn, "211", 12000000, 0, day);
    opening_balance::set_account_opening_balance(conn, "242", 6000000, 0, day);
    const auto balance = [&](const QString& account, const QString& date) {
        return financial_statements::account_balance_as_of(conn, {account}, date);
    };
    const auto loss = [&](const QString& from, const QString& to) {
        return financial_statements::account_period_debit_minus_credit(conn, {"811"}, from, to);
    };
    // After three months the loss is 12,000,000 - 3,000,000 = 9,000,000 for the asset and
    // 3,000,000 for the tool. After six months it is 6,000,000 and 0. The page and list names are
    // the words that the refusals use to send the user to the right place.
    const struct {
        Kind kind;
        QString code, cost_account, noun, page, list;
        double monthly, first_loss, second_loss;
    } cases[] = {
        {Kind::asset, "TS001", "211", "Tài sản", "Sửa tài sản", "Tài sản đã thanh lý", 1000000, 9000000, 6000000},
        {Kind::tool, "CC001", "242", "Công cụ", "Sửa công cụ, chi phí", "Công cụ đã thanh lý", 1000000, 3000000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        const qint64 id = id_of(c.kind, c.code);
        for (const char* period : {"2025-01", "2025-02", "2025-03"}) run_month(c.kind, period);
        // The entry table leads to the voucher; the kind has one item here, so March has one
        // entry.
        const qint64 march =
            count("SELECT voucher_id FROM " + fixed_assets::entry_table(c.kind) + " WHERE period = '2025-03'");
        // The item is in use at this point, so there is no disposal to look at.
        EXPECT_EQ(refusal_message([&] { fixed_assets::check_disposal_deletion(conn, c.kind, id); }),
                  c.noun + " " + c.code + " chưa được thanh lý.");
        const auto disposal = fixed_assets::dispose(conn, c.kind, id, "2025-03-15", QString("Bán"), "TL-" + c.code, "");
        EXPECT_EQ(disposal.remaining, c.first_loss);
        // Nothing is left on the cost account: 12,000,000 written off 211, or for the tool
        // 3,000,000 allocated and 3,000,000 written off 242.
        EXPECT_EQ(balance(c.cost_account, "2025-03-31"), 0);
        EXPECT_EQ(loss("2025-01-01", "2025-03-31"), c.first_loss);
        const std::vector<db::Row> disposed = fixed_assets::list_disposed(conn, c.kind);
        ASSERT_EQ(disposed.size(), 1u);
        EXPECT_EQ(
            disposed[0].text("code") + " " + disposed[0].text("voucher_no") + " " + disposed[0].text("disposal_date"),
            c.code + " TL-" + c.code + " 2025-03-15");

        // The void takes neither the disposal nor the month: each says what
        // to delete instead, and where.
        const auto void_of = [&](qint64 voucher) {
            // Returns the refusal for a given voucher. The reversal is dated within an open month,
            // so the date is not what stops it.
            return refusal_message(
                [&] { general_ledger_extras::void_voucher(conn, voucher, "2025-03-31", "HDH1", "Sai"); });
        };
        const QString reversal = " đi kèm mà hóa đơn hủy không đảo ngược được, nên không thể hủy. ";
        EXPECT_EQ(void_of(disposal.voucher_id),
                  "Chứng từ này có " +
                      QString(c.kind == Kind::asset ? "tài sản cố định đã thanh lý" : "công cụ dụng cụ đã thanh lý") +
                      reversal + "Hãy xóa chứng từ thanh lý (Tài sản, công cụ, chi phí > " + c.page + ": chọn " +
                      c.code + " ở \"" + c.list + "\" rồi bấm \"Xóa chứng từ thanh lý\"), rồi thanh lý lại nếu cần.");
        // A month's voucher is refused for the same reason as the disposal, because its entries
        // cannot be reversed by a void, but it points to another page.
        EXPECT_EQ(void_of(march),
                  c.kind == Kind::asset
                      ? "Chứng từ này có khấu hao tài sản cố định" + reversal +
                            "Hãy xóa chứng từ khấu hao kỳ 03/2025 (Tài sản, công cụ, chi phí > Chứng từ "
                            "phân bổ > Khấu hao TSCĐ: chọn kỳ rồi bấm \"Xóa chứng từ khấu hao kỳ này\"), rồi trích "
                            "lại khấu hao kỳ đó."
                      : "Chứng từ này có phân bổ công cụ dụng cụ" + reversal +
                            "Hãy xóa chứng từ phân bổ kỳ 03/2025 (Tài sản, công cụ, chi phí > Chứng từ "
                            "phân bổ > Phân bổ CCDC: chọn kỳ rồi bấm \"Xóa chứng từ phân bổ kỳ này\"), rồi phân bổ "
                            "lại kỳ đó.");

        const QStringList before = books();
        EXPECT_EQ(refusal_message([&] { fixed_assets::delete_disposal(conn, c.kind, 987654); }),
                  "Không tìm thấy " + c.noun.toLower() + ".");
        db::set_locked_until(conn, "2025-03-31");
        // The disposal is dated 15/03, inside the locked quarter, so its voucher has to stay.
        EXPECT_EQ(refusal_message([&] { fixed_assets::delete_disposal(conn, c.kind, id); }),
                  "Ngày 15/03/2025 nằm trong kỳ đã khóa sổ, không thể xóa chứng từ.");
        db::set_locked_until(conn, "");
        {
            db::Tx attempt(conn);  // rolled back: a disposal whose voucher is gone
            // Cuts the link to the voucher while the item stays disposed of. The statement covers
            // the whole table, which does no harm because the transaction is undone.
            db::exec(conn, "UPDATE " + fixed_assets::register_table(c.kind) + " SET disposal_voucher_id = NULL");
            EXPECT_EQ(refusal_message([&] { fixed_assets::delete_disposal(conn, c.kind, id); }),
                      c.noun + " " + c.code + " không còn chứng từ thanh lý để xóa.");
        }
        // The check succeeds once the lock is lifted and returns the voucher that would go. The
        // books compared below cover it and the refusals above.
        const fixed_assets::DisposalVoucher checked = fixed_assets::check_disposal_deletion(conn, c.kind, id);
        EXPECT_EQ(checked.code + " " + checked.voucher_no + " " + checked.date,
                  c.code + " TL-" + c.code + " 2025-03-15");
        EXPECT_EQ(books(), before);

        // Deleted: held again at its cost with its three months, the loss gone.
        EXPECT_EQ(fixed_assets::delete_disposal(conn, c.kind, id).voucher_no, "TL-" + c.code);
        EXPECT_TRUE(fixed_assets::list_disposed(conn, c.kind).empty());
        ASSERT_EQ(fixed_assets::list_in_use(conn, c.kind).size(), 1u);
        // The installments charged before the disposal are kept; only what the disposal itself
        // booked is taken back.
        EXPECT_EQ(fixed_assets::accumulated(conn, c.kind, id), 3 * c.monthly);
        EXPECT_EQ(loss("2025-01-01", "2025-03-31"), 0);
        if (c.kind == Kind::asset) {
            EXPECT_EQ(balance("211", "2025-03-31"), 12000000);
            // The disposal had cleared 214; with it gone, the three months of depreciation stand
            // there again.
            EXPECT_EQ(balance("214", "2025-03-31"), -3000000);
        } else {
            // The tool has no account for accumulated amounts: 242 itself shows the rest,
            // 6,000,000 - 3,000,000.
            EXPECT_EQ(balance("242", "2025-03-31"), 3000000);
        }
        // The months after are charged, and it goes again on 30/06.
        for (const char* period : {"2025-04", "2025-05", "2025-06"})
            EXPECT_EQ(run_month(c.kind, period), (std::vector<std::pair<QString, double>>{{c.code, c.monthly}}));
        // Both kinds lose their value to 811 in the same quarter. The asset's second disposal is
        // still in the books when the tool's turn comes, so its 6,000,000 is taken off the figure
        // compared below.
        const double earlier_loss = loss("2025-04-01", "2025-06-30");  // the asset's, for the tool
        const auto again = fixed_assets::dispose(conn, c.kind, id, "2025-06-30", QString("Bán"), "TL2-" + c.code, "");
        // Six months are charged by now, so the second disposal writes off three installments less
        // than the first did.
        EXPECT_EQ(again.remaining, c.second_loss);
        EXPECT_EQ(balance(c.cost_account, "2025-06-30"), 0);
        // The asset's 6,000,000 on 214 was cleared by its second disposal, so the balance is also
        // 0 when the tool is checked.
        EXPECT_EQ(balance("214", "2025-06-30"), 0);
        EXPECT_EQ(loss("2025-04-01", "2025-06-30") - earlier_loss, c.second_loss);
        db::set_locked_until(conn, "");
    }
}

// ================================================================ the period-end warnings

TEST_F(FixedAssets, ThePeriodEndWarningsCountTheMonthsNotPosted) {
    // The closing code asks for pending rows through hooks, and this call connects them to the
    // previews tested here. TearDown takes them out again.
    fixed_assets::install_closing_previews();
    add(Kind::asset, "TS001", 1200, 12, "2026-03-01");
    add(Kind::tool, "CC001", 1200, 12, "2026-03-01");
    const QString depreciation = "Chưa trích khấu hao TSCĐ kỳ 03/2026.";
    const QString tools = "Chưa phân bổ công cụ, dụng cụ kỳ 03/2026.";
    // Runs the check again at each call and looks for the full text, so it follows the postings
    // made in between.
    const auto warned = [&](const QString& text) {
        return closing::precheck_closing(conn, "2026-03-01", "2026-03-31").contains(text);
    };
    EXPECT_TRUE(warned(depreciation));
    EXPECT_TRUE(warned(tools));
    // Posting the assets clears their warning and leaves the tools' one standing; the two are
    // counted apart.
    run_month(Kind::asset, "2026-03");
    EXPECT_FALSE(warned(depreciation));
    EXPECT_TRUE(warned(tools));
    run_month(Kind::tool, "2026-03");
    EXPECT_FALSE(warned(tools));
    // Posting March does not settle April: each kind has one item due again in the new month.
    EXPECT_EQ(closing::pending_depreciation_rows(conn, "2026-04"), 1);
    EXPECT_EQ(closing::pending_tool_allocation_rows(conn, "2026-04"), 1);
}

// ================================================================ items brought into the books

TEST_F(FixedAssets, ItemsCarriedInAreChargedOnlyWhatIsLeftAndDisposedOfWithTheirPast) {
    const QString day = opening_balance::opening_date_of(2025);
    // Two twin assets of 12,000,000 over 12 months from 07/2024, six months
    // (6,000,000) charged before the books; one charged in whole before
    // them; a tool of 3,600,000 over 12 months with 900,000 in 3 months
    // charged, and one of 1,000,000 over 3 months with 500,000 in 1 month
    // (more than a month's share): the rest over the rest of the months.
    const struct {
        // Carried holds an amount and the number of months it covers. Both are needed, because the
        // amount reduces what is left and the months reduce the time to spread it over.
        Kind kind;
        QString code;
        double cost;
        int months;
        fixed_assets::Carried carried;
    } items[] = {{Kind::asset, "A", 12000000, 12, {6000000, 6}},
                 {Kind::asset, "B", 12000000, 12, {6000000, 6}},
                 {Kind::asset, "C", 5000000, 10, {5000000, 10}},
                 {Kind::tool, "T", 3600000, 12, {900000, 3}},
                 {Kind::tool, "U", 1000000, 3, {500000, 1}}};
    // The start dates lie in 2024, before the books begin, and the carried months cover the time
    // since then for A, B and T.
    for (const auto& i : items) {
        if (i.kind == Kind::asset)
            fixed_assets::register_asset(conn, i.code, i.code, i.cost, "2024-07-01", i.months, {}, i.carried);
        else
            fixed_assets::register_tool(conn, i.code, i.code, i.cost, "2024-10-01", i.months, {}, i.carried);
    }
    // The openings follow from the items: 211 has 12 + 12 + 5 = 29 million, 214 has 6 + 6 + 5 = 17
    // million, and 242 has what the tools have left, 2,700,000 + 500,000 = 3,200,000.
    opening_balance::set_account_opening_balance(conn, "211", 29000000, 0, day);
    opening_balance::set_account_opening_balance(conn, "214", 0, 17000000, day);
    opening_balance::set_account_opening_balance(conn, "242", 3200000, 0, day);

    const auto balance = [&](const QString& account, const QString& date) {
        return financial_statements::account_balance_as_of(conn, {account}, date);
    };
    // The register in use against its accounts: 211 its cost, 214 its
    // accumulated depreciation, 242 what the tools have left.
    const auto check_register = [&](const QString& date) {
        SCOPED_TRACE(date.toStdString());
        double cost = 0, depreciated = 0, tools_left = 0;
        // The accumulated figure in the list includes the carried amount; without it the assets
        // would not match 214, whose opening contains that amount.
        for (const db::Row& r : fixed_assets::list_in_use(conn, Kind::asset)) {
            cost += r.real("original_cost");
            depreciated += r.real("accumulated");
        }
        for (const db::Row& r : fixed_assets::list_in_use(conn, Kind::tool))
            tools_left += r.real("original_cost") - r.real("accumulated");
        EXPECT_EQ(balance("211", date), cost);
        EXPECT_EQ(balance("214", date), -depreciated);
        EXPECT_EQ(balance("242", date), tools_left);
    };
    // Checked before any month is posted, when the carried amounts are all that the items have.
    check_register(day);
    EXPECT_EQ(fixed_assets::accumulated(conn, Kind::asset, id_of(Kind::asset, "A")), 6000000);

    std::vector<QString> charged;
    // Runs the whole year, beyond the last installment of each item, so a charge after the cost is
    // reached would appear in the list.
    for (int month = 1; month <= 12; ++month) {
        const QString period = QStringLiteral("2025-%1").arg(month, 2, 10, QLatin1Char('0'));
        for (const Kind kind : BOTH)
            for (const auto& [code, amount] : run_month(kind, period))
                charged.push_back(QStringLiteral("%1 %2 %3").arg(period, code).arg(amount, 0, 'f', 0));
        const QString end = fixed_assets::_period_end_date(period);
        // The disposal comes after February was posted and on that month's last day. B then has
        // 6,000,000 carried and two installments of 1,000,000.
        if (month == 2) {
            // B after two months in the books: 8,000,000 written off 214,
            // 4,000,000 lost.
            const auto disposal =
                fixed_assets::dispose_asset(conn, id_of(Kind::asset, "B"), end, std::nullopt, "TL01", "Thanh lý B");
            EXPECT_EQ(disposal.remaining, 4000000);
            EXPECT_EQ(lines_of(disposal.voucher_id),
                      (std::vector<Line>{{"214", "211", 8000000, "Thanh lý TSCĐ B - hao mòn lũy kế"},
                                         {"811", "211", 4000000, "Thanh lý TSCĐ B - giá trị còn lại"}}));
        }
        // Register and ledger must agree at each month end, and in February with the disposal
        // included.
        check_register(end);
    }
    // A has 6,000,000 left over 6 months, T 2,700,000 over 9, and U 500,000 over 2, which gives
    // 250,000 and not the 333,333 of an even split. C, charged in whole before the books, never
    // appears, and B stops with its disposal.
    EXPECT_EQ(charged,
              (std::vector<QString>{"2025-01 A 1000000", "2025-01 B 1000000", "2025-01 T 300000", "2025-01 U 250000",
                                    "2025-02 A 1000000", "2025-02 B 1000000", "2025-02 T 300000", "2025-02 U 250000",
                                    "2025-03 A 1000000", "2025-03 T 300000", "2025-04 A 1000000", "2025-04 T 300000",
                                    "2025-05 A 1000000", "2025-05 T 300000", "2025-06 A 1000000", "2025-06 T 300000",
                                    "2025-07 T 300000", "2025-08 T 300000", "2025-09 T 300000"}));
    // A's 12,000,000 and C's 5,000,000; what B had on 214 was cleared by its disposal.
    EXPECT_EQ(balance("214", "2025-12-31"), -17000000);  // A and C, each in whole
    EXPECT_EQ(balance("242", "2025-12-31"), 0);

    // The card shows what was charged before the books first.
    const auto card = asset_reports::card(conn, Kind::asset, id_of(Kind::asset, "A"));
    // One entry for the carried amount and six for the months posted from January to June.
    ASSERT_EQ(card->entries.size(), 7u);
    EXPECT_EQ(card->entries[0].period, "Trước khi dùng chương trình (6 tháng)");
    EXPECT_EQ(card->entries[0].amount, 6000000);
    // The carried amount came in with the opening balance, so it has no monthly voucher to show.
    EXPECT_FALSE(card->entries[0].voucher_no);
    EXPECT_EQ(card->accumulated, 12000000);
    EXPECT_EQ(card->remaining, 0);

    // Disposing of the tool used up writes nothing off 242 but its rest (0).
    const auto tool_disposal =
        fixed_assets::dispose_tool(conn, id_of(Kind::tool, "T"), "2025-12-31", std::nullopt, "TL02", "Thanh lý T");
    EXPECT_EQ(tool_disposal.remaining, 0);
    // The register and the accounts still agree after the disposal, as T had nothing left on 242
    // to take away.
    check_register("2025-12-31");
}

// Each pair is tried on an item of 1,200 over 12 months, first at registration, where an empty
// refusal means it is accepted. The later part changes the item's cost and months under a carried
// amount already stored.
TEST_F(FixedAssets, WhatWasChargedBeforeTheBooksMustFitTheItem) {
    const QString amount_refused = "Giá trị đã trích trước khi dùng chương trình phải từ 0 đến nguyên giá.";
    // The limits are inclusive, as the pair of 1,200 and 12 shows. NaN is neither below 0 nor
    // above the cost, so a check written as those two comparisons would let it through. An amount
    // without months is refused because the rest could not be spread.
    const struct {
        fixed_assets::Carried carried;
        QString refusal;
    } cases[] = {
        {{-1, 1}, amount_refused},
        {{1200.5, 12}, amount_refused},
        {{std::nan(""), 1}, amount_refused},
        {{100, -1}, "Số tháng đã trích trước khi dùng chương trình phải từ 0 đến 12."},
        {{100, 13}, "Số tháng đã trích trước khi dùng chương trình phải từ 0 đến 12."},
        {{100, 0}, "Hãy nhập số tháng đã trích trước khi dùng chương trình."},
        {{1200, 12}, ""},
        {{0, 0}, ""},
    };
    // The accepted registrations keep their codes, so each attempt gets a new one.
    int n = 0;
    for (const auto& c : cases)
        for (const Kind kind : BOTH) {
            SCOPED_TRACE(c.refusal.toStdString());
            const QString code = QStringLiteral("K%1").arg(++n);
            EXPECT_EQ(refusal_message([&] {
                          if (kind == Kind::asset)
                              fixed_assets::register_asset(conn, code, code, 1200, "2024-01-10", 12, {}, c.carried);
                          else
                              fixed_assets::register_tool(conn, code, code, 1200, "2024-01-10", 12, {}, c.carried);
                      }),
                      c.refusal);
        }
    // A correction may not go below what was carried in; what was carried
    // in alone leaves the full edit open.
    fixed_assets::register_asset(conn, "E1", "E1", 1200, "2024-01-10", 12, {}, {600, 6});
    const qint64 e1 = id_of(Kind::asset, "E1");
    // The new cost of 500 is below the 600 carried in, so more would have been charged than the
    // asset is worth.
    EXPECT_EQ(refusal_message([&] { fixed_assets::update_asset(conn, e1, "E1", "", 500, "2024-01-10", 12, "6422"); }),
              amount_refused);
    // Six months are carried in, and the limit in the message follows the new number of months, 5.
    EXPECT_EQ(refusal_message([&] { fixed_assets::update_asset(conn, e1, "E1", "", 1200, "2024-01-10", 5, "6422"); }),
              "Số tháng đã trích trước khi dùng chương trình phải từ 0 đến 5.");
    fixed_assets::update_asset(conn, e1, "E1 mới", "", 1800, "2024-01-10", 12, "6422");
    // 1,200 left over 6 months.
    EXPECT_EQ(fixed_assets::preview_depreciation(conn, "2025-01").front().amount, 200);
}

// An item registered at cost by an older version, with what it was charged
// before the books entered as an opening alone, gets its carried amount
// later: the months posted stay as posted, the months after them spread what
// is left, and the item ends at its cost. Its data-check finding goes.
TEST_F(FixedAssets, ACarriedAmountStatedOnAnItemAlreadyChargedKeepsThePostedMonths) {
    // Each case states an amount after three months are already posted, so three parts must add up
    // to the cost: carried, posted and still to come.
    const struct {
        Kind kind;
        double cost;
        int months;
        fixed_assets::Carried carried;
        double next;  // the installment from the fourth month on
    } cases[] = {
        // 120,000,000 over 60 months, 2,000,000 a month; 12,000,000 was
        // charged in 12 months before the books: 102,000,000 over 45 months.
        {Kind::asset, 120000000, 60, {12000000, 12}, 2266667},
        // 12,000,000 over 12 months; 4,500,000 in 3 months before:
        // 4,500,000 left over 6 months.
        {Kind::tool, 12000000, 12, {4500000, 3}, 750000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind == Kind::asset ? "asset" : "tool");
        // Registered without a carried amount, so the first three months are charged at the full
        // rate, 2,000,000 for the asset and 1,000,000 for the tool.
        add(c.kind, "X1", c.cost, c.months, "2025-01-01");
        const qint64 id = id_of(c.kind, "X1");
        std::vector<double> charged;
        for (const char* month : {"2025-01", "2025-02", "2025-03"})
            for (const auto& [code, amount] : run_month(c.kind, month)) charged.push_back(amount);
        const std::vector<double> posted = charged;

        fixed_assets::set_carried(conn, c.kind, id, c.carried);
        const db::Row item = *db::query_one(
            conn, QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(fixed_assets::register_table(c.kind)), {id});
        EXPECT_EQ(item.real("prior_accumulated"), c.carried.amount);
        EXPECT_EQ(item.integer("prior_months"), c.carried.months);
        // The month after the last one posted: from there on the new share applies, and the months
        // before it keep the old one.
        EXPECT_EQ(item.text("restated_from"), "2025-04");
        EXPECT_EQ(fixed_assets::preview(conn, c.kind, "2025-04").front().amount, c.next);
        // Run to the end: the months posted before stay, nothing is charged
        // once the cost is reached.
        for (int m = 4; m <= c.months; ++m) {
            const QDate first = QDate(2025, 1, 1).addMonths(m - 1);
            for (const auto& [code, amount] : run_month(c.kind, first.toString("yyyy-MM"))) charged.push_back(amount);
        }
        EXPECT_EQ(std::vector<double>(charged.begin(), charged.begin() + 3), posted);
        // The asset has 60 - 12 = 48 installments, the 3 posted before and 45 after; the tool has
        // 12 - 3 = 9, made up of 3 and 6.
        EXPECT_EQ(charged.size(), static_cast<size_t>(c.months - c.carried.months));
        // The sum must meet the cost exactly. For the asset, 45 times 2,266,667 would be
        // 102,000,015, which is 15 above what is left, so the rounding has to be absorbed before
        // the end.
        EXPECT_EQ(fixed_assets::accumulated(conn, c.kind, id), c.cost);
        // Entries go first, then the vouchers, then the items they refer to, so the next case
        // starts with empty books.
        db::exec(conn, QStringLiteral("DELETE FROM %1").arg(fixed_assets::entry_table(c.kind)));
        db::exec(conn, "DELETE FROM vouchers");
        db::exec(conn, QStringLiteral("DELETE FROM %1").arg(fixed_assets::register_table(c.kind)));
    }
}

TEST_F(FixedAssets, ACarriedAmountStatedLaterMustFitWhatWasPosted) {
    // A carried amount stated later has to leave room for what is already posted, in amount and in
    // months, and the limits are tried from both sides.
    for (const Kind kind : BOTH) {
        SCOPED_TRACE(kind == Kind::asset ? "asset" : "tool");
        add(kind, "Y1", 1200, 12, "2025-01-01");
        const qint64 id = id_of(kind, "Y1");
        run_month(kind, "2025-01");
        run_month(kind, "2025-02");  // 200 in 2 months
        const QString noun = kind == Kind::asset ? "tài sản" : "công cụ";
        // Each of the first two pairs goes one too far: 1,001 + 200 = 1,201 against a cost of
        // 1,200, and 11 + 2 = 13 months against 12. An amount of 1,300 is above the cost by
        // itself, and the plain range message comes before the one about the sum.
        const struct {
            fixed_assets::Carried carried;
            QString refusal;
        } cases[] = {
            {{1001, 5},
             "Giá trị đã trích trước khi dùng chương trình (1,001) cộng với giá trị đã trích trong chương "
             "trình (200) vượt nguyên giá (1,200)."},
            {{100, 11},
             "Số tháng đã trích trước khi dùng chương trình (11) cộng với số tháng đã trích trong chương "
             "trình (2) vượt số tháng của " +
                 noun + " (12)."},
            {{100, 0}, "Hãy nhập số tháng đã trích trước khi dùng chương trình."},
            {{1300, 5}, "Giá trị đã trích trước khi dùng chương trình phải từ 0 đến nguyên giá."},
        };
        const QStringList before = books();
        for (const auto& c : cases)
            EXPECT_EQ(refusal_message([&] { fixed_assets::set_carried(conn, kind, id, c.carried); }), c.refusal);
        // A pair of zeros is valid in itself, so the refusal comes from the unknown id.
        EXPECT_EQ(refusal_message([&] {
                      fixed_assets::set_carried(conn, kind, 999, {0, 0});
                  }),
                  kind == Kind::asset ? "Không tìm thấy tài sản." : "Không tìm thấy công cụ.");
        EXPECT_EQ(books(), before);
        // The whole rest carried: nothing more is charged.
        fixed_assets::set_carried(conn, kind, id, {1000, 10});
        // 1,000 carried and 200 posted make up the cost, and 10 + 2 months the whole life. Exactly
        // full is accepted, and March has nothing left to charge.
        EXPECT_TRUE(fixed_assets::preview(conn, kind, "2025-03").empty());
        // Disposed of: its past is closed.
        if (kind == Kind::asset)
            fixed_assets::dispose_asset(conn, id, "2025-03-31", std::nullopt, "TL01", "Thanh lý");
        else
            fixed_assets::dispose_tool(conn, id, "2025-03-31", std::nullopt, "TL02", "Thanh lý");
        // The same pair of zeros would fit the item, so its disposal is what closes the carried
        // amount to change.
        EXPECT_EQ(
            refusal_message([&] {
                fixed_assets::set_carried(conn, kind, id, {0, 0});
            }),
            kind == Kind::asset ? "Tài sản này đã được thanh lý trước đó." : "Công cụ này đã được thanh lý trước đó.");
    }
}

}  // namespace
