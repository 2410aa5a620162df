// The trading screens' shared choosers.
#include "modal_watcher.h"
#include "support.h"
#include "table_texts.h"
#include "ui/catalogs/quick_add_partner_dialog.h"
#include "ui/trading/purchase_in_tab.h"
#include "ui/trading/sales_invoice_tab.h"
#include "ui/trading/trading_tab.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/typed_entries.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

#include "ui/widgets/typed_entries.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Tests the choosers the trading screens share: VAT rate, partner, item, warehouse, department,
// cost item and contract, along with the lookup of a warehouse's account. The VAT tests need no
// database. The others insert rows, build a combo from them, and compare its entries, the data
// behind them and what typing finds. Later tests send real key events to a shown window, refresh
// combos under a parent widget, and add a partner from two whole forms.
TEST(TradingChoosers, ClosestVatRateTakesTheLowerOnATie) {
    // 2.5 lies midway between 0 and 5 and gives 0; 6.5 lies midway between 5 and 8 and gives 5. 7
    // is no tie, being 1 from 8 and 2 from 5. Rates beyond either end take the nearest end, so 12
    // gives 10 and -3 gives 0.
    const std::pair<double, int> cases[] = {{2.5, 0},   {6.5, 5}, {9, 8}, {7, 8}, {12, 10},
                                            {10.4, 10}, {-3, 0},  {5, 5}, {8, 8}, {0, 0}};
    for (const auto& [rate, expected] : cases) EXPECT_EQ(trading_tab::_closest_vat_rate(rate), expected) << rate;
}

TEST(TradingChoosers, VatComboOffersTheRatesThenTheExemptEntry) {
    // The combo is made without a parent, so the test has to own it.
    std::unique_ptr<QComboBox> combo(trading_tab::make_vat_combo());
    ASSERT_EQ(combo->count(), 5);
    const QStringList labels = {"0%", "5%", "8%", "10%", "KCT (Không chịu thuế)"};
    // The exempt entry carries 0, like "0%". The data alone cannot tell the two apart, which is
    // why the mark is read separately.
    const int rates[] = {0, 5, 8, 10, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(combo->itemText(i), labels[i]);
        EXPECT_EQ(combo->itemData(i).toInt(), rates[i]);
    }
}

// A line's recorded rate shown again: its mark where it is at 0 %, an entry
// added for a mark the chooser does not offer and dropped for the next line,
// the data 0 always finding "0%".
TEST(TradingChoosers, TheVatComboShowsEachLinesRateOrMark) {
    // One combo goes through all the cases, so their order matters: an entry added for one line
    // must be gone for the next.
    std::unique_ptr<QComboBox> combo(trading_tab::make_vat_combo());
    // `mark` is what the line recorded and `posted` is what the chooser would hand on for saving.
    // `entries` is 6 while an added mark is on show and 5 otherwise.
    const struct {
        double rate;
        std::optional<QString> mark;
        QString shown;
        std::optional<QString> posted;
        int entries;
    } cases[] = {
        {0, "KKKNT", "KKKNT (Không kê khai, tính nộp thuế)", "KKKNT", 6},
        {0, "KKKNT", "KKKNT (Không kê khai, tính nộp thuế)", "KKKNT", 6},  // added once
        {10, std::nullopt, "10%", std::nullopt, 5},
        {0, "KCT", "KCT (Không chịu thuế)", "KCT", 5},
        {0, std::nullopt, "0%", std::nullopt, 5},
        {8, "KCT", "8%", std::nullopt, 5},  // a mark beside VAT is no mark
        {0, QString(), "0%", std::nullopt, 5},
    };
    for (const auto& c : cases) {
        // Names the case in a failure message, as every case fails on the same lines.
        SCOPED_TRACE(c.shown.toStdString());
        trading_tab::show_vat_rate(combo.get(), c.rate, c.mark);
        EXPECT_EQ(combo->currentText(), c.shown);
        // A mark counts only at 0 %. With rate 8 and "KCT" recorded, "8%" is shown and no mark is
        // posted.
        EXPECT_EQ(trading_tab::chosen_vat_mark(combo.get()), c.posted);
        EXPECT_EQ(combo->count(), c.entries);
        // An added entry also stands for rate 0, so it has to come after "0%". Otherwise code that
        // selects the rate by its data would land on the mark.
        EXPECT_EQ(combo->findData(0), 0);
    }
}

