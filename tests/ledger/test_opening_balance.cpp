// Opening balances: the five variants, their replacement and the clearing account.
#include "core/db.h"
#include "ledger/opening_balance.h"
#include "reports/inventory_reports.h"
#include "stock/inventory.h"
#include "support.h"

namespace {

using namespace opening_balance;
using testing_support::refusal_message;

// Each test stores openings through the opening_balance functions on the shared connection, then
// checks them twice: through the matching getter, and in the rows left in vouchers, journal_lines,
// inventory_moves, project_cost_entries or off_balance_entries. Figures on one side of an account
// are posted against clearing account 000 under a voucher of type SDDK. Storing again for the same
// key replaces the earlier opening, and a zero balance removes it. The lock date, stock timeline
// and migration tests depend on the order of their steps, since each step works on what the one
// before it left.
class OpeningBalanceTest : public testing_support::DbTest {
protected:
    // Also used to fetch a single id, because it converts whatever the first column holds to an
    // integer.
    qint64 count(const QString& sql, const db::Params& p = {}) { return db::scalar(conn, sql, p).toLongLong(); }
    // Counts vouchers, not journal lines, so an opening that posts no line is still seen here.
    qint64 vouchers() { return count("SELECT COUNT(*) FROM vouchers WHERE voucher_type='SDDK'"); }
    // The code may be empty, which the partner test uses to reach the voucher number built from
    // the id.
    qint64 partner(const QString& code, const QString& name) {
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES (?, ?, 'customer')", {code, name});
        return db::last_insert_id(conn);
    }
    // The account given here is the one the item's opening debits, for example 152 in place of the
    // default 156.
    qint64 item(const QString& code, const QString& account = "156") {
        db::exec(conn, "INSERT INTO items (code, name, account_code) VALUES (?, ?, ?)",
                 {code, "Hàng " + code, account});
        return db::last_insert_id(conn);
    }
    qint64 project(const QString& code) {
        db::exec(conn, "INSERT INTO construction_projects (code, name, start_date) VALUES (?, ?, '2025-01-01')",
                 {code, "Công trình " + code});
        return db::last_insert_id(conn);
    }
    // "voucher_no|description|debit|credit|amount|note" of every SDDK line.
    QStringList lines() {
        // The inner join leaves out vouchers without journal lines, such as an off-balance
        // opening. Rows come in order of insertion, so expected lists follow the order of the
        // calls, and a replaced opening moves to the end. Dates are not part of the text and need
        // their own check.
        QStringList out;
        for (const auto& r : db::query(conn,
                                       "SELECT v.voucher_no, v.description, jl.debit_account, jl.credit_account, "
                                       "jl.amount, jl.note FROM journal_lines jl JOIN vouchers v ON v.id=jl.voucher_id "
                                       "WHERE v.voucher_type='SDDK' ORDER BY jl.id"))
            out << QStringList{r.text("voucher_no"),
                               r.text("description"),
                               r.text("debit_account"),
                               r.text("credit_account"),
                               QString::number(r.real("amount"), 'f', 2),
                               r.text("note")}
                       .join("|");
        return out;
    }
};

// Debit and credit are netted into one signed amount, rounded to whole đồng. Its sign picks the
// side that 000 takes, and a net of zero stores nothing.
TEST_F(OpeningBalanceTest, AccountOpeningsStoreTheNetAgainstTheClearingAccount) {
    // The first three fields are the input; lines is what must be posted and read is what the
    // getter must return.
    struct Case {
        const char* account;
        double debit, credit;
        QStringList lines;
        DebitCredit read;
    };
    // For 112, 7000000 - 2000000 leaves 5000000 on the debit side. A debit of -300 turns into a
    // credit of 300, 1234.4 is stored as 1234, and 800 against 800 nets to 0, so no line is
    // expected.
    const std::vector<Case> cases = {
        {"111", 5000000, 0, {"SDDK-111|Số dư đầu kỳ tài khoản 111|111|000|5000000.00|Số dư đầu kỳ"}, {5000000, 0}},
        {"4111", 0, 3000000, {"SDDK-4111|Số dư đầu kỳ tài khoản 4111|000|4111|3000000.00|Số dư đầu kỳ"}, {0, 3000000}},
        {"112",
         7000000,
         2000000,
         {"SDDK-112|Số dư đầu kỳ tài khoản 112|112|000|5000000.00|Số dư đầu kỳ"},
         {5000000, 0}},
        {"1111", -300, 0, {"SDDK-1111|Số dư đầu kỳ tài khoản 1111|000|1111|300.00|Số dư đầu kỳ"}, {0, 300}},
        {"1121", 1234.4, 0, {"SDDK-1121|Số dư đầu kỳ tài khoản 1121|1121|000|1234.00|Số dư đầu kỳ"}, {1234, 0}},
        {"211", 800, 800, {}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account);
        // Clears the previous case, so that lines() shows this account alone.
        db::exec(conn, "DELETE FROM vouchers");
        // Without this earlier 999, the 211 case would pass even if a zero net failed to remove
        // what was stored.
        set_account_opening_balance(conn, c.account, 999, 0, "2024-12-01");  // an old opening, replaced
        set_account_opening_balance(conn, c.account, c.debit, c.credit, "2025-01-01");
        EXPECT_EQ(lines(), c.lines);
        EXPECT_EQ(get_account_opening_balance(conn, c.account), c.read);
    }
    // An account that never had an opening reads as zero on both sides and is not an error.
    EXPECT_EQ(get_account_opening_balance(conn, "642"), DebitCredit(0, 0));
}

TEST_F(OpeningBalanceTest, ReplacingKeepsOneVoucherAndAuditsTheSwap) {
    db::set_current_username(conn, "admin");
    set_account_opening_balance(conn, "111", 100, 0, "2025-01-01");
    // One voucher is stored at this point, so the bare query can return no other id.
    const qint64 first = count("SELECT id FROM vouchers");
    const qint64 audit = count("SELECT COUNT(*) FROM audit_log");
    // The figures are the same on purpose: the voucher is still deleted and written anew, which
    // the higher id below shows.
    set_account_opening_balance(conn, "111", 100, 0, "2025-01-01");
    EXPECT_EQ(vouchers(), 1);
    EXPECT_GT(count("SELECT id FROM vouchers"), first);
    // The swap leaves two audit rows. The next check looks at the newest two: with a highest id of
    // 12, it takes ids above 10, that is 11 and 12.
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log") - audit, 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE id > (SELECT MAX(id) - 2 FROM audit_log) "
                    "AND action IN ('DELETE', 'INSERT')"),
              2);
}

