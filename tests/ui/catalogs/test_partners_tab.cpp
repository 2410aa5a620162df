/*
 * Exercises the partner catalogue screen by filling its form and clicking its buttons, then
 * compares the partners table, the displayed list and the prompts. Tests usually insert their
 * partners first and open the tab afterwards, because an open tab shows later inserts only after a
 * reload. Selecting a row loads that partner into the form, and this decides what a save does: it
 * updates the loaded partner when the code is still its own and otherwise tries to insert.
 * Deleting removes a partner that no record refers to, while one with books can only be marked as
 * no longer followed. The scripted prompts are shared by a whole test, so some tests clear them
 * before checking that nothing was asked.
 */
#include "books_support.h"
#include "catalogs/partners.h"
#include "support.h"
#include "ui/catalogs/partners_tab.h"
#include "ui/widgets/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

using testing_support::DbTest;

// One text serves both a missing address and a missing tax code, so the refusal table below uses
// it twice.
const QString MISSING_ADDRESS_TAX = QStringLiteral(
    "Mã số thuế và Địa chỉ là bắt buộc (khách cá nhân không có MST: tích 'Cá nhân, không có MST'). Có thể bấm 'Tra "
    "cứu MST' để điền tự động.");

class PartnersTabTest : public DbTest {
protected:
    void SetUp() override {
        // Groups already in the database are removed so that the group chooser can be compared
        // entry by entry.
        db::exec(conn, "DELETE FROM partner_groups");
        db::exec(conn,
                 "INSERT INTO partner_groups (code, name, active) VALUES ('SI', 'Khách sỉ', 1), ('LE', 'Khách "
                 "lẻ', 1), ('CU', 'Nhóm cũ', 0)");
    }
    // Writes straight to the table, past the form's checks. That lets a test store what the form
    // would refuse or cannot offer, such as an unknown type or group, or a code beginning with a
    // plus sign. The address is filled in, so a loaded partner does not fail for lack of one.
    qint64 add(const QString& code, const QString& name, const QVariant& type = "customer",
               const QVariant& group = QVariant(), const QVariant& tax = QVariant(),
               const QVariant& limit = QVariant()) {
        db::exec(conn,
                 "INSERT INTO partners (code, name, partner_type, group_code, address, tax_code, credit_limit) "
                 "VALUES (?, ?, ?, ?, 'Hà Nội', ?, ?)",
                 {code, name, type, group, tax, limit});
        return db::last_insert_id(conn);
    }
    // Separate from SetUp so that a test can add its partners before the tab reads them.
    void open() {
        tab = std::make_unique<ui::PartnersTab>(conn);
        tab->show();
    }
    QStringList column(int c) const {
        QStringList out;
        // A cell without an item reads as empty text, so a missing item and an empty one look
        // alike to the tests.
        for (int r = 0; r < tab->table->rowCount(); ++r)
            out << (tab->table->item(r, c) ? tab->table->item(r, c)->text() : "");
        return out;
    }
    // Choosing the row loads the partner into the form. When no row has the code, nothing is
    // selected and the form stays as it was, so a search must not be hiding the row.
    void select(const QString& code) {
        for (int r = 0; r < tab->table->rowCount(); ++r)
            if (tab->table->item(r, 0)->text() == code) tab->table->selectRow(r);
    }
    // Sets these four fields only. The individual tick, type, group, email and credit limit keep
    // their values, so a test that passes no tax code has to see to the tick itself.
    void fill(const QString& code, const QString& name, const QString& address, const QString& tax) {
        tab->code_input->setText(code);
        tab->name_input->setText(name);
        tab->address_input->setText(address);
        tab->tax_input->setText(tax);
    }
    void save() { QTest::mouseClick(tab->save_button, Qt::LeftButton); }
    // The partner must exist, because the result is used without a check. Tests that expect
    // nothing to be written use the count instead.
    db::Row stored(const QString& code) {
        return *db::query_one(conn, "SELECT * FROM partners WHERE code = ?", {code});
    }
    int count() { return db::scalar(conn, "SELECT COUNT(*) FROM partners").toInt(); }

