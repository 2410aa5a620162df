/*
 * Runs the item catalogue's functions against the fixture's database and checks what they store,
 * refuse, suggest and list. Starting rows go in by plain SQL through the fixture, past the
 * catalogue's own checks, so a test can set up hidden items and unusual codes; the functions under
 * test then work on the same connection and the rows are read back. Refusals are compared as
 * complete message texts, so a change of wording fails here too. The formatting tests at the end
 * need no database and use no fixture.
 */
#include "catalogs/items.h"
#include "core/errors.h"
#include "support.h"

namespace {

using testing_support::DbTest;
using testing_support::refusal_message;

// insert() prepares rows behind the catalogue's back, item() builds the argument for the
// catalogue's own add and save, and listed() reduces a search result to its codes.
class ItemRules : public DbTest {
protected:
    // The returned id lets a test prove later that a save changed this very row and did not
    // replace it by a new one.
    qint64 insert(const QString& code, const QString& name, int active = 1, const QString& account = "152") {
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code, active) VALUES (?, ?, 'cái', ?, ?)",
                 {code, name, account, active});
        return db::last_insert_id(conn);
    }
    // Limits, secondary unit and conversion factor stay unset here; tests rely on that to see NULL
    // stored for them.
    static items::Item item(const QString& code, const QString& name, const QString& account = "152") {
        items::Item it;
        it.code = code;
        it.name = name;
        it.unit = "cái";
        it.account_code = account;
        return it;
    }
    // The codes keep the order list_active() gave them, so each comparison checks the sorting as
    // well as the matches.
    QStringList listed(const QString& search) {
        QStringList codes;
        for (const auto& row : items::list_active(conn, search)) codes << row.text("code");
        return codes;
    }
};

TEST_F(ItemRules, AccountLabelsAndPrefixes) {
    const auto labels = items::_account_labels(conn);
    // Comparing the whole key list also proves that no other account gets a label.
    EXPECT_EQ(labels.keys(), QStringList({"152", "153", "155", "156"}));
    EXPECT_EQ(labels.value("152"), "152 - Nguyên liệu, vật liệu");
    EXPECT_EQ(labels.value("156"), "156 - Hàng hóa");

    // An account missing from the chart, or with an empty name, shows its bare code.
    db::exec(conn, "PRAGMA foreign_keys = OFF");
    // Foreign keys are switched off just above so that the delete cannot be stopped by rows that
    // refer to the account.
    db::exec(conn, "DELETE FROM accounts WHERE code='153'");
    db::exec(conn, "UPDATE accounts SET name='' WHERE code='155'");
    const auto bare = items::_account_labels(conn);
    EXPECT_EQ(bare.value("153"), "153");
    EXPECT_EQ(bare.value("155"), "155");

    EXPECT_EQ(items::item_code_prefix("153"), "CC");
    EXPECT_EQ(items::item_code_prefix("155"), "TP");
    EXPECT_EQ(items::item_code_prefix("156"), "HH");
    // An account without a prefix of its own, and an empty one, fall back to VT, the prefix used
    // for 152.
    EXPECT_EQ(items::item_code_prefix("154"), "VT");
    EXPECT_EQ(items::item_code_prefix(""), "VT");
}

TEST_F(ItemRules, SuggestedCodesFollowTheAccountPrefix) {
    EXPECT_EQ(items::suggest_code(conn, "152"), "VT01");
    EXPECT_EQ(items::suggest_code(conn, "156"), "HH01");
    insert("VT01", "A");
    insert("VT07", "B");
    // "1A" is not a number, so VT1A is passed over: the highest is 7 and the next code is VT08.
    insert("VT1A", "C");
    EXPECT_EQ(items::suggest_code(conn, "152"), "VT08");
    // A lower-case code counts towards the same series. 99 + 1 gives VT100, so two digits are the
    // least width, not a limit.
    insert("vt99", "D");
    EXPECT_EQ(items::suggest_code(conn, "152"), "VT100");
    // The hidden item still holds its number: 3 leads to HH04, not back to HH01.
    insert("HH03", "E", 0, "156");
    EXPECT_EQ(items::suggest_code(conn, "156"), "HH04");
}