TEST_F(OpeningBalanceTest, ClearingAccountIsCreatedOnDemandAndNetsToZero) {
    // Takes the account away first, so that the row found later must have been made by storing an
    // opening.
    db::exec(conn, "DELETE FROM accounts WHERE code='000'");
    // With no account 000 at all, the balance is 0 and the call does not fail.
    EXPECT_EQ(clearing_account_balance(conn), 0);
    set_account_opening_balance(conn, "111", 5000000, 0, "2025-01-01");
    const auto clearing = db::query_one(conn, "SELECT * FROM accounts WHERE code='000'");
    // Has to stop the test on a missing row, because the lines below dereference it.
    ASSERT_TRUE(clearing);
    EXPECT_EQ(clearing->text("name"), CLEARING_ACCOUNT_NAME);
    EXPECT_TRUE(clearing->is_null("parent_code"));
    EXPECT_EQ(clearing->integer("account_type"), 0);
    // The balance is debit minus credit. An opening debit on 111 credits 000, hence the minus
    // sign.
    EXPECT_EQ(clearing_account_balance(conn), -5000000);
    // The credit opening debits 000 by the same 5000000, so -5000000 + 5000000 gives 0. A balance
    // other than zero means the openings entered so far do not match.
    set_account_opening_balance(conn, "4111", 0, 5000000, "2025-01-01");
    EXPECT_EQ(clearing_account_balance(conn), 0);
}

