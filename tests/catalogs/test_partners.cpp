/*
 * Checks the partner catalogue from its fixed tables of types up to complete records in the
 * fixture's database. Tests put rows in with plain SQL where they need data the catalogue would
 * not write itself, then call the catalogue to suggest codes, validate fields, find duplicates,
 * save, delete and search, and read the rows back. Two rules run through several tests: a partner
 * is identified by its id while its code must stay unique, and tax codes are compared in one
 * canonical form. Refusals and questions to the user are compared word for word.
 */
#include "catalogs/partners.h"
#include "core/errors.h"
#include "support.h"

#include <SQLiteCpp/Exception.h>

namespace {

using testing_support::DbTest;
using testing_support::refusal_message;

// add() stores exactly what it is given, and record() builds a partner for the catalogue's own
// insert and save; the tests combine the two to tell stored state from new input.
class PartnersTest : public DbTest {
protected:
    // Names and tax codes are stored untouched, blanks included, which the duplicate and upgrade
    // tests depend on. Without a tax code the column is NULL, which is not the same as the empty
    // text KH004 gets below.
    qint64 add(const QString& code, const QString& name, const QString& type = QStringLiteral("customer"),
               const QVariant& tax_code = QVariant()) {
        db::exec(conn, "INSERT INTO partners (code, name, partner_type, address, tax_code) VALUES (?, ?, ?, 'HN', ?)",
                 {code, name, type, tax_code});
        return db::last_insert_id(conn);
    }
    // Type, address and tax code differ from what add() stores by default, so an update from this
    // record can be seen in the row. Email, credit limit and group code stay unset.
    partners::Partner record(const QString& code, const QString& name) {
        partners::Partner p;
        p.code = code;
        p.name = name;
        p.partner_type = QStringLiteral("supplier");
        p.address = QStringLiteral("Đà Nẵng");
        p.tax_code = QStringLiteral("0401234567");
        return p;
    }
    int count() { return db::scalar(conn, "SELECT COUNT(*) FROM partners").toInt(); }
};

TEST_F(PartnersTest, TypesLabelsAndPrefixes) {
    // Each type becomes one text such as "customer=Khách hàng/KH", so a single comparison fixes
    // keys, labels, prefixes and their order.
    QStringList seen;
    for (const auto& t : partners::PARTNER_TYPES)
        seen << QString::fromLatin1(t.key) + "=" + partners::type_name(QString::fromLatin1(t.key)) + "/" +
                    partners::code_prefix(QString::fromLatin1(t.key));
    EXPECT_EQ(seen, (QStringList{"customer=Khách hàng/KH", "supplier=Nhà cung cấp/NCC", "employee=Nhân viên/NV",
                                 "other=Khác/DT"}));
    // An unknown type has no label but still gets a prefix, DT, the one "other" uses, so a code
    // can be proposed for it.
    EXPECT_EQ(partners::type_name("vendor"), "");
    EXPECT_EQ(partners::code_prefix("vendor"), "DT");
}

TEST_F(PartnersTest, TheProposedCodeIsOnePastTheHighestNumberOfThePrefix) {
    // The number is read from whatever follows the prefix, and it must be all digits: KH-05, KHA12
    // and a bare KH do not count, which leaves KH001. Case is ignored, so kh050 leads to KH051.
    // Three digits are the least width: KH999 is followed by KH1000. The prefix decides and not
    // the stored type, so a supplier with KH020 moves the customers on to KH021.
    const struct {
        std::vector<std::pair<const char*, const char*>> stored;  // code, type
        const char* type;
        const char* expected;
    } cases[] = {
        {{}, "customer", "KH001"},
        {{{"KH001", "customer"}, {"KH007", "customer"}, {"KH010", "customer"}}, "customer", "KH011"},
        {{{"KH-05", "customer"}, {"KHA12", "customer"}, {"KH", "customer"}}, "customer", "KH001"},
        {{{"KH-05", "customer"}, {"kh050", "customer"}}, "customer", "KH051"},
        {{{"KH999", "customer"}}, "customer", "KH1000"},
        {{{"KH020", "supplier"}}, "customer", "KH021"},
        {{{"NCC011", "supplier"}}, "supplier", "NCC012"},
        {{{"DT004", "other"}}, "no such type", "DT005"},
    };
    for (const auto& c : cases) {
        // Codes left from the previous case would raise the highest number, so each case starts
        // from an empty table.
        db::exec(conn, "DELETE FROM partners");
        for (const auto& [code, type] : c.stored) add(QString::fromLatin1(code), "X", QString::fromLatin1(type));
        EXPECT_EQ(partners::suggest_code(conn, QString::fromLatin1(c.type)), c.expected) << c.expected;
    }
}

TEST_F(PartnersTest, RequiredFieldsAreRefusedInOrder) {
    const QString code_name = QStringLiteral("Vui lòng nhập Mã và Tên đối tượng.");
    const QString address_tax = QStringLiteral(
        "Mã số thuế và Địa chỉ là bắt buộc (khách cá nhân không có MST: tích 'Cá nhân, không có MST'). Có thể bấm "
        "'Tra cứu MST' để điền tự động.");
    // An empty expected text means the input is accepted. The individual flag waives the tax code
    // but not the address: KH1 with a blank address is refused even with the flag set, while an
    // empty tax code passes with it. Fields holding blanks alone count as empty.
    const struct {
        const char *code, *name, *address, *tax;
        bool individual;
        QString expected;
    } cases[] = {
        {"", "A", "", "", false, code_name},       {"KH1", "  ", "HN", "1", false, code_name},
        {"KH1", "A", " ", "1", true, address_tax}, {"KH1", "A", "HN", "  ", false, address_tax},
        {"KH1", "A", "HN", "", true, ""},          {"KH1", "A", "HN", "0101243150", false, ""},
    };
    for (const auto& c : cases) {
        // The first check throws before the second is reached. In the first case code, address and
        // tax code are all empty, and the message about code and name is the one reported.
        const QString got = refusal_message([&] {
            partners::require_code_and_name(c.code, QString::fromUtf8(c.name));
            partners::require_address_and_tax(c.address, c.tax, c.individual);
        });
        EXPECT_EQ(got, c.expected) << c.code << "|" << c.name << "|" << c.address << "|" << c.tax;
    }
}

TEST(PartnerTaxCodes, TheFormsOfATaxCode) {
    // An enterprise's 10 digits, a dependent unit's 10-3 (or 13 digits), and
    // since 1 July 2025 a person's or a household business's 12-digit
    // personal identification number; ASCII digits and "-" alone.
    for (const char* good : {"0101243150", "0101243150-001", "0101243150001", "001080001234"})
        EXPECT_TRUE(partners::tax_code_form_ok(QString::fromUtf8(good))) << good;
    // A personal number begins with its province's code, 001 to 096.
    for (const char* bad : {"101243150", "01012431500", "0010800012345-", "0101243150-01", "0101243150–001",
                            "0101243150—001", "0010 8000 1234", " 001080001234", "００１０８０００１２３４",
                            "00108000123４", "0101243150-0010", "00108000123a", "", "123456789012", "901080001234"})
        EXPECT_FALSE(partners::tax_code_form_ok(QString::fromUtf8(bad))) << bad;
    // The message quotes the refused code. It has 12 digits but begins with 1, so it is no
    // personal number.
    EXPECT_EQ(refusal_message([] { partners::require_tax_code_form(QString::fromUtf8("123456789012")); }),
              "Mã số thuế '123456789012' không đúng dạng (10 chữ số, hoặc 10 chữ số, dấu \"-\" và 3 chữ số của đơn "
              "vị phụ thuộc, hoặc 12 chữ số của số định danh cá nhân (bắt đầu bằng 0)).");
    // refusal_message() gives an empty text when nothing is thrown, which is how acceptance is
    // checked in these tests.
    EXPECT_EQ(refusal_message([] { partners::require_tax_code_form("001080001234"); }), "");

    // One form of each code: a dependent unit's 13 digits take their dash,
    // wherever a file put it, and blanks between the digits go.
    const std::pair<const char*, const char*> forms[] = {
        {"0101243150001", "0101243150-001"},    {" 0101243150001 ", "0101243150-001"},
        {"0101243150-001", "0101243150-001"},   {"0101243150 - 001", "0101243150-001"},
        {"010124315-0001", "0101243150-001"},   {"0101 243 150", "0101243150"},
        {"0010 8000 1234", "001080001234"},     {"0101243150", "0101243150"},
        {"001080001234", "001080001234"},       {"010124315000a", "010124315000a"},
        {"0101243150--001", "0101243150--001"}, {"0101243150–001", "0101243150–001"},
        {"01012431500", "01012431500"},         {"", ""},
    };
    // "010124315-0001" has its dash after nine digits; without it there are 13 digits, and the
    // dash goes back after the tenth. A text that fits no known form, such as one with a letter, a
    // double hyphen, an en dash or 11 digits, comes back unchanged, so that a later check can
    // still refuse what was really typed.
    for (const auto& [written, kept] : forms) EXPECT_EQ(partners::canonical_tax_code(written), kept) << written;
}

// One supplier is one partner whichever form its code is written in: stored
// in one form, found as a duplicate across forms, and the codes stored
// before in 13 digits put into that form by the upgrade.
TEST_F(PartnersTest, OneTaxCodeWrittenTwoWaysIsOnePartner) {
    // The code is given in 13 digits without a dash, to show that inserting puts it into the
    // dashed form by itself.
    partners::Partner branch = record("NCC01", "Chi nhánh Huế");
    branch.tax_code = QStringLiteral("0101243150001");
    partners::insert_partner(conn, branch);
    EXPECT_EQ(partners::find_partner(conn, "NCC01")->text("tax_code"), "0101243150-001");
    // The name matches nobody, so the result can only come from the tax code; both ways of writing
    // it must lead to NCC01.
    EXPECT_EQ(partners::find_duplicate(conn, "Tên khác", "0101243150-001")->code, "NCC01");
    EXPECT_EQ(partners::find_duplicate(conn, "Tên khác", "0101243150001")->code, "NCC01");
    // The update path has to normalise too: here blanks surround the 13 digits, and the partner's
    // own id is passed so the save is an update.
    branch.tax_code = QStringLiteral(" 0101243150002 ");
    partners::save_partner(conn, branch, partners::find_partner(conn, "NCC01")->integer("id"));
    EXPECT_EQ(partners::find_partner(conn, "NCC01")->text("tax_code"), "0101243150-002");

    // What an earlier version stored: a duplicate across forms all the same,
    // then one form after the upgrade; other codes as they were.
    add("NCC02", "Chi nhánh Vinh", "supplier", "0101243150003");
    // This code equals the first ten digits of NCC02's, yet it is a different taxpayer's code and
    // must neither be taken for a duplicate nor be changed by the upgrade.
    add("NCC03", "Công ty mẹ", "supplier", "0101243150");
    add("NCC04", "Hộ kinh doanh", "supplier", "001080001234");
    EXPECT_EQ(partners::find_duplicate(conn, "Tên khác", "0101243150-003")->code, "NCC02");
    // Marking the database as version 9 makes migrate() run the later steps over the rows just
    // added, among them the one that rewrites 13-digit codes.
    db::exec(conn, "PRAGMA user_version = 9");
    db::migrate(conn);
    EXPECT_EQ(partners::find_partner(conn, "NCC02")->text("tax_code"), "0101243150-003");
    EXPECT_EQ(partners::find_partner(conn, "NCC03")->text("tax_code"), "0101243150");
    EXPECT_EQ(partners::find_partner(conn, "NCC04")->text("tax_code"), "001080001234");
}

TEST_F(PartnersTest, DuplicatesMatchByTrimmedNameOrTaxCode) {
    // Stored with blanks around it and in lower case, so a match shows that the stored side is
    // trimmed and folded as well as the typed one.
    add("KH001", "  công ty abc  ");
    add("KH002", "Công ty Đông Á", "customer", " 0101243150 ");
    // The blank inside this code is kept when the stored side is compared, so "0202243150" does
    // not find it.
    add("KH003", "Cửa hàng B", "customer", "0202 243150");
    add("KH004", "Khách lẻ", "customer", "");
    // An empty exclude leaves nobody out. Excluding KH001 hides its own match, as is needed when
    // that partner is being edited, but the last case shows that others are still found.
    const struct {
        const char* name;
        const char* tax;
        const char* exclude;
        const char* found;  // code, nullptr for none
    } cases[] = {
        {"Công ty ABC", "", "", "KH001"},        {"CÔNG TY ABC", "", "", nullptr},  // lower() folds A-Z only
        {"Tên khác", "0101243150", "", "KH002"}, {"Tên khác", "  0101243150 ", "", "KH002"},
        {"Tên khác", "0202243150", "", nullptr},  // blanks inside the stored code
        {"Tên khác", "", "", nullptr},            // the empty tax code of KH004 never matches
        {"Công ty ABC", "", "KH001", nullptr},   {"Công ty Đông Á", "", "KH001", "KH002"},
    };
    for (const auto& c : cases) {
        const auto dup = partners::find_duplicate(conn, QString::fromUtf8(c.name), QString::fromUtf8(c.tax),
                                                  QString::fromUtf8(c.exclude));
        // fromLatin1(nullptr) gives a null string, which equals the QString() used when there is
        // no duplicate, so one comparison covers both outcomes.
        EXPECT_EQ(dup ? dup->code : QString(), QString::fromLatin1(c.found)) << c.name << "|" << c.tax;
    }
    EXPECT_EQ(partners::duplicate_question({"KH001", "công ty abc"}).toStdString(),
              "Đã có đối tượng 'công ty abc' (mã 'KH001') trùng TÊN hoặc MÃ SỐ THUẾ với thông tin bạn vừa nhập "
              "trong danh mục.\n\nBạn có chắc chắn muốn thêm thành 1 đối tượng mới (không gộp vào đối tượng đã "
              "có)?");
}

TEST_F(PartnersTest, SavingNeverOverwritesAnotherPartnerThroughItsCode) {
    const qint64 a = add("NCC001", "Công ty A");
    // This partner is the one that must come through the refused saves untouched.
    const qint64 b = add("NCC002", "Công ty B");

    // The loaded partner's own code updates it by its id.
    partners::Partner p = record("NCC001", "Công ty A mới");
    p.email = QStringLiteral("a@x.vn");
    p.credit_limit = 5e6;
    // The returned id is the one passed in, which marks an update; an insert returns a new id.
    EXPECT_EQ(partners::save_partner(conn, p, a), a);
    const db::Row row = *partners::get_partner(conn, a);
    EXPECT_EQ(row.text("name"), "Công ty A mới");
    EXPECT_EQ(row.text("partner_type"), "supplier");
    EXPECT_EQ(row.text("email"), "a@x.vn");
    EXPECT_EQ(row.real("credit_limit"), 5e6);

    // Another partner's code is refused, loaded or not; nothing is written.
    const QString taken = QStringLiteral("Mã 'NCC002' đã có trong danh mục.");
    // The id of a loaded partner does not allow its record to take over another partner's code,
    // even though the save would be an update.
    EXPECT_EQ(refusal_message([&] { partners::save_partner(conn, record("NCC002", "Ghi đè"), a); }), taken);
    EXPECT_EQ(refusal_message([&] { partners::save_partner(conn, record("NCC002", "Ghi đè"), std::nullopt); }), taken);
    // The same rule asked for on its own, without saving: another partner's code is refused and
    // the partner's own code is allowed.
    EXPECT_EQ(refusal_message([&] { partners::require_code_usable(conn, "NCC002", a); }), taken);
    EXPECT_EQ(refusal_message([&] { partners::require_code_usable(conn, "NCC001", a); }), "");
    EXPECT_EQ(partners::get_partner(conn, b)->text("name"), "Công ty B");

    // A code no partner has inserts, also after a load.
    const qint64 c = partners::save_partner(conn, record("NCC003", "Công ty C"), a);
    EXPECT_NE(c, a);
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(partners::get_partner(conn, a)->text("code"), "NCC001");
}

TEST_F(PartnersTest, InsertRefusesAnExistingCodeButNotAnotherCase) {
    add("KH001", "A");
    EXPECT_EQ(refusal_message([&] { partners::insert_partner(conn, record("KH001", "B")); }),
              "Mã 'KH001' đã có trong danh mục.");
    // Codes are unique with their case, so kh001 may stand beside KH001.
    partners::Partner p = record("kh001", "B");
    // An unset tax code is stored as NULL. Inserting does not demand one; that check belongs to
    // require_address_and_tax().
    p.tax_code.reset();
    const qint64 id = partners::insert_partner(conn, p);
    const db::Row row = *partners::get_partner(conn, id);
    EXPECT_TRUE(row.is_null("tax_code"));
    EXPECT_TRUE(row.is_null("group_code"));
    EXPECT_TRUE(row.is_null("email"));
    EXPECT_TRUE(row.is_null("credit_limit"));
}

TEST_F(PartnersTest, ADeletionThatAContractBlocksLeavesThePartner) {
    const qint64 kept = add("KH001", "A");
    const qint64 gone = add("KH002", "B");
    // The contract refers to the partner by id, and this reference is what blocks the deletion.
    db::exec(conn, "INSERT INTO contracts (code, name, partner_id) VALUES ('HD001', 'HĐ', ?)", {kept});
    // The message names the partner by code and name and the contract by its code, so the user
    // knows which record to look for.
    EXPECT_EQ(testing_support::refusal_message([&] { partners::delete_partner(conn, kept); }),
              "Không thể xóa đối tượng KH001 - A: sổ sách còn ghi cho đối tượng này ở hợp đồng HD001. Đối tượng của "
              "các chứng từ, hợp đồng, công trình đó phải được giữ lại; nếu chúng được lập nhầm, hãy xóa chúng trước "
              "rồi xóa đối tượng. Nếu chỉ không muốn chọn đối tượng này cho chứng từ mới nữa, hãy chọn nó trong danh "
              "mục rồi bấm 'Ngừng theo dõi': sổ sách của đối tượng vẫn giữ nguyên.");
    // Nothing refers to the second partner, so the same call removes it.
    partners::delete_partner(conn, gone);
    EXPECT_TRUE(partners::get_partner(conn, kept));
    EXPECT_FALSE(partners::get_partner(conn, gone));
}

TEST_F(PartnersTest, SearchMatchesCodeOrNameAnywhere) {
    add("NCC001", "Công ty Thiên Long");
    add("KH002", "Cửa hàng Đông");
    add("KH001", "Nhà sách 50% giá");
    // Keeps the order of list_partners(), so the lists below also fix the sorting by code: NCC001
    // is inserted first and listed last.
    auto codes = [&](const char* text) {
        QStringList out;
        for (const db::Row& r : partners::list_partners(conn, QString::fromUtf8(text))) out << r.text("code");
        return out;
    };
    // Blanks alone count as no search and list everyone; blanks around a word are dropped, as the
    // next line shows.
    EXPECT_EQ(codes("  "), (QStringList{"KH001", "KH002", "NCC001"}));
    EXPECT_EQ(codes(" thiên "), (QStringList{"NCC001"}));
    EXPECT_EQ(codes("kh00"), (QStringList{"KH001", "KH002"}));
    EXPECT_EQ(codes("đông"), (QStringList{}));  // accented capitals match only in their case
    EXPECT_EQ(codes("Đông"), (QStringList{"KH002"}));
    EXPECT_EQ(codes("Nh_ s"), (QStringList{"KH001"}));       // "_" stands for one character
    EXPECT_EQ(codes("Công%Long"), (QStringList{"NCC001"}));  // "%" is a wildcard
    // Without a search text the choices hold all three, since a stored partner is followed by
    // default.
    EXPECT_EQ(partners::partner_choices(conn).size(), 3u);
}

TEST_F(PartnersTest, APartnerNoLongerFollowedLeavesOnlyTheChoosersOfNewRecords) {
    const qint64 a = add("KH001", "Công ty A", "customer", "0101243150");
    const qint64 b = add("KH002", "Công ty B");
    EXPECT_EQ(partners::get_partner(conn, a)->integer("active"), 1);  // a stored partner stays followed
    // Writes each row as code and state, for example "KH001/0" for a partner no longer followed.
    const auto codes = [](const std::vector<db::Row>& rows) {
        QStringList out;
        for (const db::Row& r : rows) out << r.text("code") + "/" + r.text("active");
        return out;
    };

    partners::set_active(conn, a, false);
    // The plain call leaves out partners no longer followed, while Choices::every and the
    // catalogue's list keep them, so older records can still show theirs.
    EXPECT_EQ(codes(partners::partner_choices(conn)), (QStringList{"KH002/1"}));
    EXPECT_EQ(codes(partners::partner_choices(conn, partners::Choices::every)), (QStringList{"KH001/0", "KH002/1"}));
    EXPECT_EQ(codes(partners::list_partners(conn)), (QStringList{"KH001/0", "KH002/1"}));
    // The catalogue's update keeps the state.
    partners::Partner p = record("KH001", "Công ty A (đổi tên)");
    p.tax_code = QStringLiteral("0101243150");
    // The save changes the name but must not bring the partner back into the choosers; only
    // set_active() does that in this test.
    partners::save_partner(conn, p, a);
    EXPECT_EQ(partners::get_partner(conn, a)->integer("active"), 0);

    // The duplicate check still finds it, saying so; a followed one first.
    auto dup = partners::find_duplicate(conn, "Tên khác", "0101243150");
    ASSERT_TRUE(dup);
    EXPECT_EQ(dup->code, "KH001");
    EXPECT_FALSE(dup->active);
    // For a partner no longer followed the question gains a passage on how to follow it again; a
    // followed one gets the shorter text checked above.
    EXPECT_EQ(partners::duplicate_question(*dup).toStdString(),
              "Đã có đối tượng 'Công ty A (đổi tên)' (mã 'KH001') trùng TÊN hoặc MÃ SỐ THUẾ với thông tin bạn vừa "
              "nhập trong danh mục; đối tượng này đang ngừng theo dõi (chọn nó trong danh mục đối tượng rồi bấm "
              "'Theo dõi lại' để dùng lại).\n\nBạn có chắc chắn muốn thêm thành 1 đối tượng mới (không gộp vào "
              "đối tượng đã có)?");
    // Now both partners have the tax code. KH001 comes first by id and by code, so getting KH002
    // proves that the followed one is preferred.
    db::exec(conn, "UPDATE partners SET tax_code = '0101243150' WHERE id = ?", {b});
    dup = partners::find_duplicate(conn, "Tên khác", "0101243150");
    EXPECT_EQ(dup->code, "KH002");
    EXPECT_TRUE(dup->active);

    // Following again restores the partner to the choosers without any other change.
    partners::set_active(conn, a, true);
    EXPECT_EQ(codes(partners::partner_choices(conn)), (QStringList{"KH001/1", "KH002/1"}));
}

}  // namespace