    // Declared ahead of the tab so that it outlives it, members being destroyed in reverse order.
    ui::ScriptedPrompts prompts;
    std::unique_ptr<ui::PartnersTab> tab;
};

TEST_F(PartnersTabTest, ListsAndSearchesTheCatalogue) {
    // Added out of code order on purpose: the list must come back as KH001, KH002, NCC001.
    add("NCC001", "Công ty Thiên Long", "supplier", "SI", "0101243150", 5000000.0);
    add("KH002", "Cửa hàng Đông", "customer", "XX", QVariant(), 0.0);
    add("KH001", "Nhà sách", "vendor");
    open();
    EXPECT_EQ(tab->table->columnCount(), 9);
    QStringList headers;
    for (int c = 0; c < 9; ++c) headers << tab->table->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, (QStringList{"Mã", "Tên đối tượng", "Loại", "Nhóm", "Địa chỉ", "MST", "Email", "Hạn mức nợ",
                                    "Trạng thái"}));
    EXPECT_EQ(column(0), (QStringList{"KH001", "KH002", "NCC001"}));
    // The unknown type 'vendor' shows as empty.
    EXPECT_EQ(column(2), (QStringList{"", "Khách hàng", "Nhà cung cấp"}));
    // A group code that has no group is shown as it is stored, so XX stays visible.
    EXPECT_EQ(column(3), (QStringList{"", "XX", "SI"}));
    // A limit of 0 and a missing limit both show as empty; 5000000 is grouped by thousands.
    EXPECT_EQ(column(7), (QStringList{"", "", "5,000,000"}));
    EXPECT_TRUE(tab->table->item(2, 7)->textAlignment() & Qt::AlignRight);
    QStringList groups;
    for (int i = 0; i < tab->group_input->count(); ++i) groups << tab->group_input->itemText(i);
    // Sorted by code, although SI was inserted before LE. The inactive group CU is not offered.
    EXPECT_EQ(groups, (QStringList{"(Không phân nhóm)", "LE - Khách lẻ", "SI - Khách sỉ"}));
    EXPECT_EQ(tab->type_input->currentText(), "Khách hàng");

    // Typed key by key, as a user would, so the list follows the text while it grows. Lower case
    // finds the upper-case codes.
    QTest::keyClicks(tab->search_box, "kh00");
    EXPECT_EQ(column(0), (QStringList{"KH001", "KH002"}));
    // The spaces around the text are ignored, and the name is searched as well as the code.
    tab->search_box->setText(QStringLiteral(" Thiên "));
    EXPECT_EQ(column(0), (QStringList{"NCC001"}));
    tab->search_box->setText(QStringLiteral("   "));
    EXPECT_EQ(tab->table->rowCount(), 3);
}

TEST_F(PartnersTabTest, ANewCodeBeginningAsAFormulaIsRefusedNamingTheRule) {
    open();
    // Everything but the code is acceptable, with the tick below making up for the missing tax
    // code, so the refusal can come only from the code.
    fill(QStringLiteral("-KH9"), QStringLiteral("Anh Ba"), QStringLiteral("Huế"), QString());
    tab->individual_check->setChecked(true);
    save();
    ASSERT_FALSE(prompts.asked.empty());
    EXPECT_EQ(prompts.last()->title, "Mã không hợp lệ");
    EXPECT_TRUE(prompts.last()->text.startsWith("Mã '-KH9' bắt đầu bằng dấu")) << prompts.last()->text.toStdString();
    // The example in the message is the typed code without its leading sign: '-KH9' gives 'KH9'.
    EXPECT_TRUE(prompts.last()->text.endsWith("(ví dụ 'KH9').")) << prompts.last()->text.toStdString();
    EXPECT_EQ(tab->code_input->text(), "-KH9");  // kept to be corrected
    EXPECT_EQ(count(), 0);
    // One stored so by an earlier release is still edited.
    add("+KH1", "Cũ");
    // The partner was inserted while the tab was open, so the list must read it before the row can
    // be selected.
    tab->reload();
    // Loading the row first makes the save an update under an unchanged code. The rule applies to
    // new codes, and this one would be refused if it were typed into an empty form.
    select("+KH1");
    fill(QStringLiteral("+KH1"), QStringLiteral("Mới"), QStringLiteral("Huế"), QString());
    tab->individual_check->setChecked(true);
    prompts.clear();
    save();
    EXPECT_EQ(stored("+KH1").text("name"), "Mới");
}