TEST_F(OpeningBalanceTest, LockedDatesAndUnknownRecordsAreRefusedBeforeAnyChange) {
    const qint64 item_id = item("H01");
    const qint64 partner_id = partner("KH001", "Công ty A");
    const qint64 project_id = project("CT01");
    // These openings are stored while nothing is locked; after the lock below, the same calls
    // would be refused.
    set_account_opening_balance(conn, "111", 100, 0, "2024-12-31");
    set_item_opening_balance(conn, item_id, 1, 10, "2024-12-31");
    set_project_opening_balance(conn, project_id, 50, "2024-12-31");
    set_off_balance_opening(conn, "001", 70, "2024-12-31");
    set_partner_opening_balance(conn, partner_id, "131", 90, 0, "2024-12-31");
    // The lock includes its own day, so openings dated 2024-12-31 fall inside it.
    db::set_locked_until(conn, "2024-12-31");
    const QStringList before = lines();
    // The refusal names the date the opening stands on, whatever date the
    // caller gives.
    const QString old_locked = "Ngày 31/12/2024 nằm trong kỳ đã khóa sổ.";
    // The lambdas run in the loop further down, after the lock is set and the lines are recorded.
    // Several give 2025-01-01, a date outside the lock, and must still be refused because of the
    // stored date.
    const std::vector<std::pair<std::function<void()>, QString>> cases = {
        // a locked date given for an opening stored in the locked period
        {[&] { set_account_opening_balance(conn, "111", 5, 0, "2024-06-01"); }, old_locked},
        {[&] { set_off_balance_opening(conn, "001", 5, "2024-06-01"); }, old_locked},
        // a new opening joins the books' openings, in the locked period
        {[&] { set_account_opening_balance(conn, "112", 5, 0, "2025-06-01"); }, old_locked},
        // an old opening in the locked period is neither replaced nor removed
        {[&] { set_account_opening_balance(conn, "111", 0, 0, "2025-01-01"); }, old_locked},
        {[&] { set_partner_opening_balance(conn, partner_id, "131", 5, 0, "2025-01-01"); }, old_locked},
        {[&] { set_item_opening_balance(conn, item_id, 2, 10, "2025-01-01"); }, old_locked},
        {[&] { set_project_opening_balance(conn, project_id, 0, "2025-01-01"); }, old_locked},
        {[&] { set_off_balance_opening(conn, "001", 5, "2025-01-01"); }, old_locked},
        // unknown records
        {[&] { set_partner_opening_balance(conn, 999, "131", 5, 0, "2025-01-01"); },
         "Không tìm thấy đối tượng công nợ."},
        {[&] { set_item_opening_balance(conn, 999, 1, 1, "2025-01-01"); }, "Không tìm thấy hàng hóa."},
        {[&] { set_project_opening_balance(conn, 999, 1, "2025-01-01"); }, "Không tìm thấy công trình."},
    };
    // The calls run one after another on the same database, so a refusal that came after a partial
    // write would show in the comparison that follows.
    for (const auto& [call, message] : cases) EXPECT_EQ(refusal_message(call), message);
    EXPECT_EQ(lines(), before);
    // Off-balance openings have no journal line, so lines() cannot show a change to them and they
    // are read separately.
    EXPECT_EQ(get_off_balance_opening(conn, "001"), 70);
    // An empty date lifts the lock.
    db::set_locked_until(conn, "");
    set_account_opening_balance(conn, "111", 5, 0, "2024-06-01");  // no lock: any date
    EXPECT_EQ(get_account_opening_balance(conn, "111"), DebitCredit(5, 0));

    // An opening stored after the lock (one an older version dated 1 January
    // of a later year, kept there) is corrected on its own date, though the
    // screens give the last day of the year before, inside the lock.
    db::exec(conn, "UPDATE vouchers SET voucher_date='2025-01-01' WHERE voucher_no='SDDK-131-KH001'");
    // The lock returns only after the voucher was moved to 2025-01-01. The stored date is now one
    // day past the lock, so the correction must succeed although the date given, 2024-12-31, is
    // locked.
    db::set_locked_until(conn, "2024-12-31");
    set_partner_opening_balance(conn, partner_id, "131", 120, 0, "2024-12-31");
    EXPECT_EQ(get_partner_opening_balance(conn, partner_id, "131"), DebitCredit(120, 0));
    // The new voucher takes the date of the one it replaces, not the date given.
    EXPECT_EQ(db::scalar(conn, "SELECT voucher_date FROM vouchers WHERE voucher_no='SDDK-131-KH001'").toString(),
              "2025-01-01");
}

