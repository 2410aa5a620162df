/*
 * Exercises the inventory engine against a test database and compares its results with figures
 * worked out by hand. The fixture stores two items, two shelves and the warehouse ids; stock then
 * enters either as raw rows through move() or through the engine's own postings, as receive()
 * does. Tests read the effect back through the balance and cost functions and through SQL on
 * vouchers, journal lines and moves. Refusals are compared by their text, where an empty text
 * means the posting was accepted. Balances depend on dates and on what was posted earlier, so the
 * order of statements within a test matters. ForcedFailure adds a trigger to check that failed
 * postings roll back.
 */
#include "core/db.h"
#include "core/errors.h"
#include "stock/inventory.h"
#include "support.h"

#include <map>

namespace {

using testing_support::refusal_message;

// Items VT01 (152) and HH01 (156, no unit); the seeded warehouses KHO001
// (156), KHO002 (152), KHO003 (155); shelves K01 of KHO001 and K01 of KHO002.
class InventoryTest : public testing_support::DbTest {
protected:
    void SetUp() override {
        vt = add_item("VT01", "Thép cuộn", "152", "kg");
        hh = add_item("HH01", "Bút bi", "156", QVariant());
        kho1 = warehouse("KHO001");
        kho2 = warehouse("KHO002");
        kho3 = warehouse("KHO003");
        // Both shelves carry the same code in different warehouses, so tests tell them apart by
        // id, as the shelf filter must.
        shelf1 = add_shelf(kho1, "K01");
        shelf2 = add_shelf(kho2, "K01");
    }

    qint64 add_item(const QString& code, const QString& name, const QString& account, const QVariant& unit) {
        // The account code decides the stock side of the journal lines, 152 for VT01, and which
        // warehouses a transfer may enter. A null QVariant for the unit is stored as NULL, which
        // the stocktake comparison later expects to read back.
        db::exec(conn, "INSERT INTO items (code, name, account_code, unit) VALUES (?, ?, ?, ?)",
                 {code, name, account, unit});
        // The id has to be read before another insert on the same connection replaces it.
        return db::last_insert_id(conn);
    }
    qint64 warehouse(const QString& code) {
        return db::scalar(conn, "SELECT id FROM warehouses WHERE code=?", {code}).toLongLong();
    }
    qint64 add_shelf(qint64 wh, const QString& code) {
        db::exec(conn, "INSERT INTO shelves (warehouse_id, code, name) VALUES (?, ?, ?)", {wh, code, "Kệ " + code});
        return db::last_insert_id(conn);
    }
    // Creates a bare voucher with no journal lines, enough for moves to point at when a test
    // filters by voucher.
    qint64 add_voucher(const QString& no) {
        db::exec(conn, "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES (?, '2025-01-01', 'X')",
                 {no});
        return db::last_insert_id(conn);
    }
    // A stored move written directly, as other features may write them.
    void move(qint64 item, const QString& date, const QString& type, double qty, double cost,
              std::optional<qint64> wh = std::nullopt, std::optional<qint64> shelf = std::nullopt,
              std::optional<qint64> voucher = std::nullopt) {
        // Going around the engine skips its stock, date and cost checks, so a test can build
        // states such as a value below zero. No voucher or journal line is written. Absent
        // optionals are bound as null values, so the columns hold NULL and not 0.
        db::exec(conn,
                 "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, warehouse_id, "
                 "shelf_id, voucher_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                 {item, date, type, qty, cost, wh ? QVariant(*wh) : QVariant(), shelf ? QVariant(*shelf) : QVariant(),
                  voucher ? QVariant(*voucher) : QVariant()});
    }
    // A table name cannot be a bound parameter, so it is joined into the SQL; callers pass fixed
    // names.
    int count(const QString& table) { return db::scalar(conn, "SELECT COUNT(*) FROM " + table).toInt(); }
    // Receipt of `qty` at `cost` into KHO001 through the engine.
    qint64 receive(qint64 item, const QString& date, double qty, double cost = 100,
                   std::optional<qint64> wh = std::nullopt) {
        // With no warehouse given the engine chooses its default, which is KHO001 only while that
        // one is active. The number is built from the date, so two receipts on one day share it,
        // and the tests rely on that being accepted. The credit to 331 is posted with a partner.
        return inventory::record_import(conn, item, date, qty, cost, "331", "PNK-" + date, "Nhập",
                                        {.warehouse_id = wh, .partner_id = testing_support::any_partner(conn)});
    }

    qint64 vt = 0, hh = 0, kho1 = 0, kho2 = 0, kho3 = 0, shelf1 = 0, shelf2 = 0;
};

// ---------------------------------------------------------------- balances and average cost

