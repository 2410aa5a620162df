/*
 * Drives the receipt, issue, transfer and stocktake forms as a user would, and checks the prompts
 * they raise and the rows they post. The fixture seeds items, warehouses and shelves whose
 * accounts decide which item goes where; tests choose by id, click save, then compare the latest
 * prompt, stock move and journal line. The two receipt forms share one table of cases, so they run
 * through the same steps with their own texts. Later tests cover items kept across a warehouse
 * change, account typing, average cost, transfers between accounts and screens that wait to read
 * stock until shown.
 */
#include "core/app_clock.h"
#include "key_typing.h"
#include "statement_watch.h"
#include "stock/inventory.h"
#include "support.h"
#include "trading/trading_vouchers.h"
#include "ui/stock/inventory_tab.h"
#include "ui/stock/stocktake_tab.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/voucher_toolbar.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace {

using ui::inventory_tab::current_id;

// Lists what the combo offers, in order, so a comparison also checks the sorting.
QStringList entries(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}

// Items VT01/VT02 (152), HH01 (156, no unit), a hidden HH09; warehouses
// KHO001 (156), KHO002 (152), KHO003 (155) as seeded, KHO004 without
// account; shelves K01, K02 of KHO001 and a hidden K09. Today is 2025-03-15.
class StockFormsTest : public testing_support::DbTest {
protected:
    // Runs before each test, ahead of any form, because forms take the date and fill their combos
    // when they are built.
    void SetUp() override {
        app_clock::set_today(QDate(2025, 3, 15));
        // The account may already be in the seeded chart, hence the ignore. It is a sub-account of
        // 152 and lets VT10 show that a warehouse of 152 takes it too.
        db::exec(conn, "INSERT OR IGNORE INTO accounts (code, name, account_type) VALUES ('1521', 'Phụ liệu', 1)");
        db::exec(
            conn,
            "INSERT INTO items (code, name, unit, account_code, active) VALUES ('VT02', 'Xi măng', 'bao', '152', 1),"
            "('VT01', 'Thép', 'kg', '152', 1), ('HH01', 'Bút', NULL, '156', 1), ('HH09', 'Cũ', 'cái', '156', 0),"
            "('VT10', 'Phụ', 'kg', '1521', 1)");
        db::exec(conn, "INSERT INTO warehouses (code, name, account_code) VALUES ('KHO004', 'Kho chung', '')");
        // VT10 and HH09 are left out of the map. Indexing it with a code not stored here would
        // quietly add the id 0, so tests that need VT10 call id_of().
        for (const char* code : {"VT01", "VT02", "HH01"}) item[code] = id_of("items", code);
        for (const char* code : {"KHO001", "KHO002", "KHO003", "KHO004"}) wh[code] = id_of("warehouses", code);
        // K02 is inserted before K01, as VT02 is before VT01 above, so the expected order in the
        // combos comes from sorting and not from insertion.
        db::exec(conn,
                 "INSERT INTO shelves (warehouse_id, code, name, active) VALUES (?, 'K02', 'Kệ hai', 1), "
                 "(?, 'K01', 'Kệ một', 1), (?, 'K09', 'Kệ cũ', 0)",
                 {wh["KHO001"], wh["KHO001"], wh["KHO001"]});
        shelf_k01 = db::scalar(conn, "SELECT id FROM shelves WHERE code='K01'").toLongLong();
    }
    // A table name cannot be bound as a parameter, so it is joined into the text, while the code
    // is bound.
    qint64 id_of(const QString& table, const QString& code) {
        return db::scalar(conn, "SELECT id FROM " + table + " WHERE code=?", {code}).toLongLong();
    }
    // findData() gives -1 for an id that is not listed, which clears the selection. A wrong id
    // therefore shows up as no current item, not as the old one.
    static void choose(QComboBox* combo, qint64 id) { combo->setCurrentIndex(combo->findData(id)); }
    // Compared before and after a click to prove that a refused save wrote no voucher.
    int vouchers() { return db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(); }
    // The newest move together with its voucher's number, type and description; empty when nothing
    // has been posted. A transfer writes two moves, so its test runs its own query instead.
    std::optional<db::Row> last_move() {
        return db::query_one(conn,
                             "SELECT m.*, v.voucher_no, v.voucher_type, v.description FROM inventory_moves m "
                             "JOIN vouchers v ON v.id=m.voucher_id ORDER BY m.id DESC LIMIT 1");
    }
    std::optional<db::Row> last_line() {
        return db::query_one(conn, "SELECT * FROM journal_lines ORDER BY id DESC LIMIT 1");
    }
    // Looks at the latest prompt, so a question answered on the way, such as the one about the
    // cash fund, does not disturb the check. Title and text must match in full.
    void expect_prompt(const QString& kind, const QString& title, const QString& text) {
        ASSERT_TRUE(prompts.last());
        EXPECT_EQ(prompts.last()->kind, kind);
        EXPECT_EQ(prompts.last()->title, title);
        EXPECT_EQ(prompts.last()->text, text);
    }

    // Ids by code, filled in SetUp because they depend on what the seeded database already holds.
    std::map<QString, qint64> item, wh;
    qint64 shelf_k01 = 0;
    ui::ScriptedPrompts prompts;
};

// ---------------------------------------------------------------- helpers

