// Spreadsheet imports of catalogues and vouchers, on files the tests write.
#include "admin/data_check.h"
#include "admin/import_excel.h"
#include "catalogs/accounts.h"
#include "catalogs/items.h"
#include "catalogs/partners.h"
#include "core/db.h"
#include "core/xlsx_reader.h"
#include "export_file_reader.h"
#include "support.h"
#include "tax/vat_report.h"
#include "xlsx_files.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>

namespace {

using import_excel::ImportResult;
using testing_support::DbTest;
using testing_support::refusal_message;
using xlsx_files::Value;

// The UTF-8 byte order mark. csv() puts it before the text on request, and the template test
// expects an exported CSV to begin with the same three bytes.
const QByteArray BOM("\xEF\xBB\xBF");

// Fixture for the catalogue imports, and the base of VoucherImport. conn and tmp come from DbTest.
// The helpers flatten results into lists of texts, so one comparison checks content, count and
// order together, and a missing or extra error fails as surely as a wrong one.
class ImportExcel : public DbTest {
protected:
    // Anything that asks app_clock gets this date and not the day of the run. The 2025 vouchers
    // further down lie after it and are still expected to be posted, so a later date is no reason
    // for a refusal here.
    void SetUp() override { app_clock::set_today(QDate(2024, 3, 10)); }

