// The chart of accounts screen: search, add or overwrite by code, deactivate.
#include "support.h"
#include "ui/catalogs/accounts_tab.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

// Fixture with a fresh chart of accounts screen for each test. The helpers work the real fields
// and buttons, and what follows is read from the table shown or straight from the accounts table.
class AccountsTabTest : public testing_support::DbTest {
protected:
    void SetUp() override { tab = std::make_unique<ui::AccountsTab>(conn); }
    // Finds a button by its exact caption. The callers click the result without a null check, so a
    // caption changed on the screen must be changed in the tests as well.
    QPushButton* button(const QString& text) {
        for (auto* b : tab->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    // With type left at -1 the type box is not touched, so the account gets whatever type the box
    // already shows, from the start or from an earlier add.
    void add(const QString& code, const QString& name, const QString& parent = {}, int type = -1) {
        tab->code_input->setText(code);
        tab->name_input->setText(name);
        tab->parent_input->setText(parent);
        if (type >= 0) tab->type_input->setCurrentIndex(tab->type_input->findData(type));
        QTest::mouseClick(button("Thêm / Cập nhật tài khoản"), Qt::LeftButton);
    }
    QStringList codes() {
        QStringList out;
        for (int r = 0; r < tab->table->rowCount(); ++r) out << tab->table->item(r, 0)->text();
        return out;
    }
    // Joins the first four cells with "|", so an empty parent leaves two bars together, as in
    // "11211|Tiền gửi VCB||Ngoài bảng". A code not listed gives an empty string.
    QString row_text(const QString& code) {
        const int r = static_cast<int>(codes().indexOf(code));
        if (r < 0) return {};
        QStringList cells;
        for (int c = 0; c < 4; ++c) cells << tab->table->item(r, c)->text();
        return cells.join("|");
    }
    // Reads the database and not the list, so an account that has been deactivated is still found.
    std::optional<db::Row> stored(const QString& code) {
        return db::query_one(conn, "SELECT * FROM accounts WHERE code=?", {code});
    }

    ui::ScriptedPrompts prompts;
    std::unique_ptr<ui::AccountsTab> tab;
};

TEST_F(AccountsTabTest, SearchFollowsEveryKeystroke) {
    const QStringList all = codes();
    // The order is that of text: 1111 comes straight after its parent 111 and before 112, where an
    // order by number would put it last.
    EXPECT_LT(all.indexOf("111"), all.indexOf("1111"));
    EXPECT_LT(all.indexOf("1111"), all.indexOf("112"));
    EXPECT_EQ(tab->type_input->currentText(), "Ngoài bảng");
    QTest::keyClicks(tab->search_box, "11");
    // The match may be in the code or in the name, the second field of the row text.
    for (const QString& code : codes())
        EXPECT_TRUE(code.contains("11") || row_text(code).section('|', 1, 1).contains("11")) << code.toStdString();
    EXPECT_TRUE(codes().contains("111"));
    EXPECT_FALSE(codes().contains("331"));
    // These keys are added to those typed before, so the box now holds "1121".
    QTest::keyClicks(tab->search_box, "21");
    EXPECT_EQ(codes(), QStringList{"1121"});
    tab->search_box->setText("   ");
    EXPECT_EQ(codes(), all);
}

TEST_F(AccountsTabTest, AddsOrOverwritesByCode) {
    add("", "Thiếu mã");
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Thiếu dữ liệu");
    EXPECT_EQ(prompts.last()->text, "Vui lòng nhập Số hiệu TK và Tên tài khoản.");
    EXPECT_EQ(tab->name_input->text(), "Thiếu mã");

    // The code is trimmed and a parent of blanks is stored as NULL. The type is the one the box
    // started with.
    add(" 11211 ", "Tiền gửi VCB", "   ");
    EXPECT_EQ(row_text("11211"), "11211|Tiền gửi VCB||Ngoài bảng");
    EXPECT_TRUE(stored("11211")->is_null("parent_code"));
    EXPECT_EQ(tab->code_input->text(), "");
    add("11211", "Tiền gửi Vietcombank", "9999", 1);
    EXPECT_EQ(row_text("11211"), "11211|Tiền gửi Vietcombank|9999|Tài sản ngắn hạn");
    add("11212", "Tiền gửi BIDV");  // the type chosen last stays
    EXPECT_EQ(stored("11212")->integer("account_type"), 1);

    db::exec(conn, "UPDATE accounts SET account_type=12 WHERE code='11212'");
    tab->reload();
    EXPECT_EQ(row_text("11212"), "11212|Tiền gửi BIDV||");
    // The one prompt is the refusal at the top: adding and overwriting show none.
    EXPECT_EQ(prompts.asked.size(), 1u);
}

TEST_F(AccountsTabTest, DeactivatesAfterAQuestion) {
    QTest::mouseClick(button("Xóa tài khoản"), Qt::LeftButton);  // no current row: nothing
    EXPECT_TRUE(prompts.asked.empty());

    const int r = static_cast<int>(codes().indexOf("1121"));
    // Any cell of the row will do: the current one is in the third column, yet the question names
    // the code.
    tab->table->setCurrentCell(r, 2);
    prompts.answer(false);
    QTest::mouseClick(button("Xóa tài khoản"), Qt::LeftButton);
    ASSERT_TRUE(prompts.last("question"));
    EXPECT_EQ(prompts.last("question")->text, "Xóa tài khoản 1121?");
    EXPECT_EQ(stored("1121")->integer("active"), 1);

    // After the refusal the row is still the current one, so the second click needs no new choice.
    prompts.answer(true);
    QTest::mouseClick(button("Xóa tài khoản"), Qt::LeftButton);
    EXPECT_EQ(stored("1121")->integer("active"), 0);
    EXPECT_FALSE(codes().contains("1121"));

    // Adding it again overwrites it but leaves it out of use.
    add("1121", "Tiền Việt Nam gửi", "112", 1);
    EXPECT_EQ(stored("1121")->text("name"), "Tiền Việt Nam gửi");
    EXPECT_EQ(stored("1121")->integer("active"), 0);
    EXPECT_FALSE(codes().contains("1121"));
}

}  // namespace