TEST_F(StockFormsTest, CombosOfferTheActiveRowsOfTheChosenAccount) {
    // The combo is made without a parent, so the test owns it.
    std::unique_ptr<QComboBox> warehouses(ui::inventory_tab::make_warehouse_combo(conn));
    EXPECT_EQ(entries(warehouses.get()), (QStringList{"KHO001 - Kho Hàng hóa", "KHO002 - Kho Nguyên Vật Liệu",
                                                      "KHO003 - Kho Thành Phẩm", "KHO004 - Kho chung"}));
    EXPECT_EQ(warehouses->currentIndex(), 0);
    EXPECT_EQ(warehouses->property("catalog").toString(), "warehouse");

    // One combo serves all the cases, so each load also has to remove the entries of the one
    // before.
    QComboBox items;
    const struct {
        const char* warehouse;  // "" for none
        QStringList listed;
    } cases[] = {
        // 152 and its sub-account 1521, as the warehouse takes them.
        {"KHO002", {"VT01 - Thép (kg)", "VT02 - Xi măng (bao)", "VT10 - Phụ (kg)"}},
        {"KHO001", {"HH01 - Bút ()"}},
        {"KHO003", {}},
        {"KHO004", {"HH01 - Bút ()", "VT01 - Thép (kg)", "VT02 - Xi măng (bao)", "VT10 - Phụ (kg)"}},
        {"", {"HH01 - Bút ()", "VT01 - Thép (kg)", "VT02 - Xi măng (bao)", "VT10 - Phụ (kg)"}},
    };
    for (const auto& c : cases) {
        const QString code = QString::fromLatin1(c.warehouse);
        // An empty code in the table stands for no warehouse at all, which lists all active items,
        // just as a warehouse without an account does.
        ui::inventory_tab::load_item_list(conn, &items,
                                          code.isEmpty() ? std::nullopt : std::optional<qint64>(wh[code]));
        EXPECT_EQ(entries(&items), c.listed) << c.warehouse;
        // A list with entries opens on its first one; KHO003, with no item of 155, leaves index
        // -1.
        EXPECT_EQ(items.currentIndex(), c.listed.isEmpty() ? -1 : 0) << c.warehouse;
    }

    db::exec(conn, "UPDATE warehouses SET active=0 WHERE code='KHO002'");
    EXPECT_EQ(ui::inventory_tab::warehouse_account_code(conn, wh["KHO002"]), QString("152"));  // hidden still answers
    // KHO004 exists, so it gives a value though it names no account. No id, or an unknown one,
    // gives no value at all.
    EXPECT_EQ(ui::inventory_tab::warehouse_account_code(conn, wh["KHO004"]), QString(""));
    EXPECT_FALSE(ui::inventory_tab::warehouse_account_code(conn, std::nullopt));
    EXPECT_FALSE(ui::inventory_tab::warehouse_account_code(conn, 987654));
    // A hidden warehouse still follows its account; an unknown one lists all.
    ui::inventory_tab::load_item_list(conn, &items, wh["KHO002"]);
    EXPECT_EQ(entries(&items), cases[0].listed);
    ui::inventory_tab::load_item_list(conn, &items, 987654);
    EXPECT_EQ(entries(&items), cases[3].listed);

    QComboBox shelves;
    ui::inventory_tab::load_shelf_combo(conn, &shelves, wh["KHO001"]);
    EXPECT_EQ(entries(&shelves), (QStringList{"(Không chọn kệ)", "K01 - Kệ một", "K02 - Kệ hai"}));
    EXPECT_EQ(shelves.currentIndex(), 0);
    // The first entry is a real row of the combo but carries no id, which is how a form says that
    // no shelf is chosen.
    EXPECT_FALSE(current_id(&shelves));
    // No warehouse and a warehouse without shelves both leave the blank entry alone, and K01 and
    // K02 from the load before must be gone.
    for (const std::optional<qint64> none : {std::optional<qint64>(), std::optional<qint64>(wh["KHO002"])}) {
        ui::inventory_tab::load_shelf_combo(conn, &shelves, none);
        EXPECT_EQ(entries(&shelves), QStringList{"(Không chọn kệ)"});
    }

    // With no active warehouse the combo has no entry to select, so current_id() gives nothing
    // instead of an id of 0.
    db::exec(conn, "UPDATE warehouses SET active=0");
    std::unique_ptr<QComboBox> none(ui::inventory_tab::make_warehouse_combo(conn));
    EXPECT_EQ(none->count(), 0);
    EXPECT_FALSE(current_id(none.get()));
}

// ---------------------------------------------------------------- the two receipt forms

struct ReceiptCase {
    const char* name;
    // Returns the form through the common base, so one test body can drive both classes.
    std::function<std::unique_ptr<ui::ReceiptForm>(db::Connection&)> make;
    // Serves twice: as the voucher type stored with the posting and as the prefix of its number.
    QString type;
    // In the order of the combo. Tests choose entry 1, 111 or 711, because 331 at entry 0 of the
    // stock receipt demands a partner.
    QStringList accounts;
    QString button;
    // The stock receipt has separate texts for a missing item and a missing amount; the internal
    // receipt uses one text for both.
    QString missing_item;
    QString missing_amount;
    QString refusal_title;
    QString locked_text;
    // Ends in a space, as the voucher number and a full stop are appended to it.
    QString success_prefix;
    QString default_description;
    // Whether the form has a total label. Where this is false the label pointer is null and must
    // not be read.
    bool total;
};

// Built on the first call and kept for the whole run, so the returned reference stays valid for
// the loops that use it.
const std::vector<ReceiptCase>& receipt_cases() {
    static const std::vector<ReceiptCase> cases = {
        {"stock receipt",
         [](db::Connection& c) { return std::make_unique<ui::ImportTab>(c); },
         "PNK",
         {"331 - Phải trả người bán", "111 - Tiền mặt", "112 - Tiền gửi ngân hàng"},
         "Lập phiếu nhập kho",
         "Vui lòng chọn vật tư/hàng hóa (tạo trong Danh mục hàng hóa).",
         "Số lượng và đơn giá phải lớn hơn 0.",
         "Không thể nhập kho",
         "Ngày 31/01/2025 nằm trong kỳ đã khóa sổ, không thể lập phiếu nhập kho.",
         "Đã lập phiếu nhập kho ",
         "Nhập kho",
         true},
        {"internal receipt",
         [](db::Connection& c) { return std::make_unique<ui::InternalReceiptTab>(c); },
         "PNNB",
         {"3381 - Tài sản thừa chờ giải quyết", "711 - Thu nhập khác", "336 - Phải trả nội bộ"},
         "Lập phiếu nhập nội bộ",
         "Vui lòng chọn hàng hóa và nhập số lượng/đơn giá.",
         "Vui lòng chọn hàng hóa và nhập số lượng/đơn giá.",
         "Không thể lập phiếu",
         "Ngày 31/01/2025 nằm trong kỳ đã khóa sổ.",
         "Đã lập phiếu nhập nội bộ ",
         "Nhập kho nội bộ",
         false},
    };
    return cases;
}