    // Returns the full path of the file. Writing the same name again replaces the content, which
    // vouchers() relies on when one test imports twice. The check is an EXPECT because an ASSERT
    // cannot be used in a function that returns a value. The QFile closes on return, so the bytes
    // are on disk before the import opens the path.
    QString write(const QString& name, const QByteArray& bytes) {
        QFile file(tmp.path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    // The extension in the name matters: the reader picks the format by it, and refusals quote the
    // file name.
    QString csv(const QString& name, const QString& text, bool bom = false) {
        return write(name, (bom ? BOM : QByteArray()) + text.toUtf8());
    }

    // The errors as "row: message" texts.
    static QStringList errors(const ImportResult& r) {
        // row_no is a text because it holds either the row in the file ("4") or, for a refusal of
        // a whole voucher, its number ("PT001"). The order is kept as reported, and the voucher
        // tests expect row errors first and voucher errors after them.
        QStringList out;
        for (const auto& e : r.errors) out << e.row_no + ": " + e.msg;
        return out;
    }

    // The rows as "number:cell|cell" texts.
    QStringList row_texts(const QString& path) {
        // Goes through the reader the imports share, so it shows the rows before a catalogue or
        // voucher rule is applied. text_at is dereferenced unchecked, which holds only while c
        // stays below the row's width.
        QStringList out;
        for (const auto& row : import_excel::_read_rows(path)) {
            QStringList cells;
            for (int c = 0; c < row.width; ++c) cells << *row.text_at(c);
            out << QString::number(row.number()) + ":" + cells.join('|');
        }
        return out;
    }
};

// ================================================================ reading rows

TEST_F(ImportExcel, RowsOfCsvAndWorkbookFiles) {
    // One text with all the line ends: CRLF after the header, LF, a lone CR after row 4, and none
    // after the last row. The quoted comma stays inside its cell, doubled quotes become one, and
    // the spaces around "Tiền gửi" go. The blank line still counts as row 3, so the numbers in
    // messages match what the user sees in the file.
    const QString text = "Mã,Tên\r\n111A,\"Tiền, mặt\"\n\n112A,  Tiền gửi \r113A,\"a \"\"b\"\"\"";
    const QStringList expected = {"2:111A|Tiền, mặt", "3:", "4:112A|Tiền gửi", "5:113A|a \"b\""};
    EXPECT_EQ(row_texts(csv("a.csv", text)), expected);
    EXPECT_EQ(row_texts(csv("Accounts.CSV", text, true)), expected);  // the mark is skipped
    EXPECT_TRUE(row_texts(csv("empty.csv", "")).isEmpty());
    EXPECT_TRUE(row_texts(csv("header.csv", "111,Tiền\r\n")).isEmpty());  // the header goes even with data
    // The content is the same readable CSV; the name alone gets it refused.
    EXPECT_EQ(refusal_message([&] { import_excel::_read_rows(csv("data.xls", text)); }),
              "Chỉ hỗ trợ file .xlsx hoặc .csv.");
    // The bytes FF and FE never occur in valid UTF-8, so the decoder must give up and not replace
    // them with substitute characters.
    EXPECT_TRUE(refusal_message([&] {
                    import_excel::_read_rows(write("bad.csv", "Mã\n\xff\xfe"));
                }).contains("không phải văn bản UTF-8"));

    // The active sheet alone; the rows it holds, by their numbers in the
    // sheet, as wide as its used range; numbers, dates and texts as their
    // texts.
    const QString book = tmp.path("so.xlsm");
    // The last argument makes the second sheet the active one. Row 3 is left empty on purpose, and
    // the value in column D of row 4 widens the used range to four columns.
    xlsx_files::write(book,
                      {{"Trang 1", {{QString("bỏ qua")}, {QString("X")}}},
                       {"Trang 2",
                        {{QString("Mã"), QString("Tên"), QString("Ngày")},
                         {1111.0, QString(" Tiền "), QDate(2024, 1, 5)},
                         {},
                         {1500.5, {}, {}, QString("d")}}}},
                      1);
    // Row 2 holds three values but shows a fourth, empty cell, because the width is that of the
    // sheet and not of the row. The empty row 3 is absent, where a blank CSV line gives "3:"; the
    // row after it keeps its number 4.
    EXPECT_EQ(row_texts(book), (QStringList{"2:1111|Tiền|2024-01-05 00:00:00|", "4:1500.5|||d"}));
}

TEST_F(ImportExcel, TextOfACell) {
    using xlsx_reader::Cell;
    using T = Cell::Type;
    // The last flag, not the value, decides how a number without a fraction is written: 156 with
    // the flag set gives "156", 1500 with it off gives "1500.0". Amounts depend on this difference
    // being visible.
    Cell whole{T::number, 156, {}, {}, true};
    Cell real{T::number, 1500, {}, {}, false};
    Cell fraction{T::number, 1500.5, {}, {}, false};
    // The no-break space is trimmed together with the ordinary space and the tab; text pasted from
    // web pages or documents often carries it, and a code with one would not match its catalogue
    // entry.
    Cell text{T::text, 0, QString::fromUtf8("\u00a0 Kho A \t"), {}};
    // The serial 45296 is 5 January 2024, the same day as the date beside it. UTC keeps a local
    // time zone from moving midnight to another day.
    Cell date{T::date_time, 45296, {}, QDateTime(QDate(2024, 1, 5), QTime(0, 0), Qt::UTC)};
    EXPECT_EQ(import_excel::cell_text(whole), "156");
    EXPECT_EQ(import_excel::cell_text(real), "1500.0");
    EXPECT_EQ(import_excel::cell_text(fraction), "1500.5");
    EXPECT_EQ(import_excel::cell_text(text), "Kho A");
    EXPECT_EQ(import_excel::cell_text(date), "2024-01-05 00:00:00");
    EXPECT_EQ(import_excel::cell_text(Cell{}), "");
}

// ================================================================ catalogues

TEST_F(ImportExcel, AccountsRowByRow) {
    const QString file = csv("tk.csv",
                             "Mã TK,Tên tài khoản,TK cấp trên,Loại TK (0-9)\n"
                             "111A,Tiền A\n"           // 2: code and name only
                             "\n"                      // 3: blank, skipped
                             "112A\n"                  // 4: no name cell
                             "113A,  ,111\n"           // 5: empty name
                             "114A,Tiền B,111, 2 \n"   // 6
                             "115A,Tiền C,,2.5\n"      // 7: not a whole number
                             ",Không mã,111,1\n"       // 8: skipped
                             "116A,Tiền D,,12\n"       // 9
                             "117A,Tiền E,111,abc\n",  // 10
                             true);
    // Nine lines follow the header: rows 2, 6 and 9 are saved, rows 4, 5, 7 and 10 are reported,
    // and rows 3 and 8 are passed over without a word. A row that fails does not stop those after
    // it.
    const ImportResult r = import_excel::import_accounts(conn, file);
    EXPECT_EQ(r.success, 3);
    EXPECT_EQ(errors(r),
              (QStringList{"4: Dòng chỉ có 1 cột, thiếu cột 2.", "5: Thiếu Mã TK hoặc Tên tài khoản.",
                           "7: Loại TK '2.5' không phải là số nguyên.", "10: Loại TK 'abc' không phải là số nguyên."}));
    // text() shows a NULL and an empty parent code alike, so the fourth part says which one is
    // stored. A missing parent has to be NULL, as in "Tiền A||1|null".
    const auto account = [&](const QString& code) {
        const auto row = chart_of_accounts::find_account(conn, code);
        return row ? row->text("name") + "|" + row->text("parent_code") + "|" + row->text("account_type") + "|" +
                         (row->is_null("parent_code") ? "null" : "set")
                   : QString("none");
    };
    EXPECT_EQ(account("111A"), "Tiền A||1|null");
    EXPECT_EQ(account("114A"), "Tiền B|111|2|set");
    EXPECT_EQ(account("116A"), "Tiền D||12|null");
    EXPECT_EQ(account("113A"), "none");
    EXPECT_EQ(account("115A"), "none");

    // Again with empty optional cells: the stored parent, class and active
    // flag stay; a number cell is cut to its whole part.
    chart_of_accounts::deactivate_account(conn, "114A");
    const QString book = tmp.path("tk.xlsx");
    // The row for 114A ends after the name, so its parent and class have no cell at all. The code
    // 9111 sits in a number cell and is accepted, unlike item and partner codes, and 2.7 becomes
    // class 2 although the text "2.5" was refused above.
    xlsx_files::write(book,
                      {{QString("h")}, {QString("114A"), QString("Tiền B mới")}, {9111.0, QString("Số"), {}, 2.7}});
    const ImportResult again = import_excel::import_accounts(conn, book);
    EXPECT_EQ(again.success, 2);
    EXPECT_TRUE(again.errors.empty());
    EXPECT_EQ(account("114A"), "Tiền B mới|111|2|set");
    // The import renames a deactivated account but does not bring it back into use.
    EXPECT_EQ(chart_of_accounts::find_account(conn, "114A")->integer("active"), 0);
    EXPECT_EQ(account("9111"), "Số||2|null");
}

TEST_F(ImportExcel, ItemsAndPartnersKeepWhatAnEmptyCellLeaves) {
    // The item is saved first with a unit, an account and stock limits. Its import row gives just
    // a code and a name, so whatever else it has afterwards must come from this record.
    items::save_item(conn, {"HH01", "Gạo", "kg", "156", 5.0, 50.0, std::nullopt, std::nullopt});
    const ImportResult it = import_excel::import_items(conn, csv("hh.csv",
                                                                 "Mã hàng,Tên hàng,Đơn vị tính,TK hạch toán\n"
                                                                 "HH01,Gạo tám\n"
                                                                 "HH02,Muối,gói,\n"
                                                                 "HH03,Đường,kg,1599\n"
                                                                 "HH04,,kg\n"
                                                                 "HH05,Bột,kg,152\n"));
    // HH01, HH02 and HH05 are counted. An updated item and a new one count alike.
    EXPECT_EQ(it.success, 3);
    EXPECT_EQ(errors(it), (QStringList{"4: TK hạch toán '1599' không tồn tại.", "5: Thiếu Mã hàng hoặc Tên hàng."}));
    // A missing minimum stock is shown as -1, which keeps it apart from a stored 0.
    const auto item = [&](const QString& code) {
        const auto i = items::find_item(conn, code);
        return i ? i->name + "|" + i->unit + "|" + i->account_code + "|" + QString::number(i->min_stock.value_or(-1))
                 : QString("none");
    };
    // Unit, account and the minimum of 5 survive the short row. HH02 is new and its account cell
    // is empty, so it gets account 156; the empty cell means "keep" for a stored item and
    // "default" for a new one.
    EXPECT_EQ(item("HH01"), "Gạo tám|kg|156|5");
    EXPECT_EQ(item("HH02"), "Muối|gói|156|-1");
    EXPECT_EQ(item("HH05"), "Bột|kg|152|-1");

    // The stored tax code "0101" has none of the forms the import accepts. The row for KH01 has no
    // tax code cell, so the stored value is neither checked nor changed.
    partners::insert_partner(conn, {"KH01", "An", "customer", "NH1", "Hà Nội", "0101", "a@b.vn", 1000.0});
    const ImportResult pa = import_excel::import_partners(conn, csv("dt.csv",
                                                                    "Mã,Tên,Loại,Địa chỉ,MST\n"
                                                                    "KH01,An Bình\n"
                                                                    "NCC01,Cung ứng,Supplier,Huế,0202123456\n"
                                                                    "X1,Lạ,khach\n"
                                                                    "NV01,Lan,,,\n"));
    // "Supplier" is accepted whatever its case, while "khach" is refused with the list of allowed
    // types. The empty type of NV01 is no error.
    EXPECT_EQ(pa.success, 3);
    EXPECT_EQ(errors(pa),
              QStringList{"4: Loại đối tượng không hợp lệ: 'khach' (phải là customer/supplier/employee/other)."});
    const auto partner = [&](const QString& code) {
        const auto p = partners::find_partner(conn, code);
        return p ? QStringList{p->text("name"),        p->text("partner_type"), p->text("address"),
                               p->text("tax_code"),    p->text("group_code"),   p->text("email"),
                               p->text("credit_limit")}
                       .join('|')
                 : QString("none");
    };
    // Group, email and credit limit have no column in the file, so an update that rewrote the
    // whole record would lose them. The type stays "customer" because the row has no cell for it,
    // where the new NV01 below falls back to "other".
    EXPECT_EQ(partner("KH01"), "An Bình|customer|Hà Nội|0101|NH1|a@b.vn|1000");
    EXPECT_EQ(partner("NCC01"), "Cung ứng|supplier|Huế|0202123456|||");
    EXPECT_EQ(partner("NV01"), "Lan|other|||||");
}

TEST_F(ImportExcel, EveryImportReadsTheSeparatorItsHeaderWrites) {
    // Spreadsheets of the decimal-comma locales separate columns with ";":
    // a name holding a comma once made one garbled item of the whole line.
    const ImportResult it = import_excel::import_items(
        conn, csv("hh.csv", "Mã hàng;Tên hàng;Đơn vị tính;TK hạch toán\nGIAY-A4;\"Giấy in A4, 80gsm\";Thùng;156\n"));
    EXPECT_EQ(it.success, 1);
    EXPECT_TRUE(it.errors.empty());
    const auto item = items::find_item(conn, "GIAY-A4");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->name + "|" + item->unit + "|" + item->account_code, "Giấy in A4, 80gsm|Thùng|156");
    // The address holds a comma and no quotes. It stays one cell because the header has already
    // settled ";" for the whole file; splitting this line on commas would cut the address and
    // shift the tax code.
    const ImportResult pa = import_excel::import_partners(
        conn, csv("dt.csv", "Mã;Tên;Loại;Địa chỉ;MST\nKH09;An Bình;customer;12 Lê Lợi, quận 1;0101234567-001\n"));
    EXPECT_EQ(pa.success, 1);
    EXPECT_EQ(partners::find_partner(conn, "KH09")->text("address"), "12 Lê Lợi, quận 1");
}

TEST_F(ImportExcel, NumberCellsInCodeColumnsAreReadBackOnlyWhereNoZeroIsLost) {
    const QString book = tmp.path("dt.xlsx");
    // A number cell drops leading zeros, so what matters is whether the digit count can be that of
    // a complete code. Ten digits are a full tax code and thirteen a full branch code. Nine,
    // eleven and twelve digits could each be a longer code that began with 0: 312345678001 may
    // have been 0312345678-001. A twelve-digit personal number begins with 0, so a number cell
    // cannot hold one whole. In the last row, 1e10 is added because 1080001234 alone has ten
    // digits, an accepted length; the sum 11080001234 has eleven.
    xlsx_files::write(book,
                      {{QString("h")},
                       // 10 and 13 digits: no zero can have gone.
                       {QString("NCC01"), QString("A"), QString("supplier"), QString("HN"), 3600123456.0},
                       {QString("NCC02"), QString("B"), QString("supplier"), QString("HN"), 3600123456001.0},
                       // 9 and 12 digits: "0101234567" typed into a cell.
                       {QString("NCC03"), QString("C"), QString("supplier"), QString("HN"), 101234567.0},
                       {QString("NCC04"), QString("D"), QString("supplier"), QString("HN"), 312345678001.0},
                       {QString("NCC05"), QString("E"), QString("supplier"), QString("HN"), 3600123456.5},
                       {12.0, QString("F"), QString("supplier")},
                       // A household business's 12-digit personal number, typed as text.
                       {QString("NCC06"), QString("G"), QString("supplier"), QString("HN"), QString("001080001234")},
                       // The same typed into a number cell lost its zero: 11 digits.
                       {QString("NCC07"), QString("H"), QString("supplier"), QString("HN"), 1080001234.0 + 1e10}});
    const ImportResult r = import_excel::import_partners(conn, book);
    // NCC01, NCC02 and NCC06 are saved: the two complete numbers and the personal number kept as
    // text.
    EXPECT_EQ(r.success, 3);
    // Takes the column's name, the cell and the number as read. The wording is the same as in the
    // corpus test, so a change to the message has to be made in both places.
    const QString lost = QStringLiteral(
        "%1 ở ô %2 là một số (%3) trong bảng tính, nên các số 0 ở đầu mã (nếu có) đã mất: hãy định dạng cột này là "
        "Văn bản (Text), gõ lại mã rồi nhập lại.");
    // The header is row 1, so NCC03 stands in row 4. Row 7 fails on its code in column A, not on a
    // tax code. 3600123456.5 is refused as well: its whole part has ten digits, but the cell as a
    // whole is no code.
    EXPECT_EQ(errors(r),
              (QStringList{"4: " + lost.arg("MST", "E4", "101234567"), "5: " + lost.arg("MST", "E5", "312345678001"),
                           "6: " + lost.arg("MST", "E6", "3600123456.5"), "7: " + lost.arg("Mã đối tượng", "A7", "12"),
                           "9: " + lost.arg("MST", "E9", "11080001234")}));
    EXPECT_EQ(partners::find_partner(conn, "NCC06")->text("tax_code"), "001080001234");
    EXPECT_EQ(partners::find_partner(conn, "NCC01")->text("tax_code"), "3600123456");
    // Thirteen digits are stored with the dash before the last three, the form a typed branch code
    // has, so one branch cannot end up under two spellings.
    EXPECT_EQ(partners::find_partner(conn, "NCC02")->text("tax_code"), "3600123456-001");  // one form
    EXPECT_FALSE(partners::find_partner(conn, "NCC03"));
}

TEST_F(ImportExcel, AnUnreadableFileWritesNothingAndOneFileIsOneTransaction) {
    // The accounts the database starts with. The import tests below compare with this count, so
    // they hold whatever chart the fixture is seeded with.
    const int before = db::scalar(conn, "SELECT COUNT(*) FROM accounts").toInt();
    // The file ends on C3, the first byte of a two-byte character whose second is missing. The row
    // has a readable code before it, yet nothing may be written: the text is decoded before rows
    // are saved.
    EXPECT_TRUE(refusal_message([&] {
                    import_excel::import_accounts(conn, write("x.csv", "Mã\n999,\xc3"));
                }).contains("UTF-8"));
    // The extension promises a workbook but the content is no zip archive, so the refusal must
    // come from opening it.
    EXPECT_TRUE(
        refusal_message([&] { import_excel::import_accounts(conn, write("x.xlsx", "no zip")); }).contains(".xlsx"));
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM accounts").toInt(), before);

    // Inside an operation of the caller's, the rows are written with it and
    // go with its rollback.
    {
        // The transaction leaves its scope without a commit and rolls back. The import has to join
        // it: if it committed on its own, accounts 991 and 992 would outlive the block.
        db::Tx outer(conn);
        // The count of 2 says what was written, not what will last; that is up to the caller's
        // commit.
        EXPECT_EQ(import_excel::import_accounts(conn, csv("t.csv", "h\n991,Một\n992,Hai\n")).success, 2);
    }
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM accounts").toInt(), before);
}

// ================================================================ vouchers

class VoucherImport : public ImportExcel {
protected:
    // The base SetUp has to run first to fix the date. Both partners are customers, yet KH02 is
    // used with account 331 below: the payable account asks for a partner, not for one of a
    // certain type.
    void SetUp() override {
        ImportExcel::SetUp();
        partners::insert_partner(conn, {"KH01", "An", "customer", std::nullopt, "", std::nullopt, std::nullopt, {}});
        partners::insert_partner(conn, {"KH02", "Bình", "customer", std::nullopt, "", std::nullopt, std::nullopt, {}});
    }
    // Row 2 of the file is the first line passed in, which is how the expected row numbers are
    // counted. The header names eight columns, but the VAT and invoice tests pass up to thirteen
    // cells: cells are taken by position, A to M, and not by the header's names. Each call
    // overwrites the same ct.csv.
    QString vouchers(const QString& lines) {
        return csv(
            "ct.csv",
            "Loại CT (PT/PC/PKT),Số CT,Ngày CT (yyyy-mm-dd),TK Nợ,TK Có,Số tiền,Diễn giải,Mã đối tượng\n" + lines,
            true);
    }
    // Lists a voucher's lines in the order they were inserted, so a test also sees that the file's
    // order is kept. The cast makes 50000.0 read "50000"; it would also cut a fraction, so refused
    // fractions are checked through the error texts and not here.
    QStringList lines_of(const QString& type, const QString& no) {
        QStringList out;
        for (const auto& r :
             db::query(conn,
                       "SELECT jl.debit_account, jl.credit_account, CAST(jl.amount AS INTEGER) AS amount, jl.note "
                       "FROM journal_lines jl "
                       "JOIN vouchers v ON v.id = jl.voucher_id WHERE v.voucher_type=? AND v.voucher_no=? "
                       "ORDER BY jl.id",
                       {type, no}))
            out << QStringList{r.text("debit_account"), r.text("credit_account"), r.text("amount"), r.text("note")}
                       .join('|');
        return out;
    }
    int voucher_count() { return db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(); }
};

TEST_F(VoucherImport, RowsOfOneTypeNumberAndDateMakeOneVoucher) {
    const ImportResult r =
        import_excel::import_vouchers(conn,
                                      vouchers("PT,PT001,2024-01-05,111,131,\"1,500,000\",Thu nợ An,KH01\n"
                                               "pt,PT001,2024-01-05,111,511,200000,Bán lẻ,KH02\n"
                                               "PT,PT001,2024-01-05,111,3331,1.500.000,Thuế\n"
                                               "PC,PC001,2024-01-06,642,111,50000\n"
                                               "BN,BN001,2024-01-07,331,112,\"70,000.00\",Trả NCC,KH02\n"),
                                      QString("ketoan1"));
    // Vouchers are counted, not rows: five rows make three vouchers. "pt" joins "PT", so the
    // type's case does not split a voucher, and BN is accepted although the header does not list
    // it.
    EXPECT_EQ(r.success, 3);
    EXPECT_TRUE(r.errors.empty()) << errors(r).join('\n').toStdString();
    // The voucher itself takes its description and partner from its first row. The second row
    // names KH02 and "Bán lẻ"; the description lives on as that line's note, and the voucher keeps
    // KH01.
    const auto v = db::query_one(conn,
                                 "SELECT v.voucher_date, v.description, p.code, v.created_by FROM vouchers v "
                                 "LEFT JOIN partners p ON p.id = v.partner_id WHERE voucher_no='PT001'");
    EXPECT_EQ(v->text("voucher_date"), "2024-01-05");
    EXPECT_EQ(v->text("description"), "Thu nợ An");
    EXPECT_EQ(v->text("code"), "KH01");
    EXPECT_EQ(v->text("created_by"), "ketoan1");
    // "1,500,000" and "1.500.000" both give 1500000: repeated groups of three make either sign a
    // thousands separator. In "70,000.00" the comma groups and the point starts decimals that are
    // zero, which gives 70000.
    EXPECT_EQ(lines_of("PT", "PT001"),
              (QStringList{"111|131|1500000|Thu nợ An", "111|511|200000|Bán lẻ", "111|3331|1500000|Thuế"}));
    EXPECT_EQ(lines_of("PC", "PC001"), QStringList{"642|111|50000|"});
    EXPECT_EQ(lines_of("BN", "BN001"), QStringList{"331|112|70000|Trả NCC"});

    // The same file again: every type and number is already booked.
    const ImportResult again = import_excel::import_vouchers(conn, vouchers("PT,PT001,2024-01-05,111,131,100\n"));
    // The date and number match a booked voucher, but the row is not added to it as another line;
    // the type and number alone make it a duplicate, reported under the voucher's number.
    EXPECT_EQ(again.success, 0);
    EXPECT_EQ(errors(again), QStringList{"PT001: Chứng từ PT số PT001 đã có trong sổ."});
    EXPECT_EQ(voucher_count(), 3);
}

TEST_F(VoucherImport, ASemicolonFileWithVietnameseDatesIsRead) {
    // The way a Vietnamese spreadsheet saves the template: ";" between the
    // columns, dates dd/mm/yyyy. Every row once failed with "Dòng chỉ có 1 cột".
    const ImportResult r =
        import_excel::import_vouchers(conn, csv("ct.csv",
                                                "Loại CT;Số CT;Ngày CT;TK Nợ;TK Có;Số tiền;Diễn giải\n"
                                                "PC;PC001;15/03/2024;642;111;150000;Phí, lệ phí\n"
                                                "PC;PC002;5/3/2024;642;111;20000;Phí\n"
                                                "PC;PC003;01/01/0001;642;111;20000;Phí\n"));
    // 15/03/2024 can only be day-first, since there is no month 15, and that settles 5/3/2024 as 5
    // March for the same file. Without such a date the file would need the order given by the
    // caller.
    EXPECT_EQ(r.success, 2);
    EXPECT_EQ(errors(r), QStringList{"4: Ngày CT '01/01/0001' không hợp lệ (cần một ngày có thật, dạng dd/mm/yyyy "
                                     "hoặc yyyy-mm-dd)."});
    EXPECT_EQ(db::scalar(conn,
                         "SELECT group_concat(voucher_date, ' ') FROM (SELECT voucher_date FROM vouchers WHERE "
                         "voucher_type='PC' ORDER BY voucher_no)")
                  .toString(),
              "2024-03-15 2024-03-05");
    EXPECT_EQ(lines_of("PC", "PC001"), QStringList{"642|111|150000|Phí, lệ phí"});
}

// The tail of a message, joined to "Số tiền '...' ở ô F7", hence the leading space. The corpus
// test holds the same words in its own copy, and so it does with the next one.
const QString FRACTION =
    QStringLiteral(" có phần lẻ của đồng; sổ sách ghi số đồng chẵn: hãy làm tròn số tiền trong file rồi nhập lại.");
const QString EXPONENT = QStringLiteral(
    " viết dạng số mũ, có thể đã bị làm tròn: hãy định dạng cột Số tiền là Số (Number), ghi đủ các chữ số rồi nhập "
    "lại.");

TEST_F(VoucherImport, FailedRowsAreReportedAndHoldBackTheirVoucher) {
    // Most rows carry one fault, each in its own voucher, so each gives one message. PT001 is the
    // exception: row 2 is sound, but row 3 fails, and posting half a voucher would put an
    // incomplete entry in the books.
    const ImportResult r =
        import_excel::import_vouchers(conn, vouchers("PT,PT001,2024-01-05,111,131,100000\n"
                                                     "PT,PT001,2024-01-05,111,9999,5000\n"  // 3: unknown credit account
                                                     "PC,PC001,2024-01-05,642,111,0\n"      // 4
                                                     "PC,PC002,2024-01-05,642,111,-5\n"     // 5
                                                     "PC,PC003,,642,111,abc\n"              // 6: the amount fails first
                                                     "PC,PC004,2024-01-05,642,111,\"1500,5\"\n"     // 7
                                                     "PC,PC005,2024-01-05,642,111\n"                // 8: five cells
                                                     "PC,PC006,31/02/2024,642,111,10\n"             // 9
                                                     "PC,PC007,2024-02-30,642,111,10\n"             // 10
                                                     "PC,,2024-01-05,642,111,10\n"                  // 11
                                                     "HDBH,HD001,2024-01-05,131,511,10\n"           // 12
                                                     "PC,PC008,2024-01-05,999,111,10\n"             // 13
                                                     "PC,PC009,2024-01-05,642,111,10,,KH99\n"       // 14
                                                     "PKT,PKT001,2024-01-05,642,331,10,Phí,KH02\n"  // 15: fine
                                                     "PC,PC010,2024-01-05,642,111,1e999\n"          // 16
                                                     "PC,PC011,2024-01-05,642,111,2e12\n"           // 17
                                                     "PKT,PKT002,2024-01-05,642,331,10,Phí\n"));    // no partner
    // PKT001 alone is posted. PKT002 has no faulty cell; it is refused when posted, because
    // account 331 needs a partner, and is therefore named by its number after the row errors.
    // 1e999 is too large for a double and is no number at all, while 2e12 can be read and is
    // refused for its exponent form.
    EXPECT_EQ(r.success, 1);
    EXPECT_EQ(errors(r), (QStringList{
                             "3: TK Có '9999' không tồn tại.",
                             "4: Số tiền '0' ở ô F4 phải lớn hơn 0.",
                             "5: Số tiền '-5' ở ô F5 phải lớn hơn 0.",
                             "6: Số tiền 'abc' ở ô F6 không đọc được thành số.",
                             "7: Số tiền '1500,5' ở ô F7" + FRACTION,
                             "8: Dòng chỉ có 5 cột, thiếu cột 6.",
                             "9: Ngày CT '31/02/2024' không hợp lệ (cần một ngày có thật, dạng dd/mm/yyyy hoặc "
                             "yyyy-mm-dd).",
                             "10: Ngày CT '2024-02-30' không hợp lệ (cần một ngày có thật, dạng dd/mm/yyyy hoặc "
                             "yyyy-mm-dd).",
                             "11: Thiếu Số CT/Ngày CT/TK Nợ/TK Có.",
                             "12: Loại CT 'HDBH' không nhập được từ file (chỉ nhận PT, PC, PKT, BC, BN).",
                             "13: TK Nợ '999' không tồn tại.",
                             "14: Mã đối tượng 'KH99' không tồn tại.",
                             "16: Số tiền '1e999' ở ô F16 không đọc được thành số.",
                             "17: Số tiền '2e12' ở ô F17" + EXPONENT,
                             "PT001: Chứng từ có dòng lỗi nên không được ghi sổ.",
                             "PKT002: Tài khoản 331 theo dõi công nợ theo từng đối tượng: hãy chọn đối tượng cho "
                             "chứng từ.",
                         }));
    EXPECT_EQ(voucher_count(), 1);
    EXPECT_EQ(lines_of("PKT", "PKT001"), QStringList{"642|331|10|Phí"});
}

TEST_F(VoucherImport, OnlyTheColumnsReadCountAndAmountsAreWholeDong) {
    // Beside the thirteen columns of the template, a hidden column O of
    // notes and a formula in P of a workbook that asks for recalculation on
    // opening: neither is read, so neither refuses the file.
    const QString book = tmp.path("ct.xlsx");
    // Written with libxlsxwriter directly, since the test needs a hidden column and a formula.
    // Rows and columns count from 0 here: column 5 is F, 14 is O and 15 is P.
    lxw_workbook* wb = workbook_new(QFile::encodeName(book).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "ChungTu");
    const char* header[] = {"Loại",    "Số",        "Ngày",      "Nợ",        "Có",
                            "Tiền",    "Diễn giải", "Đối tượng", "Thuế suất", "Giá trị chưa thuế",
                            "Ký hiệu", "Số HĐ",     "Ngày HĐ",   "",          "Ghi chú"};
    for (int c = 0; c < 15; ++c) worksheet_write_string(ws, 0, c, header[c], nullptr);
    const std::vector<std::vector<const char*>> rows = {{"PC", "PC001", "2024-03-05", "642", "111"},
                                                        {"PC", "PC002", "2024-03-06", "642", "111"}};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 5; ++c) worksheet_write_string(ws, r + 1, c, rows[r][c], nullptr);
        // The amounts are 150000 and 300000, in true number cells. The formula two statements
        // below stores 300000 as its saved result in both rows, so a wrong column would show in
        // the figures of the first voucher.
        worksheet_write_number(ws, r + 1, 5, 150000 * (r + 1), nullptr);
        worksheet_write_string(ws, r + 1, 14, "ghi chú nội bộ", nullptr);
        worksheet_write_formula_num(ws, r + 1, 15, "=F2*2", nullptr, 300000);
    }
    // The braces zero the other options; left unset, they would hold whatever was on the stack.
    lxw_row_col_options hidden{};
    hidden.hidden = LXW_TRUE;
    worksheet_set_column_opt(ws, 14, 14, 20, nullptr, &hidden);
    // Closing writes the file and frees the workbook, so the import can come only after it and
    // neither wb nor ws may be used again. A failed write ends the test here.
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    const ImportResult r = import_excel::import_vouchers(conn, book);
    EXPECT_TRUE(r.errors.empty()) << errors(r).join('\n').toStdString();
    EXPECT_EQ(r.success, 2);
    EXPECT_EQ(lines_of("PC", "PC002"), QStringList{"642|111|300000|"});

