// The two item forms: the catalogue screen and the quick-add dialog.
#include "support.h"
#include "ui/catalogs/items_tab.h"
#include "ui/catalogs/quick_add_item_dialog.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

using testing_support::DbTest;

// Fixture for both item forms. Items are inserted straight into the table before a form is built,
// so that its code proposal and its duplicate check have something to meet.
class ItemForms : public DbTest {
protected:
    void item(const QString& code, const QString& name, int active = 1) {
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code, active) VALUES (?, ?, 'cái', '152', ?)",
                 {code, name, active});
    }
    int count() { return db::scalar(conn, "SELECT COUNT(*) FROM items").toInt(); }
    // Picks by the account code held as item data, not by the text shown. Choosing the account
    // already current changes no index, so the form gets no signal.
    static void choose(QComboBox* combo, const QString& account) { combo->setCurrentIndex(combo->findData(account)); }
    // Sends real keys instead of setText because QLineEdit emits textEdited only for the user's
    // own editing, and the tests need an edit that counts as the user's. An empty text deletes the
    // selection.
    static void type_over(QLineEdit* input, const QString& ascii) {
        input->setFocus();
        input->selectAll();
        if (ascii.isEmpty())
            QTest::keyClick(input, Qt::Key_Delete);
        else
            QTest::keyClicks(input, ascii);
    }

    // Both forms, driven alike: their code field and account combo.
    struct Form {
        // Owns the form; the two pointers below are to fields inside it and are good only while it
        // lives.
        std::unique_ptr<QWidget> widget;
        QLineEdit* code_input;
        QComboBox* account_input;
    };
    Form items_tab() {
        auto* tab = new ui::ItemsTab(conn);
        return {std::unique_ptr<QWidget>(tab), tab->code_input, tab->account_input};
    }
    Form dialog() {
        auto* d = new ui::QuickAddItemDialog(conn);
        return {std::unique_ptr<QWidget>(d), d->code_input, d->account_input};
    }
    // Builds the forms anew at each call, so they see the items present at that moment: insert
    // first, then call.
    std::vector<Form> both() {
        std::vector<Form> forms;
        forms.push_back(items_tab());
        forms.push_back(dialog());
        for (Form& f : forms) f.widget->show();
        return forms;
    }

    ui::ScriptedPrompts prompts;
};

TEST_F(ItemForms, BothFormsProposeTheCodeOfTheAccountUntilTheUserEditsIt) {
    for (Form& f : both()) {
        EXPECT_EQ(f.account_input->count(), 4);
        EXPECT_EQ(f.account_input->itemText(0), "152 - Nguyên liệu, vật liệu");
        EXPECT_EQ(f.account_input->itemText(3), "156 - Hàng hóa");
        EXPECT_EQ(f.code_input->text(), "VT01");
        QStringList followed;
        // The forms start on 152, so the round begins elsewhere and comes back to it last; each
        // step is a real change of account.
        for (const QString account : {"156", "155", "153", "152"}) {
            choose(f.account_input, account);
            followed << f.code_input->text();
        }
        EXPECT_EQ(followed, (QStringList{"HH01", "TP01", "CC01", "VT01"}));

        // After a typed code the account no longer changes the field. Clearing it counts as an
        // edit too, so it stays empty and no proposal returns.
        type_over(f.code_input, "X");
        choose(f.account_input, "156");
        EXPECT_EQ(f.code_input->text(), "X");
        type_over(f.code_input, "");
        choose(f.account_input, "155");
        EXPECT_EQ(f.code_input->text(), "");
    }
}

TEST_F(ItemForms, ProposalsCountByValueOverEveryItemOfThePrefix) {
    // The proposal is the highest number under the prefix plus one, padded to two digits. VT1A is
    // no number, so 7 leads to VT08. VT99 grows to VT100, while VT009 gives VT10: the width of
    // three is not carried on. A prefix in small letters counts as the same.
    const struct {
        QStringList codes;
        const char* account;
        const char* proposed;
    } cases[] = {
        {{"VT01", "VT07", "VT1A"}, "152", "VT08"},
        {{"VT99"}, "152", "VT100"},
        {{"VT001", "VT005", "VT009"}, "152", "VT10"},
        {{"vt05"}, "152", "VT06"},
        {{"HH03"}, "156", "HH04"},  // a deactivated item counts too
    };
    for (const auto& c : cases) {
        // Clears the items of the case before, which would otherwise raise the next number.
        db::exec(conn, "DELETE FROM items");
        for (const QString& code : c.codes) item(code, "Hàng " + code, code == "HH03" ? 0 : 1);
        for (Form& f : both()) {
            // For 152 this changes nothing, the forms starting there: what is checked is the
            // proposal made on building. The 156 case checks the one made on a change.
            choose(f.account_input, c.account);
            EXPECT_EQ(f.code_input->text(), c.proposed) << c.codes.join(",").toStdString();
        }
    }
}