// Takes one form through changes of warehouse, refusals, a save, the reset and a save with a
// batch, then repeats it for the other form on the same database. The numbers start at 001 both
// times because each voucher type has its own series.
TEST_F(StockFormsTest, ReceiptFormsPostRefuseAndReset) {
    // The stock receipt paid in cash pays from a fund holding nothing: its
    // "Quỹ không đủ tiền" is answered "Có".
    prompts.default_answer = true;
    for (const ReceiptCase& c : receipt_cases()) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        auto form = c.make(conn);
        form->show();
        EXPECT_EQ(entries(form->credit_account_input), c.accounts);
        EXPECT_EQ(form->save_button->text(), c.button);
        EXPECT_EQ(form->date_input->date(), QDate(2025, 3, 15));
        // No lot, no expiry date: the box shows none.
        EXPECT_EQ(form->expiry_date_input->text(), " ");
        // Typing a lot proposes an expiry date one year after the voucher date, 2025-03-15 to
        // 2026-03-15. Clearing the lot takes it away again.
        form->lot_no_input->setText("L00");
        EXPECT_EQ(form->expiry_date_input->date(), QDate(2026, 3, 15));
        form->lot_no_input->clear();
        EXPECT_EQ(form->expiry_date_input->text(), " ");
        EXPECT_EQ(form->total_label != nullptr, c.total);
        EXPECT_EQ(entries(form->item_combo), QStringList{"HH01 - Bút ()"});  // KHO001 first, account 156

        // A warehouse of another account lists its own items: the item the
        // form opened on gives way, the one chosen stays chosen where listed
        // and shown, marked and refused where not.
        choose(form->warehouse_combo, wh["KHO002"]);
        EXPECT_EQ(form->item_combo->currentText(), "VT01 - Thép (kg)");
        // From here the item is the user's choice. VT01 before it was just the first entry of the
        // list, and the form treats the two differently when the warehouse changes.
        choose(form->item_combo, item["VT02"]);
        choose(form->warehouse_combo, wh["KHO004"]);
        EXPECT_EQ(current_id(form->item_combo), item["VT02"]);
        // KHO003 lists nothing, so the box shows the text of VT02 with no id behind it. The save
        // must go by the id, not by what is displayed.
        choose(form->warehouse_combo, wh["KHO003"]);
        EXPECT_FALSE(current_id(form->item_combo));
        EXPECT_EQ(form->item_combo->currentText(), "VT02 - Xi măng (bao)");
        // Taken before the refused clicks and compared after the last of them, so one count covers
        // them all.
        const int before = vouchers();
        QTest::mouseClick(form->save_button, Qt::LeftButton);
        expect_prompt("warning", "Dữ liệu chưa hợp lệ",
                      "\"VT02 - Xi măng (bao)\" không thuộc tài khoản của kho đã chọn. Hãy chọn lại vật tư, hàng hóa "
                      "hoặc kho.");
        // Emptying the box changes the refusal from an item of the wrong account to a missing
        // item. It also drops VT02 for good: back in KHO002 the form stands on VT01, which is what
        // gets posted below.
        form->item_combo->setEditText(QString());
        QTest::mouseClick(form->save_button, Qt::LeftButton);
        expect_prompt("warning", "Thiếu dữ liệu", c.missing_item);

        choose(form->warehouse_combo, wh["KHO002"]);
        // The cost is still 0, so a quantity alone must be refused.
        form->qty_input->setValue(5);
        QTest::mouseClick(form->save_button, Qt::LeftButton);
        expect_prompt("warning", "Thiếu dữ liệu", c.missing_amount);

        // A refused posting leaves the form as typed and uses no number.
        db::set_locked_until(conn, "2025-01-31");
        // The lock includes its last day: 31 January is refused here, and 1 February is accepted
        // below.
        form->date_input->setDate(QDate(2025, 1, 31));
        form->cost_input->setValue(1200);
        // Blanks alone count as empty when saved, but a refusal must give them back untouched.
        form->lot_no_input->setText("   ");
        form->description_input->setText("  ");
        // The toolbar's save must lead to the same checks and prompts as the form's own button.
        QTest::mouseClick(form->toolbar->save_btn, Qt::LeftButton);
        expect_prompt("warning", c.refusal_title, c.locked_text);
        EXPECT_EQ(vouchers(), before);
        EXPECT_EQ(form->qty_input->value(), 5.0);
        EXPECT_EQ(form->lot_no_input->text(), "   ");

        // Saved: the next number of today's month, a blank batch means no
        // batch and no expiry, a blank description the default one.
        form->date_input->setDate(QDate(2025, 2, 1));
        form->credit_account_input->setCurrentIndex(1);
        QTest::mouseClick(form->save_button, Qt::LeftButton);
        // The first free number, for example PNK2503001: 2503 is today's month although the
        // voucher is dated February. The refused attempts have used up none.
        const QString first_no = c.type + "2503001";
        expect_prompt("information", "Thành công", c.success_prefix + first_no + ".");
        auto m = last_move();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->text("voucher_no"), first_no);
        EXPECT_EQ(m->text("voucher_type"), c.type);
        EXPECT_EQ(m->text("move_date"), "2025-02-01");
        EXPECT_EQ(m->text("description"), c.default_description);
        EXPECT_EQ(m->integer("item_id"), item["VT01"]);
        EXPECT_EQ(m->integer("warehouse_id"), wh["KHO002"]);
        EXPECT_EQ(m->real("quantity"), 5.0);
        EXPECT_EQ(m->real("unit_cost"), 1200.0);
        EXPECT_TRUE(m->is_null("lot_no"));
        EXPECT_TRUE(m->is_null("expiry_date"));
        // Takes the code from an entry such as "111 - Tiền mặt": the text before the first space.
        EXPECT_EQ(last_line()->text("credit_account"), c.accounts[1].section(' ', 0, 0));
        // The debit side follows the item's own account, as VT01 belongs to 152.
        EXPECT_EQ(last_line()->text("debit_account"), "152");

        // Reset: amounts and texts cleared, the rest kept; saving again stops.
        EXPECT_EQ(form->qty_input->value(), 0.0);
        EXPECT_EQ(form->cost_input->value(), 0.0);
        EXPECT_TRUE(form->lot_no_input->text().isEmpty());
        EXPECT_TRUE(form->description_input->text().isEmpty());
        // Warehouse, item, account and date stay, so a run of similar receipts needs just new
        // amounts.
        EXPECT_EQ(form->date_input->date(), QDate(2025, 2, 1));
        EXPECT_EQ(current_id(form->warehouse_combo), wh["KHO002"]);
        EXPECT_EQ(current_id(form->item_combo), item["VT01"]);
        EXPECT_EQ(form->credit_account_input->currentIndex(), 1);
        if (form->total_label) {
            EXPECT_EQ(form->total_label->text(), "Thành tiền: 0");
        }
        QTest::mouseClick(form->save_button, Qt::LeftButton);
        expect_prompt("warning", "Thiếu dữ liệu", c.missing_amount);

        // With a batch: the expiry date shown goes with it.
        form->qty_input->setValue(0.5);
        form->cost_input->setValue(3);
        // The blanks around the lot and the description are trimmed before they are stored.
        form->lot_no_input->setText(" L01 ");
        form->description_input->setText(" Kiểm kê thừa ");
        // Set after the lot, because typing a lot into an empty field fills in a date of its own.
        form->expiry_date_input->setDate(QDate(2027, 1, 1));
        QTest::mouseClick(form->save_button, Qt::LeftButton);
        // Number 002 follows directly, so the click on the freshly reset form consumed nothing.
        expect_prompt("information", "Thành công", c.success_prefix + c.type + "2503002.");
        m = last_move();
        EXPECT_EQ(m->text("lot_no"), "L01");
        EXPECT_EQ(m->text("expiry_date"), "2027-01-01");
        EXPECT_EQ(m->text("description"), "Kiểm kê thừa");
        EXPECT_EQ(last_line()->real("amount"), 2.0);  // 1.5 stored in whole đồng
        // The lock is a row in the database both forms share; removing it lets the next form start
        // unlocked.
        db::exec(conn, "DELETE FROM settings WHERE key='locked_until'");
    }
}