    // A part of a đồng or the exponent form, as text or as a number cell,
    // refuses its row naming the cell; a whole amount written with zero
    // decimals is that amount.
    const QString cells = tmp.path("le.xlsx");
    // The accounts are number cells and are read as "642" and "111". Of the two amounts, 1000.5 is
    // refused and 1000.0 is posted, as the check on PC004 below shows.
    xlsx_files::write(cells, {{QString("h")},
                              {QString("PC"), QString("PC003"), QString("2024-03-07"), 642.0, 111.0, 1000.5},
                              {QString("PC"), QString("PC004"), QString("2024-03-07"), 642.0, 111.0, 1000.0}});
    EXPECT_EQ(errors(import_excel::import_vouchers(conn, cells)), QStringList{"2: Số tiền '1000.5' ở ô F2" + FRACTION});
    const ImportResult texts = import_excel::import_vouchers(conn, vouchers("PC,PC005,2024-03-07,642,111,1000.5\n"
                                                                            "PC,PC006,2024-03-07,642,111,1.23457E+11\n"
                                                                            "PC,PC007,2024-03-07,642,111,\"1.500,5\"\n"
                                                                            "PC,PC008,2024-03-07,642,111,2500.00\n"));
    // "1.500,5" has a grouping point and a decimal comma, so it is 1500.5 and has a fraction.
    // 1.23457E+11 is a whole number, 123457000000, but digits past the sixth may have been lost
    // when it was written, so it gets the other reason. 2500.00 passes, as its decimals are zero.
    EXPECT_EQ(errors(texts),
              (QStringList{"2: Số tiền '1000.5' ở ô F2" + FRACTION, "3: Số tiền '1.23457E+11' ở ô F3" + EXPONENT,
                           "4: Số tiền '1.500,5' ở ô F4" + FRACTION}));
    EXPECT_EQ(lines_of("PC", "PC004"), QStringList{"642|111|1000|"});
    EXPECT_EQ(lines_of("PC", "PC008"), QStringList{"642|111|2500|"});
}

