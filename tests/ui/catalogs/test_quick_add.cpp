// Adding a partner, item, warehouse or contract on the spot to a combo.
#include "modal_watcher.h"
#include "support.h"
#include "ui/catalogs/quick_add.h"
#include "ui/catalogs/quick_add_item_dialog.h"
#include "ui/catalogs/quick_add_partner_dialog.h"
#include "ui/widgets/prompts.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

using testing_support::DbTest;
using testing_support::ModalWatcher;

// Finds the button box by type, so the same helper serves each of the quick-add dialogs. The click
// is handled before this returns: after a refusal the dialog is still open and the caller can
// correct a field and press OK again.
void ok(QDialog* d) {
    auto* box = d->findChild<QDialogButtonBox*>();
    QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

// Joins the text and the id of each entry, for example "KH001 - Cũ#1000", so one comparison covers
// texts, ids and order. An entry without an id ends in a bare "#".
QStringList entries(const QComboBox& combo) {
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i) texts << combo.itemText(i) + "#" + combo.itemData(i).toString();
    return texts;
}

// What the combo's completer offers for `typed`.
QStringList offered(QComboBox& combo, const QString& typed) {
    QCompleter* completer = combo.completer();
    // A combo that is not editable has no completer, which is reported here as no offers.
    if (!completer) return {};
    completer->setCompletionPrefix(typed);
    QStringList texts;
    for (int i = 0; i < completer->completionCount(); ++i) {
        // currentCompletion() speaks only of the current row, so each match has to be made current
        // before it is read.
        completer->setCurrentRow(i);
        texts << completer->currentCompletion();
    }
    return texts;
}

// The shared combo imitates one on a form in use: a blank entry first, then an entry already
// chosen. Id 1000 belongs to no stored partner, so the entry can only come from the combo itself.
class QuickAdd : public DbTest {
protected:
    void SetUp() override {
        // Only an editable combo gets a completer, which the completion checks need.
        combo.setEditable(true);
        combo.addItem(QString(), QVariant());
        combo.addItem("KH001 - Cũ", 1000);
        combo.setCurrentIndex(1);
    }
    QComboBox combo;
    ui::ScriptedPrompts prompts;
};

TEST_F(QuickAdd, ANewPartnerIsAppendedChosenAndCompleted) {
    // Appending and choosing the new entry must reach listeners as a single change, from index 1
    // to index 2.
    QSignalSpy changed(&combo, &QComboBox::currentIndexChanged);
    QString proposed_type;
    // The watcher has to exist before the call below, because that call blocks inside the modal
    // dialog. The handler runs while the dialog is open, and pressing OK in it lets the call
    // return.
    ModalWatcher watcher([&](QWidget* w) {
        auto* d = qobject_cast<ui::QuickAddPartnerDialog*>(w);
        proposed_type = d->type_input->currentData().toString();
        d->code_input->setText("KH005");
        d->name_input->setText(QString::fromUtf8("Công ty A"));
        d->address_input->setText(QString::fromUtf8("Hà Nội"));
        // No tax code is typed, and the dialog accepts that only for an individual.
        d->individual_check->setChecked(true);
        ok(d);
    });
    const auto id = ui::add_partner_to_combo(conn, &combo, "supplier");
    ASSERT_TRUE(id);
    EXPECT_EQ(proposed_type, "supplier");
    EXPECT_EQ(watcher.titles, QStringList{"Thêm mới đối tượng công nợ"});
    EXPECT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(2), "KH005 - Công ty A");
    EXPECT_EQ(combo.itemData(2).toLongLong(), *id);
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(changed.count(), 1);
    // Matching ignores letter case, also for accented letters, and finds the text inside an entry:
    // "cÔNG" is found after "KH005 - ".
    EXPECT_EQ(offered(combo, QString::fromUtf8("cÔNG")), QStringList{"KH005 - Công ty A"});
    EXPECT_EQ(offered(combo, "kh00").size(), 2);
    EXPECT_EQ(offered(combo, "").size(), 2);  // the blank entry is never offered
}

TEST_F(QuickAdd, CancelLeavesTheComboAsItWas) {
    const QStringList before = entries(combo);
    ModalWatcher watcher;  // closes every dialog: Cancel
    // Each function returns an empty optional when its dialog is cancelled, so callers can tell
    // this from a new id.
    EXPECT_FALSE(ui::add_partner_to_combo(conn, &combo));
    EXPECT_FALSE(ui::add_item_to_combo(conn, &combo));
    EXPECT_FALSE(ui::add_warehouse_to_combo(conn, &combo));
    EXPECT_FALSE(ui::add_contract_to_combo(conn, &combo));
    EXPECT_EQ(watcher.titles, (QStringList{"Thêm mới đối tượng công nợ", "Thêm mới vật tư/hàng hóa", "Thêm mới kho",
                                           "Thêm mới hợp đồng"}));
    EXPECT_EQ(entries(combo), before);
    EXPECT_EQ(combo.currentIndex(), 1);
    // The three warehouses that every test database starts with are the only rows left in the four
    // tables together.
    EXPECT_EQ(db::scalar(conn,
                         "SELECT (SELECT COUNT(*) FROM partners) + (SELECT COUNT(*) FROM items) + "
                         "(SELECT COUNT(*) FROM contracts) + (SELECT COUNT(*) FROM warehouses)")
                  .toInt(),
              3);
}

