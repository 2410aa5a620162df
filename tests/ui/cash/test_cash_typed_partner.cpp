// What is typed in the partner box of a cash voucher is the partner posted:
// a name naming one partner is taken, one naming several or none is refused.
#include "cash_form_support.h"
#include "key_typing.h"
#include "support.h"
#include "ui/cash/cash_bank_voucher_tab.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/typed_entries.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

class CashTypedPartner : public testing_support::DbTest {
protected:
    void SetUp() override {
        app_clock::set_today(QDate(2025, 1, 15));
        db::set_current_username(conn, "ketoan");
        for (const auto& [code, name] : {std::pair{"KH001", "Công ty An Bình"}, std::pair{"KH002", "Tạp hóa Minh Anh"},
                                         std::pair{"KH003", "Tạp hóa Hồng"}}) {
            db::exec(conn,
                     "INSERT INTO partners (code, name, partner_type, tax_code, address) VALUES (?, ?, 'customer', ?, "
                     "'')",
                     {QString::fromUtf8(code), QString::fromUtf8(name), QStringLiteral("tax-") + code});
            id[code] = db::last_insert_id(conn);
        }
    }
    std::map<std::string, qint64> id;
    ui::ScriptedPrompts prompts;
};

}  // namespace

TEST_F(CashTypedPartner, PostsThePartnerShownOrRefuses) {
    struct Case {
        const char* typed;
        bool leave;                // Tab out of the box before saving, or save with the cursor in it
        const char* posted;        // the partner posted, none when refused
        const char* shown;         // what the box shows afterwards (for a refusal: still the text typed)
        const char* refusal = "";  // the start of the warning
    };
    const Case cases[] = {
        {"Minh Anh", true, "KH002", "KH002 - Tạp hóa Minh Anh"},
        {"minh anh", false, "KH002", "KH002 - Tạp hóa Minh Anh"},
        {"kh003", true, "KH003", "KH003 - Tạp hóa Hồng"},
        {"Tạp hóa", true, nullptr, "Tạp hóa", "Có 2 đối tượng khớp với \"Tạp hóa\""},
        {"Tạp hóa", false, nullptr, "Tạp hóa", "Có 2 đối tượng khớp với \"Tạp hóa\""},
        {"Không ai", true, nullptr, "Không ai", "Không tìm thấy đối tượng \"Không ai\""},
        {"Không ai", false, nullptr, "Không ai", "Không tìm thấy đối tượng \"Không ai\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.leave ? " left" : " kept"));
        auto f = cash_form_support::make_form(conn, 0);
        f->show();
        f->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
        // The previous customer stays chosen while the new name is typed over it.
        cash_form_support::choose_partner(*f, id["KH001"]);
        ASSERT_EQ(f->partner_tax_code_display->text(), "tax-KH001");
        f->other_account_input->setEditText("131");
        f->amount_input->setValue(500000);
        f->description_input->setText("Thu tiền");
        QLineEdit* edit = f->partner_input->lineEdit();
        edit->setFocus();
        edit->selectAll();
        testing_support::keys(edit, QString::fromUtf8(c.typed));
        if (c.leave) QTest::keyClick(edit, Qt::Key_Tab);
        const int before = db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt();
        prompts.clear();
        f->save_btn->click();
        if (c.posted) {
            const auto row = db::query_one(conn, "SELECT partner_id FROM vouchers ORDER BY id DESC LIMIT 1");
            ASSERT_TRUE(row);
            EXPECT_EQ(row->integer("partner_id"), id[c.posted]);
        } else {
            EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(), before);
            ASSERT_TRUE(prompts.last("warning"));
            EXPECT_TRUE(prompts.last("warning")->text.startsWith(QString::fromUtf8(c.refusal)))
                << prompts.last("warning")->text.toStdString();
            // No other partner's details stand beside the text typed.
            EXPECT_EQ(f->partner_input->currentText(), QString::fromUtf8(c.shown));
            EXPECT_EQ(f->partner_tax_code_display->text(), "");
            EXPECT_EQ(ui::refused_text(f->partner_input), QString::fromUtf8(c.typed));
            // The cursor is back in the box the warning names, wherever it was.
            QWidget* focus = QApplication::focusWidget();
            EXPECT_TRUE(focus == f->partner_input || f->partner_input->isAncestorOf(focus));
        }
    }
}