// A VAT line's rate and goods (columns I and J) are what the register
// lists; a voucher without them keeps the reading of its lines; each cell
// that does not read exactly is named.
TEST_F(VoucherImport, TheVatLinesRateAndGoodsAreReadExactlyCellByCell) {
    const ImportResult r =
        import_excel::import_vouchers(conn, vouchers("PKT,PKT001,2025-04-02,642,331,10000000,Phí,KH02\n"
                                                     "PKT,PKT001,2025-04-02,642,331,5000000,Phí,KH02\n"
                                                     "PKT,PKT001,2025-04-02,1331,331,1000000,Thuế,KH02,10%,10000000\n"
                                                     "PKT,PKT001,2025-04-02,1331,331,250000,Thuế,KH02,5,\"5.000.000\"\n"
                                                     "PC,PC001,2025-04-03,642,111,300000,Vé,,kct\n"
                                                     "PC,PC002,2025-04-03,642,111,50000,Phí\n"
                                                     "PC,PC002,2025-04-03,1331,111,5000,Thuế\n"
                                                     "PC,PC003,2025-04-03,1331,111,5000,Thuế,,7,50000\n"         // 9
                                                     "PC,PC004,2025-04-03,1331,111,5000,Thuế,,10,\"50000,5\"\n"  // 10
                                                     "PC,PC005,2025-04-03,1331,111,5000,Thuế,,,50000\n"          // 11
                                                     "PC,PC006,2025-04-03,1331,111,5000,Thuế,,KCT,50000\n"       // 12
                                                     "PC,PC007,2025-04-03,1331,111,5000,Thuế,,10\n"              // 13
                                                     "PC,PC008,2025-04-03,642,111,5000,Phí,,10\n"));             // 14
    // PKT001, PC001 and PC002 are posted. Their cells show the accepted spellings: "10%" and "5",
    // "kct" in small letters, and goods of "5.000.000".
    EXPECT_EQ(r.success, 3);
    // The six row errors are compared; whatever the result lists after them is not checked here.
    // Rate and goods go together on a VAT line: row 11 has goods without a rate, row 13 a rate
    // without goods. Row 12 puts an exempt rate on a line that carries VAT, and row 14 a rate of
    // 10 on a line that is none.
    EXPECT_EQ(errors(r).mid(0, 6),
              (QStringList{
                  "9: Thuế suất '7' ở ô I9 không đọc được: hãy ghi 0, 5, 8, 10, KCT hoặc KKKNT.",
                  "10: Giá trị chưa thuế '50000,5' ở ô J10 không phải số đồng chẵn từ 0 đến 1,000,000,000,000.",
                  "11: Ô J11 có giá trị chưa thuế nhưng ô I11 chưa có thuế suất.",
                  "12: Dòng 12 (ô I12) là dòng thuế GTGT nên không thể có thuế suất KCT. Hãy chọn thuế suất của hàng "
                  "hóa, dịch vụ (5%, 8%, 10%) hoặc để trống nếu chưa rõ.",
                  "13: Ô J13 trống: dòng thuế GTGT có thuế suất cần giá trị chưa thuế của hàng hóa, dịch vụ.",
                  "14: Dòng 14 (ô I14) không phải dòng thuế GTGT: chỉ chọn 0%, KCT, KKKNT cho hàng không có thuế, "
                  "hoặc để trống.",
              }));
    // Reads what the register lists for a voucher, one text for each entry in the form "kind rate
    // goods vat". The amounts are cast so that they show without decimals.
    const auto rows = [&](const QString& no) {
        QStringList out;
        for (const auto& row : db::query(conn,
                                         "SELECT x.kind || ' ' || x.rate || ' ' || CAST(x.goods AS INTEGER) || ' ' "
                                         "|| CAST(x.vat AS INTEGER) AS t FROM vat_invoices x "
                                         "JOIN vouchers v ON v.id = x.voucher_id WHERE v.voucher_no = ? ORDER BY x.id",
                                         {no}))
            out << row.text("t");
        return out;
    };
    // Two rates in one voucher make two entries. Each agrees with its own goods: 10% of 10,000,000
    // is 1,000,000 and 5% of 5,000,000 is 250,000.
    EXPECT_EQ(rows("PKT001"), (QStringList{"invoice 10 10000000 1000000", "invoice 5 5000000 250000"}));
    // An exempt line has no goods cell; its own amount, 300,000, is the goods value and the VAT is
    // 0.
    EXPECT_EQ(rows("PC001"), QStringList{"invoice KCT 300000 0"});
    // Without the columns: read from the lines, as before, nothing recorded.
    EXPECT_EQ(rows("PC002"), QStringList{"invoice 10 50000 5000"});
    // The register gets its 10 for PC002 from the amounts, 5,000 on 50,000. That reading must not
    // be stored on the journal line, where it would look like a rate the user had given.
    EXPECT_EQ(db::scalar(conn,
                         "SELECT COUNT(*) FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id "
                         "WHERE v.voucher_no = 'PC002' AND jl.vat_rate IS NOT NULL")
                  .toInt(),
              0);
}