TEST_F(InventoryTest, BalanceFiltersSelectTheirMoves) {
    // Moves with and without a voucher, warehouse or shelf are mixed so that each filter gives a
    // different total. Unfiltered, the quantity is 10 + 10 + 4 - 5 - 1 = 18 and the value 1000 +
    // 2000 + 200 - 750 - 70 = 2380; the 99 of the other item must not show.
    const qint64 v1 = add_voucher("V1");
    move(vt, "2025-01-01", "IN", 10, 100, kho1, shelf1, v1);  // 1000
    move(vt, "2025-01-02", "IN", 10, 200, kho2, shelf2);      // 2000, no voucher
    move(vt, "2025-01-03", "IN", 4, 50);                      // 200, no warehouse
    move(vt, "2025-01-04", "OUT", 5, 150, kho1, shelf1, v1);  // -750
    move(vt, "2025-01-05", "in", 1, 70, kho2);                // lower-case: an issue, -70
    move(hh, "2025-01-01", "IN", 99, 1);                      // another item

    struct Case {
        const char* name;
        inventory::BalanceFilter filter;
        double quantity;
        double value;
    };
    // KHO001 keeps 10 - 5 = 5 units worth 1000 - 750 = 250. Leaving out V1 keeps 10 + 4 - 1 = 13
    // units worth 2000 + 200 - 70 = 2130: a plain SQL inequality would also drop the rows whose
    // voucher is NULL, so those need care in the query. A shelf that does not belong to the given
    // warehouse matches nothing, because both conditions apply together.
    const std::vector<Case> cases = {
        {"everything", {}, 18, 2380},
        {"warehouse", {.warehouse_id = kho1}, 5, 250},
        {"shelf alone, any warehouse", {.shelf_id = shelf2}, 10, 2000},
        {"warehouse with a shelf of another warehouse", {.warehouse_id = kho1, .shelf_id = shelf2}, 0, 0},
        {"day itself counts", {.as_of_date = QString("2025-01-03")}, 24, 3200},
        {"day before", {.as_of_date = QString("2025-01-02")}, 20, 3000},
        {"voucher left out, moves without voucher stay", {.exclude_voucher_id = v1}, 13, 2130},
        {"warehouse without moves", {.warehouse_id = kho3}, 0, 0},
    };
    for (const Case& c : cases) {
        const auto b = inventory::current_balance(conn, vt, c.filter);
        // Expectations that do not stop the test let the remaining cases run, and the name tells
        // which one failed.
        EXPECT_DOUBLE_EQ(b.quantity, c.quantity) << c.name;
        EXPECT_DOUBLE_EQ(b.value, c.value) << c.name;
    }
}

TEST_F(InventoryTest, AverageCostFollowsTheDayAndStaysZeroWithoutStock) {
    // Nothing recorded, or an unknown item.
    EXPECT_EQ(inventory::current_balance(conn, vt).quantity, 0.0);
    EXPECT_EQ(inventory::average_cost(conn, vt), 0.0);
    // An unknown item reads as one without stock; a cost lookup does not refuse it, unlike the
    // postings.
    EXPECT_EQ(inventory::average_cost(conn, 987654), 0.0);

    move(vt, "2025-01-01", "IN", 10, 100);
    move(vt, "2025-01-02", "IN", 10, 200);
    move(vt, "2025-01-10", "OUT", 5, 150);  // issued at the average of its day
    // The value left is 10 × 100 + 10 × 200 - 5 × 150 = 2250 over 15 units. Issuing at the average
    // leaves the average at 150.
    const auto b = inventory::current_balance(conn, vt);
    EXPECT_DOUBLE_EQ(b.quantity, 15);
    EXPECT_DOUBLE_EQ(b.value, 2250);
    EXPECT_DOUBLE_EQ(inventory::average_cost(conn, vt), 150);
    // Only moves up to and including the given day count: the first receipt alone gives 100, and
    // the day before it has no stock to average.
    EXPECT_DOUBLE_EQ(inventory::average_cost(conn, vt, QString("2025-01-01")), 100);
    EXPECT_EQ(inventory::average_cost(conn, vt, QString("2024-12-31")), 0.0);

    // A receipt dated before the issue, posted later: the issue keeps its
    // stored cost, the averages from then on take the new receipt.
    move(vt, "2025-01-05", "IN", 5, 450);
    // The query names no item, so it relies on this being the only issue stored so far.
    EXPECT_DOUBLE_EQ(db::scalar(conn, "SELECT unit_cost FROM inventory_moves WHERE move_type='OUT'").toDouble(), 150);
    // The late receipt adds 5 × 450 = 2250, so the average of the 10th becomes 4500 / 20 = 225,
    // although the issue of that day still carries 150.
    EXPECT_DOUBLE_EQ(inventory::average_cost(conn, vt, QString("2025-01-10")), (1000 + 2000 + 2250 - 750) / 20.0);

    // More issued than received: no average, whatever the value.
    move(hh, "2025-01-01", "IN", 1, 100);
    // This leaves -2 units with a value of 100 - 30 = 70. Dividing would give -35, so a quantity
    // below zero has to be caught before the division.
    move(hh, "2025-01-02", "OUT", 3, 10);
    EXPECT_EQ(inventory::average_cost(conn, hh), 0.0);
    // A small quantity above the tolerance divides.
    move(hh, "2025-01-03", "IN", 2.001, 0);
    // The stock is now 1 - 3 + 2.001 = 0.001 units, still worth 70, which gives about 70000. The
    // sum is not exact in binary, hence a margin instead of equality.
    EXPECT_NEAR(inventory::average_cost(conn, hh), 70 / 0.001, 1e-6);
}

// Back-dated issues can leave goods on hand with a value below zero; the
// average then falls back to the latest cost paid, and a stock or value
// within the tolerance of zero reads as none. Each case is an item of its
// own, asked as of 2025-01-10.
TEST_F(InventoryTest, AverageCostIsNeverNegativeNorAResidueDivided) {
    struct Move {
        const char* date;
        const char* type;
        double quantity, cost;
    };
    struct Case {
        const char* name;
        std::vector<Move> moves;
        double average;
    };
    // In the first case 3 units are on hand by the 10th with a value of 1000 - 1500 + 90 = -410.
    // Dividing would give about -137, so the 90 of the 3rd is taken instead. The second case has a
    // value of -50 and no cost to fall back on, hence 0. The last two cases bracket the value
    // tolerance: 0.0000005 over 3 units reads as nothing, while 0.003 over 3 units gives 0.001.
    const std::vector<Case> cases = {
        {"value below zero: the latest receipt with a cost on or before the day",
         {{"2025-01-01", "IN", 10, 100},
          {"2025-01-02", "OUT", 10, 150},  // -500 left with nothing on hand
          {"2025-01-03", "IN", 1, 90},
          {"2025-01-04", "IN", 2, 0},    // no cost: passed over
          {"2025-01-11", "IN", 5, 70}},  // after the day
         90},
        {"value below zero, no receipt with a cost", {{"2025-01-01", "IN", 2, 0}, {"2025-01-02", "OUT", 1, 50}}, 0},
        {"a quantity within the tolerance", {{"2025-01-01", "IN", 0.0000005, 100}}, 0},
        {"a value within the tolerance", {{"2025-01-01", "IN", 2, 0}, {"2025-01-02", "IN", 1, 0.0000005}}, 0},
        {"value above zero divides", {{"2025-01-01", "IN", 2, 0}, {"2025-01-02", "IN", 1, 0.003}}, 0.001},
    };
    int n = 0;
    for (const Case& c : cases) {
        // The running number keeps the item codes distinct, and a fresh item keeps the moves of
        // earlier cases out of the average.
        const qint64 item = add_item("X" + QString::number(++n), "Thử", "156", QVariant());
        for (const Move& m : c.moves) move(item, m.date, m.type, m.quantity, m.cost);
        EXPECT_DOUBLE_EQ(inventory::average_cost(conn, item, QString("2025-01-10")), c.average) << c.name;
    }
}

