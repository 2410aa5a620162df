// A new partner's or item's code never begins with "=", "+", "-" or "@",
// whether typed or imported, so that no exported file has to mark it as
// text; codes stored before the rule keep working.
#include "admin/import_excel.h"
#include "catalogs/catalog_codes.h"
#include "catalogs/items.h"
#include "catalogs/partners.h"
#include "core/csv_writer.h"
#include "support.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using testing_support::DbTest;
using testing_support::refusal_message;

// Adds helpers for import files and row counts to the test database.
class CatalogCodes : public DbTest {
protected:
    // Writes the text as UTF-8 and returns the path. The QFile is closed by its destructor on
    // return, so the importer reads a complete file.
    QString csv(const QString& name, const QString& text) {
        QFile file(tmp.path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return file.fileName();
    }
    // A table name cannot be bound as a parameter, so it is put into the SQL text; callers pass
    // literals.
    int count(const char* table) {
        return db::scalar(conn, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }
};

TEST_F(CatalogCodes, ACodeBeginningAsAFormulaIsRefusedWhereverANewOneIsMade) {
    // The suggestion is the code without outer spaces and leading signs: " -KH9" gives KH9, so a
    // space in front does not hide the sign. For "--" nothing is left to suggest.
    const struct {
        const char* code;
        const char* suggestion;
    } refused[] = {{"-KH9", "KH9"}, {"+NCC9", "NCC9"}, {"=1+1", "1+1"}, {"@HH1", "HH1"}, {" -KH9", "KH9"}, {"--", ""}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.code);
        const QString code = QString::fromUtf8(r.code);
        EXPECT_FALSE(catalog_codes::plain(code));
        const QString message = refusal_message([&] {
            partners::insert_partner(conn, {code, "An", "customer", std::nullopt, "Huế"});
        });
        EXPECT_TRUE(message.contains(QStringLiteral("không được bắt đầu bằng các dấu này"))) << message.toStdString();
        // An empty suggestion starts with the terminating zero, so the example in the message is
        // not looked for.
        if (*r.suggestion)
            EXPECT_TRUE(message.contains(QStringLiteral("(ví dụ '%1')").arg(r.suggestion))) << message.toStdString();
        // Both ways of storing an item are tried, since save_item also creates one when the code
        // is new.
        EXPECT_FALSE(refusal_message([&] { items::add_item(conn, {code, "Gạo", "kg", "156"}); }).isEmpty());
        EXPECT_FALSE(refusal_message([&] { items::save_item(conn, {code, "Gạo", "kg", "156"}); }).isEmpty());
    }
    // Checked after the loop, so that not one of the refused codes has left a row in either table.
    EXPECT_EQ(count("partners"), 0);
    EXPECT_EQ(count("items"), 0);
    // Inside a code the signs are free.
    for (const char* code : {"KH-9", "NCC+9", "A@B", "HH=1"}) EXPECT_TRUE(catalog_codes::plain(code)) << code;

    // A code stored by an earlier release is still edited, and found as written.
    db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES ('-HH1', 'Cũ', 'kg', '156')");
    // Inserted by SQL, because insert_partner would refuse this code.
    db::exec(conn, "INSERT INTO partners (code, name, partner_type, address) VALUES ('+KH1', 'Cũ', 'customer', '')");
    // The code already exists, so save_item updates the row and the rule for new codes does not
    // apply.
    items::save_item(conn, {"-HH1", "Gạo tám", "kg", "156"});
    EXPECT_EQ(items::find_item(conn, "-HH1")->name, "Gạo tám");
    const qint64 id = partners::find_partner(conn, "+KH1")->integer("id");
    // The id marks this as an edit of an existing partner, which is why its code is accepted
    // unchanged.
    partners::save_partner(conn, {"+KH1", "An Bình", "customer", std::nullopt, "Huế"}, id);
    EXPECT_EQ(partners::find_partner(conn, "+KH1")->text("name"), "An Bình");
}

TEST_F(CatalogCodes, TheImportRefusesTheRowNamingItsCellAndTakesTheOthers) {
    // The heading is row 1 of the sheet, so the second data row is row 3 and its code sits in cell
    // A3.
    const auto items_result = import_excel::import_items(conn, csv("hh.csv",
                                                                   "Mã hàng,Tên hàng,Đơn vị tính,TK hạch toán\n"
                                                                   "HH01,Gạo,kg,156\n"
                                                                   "-HH02,Muối,gói,156\n"));
    EXPECT_EQ(items_result.success, 1);
    ASSERT_EQ(items_result.errors.size(), 1u);
    EXPECT_EQ(items_result.errors.front().msg,
              "Mã '-HH02' ở ô A3 bắt đầu bằng dấu \"=\", \"+\", \"-\" hoặc \"@\": mã không được bắt đầu bằng các dấu "
              "này, vì bảng tính đọc chúng là công thức. Hãy bỏ dấu ở đầu mã (ví dụ 'HH02').");
    // Here the refused row comes first, at A2, and the row after it is still imported: an error
    // does not stop the import.
    const auto partners_result = import_excel::import_partners(conn, csv("dt.csv",
                                                                         "Mã,Tên,Loại,Địa chỉ,MST\n"
                                                                         "+NCC9,Cung ứng,supplier,Huế,\n"
                                                                         "NCC10,Cung ứng 2,supplier,Huế,\n"));
    EXPECT_EQ(partners_result.success, 1);
    ASSERT_EQ(partners_result.errors.size(), 1u);
    EXPECT_TRUE(partners_result.errors.front().msg.startsWith("Mã '+NCC9' ở ô A2 bắt đầu bằng dấu"));
    EXPECT_FALSE(items::find_item(conn, "-HH02"));
    EXPECT_FALSE(partners::find_partner(conn, "+NCC9"));
    // What was taken needs no text mark in an exported file: its code is
    // written as it is and found again by a lookup on it.
    for (const QString code : {QStringLiteral("HH01"), QStringLiteral("NCC10")})
        EXPECT_EQ(csv_writer::Cell::text(code).value, code);
}

}  // namespace