// The invoice's serial, number and date (columns K, L, M) give the voucher
// its invoice, as the forms do; a voucher without them is listed without an
// invoice number and named by the data check. What the forms would ask
// before saving (the same invoice entered before, a rate that does not give
// its VAT) is said of the voucher posted.
TEST_F(VoucherImport, TheInvoiceColumnsGiveTheVoucherItsInvoice) {
    const ImportResult r = import_excel::import_vouchers(
        conn,
        vouchers("PKT,PKT001,2025-04-02,642,331,4000000,Phí,KH02,,,1C25TNN,0000501,01/04/2025\n"
                 "PKT,PKT001,2025-04-02,1331,331,400000,Thuế,KH02,10,4000000\n"
                 "PC,PC001,2025-04-03,642,111,100000,Phí\n"
                 "PC,PC001,2025-04-03,1331,111,10000,Thuế\n"
                 "PKT,PKT002,2025-04-04,642,331,4000000,Phí,KH02,,,1C25TNN,501\n"
                 "PKT,PKT002,2025-04-04,1331,331,400000,Thuế,KH02,8,4000000\n"
                 "PKT,PKT003,2025-04-05,642,331,100,Phí,KH02,,,,,05/04/2025\n"
                 "PKT,PKT004,2025-04-05,642,331,100,Phí,KH02,,,A,1\n"
                 "PKT,PKT004,2025-04-05,1331,331,10,Thuế,KH02,,,A,2\n"
                 "BC,BC001,2025-04-06,112,511,1000000,Bán hàng\n"
                 "BC,BC001,2025-04-06,112,3331,100000,Bán hàng\n"),
        std::nullopt, date_utils::SlashOrder::day_first);  // the invoice dates read both ways: as the screen asked
    // PKT001, PC001, PKT002 and BC001 are posted. PKT001 gives its invoice in its first row and
    // leaves the cells empty in the second, so an empty cell is no conflict; in PKT004 both rows
    // name an invoice, and they differ.
    EXPECT_EQ(r.success, 4);
    EXPECT_EQ(errors(r), (QStringList{"8: Ô M8 có ngày hóa đơn nhưng ô L8 chưa có số hóa đơn.",
                                      "10: Hóa đơn A 2 của dòng này khác hóa đơn A 1 ghi ở dòng trước của cùng chứng "
                                      "từ: một chứng từ ghi một hóa đơn.",
                                      "PKT003: Chứng từ có dòng lỗi nên không được ghi sổ.",
                                      "PKT004: Chứng từ có dòng lỗi nên không được ghi sổ."}));
    // Warnings are kept apart from errors because their vouchers are in the books: PKT002 counts
    // as a success and still has two of them. Invoice "501" is recognised as "0000501" of PKT001,
    // so leading zeros do not hide a repeated invoice. The second warning works out 8% of
    // 4,000,000 as 320,000 against the 400,000 written.
    QStringList warnings;
    for (const auto& w : r.warnings) warnings << w.row_no + ": " + w.msg;
    EXPECT_EQ(warnings, (QStringList{"PKT002: Đã ghi sổ, nhưng hóa đơn 1C25TNN 501 đã được ghi ở chứng từ PKT001 "
                                     "(ngày 02/04/2025), thuế GTGT đầu vào của hóa đơn có thể bị khấu trừ hai lần.",
                                     "PKT002: Đã ghi sổ, nhưng dòng 7: thuế suất 8% trên giá trị chưa thuế 4,000,000 "
                                     "là 320,000 đồng, dòng ghi 400,000 đồng."}));
    QStringList listed;
    // The invoice number is listed as it was typed, zeros included, although the comparison
    // ignores them. PKT001 shows its invoice date of 1 April; PC001 and PKT002 gave none and show
    // the voucher's date. BC001 carries output VAT and does not belong in this report.
    for (const auto& row : vat_report::input_tax_report(conn, "2025-04-01", "2025-04-30"))
        listed << QStringList{row.voucher_no, row.invoice_serial, row.invoice_no, row.invoice_date}.join('|');
    EXPECT_EQ(listed, (QStringList{"PKT001|1C25TNN|0000501|2025-04-01", "PC001|||2025-04-03",
                                   "PKT002|1C25TNN|501|2025-04-04"}));
    QStringList named;
    // The check looks at both directions, PC001 for input VAT and BC001 for output VAT. PKT003 and
    // PKT004 are not named, since they were never posted.
    for (const CheckIssue& issue : data_check::check_purchase_invoice_fields(conn)) named << issue.message;
    EXPECT_EQ(named, (QStringList{"Chứng từ có thuế GTGT đầu vào nhưng chưa có số hóa đơn: 1 chứng từ (PC001). Bảng "
                                  "kê hóa đơn mua vào ghi các hóa đơn này không có số: mở chứng từ, ghi ký hiệu, số và "
                                  "ngày hóa đơn của người bán.",
                                  "Chứng từ có thuế GTGT đầu ra nhưng chưa có số hóa đơn: 1 chứng từ (BC001). Bảng kê "
                                  "hóa đơn bán ra ghi các hóa đơn này không có số: mở chứng từ, ghi ký hiệu, số và "
                                  "ngày hóa đơn đã lập."}));
}