TEST_F(OpeningBalanceTest, PartnerOpeningsArePerPartnerAndAccount) {
    const qint64 a = partner("KH001", "Công ty A");
    // With an empty code, the voucher number ends in the partner's id instead.
    const qint64 b = partner("", "Chị Lan");
    set_partner_opening_balance(conn, a, "131", 10000000, 0, "2025-01-01");
    set_partner_opening_balance(conn, a, "331", 0, 4000000, "2025-01-01");
    // A zero opening where none is stored writes nothing; the expected lines hold just the 200 of
    // the next call for this partner.
    set_partner_opening_balance(conn, b, "131", 0, 0, "2025-01-01");
    set_partner_opening_balance(conn, b, "131", 200, 0, "2025-01-01");
    // The account's own opening SDDK-131 stands beside SDDK-131-KH001. The two share account and
    // number prefix, yet must be read and replaced separately.
    set_account_opening_balance(conn, "131", 7, 0, "2025-01-01");
    EXPECT_EQ(lines(),
              (QStringList{
                  "SDDK-131-KH001|Số dư đầu kỳ công nợ 131 - Công ty A|131|000|10000000.00|Số dư đầu kỳ công nợ",
                  "SDDK-331-KH001|Số dư đầu kỳ công nợ 331 - Công ty A|000|331|4000000.00|Số dư đầu kỳ công nợ",
                  QString("SDDK-131-%1|Số dư đầu kỳ công nợ 131 - Chị Lan|131|000|200.00|Số dư đầu kỳ công nợ").arg(b),
                  "SDDK-131|Số dư đầu kỳ tài khoản 131|131|000|7.00|Số dư đầu kỳ"}));
    // The voucher carries the partner's id, which tells it apart from the account's own opening.
    EXPECT_EQ(count("SELECT partner_id FROM vouchers WHERE voucher_no='SDDK-131-KH001'"), a);
    EXPECT_EQ(get_partner_opening_balance(conn, a, "131"), DebitCredit(10000000, 0));
    EXPECT_EQ(get_partner_opening_balance(conn, a, "331"), DebitCredit(0, 4000000));
    EXPECT_EQ(get_account_opening_balance(conn, "131"), DebitCredit(7, 0));
    // Every partner's at once: the same figures, the account's own opening left out.
    const QHash<qint64, DebitCredit> on_131{{a, DebitCredit(10000000, 0)}, {b, DebitCredit(200, 0)}};
    EXPECT_EQ(partner_opening_balances(conn, "131"), on_131);
    EXPECT_EQ(partner_opening_balances(conn, "331"), (QHash<qint64, DebitCredit>{{a, DebitCredit(0, 4000000)}}));
    set_account_opening_balance(conn, "131", 0, 0, "2025-01-01");  // the partners' openings stay
    set_partner_opening_balance(conn, a, "331", 0, 0, "2025-01-01");
    // Of the four lines, the account's own 131 and partner a's 331 are gone, which leaves the 131
    // openings of both partners.
    EXPECT_EQ(lines().size(), 2);
    EXPECT_EQ(get_partner_opening_balance(conn, a, "131"), DebitCredit(10000000, 0));
}