// Adds nothing to the database fixture; it only gives the suite its name.
class WarehouseAccount : public testing_support::DbTest {};

// A warehouse with NULL for its account, an id without a row and no id at all give the same empty
// result, so a caller has one case to handle.
TEST_F(WarehouseAccount, IsTheStoredAccountOrNothing) {
    db::exec(conn, "INSERT INTO warehouses (code, name, account_code) VALUES ('K1', 'Kho 1', '152')");
    // Read straight after its own insert, before the next one changes the last id.
    const qint64 with = db::last_insert_id(conn);
    db::exec(conn, "INSERT INTO warehouses (code, name, account_code) VALUES ('K2', 'Kho 2', NULL)");
    const qint64 without = db::last_insert_id(conn);
    db::exec(conn, "INSERT INTO warehouses (code, name, account_code) VALUES ('K3', 'Kho 3', '')");
    const qint64 empty = db::last_insert_id(conn);
    EXPECT_EQ(trading_tab::warehouse_account_code(conn, with), "152");
    EXPECT_FALSE(trading_tab::warehouse_account_code(conn, without));
    EXPECT_FALSE(trading_tab::warehouse_account_code(conn, empty));
    EXPECT_FALSE(trading_tab::warehouse_account_code(conn, 999999));
    EXPECT_FALSE(trading_tab::warehouse_account_code(conn, std::nullopt));
}

class TradingCombos : public testing_support::DbTest {
protected:
    // Returns the new row's id, which is what the combos keep as the data of an entry.
    qint64 partner(const QString& code, const QString& name, const QString& type) {
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES (?, ?, ?)", {code, name, type});
        return db::last_insert_id(conn);
    }
    // The unit is a QVariant so that a test can pass a default one and store NULL.
    qint64 item(const QString& code, const QString& name, const QVariant& unit, const QString& account,
                int active = 1) {
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code, active) VALUES (?, ?, ?, ?, ?)",
                 {code, name, unit, account, active});
        return db::last_insert_id(conn);
    }
    // Includes the leading blank entry where there is one, so comparisons cover it too.
    static QStringList texts(const QComboBox* combo) {
        QStringList t;
        for (int i = 0; i < combo->count(); ++i) t << combo->itemText(i);
        return t;
    }
    // The entries the completer offers for `typed`.
    static QStringList offered(QComboBox* combo, const QString& typed) {
        // Sets the prefix on the completer directly and reads its filtered model. The matching
        // rules are tested without focus, key events or a popup, and the combo's own text stays as
        // it was.
        QCompleter* completer = combo->completer();
        completer->setCompletionPrefix(typed);
        QStringList t;
        for (int i = 0; i < completer->completionModel()->rowCount(); ++i)
            t << completer->completionModel()->index(i, 0).data().toString();
        return t;
    }
};