// The invoice dates (column M) are written by the same spreadsheet as the
// voucher dates: one read only month-first settles the file's order for both.
TEST_F(VoucherImport, AnInvoiceDateReadOnlyMonthFirstSettlesTheFilesOrder) {
    // 3/28/2025 cannot be day-first, as there is no month 28. So 4/2/2025 is 2 April; judged from
    // the voucher dates alone it could as well have been 4 February.
    const ImportResult r = import_excel::import_vouchers(
        conn, vouchers("PKT,PKT001,4/2/2025,642,331,4000000,Phí,KH02,,,1C25TNN,0000501,3/28/2025\n"
                       "PKT,PKT001,4/2/2025,1331,331,400000,Thuế,KH02,10,4000000\n"));
    EXPECT_EQ(r.success, 1) << errors(r).join('\n').toStdString();
    EXPECT_TRUE(r.date_order.contains("tháng/ngày/năm")) << r.date_order.toStdString();
    // The row is dereferenced straight away, so the voucher has to exist; the success check above
    // only reports and does not stop the test.
    const auto v = *db::query_one(conn, "SELECT voucher_date, invoice_date FROM vouchers WHERE voucher_no = 'PKT001'");
    EXPECT_EQ(v.text("voucher_date"), "2025-04-02");
    EXPECT_EQ(v.text("invoice_date"), "2025-03-28");
}