// An item's opening lies in a warehouse, the default one unless chosen, so
// that the warehouses add up to the item's stock; openings stored without one
// are placed in the default warehouse once.
TEST_F(OpeningBalanceTest, ItemOpeningsLieInAWarehouseSoTheWarehousesAddUp) {
    const qint64 h01 = item("H01");
    const qint64 h02 = item("H02");
    // The dereference relies on the test database having a default warehouse.
    const qint64 main_warehouse = *inventory::default_warehouse_id(conn);
    db::exec(conn, "INSERT INTO warehouses (code, name) VALUES ('KHO9', 'Kho phụ')");
    const qint64 other = db::last_insert_id(conn);
    set_item_opening_balance(conn, h01, 10, 1000, "2025-01-01");
    set_item_opening_balance(conn, h02, 5, 2000, "2025-01-01", other);
    // No warehouse is named, so the issue is taken from the default one: 10 - 4 leaves the 6
    // checked below.
    inventory::record_export(conn, h01, "2025-02-01", 4, "632", "PXK1", "Xuất");

    EXPECT_EQ(inventory::current_balance(conn, h01, {.warehouse_id = main_warehouse}).quantity, 6);
    EXPECT_EQ(inventory::current_balance(conn, h02, {.warehouse_id = other}).quantity, 5);
    // Proves that the filter separates warehouses: the 5 units of this item must not show up in
    // the default one.
    EXPECT_EQ(inventory::current_balance(conn, h02, {.warehouse_id = main_warehouse}).quantity, 0);
    const auto by_warehouse = inventory_reports::current_stock_by_warehouse(conn);
    // One row for each item in the warehouse that holds it; the size is checked before the rows
    // are added up.
    ASSERT_EQ(by_warehouse.size(), 2u);
    double quantity = 0;
    for (const auto& row : by_warehouse) {
        EXPECT_FALSE(row.warehouse_code.isEmpty()) << row.item_code.toStdString();
        quantity += row.qty;
    }
    // 6 in the default warehouse and 5 in the other one.
    EXPECT_EQ(quantity, 11);

    // As older versions stored them: in no warehouse. The migration places
    // them in the default one, once.
    db::exec(conn, "UPDATE inventory_moves SET warehouse_id=NULL WHERE note='Tồn đầu kỳ'");
    // The settings row and the schema version are both set back, so that the migration meets a
    // file where the placement has not been done.
    db::exec(conn, "DELETE FROM settings WHERE key='item_openings_placed'");
    db::exec_script(conn, "PRAGMA user_version = 1");  // a file of before the placement
    db::migrate(conn);
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_moves WHERE warehouse_id IS NULL"), 0);
    // Two openings and one issue make 3. The opening of H02 lands here as well, since its earlier
    // warehouse was wiped and nothing else records it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_moves WHERE warehouse_id=?", {main_warehouse}), 3);
    // Blanks the one move of H02 again. If the placement ran on every start, the count below would
    // be 0 instead of 1.
    db::exec(conn, "UPDATE inventory_moves SET warehouse_id=NULL WHERE item_id=?", {h02});
    db::migrate(conn);  // done once: a later start leaves the moves alone
    EXPECT_EQ(count("SELECT COUNT(*) FROM inventory_moves WHERE warehouse_id IS NULL"), 1);
}