TEST_F(ItemForms, TheDuplicateNameQuestionComesOnlyForAnActiveItemOfTheSameName) {
    item("VT01", "Giấy A4");
    item("VT02", "Mực in", 0);
    // Outer blanks are dropped, inner ones count. Case is ignored for plain letters only: "giấy
    // a4" matches "Giấy A4", but the "Ấ" of "GIẤY A4" is not taken for "ấ", so no question comes.
    // "Mực in" is deactivated and is not asked about.
    const struct {
        const char* name;
        bool asked;
    } cases[] = {
        {"giấy a4", true}, {"  giấy a4 ", true}, {"GIẤY A4", false}, {"Giấy  A4", false}, {"Mực in", false},
    };
    int saved = 0;
    for (const auto& c : cases) {
        prompts.clear();
        ui::QuickAddItemDialog d(conn);
        d.show();
        d.name_input->setText(QString::fromUtf8(c.name));
        // Set for all cases but used only if the question comes, so a case wrongly asked would
        // stay open and save nothing.
        prompts.answer(false);
        QTest::mouseClick(d.button_box->button(QDialogButtonBox::Ok), Qt::LeftButton);
        EXPECT_EQ(prompts.count("question"), c.asked ? 1 : 0) << c.name;
        if (c.asked) {
            EXPECT_EQ(prompts.last()->title, "Có thể đã trùng lặp");
            // The question quotes the name as typed, trimmed, and not as stored, followed by the
            // code of the item it matches.
            EXPECT_EQ(prompts.last()->text,
                      QString("Đã có hàng hóa với TÊN giống hệt '%1' (mã 'VT01') trong danh mục.\n\n"
                              "Bạn có chắc chắn muốn thêm thành 1 mục mới (không gộp vào mục đã có)?")
                          .arg(QString::fromUtf8(c.name).trimmed()));
            EXPECT_TRUE(d.isVisible());  // answered No: nothing saved, still open
            EXPECT_FALSE(d.new_item_id);
        } else {
            // Saved without a code being typed: the proposed one is used.
            EXPECT_EQ(d.result(), QDialog::Accepted);
            ++saved;
        }
    }
    // Three of the five names are saved, so with the two items from the start there are 5.
    EXPECT_EQ(count(), 2 + saved);
}

// ---------------------------------------------------------------- quick-add dialog

class QuickAddItem : public ItemForms {
protected:
    // The name and unit given here fill the fields in advance; the dialog is shown so that it can
    // be clicked and its visibility checked.
    std::unique_ptr<ui::QuickAddItemDialog> open(const QString& name = QString(), const QString& unit = QString()) {
        auto d = std::make_unique<ui::QuickAddItemDialog>(conn, name, unit);
        d->show();
        return d;
    }
    static void ok(ui::QuickAddItemDialog& d) {
        QTest::mouseClick(d.button_box->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }
};

TEST_F(QuickAddItem, RefusalsKeepTheDialogOpenAndWriteNothing) {
    item("VT05", "Cũ", 0);
    auto d = open(QString::fromUtf8("Ốc vít"));
    EXPECT_EQ(d->windowTitle(), "Thêm mới vật tư/hàng hóa");
    EXPECT_EQ(d->parentWidget(), nullptr);
    EXPECT_EQ(d->name_input->text(), "Ốc vít");
    EXPECT_EQ(d->unit_input->text(), "");
    // The deactivated VT05 counts, so the proposal goes on to VT06.
    EXPECT_EQ(d->code_input->text(), "VT06");

    // Blanks alone count as no name, although the code is filled in.
    d->name_input->setText("   ");
    ok(*d);
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->kind, "warning");
    EXPECT_EQ(prompts.last()->title, "Thiếu dữ liệu");
    EXPECT_EQ(prompts.last()->text, "Vui lòng nhập Mã hàng và Tên hàng.");

    d->name_input->setText("Mới");
    d->code_input->setText("VT05");  // an inactive item's code stays taken
    ok(*d);
    EXPECT_EQ(prompts.last()->title, "Đã tồn tại");
    EXPECT_EQ(prompts.last()->text, "Mã hàng 'VT05' đã có trong danh mục.");
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->new_item_id);
    EXPECT_EQ(count(), 1);

    // Cancel after a refusal: rejected, nothing written.
    QTest::mouseClick(d->button_box->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    EXPECT_EQ(d->result(), QDialog::Rejected);
    // The id stays unset on both ways out without saving, so a caller can tell from it whether
    // there is a new item.
    EXPECT_FALSE(d->new_item_id);
    EXPECT_EQ(count(), 1);
}

TEST_F(QuickAddItem, SavesTheTrimmedItemAndGivesItsIdOnlyAfterTheCommit) {
    item("VT05", "Cũ");
    auto d = open(QString::fromUtf8("Sơn"), QString());
    choose(d->account_input, "153");
    // The proposal is there before the code is replaced, so the next line overrides it.
    EXPECT_EQ(d->code_input->text(), "CC01");
    d->code_input->setText(" vt05 ");  // differs from VT05 only in case: a new code
    ok(*d);
    EXPECT_EQ(d->result(), QDialog::Accepted);
    ASSERT_TRUE(d->new_item_id);
    const auto row = db::query_one(conn, "SELECT * FROM items WHERE id=?", {*d->new_item_id});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text("code"), "vt05");
    EXPECT_EQ(row->text("name"), "Sơn");
    // A null QString was passed as the unit, yet the column gets an empty text and not NULL.
    EXPECT_FALSE(row->is_null("unit"));
    EXPECT_EQ(row->text("unit"), "");
    EXPECT_EQ(row->text("account_code"), "153");
    EXPECT_EQ(row->integer("active"), 1);
    // Once the dialog is accepted no transaction is left open, so the id belongs to a committed
    // row.
    EXPECT_FALSE(db::in_open_transaction(conn));

    // A second item of the same name, confirmed with Yes.
    auto again = open(QString::fromUtf8("sơn"), QString::fromUtf8("hộp"));
    // The answer must be ready before the click, since the question comes up while the save is
    // running.
    prompts.answer(true);
    ok(*again);
    // Counted over the whole test: the first save asked nothing, and "sơn" met "Sơn" because only
    // the plain S differs in case.
    EXPECT_EQ(prompts.count("question"), 1);
    EXPECT_EQ(again->result(), QDialog::Accepted);
    EXPECT_EQ(db::scalar(conn, "SELECT unit FROM items WHERE id=?", {*again->new_item_id}).toString(), "hộp");
}

}  // namespace