// The month-first file saved as a workbook, its dates kept as texts: read in
// the one order as the CSV is, never "6/7/2025" on 6 July beside
// "6/15/2025" refused; beside a date cell, which is a day whatever the order.
TEST_F(VoucherImport, AMonthFirstWorkbookOfTextDatesIsReadInItsOrder) {
    const QString book = tmp.path("us.xlsx");
    // Row 3 settles the order: 6/15/2025 has no day-first reading. Then 6/7/2025 is 7 June and "
    // 5/3/2025 ", with its spaces trimmed, is 3 May. PC004 is a real date cell and stays 8 June.
    xlsx_files::write(book,
                      {{QString("Loại")},
                       {QString("PC"), QString("PC001"), QString("6/7/2025"), 642.0, 111.0, 100000.0, QString("Phí")},
                       {QString("PC"), QString("PC002"), QString("6/15/2025"), 642.0, 111.0, 200000.0, QString("Phí")},
                       {QString("PC"), QString("PC003"), QString(" 5/3/2025 "), 642.0, 111.0, 300000.0, QString("Phí")},
                       {QString("PC"), QString("PC004"), QDate(2025, 6, 8), 642.0, 111.0, 400000.0, QString("Phí")}});
    const ImportResult r = import_excel::import_vouchers(conn, book);
    EXPECT_EQ(r.success, 4) << errors(r).join('\n').toStdString();
    // The user is told which row settled the order and what it says, so a wrong reading of the
    // whole file can be noticed.
    EXPECT_EQ(r.date_order,
              "Ngày trong file được đọc theo thứ tự tháng/ngày/năm: dòng 3 ghi '6/15/2025', chỉ đọc được theo thứ tự "
              "này.");
    // The inner query sorts by voucher number, so the joined dates stand in the order of the
    // file's rows.
    EXPECT_EQ(db::scalar(conn,
                         "SELECT group_concat(voucher_date, ' ') FROM (SELECT voucher_date FROM vouchers "
                         "ORDER BY voucher_no)")
                  .toString(),
              "2025-06-07 2025-06-15 2025-05-03 2025-06-08");
}

TEST_F(VoucherImport, DateCellsRefusalsAtPostingAndARunStoppedMidway) {
    // Closes the books up to 31 January 2024. PT001 of 5 January falls inside, and the three
    // February vouchers do not.
    db::set_locked_until(conn, "2024-01-31");
    const QString book = tmp.path("ct.xlsx");
    xlsx_files::write(
        book,
        {{QString("Loại")},
         {QString("PT"), QString("PT001"), QDate(2024, 1, 5), 111.0, 131.0, 1000.0, QString(), QString("KH01")},
         {QString("PT"), QString("PT002"), QDate(2024, 2, 5), 111.0, 131.0, 2000.0, QString(), QString("KH01")},
         {QString("PT"), QString("PT003"), QString("2024-02-06"), 111.0, 131.0, 3000.0, QString(), QString("KH01")},
         {QString("PT"), QString("PT004"), QString("2024-02-07"), 111.0, 131.0, 4000.0, QString(), QString("KH01")}});
    ImportResult r = import_excel::import_vouchers(conn, book);
    // The closed period is a refusal, so it costs just the one voucher and the run goes on with
    // the next, unlike the database failure below.
    EXPECT_EQ(r.success, 3);
    EXPECT_EQ(errors(r), QStringList{"PT001: Ngày 05/01/2024 nằm trong kỳ đã khóa sổ."});
    EXPECT_EQ(db::scalar(conn, "SELECT voucher_date FROM vouchers WHERE voucher_no='PT002'").toString(), "2024-02-05");

    // A failure that is no refusal stops the run and says how far it went.
    db::exec(conn,
             "CREATE TEMP TRIGGER stop_pc3 BEFORE INSERT ON vouchers WHEN NEW.voucher_no = 'PC003' "
             "BEGIN SELECT RAISE(ABORT, 'ổ đĩa lỗi'); END");
    // The trigger makes the insert of PC003 fail inside SQLite. Being TEMP, it belongs to this
    // connection and is not stored in the database file.
    const QString message = refusal_message([&] {
        import_excel::import_vouchers(conn, vouchers("PC,PC001,2024-02-05,642,111,10\n"
                                                     "PC,PC002,2024-02-05,642,111,10\n"
                                                     "PC,PC003,2024-02-05,642,111,10\n"
                                                     "PC,PC004,2024-02-05,642,111,10\n"));
    });
    // The message has three parts: the voucher it stopped at, the cause, and how many were booked
    // before it. The last one tells the user where to go on.
    EXPECT_TRUE(message.startsWith("Nhập chứng từ dừng lại ở chứng từ PC003: ")) << message.toStdString();
    EXPECT_TRUE(message.contains("ổ đĩa lỗi"));
    EXPECT_TRUE(message.endsWith("Đã ghi sổ 2 chứng từ trước đó."));
    // PC001 and PC002 stay, and PC004 was not tried. A voucher file is therefore not one
    // transaction as a catalogue file is: each voucher posted before the failure is kept.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type='PC'").toInt(), 2);
}

// A disk that fills up half-way: the run stops, says so in Vietnamese with
// the data file, and the vouchers before stay booked.
TEST_F(VoucherImport, ARunStoppedByAFullDiskSaysSoInVietnamese) {
    // This local text hides the fixture's csv() within the test; vouchers() still calls the
    // method. The numbers are padded to three digits, PC001 to PC400.
    QString csv;
    for (int i = 1; i <= 400; ++i)
        csv += QStringLiteral("PC,PC%1,2024-02-05,642,111,10\n").arg(i, 3, 10, QLatin1Char('0'));
    // The limit is set four pages above the present size, and SQLite reports a full disk once the
    // file would have to grow past it. That leaves room for some vouchers but not for 400,
    // whatever size the seeded database has.
    const qint64 pages = db::scalar(conn, "PRAGMA page_count").toLongLong();
    db::exec_script(conn, QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 4));
    const QString message = refusal_message([&] { import_excel::import_vouchers(conn, vouchers(csv)); });
    // Lifts the limit before anything is checked, so that a failed expectation does not leave the
    // connection unable to write.
    db::exec_script(conn, "PRAGMA max_page_count = 1073741823");
    EXPECT_TRUE(message.startsWith("Nhập chứng từ dừng lại ở chứng từ PC")) << message.toStdString();
    EXPECT_TRUE(message.contains("Ổ đĩa chứa \"" + db::db_path() + "\" đã hết chỗ trống")) << message.toStdString();
    // Where the run stops depends on how the pages fill, so the test does not fix the voucher. It
    // asks that some but not all were booked and that the number in the message is the number
    // really in the table.
    const int booked = db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type='PC'").toInt();
    EXPECT_GT(booked, 0);
    EXPECT_LT(booked, 400);
    EXPECT_TRUE(message.endsWith(QStringLiteral("Đã ghi sổ %1 chứng từ trước đó.").arg(booked)))
        << message.toStdString();
}

// ================================================================ templates