// A half goes to the even neighbour: 0.5 x 3 = 1.5 shows 2, 2.5 shows 2 and 3.5 shows 4. Rounding
// halves up would turn 2.5 into 3, so that case tells the two rules apart.
TEST_F(StockFormsTest, ReceiptTotalRoundsHalvesToEven) {
    ui::ImportTab form(conn);
    const struct {
        double qty, cost;
        const char* shown;
    } cases[] = {{0.5, 3, "Thành tiền: 2"},
                 {1000, 25000, "Thành tiền: 25,000,000"},
                 {2.5, 1, "Thành tiền: 2"},
                 {3.5, 1, "Thành tiền: 4"}};
    for (const auto& c : cases) {
        form.qty_input->setValue(c.qty);
        form.cost_input->setValue(c.cost);
        EXPECT_EQ(form.total_label->text(), QString::fromUtf8(c.shown)) << c.qty << " x " << c.cost;
    }
    // The unit cost is whole đồng ("12.500" is 12,500); quantities keep decimals.
    form.qty_input->setValue(2);
    form.cost_input->setText("12.500");
    EXPECT_EQ(form.total_label->text(), "Thành tiền: 25,000");
    EXPECT_EQ(form.qty_input->decimals(), 2);
}

// A receipt on the payable names its supplier: the partner row (every
// partner, whatever its type) shows while 331 is chosen, and the posting is
// refused without one.
TEST_F(StockFormsTest, AStockReceiptOnThePayableAsksForItsSupplier) {
    // A customer on purpose: the list must offer partners of other types than supplier as well.
    db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES ('KH01', 'Khách cũng bán', 'customer')");
    const qint64 partner = db::last_insert_id(conn);
    ui::ImportTab form(conn);
    EXPECT_FALSE(form.partner.row->isHidden());  // 331 comes first
    EXPECT_EQ(form.partner.label->text(), "Đối tượng:");
    // The list opens on an empty entry, so no partner is picked for the user and the refusal below
    // can happen.
    EXPECT_EQ(entries(form.partner.combo), (QStringList{"", "KH01 - Khách cũng bán"}));
    form.credit_account_input->setCurrentIndex(1);
    EXPECT_TRUE(form.partner.row->isHidden());
    form.credit_account_input->setCurrentIndex(0);

    // KHO001 is the first warehouse and holds goods of 156, so HH01 can be chosen without touching
    // the warehouse.
    choose(form.item_combo, item["HH01"]);
    form.qty_input->setValue(2);
    form.cost_input->setValue(500);
    QTest::mouseClick(form.save_button, Qt::LeftButton);
    // Item and amounts are complete, so the missing partner is what stops the posting, under the
    // title for a refused receipt and not the one for missing data.
    expect_prompt("warning", "Không thể nhập kho",
                  "Tài khoản 331 theo dõi công nợ theo từng đối tượng: hãy chọn đối tượng cho chứng từ.");
    EXPECT_EQ(vouchers(), 0);
    choose(form.partner.combo, partner);
    QTest::mouseClick(form.save_button, Qt::LeftButton);
    EXPECT_EQ(prompts.last()->kind, "information");
    EXPECT_EQ(db::scalar(conn, "SELECT partner_id FROM vouchers WHERE voucher_type='PNK'").toLongLong(), partner);
}

// Without an active warehouse the receipt must still go through, storing no warehouse instead of
// an id that does not exist.
TEST_F(StockFormsTest, ReceiptWithoutAnyWarehouseTakesNone) {
    db::exec(conn, "UPDATE warehouses SET active=0");
    prompts.default_answer = true;  // paid from an empty cash fund: "Có"
    for (const ReceiptCase& c : receipt_cases()) {
        auto form = c.make(conn);
        EXPECT_EQ(form->warehouse_combo->count(), 0) << c.name;
        // VT01, VT02, VT10 and HH01; the hidden HH09 is not counted.
        EXPECT_EQ(form->item_combo->count(), 4) << c.name;  // every active item
        form->credit_account_input->setCurrentIndex(1);     // no partner account
        form->qty_input->setValue(1);
        form->cost_input->setValue(10);
        QTest::mouseClick(form->save_button, Qt::LeftButton);
        ASSERT_TRUE(last_move()) << c.name;
        EXPECT_TRUE(last_move()->is_null("warehouse_id")) << c.name;
    }
}

// ---------------------------------------------------------------- a warehouse changed