TEST_F(InventoryTest, DefaultWarehouseSkipsHiddenOnes) {
    EXPECT_EQ(inventory::default_warehouse_id(conn), kho1);
    db::exec(conn, "UPDATE warehouses SET active=0 WHERE id=?", {kho1});
    // Among the active warehouses the lowest id wins; std::min spares the test from assuming the
    // order in which the two were seeded.
    EXPECT_EQ(inventory::default_warehouse_id(conn), std::min(kho2, kho3));
    db::exec(conn, "UPDATE warehouses SET active=0");
    // With every warehouse hidden the result is empty, not an error. Postings then store no
    // warehouse at all.
    EXPECT_FALSE(inventory::default_warehouse_id(conn).has_value());
}

// ---------------------------------------------------------------- receipts and issues

TEST_F(InventoryTest, ReceiptWritesVoucherLineAndMove) {
    // Only a shelf is given. It fits because the default warehouse that gets filled in, KHO001, is
    // the one that owns this shelf.
    const qint64 id = inventory::record_import(
        conn, vt, "2025-02-03", 3, 33333.333, "111", "PNK2502001", "Nhập thép",
        {.note = "ghi chú", .shelf_id = shelf1, .lot_no = QString("L1"), .expiry_date = QString("2026-02-03")});
    const auto v = *db::query_one(conn, "SELECT * FROM vouchers WHERE id=?", {id});
    EXPECT_EQ(v.text("voucher_no"), "PNK2502001");
    EXPECT_EQ(v.text("voucher_date"), "2025-02-03");
    EXPECT_EQ(v.text("voucher_type"), "PNK");
    EXPECT_EQ(v.text("description"), "Nhập thép");

    const auto lines = db::query(conn, "SELECT * FROM journal_lines WHERE voucher_id=?", {id});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text("debit_account"), "152");
    EXPECT_EQ(lines[0].text("credit_account"), "111");
    // The journal rounds 3 × 33333.333 to whole đồng while the move keeps the exact unit cost. The
    // stock value below is therefore 99999.999, and the two may differ by a fraction of a đồng on
    // one posting.
    EXPECT_EQ(lines[0].real("amount"), 100000.0);  // 99999.999 stored in whole đồng
    EXPECT_EQ(lines[0].text("note"), "ghi chú");

    const auto m = *db::query_one(conn, "SELECT * FROM inventory_moves WHERE voucher_id=?", {id});
    EXPECT_EQ(m.text("move_type"), "IN");
    EXPECT_DOUBLE_EQ(m.real("unit_cost"), 33333.333);
    EXPECT_EQ(m.integer("warehouse_id"), kho1);  // no warehouse given: the default
    EXPECT_EQ(m.integer("shelf_id"), shelf1);
    EXPECT_EQ(m.text("lot_no"), "L1");
    EXPECT_EQ(m.text("expiry_date"), "2026-02-03");
    EXPECT_EQ(m.text("note"), "ghi chú");
    EXPECT_NEAR(inventory::current_balance(conn, vt).value, 99999.999, 1e-6);
    // One posting leaves one audit entry for its voucher.
    EXPECT_EQ(
        db::scalar(conn, "SELECT COUNT(*) FROM audit_log WHERE table_name='vouchers' AND record_id=?", {id}).toInt(),
        1);
}

TEST_F(InventoryTest, IssueAtTheAverageOfItsDay) {
    receive(vt, "2025-01-01", 1, 100, kho2);
    receive(vt, "2025-01-02", 2, 200, kho2);
    // KHO001 holds none of it: the issue is refused there, as a transfer would be.
    EXPECT_EQ(refusal_message([&] {
                  inventory::record_export(conn, vt, "2025-01-05", 1.5, "6422", "PXK1", "Xuất dùng",
                                           {.warehouse_id = kho1});
              }),
              "Số lượng xuất (1.5) vượt quá tồn kho tại kho KHO001 - Kho Hàng hóa ngày 05/01/2025 (0.0).");
    // Naming the warehouse limits where the goods may come from. KHO002 holds 3 units worth 100 +
    // 400 = 500, so 1.5 of them cost 500 / 3 each and the journal line is 250.
    const auto r = inventory::record_export(conn, vt, "2025-01-05", 1.5, "6422", "PXK1", "Xuất dùng",
                                            {.warehouse_id = kho2, .lot_no = QString("L9")});
    // Exact equality shows that the unit cost is returned without rounding; rounding it first
    // would carry an error into the value left in stock.
    EXPECT_EQ(r.unit_cost, 500.0 / 3);  // unrounded: 166.66666666666666
    const auto line = *db::query_one(conn, "SELECT * FROM journal_lines WHERE voucher_id=?", {r.voucher_id});
    EXPECT_EQ(line.text("debit_account"), "6422");
    EXPECT_EQ(line.text("credit_account"), "152");
    EXPECT_EQ(line.real("amount"), 250.0);
    const auto m = *db::query_one(conn, "SELECT * FROM inventory_moves WHERE voucher_id=?", {r.voucher_id});
    EXPECT_EQ(m.text("move_type"), "OUT");
    EXPECT_EQ(m.integer("warehouse_id"), kho2);
    EXPECT_EQ(m.text("lot_no"), "L9");
    // A lot given without an expiry date leaves that date NULL; it is not looked up from anywhere.
    EXPECT_TRUE(m.is_null("expiry_date"));
    EXPECT_EQ(db::scalar(conn, "SELECT voucher_type FROM vouchers WHERE id=?", {r.voucher_id}).toString(), "PXK");
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, vt, {.warehouse_id = kho2}).quantity, 1.5);
}

