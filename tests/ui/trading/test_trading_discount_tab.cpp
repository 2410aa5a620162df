// The price reduction screens driven through their widgets.
#include "core/app_clock.h"
#include "support.h"
#include "table_texts.h"
#include "trading/trading_vouchers.h"
#include "ui/trading/trading_discount_tab.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/voucher_toolbar.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

using testing_support::expect_prompt;
using testing_support::row_texts;

// Takes the sales and the purchase reduction screens from refused input through posting to
// deletion from the recent list. One loop runs both through the same steps by way of their common
// base class, with extra steps for the item combo that only the purchase screen has. The other
// tests cover a reduction that may no longer be deleted and one without VAT. Results are checked
// in the prompts, the recent list and the stored rows.
class DiscountScreens : public testing_support::DbTest {
protected:
    void SetUp() override {
        app_clock::set_today(QDate(2025, 4, 10));
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES ('HH01', 'Bàn', 'cái', '156')");
        // Read before the partners are inserted, because it gives the id of the latest insert.
        item = db::last_insert_id(conn);
        db::exec(conn,
                 "INSERT INTO partners (code, name, partner_type) VALUES "
                 "('KH01', 'Cửa hàng An', 'customer'), ('NCC01', 'Công ty Bình', 'supplier')");
    }
    qint64 partner(const char* code) {
        return db::scalar(conn, "SELECT id FROM partners WHERE code=?", {code}).toLongLong();
    }
    int count(const QString& type) {
        return db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type=?", {type}).toInt();
    }

    qint64 item = 0;
    ui::ScriptedPrompts prompts;
};