// The partners are inserted out of code order and with one customer among them, so both the
// sorting and the filter by type show in the list.
TEST_F(TradingCombos, PartnerComboListsByTypeAndSearchesAnywhere) {
    partner("NCC02", "Công ty Abc", "supplier");
    const qint64 first = partner("NCC01", "Thép Miền Nam", "supplier");
    partner("KH01", "Khách lẻ", "customer");
    partner("XAB9", "Vận tải", "supplier");

    std::unique_ptr<QComboBox> suppliers(trading_tab::make_partner_combo(conn, QStringLiteral("supplier")));
    EXPECT_EQ(texts(suppliers.get()),
              (QStringList{"", "NCC01 - Thép Miền Nam", "NCC02 - Công ty Abc", "XAB9 - Vận tải"}));
    EXPECT_EQ(suppliers->currentIndex(), 0);
    // The leading blank entry has null data, which stands for no partner chosen.
    EXPECT_TRUE(suppliers->currentData().isNull());
    EXPECT_EQ(suppliers->itemData(1).toLongLong(), first);
    // These properties name the catalogue the combo is filled from and its filter, here the
    // partner type.
    EXPECT_EQ(suppliers->property("catalog").toString(), "partner");
    EXPECT_EQ(suppliers->property("catalog_arg").toString(), "supplier");
    EXPECT_TRUE(suppliers->isEditable());
    // Without NoInsert, pressing Return in an editable combo would add the typed text as a new
    // entry.
    EXPECT_EQ(suppliers->insertPolicy(), QComboBox::NoInsert);
    // Any part of code or name, any letter case.
    EXPECT_EQ(offered(suppliers.get(), "ab"), (QStringList{"NCC02 - Công ty Abc", "XAB9 - Vận tải"}));

    // No type and an empty type both mean no filter: 4 partners and the blank entry make 5.
    for (const std::optional<QString>& type : {std::optional<QString>(), std::optional<QString>(QString())}) {
        std::unique_ptr<QComboBox> all(trading_tab::make_partner_combo(conn, type));
        EXPECT_EQ(all->count(), 5);
        EXPECT_EQ(all->property("catalog_arg").toString(), "");
    }
}

// Covers a NULL unit, another account and an inactive item, one row for each.
TEST_F(TradingCombos, ItemComboListsActiveItemsOfTheAccount) {
    const qint64 nail = item("VT01", "Đinh", QVariant(), "156");
    item("VT02", "Thép", "kg", "152");
    item("VT03", "Ốc cũ", "cái", "156", 0);

    std::unique_ptr<QComboBox> goods(trading_tab::make_item_combo(conn, QStringLiteral("156")));
    // VT02 is left out by its account and VT03 by being inactive. The NULL unit leaves empty
    // brackets instead of dropping the item.
    EXPECT_EQ(texts(goods.get()), (QStringList{"", "VT01 - Đinh ()"}));
    EXPECT_EQ(goods->itemData(1).toLongLong(), nail);
    EXPECT_EQ(goods->property("catalog").toString(), "item");
    EXPECT_EQ(goods->property("catalog_arg").toString(), "156");

    std::unique_ptr<QComboBox> all(trading_tab::make_item_combo(conn));
    // Without an account the other goods appear too, but the inactive VT03 stays out.
    EXPECT_EQ(texts(all.get()), (QStringList{"", "VT01 - Đinh ()", "VT02 - Thép (kg)"}));
    // Ignoring letter case has to work for accented Vietnamese letters, not just for ASCII.
    EXPECT_EQ(offered(all.get(), "THÉ"), (QStringList{"VT02 - Thép (kg)"}));
    // The maker fills the combo as the catalogue refresh does: nothing to rebuild.
    QWidget root;
    // The parent takes over ownership, so the pointers are released instead of being deleted a
    // second time. The refresh looks for combos under the widget it is given.
    all.release()->setParent(&root);
    goods.release()->setParent(&root);
    // The result counts the combos rebuilt. 0 means the maker and the refresh agree on entries and
    // order.
    EXPECT_EQ(ui::refresh_catalog_combos(&root, conn), 0);
}