TEST_F(InventoryTest, IssueToleranceAndRefusalTexts) {
    receive(vt, "2025-03-01", 10);
    struct Case {
        double quantity;
        QString refusal;
    };
    // The order matters. The refused case leaves the 10 units in place, and the accepted one then
    // uses them up; the other way round the first message would report a different stock. The
    // excess of 0.00001 is beyond the tolerance, that of 0.0000005 within it.
    const std::vector<Case> cases = {
        {10.00001, "Số lượng xuất (10.00001) vượt quá tồn kho hiện có tại ngày 31/03/2025 (10.0)."},
        {10.0000005, ""},
    };
    for (const Case& c : cases) {
        const QString msg = refusal_message(
            [&] { inventory::record_export(conn, vt, "2025-03-31", c.quantity, "632", "PXK", "Xuất"); });
        EXPECT_EQ(msg, c.refusal) << c.quantity;
    }
    // Only the receipt and the accepted issue are stored, so the refused issue left no voucher
    // behind.
    EXPECT_EQ(count("vouchers"), 2);

    // An unrounded sum is shown unchanged; a tiny one in exponent form.
    receive(hh, "2025-03-01", 0.1);
    // In binary 0.1 + 0.2 gives 0.30000000000000004, and the message must show that figure rather
    // than a tidied one.
    receive(hh, "2025-03-01", 0.2);
    EXPECT_EQ(refusal_message([&] { inventory::record_export(conn, hh, "2025-03-01", 5, "632", "PXK", "Xuất"); }),
              "Số lượng xuất (5.0) vượt quá tồn kho hiện có tại ngày 01/03/2025 (0.30000000000000004).");
    EXPECT_EQ(refusal_message([&] { inventory::record_export(conn, hh, "2025-02-01", 1e-05, "632", "PXK", "X"); }),
              "Số lượng xuất (1e-05) vượt quá tồn kho hiện có tại ngày 01/02/2025 (0.0).");

    // Within the tolerance on an empty day: accepted at no cost.
    const auto r = inventory::record_export(conn, hh, "2025-02-01", 0.0000005, "632", "PXK", "Xuất");
    EXPECT_EQ(r.unit_cost, 0.0);
    EXPECT_EQ(db::scalar(conn, "SELECT amount FROM journal_lines WHERE voucher_id=?", {r.voucher_id}).toDouble(), 0.0);
}

// The last of the stock takes what value is left, so that quantity and value
// reach zero together; a value below zero is never taken.
TEST_F(InventoryTest, AnIssueOfEverythingOnHandTakesTheWholeValue) {
    receive(hh, "2025-03-01", 0.1, 45000);
    receive(hh, "2025-03-01", 0.2, 45000);
    // The stock is 0.30000000000000004, so asking for 0.3 would leave a residue if only the plain
    // average were applied. The cost is instead the whole value over the issued quantity, 13500 /
    // 0.3 = 45000, which brings the remaining value to exactly 0.
    const auto all = inventory::record_export(conn, hh, "2025-03-02", 0.3, "632", "PXK1", "Xuất");
    EXPECT_EQ(all.unit_cost, 45000.0);
    EXPECT_EQ(inventory::current_balance(conn, hh).value, 0.0);
    EXPECT_EQ(inventory::average_cost(conn, hh, QString("2025-03-02")), 0.0);  // 5.6e-17 left: nothing

    // Within the tolerance of what is on hand: the same.
    receive(vt, "2025-03-01", 1, 100);
    receive(vt, "2025-03-01", 2, 200);
    // Two of the three units are only part of the stock, so this asks for the plain average of 500
    // / 3.
    EXPECT_EQ(inventory::issue_unit_cost(conn, vt, "2025-03-02", 2), 500.0 / 3);
    const auto within = inventory::record_export(conn, vt, "2025-03-02", 3.0000005, "632", "PXK2", "Xuất");
    // The divisor is the quantity issued, not the 3 units on hand. Quantity times cost then gives
    // back exactly the 500 that was held, where 500 / 3 would take slightly too much.
    EXPECT_EQ(within.unit_cost, 500 / 3.0000005);
    EXPECT_EQ(inventory::current_balance(conn, vt).value, 0.0);

    // Nothing on hand but a value below zero: the whole of the unit received
    // goes out at its own cost, not at -410.
    move(vt, "2025-04-01", "IN", 10, 100, kho1);
    move(vt, "2025-04-02", "OUT", 10, 150, kho1);
    move(vt, "2025-04-03", "IN", 1, 90, kho1);
    // The stock is 1 unit worth 1000 - 1500 + 90 = -410. Taking the whole value here would post a
    // negative cost, so the latest receipt's 90 applies even though the issue empties the stock.
    const auto negative = inventory::record_export(conn, vt, "2025-04-04", 1, "632", "PXK3", "Xuất");
    EXPECT_EQ(negative.unit_cost, 90.0);
    EXPECT_EQ(db::scalar(conn, "SELECT amount FROM journal_lines WHERE voucher_id=?", {negative.voucher_id}).toDouble(),
              90.0);
}

