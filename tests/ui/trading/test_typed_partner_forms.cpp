// A partner typed over the one chosen, on the purchase receipt and the
// accounting voucher (the cash voucher has its own test): the partner posted
// is the one the box shows, or the save refuses.
#include "core/app_clock.h"
#include "key_typing.h"
#include "support.h"
#include "ui/ledger/voucher_tab.h"
#include "ui/trading/purchase_in_tab.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/typed_entries.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// A form ready to save but for its partner.
struct Form {
    // Owns the form. The two members below point into it, so they may be used only while this Form
    // is alive.
    std::unique_ptr<QWidget> widget;
    QComboBox* partner;
    std::function<void()> save;
};

class TypedPartnerForms : public testing_support::DbTest {
protected:
    void SetUp() override {
        app_clock::set_today(QDate(2025, 3, 15));
        db::set_current_username(conn, "ketoan");
        prompts.default_answer = true;
        // Two names begin with "Tạp hóa" and one does not, which gives the cases below a text
        // matching two partners as well as texts matching one.
        for (const auto& [code, name] : {std::pair{"NCC01", "Công ty An Bình"}, std::pair{"NCC02", "Tạp hóa Minh Anh"},
                                         std::pair{"NCC03", "Tạp hóa Hồng"}}) {
            db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES (?, ?, 'supplier')",
                     {QString::fromUtf8(code), QString::fromUtf8(name)});
            id[code] = db::last_insert_id(conn);
        }
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES ('HH01', 'Bút', 'cái', '156')");
    }

    Form purchase() {
        auto f = std::make_unique<ui::PurchaseInTab>(conn);
        auto* table = f->lines_table;
        auto* item = qobject_cast<QComboBox*>(table->cellWidget(0, 0));
        // Chosen by row id, so the test does not depend on where the item stands in the list.
        item->setCurrentIndex(item->findData(db::scalar(conn, "SELECT id FROM items").toLongLong()));
        qobject_cast<QDoubleSpinBox*>(table->cellWidget(0, 2))->setValue(2);
        qobject_cast<QDoubleSpinBox*>(table->cellWidget(0, 3))->setValue(1000);
        // Both pointers are taken before the return, because its braces are evaluated left to
        // right and std::move(f) leaves f empty.
        QComboBox* partner = f->partner_combo;
        QPushButton* save = f->save_btn;
        return {std::move(f), partner, [save] { save->click(); }};
    }
    // Fills the first line with two accounts and an amount, then hands back the same three parts
    // as purchase(), so one loop can drive both forms.
    Form accounting() {
        auto f = std::make_unique<ui::VoucherFormTab>(conn, "PKT", "Phiếu kế toán");
        qobject_cast<QComboBox*>(f->lines_table->cellWidget(0, 0))->setCurrentText("642");
        qobject_cast<QComboBox*>(f->lines_table->cellWidget(0, 1))->setCurrentText("331");
        qobject_cast<ui::AmountBox*>(f->lines_table->cellWidget(0, 2))->setValue(5000);
        QComboBox* partner = f->partner_input;
        QPushButton* save = f->save_btn;
        return {std::move(f), partner, [save] { save->click(); }};
    }

    // Partner code to row id, filled by SetUp. operator[] would add a 0 for a code missing there,
    // so a case must name one of the three.
    std::map<std::string, qint64> id;
    ui::ScriptedPrompts prompts;
};

}  // namespace

TEST_F(TypedPartnerForms, PostThePartnerShownOrRefuse) {
    struct Case {
        const char* typed;
        bool leave;          // Tab out before saving, or save with the cursor in the box
        const char* posted;  // none: refused
        const char* refusal = "";
    };
    // A single match posts that partner: "hồng" finds "Tạp hóa Hồng" in spite of its case, and
    // "ncc01" is found by code. "Tạp hóa" fits NCC02 and NCC03 and "Không ai" fits none, so both
    // are refused.
    const Case cases[] = {
        {"Minh Anh", true, "NCC02"},
        {"hồng", false, "NCC03"},
        {"ncc01", true, "NCC01"},
        {"Tạp hóa", true, nullptr, "Có 2 đối tượng khớp với \"Tạp hóa\""},
        {"Không ai", false, nullptr, "Không tìm thấy đối tượng \"Không ai\""},
    };
    const std::pair<const char*, std::function<Form()>> forms[] = {
        {"purchase receipt", [this] { return purchase(); }},
        {"accounting voucher", [this] { return accounting(); }},
    };
    for (const auto& [name, make] : forms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.typed);
            Form f = make();
            f.widget->show();
            f.widget->activateWindow();
            // Keyboard focus needs an active window, and the Tab below has to move it out of the
            // box.
            ASSERT_TRUE(QTest::qWaitForWindowActive(f.widget.get()));
            f.partner->setCurrentIndex(f.partner->findData(id["NCC01"]));  // the previous partner
            QLineEdit* edit = f.partner->lineEdit();
            edit->setFocus();
            edit->selectAll();
            testing_support::keys(edit, QString::fromUtf8(c.typed));
            if (c.leave) QTest::keyClick(edit, Qt::Key_Tab);
            // Counted afresh for each case, since vouchers posted by earlier cases stay in the
            // same database.
            const int before = db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt();
            // Cleared after the Tab, so a warning found below comes from the save.
            prompts.clear();
            f.save();
            if (c.posted) {
                // Stops on failure: without a new voucher, the query below would read the partner
                // of an older one.
                ASSERT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(), before + 1)
                    << (prompts.last() ? prompts.last()->text.toStdString() : "");
                EXPECT_EQ(db::scalar(conn, "SELECT partner_id FROM vouchers ORDER BY id DESC LIMIT 1").toLongLong(),
                          id[c.posted]);
            } else {
                EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(), before);
                ASSERT_TRUE(prompts.last("warning"));
                EXPECT_TRUE(prompts.last("warning")->text.startsWith(QString::fromUtf8(c.refusal)))
                    << prompts.last("warning")->text.toStdString();
                EXPECT_EQ(f.partner->currentText(), QString::fromUtf8(c.typed));
                // The typed text stays, but no partner may hide behind it: the NCC01 chosen
                // earlier must be gone. An invalid and a null value both count as none.
                EXPECT_FALSE(f.partner->currentData().isValid() && !f.partner->currentData().isNull());
            }
        }
    }
}