// An item opening has two parts: a journal line for the rounded value on the item's stock account,
// and an IN move that keeps quantity and unit cost.
TEST_F(OpeningBalanceTest, ItemOpeningsPostTheStockAccountAndAnInMove) {
    const qint64 h01 = item("H01");
    const qint64 v02 = item("V02", "152");
    const qint64 v03 = item("V03");
    set_item_opening_balance(conn, h01, 10, 105000, "2025-01-01");
    set_item_opening_balance(conn, v02, 1.5, 333.33, "2025-01-01");
    set_item_opening_balance(conn, v03, 3, 0, "2025-01-01");
    // 10 x 105000 gives 1050000, and 1.5 x 333.33 = 499.995 is rounded to 500. The third item has
    // a value of 0 and so no line.
    EXPECT_EQ(lines(), (QStringList{"SDDK-H01|Tồn đầu kỳ vật tư H01 - Hàng H01|156|000|1050000.00|Số dư đầu kỳ",
                                    "SDDK-V02|Tồn đầu kỳ vật tư V02 - Hàng V02|152|000|500.00|Số dư đầu kỳ"}));
    // Goods held at no cost: the opening is the move, with no line of 0 đồng.
    EXPECT_EQ(get_item_opening_balance(conn, v03), QuantityCost(3, 0));
    const auto move = db::query_one(conn, "SELECT * FROM inventory_moves WHERE item_id=?", {h01});
    EXPECT_EQ(move->text("move_type"), "IN");
    EXPECT_EQ(move->text("move_date"), "2025-01-01");
    EXPECT_EQ(move->text("note"), "Tồn đầu kỳ");
    EXPECT_EQ(move->integer("warehouse_id"), inventory::default_warehouse_id(conn));
    EXPECT_EQ(get_item_opening_balance(conn, h01), QuantityCost(10, 105000));
    // The unit cost comes back as entered. Working it out from the posted value would give 500 /
    // 1.5 = 333.3333, so the getter cannot rely on the journal line.
    EXPECT_EQ(get_item_opening_balance(conn, v02), QuantityCost(1.5, 333.33));

    // The account opening of 156 neither reads nor removes the item's.
    EXPECT_EQ(get_account_opening_balance(conn, "156"), DebitCredit(0, 0));
    // Zero is the removing call. It comes while the item's opening is the sole one on 156, so a
    // removal that matched by account alone would take it.
    set_account_opening_balance(conn, "156", 0, 0, "2025-01-01");
    set_account_opening_balance(conn, "156", 40, 0, "2025-01-01");
    EXPECT_EQ(get_item_opening_balance(conn, h01), QuantityCost(10, 105000));
    EXPECT_EQ(get_account_opening_balance(conn, "156"), DebitCredit(40, 0));

    // A quantity of 0 removes the opening whatever the unit cost; the 99 is not kept.
    set_item_opening_balance(conn, h01, 0, 99, "2025-01-01");
    EXPECT_EQ(get_item_opening_balance(conn, h01), QuantityCost(0, 0));
    EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE voucher_no='SDDK-H01'"), 0);
    EXPECT_EQ(get_account_opening_balance(conn, "156"), DebitCredit(40, 0));
}