// Types text that names no partner, presses Return and leaves the field, two moments at which an
// editable combo could take the text in or fall back to an entry.
TEST_F(TradingCombos, TextMatchingNoEntryIsNeverAdded) {
    partner("NCC01", "An", "supplier");
    QWidget root;
    QComboBox* combo = trading_tab::make_partner_combo(conn, QStringLiteral("supplier"));
    combo->setParent(&root);
    auto* other = new QLineEdit(&root);
    root.show();
    // Focus and key events need a window that is really on screen, so the test stops here if it
    // does not appear.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    // A partner is chosen first, so there is a former choice that could wrongly stay behind the
    // text.
    combo->setCurrentIndex(1);
    combo->lineEdit()->clear();
    combo->setFocus();
    QTest::keyClicks(combo->lineEdit(), "zzz");
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    // Moving the focus away makes the line edit finish editing, the second moment when the text is
    // dealt with.
    other->setFocus();
    // Still only the blank entry and NCC01.
    EXPECT_EQ(combo->count(), 2);
    // Nor is the former entry kept behind the text: the combo holds no partner.
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_EQ(combo->currentText(), "zzz");
    // The form can ask for the text that names nothing, and so tell it apart from a field left
    // blank.
    EXPECT_EQ(ui::refused_text(combo), "zzz");
}

// The arrows never step to another entry behind the text typed: they open
// the list of what the text names, and Enter takes the entry highlighted.
TEST_F(TradingCombos, ArrowsOpenTheListOfTheTypedText) {
    partner("NCC01", "An", "supplier");
    partner("NCC02", "Bình Minh", "supplier");
    partner("NCC03", "Bình An", "supplier");
    QWidget root;
    QComboBox* combo = trading_tab::make_partner_combo(conn, QStringLiteral("supplier"));
    combo->setParent(&root);
    root.show();
    root.activateWindow();
    // Waits for the window to be active and not just visible, since the keys below go to whichever
    // widget has the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    combo->setFocus();
    QTest::keyClicks(combo->lineEdit(), "zzz");
    // A plain QComboBox would step to the next entry on Down, leaving a supplier the user did not
    // pick.
    QTest::keyClick(combo->lineEdit(), Qt::Key_Down);
    EXPECT_EQ(combo->currentIndex(), 0);  // no supplier: nothing matches
    EXPECT_EQ(combo->currentText(), "zzz");

    // Selected so that the next keys replace "zzz" instead of being added to it.
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), "Minh");
    // Sent to the widget that has the focus at this moment, because the completer's list may
    // already be open from the typing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QAbstractItemView* list = combo->completer()->popup();
    ASSERT_TRUE(list->isVisible());
    // "Minh" occurs only in NCC02. The list holds the matches, not all three suppliers.
    EXPECT_EQ(list->model()->rowCount(), 1);
    // Return goes to the list itself, which takes the entry Down has highlighted.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(combo->currentText(), "NCC02 - Bình Minh");
}

TEST_F(TradingCombos, WarehouseComboPicksTheActiveWarehouseOfLowestId) {
    // The seeded warehouses KHO001..KHO003; the lowest id made inactive. The
    // default one comes first, then the others by code.
    const qint64 lowest = db::query_one(conn, "SELECT MIN(id) AS id FROM warehouses")->integer("id");
    // KHO001 is out, so the default becomes the next lowest active id, KHO002.
    db::exec(conn, "UPDATE warehouses SET active=0 WHERE id=?", {lowest});
    // A00 sorts first by code but has the highest id, which separates the default's place at the
    // top from the code order of the rest.
    db::exec(conn, "INSERT INTO warehouses (code, name) VALUES ('A00', 'Kho đầu bảng')");
    std::unique_ptr<QComboBox> combo(trading_tab::make_warehouse_combo(conn));
    EXPECT_EQ(texts(combo.get()),
              (QStringList{"KHO002 - Kho Nguyên Vật Liệu", "A00 - Kho đầu bảng", "KHO003 - Kho Thành Phẩm"}));
    EXPECT_EQ(combo->currentText(), "KHO002 - Kho Nguyên Vật Liệu");
    EXPECT_EQ(combo->property("catalog").toString(), "warehouse");
    // Unlike the partner combo, this one takes no typed text.
    EXPECT_FALSE(combo->isEditable());

    db::exec(conn, "UPDATE warehouses SET active=0");
    std::unique_ptr<QComboBox> none(trading_tab::make_warehouse_combo(conn));
    EXPECT_EQ(none->count(), 0);
    // With no active warehouse there is not even a blank entry: the index is -1 and the data null,
    // so a form reading the choice has to cope with none.
    EXPECT_EQ(none->currentIndex(), -1);
    EXPECT_TRUE(none->currentData().isNull());
}