TEST_F(PartnersTabTest, AddsAPartnerAfterTheRefusalsInOrder) {
    open();
    const struct {
        const char *code, *name, *address, *tax;
        bool individual;
        QString text;
    } refusals[] = {
        {"KH001", "", "", "", false, QStringLiteral("Vui lòng nhập Mã và Tên đối tượng.")},
        {"KH001", "Anh Ba", " ", "0101243150", false, MISSING_ADDRESS_TAX},
        {"KH001", "Anh Ba", "Huế", "", false, MISSING_ADDRESS_TAX},
    };
    // Each case gets one step further than the one before: no name, then a blank address with a
    // good tax code, then an address without a tax code. The code field must survive each refusal.
    for (const auto& r : refusals) {
        fill(r.code, QString::fromUtf8(r.name), QString::fromUtf8(r.address), r.tax);
        tab->individual_check->setChecked(r.individual);
        save();
        EXPECT_EQ(prompts.last()->title, "Thiếu dữ liệu");
        EXPECT_EQ(prompts.last()->text, r.text);
        EXPECT_EQ(tab->code_input->text(), r.code);
    }
    EXPECT_EQ(count(), 0);
    // A tax code of no tax code's form is refused, also beside the individual tick.
    for (const char* tax :
         {"101243150", "0101243150-1", "0101243150 001", "01012431５0", "0010 8000 1234", "0101243150–001"}) {
        // The accepted form elsewhere in these tests is ten digits, as in 0101243150. The cases
        // here have nine digits, one digit after the dash, a space instead of the dash, a
        // full-width 5, spaces between groups of digits, and a longer dash in place of the hyphen.
        fill("KH001", "Anh Ba", "Huế", QString::fromUtf8(tax));
        // The tick excuses an empty tax code, not a malformed one, so the refusal must still come.
        tab->individual_check->setChecked(true);
        save();
        EXPECT_EQ(prompts.last()->title, "Mã số thuế không hợp lệ") << tax;
        // The description of the form is taken from the catalogue's own constant, so the expected
        // text follows any change to it.
        EXPECT_EQ(prompts.last()->text, QStringLiteral("Mã số thuế '%1' không đúng dạng (%2).")
                                            .arg(QString::fromUtf8(tax), partners::TAX_CODE_FORM));
    }
    EXPECT_EQ(count(), 0);

    // The individual tick lifts the tax code: stored as empty text.
    fill(QStringLiteral(" KH001 "), QStringLiteral(" Anh Ba "), QStringLiteral("Huế"), QString());
    tab->individual_check->setChecked(true);
    tab->type_input->setCurrentIndex(tab->type_input->findData("employee"));
    tab->group_input->setCurrentIndex(tab->group_input->findData("SI"));
    tab->email_input->setText(QStringLiteral(" ba@x.vn "));
    tab->credit_limit_input->setValue(2500000);
    // Drops the refusals gathered above; otherwise the check that nothing was asked would fail on
    // them.
    prompts.clear();
    save();
    EXPECT_TRUE(prompts.asked.empty());
    const db::Row row = stored("KH001");
    EXPECT_EQ(row.text("name"), "Anh Ba");
    EXPECT_EQ(row.text("partner_type"), "employee");
    EXPECT_EQ(row.text("group_code"), "SI");
    // Empty text and NULL are different here: a partner without a tax code gets empty text, while
    // a missing email or credit limit is stored as NULL, as KH002 shows below.
    EXPECT_FALSE(row.is_null("tax_code"));
    EXPECT_EQ(row.text("tax_code"), "");
    EXPECT_EQ(row.text("email"), "ba@x.vn");
    EXPECT_EQ(row.real("credit_limit"), 2500000);
    EXPECT_EQ(column(0), (QStringList{"KH001"}));
    // The form is emptied; type and group keep the last choice.
    for (QLineEdit* e : {tab->code_input, tab->name_input, tab->address_input, tab->tax_input, tab->email_input})
        EXPECT_EQ(e->text(), "");
    EXPECT_FALSE(tab->individual_check->isChecked());
    // The text is compared and not the value, because an empty field means no limit and lets the
    // placeholder say so.
    EXPECT_EQ(tab->credit_limit_input->text(), "");
    EXPECT_EQ(tab->credit_limit_input->placeholderText(), "Hạn mức nợ: không giới hạn");
    EXPECT_EQ(tab->type_input->currentData().toString(), "employee");
    EXPECT_EQ(tab->group_input->currentData().toString(), "SI");

    // A likely duplicate: No writes nothing, Yes inserts.
    fill(QStringLiteral("KH002"), QStringLiteral("anh ba"), QStringLiteral("Huế"), QString());
    tab->individual_check->setChecked(true);
    prompts.answer(false);
    save();
    EXPECT_EQ(prompts.last()->kind, "question");
    EXPECT_EQ(prompts.last()->title, "Có thể đã trùng lặp");
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(tab->code_input->text(), "KH002");
    prompts.answer(true);
    // The form was kept after the No, so the same entry is saved again without filling it in.
    save();
    EXPECT_EQ(count(), 2);
    EXPECT_TRUE(stored("KH002").is_null("email"));
    EXPECT_TRUE(stored("KH002").is_null("credit_limit"));
}