// Every stock form keeps the item chosen when its warehouse changes: chosen
// again where the new warehouse holds it, shown and marked where it does
// not (the save refuses it, naming it), and chosen again on a warehouse that
// holds it. The item a form opened on, never chosen, gives way to the list.
TEST_F(StockFormsTest, EveryStockFormKeepsTheItemChosenWhenTheWarehouseChanges) {
    // The three forms are separate classes, and the transfer names its warehouse combo
    // differently. This gathers the widgets the test needs; the combos and the button belong to
    // the form in `widget` and live as long as it does.
    struct Form {
        std::unique_ptr<QWidget> widget;
        QComboBox* warehouse;
        QComboBox* item;
        QPushButton* save;
    };
    const std::vector<std::pair<const char*, std::function<Form()>>> forms = {
        {"stock receipt",
         [&] {
             auto f = std::make_unique<ui::ImportTab>(conn);
             // The widget is moved in afterwards. Members are initialised from left to right, so
             // moving `f` in the first place would leave it null for the three reads that follow.
             Form form{nullptr, f->warehouse_combo, f->item_combo, f->save_button};
             form.widget = std::move(f);
             return form;
         }},
        {"issue",
         [&] {
             auto f = std::make_unique<ui::ExportTab>(conn);
             Form form{nullptr, f->warehouse_combo, f->item_combo, f->save_button};
             form.widget = std::move(f);
             return form;
         }},
        {"transfer",
         [&] {
             auto f = std::make_unique<ui::WarehouseTransferTab>(conn);
             // The source warehouse decides which items a transfer lists, so it is the one to
             // change here.
             Form form{nullptr, f->from_warehouse_combo, f->item_combo, f->save_button};
             form.widget = std::move(f);
             return form;
         }},
    };
    const QString kept = "VT02 - Xi măng (bao)";
    for (const auto& [name, make] : forms) {
        SCOPED_TRACE(name);
        prompts.clear();
        Form form = make();
        form.widget->show();
        choose(form.warehouse, wh["KHO002"]);
        // The form opened on HH01 of KHO001. Nobody chose it, so it gives way to the first item of
        // KHO002.
        EXPECT_EQ(current_id(form.item), item["VT01"]);
        choose(form.item, item["VT02"]);
        choose(form.warehouse, wh["KHO004"]);
        EXPECT_EQ(current_id(form.item), item["VT02"]);
        choose(form.warehouse, wh["KHO001"]);  // account 156
        EXPECT_EQ(entries(form.item), QStringList{"HH01 - Bút ()"});
        // HH01 is listed but must not slip in for VT02: a user who missed the change would
        // otherwise post the wrong item.
        EXPECT_FALSE(current_id(form.item));
        EXPECT_EQ(form.item->currentText(), kept);
        EXPECT_EQ(ui::refused_text(form.item), kept);
        const int before = vouchers();
        QTest::mouseClick(form.save, Qt::LeftButton);
        EXPECT_EQ(vouchers(), before);
        expect_prompt(
            "warning", "Dữ liệu chưa hợp lệ",
            "\"" + kept + "\" không thuộc tài khoản của kho đã chọn. Hãy chọn lại vật tư, hàng hóa hoặc kho.");
        // The refused choice is remembered, not just its text, so a warehouse that holds VT02
        // selects it again and clears the mark.
        choose(form.warehouse, wh["KHO002"]);
        EXPECT_EQ(current_id(form.item), item["VT02"]);
        EXPECT_TRUE(ui::refused_text(form.item).isEmpty());
    }
}

// ---------------------------------------------------------------- issue