// A changed opening must leave stock at or above zero on later dates, and must not alter the cost
// of units already issued.
TEST_F(OpeningBalanceTest, LoweringAnItemOpeningPassesTheStockTimeline) {
    const qint64 h01 = item("H01");
    set_item_opening_balance(conn, h01, 10, 100, "2025-01-01");
    // The issue is inserted directly, without a voucher or journal line; the move alone is enough
    // for the checks to count it.
    db::exec(conn,
             "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost) "
             "VALUES (?, '2025-02-01', 'OUT', 8, 100)",
             {h01});
    // 5 units in and 8 out would leave -3 on 2025-02-01.
    const QString lowered = refusal_message([&] { set_item_opening_balance(conn, h01, 5, 100, "2025-01-01"); });
    EXPECT_TRUE(lowered.startsWith("Không thể thay đổi tồn kho đầu kỳ: tồn kho của 'H01")) << lowered.toStdString();
    // Removing the opening is the same change taken further: stock would fall to -8.
    EXPECT_FALSE(refusal_message([&] { set_item_opening_balance(conn, h01, 0, 0, "2025-01-01"); }).isEmpty());
    // Both refused calls must leave the old opening whole, not deleted with its replacement
    // missing.
    EXPECT_EQ(get_item_opening_balance(conn, h01), QuantityCost(10, 100));
    // The 8 units went out at 100: dearer, the opening would have them cost
    // 160 more, which nothing books on 632 (and leave that value on nothing
    // on hand).
    EXPECT_EQ(refusal_message([&] { set_item_opening_balance(conn, h01, 8, 120, "2025-03-01"); }),
              "Không thể thay đổi tồn kho đầu kỳ: hàng 'H01 - Hàng H01' của tồn kho đầu kỳ đã được xuất theo giá vốn "
              "có tính giá tồn đầu kỳ này; phần 160 đồng thuộc hàng đã xuất phải ghi vào giá vốn hàng bán (632). Hãy "
              "xóa/sửa các phiếu xuất đó trước.");
    // A replacement keeps the opening's own date, so a later date given
    // cannot move it past the issue.
    set_item_opening_balance(conn, h01, 8, 100, "2025-03-01");
    // 8 is the lowest quantity accepted, since 8 - 8 leaves 0, and the unchanged unit cost of 100
    // keeps the issued value the same.
    EXPECT_EQ(get_item_opening_balance(conn, h01), QuantityCost(8, 100));
    // Had the move taken the given 2025-03-01, the issue of 2025-02-01 would have come before any
    // stock.
    EXPECT_EQ(db::scalar(conn, "SELECT move_date FROM inventory_moves WHERE note='Tồn đầu kỳ'").toString(),
              "2025-01-01");
}

TEST_F(OpeningBalanceTest, ProjectAndOffBalanceOpenings) {
    const qint64 ct = project("CT01");
    set_project_opening_balance(conn, ct, 20000000, "2025-01-01");
    set_off_balance_opening(conn, "001", 50000000, "2025-01-01");
    // One line for two openings: the project posts to 154, while the off-balance account has no
    // counterpart in the journal.
    EXPECT_EQ(lines(), (QStringList{"SDDK-CT-CT01|Số dư đầu kỳ công trình CT01 - Công trình CT01|154|000|20000000.00|"
                                    "Số dư đầu kỳ công trình"}));
    // The cost entry is tied to its voucher, unlike the entries inserted by hand further down.
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_cost_entries WHERE source='opening' AND description=? "
                    "AND voucher_id IS NOT NULL",
                    {"Số dư đầu kỳ công trình"}),
              1);
    EXPECT_EQ(get_project_opening_balance(conn, ct), 20000000);
    EXPECT_EQ(get_account_opening_balance(conn, "154"), DebitCredit(0, 0));  // not an account opening

    // The join keeps just vouchers with an off-balance entry, so the project's voucher cannot be
    // the row returned.
    const auto nb = db::query_one(conn,
                                  "SELECT v.voucher_no, v.description, e.direction, e.amount FROM vouchers v "
                                  "JOIN off_balance_entries e ON e.voucher_id=v.id");
    EXPECT_EQ(nb->text("voucher_no"), "SDDK-NB-001");
    EXPECT_EQ(nb->text("description"), "Số dư đầu kỳ TK ngoài bảng 001");
    EXPECT_EQ(nb->text("direction"), "debit");
    EXPECT_EQ(get_off_balance_opening(conn, "001"), 50000000);
    EXPECT_EQ(clearing_account_balance(conn), -20000000);  // the off-balance opening is not in it

    // Without a voucher, every 'opening' entry of the project goes.
    db::exec(conn, "DELETE FROM vouchers WHERE voucher_no='SDDK-CT-CT01'");
    // Two entries with no voucher_id, so a removal that went through the voucher would miss them.
    db::exec(conn,
             "INSERT INTO project_cost_entries (project_id, entry_date, amount, source) "
             "VALUES (?, '2025-01-01', 5, 'opening'), (?, '2025-01-01', 6, 'opening')",
             {ct, ct});
    // Both entries must go: leaving either would make the balance read 5 or 6 instead of 0.
    set_project_opening_balance(conn, ct, 0, "2025-01-01");
    set_off_balance_opening(conn, "001", 0, "2025-01-01");
    EXPECT_EQ(get_project_opening_balance(conn, ct), 0);
    EXPECT_EQ(get_off_balance_opening(conn, "001"), 0);
    // The project's voucher was deleted by hand above and the off-balance one by storing 0, so
    // none may remain.
    EXPECT_EQ(vouchers(), 0);
}