TEST_F(PartnersTabTest, UpdatesTheLoadedPartnerAndNeverAnotherThroughItsCode) {
    // The type and the group are both values that the choosers do not offer, to show what loading
    // and then saving does with them.
    const qint64 a = add("KH001", "Công ty A", "vendor", "CU", "0101243150", 1000000.0);
    add("KH002", "Công ty B", "customer", QVariant(), "0202243150");
    open();
    select("KH001");
    EXPECT_EQ(tab->code_input->text(), "KH001");
    EXPECT_EQ(tab->name_input->text(), "Công ty A");
    EXPECT_EQ(tab->type_input->currentText(), "Khách hàng");          // unknown type
    EXPECT_EQ(tab->group_input->currentText(), "(Không phân nhóm)");  // inactive group
    EXPECT_EQ(tab->tax_input->text(), "0101243150");
    EXPECT_FALSE(tab->individual_check->isChecked());
    EXPECT_EQ(tab->credit_limit_input->value(), 1000000);

    // Its own code: updated by id, no duplicate question about itself.
    tab->name_input->setText(QStringLiteral("Công ty A (mới)"));
    save();
    EXPECT_TRUE(prompts.asked.empty());
    // The same id proves that the row was updated and not replaced.
    EXPECT_EQ(stored("KH001").integer("id"), a);
    EXPECT_EQ(stored("KH001").text("name"), "Công ty A (mới)");
    // Saving writes what the form shows, not what was loaded. The unknown 'vendor' was shown as
    // customer and the inactive CU as no group, so the row now holds 'customer' and NULL.
    EXPECT_EQ(stored("KH001").text("partner_type"), "customer");
    EXPECT_TRUE(stored("KH001").is_null("group_code"));
    EXPECT_EQ(count(), 2);

    // Loaded A, typed B's code: refused, B stays as it was.
    select("KH001");
    tab->code_input->setText(QStringLiteral("KH002"));
    tab->name_input->setText(QStringLiteral("Ghi đè"));
    save();
    EXPECT_EQ(prompts.last()->kind, "warning");
    EXPECT_EQ(prompts.last()->title, "Đã tồn tại");
    EXPECT_EQ(prompts.last()->text, "Mã 'KH002' đã có trong danh mục.");
    EXPECT_EQ(stored("KH002").text("name"), "Công ty B");
    EXPECT_EQ(stored("KH002").text("tax_code"), "0202243150");
    EXPECT_EQ(tab->name_input->text(), "Ghi đè");

    // A new code after a load inserts; the loaded partner stays.
    tab->code_input->setText(QStringLiteral("KH003"));
    // The form still holds the tax code loaded from A, so the new partner is given one of its own.
    tab->tax_input->setText(QStringLiteral("0303243150"));
    save();
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(stored("KH003").text("name"), "Ghi đè");
    EXPECT_EQ(stored("KH001").text("name"), "Công ty A (mới)");

    // Nothing loaded: an existing code is refused as well.
    fill(QStringLiteral("KH002"), QStringLiteral("Khác"), QStringLiteral("HN"), QStringLiteral("0909243150"));
    save();
    EXPECT_EQ(prompts.last()->title, "Đã tồn tại");
    EXPECT_EQ(stored("KH002").text("name"), "Công ty B");
}