TEST_F(InventoryTest, IssueMayNotEmptyALaterDay) {
    receive(vt, "2025-04-01", 10);
    // Only 2 units remain from the 10th on, which is the limit for any issue dated earlier.
    // Issuing 5 on the 5th would bring the 10th to 10 - 5 - 8 = -3, while 2 brings it to exactly
    // 0.
    inventory::record_export(conn, vt, "2025-04-10", 8, "632", "PXK1", "Xuất");
    const int before = count("vouchers");
    // 10 are on hand on the 5th, but the issue of the 10th would then lack 3.
    const QString msg =
        refusal_message([&] { inventory::record_export(conn, vt, "2025-04-05", 5, "632", "PXK2", "Xuất"); });
    // Only the start of the message is compared; its text continues after the date.
    EXPECT_TRUE(
        msg.startsWith("Không thể lập phiếu xuất kho: tồn kho của 'VT01 - Thép cuộn' sẽ bị ÂM (-3) tại ngày "
                       "10/04/2025"))
        << msg.toStdString();
    EXPECT_EQ(count("vouchers"), before);
    // What the later day can spare passes.
    EXPECT_NO_THROW(inventory::record_export(conn, vt, "2025-04-05", 2, "632", "PXK2", "Xuất"));
}

TEST_F(InventoryTest, LockedDatesAreRefusedFirst) {
    db::set_locked_until(conn, "2025-01-31");
    const int before = count("vouchers");
    struct Case {
        const char* name;
        std::function<void()> post;
        QString message;
    };
    // Apart from the receipt, each posting also breaks another rule: no stock for 99 units, a
    // quantity of 0, or the same source and destination. Getting the lock message shows that the
    // date is checked before those. The receipt falls on the last locked day itself, so the limit
    // is inclusive.
    const std::vector<Case> cases = {
        {"receipt", [&] { receive(vt, "2025-01-31", 1); },
         "Ngày 31/01/2025 nằm trong kỳ đã khóa sổ, không thể lập phiếu nhập kho."},
        {"issue beyond stock", [&] { inventory::record_export(conn, vt, "2025-01-15", 99, "632", "X", "X"); },
         "Ngày 15/01/2025 nằm trong kỳ đã khóa sổ, không thể lập phiếu xuất kho."},
        {"internal receipt of 0", [&] { inventory::internal_receipt(conn, vt, "2025-01-02", 0, 1, "3381", "X", "X"); },
         "Ngày 02/01/2025 nằm trong kỳ đã khóa sổ."},
        {"transfer to the same place",
         [&] { inventory::warehouse_transfer(conn, vt, "2025-01-02", 1, kho1, kho1, "X", "X"); },
         "Ngày 02/01/2025 nằm trong kỳ đã khóa sổ."},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal_message(c.post), c.message) << c.name;
    EXPECT_EQ(count("vouchers"), before);
    // The day after the lock is open.
    EXPECT_NO_THROW(receive(vt, "2025-02-01", 1));
}

TEST_F(InventoryTest, PostingsWithoutWarehouseTakeTheDefaultOrNone) {
    // A receipt at no cost is valid: it adds 2 units, and its journal line is written with an
    // amount of 0.
    const qint64 a = inventory::internal_receipt(conn, vt, "2025-01-01", 2, 0, "711", "PNNB1", "Thừa");
    EXPECT_EQ(db::scalar(conn, "SELECT warehouse_id FROM inventory_moves WHERE voucher_id=?", {a}).toLongLong(), kho1);
    EXPECT_EQ(db::scalar(conn, "SELECT amount FROM journal_lines WHERE voucher_id=?", {a}).toDouble(), 0.0);
    EXPECT_EQ(db::scalar(conn, "SELECT voucher_type FROM vouchers WHERE id=?", {a}).toString(), "PNNB");

    db::exec(conn, "UPDATE warehouses SET active=0");
    const qint64 b = receive(vt, "2025-01-02", 1);
    // Without any active warehouse the issue is checked against the item's whole stock, 2 + 1 = 3
    // units, and is stored without a warehouse like the receipt before it.
    const auto c = inventory::record_export(conn, vt, "2025-01-03", 1, "632", "PXK1", "Xuất");
    for (const qint64 id : {b, c.voucher_id})
        EXPECT_TRUE(db::scalar(conn, "SELECT warehouse_id FROM inventory_moves WHERE voucher_id=?", {id}).isNull());

    // Zero is refused as well as a negative quantity, whereas the cost may be zero.
    for (const double q : {0.0, -1.0}) {
        EXPECT_EQ(refusal_message([&] { inventory::internal_receipt(conn, vt, "2025-01-04", q, 5, "711", "X", "X"); }),
                  "Số lượng phải lớn hơn 0.");
    }
}

TEST_F(InventoryTest, UnknownItemEndsBeforeAnyWrite) {
    const int before = count("vouchers");
    // The partner is supplied so that the unknown item is what remains to be refused.
    EXPECT_THROW(inventory::record_import(conn, 987654, "2025-01-01", 1, 1, "331", "X", "X",
                                          {.partner_id = testing_support::any_partner(conn)}),
                 RefusalError);
    EXPECT_THROW(inventory::internal_receipt(conn, 987654, "2025-01-01", 1, 1, "331", "X", "X",
                                             {.partner_id = testing_support::any_partner(conn)}),
                 RefusalError);
    // The quantity of 0 is also invalid, and only the type of the error is checked, so this case
    // does not show which of the two rules answered. What matters is that nothing was written.
    EXPECT_THROW(inventory::warehouse_transfer(conn, 987654, "2025-01-01", 0, kho1, kho2, "X", "X"), RefusalError);
    EXPECT_EQ(count("vouchers"), before);
}