// The screens read every opening of a kind at once: the same figures as one
// by one, the first opening of a key where an older file holds two.
TEST_F(OpeningBalanceTest, EveryOpeningAtOnceReadsAsOneByOne) {
    const qint64 a = partner("KH001", "Công ty A");
    const qint64 h01 = item("H01");
    const qint64 h02 = item("H02", "152");
    const qint64 ct = project("CT01");
    set_account_opening_balance(conn, "111", 5000000, 0, "2025-01-01");
    set_account_opening_balance(conn, "4111", 0, 3000000, "2025-01-01");
    // Account 156 also receives the 1050000 of H01, so a reader that summed by account would not
    // return 40.
    set_account_opening_balance(conn, "156", 40, 0, "2025-01-01");
    set_partner_opening_balance(conn, a, "131", 900, 0, "2025-01-01");
    set_item_opening_balance(conn, h01, 10, 105000, "2025-01-01");
    set_item_opening_balance(conn, h02, 2.5, 10, "2025-01-01");
    set_project_opening_balance(conn, ct, 20000000, "2025-01-01");
    set_off_balance_opening(conn, "001", 50000000, "2025-01-01");
    // Off-balance amounts keep their decimals: 12.5 is read back as 12.5, whereas an account
    // opening of 1234.4 becomes 1234.
    set_off_balance_opening(conn, "007", 12.5, "2025-01-01");
    // A second opening of 111 written beside the first, as an older file may hold.
    db::exec(conn, "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES ('X', '2025-01-02', 'SDDK')");
    // The id passed is that of voucher X, inserted just before. Its 70 on the credit side of 111
    // must be ignored: the reading stays 5000000, not 5000000 - 70.
    db::exec(conn,
             "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?, '000', "
             "'111', 70)",
             {db::last_insert_id(conn)});

    const QHash<QString, DebitCredit> accounts = account_opening_balances(conn);
    // The exact map also proves what is absent: 131, 152 and 154 have lines from partner, item and
    // project openings, and those are not account openings.
    EXPECT_EQ(accounts, (QHash<QString, DebitCredit>{{"111", {5000000, 0}}, {"4111", {0, 3000000}}, {"156", {40, 0}}}));
    // Three codes with an opening and three without. An absent key counts as zero on both sides,
    // which is what the single getter returns for it.
    for (const QString code : {"111", "4111", "156", "131", "152", "154"})
        EXPECT_EQ(accounts.value(code, {0, 0}), get_account_opening_balance(conn, code)) << code.toStdString();
    const QHash<qint64, QuantityCost> items = item_opening_balances(conn);
    // Quantity and unit cost are returned as entered, including the 2.5 units.
    EXPECT_EQ(items, (QHash<qint64, QuantityCost>{{h01, {10, 105000}}, {h02, {2.5, 10}}}));
    EXPECT_EQ(items.value(h01), get_item_opening_balance(conn, h01));
    EXPECT_EQ(project_opening_balances(conn), (QHash<qint64, double>{{ct, 20000000}}));
    EXPECT_EQ(off_balance_openings(conn), (QHash<QString, double>{{"001", 50000000}, {"007", 12.5}}));
}

}  // namespace