TEST_F(QuickAdd, AnItemWithoutUnitShowsEmptyParentheses) {
    ModalWatcher watcher([&](QWidget* w) {
        auto* d = qobject_cast<ui::QuickAddItemDialog*>(w);
        d->account_input->setCurrentIndex(3);  // 156: added whatever its account
        d->code_input->setText("VT010");
        d->name_input->setText(QString::fromUtf8("Ốc vít"));
        ok(d);
    });
    const auto id = ui::add_item_to_combo(conn, &combo);
    ASSERT_TRUE(id);
    // The label is built as code, name and unit in parentheses. With no unit the parentheses stay,
    // so the label keeps the same shape.
    EXPECT_EQ(combo.currentText(), "VT010 - Ốc vít ()");
    EXPECT_EQ(combo.currentData().toLongLong(), *id);
}

TEST_F(QuickAdd, AnIdAlreadyListedIsOnlyChosen) {
    QComboBox plain;  // not editable: no completer, still added and chosen
    plain.addItem("KHO001 - Giữ tên cũ", 1);
    plain.addItem("KHO002 - Hai", 2);
    // Id 1 is already listed, so the entry is only chosen. The new text is dropped and the old one
    // stays, which shows that the id identifies an entry and the label does not.
    ui::_select_new(&plain, "KHO001 - Tên mới", 1);
    EXPECT_EQ(plain.count(), 2);
    EXPECT_EQ(plain.currentIndex(), 0);
    EXPECT_EQ(plain.itemText(0), "KHO001 - Giữ tên cũ");
    plain.setCurrentIndex(1);
    // Id 9 is unknown to the combo, so this entry is appended at index 2 and chosen.
    ui::_select_new(&plain, "KHO009 - Chín", 9);
    EXPECT_EQ(plain.count(), 3);
    EXPECT_EQ(plain.currentIndex(), 2);
    EXPECT_EQ(plain.completer(), nullptr);
}

TEST_F(QuickAdd, TheWarehouseDialogProposesTheNextCodeAndRegistersThroughTheEngine) {
    QComboBox warehouses;
    warehouses.addItem("KHO001 - Kho Hàng hóa", 1);
    QStringList seen;
    // All three attempts happen in one run of the handler, since a refused OK leaves the same
    // dialog open. The messages are gathered in `seen` and compared once the call has returned.
    ModalWatcher watcher([&](QWidget* w) {
        auto* d = qobject_cast<ui::QuickAddWarehouseDialog*>(w);
        // The proposal comes from the database, which holds KHO001 to KHO003, and not from the
        // combo, which lists only KHO001. Hence KHO004.
        seen << d->code_input->text();
        EXPECT_EQ(d->account_input->count(), 5);
        EXPECT_EQ(d->account_input->currentText(), "(Không gắn TK cụ thể)");
        d->name_input->setText(" ");
        ok(d);  // refused: stays open
        seen << prompts.last()->title + ": " + prompts.last()->text;
        d->code_input->setText("KHO001");
        d->name_input->setText(QString::fromUtf8("Kho mới"));
        ok(d);
        seen << prompts.last()->title + ": " + prompts.last()->text;
        d->code_input->setText(" kho007 ");
        // Index 2 is account 152 here, whereas the warehouse screen has 152 at index 1. Indexes
        // cannot be carried from one list to the other.
        d->account_input->setCurrentIndex(2);
        ok(d);
    });
    const auto id = ui::add_warehouse_to_combo(conn, &warehouses);
    ASSERT_TRUE(id);
    EXPECT_EQ(seen, (QStringList{"KHO004", "Thiếu dữ liệu: Vui lòng nhập Mã kho và Tên kho.",
                                 "Không thể thêm: Mã kho 'KHO001' đã tồn tại."}));
    EXPECT_EQ(entries(warehouses).last(), QString("kho007 - Kho mới#%1").arg(*id));
    EXPECT_EQ(warehouses.currentIndex(), 1);
    EXPECT_EQ(db::scalar(conn, "SELECT account_code FROM warehouses WHERE id=?", {*id}).toString(), "152");
}