// ---------------------------------------------------------------- transfers

TEST_F(InventoryTest, TransferMovesPlaceAndValueButNotTheTotal) {
    receive(vt, "2025-05-01", 10, 100, kho1);
    receive(vt, "2025-05-02", 10, 200, kho2);
    const auto total_before = inventory::current_balance(conn, vt);
    // KHO003 is seeded for account 155, and a transfer of goods on 152 into it would be refused.
    db::exec(conn, "UPDATE warehouses SET account_code='152' WHERE id=?", {kho3});  // kept for materials too
    const qint64 id = inventory::warehouse_transfer(conn, vt, "2025-05-03", 4, kho1, kho3, "PXDC1", "Chuyển kho",
                                                    {.to_shelf_id = std::nullopt});
    // The order by id relies on the transfer storing its outgoing half before its incoming one.
    const auto moves = db::query(conn, "SELECT * FROM inventory_moves WHERE voucher_id=? ORDER BY id", {id});
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0].text("move_type"), "OUT");
    EXPECT_EQ(moves[0].text("note"), "Xuất điều chuyển");
    EXPECT_EQ(moves[0].integer("warehouse_id"), kho1);
    EXPECT_EQ(moves[1].text("move_type"), "IN");
    EXPECT_EQ(moves[1].text("note"), "Nhập điều chuyển đến");
    EXPECT_EQ(moves[1].integer("warehouse_id"), kho3);
    // The cost is the item's average over all warehouses, (1000 + 2000) / 20 = 150, not the 100
    // paid for the goods in KHO001. Both halves must carry the same cost, or the transfer would
    // change the total value.
    for (const auto& m : moves) EXPECT_DOUBLE_EQ(m.real("unit_cost"), 150);
    // A transfer stays within one stock account, so it has a voucher and two moves but nothing to
    // post in the journal.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM journal_lines WHERE voucher_id=?", {id}).toInt(), 0);
    EXPECT_EQ(db::scalar(conn, "SELECT voucher_type FROM vouchers WHERE id=?", {id}).toString(), "PXDC");

    const auto total_after = inventory::current_balance(conn, vt);
    EXPECT_DOUBLE_EQ(total_after.quantity, total_before.quantity);
    EXPECT_DOUBLE_EQ(total_after.value, total_before.value);
    EXPECT_DOUBLE_EQ(inventory::average_cost(conn, vt, QString("2025-05-03")), 150);
    // The source loses and the destination gains 4 × 150.
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, vt, {.warehouse_id = kho1}).value, 400);
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, vt, {.warehouse_id = kho3}).value, 600);
}

// A transfer of everything carries the whole value; with a value below zero
// both halves take the latest cost paid.
TEST_F(InventoryTest, TransferCostsFollowTheIssueRules) {
    receive(hh, "2025-05-01", 0.1, 45000, kho2);
    receive(hh, "2025-05-01", 0.2, 45000, kho2);
    // As with an issue of everything, the cost is 13500 / 0.3, so KHO002 ends at a value of
    // exactly 0 despite the binary residue in its quantity.
    const qint64 all = inventory::warehouse_transfer(conn, hh, "2025-05-02", 0.3, kho2, kho1, "PXDC1", "Chuyển");
    for (const auto& m : db::query(conn, "SELECT unit_cost FROM inventory_moves WHERE voucher_id=?", {all}))
        EXPECT_EQ(m.real("unit_cost"), 45000.0);
    EXPECT_EQ(inventory::current_balance(conn, hh, {.warehouse_id = kho2}).value, 0.0);

    move(vt, "2025-05-01", "IN", 10, 100, kho1);
    move(vt, "2025-05-02", "OUT", 10, 150, kho1);
    move(vt, "2025-05-03", "IN", 3, 90, kho1);
    // Three units are on hand with a value of 1000 - 1500 + 270 = -230. The average would be
    // negative, so the 90 of the latest receipt is used for both halves.
    const qint64 part = inventory::warehouse_transfer(conn, vt, "2025-05-04", 2, kho1, kho2, "PXDC2", "Chuyển");
    for (const auto& m : db::query(conn, "SELECT unit_cost FROM inventory_moves WHERE voucher_id=?", {part}))
        EXPECT_EQ(m.real("unit_cost"), 90.0);
}