TEST_F(ItemRules, DuplicateNamesCompareTrimmedWithoutCaseOfPlainLetters) {
    insert("VT01", "Giấy A4");
    insert("VT02", "Bút bi", 0);
    // The stored name is "Giấy A4". "GIấY a4" differs in plain letters alone and matches, while
    // "GIẤY" has a capital Ấ, which is not folded. Blanks are trimmed at the ends, but the doubled
    // blank inside "Giấy  A4" keeps the names apart. "Bút bi" belongs to a hidden item and is not
    // reported.
    const struct {
        const char* name;
        const char* exclude;
        bool found;
    } cases[] = {
        {"giấy a4", nullptr, true},   {"  GIấY a4  ", nullptr, true}, {"GIẤY A4", nullptr, false},
        {"Giấy  A4", nullptr, false}, {"Bút bi", nullptr, false},     {"Giấy A4", "VT01", false},
        {"Giấy A4", "VT09", true},    {"Giấy A4", "", true},
    };
    for (const auto& c : cases) {
        // A null pointer means no exclusion at all, and "" is passed on as a real value; it equals
        // no stored code, so VT01 is still found.
        const auto exclude = c.exclude ? std::optional<QString>(QString::fromUtf8(c.exclude)) : std::nullopt;
        const auto found = items::find_duplicate_name(conn, "items", QString::fromUtf8(c.name), exclude);
        EXPECT_EQ(found.has_value(), c.found) << c.name;
        if (found) {
            EXPECT_EQ(*found, "VT01");
        }
    }
    EXPECT_EQ(items::duplicate_name_question("hàng hóa", "giấy a4", "VT01"),
              "Đã có hàng hóa với TÊN giống hệt 'giấy a4' (mã 'VT01') trong danh mục.\n\n"
              "Bạn có chắc chắn muốn thêm thành 1 mục mới (không gộp vào mục đã có)?");
}

TEST_F(ItemRules, TheNameQuestionServesOnlyItsOwnTables) {
    // The table name is matched exactly against those allowed, so even "ITEMS" is refused.
    for (const char* table : {"warehouses", "partners", "items; DROP TABLE items", "ITEMS", ""})
        EXPECT_FALSE(refusal_message([&] { items::find_duplicate_name(conn, table, "Giấy"); }).isEmpty()) << table;
    // The table is still there, so the refused text was not run as SQL.
    EXPECT_TRUE(db::table_exists(conn, "items"));
}

TEST_F(ItemRules, TheQuickAddInsertsOnlyAFreeCode) {
    // A hidden item keeps its code occupied, so adding VT05 again is refused although no active
    // item has it.
    insert("VT05", "Cũ", 0);
    EXPECT_EQ(refusal_message([&] { items::add_item(conn, item("VT05", "Mới")); }),
              "Mã hàng 'VT05' đã có trong danh mục.");
    EXPECT_EQ(refusal_message([&] { items::add_item(conn, item("VT06", "  ")); }),
              "Vui lòng nhập Mã hàng và Tên hàng.");
    // Codes are compared with case here: "vt05" is free beside "VT05".
    auto lower = item("vt05", "Chữ thường", "156");
    lower.unit = "";
    const qint64 id = items::add_item(conn, lower);
    const auto row = db::query_one(conn, "SELECT * FROM items WHERE id=?", {id});
    EXPECT_EQ(row->text("code"), "vt05");
    EXPECT_EQ(row->text("account_code"), "156");
    // An empty unit is stored as an empty text and not as NULL, hence the two separate checks.
    EXPECT_FALSE(row->is_null("unit"));
    EXPECT_EQ(row->text("unit"), "");
    EXPECT_EQ(row->integer("active"), 1);
    EXPECT_TRUE(row->is_null("min_stock"));
    EXPECT_TRUE(row->is_null("conversion_factor"));
}