TEST_F(PartnersTabTest, DeletesAfterTheQuestionUnlessARecordRefersToThePartner) {
    const qint64 bound = add("KH001", "Có hợp đồng");
    const qint64 old_id = add("KH002", "Xóa được");
    db::exec(conn, "INSERT INTO contracts (code, name, partner_id) VALUES ('HD001', 'HĐ', ?)", {bound});
    // Books PT260101 to PT260107 on seven successive days. The refusal below names the first five
    // and counts the rest, 7 - 5 = 2.
    for (int i = 1; i <= 7; ++i)
        testing_support::book(conn, "PT", QString("PT26010%1").arg(i), QString("2026-01-0%1").arg(i),
                              {{"111", "131", 1000}}, bound);
    open();

    QTest::mouseClick(tab->delete_button, Qt::LeftButton);  // no current row
    EXPECT_TRUE(prompts.asked.empty());

    select("KH002");
    prompts.answer(false);
    QTest::mouseClick(tab->delete_button, Qt::LeftButton);
    EXPECT_EQ(prompts.last()->title, "Xác nhận");
    EXPECT_EQ(prompts.last()->text, "Xóa đối tượng KH002?");
    EXPECT_EQ(count(), 2);
    prompts.answer(true);
    QTest::mouseClick(tab->delete_button, Qt::LeftButton);
    // Unlike an item, a partner is really removed from the table.
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(column(0), (QStringList{"KH001"}));
    EXPECT_EQ(tab->code_input->text(), "KH002");  // the form still shows it
    save();                                       // and puts it back under a new id
    // The save went through although KH002 has no tax code and the test never set the tick, so
    // loading such a partner must tick the box itself.
    EXPECT_EQ(count(), 2);
    EXPECT_NE(stored("KH002").integer("id"), old_id);

    select("KH001");
    // The question comes before the check for references, so a Yes is needed to reach the refusal.
    prompts.answer(true);
    QTest::mouseClick(tab->delete_button, Qt::LeftButton);
    // Refused naming what holds the partner, the vouchers oldest first.
    EXPECT_EQ(prompts.last()->kind, "warning");
    EXPECT_EQ(prompts.last()->title, "Không thể xóa");
    EXPECT_EQ(prompts.last()->text,
              "Không thể xóa đối tượng KH001 - Có hợp đồng: sổ sách còn ghi cho đối tượng này ở chứng từ PT260101, "
              "PT260102, PT260103, PT260104, PT260105 và 2 chứng từ khác; hợp đồng HD001. Đối tượng của các chứng "
              "từ, hợp đồng, công trình đó phải được giữ lại; nếu chúng được lập nhầm, hãy xóa chúng trước rồi xóa "
              "đối tượng. Nếu chỉ không muốn chọn đối tượng này cho chứng từ mới nữa, hãy chọn nó trong danh mục "
              "rồi bấm 'Ngừng theo dõi': sổ sách của đối tượng vẫn giữ nguyên.");
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(column(0), (QStringList{"KH001", "KH002"}));
}