TEST_F(QuickAdd, TheContractDialogProposesHD001AndRefusesATakenCode) {
    // The hidden contract still counts for the proposal: 900 is read from HD900X in spite of the
    // trailing letter, and the dialog offers HD901. Its code stays taken as well.
    db::exec(conn, "INSERT INTO contracts (code, name, active) VALUES ('HD900X', 'Ẩn', 0)");
    QStringList seen;
    ModalWatcher watcher([&](QWidget* w) {
        auto* d = qobject_cast<ui::QuickAddContractDialog*>(w);
        seen << d->code_input->text();
        d->code_input->setText("HD900X");
        d->name_input->setText(QString::fromUtf8("Hợp đồng"));
        ok(d);
        seen << prompts.last()->title + ": " + prompts.last()->text;
        // Only the letter case differs from the refused code, and that makes it a new one.
        d->code_input->setText("hd900x");
        ok(d);
    });
    const auto id = ui::add_contract_to_combo(conn, &combo);
    ASSERT_TRUE(id);
    EXPECT_EQ(seen, (QStringList{"HD901", "Không thể thêm: Mã hợp đồng 'HD900X' đã tồn tại."}));
    EXPECT_EQ(combo.currentText(), "hd900x - Hợp đồng");
    const auto row = db::query_one(conn, "SELECT * FROM contracts WHERE id=?", {*id});
    // Partner and start date were not filled in and must be stored as NULL.
    EXPECT_TRUE(row->is_null("partner_id"));
    EXPECT_TRUE(row->is_null("start_date"));
    EXPECT_EQ(row->integer("active"), 1);

    // With no contract left there is no number to count on from, so the proposal starts at HD001.
    db::exec(conn, "DELETE FROM contracts");
    ui::QuickAddContractDialog fresh(conn);
    EXPECT_EQ(fresh.code_input->text(), "HD001");
    // Shown with show() instead of being run modally, so the test keeps control and can press OK
    // without a watcher. The name is empty, which triggers the refusal.
    fresh.show();
    ok(&fresh);
    EXPECT_EQ(prompts.last()->text, "Vui lòng nhập Mã và Tên hợp đồng.");
}

TEST_F(QuickAdd, RowsHoldTheComboAndAButtonThatAdds) {
    int added = 0;
    auto* partners = new QComboBox;
    // The row owns the combo from here on, as a layout makes its widgets children of the widget it
    // sits on. The raw pointers stay valid only while `row` lives.
    std::unique_ptr<QWidget> row(ui::partner_row(conn, partners, "customer", "Thêm KH", [&] { ++added; }));
    auto* layout = qobject_cast<QHBoxLayout*>(row->layout());
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(layout->itemAt(0)->widget(), partners);
    EXPECT_EQ(layout->stretch(0), 1);
    auto* add = qobject_cast<QPushButton*>(layout->itemAt(1)->widget());
    EXPECT_EQ(add->text(), "Thêm KH");
    {
        // Without a handler the watcher cancels the dialog. The block ends its life before the
        // next watcher starts, and the callback must not have run.
        ModalWatcher cancel;
        QTest::mouseClick(add, Qt::LeftButton);
    }
    EXPECT_EQ(added, 0);
    {
        ModalWatcher save([&](QWidget* w) {
            auto* d = qobject_cast<ui::QuickAddPartnerDialog*>(w);
            d->name_input->setText("An");
            d->address_input->setText("HN");
            d->individual_check->setChecked(true);
            ok(d);
        });
        QTest::mouseClick(add, Qt::LeftButton);
    }
    EXPECT_EQ(added, 1);
    // The dialog's own code was left alone: no partner is stored yet, so it is KH001.
    EXPECT_EQ(partners->currentText(), "KH001 - An");

    auto* items = new QComboBox;
    std::unique_ptr<QWidget> item_row(ui::item_row(conn, items));
    EXPECT_EQ(item_row->findChild<QPushButton*>()->text(), "+ Hàng hóa mới...");
    // The button alone, without a row: it fills the combo it is given but does not take it over,
    // so `items` still belongs to item_row.
    std::unique_ptr<QPushButton> button(ui::item_button(conn, items));
    EXPECT_EQ(button->text(), "Thêm mới hàng hóa...");
    auto* places = new QComboBox;
    // The adding function is a parameter, so the same row can be built around any of the functions
    // that add to a combo.
    std::unique_ptr<QWidget> place_row(ui::combo_with_add_button(conn, places, "Thêm kho", ui::add_warehouse_to_combo));
    ModalWatcher titles;
    QTest::mouseClick(button.get(), Qt::LeftButton);
    QTest::mouseClick(place_row->findChild<QPushButton*>(), Qt::LeftButton);
    EXPECT_EQ(titles.titles, (QStringList{"Thêm mới vật tư/hàng hóa", "Thêm mới kho"}));
}

}  // namespace