// Inserts rows out of order and adds inactive ones, so the lists show their order and that closed
// departments and contracts are left out.
TEST_F(TradingCombos, DictionaryAndContractCombosStartWithTheirNoChoiceEntry) {
    db::exec(conn, "INSERT INTO departments (code, name) VALUES ('PB2', 'Kho vận'), ('PB1', 'Bán hàng')");
    db::exec(conn, "INSERT INTO departments (code, name, active) VALUES ('PB3', 'Đã giải thể', 0)");
    db::exec(conn, "INSERT INTO cost_items (code, name) VALUES ('CP1', 'Vận chuyển')");
    db::exec(conn, "INSERT INTO contracts (code, name) VALUES ('HD2', 'Hợp đồng hai'), ('HD1', 'Hợp đồng một')");
    db::exec(conn, "INSERT INTO contracts (code, name, active) VALUES ('HD0', 'Đã đóng', 0)");
    const qint64 hd1 = db::query_one(conn, "SELECT id FROM contracts WHERE code='HD1'")->integer("id");

    std::unique_ptr<QComboBox> departments(trading_tab::make_department_combo(conn));
    EXPECT_EQ(texts(departments.get()), (QStringList{"(Không xác định)", "Bán hàng", "Kho vận"}));
    // Null data marks the entry that stands for no choice.
    EXPECT_TRUE(departments->itemData(0).isNull());
    // A department's data is its name, whereas a contract's is its row id, checked further down.
    // The two cannot be read in the same way.
    EXPECT_EQ(departments->itemData(1).toString(), "Bán hàng");

    std::unique_ptr<QComboBox> costs(trading_tab::make_cost_item_combo(conn));
    EXPECT_EQ(costs->itemText(0), "(Không có)");
    EXPECT_TRUE(costs->itemData(0).isNull());
    EXPECT_EQ(costs->findData("Vận chuyển"), costs->findText("Vận chuyển"));

    std::unique_ptr<QComboBox> contracts(trading_tab::make_contract_combo(conn));
    EXPECT_EQ(texts(contracts.get()), (QStringList{"(Không có)", "HD1 - Hợp đồng một", "HD2 - Hợp đồng hai"}));
    EXPECT_EQ(contracts->itemData(1).toLongLong(), hd1);
    for (QComboBox* c : {departments.get(), costs.get(), contracts.get()}) {
        EXPECT_EQ(c->currentIndex(), 0);
        EXPECT_FALSE(c->isEditable());
        // These combos do not carry the property that partner, item and warehouse combos have.
        EXPECT_FALSE(c->property("catalog").isValid());
    }
}

// A partner added after the combo was built must appear on refresh without disturbing what the
// user had chosen.
TEST_F(TradingCombos, RefreshOffersANewPartnerAndKeepsTheChoice) {
    const qint64 chosen = partner("NCC05", "Chọn sẵn", "supplier");
    QWidget root;
    QComboBox* combo = trading_tab::make_partner_combo(conn, QStringLiteral("supplier"));
    combo->setParent(&root);
    combo->setCurrentIndex(combo->findData(chosen));
    // NCC01 sorts ahead of the chosen NCC05 and pushes it from row 1 to row 2, so the choice has
    // to be kept by id and not by row.
    partner("NCC01", "Mới thêm", "supplier");
    // One combo differed from the catalogue and was rebuilt.
    EXPECT_EQ(ui::refresh_catalog_combos(&root, conn), 1);
    EXPECT_EQ(texts(combo), (QStringList{"", "NCC01 - Mới thêm", "NCC05 - Chọn sẵn"}));
    EXPECT_EQ(combo->currentData().toLongLong(), chosen);
    // The completer has to see the new entry as well, not only the drop-down list.
    EXPECT_EQ(offered(combo, "mới"), (QStringList{"NCC01 - Mới thêm"}));
}