// The issue's account list names the account each entry posts to, and takes
// an account, or a part of its name, typed over it; the arrows open the list
// of what is typed instead of stepping past it.
TEST_F(StockFormsTest, IssuePostsTheAccountTypedAndShown) {
    // 10 units are enough for the five cases that post an issue of 1 each; a shortage would hide
    // what is being tested.
    inventory::record_import(conn, item["VT01"], "2025-03-01", 10, 100, "331", "N1", "N",
                             {.warehouse_id = wh["KHO002"], .partner_id = testing_support::any_partner(conn)});
    struct Case {
        const char* typed;
        const char* posted;  // none: refused
    };
    // 642 is the start of one listed code and "quản lý" a part of one name, so both lead to 6422.
    // 6421 matches no entry and must be refused, not posted to the nearest account.
    const Case cases[] = {
        {"6422", "6422"}, {"642", "6422"}, {"632", "632"}, {"quản lý", "6422"}, {"154", "154"}, {"6421", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ui::ExportTab form(conn);
        form.show();
        form.activateWindow();
        // Typing and focus need an active window; keys sent earlier might not reach the field as
        // they do for a user.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        choose(form.warehouse_combo, wh["KHO002"]);
        choose(form.item_combo, item["VT01"]);
        form.qty_input->setValue(1);
        QLineEdit* edit = form.debit_account_input->lineEdit();
        edit->setFocus();
        // The field already shows the first entry, so it is selected whole for the typing to
        // replace it.
        edit->selectAll();
        testing_support::keys(edit, QString::fromUtf8(c.typed));
        // Leaving the field is what a user does before pressing save, and it lets the form settle
        // the typed text on an entry.
        QTest::keyClick(edit, Qt::Key_Tab);
        const int before = vouchers();
        prompts.clear();
        QTest::mouseClick(form.save_button, Qt::LeftButton);
        if (!c.posted) {
            EXPECT_EQ(vouchers(), before);
            ASSERT_TRUE(prompts.last("warning"));
            EXPECT_EQ(prompts.last("warning")->text,
                      "Không tìm thấy tài khoản \"6421\". Hãy gõ mã hoặc một phần tên rồi chọn trong danh sách.");
            continue;
        }
        ASSERT_EQ(vouchers(), before + 1);
        EXPECT_EQ(db::scalar(conn,
                             "SELECT debit_account FROM journal_lines WHERE voucher_id=(SELECT MAX(id) FROM "
                             "vouchers)")
                      .toString(),
                  c.posted);
        // After the save the box shows the full entry posted to, even where the user typed a part
        // of its code or name.
        EXPECT_TRUE(form.debit_account_input->currentText().startsWith(QString::fromLatin1(c.posted) + " - "));
    }
    // Down after a typed account opens its list on it, never the entry after the one chosen.
    ui::ExportTab form(conn);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    QLineEdit* edit = form.debit_account_input->lineEdit();
    edit->setFocus();
    edit->selectAll();
    testing_support::keys(edit, "154");
    QTest::keyClick(edit, Qt::Key_Down);
    // Sent to whichever widget holds the focus after Down, to accept the entry the opened list
    // stands on.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(form.debit_account_input->currentData().toString(), "154");
}

TEST_F(StockFormsTest, IssueShowsStockPostsAtAverageAndResets) {
    // Two receipts at very different prices: 1 at 100 and 1233.5 at 12,345.678. Together they hold
    // 1234.5 worth about 15,228,494, an average of about 12,336. The first alone is in stock on
    // the dates between them.
    inventory::record_import(conn, item["VT01"], "2025-03-01", 1, 100, "331", "N1", "N",
                             {.warehouse_id = wh["KHO002"], .partner_id = testing_support::any_partner(conn)});
    inventory::record_import(conn, item["VT01"], "2025-03-10", 1233.5, 12345.678, "331", "N2", "N",
                             {.warehouse_id = wh["KHO002"], .partner_id = testing_support::any_partner(conn)});
    ui::ExportTab form(conn);
    form.show();
    EXPECT_EQ(entries(form.debit_account_input), (QStringList{"632 - Giá vốn hàng bán", "154 - Chi phí SXKD dở dang",
                                                              "6422 - Chi phí quản lý doanh nghiệp"}));
    EXPECT_EQ(entries(form.item_combo), QStringList{"HH01 - Bút ()"});
    EXPECT_EQ(form.balance_label->text(), "Tồn kho hiện tại: 0.00    Giá trị: 0    Giá bình quân: 0/đvt");

    // With no item to show, the balance line goes blank instead of keeping the figures of HH01.
    choose(form.warehouse_combo, wh["KHO003"]);  // no item of 155
    EXPECT_TRUE(form.balance_label->text().isEmpty());
    QTest::mouseClick(form.save_button, Qt::LeftButton);
    expect_prompt("warning", "Thiếu dữ liệu", "Vui lòng chọn vật tư/hàng hóa.");

    choose(form.warehouse_combo, wh["KHO002"]);
    // Kept unrounded, because the label rounds it for display while the posted cost is compared in
    // full further down.
    const double value = 100 + 1233.5 * 12345.678;
    EXPECT_EQ(form.balance_label->text(),
              "Tồn kho hiện tại: 1,234.50    Giá trị: 15,228,494    Giá bình quân: " + QString("12,336/đvt"));
    QTest::mouseClick(form.save_button, Qt::LeftButton);
    expect_prompt("warning", "Thiếu dữ liệu", "Số lượng xuất phải lớn hơn 0.");

    // Beyond the stock of its date: the engine's message, the form kept.
    form.date_input->setDate(QDate(2025, 3, 5));
    form.qty_input->setValue(2);
    form.lot_no_input->setText("L7");
    QTest::mouseClick(form.save_button, Qt::LeftButton);
    expect_prompt("warning", "Không thể xuất kho",
                  "Số lượng xuất (2.0) vượt quá tồn kho hiện có tại ngày 05/03/2025 (1.0).");
    EXPECT_EQ(form.qty_input->value(), 2.0);
    EXPECT_EQ(form.lot_no_input->text(), "L7");

    // After both receipts, so the same 2 units are now covered in KHO002.
    form.date_input->setDate(QDate(2025, 3, 12));
    form.debit_account_input->setCurrentIndex(2);
    // A warehouse that holds none of it gives none.
    choose(form.warehouse_combo, wh["KHO004"]);
    // KHO004 has no account and lists all items, so VT01 can be chosen there even though none is
    // held.
    choose(form.item_combo, item["VT01"]);
    QTest::mouseClick(form.toolbar->save_btn, Qt::LeftButton);
    expect_prompt("warning", "Không thể xuất kho",
                  "Số lượng xuất (2.0) vượt quá tồn kho tại kho KHO004 - Kho chung ngày 12/03/2025 (0.0).");
    choose(form.warehouse_combo, wh["KHO002"]);
    choose(form.item_combo, item["VT01"]);
    QTest::mouseClick(form.toolbar->save_btn, Qt::LeftButton);
    // About 12,335.76. The message shows 12,336, but the move must carry the exact average, or
    // value and quantity would drift apart over many issues.
    const double average = value / 1234.5;
    expect_prompt("information", "Thành công", "Đã lập phiếu xuất kho PXK2503001 với giá xuất bình quân 12,336/đvt.");
    const auto m = last_move();
    EXPECT_EQ(m->text("voucher_type"), "PXK");
    EXPECT_EQ(m->text("description"), "Xuất kho");
    EXPECT_EQ(m->integer("warehouse_id"), wh["KHO002"]);
    EXPECT_EQ(m->text("lot_no"), "L7");
    EXPECT_DOUBLE_EQ(m->real("unit_cost"), average);
    EXPECT_EQ(last_line()->text("debit_account"), "6422");
    EXPECT_EQ(last_line()->text("credit_account"), "152");

    EXPECT_EQ(form.qty_input->value(), 0.0);
    EXPECT_TRUE(form.lot_no_input->text().isEmpty());
    EXPECT_EQ(current_id(form.item_combo), item["VT01"]);
    // The debit account stays on 6422 after the reset, while the quantity and the lot are cleared.
    EXPECT_EQ(form.debit_account_input->currentIndex(), 2);
    // 1234.5 less the 2 issued, so the line has been read again after the save.
    EXPECT_TRUE(form.balance_label->text().startsWith("Tồn kho hiện tại: 1,232.50"));
}

// ---------------------------------------------------------------- transfer

TEST_F(StockFormsTest, TransferOpensOnTheSamePlaceAndMovesStock) {
    // Received into the warehouse without a shelf, so the goods stand at the blank shelf entry the
    // form opens on.
    inventory::record_import(conn, item["HH01"], "2025-03-01", 1234.5, 10, "331", "N1", "N",
                             {.warehouse_id = wh["KHO001"], .partner_id = testing_support::any_partner(conn)});
    ui::WarehouseTransferTab form(conn);
    form.show();
    EXPECT_EQ(current_id(form.from_warehouse_combo), wh["KHO001"]);
    // Source and target open on the same warehouse, and both on no shelf. The form allows this to
    // be shown and refuses it on saving.
    EXPECT_EQ(current_id(form.to_warehouse_combo), wh["KHO001"]);
    EXPECT_EQ(entries(form.from_shelf_combo), (QStringList{"(Không chọn kệ)", "K01 - Kệ một", "K02 - Kệ hai"}));
    EXPECT_EQ(form.to_shelf_combo->currentIndex(), 0);
    EXPECT_EQ(form.stock_label->text(), "Tồn kho tại vị trí xuất: 1,234.50");

    QTest::mouseClick(form.save_button, Qt::LeftButton);
    expect_prompt("warning", "Thiếu dữ liệu", "Vui lòng chọn hàng hóa, kho xuất/nhập và số lượng.");
    form.qty_input->setValue(4);
    QTest::mouseClick(form.save_button, Qt::LeftButton);
    expect_prompt("warning", "Không thể lập phiếu", "Vị trí nguồn và đích phải khác nhau.");

    // Between two shelves of one warehouse.
    choose(form.to_shelf_combo, shelf_k01);
    form.description_input->setText("   ");
    QTest::mouseClick(form.toolbar->save_btn, Qt::LeftButton);
    expect_prompt("information", "Thành công", "Đã lập phiếu xuất điều chuyển PXDC2503001.");
    // A transfer is one voucher with two moves: by id, the first takes the goods from no shelf and
    // the second puts them on K01.
    const auto moves =
        db::query(conn,
                  "SELECT m.*, v.description FROM inventory_moves m JOIN vouchers v ON v.id=m.voucher_id "
                  "WHERE v.voucher_type='PXDC' ORDER BY m.id");
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_TRUE(moves[0].is_null("shelf_id"));
    EXPECT_EQ(moves[1].integer("shelf_id"), shelf_k01);
    EXPECT_EQ(moves[0].text("description"), "Xuất điều chuyển kho");
    // The whole warehouse still holds it all; the quantity is reset.
    EXPECT_EQ(form.stock_label->text(), "Tồn kho tại vị trí xuất: 1,234.50");
    EXPECT_EQ(form.qty_input->value(), 0.0);

    // A source shelf alone leaves the label; the next item change shows it.
    choose(form.from_shelf_combo, shelf_k01);
    EXPECT_EQ(form.stock_label->text(), "Tồn kho tại vị trí xuất: 1,234.50");
    // More than the 4 units K01 holds, and the target chosen next keeps another account. Both
    // rules are broken, and the account is the one reported first.
    form.qty_input->setValue(5);
    // A warehouse kept for another account takes no goods of 156.
    choose(form.to_warehouse_combo, wh["KHO003"]);
    EXPECT_EQ(form.to_shelf_combo->count(), 1);
    QTest::mouseClick(form.save_button, Qt::LeftButton);
    expect_prompt("warning", "Không thể lập phiếu",
                  "Kho nhập KHO003 - Kho Thành Phẩm giữ hàng của tài khoản 155, còn HH01 - Bút thuộc tài khoản 156: "
                  "không thể điều chuyển vào kho này.");
    // KHO004 has no account and accepts HH01, so the shortage on the source shelf now comes to
    // light.
    choose(form.to_warehouse_combo, wh["KHO004"]);
    QTest::mouseClick(form.save_button, Qt::LeftButton);
    expect_prompt("warning", "Không thể lập phiếu",
                  "Số lượng điều chuyển (5.0) vượt quá tồn kho tại vị trí nguồn ngày " +
                      form.date_input->date().toString("dd/MM/yyyy") + " (4.0).");
    EXPECT_EQ(form.qty_input->value(), 5.0);

    // Another source warehouse: its shelves and items, the item kept when listed.
    choose(form.from_warehouse_combo, wh["KHO004"]);
    EXPECT_EQ(form.from_shelf_combo->count(), 1);
    EXPECT_EQ(current_id(form.item_combo), item["HH01"]);
    EXPECT_EQ(form.stock_label->text(), "Tồn kho tại vị trí xuất: 0.00");
    choose(form.from_warehouse_combo, wh["KHO003"]);
    EXPECT_EQ(form.item_combo->count(), 0);
    EXPECT_TRUE(form.stock_label->text().isEmpty());
}

// A warehouse of an account takes the goods of its sub-accounts, and goods
// coming back where they were: VT10 (1521) into KHO002 (152), and VT01
// (152), which a posting put into KHO001 (156), back from KHO002.
TEST_F(StockFormsTest, TransferIntoAWarehouseOfTheAccountOrBackWhereTheGoodsWere) {
    // VT10 is not in the fixture's map, so its id is looked up here.
    const qint64 vt10 = id_of("items", "VT10");
    inventory::record_import(conn, vt10, "2025-03-01", 4, 1000, "111", "N1", "N", {.warehouse_id = wh["KHO004"]});
    // Posted directly, past the form, to put an item of 152 into a warehouse of 156. Moving it on
    // to KHO002 leaves none in KHO001 but a past there, which is what permits the way back.
    inventory::record_import(conn, item["VT01"], "2025-03-01", 5, 2000, "111", "N2", "N",
                             {.warehouse_id = wh["KHO001"]});
    inventory::warehouse_transfer(conn, item["VT01"], "2025-03-02", 5, wh["KHO001"], wh["KHO002"], "C1", "Chuyển");
    ui::WarehouseTransferTab form(conn);
    form.show();
    // The order matters: choosing the source warehouse reloads the item list, so the item comes
    // after it.
    const auto transfer = [&](const char* from, qint64 what, const char* to, double qty) {
        choose(form.from_warehouse_combo, wh[from]);
        choose(form.item_combo, what);
        choose(form.to_warehouse_combo, wh[to]);
        form.qty_input->setValue(qty);
        QTest::mouseClick(form.save_button, Qt::LeftButton);
    };
    transfer("KHO004", vt10, "KHO002", 4);
    expect_prompt("information", "Thành công", "Đã lập phiếu xuất điều chuyển PXDC2503001.");
    // Refused for any 152 item that had never been in KHO001, as VT02 shows below; VT01 was there
    // before.
    transfer("KHO002", item["VT01"], "KHO001", 3);
    expect_prompt("information", "Thành công", "Đã lập phiếu xuất điều chuyển PXDC2503002.");
    // VT02 was never in KHO001.
    inventory::record_import(conn, item["VT02"], "2025-03-01", 1, 3000, "111", "N3", "N",
                             {.warehouse_id = wh["KHO002"]});
    transfer("KHO002", item["VT02"], "KHO001", 1);
    expect_prompt("warning", "Không thể lập phiếu",
                  "Kho nhập KHO001 - Kho Hàng hóa giữ hàng của tài khoản 156, còn VT02 - Xi măng thuộc tài khoản 152: "
                  "không thể điều chuyển vào kho này.");
    // Asks the stock engine and not the form, so the check does not rest on what the screen shows.
    const auto held = [&](qint64 what, const char* where) {
        return inventory::current_balance(conn, what, {.warehouse_id = wh[where]});
    };
    EXPECT_DOUBLE_EQ(held(vt10, "KHO002").quantity, 4);
    // The value travels with the goods: 4 at 1000 makes 4000, and below 3 at 2000 makes 6000. The
    // transfer neither gains nor loses any.
    EXPECT_DOUBLE_EQ(held(vt10, "KHO002").value, 4000);
    EXPECT_DOUBLE_EQ(held(item["VT01"], "KHO001").quantity, 3);
    EXPECT_DOUBLE_EQ(held(item["VT01"], "KHO001").value, 6000);
    EXPECT_DOUBLE_EQ(held(item["VT01"], "KHO002").quantity, 2);
}

// Goods of another account that a posting naming no place put into a
// warehouse (a sales return of VT01, 152, into the default KHO001, 156) are
// listed there: issued from it, and moved back to the materials' warehouse,
// also on forms built before they came.
TEST_F(StockFormsTest, GoodsOfAnotherAccountHeldInAWarehouseAreListedThere) {
    // Declared before the forms so that it is destroyed after them. They live on the stack, and a
    // parent destroyed first would try to delete them as its children.
    QWidget section;
    ui::ExportTab issue(conn);
    ui::WarehouseTransferTab transfer(conn);
    issue.setParent(&section);
    transfer.setParent(&section);
    section.show();
    const auto listed = [](QComboBox* combo, qint64 what) { return combo->findData(what) >= 0; };
    // Checked before the goods arrive: in a warehouse of 156, VT01 of 152 has no place on the
    // list.
    EXPECT_FALSE(listed(issue.item_combo, item["VT01"]));
    trading_vouchers::sales_return(conn, item["VT01"], 3, 2000, 0, testing_support::any_partner(conn), "2025-03-10",
                                   "TL1", "Khách trả lại");
    // The forms filled their lists when they were built, so they learn of the returned goods
    // through this refresh of the section holding them.
    ui::refresh_catalog_forms(&section, conn);

    choose(issue.warehouse_combo, wh["KHO001"]);
    ASSERT_TRUE(listed(issue.item_combo, item["VT01"]));
    EXPECT_TRUE(listed(issue.item_combo, item["HH01"]));
    EXPECT_FALSE(listed(issue.item_combo, item["VT02"]));  // never there
    choose(issue.item_combo, item["VT01"]);
    // 1 of the 3 returned, which leaves 2 for the transfer.
    issue.qty_input->setValue(1);
    QTest::mouseClick(issue.save_button, Qt::LeftButton);
    EXPECT_EQ(prompts.last()->kind, "information") << prompts.last()->text.toStdString();

    choose(transfer.from_warehouse_combo, wh["KHO001"]);
    ASSERT_TRUE(listed(transfer.item_combo, item["VT01"]));
    choose(transfer.item_combo, item["VT01"]);
    // KHO002 keeps account 152, the item's own, so the transfer is not refused for the account.
    choose(transfer.to_warehouse_combo, wh["KHO002"]);
    transfer.qty_input->setValue(2);
    QTest::mouseClick(transfer.save_button, Qt::LeftButton);
    expect_prompt("information", "Thành công", "Đã lập phiếu xuất điều chuyển PXDC2503001.");
    const auto held = [&](const char* where) {
        return inventory::current_balance(conn, item["VT01"], {.warehouse_id = wh[where]}).quantity;
    };
    // 3 returned, 1 issued and 2 moved leave nothing here and 2 in KHO002.
    EXPECT_DOUBLE_EQ(held("KHO001"), 0);
    EXPECT_DOUBLE_EQ(held("KHO002"), 2);
}

// A derived screen that lists a fixed set of items from the start.
class FixedItemsTransfer : public ui::WarehouseTransferTab {
public:
    // The base is told to hold back its set-up, which is finished here instead. During the base
    // constructor a virtual call would reach the base's own load_items(), and `only` would not be
    // set yet.
    FixedItemsTransfer(db::Connection& conn, qint64 only) : WarehouseTransferTab(conn, Deferred{}), only(only) {
        finish_construction();
    }
    // Replaces the list whatever warehouse is chosen. It has to clear the combo itself, as it runs
    // again when the warehouse changes.
    void load_items() override {
        ++loads;
        item_combo->clear();
        item_combo->addItem("riêng", only);
    }
    qint64 only;
    // Shows that the override was called during construction.
    int loads = 0;
};

TEST_F(StockFormsTest, DerivedTransferScreenUsesItsOwnItemList) {
    FixedItemsTransfer form(conn, item["VT02"]);
    EXPECT_EQ(entries(form.item_combo), QStringList{"riêng"});
    EXPECT_GE(form.loads, 1);
    // KHO002 would normally list VT01 and VT10 as well, so a single entry proves that the override
    // ran and not the base version.
    choose(form.from_warehouse_combo, wh["KHO002"]);
    EXPECT_EQ(entries(form.item_combo), QStringList{"riêng"});
    EXPECT_EQ(current_id(form.item_combo), item["VT02"]);
}

// ---------------------------------------------------------------- first show

// Built with the main window's sections, the screens read no stock until the
// user first opens them; then their lines show it.
TEST_F(StockFormsTest, SectionScreensReadTheStockWhenFirstShown) {
    inventory::record_import(conn, item["HH01"], "2025-03-01", 3, 10, "331", "N1", "N",
                             {.warehouse_id = wh["KHO001"], .partner_id = testing_support::any_partner(conn)});
    // Recorded ahead so that the stocktake screen has a row to load. The count of 2 does not
    // change the book quantity, which is still 3 below.
    inventory::record_stocktake(conn, item["HH01"], "2025-03-02", 2);
    // Declared outside the block, as the screens are shown after the watch and the loading scope
    // have ended.
    std::unique_ptr<ui::ExportTab> issue;
    std::unique_ptr<ui::WarehouseTransferTab> transfer;
    std::unique_ptr<ui::StocktakeTab> count;
    {
        testing_support::StatementWatch watch(conn);
        // Must be in force while the screens are built; it makes them put off their stock reading
        // until they are first shown.
        ui::LoadWhenShownScope when_shown;
        issue = std::make_unique<ui::ExportTab>(conn);
        transfer = std::make_unique<ui::WarehouseTransferTab>(conn);
        count = std::make_unique<ui::StocktakeTab>(conn);
        for (const QString& sql : watch.statements)
            EXPECT_FALSE(sql.contains("inventory_moves") || sql.contains("inventory_counts")) << sql.toStdString();
    }
    // Items and shelves are filled during construction. Just the stock figures wait, so the forms
    // already stand on HH01 before being shown.
    EXPECT_EQ(current_id(issue->item_combo), item["HH01"]);
    EXPECT_EQ(current_id(transfer->item_combo), item["HH01"]);
    // The blank entry, K01 and K02; the hidden K09 is left out.
    EXPECT_EQ(transfer->from_shelf_combo->count(), 3);
    EXPECT_EQ(current_id(count->item_combo), item["HH01"]);

    // The first show triggers the reading that was put off, and the lines below must then be
    // filled without further action.
    issue->show();
    transfer->show();
    count->show();
    // 3 units at 10 make a value of 30 and an average of 10.
    EXPECT_EQ(issue->balance_label->text(), "Tồn kho hiện tại: 3.00    Giá trị: 30    Giá bình quân: 10/đvt");
    EXPECT_EQ(transfer->stock_label->text(), "Tồn kho tại vị trí xuất: 3.00");
    EXPECT_EQ(count->book_qty_label->text(), "Tồn kho sổ sách tại ngày kiểm kê: 3.00");
    EXPECT_EQ(count->table->rowCount(), 1);
    EXPECT_EQ(prompts.count("warning") + prompts.count("critical"), 0);
}

}  // namespace