TEST_F(DiscountScreens, BothScreensPostListViewAndDelete) {
    // One entry per screen. make builds the tab, since the two are different classes; missing is
    // the text for incomplete input, default_description what a blank description turns into, and
    // listed the amount shown in the recent list.
    struct Case {
        std::function<ui::_DiscountTabBase*(db::Connection&)> make;
        const char* partner_code;
        QString type, missing, default_description, listed;
    };
    // Both screens post 1,000,000 at 10 %, yet the sales list shows the amount without VAT, while
    // the purchase list adds the 100,000 of VAT and shows 1,100,000.
    const Case cases[] = {
        {[](db::Connection& c) { return new ui::SalesDiscountTab(c); }, "KH01", "GGHB",
         "Vui lòng chọn đối tác và nhập số tiền giảm giá.", "Giảm giá hàng bán", "1,000,000"},
        {[](db::Connection& c) { return new ui::PurchaseDiscountTab(c); }, "NCC01", "GGHM",
         "Vui lòng chọn đối tác, vật tư/hàng hóa và nhập số tiền giảm giá.", "Giảm giá hàng mua", "1,100,000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        // The tab is made without a parent, so this pointer owns it, and each round starts with a
        // fresh form.
        std::unique_ptr<ui::_DiscountTabBase> tab(c.make(conn));
        EXPECT_EQ(tab->recent_table->columnCount(), 4);  // its actions above it
        const bool purchase = c.type == "GGHM";
        EXPECT_EQ(tab->item_combo != nullptr, purchase);

        // A partner but no amount; on the purchase screen an amount but no item.
        tab->partner_combo->setCurrentIndex(ui::find_entry(tab->partner_combo, partner(c.partner_code)));
        tab->save_btn->click();
        expect_prompt(prompts, "warning", "Thiếu dữ liệu", c.missing);
        if (purchase) {
            tab->amount_input->setValue(1000000);
            tab->save_btn->click();
            expect_prompt(prompts, "warning", "Thiếu dữ liệu", c.missing);
            tab->item_combo->setCurrentIndex(ui::find_entry(tab->item_combo, item));
        }

        // The engine refuses a locked date; its number stays free.
        db::set_locked_until(conn, "2025-03-31");
        tab->amount_input->setValue(1000000);
        tab->vat_combo->setCurrentIndex(tab->vat_combo->findData(10));
        tab->date_input->setDate(QDate(2025, 3, 15));
        // Blanks alone count as no description, so the default text is what gets stored.
        tab->description_input->setText("  ");
        tab->save_btn->click();
        expect_prompt(prompts, "warning", "Không thể lập phiếu", "Ngày 15/03/2025 nằm trong kỳ đã khóa sổ.");
        EXPECT_EQ(count(c.type), 0);
        // A refused save keeps the input, so once the lock is lifted the same form is saved again
        // with nothing re-entered.
        EXPECT_EQ(tab->amount_input->value(), 1000000);

        db::set_locked_until(conn, "");
        tab->save_btn->click();
        // The 2504 comes from the fixed day, 10 April 2025, although the voucher itself is dated
        // 15 March: the date entered does not change the number.
        const QString no = c.type + "2504001";
        expect_prompt(prompts, "information", "Thành công", "Đã lập phiếu " + no + ".");
        EXPECT_EQ(db::scalar(conn, "SELECT description FROM vouchers WHERE voucher_no=?", {no}).toString(),
                  c.default_description);
        ASSERT_EQ(tab->recent_table->rowCount(), 1);
        const QString name = purchase ? "Công ty Bình" : "Cửa hàng An";
        EXPECT_EQ(row_texts(tab->recent_table, 0).mid(0, 4), (QStringList{no, "15/03/2025", name, c.listed}));
        // Amount and description are cleared after a save, while VAT rate, date, partner and item
        // stay for the next voucher.
        EXPECT_EQ(tab->amount_input->value(), 0);
        EXPECT_EQ(tab->description_input->text(), "");
        EXPECT_EQ(tab->vat_combo->currentData().toInt(), 10);
        EXPECT_EQ(tab->date_input->date(), QDate(2025, 3, 15));
        EXPECT_FALSE(tab->partner_combo->currentData().isNull());
        if (purchase) {
            EXPECT_EQ(tab->item_combo->currentData().toLongLong(), item);
        }

        tab->toolbar->delete_btn->click();
        expect_prompt(prompts, "information", "Chưa hỗ trợ sửa",
                      "Hãy xóa phiếu cần sửa ở danh sách bên dưới rồi lập lại phiếu mới.");

        tab->recent_table->setCurrentCell(0, 0);
        auto* remove = tab->recent_actions->button("Xóa");
        ASSERT_TRUE(remove);
        EXPECT_EQ(remove->text(), "Xóa");
        remove->click();  // No
        expect_prompt(prompts, "question", "Xác nhận xóa",
                      "Xóa hẳn phiếu '" + no + "'? Thao tác này không thể hoàn tác.");
        EXPECT_EQ(count(c.type), 1);
        // The yes holds for one question, so the second round of the loop meets a no again at its
        // first deletion. clear() drops the recorded prompts but not this answer; without it the
        // information count below would include the messages of earlier steps.
        prompts.answer(true);
        prompts.clear();
        remove->click();
        EXPECT_EQ(count(c.type), 0);
        EXPECT_EQ(prompts.count("information"), 0);
        EXPECT_EQ(tab->recent_table->rowCount(), 0);
    }
}

// A reduction of 500,000 on 10 units bought at 100,000, 6 sold after it at
// the lowered average: deleting it from the list would leave the 4 held
// worth 700,000 and the sale at 300,000. The list refuses before it asks,
// naming the sale and the void.
TEST_F(DiscountScreens, AReductionWhoseGoodsPartlyWentOutIsNotDeletedFromTheList) {
    const qint64 supplier = partner("NCC01"), customer = partner("KH01");
    // 10 units worth 1,000,000, less the 500,000, leave an average of 50,000, at which the 6 units
    // sold cost 300,000.
    trading_vouchers::purchase_in_multi(conn, {{.item_id = item, .quantity = 10, .unit_price = 100000}}, supplier,
                                        "2025-03-01", "PNM2503001", "Mua");
    trading_vouchers::purchase_discount(conn, item, 500000, 0, supplier, "2025-03-05", "GGHM2503001", "Giảm giá");
    trading_vouchers::sales_invoice_multi(conn, {{.item_id = item, .quantity = 6, .unit_price = 150000}}, customer,
                                          "2025-03-10", "HDBH2503001", "Bán");
    ui::PurchaseDiscountTab tab(conn);
    ASSERT_EQ(tab.recent_table->rowCount(), 1);
    tab.recent_table->setCurrentCell(0, 0);
    auto* remove = tab.recent_actions->button("Xóa");
    ASSERT_TRUE(remove);
    // With a yes ready, a deletion that did ask would go ahead, so the refusal cannot come from a
    // no.
    prompts.answer(true);
    remove->click();
    // The 300,000 is the share of the reduction that left with the units sold: 500,000 × 6 / 10.
    expect_prompt(prompts, "warning", "Không thể xóa",
                  "Không thể xóa chứng từ này: hàng 'HH01 - Bàn' đã được xuất sau ngày 05/03/2025 (HDBH2503001) theo "
                  "giá vốn có tính giá trị điều chỉnh của chứng từ này; phần 300,000 đồng thuộc hàng đã xuất phải ghi "
                  "vào giá vốn hàng bán (632). Hãy hủy chứng từ bằng hóa đơn hủy (phần đó được ghi vào 632 ngày hủy), "
                  "hoặc xóa/sửa các phiếu xuất đó trước.");
    EXPECT_EQ(prompts.count("question"), 0);
    EXPECT_EQ(count("GGHM"), 1);
}

TEST_F(DiscountScreens, RateZeroPostsTheGoodsLineOnly) {
    ui::PurchaseDiscountTab tab(conn);
    tab.partner_combo->setCurrentIndex(ui::find_entry(tab.partner_combo, partner("NCC01")));
    tab.item_combo->setCurrentIndex(ui::find_entry(tab.item_combo, item));
    tab.amount_input->setValue(250000);
    tab.vat_combo->setCurrentIndex(tab.vat_combo->count() - 1);  // exempt
    tab.save_btn->click();
    // With no VAT amount there is no tax line to post, which leaves a single journal line for the
    // goods.
    EXPECT_EQ(db::scalar(conn,
                         "SELECT COUNT(*) FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id "
                         "WHERE v.voucher_type='GGHM'")
                  .toInt(),
              1);
    EXPECT_EQ(tab.recent_table->item(0, 3)->text(), "250,000");
    // The VAT record is written even without tax: the rate is stored as KCT, and the goods value
    // is negative because a reduction lowers the purchases.
    EXPECT_EQ(db::scalar(conn, "SELECT rate || ' ' || goods FROM vat_invoices").toString(), "KCT -250000.0");
}

}  // namespace