TEST_F(PartnersTabTest, StopsAndResumesFollowingAPartnerWhoseBooksStay) {
    const qint64 a = add("KH001", "Công ty A");
    add("KH002", "Công ty B");
    testing_support::book(conn, "PT", "PT260101", "2026-01-01", {{"111", "131", 1000}}, a);
    open();
    // Reads the flag by id from the database at each call, so it does not depend on what the list
    // or the button shows.
    const auto followed = [&] { return db::scalar(conn, "SELECT active FROM partners WHERE id = ?", {a}).toInt(); };
    EXPECT_EQ(column(8), (QStringList{"Đang theo dõi", "Đang theo dõi"}));
    EXPECT_EQ(tab->follow_button->text(), "Ngừng theo dõi");
    QTest::mouseClick(tab->follow_button, Qt::LeftButton);  // no current row
    EXPECT_EQ(followed(), 1);

    select("KH001");
    QTest::mouseClick(tab->follow_button, Qt::LeftButton);
    // One click is enough: following is switched without a question, since it can be switched back
    // and no record is lost.
    EXPECT_EQ(followed(), 0);
    // Listed still, marked and greyed, and still the row chosen.
    EXPECT_EQ(column(0), (QStringList{"KH001", "KH002"}));
    EXPECT_EQ(column(8), (QStringList{"Ngừng theo dõi", "Đang theo dõi"}));
    EXPECT_EQ(tab->table->item(0, 1)->foreground().color(), QColor(Qt::gray));
    // The list is refilled after the switch, yet the row stays current. The button depends on
    // that, as its label shows the action for the current partner.
    EXPECT_EQ(tab->table->currentRow(), 0);
    EXPECT_EQ(tab->code_input->text(), "KH001");
    EXPECT_EQ(tab->follow_button->text(), "Theo dõi lại");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE partner_id = ?", {a}).toInt(), 1);
    select("KH002");
    EXPECT_EQ(tab->follow_button->text(), "Ngừng theo dõi");
    EXPECT_EQ(tab->code_input->text(), "KH002");

    // Updating the partner keeps its state; the search finds it.
    select("KH001");
    tab->name_input->setText("Công ty A mới");
    // The form has no field for the followed state, so the update must leave that column alone.
    save();
    EXPECT_EQ(stored("KH001").text("name"), "Công ty A mới");
    EXPECT_EQ(followed(), 0);
    tab->search_box->setText("mới");
    EXPECT_EQ(column(8), (QStringList{"Ngừng theo dõi"}));

    // The search has refilled the list, so the row is chosen again before the button is used.
    select("KH001");
    EXPECT_EQ(tab->follow_button->text(), "Theo dõi lại");
    QTest::mouseClick(tab->follow_button, Qt::LeftButton);
    EXPECT_EQ(followed(), 1);
    EXPECT_EQ(column(8), (QStringList{"Đang theo dõi"}));
    // The grey has to go once the partner is followed again, so the colour is tied to the state
    // and not left over from the earlier fill.
    EXPECT_NE(tab->table->item(0, 1)->foreground().color(), QColor(Qt::gray));
    EXPECT_EQ(tab->follow_button->text(), "Ngừng theo dõi");
    // Checked once at the end for the whole test: neither the switches, the click without a
    // current row nor the update raised a prompt.
    EXPECT_TRUE(prompts.asked.empty());
}

}  // namespace
