/*
 * Checks how warehouses and shelves are registered and hidden, on a database that starts with
 * three warehouses and no shelves. The tests call the inventory functions and then read the tables
 * with plain SQL, so the stored rows count as well as the refusal texts. The last test puts two
 * registrations inside one outer transaction that is left without a commit.
 */
#include "core/errors.h"
#include "stock/inventory.h"
#include "support.h"

namespace {

using testing_support::DbTest;
using testing_support::refusal_message;

class InventoryPlaces : public DbTest {
protected:
    qint64 warehouse_id(const QString& code) {
        return db::scalar(conn, "SELECT id FROM warehouses WHERE code=?", {code}).toLongLong();
    }
    // The table name is joined into the text because SQL cannot bind an identifier as a parameter.
    qint64 count(const QString& table) { return db::scalar(conn, "SELECT COUNT(*) FROM " + table).toLongLong(); }
};

TEST_F(InventoryPlaces, WarehouseCodesStayTakenWhenHiddenAndDifferByLetterCase) {
    inventory::deactivate_warehouse(conn, warehouse_id("KHO001"));
    EXPECT_EQ(db::scalar(conn, "SELECT active FROM warehouses WHERE code='KHO001'").toInt(), 0);

    EXPECT_EQ(refusal_message([&] { inventory::register_warehouse(conn, "KHO001", "Kho mới", QString("156")); }),
              "Mã kho 'KHO001' đã tồn tại.");
    EXPECT_EQ(count("warehouses"), 3);

    inventory::register_warehouse(conn, "kho001", "Kho phụ");
    inventory::register_warehouse(conn, " KHO009 ", "Kho có dấu cách", QString("152"));
    // The starting rows hold the ids up to 3, so this picks the two new ones in the order they
    // were registered.
    const auto rows =
        db::query(conn, "SELECT code, name, account_code, active FROM warehouses WHERE id > 3 ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text("code"), "kho001");
    EXPECT_TRUE(rows[0].is_null("account_code"));
    EXPECT_EQ(rows[0].integer("active"), 1);
    EXPECT_EQ(rows[1].text("code"), " KHO009 ");  // stored exactly as given
    EXPECT_EQ(rows[1].text("account_code"), "152");

    // Hiding refuses nothing and an unknown id changes nothing.
    inventory::deactivate_warehouse(conn, 9999);
    // 3 at the start, less the hidden KHO001, plus the 2 registered above.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM warehouses WHERE active=1").toInt(), 4);
}

TEST_F(InventoryPlaces, ShelfCodesAreUniqueWithinTheirWarehouse) {
    const qint64 first = warehouse_id("KHO001");
    const qint64 second = warehouse_id("KHO002");
    inventory::register_shelf(conn, first, "K01", "Kệ 1");
    inventory::register_shelf(conn, second, "K01", "Kệ 1 kho 2");
    inventory::register_shelf(conn, first, "k01", "Kệ chữ thường");
    EXPECT_EQ(refusal_message([&] { inventory::register_shelf(conn, first, "K01", "Trùng"); }),
              "Mã kệ 'K01' đã tồn tại trong kho này.");

    // A hidden shelf keeps its code taken; a hidden warehouse still takes shelves.
    db::exec(conn, "UPDATE shelves SET active=0 WHERE warehouse_id=? AND code='K01'", {second});
    EXPECT_FALSE(refusal_message([&] { inventory::register_shelf(conn, second, "K01", "Lại"); }).isEmpty());
    inventory::deactivate_warehouse(conn, second);
    inventory::register_shelf(conn, second, "K02", "Kệ kho ẩn");
    EXPECT_EQ(count("shelves"), 4);

    // A warehouse no row has: the database refuses and nothing is written.
    EXPECT_THROW(inventory::register_shelf(conn, 9999, "K01", "Mồ côi"), std::exception);
    // K01 and k01 in the first warehouse, K01 and K02 in the second.
    EXPECT_EQ(count("shelves"), 4);
}

TEST_F(InventoryPlaces, RegistrationsNestInAnOuterOperation) {
    {
        // The block ends without a commit, so the destructor of `outer` rolls back; the counts
        // must be read after the closing brace.
        db::Tx outer(conn);
        inventory::register_warehouse(conn, "KHO010", "Kho tạm");
        // The lookup finds KHO010 before any commit because it runs on the same connection.
        inventory::register_shelf(conn, warehouse_id("KHO010"), "K01", "Kệ tạm");
        // The outer operation fails: nothing of it remains.
    }
    EXPECT_EQ(count("warehouses"), 3);
    EXPECT_EQ(count("shelves"), 0);
}

}  // namespace