TEST_F(ImportExcel, TemplatesAreTheHeaderRowAlone) {
    const QString path = tmp.path("mau_partners.csv");
    import_excel::export_template(path, "partners");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The mark in front lets a spreadsheet recognise the Vietnamese letters as UTF-8, and the
    // single line ends with CRLF.
    EXPECT_EQ(file.readAll(), BOM + QString("Mã,Tên,Loại (customer/supplier/employee/other),Địa chỉ,MST\r\n").toUtf8());
    // Pinned word for word. The import takes cells by position, so a column added, dropped or
    // moved here without the same change in the import would make users fill in the wrong cells.
    EXPECT_EQ(import_excel::template_header("vouchers").join(','),
              "Loại CT (PT/PC/PKT),Số CT,Ngày CT (yyyy-mm-dd),TK Nợ,TK Có,Số tiền,Diễn giải,Mã đối tượng (tùy chọn),"
              "Thuế suất (tùy chọn: 0/5/8/10/KCT/KKKNT),Giá trị chưa thuế (tùy chọn),Ký hiệu hóa đơn (tùy chọn),"
              "Số hóa đơn (tùy chọn),Ngày hóa đơn (tùy chọn, dd/mm/yyyy)");
    EXPECT_EQ(import_excel::template_header("accounts").join(','), "Mã TK,Tên tài khoản,TK cấp trên,Loại TK (0-9)");
    EXPECT_EQ(import_excel::template_header("items").join(','), "Mã hàng,Tên hàng,Đơn vị tính,TK hạch toán");
    EXPECT_EQ(refusal_message([&] { import_excel::export_template(tmp.path("x.csv"), "users"); }),
              "Không có file mẫu cho loại 'users'.");
    // The unknown kind is refused before the file is created, so no empty template is left behind.
    EXPECT_FALSE(QFile::exists(tmp.path("x.csv")));
    // A template read back is a file without data rows.
    EXPECT_EQ(import_excel::import_partners(conn, path).success, 0);
}

// The workbook form: the header row, and the code columns formatted as text
// (the built-in format 49, "@"), so that a spreadsheet keeps an item code
// typed "0012" as it was typed; the other columns left general.
TEST_F(ImportExcel, WorkbookTemplatesHoldTheirCodeColumnsAsText) {
    // The expected text columns, counted from 0: for partners 0 and 4, the code and the tax code.
    // For vouchers the two dates (2 and 12), the amounts (5 and 9) and the description (6) are
    // missing from the list. The numbers must ascend, as the columns are collected from left to
    // right.
    const struct {
        const char* kind;
        std::vector<int> codes;
    } cases[] = {
        {"accounts", {0, 2}}, {"items", {0, 3}}, {"partners", {0, 4}}, {"vouchers", {0, 1, 3, 4, 7, 8, 10, 11}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const QString path = tmp.path(QStringLiteral("mau_%1.xlsx").arg(c.kind));
        import_excel::export_template(path, c.kind);
        const auto sheet = xlsx_reader::Workbook(path).read_sheet(0);
        const QStringList header = import_excel::template_header(c.kind);
        for (int col = 0; col < header.size(); ++col) EXPECT_EQ(sheet.cell(0, col).text, header.at(col));

        // The styles of the cells a column gives, read from the workbook's XML.
        QStringList text_styles;
        {
            // A column names its style by its position in the cellXfs list, counted from 0. The
            // cellStyleXfs list holds xf elements too, so counting starts only inside cellXfs;
            // otherwise the positions would be shifted. The index grows for each xf, text or not.
            QXmlStreamReader x(export_reader::unzip_entry(path, "xl/styles.xml"));
            bool in_xfs = false;
            int index = 0;
            while (!x.atEnd()) {
                x.readNext();
                if (x.isStartElement() && x.name() == QLatin1String("cellXfs")) in_xfs = true;
                if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) in_xfs = false;
                if (in_xfs && x.isStartElement() && x.name() == QLatin1String("xf")) {
                    if (x.attributes().value("numFmtId") == QLatin1String("49")) text_styles << QString::number(index);
                    ++index;
                }
            }
        }
        // Without a text style no column could match below, and the failure would look like one of
        // the columns.
        ASSERT_FALSE(text_styles.isEmpty());
        std::vector<int> text_columns;
        QXmlStreamReader x(export_reader::unzip_entry(path, "xl/worksheets/sheet1.xml"));
        // A col element covers a range, both ends included and counted from 1. One with min 4 and
        // max 5 gives 3 and 4, the two account columns of the voucher template.
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement() || x.name() != QLatin1String("col")) continue;
            const auto a = x.attributes();
            if (!text_styles.contains(a.value("style").toString())) continue;
            for (int col = a.value("min").toInt(); col <= a.value("max").toInt(); ++col)
                text_columns.push_back(col - 1);
        }
        EXPECT_EQ(text_columns, c.codes);
    }
    // Read back by the import, a template holds no row.
    EXPECT_EQ(import_excel::import_items(conn, tmp.path("mau_items.xlsx")).success, 0);
    // Reads the file the loop above wrote for "items". The header row is dropped and not reported
    // as a faulty item.
    EXPECT_TRUE(import_excel::import_items(conn, tmp.path("mau_items.xlsx")).errors.empty());
}

}  // namespace

namespace {

TEST_F(ImportExcel, HiddenRowsAndSheetsAreLeftOutAndCountedAndLongCellsRefused) {
    // The active sheet is hidden: the visible one is read, its hidden row left out.
    const QString book = tmp.path("an.xlsx");
    lxw_workbook* wb = workbook_new(QFile::encodeName(book).constData());
    lxw_worksheet* shown = workbook_add_worksheet(wb, "TaiKhoan");
    lxw_worksheet* hidden = workbook_add_worksheet(wb, "An");
    const char* rows[][2] = {{"Mã TK", "Tên"}, {"1181", "Hiện"}, {"1182", "Ẩn"}, {"1183", "Hiện nữa"}};
    for (int r = 0; r < 4; ++r) {
        worksheet_write_string(shown, r, 0, rows[r][0], nullptr);
        worksheet_write_string(shown, r, 1, rows[r][1], nullptr);
    }
    lxw_row_col_options options{};
    options.hidden = LXW_TRUE;
    // Index 2 is the sheet's third row, account 1182. The height stays the default, so the row is
    // hidden by its flag and not by a height of zero.
    worksheet_set_row_opt(shown, 2, LXW_DEF_ROW_HEIGHT, nullptr, &options);
    // Written to the second row, because the first is dropped as the header. There it would be
    // imported as account 1189 if the hidden sheet were read.
    worksheet_write_string(hidden, 1, 0, "1189", nullptr);
    worksheet_write_string(hidden, 1, 1, "Trang ẩn", nullptr);
    // Makes the hidden sheet the active one, the case in which going by the active sheet alone
    // would read what the user cannot see.
    worksheet_activate(hidden);
    worksheet_hide(hidden);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);

    const ImportResult result = import_excel::import_accounts(conn, book);
    EXPECT_EQ(result.success, 2);
    // The one hidden row of the sheet that was read. The row on the hidden sheet is not part of
    // the count.
    EXPECT_EQ(result.hidden_rows, 1);
    EXPECT_TRUE(chart_of_accounts::find_account(conn, "1181"));
    EXPECT_TRUE(chart_of_accounts::find_account(conn, "1183"));
    EXPECT_FALSE(chart_of_accounts::find_account(conn, "1182"));
    EXPECT_FALSE(chart_of_accounts::find_account(conn, "1189"));

    // A cell longer than a form takes refuses the file, naming its row.
    const QString long_cell = csv("dai.csv", "Mã TK,Tên\n1184,Ngắn\n1185," + QString(4001, 'x') + "\n");
    // 4001 characters is one more than the limit. The cell is in row 3, after a sound row.
    EXPECT_EQ(refusal_message([&] { import_excel::import_accounts(conn, long_cell); }),
              "Dòng 3 của file dai.csv: ô ở cột 2 dài hơn 4,000 ký tự, không nhập được.");
    // Row 2 was sound, but the refusal covers the whole file: cell lengths are checked before
    // anything is saved.
    EXPECT_FALSE(chart_of_accounts::find_account(conn, "1184"));
}

}  // namespace
