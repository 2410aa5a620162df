/*
 * Checks the dictionary module against a real database, through the `conn` that the DbTest fixture
 * supplies. Entries are added, listed and deactivated through simple_dictionaries, while direct
 * SQL counts show what the listing leaves out, such as rows that are stored but deactivated.
 * Deactivating takes a row id, so the tests first get one from a listing or a query. Refusals are
 * expected as RefusalError.
 */
#include "core/db.h"
#include "core/errors.h"
#include "core/simple_dictionaries.h"
#include "support.h"

using testing_support::DbTest;

namespace {

// Keeps the order of the rows, so comparing the result with a list checks the sorting as well as
// the content.
QStringList codes(const std::vector<db::Row>& rows) {
    QStringList out;
    for (const auto& r : rows) out << r.text("code");
    return out;
}

TEST_F(DbTest, DictionaryTablesAreTheElevenKnownOnes) {
    const QStringList expected = {"departments",    "item_groups",          "asset_groups",     "capital_sources",
                                  "usage_purposes", "asset_change_reasons", "cost_items",       "partner_groups",
                                  "bom_groups",     "cost_elements",        "transaction_types"};
    QStringList names;
    for (const auto& t : simple_dictionaries::TABLES) names << QString::fromLatin1(t.table);
    // Compares order as well as names: a table added to TABLES, or moved within it, fails here
    // until `expected` follows.
    EXPECT_EQ(names, expected);
    EXPECT_EQ(simple_dictionaries::table_label("departments"), "Bộ phận");
    EXPECT_EQ(simple_dictionaries::table_label("transaction_types"), "Dạng nhập xuất");

    // Every table answers the three operations.
    for (const auto& name : expected) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(db::table_exists(conn, name));
        simple_dictionaries::add_entry(conn, name, "ZZ-TEST", "Thử");
        const auto rows = simple_dictionaries::list_entries(conn, name);
        // ASSERT rather than EXPECT: it leaves the test when the code is absent, so `it` below is
        // never end() when dereferenced.
        ASSERT_TRUE(codes(rows).contains("ZZ-TEST"));
        const auto it =
            std::find_if(rows.begin(), rows.end(), [](const db::Row& r) { return r.text("code") == "ZZ-TEST"; });
        EXPECT_EQ(it->text("name"), "Thử");
        simple_dictionaries::deactivate_entry(conn, name, it->integer("id"));
        EXPECT_FALSE(codes(simple_dictionaries::list_entries(conn, name)).contains("ZZ-TEST"));
    }
    // The test opens no transaction itself, so one still open here would have been left by an add
    // or a deactivation.
    EXPECT_FALSE(db::in_open_transaction(conn));
}

TEST_F(DbTest, DictionaryListsActiveEntriesByCodeAsText) {
    // Added out of order, so the expected list can't come from insertion order. Codes compare as
    // text: B10 precedes B2 because '1' sorts before '2'.
    for (const auto& [code, name] : std::vector<std::pair<QString, QString>>{
             {"B2", "Kho"}, {"B10", "Kế toán"}, {"9", "Bán hàng"}, {"10", "Bán hàng"}, {"b1", "Nhỏ"}, {"B1", "Lớn"}})
        simple_dictionaries::add_entry(conn, "departments", code, name);
    // Character order: digits before capitals before small letters; 10 before 9.
    EXPECT_EQ(codes(simple_dictionaries::list_entries(conn, "departments")),
              QStringList({"10", "9", "B1", "B10", "B2", "b1"}));
    // Same name under two codes, codes differing only in case: all kept.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM departments WHERE name='Bán hàng'").toInt(), 2);
}

TEST_F(DbTest, DictionaryRefusesATakenCodeEvenWhenDeactivated) {
    simple_dictionaries::add_entry(conn, "cost_items", "CP01", "Chi phí điện");
    const qint64 id = db::scalar(conn, "SELECT id FROM cost_items WHERE code='CP01'").toLongLong();
    simple_dictionaries::deactivate_entry(conn, "cost_items", id);
    simple_dictionaries::deactivate_entry(conn, "cost_items", 987654);  // unknown id: nothing happens

    // One new name and the one already stored: the code alone decides the refusal, whatever the
    // name.
    for (const QString name : {"Chi phí nước", "Chi phí điện"}) {
        try {
            simple_dictionaries::add_entry(conn, "cost_items", "CP01", name);
            FAIL() << "not refused";
        } catch (const RefusalError& e) {
            EXPECT_EQ(e.message(), "Mã 'CP01' đã tồn tại.");
        }
    }
    EXPECT_FALSE(db::in_open_transaction(conn));
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM cost_items WHERE code='CP01'").toInt(), 1);
    // With the count of 1 above, this shows that the refused adds neither inserted a second row
    // nor made the old one active again.
    EXPECT_TRUE(simple_dictionaries::list_entries(conn, "cost_items").empty());
}

TEST_F(DbTest, DictionaryWhoseEntriesAreAllDeactivatedListsEmpty) {
    // Transaction types may come seeded; add one so the table is never empty.
    simple_dictionaries::add_entry(conn, "transaction_types", "ZZ1", "Nhập khác");
    // The listing is fetched once, before the first pass, so deactivating inside the loop doesn't
    // disturb the iteration.
    for (const auto& row : simple_dictionaries::list_entries(conn, "transaction_types"))
        simple_dictionaries::deactivate_entry(conn, "transaction_types", row.integer("id"));
    EXPECT_TRUE(simple_dictionaries::list_entries(conn, "transaction_types").empty());
    EXPECT_GE(db::scalar(conn, "SELECT COUNT(*) FROM transaction_types").toInt(), 1);  // nothing removed
}

TEST_F(DbTest, DictionaryRefusesTablesOutsideTheList) {
    // Real tables that aren't dictionaries, a name differing only in case (which SQLite itself
    // would accept), SQL appended to a valid name, and an empty name.
    const QStringList outside = {
        "vouchers", "users", "DEPARTMENTS", "departments; DROP TABLE vouchers", "", "departments WHERE 1=1 --"};
    for (const auto& name : outside) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(simple_dictionaries::is_dictionary_table(name));
        EXPECT_EQ(simple_dictionaries::table_label(name), QString());
        EXPECT_THROW(simple_dictionaries::list_entries(conn, name), RefusalError);
        EXPECT_THROW(simple_dictionaries::add_entry(conn, name, "X", "Y"), RefusalError);
        EXPECT_THROW(simple_dictionaries::deactivate_entry(conn, name, 1), RefusalError);
    }
    EXPECT_TRUE(db::table_exists(conn, "vouchers"));
}

}  // namespace