TEST_F(InventoryTest, TransferPlacesAndSourceStock) {
    receive(vt, "2025-06-20", 10, 100, kho1);
    struct Case {
        const char* name;
        std::optional<qint64> from, to;
        inventory::TransferShelves shelves;
        double quantity;
        QString refusal;
    };
    const QString same = "Vị trí nguồn và đích phải khác nhau.";
    // Each accepted case moves stock back to KHO001 without shelf afterwards.
    const std::vector<Case> cases = {
        {"same warehouse, no shelves", kho1, kho1, {}, 1, same},
        {"same warehouse and shelf", kho1, kho1, {shelf1, shelf1}, 1, same},
        {"no warehouses at all", std::nullopt, std::nullopt, {}, 1, same},
        {"into a shelf of the same warehouse", kho1, kho1, {std::nullopt, shelf1}, 1, ""},
        {"all of it", kho1, kho2, {}, 10, ""},
        {"all of it within the tolerance", kho1, kho2, {}, 10.0000005, ""},
        {"beyond the tolerance",
         kho1,
         kho2,
         {},
         10.00001,
         "Số lượng điều chuyển (10.00001) vượt quá tồn kho tại vị trí nguồn ngày 25/06/2025 (10.0)."},
        {"from an empty shelf",
         kho1,
         kho2,
         {shelf1, std::nullopt},
         1,
         "Số lượng điều chuyển (1.0) vượt quá tồn kho tại vị trí nguồn ngày 25/06/2025 (0.0)."},
        {"into a warehouse of another account",
         kho1,
         kho3,
         {},
         1,
         "Kho nhập KHO003 - Kho Thành Phẩm giữ hàng của tài khoản 155, còn VT01 - Thép cuộn thuộc tài khoản 152: "
         "không thể điều chuyển vào kho này."},
    };
    for (const Case& c : cases) {
        const QString msg = refusal_message([&] {
            const qint64 id =
                inventory::warehouse_transfer(conn, vt, "2025-06-25", c.quantity, c.from, c.to, "PXDC", "X", c.shelves);
            // Deleting the voucher has to remove its moves too, since later cases need all 10
            // units in KHO001 again. A refused transfer throws before this line, so there is
            // nothing to delete.
            db::exec(conn, "DELETE FROM vouchers WHERE id=?", {id});
        });
        EXPECT_EQ(msg, c.refusal) << c.name;
    }

    // The source holds on the transfer's date only what came before it, and
    // keeps what later issues from it take: a transfer dated before the
    // stock arrived would move units the source did not hold, at a cost of
    // nothing.
    const int before = count("vouchers");
    EXPECT_EQ(
        refusal_message([&] { inventory::warehouse_transfer(conn, vt, "2025-06-05", 3, kho1, kho2, "PXDC", "X"); }),
        "Số lượng điều chuyển (3.0) vượt quá tồn kho tại vị trí nguồn ngày 05/06/2025 (0.0).");
    // From the 28th on the source keeps 10 - 8 = 2 units. A transfer of 3 on the 25th fits that
    // day's stock of 10 but not what remains later, so the message names the later day.
    inventory::record_export(conn, vt, "2025-06-28", 8, "632", "PXK1", "Xuất", {.warehouse_id = kho1});
    EXPECT_EQ(
        refusal_message([&] { inventory::warehouse_transfer(conn, vt, "2025-06-25", 3, kho1, kho2, "PXDC", "X"); }),
        "Số lượng điều chuyển (3.0) vượt quá tồn kho tại vị trí nguồn: ngày 28/06/2025 vị trí nguồn chỉ còn 2.0 "
        "sau các phiếu đã lập.");
    // The one additional voucher is the issue; neither refused transfer left one.
    EXPECT_EQ(count("vouchers"), before + 1);
    // What the later issue leaves may move.
    EXPECT_NO_THROW(inventory::warehouse_transfer(conn, vt, "2025-06-25", 2, kho1, kho2, "PXDC", "X"));
}

// ---------------------------------------------------------------- all or nothing

// A trigger that refuses the stock move of a posting makes the posting fail
// after its voucher and journal line were written.
class ForcedFailure : public InventoryTest {
protected:
    void SetUp() override {
        InventoryTest::SetUp();
        // The receipt and the counts come before the trigger and form the baseline. Its 10 units
        // cover the 7 that the failing postings ask for, so those pass the stock checks and fail
        // only when the move is inserted.
        receive(vt, "2025-01-01", 10, 100);
        stored_vouchers = count("vouchers");
        stored_moves = count("inventory_moves");
        stored_lines = count("journal_lines");
        // The quantity 7 is the signal, so other quantities can still be posted in these tests.
        // RAISE(ABORT) undoes only the failing insert and leaves the transaction open, so removing
        // the voucher and journal line already written is up to the posting. A temporary trigger
        // exists only for this connection.
        db::exec(conn,
                 "CREATE TEMP TRIGGER fail_move BEFORE INSERT ON inventory_moves WHEN NEW.quantity = 7 "
                 "BEGIN SELECT RAISE(ABORT, 'forced'); END");
    }
    void expect_nothing_left() {
        EXPECT_EQ(count("vouchers"), stored_vouchers);
        EXPECT_EQ(count("journal_lines"), stored_lines);
        EXPECT_EQ(count("inventory_moves"), stored_moves);
        // A transaction left open would hide the partial rows until some later commit, so its
        // absence is checked as well. For the same reason this helper must be called outside any
        // db::Tx of the test.
        EXPECT_FALSE(db::in_open_transaction(conn));
    }
    // Each entry is a posting of 7 units that the trigger stops. The calls are wrapped in
    // functions because they must run later, inside the transaction each test sets up.
    std::vector<std::pair<const char*, std::function<void()>>> postings() {
        return {
            {"receipt", [&] { receive(vt, "2025-01-02", 7); }},
            {"issue", [&] { inventory::record_export(conn, vt, "2025-01-02", 7, "632", "X", "X"); }},
            {"internal receipt", [&] { inventory::internal_receipt(conn, vt, "2025-01-02", 7, 1, "711", "X", "X"); }},
            {"transfer", [&] { inventory::warehouse_transfer(conn, vt, "2025-01-02", 7, kho1, kho2, "X", "X"); }},
        };
    }
    int stored_vouchers = 0, stored_moves = 0, stored_lines = 0;
};

TEST_F(ForcedFailure, AFailedPostingLeavesNothing) {
    for (const auto& [name, post] : postings()) {
        EXPECT_THROW(post(), std::exception) << name;
        expect_nothing_left();
        // A later commit on the same connection stores nothing of it either.
        db::set_setting(conn, "probe", QString(name));
        expect_nothing_left();
    }
}

TEST_F(ForcedFailure, PostingsJoinAnEnclosingTransaction) {
    for (const auto& [name, post] : postings()) {
        {
            // The outer operation posts a good receipt, then the failing one,
            // and is abandoned: neither remains.
            db::Tx outer(conn);
            // This receipt succeeds inside the outer transaction but is not yet permanent; the
            // block ends without a commit, and that must undo it too.
            receive(hh, "2025-01-02", 1);
            EXPECT_THROW(post(), std::exception) << name;
        }
        expect_nothing_left();
        {
            // An outer operation that survives the failure keeps only its own.
            db::Tx outer(conn);
            // The failed posting must undo its own rows without ending the outer transaction.
            // Otherwise the receipt that follows would not belong to it, or the commit would store
            // the failed voucher as well.
            EXPECT_THROW(post(), std::exception) << name;
            receive(hh, "2025-01-03", 1);
            outer.commit();
        }
        // The difference of one is the receipt posted after the failure.
        EXPECT_EQ(count("vouchers"), stored_vouchers + 1) << name;
        // The surviving receipt is removed with its line and move, because the next round compares
        // all three counts with the baseline again.
        db::exec(conn, "DELETE FROM vouchers WHERE id=(SELECT MAX(id) FROM vouchers)");
    }
}