TEST_F(ItemRules, SaveAddsOrReplacesByCodeKeepingIdAndActiveFlag) {
    // Both ids are kept to show that a save on an existing code updates the row in place, so
    // records that refer to the id stay attached.
    const qint64 active = insert("VT01", "Giấy A4");
    const qint64 hidden = insert("VT02", "Cũ", 0);

    auto full = item("VT01", "Giấy A4 loại 1");
    full.min_stock = 1234.5;
    full.secondary_unit = QString("thùng");
    full.conversion_factor = 24;
    items::save_item(conn, full);
    auto again = item("VT02", "Đã sửa", "153");
    again.unit = "";
    items::save_item(conn, again);
    items::save_item(conn, item("VT03", "Mới"));

    const auto rows = db::query(conn, "SELECT * FROM items ORDER BY code");
    // Stops the test before rows[0] to rows[2] are read from a shorter result.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].integer("id"), active);
    EXPECT_EQ(rows[0].text("name"), "Giấy A4 loại 1");
    EXPECT_EQ(rows[0].real("min_stock"), 1234.5);
    EXPECT_TRUE(rows[0].is_null("max_stock"));
    EXPECT_EQ(rows[0].real("conversion_factor"), 24);
    EXPECT_EQ(rows[1].integer("id"), hidden);
    EXPECT_EQ(rows[1].integer("active"), 0);  // updated but still hidden
    EXPECT_EQ(rows[1].text("account_code"), "153");
    EXPECT_EQ(rows[1].text("unit"), "");
    EXPECT_EQ(rows[2].integer("active"), 1);

    // Saving again without limits or secondary unit clears them.
    items::save_item(conn, item("VT01", "Giấy A4 loại 1"));
    // A save writes the complete item: fields left unset overwrite the old 1234.5, "thùng" and 24
    // with NULL.
    const auto cleared = db::query_one(conn, "SELECT * FROM items WHERE id=?", {active});
    EXPECT_TRUE(cleared->is_null("min_stock"));
    EXPECT_TRUE(cleared->is_null("secondary_unit"));
    EXPECT_TRUE(cleared->is_null("conversion_factor"));
}

TEST_F(ItemRules, AnItemWithStockMovesKeepsItsAccount) {
    const qint64 id = insert("VT01", "Thép", 1, "152");
    db::exec(conn,
             "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost) "
             "VALUES (?, '2025-01-05', 'IN', 10, 1000)",
             {id});
    // The refused save changes both name and account; the old values of both are read back below,
    // so nothing was written in part.
    EXPECT_EQ(refusal_message([&] { items::save_item(conn, item("VT01", "Thép tấm", "156")); }),
              "Hàng 'VT01' đã có phát sinh nhập xuất kho, không thể đổi TK hạch toán.");
    const auto row = db::query_one(conn, "SELECT name, account_code FROM items WHERE id=?", {id});
    EXPECT_EQ(row->text("name"), "Thép");
    EXPECT_EQ(row->text("account_code"), "152");

    // The same account: the rest of the save goes through.
    items::save_item(conn, item("VT01", "Thép tấm", "152"));
    EXPECT_EQ(db::scalar(conn, "SELECT name FROM items WHERE id=?", {id}).toString(), "Thép tấm");
    // An item without moves may change account.
    insert("VT02", "Sơn");
    items::save_item(conn, item("VT02", "Sơn", "153"));
    EXPECT_EQ(db::scalar(conn, "SELECT account_code FROM items WHERE code='VT02'").toString(), "153");
}

TEST_F(ItemRules, TheListSearchesCodeAndNameAmongActiveItems) {
    insert("VT001", "Đinh");
    insert("VT002", "Ốc vít");
    insert("HH01", "Bàn gỗ đỏ");
    insert("HH02", "Bàn ẩn", 0);
    // Plain letters match in either case, so "vt" finds VT001 and VT002.
    EXPECT_EQ(listed("vt"), QStringList({"VT001", "VT002"}));
    EXPECT_EQ(listed("đ"), QStringList({"HH01"}));  // only the lower-case đ of "đỏ"
    // A blank search lists all active items by code, so HH01 comes first although it was inserted
    // third.
    EXPECT_EQ(listed("   "), QStringList({"HH01", "VT001", "VT002"}));
    // "%" inside the search acts as a wildcard: "B", anything, then "gỗ" fits "Bàn gỗ đỏ".
    EXPECT_EQ(listed("B%gỗ"), QStringList({"HH01"}));
    // The one name containing "ẩn" belongs to a hidden item.
    EXPECT_EQ(listed("ẩn"), QStringList());
}

TEST(ItemTexts, LimitsAndSecondaryUnits) {
    EXPECT_EQ(items::limit_text(1234.5), "1,234.50");
    // A limit of zero shows as empty, the same as no limit.
    EXPECT_EQ(items::limit_text(0.0), "");
    EXPECT_EQ(items::limit_text(std::nullopt), "");
    EXPECT_EQ(items::secondary_unit_text(QString("thùng"), 24.0), "thùng (x24.00)");
    // The factor is rounded to two decimals, 0.3333 to 0.33, and unlike a limit a zero factor is
    // still written out. Without a secondary unit there is no text, whatever the factor.
    EXPECT_EQ(items::secondary_unit_text(QString("hộp"), 0.3333), "hộp (x0.33)");
    EXPECT_EQ(items::secondary_unit_text(QString("hộp"), 0.0), "hộp (x0.00)");
    EXPECT_EQ(items::secondary_unit_text(std::nullopt, 24.0), "");
}

}  // namespace