// "+ NCC mới..." on the purchase receipt and "+ KH mới..." on the sales
// invoice: the dialog proposes the form's partner type, the new partner is
// chosen and its details shown, and the renewed combo still drives them.
class QuickAddPartnerOnForms : public testing_support::DbTest {
protected:
    // Works for any form that has a partner combo, its row layout and the two partner displays.
    // `type` is the partner type the dialog should propose, and `old_code` names a partner that
    // existed before it opened.
    template <class Form>
    void check(Form& form, const QString& button, const QString& type, const QString& old_code) {
        SCOPED_TRACE(button.toStdString());
        QPushButton* add = testing_support::button_with_text(&form, button);
        ASSERT_TRUE(add);
        // Kept to show afterwards that the form has put another combo in its place.
        QComboBox* before = form.partner_combo;
        QString proposed;
        // Runs on the dialog while `add->click()` is still waiting for it, so the locals captured
        // by reference are alive. An ASSERT in here leaves only this callback, not the test.
        testing_support::ModalWatcher watcher([&](QWidget* dialog) {
            auto* d = qobject_cast<ui::QuickAddPartnerDialog*>(dialog);
            ASSERT_TRUE(d);
            // Read before anything is typed, so it is the form's own proposal.
            proposed = d->type_input->currentData().toString();
            d->code_input->setText("DT09");
            d->name_input->setText("Đối tác mới");
            d->address_input->setText("Đà Nẵng");
            d->tax_input->setText("0400000001");
            // Accepts the dialog from inside the callback, which lets the waiting click return.
            d->try_accept();
        });
        add->click();
        EXPECT_EQ(proposed, type);
        QComboBox* after = form.partner_combo;
        // The combo is replaced, not refilled. Code that kept the old pointer has to read
        // `form.partner_combo` again after a partner is added.
        ASSERT_NE(after, before);
        // The old combo is still there at this point but must not show beside the new one.
        EXPECT_FALSE(before->isVisibleTo(&form));
        // The new combo takes the first place in the row, ahead of the button.
        EXPECT_EQ(form._partner_row->indexOf(after), 0);
        EXPECT_EQ(after->currentText(), "DT09 - Đối tác mới");
        EXPECT_EQ(form.partner_tax_code_display->text(), "0400000001");
        EXPECT_EQ(form.partner_address_display->text(), "Đà Nẵng");

        const qint64 old_id = db::scalar(conn, "SELECT id FROM partners WHERE code=?", {old_code}).toLongLong();
        // Choosing another partner by hand shows that the new combo is connected to the displays:
        // the address goes from "Đà Nẵng" to "Huế".
        after->setCurrentIndex(after->findData(old_id));
        EXPECT_EQ(form.partner_address_display->text(), "Huế");
    }
};

// Runs the same check on a purchase and a sales form. Both old partners have the address "Huế",
// which `check` expects.
TEST_F(QuickAddPartnerOnForms, TheNewPartnerIsChosenInARenewedCombo) {
    db::exec(conn,
             "INSERT INTO partners (code, name, partner_type, address) VALUES "
             "('NCC01', 'Nhà cung cấp cũ', 'supplier', 'Huế'), ('KH01', 'Khách cũ', 'customer', 'Huế')");
    {
        ui::PurchaseInTab form(conn);
        check(form, "+ NCC mới...", "supplier", "NCC01");
    }
    // The second form adds DT09 again, so the row from the first is removed. The first form is
    // already destroyed, since its block has ended.
    db::exec(conn, "DELETE FROM partners WHERE code='DT09'");
    {
        ui::SalesInvoiceTab form(conn);
        check(form, "+ KH mới...", "customer", "KH01");
    }
}

}  // namespace