// ---------------------------------------------------------------- stocktake

TEST_F(InventoryTest, StocktakeStoresTheBookQuantityOfTheCountDate) {
    receive(vt, "2025-07-05", 10, 100, kho1);
    receive(vt, "2025-07-06", 4, 100, kho2);
    move(vt, "2025-07-06", "IN", 1, 100);  // no warehouse
    receive(vt, "2025-07-20", 5, 100, kho1);

    struct Case {
        const char* name;
        QString date;
        std::optional<qint64> wh;
        double counted;
        double book;
    };
    // The book quantity covers moves up to and including the count date. Over all warehouses on
    // the 10th it is 10 + 4 + 1 = 15, where the unit without a warehouse counts too, so counting
    // 13 gives a variance of -2. By the 31st KHO001 has 10 + 5 = 15. A count of zero is a real
    // result and gives -4, not a missing entry.
    const std::vector<Case> cases = {
        {"surplus", "2025-07-10", kho1, 12, 10},
        {"before the first receipt", "2025-07-01", kho1, 0, 0},
        {"all warehouses, moves without one too", "2025-07-10", std::nullopt, 13, 15},
        {"a later receipt counts from its day", "2025-07-31", kho1, 15, 15},
        {"counted zero", "2025-07-31", kho2, 0, 4},
    };
    for (const Case& c : cases) {
        const auto r = inventory::record_stocktake(conn, vt, c.date, c.counted, "đếm", c.wh);
        EXPECT_DOUBLE_EQ(r.book_qty, c.book) << c.name;
        EXPECT_DOUBLE_EQ(r.variance, c.counted - c.book) << c.name;
    }
    const auto stored = *db::query_one(conn, "SELECT * FROM inventory_counts ORDER BY id LIMIT 1");
    EXPECT_EQ(stored.real("book_qty"), 10.0);
    EXPECT_EQ(stored.real("actual_qty"), 12.0);
    EXPECT_EQ(stored.text("note"), "đếm");
    // A count moves no stock and posts nothing.
    EXPECT_EQ(count("vouchers"), 3);
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, vt).quantity, 20);
}

TEST_F(InventoryTest, StocktakeComparisonListsThePeriodByDateAndCode) {
    db::set_locked_until(conn, "2025-12-31");  // counts post nothing: no lock applies
    // The counts are entered out of order, VT01 ahead of HH01 on the last day, so the expected
    // order can only come from sorting. Both ends of the period are included, while the counts one
    // day outside it on either side must be missing.
    inventory::record_stocktake(conn, vt, "2025-08-31", 2);
    inventory::record_stocktake(conn, hh, "2025-08-31", 1, "", kho1);
    inventory::record_stocktake(conn, hh, "2025-08-01", 3);
    inventory::record_stocktake(conn, hh, "2025-08-01", 4);
    inventory::record_stocktake(conn, hh, "2025-09-01", 5);
    inventory::record_stocktake(conn, hh, "2025-07-31", 6);

    const auto rows = inventory::stocktake_comparison(conn, "2025-08-01", "2025-08-31");
    ASSERT_EQ(rows.size(), 4u);
    const QStringList expected_columns = {"count_date", "code",       "name",     "unit", "warehouse_code",
                                          "book_qty",   "actual_qty", "variance", "note"};
    EXPECT_EQ(rows[0].columns(), expected_columns);
    // Two counts of the same item on the same day both stay in the list. They have equal keys, so
    // the comparison does not say which of them comes first.
    std::vector<std::pair<QString, QString>> order;
    for (const auto& r : rows) order.emplace_back(r.text("count_date"), r.text("code"));
    const std::vector<std::pair<QString, QString>> expected = {
        {"2025-08-01", "HH01"}, {"2025-08-01", "HH01"}, {"2025-08-31", "HH01"}, {"2025-08-31", "VT01"}};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(rows[2].text("warehouse_code"), "KHO001");
    // A count over all warehouses has no code to show but must keep its row, so a missing
    // warehouse may not filter it out.
    EXPECT_TRUE(rows[3].is_null("warehouse_code"));
    EXPECT_EQ(rows[3].real("variance"), 2.0);
    EXPECT_TRUE(rows[2].is_null("unit"));
}

TEST_F(InventoryTest, BalanceQueryReadsTheCoveringIndexOnly) {
    // SQLite only describes its plan here, so the bound values need not exist. A covering index
    // holds every column the query reads, which saves a visit to the table for each move.
    const auto plan = db::query(conn,
                                "EXPLAIN QUERY PLAN SELECT move_type, quantity, unit_cost FROM inventory_moves "
                                "WHERE item_id=? AND warehouse_id=? AND move_date<=? ORDER BY move_date, id",
                                {1, 1, "2025-01-01"});
    QString detail;
    for (const auto& r : plan) detail += r.text("detail") + "\n";
    EXPECT_TRUE(detail.contains("COVERING INDEX idx_moves_item_balance")) << detail.toStdString();
    // SQLite reports a temporary B-tree when it has to sort. Its absence shows that, once item and
    // warehouse are fixed, the index already delivers the moves by date and id.
    EXPECT_FALSE(detail.contains("TEMP B-TREE")) << detail.toStdString();
}

}  // namespace
