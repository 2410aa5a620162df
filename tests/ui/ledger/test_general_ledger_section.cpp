// The section "Kế toán tổng hợp" driven through its widgets: voiding,
// supplementary invoices, the off-balance accounts, the expense allocation
// and debt offsetting.
#include "cash/cash_vouchers.h"
#include "core/app_clock.h"
#include "core/numtext.h"
#include "core/vat_invoices_reading.h"
#include "currency/forex.h"
#include "key_typing.h"
#include "ledger/debt_offset.h"
#include "ledger/voucher_approval.h"
#include "production/production.h"
#include "stock/inventory.h"
#include "support.h"
#include "table_texts.h"
#include "trading/fee_vouchers.h"
#include "trading/trading_vouchers.h"
#include "ui/ledger/debt_offset_tab.h"
#include "ui/ledger/expense_allocation_tab.h"
#include "ui/ledger/general_ledger_extras_tab.h"
#include "ui/ledger/general_ledger_tab.h"
#include "ui/reports/report_loader.h"
#include "ui/shell/screen_factory.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <latch>
#include <memory>
#include <tuple>
#include <utility>

namespace {

using testing_support::button_with_text;
using testing_support::expect_prompt;
using testing_support::row_texts;

// Drives the voiding, supplementary invoice, off-balance, expense allocation and debt offset pages
// through their widgets, then checks both the prompts shown and the rows posted. Most tests lay
// down vouchers first, by raw inserts or through the posting functions, then build a page, wait
// for its loads and click its button. A reply has to be queued in prompts before the click that
// asks for it. The clock stands at 15/01/2026, which gives the default posting date and the 2601
// in new voucher numbers.
class GeneralLedgerSection : public testing_support::DbTest {
protected:
    void SetUp() override { app_clock::set_today(QDate(2026, 1, 15)); }
    // Writes only the voucher's header, by plain SQL, and returns its id. It has no journal lines,
    // partner or VAT record until a test adds them, which lets a test build just the state it
    // needs.
    qint64 voucher(const QString& no, const QString& type, const QString& date, const QString& description = "Gốc") {
        db::exec(conn, "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description) VALUES (?, ?, ?, ?)",
                 {no, date, type, description});
        return db::last_insert_id(conn);
    }
    void line(qint64 v, const QString& debit, const QString& credit, double amount) {
        db::exec(conn,
                 "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?, ?, ?, ?)",
                 {v, debit, credit, amount});
    }
    // Books goods in for the fixture's item at a cost of 1000, so item must be set first, as
    // add_item does. The move is dated 05/01/2026 whatever the date of its voucher.
    void receipt_move(qint64 v, double qty) {
        db::exec(conn,
                 "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, voucher_id, "
                 "warehouse_id) VALUES (?, '2026-01-05', 'IN', ?, 1000, ?, 1)",
                 {item, qty, v});
    }
    static QStringList entries(const QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
        return out;
    }
    // setText alone does not emit editingFinished, the signal a line edit gives when a person
    // leaves it or presses Enter. It is emitted here so that an amount box takes up the text as it
    // would from a user.
    static void type(QLineEdit* edit, const QString& text) {
        edit->setText(text);
        emit edit->editingFinished();
    }
    void add_item() {
        db::exec(conn, "INSERT INTO items (code, name, unit) VALUES ('G', 'Gạo', 'kg')");
        item = db::last_insert_id(conn);
        db::exec(conn, "INSERT INTO warehouses (code, name) VALUES ('K1', 'Kho 1')");
    }
    // Id of the item under test, 0 until add_item or the test itself fills it. receipt_move reads
    // it.
    qint64 item = 0;
    ui::ScriptedPrompts prompts;
};

TEST_F(GeneralLedgerSection, SixPagesAndTheTwoOffBalanceViews) {
    std::unique_ptr<QWidget> section(ui::screens::general_ledger(conn, "Kế toán tổng hợp"));
    // The factory hands back a plain QWidget, so the cast also proves that the section name leads
    // to this screen.
    auto* tab = dynamic_cast<ui::GeneralLedgerTab*>(section.get());
    ASSERT_TRUE(tab);
    QStringList titles;
    for (int i = 0; i < tab->sub_tabs->count(); ++i) titles << tab->sub_tabs->tabText(i);
    EXPECT_EQ(titles, (QStringList{"Phân bổ chi phí bằng tiền", "Bù trừ công nợ", "Hoá đơn huỷ", "Hoá đơn bổ sung",
                                   "Kế toán ngoài bảng", "Vật tư ngoài bảng"}));
    auto* general = dynamic_cast<ui::OffBalanceTab*>(tab->sub_tabs->widget(4));
    auto* material = dynamic_cast<ui::OffBalanceTab*>(tab->sub_tabs->widget(5));
    ASSERT_TRUE(general && material);
    EXPECT_EQ(entries(general->account_combo),
              (QStringList{"001 - Tài sản thuê ngoài", "003 - Hàng hóa nhận bán hộ, nhận ký gửi, ký cược",
                           "004 - Nợ khó đòi đã xử lý", "007 - Ngoại tệ các loại", "009 - Nguồn vốn khấu hao cơ bản"}));
    // Account 002 is on the materials page alone and missing from the five accounts of the general
    // page, so the two views do not overlap. Its table accordingly has a single row.
    EXPECT_EQ(entries(material->account_combo), QStringList{"002 - Vật tư, hàng hóa nhận giữ hộ, nhận gia công"});
    material->reload();
    EXPECT_EQ(material->table->rowCount(), 1);
}

TEST_F(GeneralLedgerSection, VoidPicksARecentVoucherAndRefusesIssuedGoods) {
    ui::VoidInvoiceTab empty(conn);
    ui::finish_loads(&empty);
    // The database has no voucher yet, so the list is empty and the button must stop at a warning.
    button_with_text(&empty, "Lập hóa đơn hủy")->click();
    expect_prompt(prompts, "warning", "Chưa chọn", "Vui lòng chọn chứng từ cần hủy.");

    add_item();
    const qint64 partial = voucher("PNK2601001", "PNK", "2026-01-05", "");
    receipt_move(partial, 10);
    const qint64 issue = voucher("PXK2601001", "PXK", "2026-01-06");
    db::exec(conn,
             "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, voucher_id, "
             "warehouse_id) VALUES (?, '2026-01-06', 'OUT', 0.5, 1000, ?, 1)",
             {item, issue});
    // Has the latest date of the four vouchers, yet is absent from the list expected below: an
    // off-balance voucher is not offered for voiding. The other three come newest first.
    voucher("CTNB2601001", "CTNB", "2026-01-07");
    const qint64 whole = voucher("PNK2601002", "PNK", "2026-01-04", "Nhập gạo");
    receipt_move(whole, 10);
    line(whole, "156", "331", 10000);

    ui::VoidInvoiceTab tab(conn);
    ui::finish_loads(&tab);
    EXPECT_EQ(entries(tab.voucher_combo), (QStringList{"PXK2601001 (06/01/2026) - Gốc", "PNK2601001 (05/01/2026) - ",
                                                       "PNK2601002 (04/01/2026) - Nhập gạo"}));
    // 9.5 left of the 10 received by either receipt: the second receipt
    // alone would be covered, but the first is chosen.
    tab.voucher_combo->setCurrentIndex(1);
    // Removed after the page has read its list. With this receipt the stock would be 19.5 and
    // would cover the 10 units to give back; without it only 10 - 0.5 = 9.5 remain, so the void
    // must be refused on the stock as it is at the click.
    db::exec(conn, "DELETE FROM vouchers WHERE id=?", {whole});
    tab.description_input->setText("  Nhập nhầm ");
    button_with_text(&tab, "Lập hóa đơn hủy")->click();
    expect_prompt(prompts, "warning", "Không thể hủy",
                  "Không thể hủy: hàng đã nhập theo chứng từ này đã bị xuất dùng một phần/toàn bộ (tồn kho hiện không "
                  "đủ để xuất trả lại khi hủy).");
    // A refusal leaves the typed reason exactly as it was, spaces included, so the user need not
    // type it again.
    EXPECT_EQ(tab.description_input->text(), "  Nhập nhầm ");

    // Void the issue first: 10 in stock, then the receipt goes.
    tab.voucher_combo->setCurrentIndex(0);
    // Queued before the click because a void that can go through first asks for confirmation. The
    // refusal above needed no reply.
    prompts.answer(true);
    button_with_text(&tab, "Lập hóa đơn hủy")->click();
    expect_prompt(prompts, "information", "Thành công", "Đã lập hóa đơn hủy HDH2601001.");
    EXPECT_TRUE(tab.description_input->text().isEmpty());
    ui::finish_loads(&tab);
    // The voided issue is still listed at index 0, so the receipt is again at index 1. Its void
    // now passes, because the 0.5 returned by the first void brings the stock back to 10.
    tab.voucher_combo->setCurrentIndex(1);
    tab.description_input->setText("  Nhập nhầm ");
    prompts.answer(true);
    button_with_text(&tab, "Lập hóa đơn hủy")->click();
    expect_prompt(prompts, "information", "Thành công", "Đã lập hóa đơn hủy HDH2601002.");
    // The stored description joins a fixed lead, the voided number and the typed reason, with the
    // spaces around the reason trimmed.
    EXPECT_EQ(db::scalar(conn, "SELECT description FROM vouchers WHERE voucher_no='HDH2601002'").toString(),
              "Hủy chứng từ PNK2601001: Nhập nhầm");
    // The voiding vouchers are never listed; the choice survives a reload.
    ui::finish_loads(&tab);
    button_with_text(&tab, "Tải lại danh sách")->click();
    ui::finish_loads(&tab);
    // Two originals remain, both already voided, and neither HDH2601001 nor HDH2601002 has joined
    // them.
    EXPECT_EQ(tab.voucher_combo->count(), 2);
    EXPECT_EQ(tab.voucher_combo->currentText(), "PNK2601001 (05/01/2026) - ");
}

// A transport of 100,000 typed as 1,000,000 on 5 January, 6 of the 10 units
// sold at the raised average on the 10th, January locked: the void on 5
// February takes out of the 4 units held only their share, and gives back
// from 632 what the sale took, on its own date.
TEST_F(GeneralLedgerSection, VoidOfALaterCostTakesOutOnlyWhatTheGoodsHeldStillHoldOfIt) {
    // Inserted here and not through add_item because the item needs its stock account 156, one of
    // the two accounts whose movement is measured at the end.
    db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES ('G', 'Gạo', 'kg', '156')");
    item = db::last_insert_id(conn);
    const qint64 customer = testing_support::any_partner(conn);
    const qint64 receipt = trading_vouchers::purchase_in_multi(
        conn, {{.item_id = item, .quantity = 10, .unit_price = 100000}}, customer, "2026-01-02", "PNM2601001", "Mua");
    // Goods of 1,000,000 plus this 1,000,000 make the average 200,000 a unit. The sale of 6 then
    // takes 1,200,000 to cost and leaves 4 units at 800,000, so the cost to be voided is split
    // between stock and goods already sold.
    trading_vouchers::allocate_purchase_cost(conn, receipt, 1000000, "111", "2026-01-05", "PCPM2601001", "Vận chuyển");
    trading_vouchers::sales_invoice_multi(conn, {{.item_id = item, .quantity = 6, .unit_price = 300000}}, customer,
                                          "2026-01-10", "HDBH2601001", "Bán");
    // January is closed from here on, so the void cannot be dated beside the voucher it reverses
    // and has to stand in February.
    db::set_locked_until(conn, "2026-01-31");

    ui::VoidInvoiceTab tab(conn);
    ui::finish_loads(&tab);
    const int index = tab.voucher_combo->findText("PCPM2601001 (05/01/2026) - Vận chuyển");
    // findText gives -1 when the entry is missing. Stopping here keeps the test from going on with
    // no voucher chosen.
    ASSERT_GE(index, 0);
    tab.voucher_combo->setCurrentIndex(index);
    tab.date_input->setDate(QDate(2026, 2, 5));
    tab.description_input->setText("Nhập nhầm số tiền");
    // Asked first, naming the voucher, its date and amount: "Không" voids
    // nothing.
    button_with_text(&tab, "Lập hóa đơn hủy")->click();
    // No reply is queued, and an unanswered question counts as "Không". The checks after it show
    // that nothing was posted and the reason is still in its box.
    expect_prompt(prompts, "question", "Xác nhận hủy",
                  "Lập hóa đơn hủy cho chứng từ PCPM2601001 ngày 05/01/2026, tổng tiền định khoản 1,000,000đ?\n\n"
                  "Hệ thống sẽ lập bút toán đảo ngược toàn bộ định khoản của chứng từ này và hoàn trả kho (nếu có), "
                  "ngày hủy 05/02/2026.");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type='HDH'").toInt(), 0);
    EXPECT_EQ(tab.description_input->text(), "Nhập nhầm số tiền");
    prompts.answer(true);
    button_with_text(&tab, "Lập hóa đơn hủy")->click();
    // The number keeps 2601, the month of the pinned clock, although the void itself is dated
    // 05/02/2026.
    expect_prompt(prompts, "information", "Thành công", "Đã lập hóa đơn hủy HDH2601001.");
    const inventory::Balance held = inventory::current_balance(conn, item);
    EXPECT_DOUBLE_EQ(held.quantity, 4);
    // The 4 units held are back at their purchase price, 4 x 100,000. Compared with a tolerance
    // because the value goes through an average.
    EXPECT_NEAR(held.value, 400000, 1e-6);
    // Debits less credits of an account from February on, where only the void has lines. TOTAL
    // gives 0 and not NULL when nothing matches, and ?1 binds the same account in both places.
    const auto net = [&](const char* account) {
        return db::scalar(conn,
                          "SELECT TOTAL(CASE WHEN debit_account=?1 THEN amount END) - TOTAL(CASE WHEN "
                          "credit_account=?1 THEN amount END) FROM journal_lines WHERE line_date >= '2026-02-01'",
                          {QString::fromLatin1(account)})
            .toDouble();
    };
    // The voided 1,000,000 is shared by units: 4 of 10 still held take 400,000 out of stock, and
    // the 6 sold take 600,000 out of cost of sales.
    EXPECT_DOUBLE_EQ(net("156"), -400000);
    EXPECT_DOUBLE_EQ(net("632"), -600000);
}

// A voucher owning a production order's cost cannot be voided: the screen
// says why and what to do, as un-approval does, and writes nothing.
TEST_F(GeneralLedgerSection, VoidOfAnOrderCostIsRefusedWithItsReason) {
    add_item();
    production::create_order(conn, "LSX01", item, 10, "2026-01-02");
    const qint64 order = db::scalar(conn, "SELECT id FROM production_orders").toLongLong();
    // Posts the voucher CPSX2601001 together with a cost record of the order. Reversing the
    // journal lines alone would leave that record behind, which is the reason the refusal gives.
    production::add_order_cost(conn, order, "2026-01-05", 300000, "334", "CPSX2601001", "Nhân công", "labor");

    ui::VoidInvoiceTab tab(conn);
    ui::finish_loads(&tab);
    // It is the only voucher in the books, so the page has it chosen on its own and no selection
    // is made before the click.
    ASSERT_EQ(tab.voucher_combo->currentText(), "CPSX2601001 (05/01/2026) - Nhân công");
    button_with_text(&tab, "Lập hóa đơn hủy")->click();
    expect_prompt(prompts, "warning", "Không thể hủy",
                  "Chứng từ này có chi phí lệnh sản xuất đi kèm mà hóa đơn hủy không đảo ngược được, nên không thể "
                  "hủy. Hãy xóa chứng từ này (Sản xuất - giá thành > Lệnh sản xuất: chọn lệnh LSX01, "
                  "chọn chứng từ ở \"Chứng từ của lệnh đang chọn\" rồi bấm \"Xóa chứng từ đã chọn\"), rồi lập lại "
                  "chứng từ đúng; nếu lệnh LSX01 đã nhập thành phẩm, hãy xóa chứng từ nhập thành phẩm đó trước, ở "
                  "cùng nơi.");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type='HDH'").toInt(), 0);
    // The order still carries its whole cost, so the refusal came before anything was changed.
    EXPECT_DOUBLE_EQ(production::order_total_cost(conn, order), 300000);
}

// A receipt voided with the voucher of its invoice's fees: the fee alone is
// refused naming its receipt; the receipt's void voids both and says so.
TEST_F(GeneralLedgerSection, AReceiptIsVoidedWithItsFeeVoucher) {
    add_item();
    db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES ('NCC9', 'Bình NCC', 'supplier')");
    const qint64 supplier = db::last_insert_id(conn);
    // 10 units at 100,000 with 10 % VAT come to 1,100,000, the amount the confirmation quotes
    // below. The fee's 100,000 is not part of that figure.
    const qint64 receipt =
        trading_vouchers::purchase_in(conn, item, 10, 100000, 10, supplier, "2026-01-05", "PNM2601001", std::nullopt);
    const qint64 fee = voucher_approval::submit_or_post(conn, "PKT", "PKT2601001", "2026-01-05", QString("Phí"),
                                                        supplier, {{"6422", "331", 100000}}, std::nullopt)
                           .voucher_id;
    // This link is what makes the two vouchers one for voiding: the fee cannot go alone, and the
    // receipt takes the fee with it.
    fee_vouchers::link(conn, fee, receipt);

    ui::VoidInvoiceTab tab(conn);
    ui::finish_loads(&tab);
    // Chosen by the id stored in the entry, not by position, so the test does not depend on how
    // two vouchers of the same date are ordered.
    tab.voucher_combo->setCurrentIndex(tab.voucher_combo->findData(fee));
    button_with_text(&tab, "Lập hóa đơn hủy")->click();
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Không thể hủy");
    EXPECT_TRUE(prompts.last()->text.startsWith(
        "Chứng từ này ghi phí của hóa đơn điện tử cùng phiếu nhập PNM2601001, là một chứng từ với phiếu nhập đó"));
    tab.voucher_combo->setCurrentIndex(tab.voucher_combo->findData(receipt));
    // The question names the voucher voided with it.
    button_with_text(&tab, "Lập hóa đơn hủy")->click();
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Xác nhận hủy");
    EXPECT_TRUE(
        prompts.last()->text.startsWith("Lập hóa đơn hủy cho chứng từ PNM2601001 ngày 05/01/2026, tổng tiền "
                                        "định khoản 1,100,000đ (cùng chứng từ đi kèm PKT2601001)?"));
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type='HDH'").toInt(), 0);
    prompts.answer(true);
    button_with_text(&tab, "Lập hóa đơn hủy")->click();
    expect_prompt(prompts, "information", "Thành công",
                  "Đã lập hóa đơn hủy HDH2601001 cùng HDH2601002 hủy chứng từ đi kèm.");
    // The second voiding voucher must point at the fee itself, which shows that each of the two
    // originals has its own reversal.
    EXPECT_EQ(db::scalar(conn, "SELECT voided_voucher_id FROM vouchers WHERE voucher_no = 'HDH2601002'").toLongLong(),
              fee);
}

// A void that would take one half of a debt offset, or a foreign voucher of
// a revalued month, is refused naming what it depends on; nothing is posted.
TEST_F(GeneralLedgerSection, VoidOfAnOffsetHalfOrOfAForeignVoucherUnderItsRevaluationIsRefused) {
    const qint64 customer = testing_support::any_partner(conn);
    db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES ('NCC9', 'Bình NCC', 'supplier')");
    const qint64 supplier = db::last_insert_id(conn);
    const qint64 sale = voucher("BAN01", "PKT", "2025-11-02");
    db::exec(conn, "UPDATE vouchers SET partner_id = ? WHERE id = ?", {customer, sale});
    line(sale, "131", "511", 10000000);
    const qint64 buy = voucher("MUA01", "PKT", "2025-11-02");
    db::exec(conn, "UPDATE vouchers SET partner_id = ? WHERE id = ?", {supplier, buy});
    line(buy, "156", "331", 8000000);
    // Moves 6,000,000, within both the 10,000,000 receivable and the 8,000,000 payable. It posts
    // two vouchers, BT01 and BT01-B, one for each partner, and the first case below tries to void
    // the second of them.
    debt_offset::post_offset(conn, "2025-11-05", "BT01", customer, supplier, 6000000);
    const qint64 usd = voucher("NT01", "PKT", "2025-12-10", "Nhận ngoại tệ");
    line(usd, "1122", "411", 25000000);
    // 1000 at 25,500 makes 25,500,000, against the 25,000,000 booked by NT01. The revaluation was
    // worked out from that balance, so removing NT01 afterwards would leave it without its basis.
    forex::revalue_account(conn, "1122", "USD", "2025-12", 1000, 25500, "2025-12-31", "DGTG01", "Tháng 12");
    // Taken once the setup is complete, so that any voucher a refused void might still post would
    // change the count.
    const int vouchers = db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt();

    ui::VoidInvoiceTab tab(conn);
    ui::finish_loads(&tab);
    const struct {
        const char* entry;
        QString message;
    } cases[] = {
        {"BT01-B (05/11/2025)",
         "Chứng từ này là một nửa của bút toán bù trừ công nợ giữa hai đối tượng, cùng với chứng từ BT01: sửa, bỏ "
         "duyệt hay hủy riêng một nửa sẽ để TK 3388 giữ một khoản không thuộc đối tượng nào. Hãy xóa chứng từ này "
         "(chứng từ BT01 được xóa cùng) rồi lập lại bút toán bù trừ."},
        {"NT01 (10/12/2025)",
         "Chứng từ này ghi vào TK 1122, đã được đánh giá lại tỷ giá kỳ 12/2025 (chứng từ DGTG01): xóa, sửa, bỏ duyệt "
         "hay hủy chứng từ sẽ làm số dư ngoại tệ mà lần đánh giá lại đó đã tính không còn đúng. Hãy xóa chứng từ "
         "đánh giá lại DGTG01 (và các lần đánh giá lại TK 1122 của các kỳ sau, nếu có) trước (Đa tiền tệ > Đánh giá "
         "lại cuối kỳ: chọn TK và một ngày của kỳ rồi bấm \"Xóa đánh giá lại kỳ này\"), sửa chứng từ rồi đánh "
         "giá lại tỷ giá."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        // Matched by the start of the entry, number and date, because the rest of the text depends
        // on the voucher's description.
        const int index = tab.voucher_combo->findText(c.entry, Qt::MatchStartsWith);
        ASSERT_GE(index, 0) << entries(tab.voucher_combo).join(" | ").toStdString();
        tab.voucher_combo->setCurrentIndex(index);
        button_with_text(&tab, "Lập hóa đơn hủy")->click();
        expect_prompt(prompts, "warning", "Không thể hủy", c.message);
        EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(), vouchers);
    }
}

TEST_F(GeneralLedgerSection, SupplementAdjustsTheSaleAtARateOfItsInvoice) {
    const qint64 sale = voucher("HDBH2512001", "HDBH", "2025-12-20");
    db::exec(conn, "UPDATE vouchers SET partner_id=? WHERE id=?", {testing_support::any_partner(conn), sale});
    line(sale, "131", "511", 10000000);
    line(sale, "131", "3331", 1000000);
    // The voucher was written by plain SQL, so its VAT record has to be made from its lines here.
    // The 1,000,000 of tax on 10,000,000 is where the page gets the 10% it offers.
    db::in_transaction(conn, [&] { vat_invoices::record_from_lines(conn, sale); });
    ui::SupplementInvoiceTab tab(conn);
    tab.reload();
    // The original and its rates are filled in by a load. Reading the rate box before it is done
    // would find it without the invoice's rate.
    ui::finish_loads(&tab);
    EXPECT_EQ(tab.rate_combo->currentText(), "10%");
    auto* save = button_with_text(&tab, "Lập hóa đơn bổ sung");
    save->click();
    expect_prompt(prompts, "warning", "Thiếu dữ liệu", "Vui lòng chọn chứng từ gốc và nhập số tiền chênh lệch.");

    // Typed with dots between the thousands, as is usual in Vietnamese, and read as 500000, not as
    // 500.
    type(tab.amount_input, "500.000");
    // The adjusting invoice's own serial, number and date.
    tab.invoice_no_input->setText(" 0000007 ");
    tab.invoice_serial_input->setText("1C26THK");
    tab.invoice_date_input->setDate(QDate(2026, 1, 14));
    // Asked first, naming the original, its date and amount and what is
    // adjusted: "Không" posts nothing and keeps what was typed.
    save->click();
    expect_prompt(prompts, "question", "Xác nhận điều chỉnh",
                  "Lập hóa đơn bổ sung điều chỉnh tăng 500,000đ (thuế suất 10%) cho chứng từ HDBH2512001 ngày "
                  "20/12/2025, tổng tiền định khoản 11,000,000đ?\n\nNgày điều chỉnh 15/01/2026.");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type = 'HDBS'").toInt(), 0);
    EXPECT_EQ(tab.amount_input->value(), 500000);
    EXPECT_EQ(tab.invoice_no_input->text(), " 0000007 ");
    prompts.answer(true);
    save->click();
    expect_prompt(prompts, "information", "Thành công", "Đã lập hóa đơn bổ sung HDBS2601001.");
    ui::finish_loads(&tab);
    EXPECT_EQ(db::scalar(conn,
                         "SELECT invoice_serial || ' ' || invoice_no || ' ' || invoice_date FROM vouchers "
                         "WHERE voucher_no = 'HDBS2601001'")
                  .toString(),
              "1C26THK 0000007 2026-01-14");
    EXPECT_EQ(tab.invoice_no_input->text(), "");
    EXPECT_EQ(tab.invoice_serial_input->text(), "");
    // The first line by id is the one that carries the net amount. The tax of the adjustment is
    // checked separately, through the VAT record.
    const auto l =
        *db::query_one(conn,
                       "SELECT jl.debit_account, jl.credit_account, jl.amount, v.description FROM vouchers v "
                       "JOIN journal_lines jl ON jl.voucher_id = v.id WHERE v.voucher_no='HDBS2601001' ORDER BY jl.id");
    EXPECT_EQ(l.text("debit_account"), "131");
    EXPECT_EQ(l.text("credit_account"), "511");
    EXPECT_EQ(l.real("amount"), 500000);
    // No reason was typed, so the text after the colon is the page's own default.
    EXPECT_EQ(l.text("description"), "Điều chỉnh tăng hóa đơn HDBH2512001: Điều chỉnh hóa đơn");
    // 500,000 at 10 % adds 50,000 of tax, kept as an adjustment tied to the original sale and not
    // merged into the sale's own record.
    EXPECT_EQ(
        db::scalar(conn, "SELECT TOTAL(vat) FROM vat_invoices WHERE kind = 'adjustment' AND related_voucher_id = ?",
                   {sale})
            .toDouble(),
        50000);
    EXPECT_EQ(tab.amount_input->value(), 0);
    // A successful posting clears the amount, so a second click meets the warning for missing data
    // and cannot post the same adjustment twice.
    save->click();
    expect_prompt(prompts, "warning", "Thiếu dữ liệu", "Vui lòng chọn chứng từ gốc và nhập số tiền chênh lệch.");

    // The lock covers the default date of 15/01/2026. The attempt is refused and the typed amount
    // stays, so only the date would need changing.
    db::set_locked_until(conn, "2026-01-31");
    tab.direction_combo->setCurrentIndex(1);
    type(tab.amount_input, "1000");
    save->click();
    expect_prompt(prompts, "warning", "Không thể điều chỉnh", "Ngày 15/01/2026 nằm trong kỳ đã khóa sổ.");
    EXPECT_EQ(tab.amount_input->value(), 1000);
}

// An invoice of rice at 10 % and milk and oil at 8 %: the user chooses a
// decrease of 200,000 at 8 %, with the adjusting invoice's own serial,
// number and reason, then types the original's number into the search box
// to make sure of it and looks at another page; the list read again keeps
// every field as set, and the decrease goes to milk and oil.
TEST_F(GeneralLedgerSection, TheAdjustingInvoiceKeepsItsFieldsWhenItsListIsReadAgain) {
    db::exec(conn,
             "INSERT INTO items (code, name, unit, account_code) VALUES ('GAO', 'Gạo', 'kg', '156'), "
             "('SUA', 'Sữa', 'hộp', '156'), ('DAU', 'Dầu ăn', 'chai', '156')");
    const auto item_id = [&](const char* code) {
        return db::scalar(conn, "SELECT id FROM items WHERE code = ?", {QString(code)}).toLongLong();
    };
    const qint64 partner = testing_support::any_partner(conn);
    std::vector<trading_vouchers::TradingLine> lines;
    // With 10 units each, rice comes to 1,000,000 at 10 %, milk to 510,000 and oil to 290,000 at 8
    // %. The goods at 8 % thus total 800,000, the base over which the decrease is shared.
    for (const auto& [code, price, rate] :
         {std::tuple{"GAO", 100000.0, 10.0}, {"SUA", 51000.0, 8.0}, {"DAU", 29000.0, 8.0}})
        lines.push_back({.item_id = item_id(code), .quantity = 10, .unit_price = price, .vat_rate = rate});
    // The same lines are bought before they are sold, so the sale has stock to draw on.
    trading_vouchers::purchase_in_multi(conn, lines, partner, "2025-12-01", "PNM2512001", QString());
    const qint64 sale =
        trading_vouchers::sales_invoice_multi(conn, lines, partner, "2025-12-20", "HDBH2612001", QString(), "131", {});

    ui::WrapTabWidget tabs;
    // addTab makes the tab widget the parent of both pages, so they are deleted with it and need
    // no delete here.
    auto* tab = new ui::SupplementInvoiceTab(conn);
    auto* other = new QWidget;
    tabs.addTab(tab, "Hóa đơn bổ sung");
    tabs.addTab(other, "Khác");
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    ui::finish_loads(tab);
    tab->voucher_combo->setCurrentIndex(tab->voucher_combo->findData(sale));
    // The two rates of the invoice are offered in this order, so index 1 is 8%. A reload that
    // filled the box afresh would fall back to 10%, which as_set would catch.
    ASSERT_EQ(entries(tab->rate_combo), QStringList({"10%", "8%"}));
    tab->direction_combo->setCurrentIndex(1);
    tab->rate_combo->setCurrentIndex(1);
    type(tab->amount_input, "200.000");
    tab->invoice_serial_input->setText("1C26THK");
    tab->invoice_no_input->setText("0000031");
    tab->description_input->setText("Giảm giá sữa và dầu");
    // Run after each of the two ways of reading the list again, a search for the original's own
    // number and a change of page, so both are held to the same set of fields.
    const auto as_set = [&] {
        EXPECT_EQ(tab->voucher_combo->currentData().toLongLong(), sale);
        EXPECT_EQ(tab->direction_combo->currentText(), "Điều chỉnh giảm");
        EXPECT_EQ(tab->rate_combo->currentText(), "8%");
        EXPECT_EQ(tab->amount_input->value(), 200000);
        EXPECT_EQ(tab->invoice_serial_input->text(), "1C26THK");
        EXPECT_EQ(tab->invoice_no_input->text(), "0000031");
        EXPECT_EQ(tab->description_input->text(), "Giảm giá sữa và dầu");
    };
    tab->picker->search_input->setText("HDBH2612001");
    QTest::keyClick(tab->picker->search_input, Qt::Key_Return);
    tab->picker->finish_load();
    // Lets events still queued by the load run, so a late reset of a field would happen before the
    // check and not after it.
    QCoreApplication::processEvents();
    as_set();
    tabs.setCurrentWidget(other);
    tabs.setCurrentWidget(tab);
    tab->picker->finish_load();
    QCoreApplication::processEvents();
    as_set();

    prompts.answer(true);
    button_with_text(tab, "Lập hóa đơn bổ sung")->click();
    expect_prompt(prompts, "information", "Thành công", "Đã lập hóa đơn bổ sung HDBS2601001.");
    QStringList posted;
    for (const db::Row& r : db::query(conn,
                                      "SELECT jl.debit_account, jl.credit_account, jl.amount FROM journal_lines jl "
                                      "JOIN vouchers v ON v.id = jl.voucher_id WHERE v.voucher_no = 'HDBS2601001' "
                                      "ORDER BY jl.id"))
        posted << QString("%1/%2 %3")
                      .arg(r.text("debit_account"), r.text("credit_account"))
                      .arg(r.real("amount"), 0, 'f', 0);
    // The decrease turns the sale's accounts round and is shared by value: 200,000 x 510 / 800 =
    // 127,500 for milk and 72,500 for oil. Tax is 8 % of 200,000 = 16,000. Rice, at 10 %, gets no
    // line.
    EXPECT_EQ(posted, QStringList({"511/131 127500", "511/131 72500", "3331/131 16000"}));
}

// Cash out of the fund by an adjustment or a void: a receipt of 5,000,000 on
// 1/12, a cash sale of 11,000,000 on 20/12, 15,400,000 paid out on 22/12, a
// voucher of 5/1 taking 1,000,000 in and paying 300,000 out. On 15/1 the
// fund holds 1,300,000. A decrease of
// 2,000,000 at 10 % takes 2,200,000 out and is asked about after the
// adjustment's own question; one of 500,000 is not. The void of the 5/1
// voucher takes out 700,000 net, covered by the 750,000 left (its 1,000,000
// alone would not be); the void of the receipt is asked about.
TEST_F(GeneralLedgerSection, AnAdjustmentOrAVoidTakingCashOutOfTheFundAsksAsTheCashFormsAsk) {
    const qint64 sale = voucher("HDBH2512001", "HDBH", "2025-12-20", "Bán lẻ");
    line(sale, "1111", "511", 10000000);
    line(sale, "1111", "3331", 1000000);
    db::in_transaction(conn, [&] { vat_invoices::record_from_lines(conn, sale); });
    line(voucher("PC2512001", "PC", "2025-12-22", "Chi"), "6422", "1111", 15400000);
    // Holds cash both in and out, so its void must be judged on the net: 1,000,000 goes out,
    // 300,000 comes back, 700,000 leaves the fund.
    const qint64 mixed = voucher("PKT2601001", "PKT", "2026-01-05", "Thu chi");
    line(mixed, "1111", "711", 1000000);
    line(mixed, "6422", "1111", 300000);
    const qint64 receipt = voucher("PT2601001", "PT", "2025-12-01", "Thu");
    line(receipt, "1111", "711", 5000000);
    const auto count = [&](const char* type) {
        return db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type = ?", {QString(type)}).toInt();
    };
    // Builds the expected question from the balance left and the amount going out; the shortfall
    // is their difference. For 1,300,000 and 2,200,000 it is 900,000.
    const auto fund_question = [](qint64 left, qint64 out) {
        return QString(
                   "Quỹ tiền mặt (TK 1111) ngày 15/01/2026 chỉ còn %1đ, phiếu này chi %2đ: sau phiếu, số dư sẽ ÂM "
                   "%3đ.\n\nHãy kiểm tra lại số tiền và ngày chứng từ. Bạn vẫn muốn lưu phiếu này?")
            .arg(numtext::money(left), numtext::money(out), numtext::money(out - left));
    };

    ui::SupplementInvoiceTab adjust(conn);
    ui::finish_loads(&adjust);
    adjust.voucher_combo->setCurrentIndex(adjust.voucher_combo->findData(sale));
    adjust.direction_combo->setCurrentIndex(1);
    type(adjust.amount_input, "2.000.000");
    // Replies are used in the order they are queued, so the first must be for the confirmation and
    // the second for the cash question that follows it.
    prompts.answer(true);   // "Xác nhận điều chỉnh"
    prompts.answer(false);  // "Quỹ không đủ tiền"
    button_with_text(&adjust, "Lập hóa đơn bổ sung")->click();
    expect_prompt(prompts, "question", "Quỹ không đủ tiền", fund_question(1300000, 2200000));
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[0].title, "Xác nhận điều chỉnh");
    EXPECT_EQ(count("HDBS"), 0);
    // Declining the second question keeps the amount and direction, just as declining the first
    // would, and posts nothing.
    EXPECT_EQ(adjust.amount_input->value(), 2000000);
    EXPECT_EQ(adjust.direction_combo->currentIndex(), 1);

    // Empties the record of prompts so that the count of questions below covers this attempt
    // alone.
    prompts.clear();
    type(adjust.amount_input, "500.000");
    prompts.answer(true);
    button_with_text(&adjust, "Lập hóa đơn bổ sung")->click();
    expect_prompt(prompts, "information", "Thành công", "Đã lập hóa đơn bổ sung HDBS2601001.");
    // One question means that only the confirmation was asked: 550,000 with tax is within the
    // 1,300,000 held, so there is no cash question.
    EXPECT_EQ(prompts.count("question"), 1);
    EXPECT_DOUBLE_EQ(db::scalar(conn,
                                "SELECT TOTAL(amount) FROM journal_lines jl JOIN vouchers v ON v.id = "
                                "jl.voucher_id WHERE v.voucher_type = 'HDBS' AND jl.credit_account = '1111'")
                         .toDouble(),
                     550000);

    ui::VoidInvoiceTab void_tab(conn);
    ui::finish_loads(&void_tab);
    prompts.clear();
    void_tab.voucher_combo->setCurrentIndex(void_tab.voucher_combo->findData(mixed));
    prompts.answer(true);  // "Xác nhận hủy"
    button_with_text(&void_tab, "Lập hóa đơn hủy")->click();
    expect_prompt(prompts, "information", "Thành công", "Đã lập hóa đơn hủy HDH2601001.");
    // Again only the confirmation. The fund held 750,000 and 700,000 net goes out, which leaves
    // the 50,000 quoted in the next cash question.
    EXPECT_EQ(prompts.count("question"), 1);

    ui::finish_loads(&void_tab);
    prompts.clear();
    void_tab.voucher_combo->setCurrentIndex(void_tab.voucher_combo->findData(receipt));
    void_tab.description_input->setText("Thu nhầm");
    prompts.answer(true);
    prompts.answer(false);
    button_with_text(&void_tab, "Lập hóa đơn hủy")->click();
    expect_prompt(prompts, "question", "Quỹ không đủ tiền", fund_question(50000, 5000000));
    EXPECT_EQ(count("HDH"), 1);
    EXPECT_EQ(void_tab.description_input->text(), "Thu nhầm");
    // Two yeses this time: the cash question is a warning that the user may override, not a bar.
    prompts.answer(true);
    prompts.answer(true);
    button_with_text(&void_tab, "Lập hóa đơn hủy")->click();
    expect_prompt(prompts, "information", "Thành công", "Đã lập hóa đơn hủy HDH2601002.");
    // 50,000 less the voided receipt of 5,000,000. The fund really does go below zero once the
    // user insists.
    EXPECT_DOUBLE_EQ(cash_vouchers::fund_balance_on(conn, "1111", "2026-01-15"), -4950000);
}

// The original of an adjusting invoice is found among every voucher of the
// books, not only the newest few: last month's sale of a busy month by its
// number, its partner (letter case and accents as typed) or its date; and a
// voucher posted since the page was built is listed when it is shown again.
TEST_F(GeneralLedgerSection, TheOriginalIsSearchedByNumberPartnerAndDateOverTheWholeBooks) {
    db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES ('KH07', 'Tạp hóa Minh', 'customer')");
    const qint64 minh = db::last_insert_id(conn);
    const qint64 sale = voucher("HDBH2512007", "HDBH", "2025-12-20", "Bán hàng");
    db::exec(conn, "UPDATE vouchers SET partner_id=?, invoice_no='0000123' WHERE id=?", {minh, sale});
    line(sale, "131", "511", 10000000);
    line(sale, "131", "3331", 1000000);
    db::in_transaction(conn, [&] { vat_invoices::record_from_lines(conn, sale); });
    // Sixty newer vouchers, PC2601001 to PC2601060, push the December sale beyond the 50 that the
    // list shows by default, so only a search can reach it.
    for (int i = 1; i <= 60; ++i)
        voucher(QStringLiteral("PC2601%1").arg(i, 3, 10, QLatin1Char('0')), "PC", "2026-01-10");

    ui::SupplementInvoiceTab tab(conn);
    // Shown and exposed because later steps depend on a real window: typing into the focused
    // search box, and reading the list again when the page reappears.
    tab.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    ui::finish_loads(&tab);
    EXPECT_EQ(tab.voucher_combo->count(), 50);  // the newest, as many as the setting lists
    EXPECT_EQ(tab.voucher_combo->findData(sale), -1);
    const QString shown = "HDBH2512007 (20/12/2025) - Tạp hóa Minh - Bán hàng";
    // In turn: voucher number in lower case, invoice number, partner name in mixed case, partner
    // code, then the date in full, without its year and in the stored form. Each must lead to this
    // one sale.
    for (const char* typed : {"hdbh2512007", "0000123", "tạp hóa MINH", "kh07", "20/12/2025", "20/12", "2025-12-20"}) {
        SCOPED_TRACE(typed);
        tab.picker->search_input->setText(QString::fromUtf8(typed));
        // Starts the search at once instead of waiting for a pause in typing; finish_load then
        // waits for its result.
        tab.picker->reload();
        tab.picker->finish_load();
        ASSERT_EQ(tab.voucher_combo->count(), 1);
        EXPECT_EQ(tab.voucher_combo->currentText(), shown);
        EXPECT_EQ(tab.voucher_combo->currentData().toLongLong(), sale);
    }
    // Typed as a person types, the list follows once the typing pauses.
    tab.picker->search_input->clear();
    tab.picker->reload();
    tab.picker->finish_load();
    tab.picker->search_input->setFocus();
    testing_support::keys(tab.picker->search_input, "Minh");
    // Nothing calls reload here, so the list can shrink to one entry only if the search starts by
    // itself. qWaitFor keeps events running meanwhile, without which the pause would never be
    // noticed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.voucher_combo->count() == 1; }));
    EXPECT_EQ(tab.voucher_combo->currentData().toLongLong(), sale);
    // The rate box has followed the voucher that the search brought in, so the adjustment below
    // can be posted without picking anything by hand.
    EXPECT_EQ(tab.rate_combo->currentText(), "10%");

    type(tab.amount_input, "100.000");
    prompts.answer(true);
    button_with_text(&tab, "Lập hóa đơn bổ sung")->click();
    expect_prompt(prompts, "information", "Thành công", "Đã lập hóa đơn bổ sung HDBS2601001.");
    EXPECT_EQ(db::scalar(conn, "SELECT adjusted_voucher_id FROM vouchers WHERE voucher_no='HDBS2601001'").toLongLong(),
              sale);

    // Not stale: a sale posted elsewhere meanwhile is listed once the page is
    // shown again.
    tab.picker->search_input->clear();
    tab.picker->reload();
    tab.picker->finish_load();
    const qint64 later = voucher("HDBH2601099", "HDBH", "2026-01-15", "Bán sau");
    // The sale was added behind the page's back and is not in the list yet; this makes the check
    // after the page is shown again meaningful.
    EXPECT_EQ(tab.voucher_combo->findData(later), -1);
    tab.hide();
    tab.show();
    tab.picker->finish_load();
    // Index 0, because the list runs from the newest voucher down.
    EXPECT_EQ(tab.voucher_combo->findData(later), 0);
}

// The search runs on a worker. A result that comes in after a newer text was
// asked for is never shown; while the list of the text typed is on its way
// the old one stays, its pick kept and marked as searching, and neither a
// void nor an adjusting invoice is posted against it: only against a voucher
// that the text typed found.
TEST_F(GeneralLedgerSection, AStaleSearchNeverReplacesANewerOneNorIsPostedAgainst) {
    const auto sale = [&](const QString& partner_code, const QString& partner, const QString& no, const QString& date) {
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES (?, ?, 'customer')",
                 {partner_code, partner});
        const qint64 id = voucher(no, "HDBH", date, "Bán hàng");
        db::exec(conn, "UPDATE vouchers SET partner_id=? WHERE id=?", {db::last_insert_id(conn), id});
        line(id, "131", "511", 10000000);
        line(id, "131", "3331", 1000000);
        db::in_transaction(conn, [&] { vat_invoices::record_from_lines(conn, id); });
        return id;
    };
    const qint64 minh = sale("KH07", "Tạp hóa Minh", "HDBH2512007", "2025-12-20");
    const qint64 lan = sale("KH08", "Cửa hàng Lan", "HDBH2601002", "2026-01-02");
    const auto posted = [&](const char* type) {
        return db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type=?", {type}).toInt();
    };
    const auto search = [](ui::OriginalVoucherPicker* picker, const QString& text) {
        picker->search_input->setText(text);
        QTest::keyClick(picker->search_input, Qt::Key_Return);
    };

    ui::SupplementInvoiceTab tab(conn);
    ui::finish_loads(&tab);
    ASSERT_EQ(tab.voucher_combo->count(), 2);
    tab.voucher_combo->setCurrentIndex(tab.voucher_combo->findData(minh));
    search(tab.picker, "hdbh");  // finds both: the pick stays
    tab.picker->finish_load();
    // chosen() gives an id only when the list answers the text now in the search box. Here the
    // search is done and the earlier pick is among its results.
    EXPECT_EQ(tab.picker->chosen(), minh);
    // isHidden is asked because the page itself is never shown in this test, so isVisible would be
    // false for the label in either state.
    EXPECT_TRUE(tab.picker->searching_label->isHidden());

    // The search for "lan" is held back once it has read its list.
    auto read = std::make_shared<std::latch>(1);
    auto go = std::make_shared<std::latch>(1);
    // Releases the held worker once, by call or, failing that, on leaving the test. The flag
    // matters because a latch of 1 must not be counted down twice. The destructor matters because
    // a failed ASSERT returns early and would leave the worker waiting for good; being declared
    // after tab, it runs before tab is destroyed.
    struct Opener {
        std::shared_ptr<std::latch> go;
        bool open = false;
        void operator()() {
            if (!std::exchange(open, true)) go->count_down();
        }
        ~Opener() { (*this)(); }
    } opener{go};
    const ui::OriginalVoucherPicker::Find real = tab.picker->find;
    // Does the real search first and only then holds back the result for "lan". The rows are
    // therefore already out of date when they are released. Other texts pass straight through.
    tab.picker->find = [real, read, go](db::Connection& c, const QString& text, int limit) {
        std::vector<db::Row> rows = real(c, text, limit);
        if (text == "lan") {
            read->count_down();
            go->wait();
        }
        return rows;
    };
    // Looking at the final list alone would miss a stale one that was shown for a moment, so
    // entries are recorded as they are inserted into the combo's model.
    QStringList listed;  // every entry the combo ever took from here on
    QObject::connect(tab.voucher_combo->model(), &QAbstractItemModel::rowsInserted, &tab,
                     [&](const QModelIndex&, int first, int last) {
                         for (int i = first; i <= last; ++i) listed << tab.voucher_combo->itemText(i);
                     });
    search(tab.picker, "lan");
    // Waits until the worker has read its rows, so the checks below run with a search that is
    // surely under way and not yet shown.
    read->wait();
    // The list of "hdbh" stays with its pick, marked as searching; a save
    // against it is refused and posts nothing.
    EXPECT_FALSE(tab.picker->searching_label->isHidden());
    EXPECT_EQ(tab.voucher_combo->count(), 2);
    EXPECT_EQ(tab.voucher_combo->currentData().toLongLong(), minh);
    // The combo still displays the old pick, but chosen() gives nothing while the list does not
    // match the text. That is what a save must go by.
    EXPECT_EQ(tab.picker->chosen(), std::nullopt);
    // Filled in so that the refusal can only come from the unfinished search and not from a
    // missing amount.
    type(tab.amount_input, "100.000");
    button_with_text(&tab, "Lập hóa đơn bổ sung")->click();
    expect_prompt(prompts, "warning", "Đang tìm chứng từ",
                  "Danh sách chứng từ chưa tìm xong theo ô tìm kiếm. Vui lòng chờ danh sách hiện ra, kiểm tra chứng "
                  "từ đã chọn rồi bấm lại.");
    EXPECT_EQ(posted("HDBS"), 0);

    // The user types on: the list "lan" read meanwhile never shows.
    opener();
    search(tab.picker, "minh");
    ui::finish_loads(&tab);
    QCoreApplication::processEvents();  // whatever the older search had posted
    EXPECT_EQ(entries(tab.voucher_combo), QStringList{"HDBH2512007 (20/12/2025) - Tạp hóa Minh - Bán hàng"});
    // The entries inserted since the recording began are exactly those now shown, so the list for
    // "lan" was never put in, not even briefly.
    EXPECT_EQ(listed, entries(tab.voucher_combo));
    EXPECT_TRUE(tab.picker->searching_label->isHidden());
    prompts.answer(true);
    button_with_text(&tab, "Lập hóa đơn bổ sung")->click();
    expect_prompt(prompts, "information", "Thành công", "Đã lập hóa đơn bổ sung HDBS2601001.");
    EXPECT_EQ(db::scalar(conn, "SELECT adjusted_voucher_id FROM vouchers WHERE voucher_type='HDBS'").toLongLong(),
              minh);
    ui::finish_loads(&tab);

    // A text typed whose search has not begun (the typing not yet paused)
    // refuses a void as well; once its list is in, what it found is chosen.
    ui::VoidInvoiceTab void_tab(conn);
    ui::finish_loads(&void_tab);
    void_tab.voucher_combo->setCurrentIndex(void_tab.voucher_combo->findData(minh));
    void_tab.picker->search_input->setFocus();
    testing_support::keys(void_tab.picker->search_input, "lan");
    EXPECT_FALSE(void_tab.picker->searching_label->isHidden());
    button_with_text(&void_tab, "Lập hóa đơn hủy")->click();
    expect_prompt(prompts, "warning", "Đang tìm chứng từ",
                  "Danh sách chứng từ chưa tìm xong theo ô tìm kiếm. Vui lòng chờ danh sách hiện ra, kiểm tra chứng "
                  "từ đã chọn rồi bấm lại.");
    EXPECT_EQ(posted("HDH"), 0);
    // Goes on only when the typed text has been searched and its result chosen. The pick then
    // moves from the earlier voucher to the one found, which is the one that gets voided.
    ASSERT_TRUE(QTest::qWaitFor([&] { return void_tab.picker->chosen().has_value(); }));
    ui::finish_loads(&void_tab);
    EXPECT_EQ(void_tab.picker->chosen(), lan);
    prompts.answer(true);
    button_with_text(&void_tab, "Lập hóa đơn hủy")->click();
    expect_prompt(prompts, "information", "Thành công", "Đã lập hóa đơn hủy HDH2601001.");
    EXPECT_EQ(db::scalar(conn, "SELECT voided_voucher_id FROM vouchers WHERE voucher_type='HDH'").toLongLong(), lan);
    ui::finish_loads(&void_tab);
}

TEST_F(GeneralLedgerSection, OffBalanceEntriesShowTheirBalance) {
    ui::OffBalanceTab tab(conn);
    // Built without a choice of accounts, the page lists all six, 001 to 004, 007 and 009 with 002
    // among them, so 003 is at index 2 in both the combo and the table.
    EXPECT_EQ(tab.table->rowCount(), 6);
    auto* save = button_with_text(&tab, "Lập chứng từ ngoài bảng");
    tab.account_combo->setCurrentIndex(2);  // 003
    type(tab.amount_input, "1,500,000");
    save->click();
    expect_prompt(prompts, "information", "Thành công", "Đã lập chứng từ ngoài bảng CTNB2601001.");
    EXPECT_EQ(row_texts(tab.table, 2), (QStringList{"003 - Hàng hóa nhận bán hộ, nhận ký gửi, ký cược", "1,500,000"}));
    EXPECT_EQ(db::scalar(conn, "SELECT description FROM off_balance_entries").toString(), "Chứng từ ngoài bảng");
    // The first posting cleared the amount, so clicking again finds nothing to post.
    save->click();
    expect_prompt(prompts, "warning", "Thiếu dữ liệu", "Vui lòng nhập số tiền.");

    tab.direction_combo->setCurrentIndex(1);
    // One dong more than the balance of 1,500,000, the smallest whole amount that must be refused.
    // The table then still shows the old balance.
    type(tab.amount_input, "1,500,001");
    save->click();
    expect_prompt(prompts, "warning", "Không thể lập", "Số dư TK 003 hiện chỉ có 1,500,000, không đủ để ghi giảm.");
    EXPECT_EQ(row_texts(tab.table, 2).at(1), "1,500,000");
}

TEST_F(GeneralLedgerSection, ExpenseAllocationSpreadsWholeDong) {
    db::exec(conn,
             "INSERT INTO departments (code, name) VALUES ('BP1', 'Bán hàng'), ('BP2', 'Kho'), ('BP3', 'Văn phòng')");
    db::exec(conn, "INSERT INTO cost_items (code, name) VALUES ('KM1', 'Điện nước')");
    const qint64 supplier = testing_support::any_partner(conn);
    ui::ExpenseAllocationTab tab(conn);
    ASSERT_EQ(tab.table->rowCount(), 3);
    // The weight of a department is a spin box set into column 1 of its row, while its share is
    // plain text in column 2.
    const auto weight = [&](int row) { return qobject_cast<QDoubleSpinBox*>(tab.table->cellWidget(row, 1)); };
    const auto shares = [&] {
        QStringList out;
        for (int r = 0; r < tab.table->rowCount(); ++r) out << tab.table->item(r, 2)->text();
        return out;
    };
    auto* save = button_with_text(&tab, "Lập phiếu phân bổ chi phí");
    save->click();
    expect_prompt(prompts, "warning", "Thiếu dữ liệu", "Vui lòng nhập tổng số tiền cần phân bổ.");
    type(tab.amount_input, "100000");
    save->click();
    expect_prompt(prompts, "warning", "Thiếu dữ liệu", "Vui lòng nhập hệ số/tỷ lệ cho ít nhất một bộ phận.");

    for (int r = 0; r < 3; ++r) weight(r)->setValue(1);
    // 100,000 over three equal weights is 33,333.33 each. Shares are whole dong, and the last row
    // takes the remainder, so the three add up to exactly 100,000.
    EXPECT_EQ(shares(), (QStringList{"33,333", "33,333", "33,334"}));

    // Percentages must make 100 within a hundredth.
    tab.method_combo->setCurrentIndex(1);
    EXPECT_EQ(tab.table->horizontalHeaderItem(1)->text(), "Tỷ lệ (%)");
    // Three times 33.33 is 99.99, which is not accepted as 100 %.
    for (int r = 0; r < 3; ++r) weight(r)->setValue(33.33);
    save->click();
    expect_prompt(prompts, "warning", "Tỷ lệ không hợp lệ", "Tổng tỷ lệ % của các bộ phận phải bằng 100%.");
    // A department at 0 % stays in the table but gets no journal line. The other two take 60,000
    // and 40,000 of the 100,000.
    weight(1)->setValue(0);
    weight(0)->setValue(60);
    weight(2)->setValue(40);
    tab.cost_item_input->setCurrentIndex(1);
    // Credited to the payable, the allocation names its supplier.
    EXPECT_FALSE(tab.partner.row->isHidden());
    save->click();
    expect_prompt(prompts, "warning", "Không thể phân bổ",
                  "Tài khoản 331 theo dõi công nợ theo từng đối tượng: hãy chọn đối tượng cho chứng từ.");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(), 0);
    tab.partner.combo->setCurrentIndex(tab.partner.combo->findData(supplier));
    save->click();
    expect_prompt(prompts, "information", "Thành công", "Đã lập phiếu phân bổ chi phí PBCP2601001.");
    EXPECT_EQ(db::scalar(conn, "SELECT partner_id FROM vouchers").toLongLong(), supplier);
    const auto lines = db::query(conn,
                                 "SELECT amount, department, cost_item, note, debit_account, credit_account "
                                 "FROM journal_lines ORDER BY id");
    ASSERT_EQ(lines.size(), 2u);  // no line of 0
    EXPECT_EQ(lines[0].real("amount") + lines[1].real("amount"), 100000);
    EXPECT_EQ(lines[0].real("amount"), 60000);
    EXPECT_EQ(lines[1].text("department"), "Văn phòng");
    EXPECT_EQ(lines[1].text("cost_item"), "Điện nước");
    EXPECT_EQ(lines[1].text("note"), "Phân bổ chi phí - Văn phòng");
    EXPECT_EQ(lines[0].text("debit_account"), "6421");
    EXPECT_EQ(lines[0].text("credit_account"), "331");
    // Reset: total, description and weights; the choices stay.
    EXPECT_EQ(tab.amount_input->value(), 0);
    EXPECT_EQ(weight(0)->value(), 0);
    // The method stays on percentages for the next allocation, which is why the locked-period
    // check below first sets it back to weights.
    EXPECT_EQ(tab.method_combo->currentIndex(), 1);

    db::set_locked_until(conn, "2026-01-31");
    tab.method_combo->setCurrentIndex(0);
    type(tab.amount_input, "10");
    weight(0)->setValue(1);
    save->click();
    expect_prompt(prompts, "warning", "Không thể phân bổ", "Ngày 15/01/2026 nằm trong kỳ đã khóa sổ.");
    EXPECT_EQ(tab.amount_input->value(), 10);
}

TEST_F(GeneralLedgerSection, DebtOffsetPostsARowAndAManualPair) {
    const auto partner = [&](const QString& code, const QString& name, const QVariant& tax, const QString& type) {
        db::exec(conn, "INSERT INTO partners (code, name, tax_code, partner_type) VALUES (?, ?, ?, ?)",
                 {code, name, tax, type});
        return db::last_insert_id(conn);
    };
    // Posts a one-line voucher for a partner, enough to give it a balance on 131 or 331. The
    // number 'X' lies outside the PKT26 series, so these vouchers do not disturb the numbers
    // expected later.
    const auto posted = [&](qint64 p, const QString& debit, const QString& credit, double amount) {
        db::exec(conn,
                 "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, partner_id) "
                 "VALUES ('X', '2026-01-02', 'PKT', ?)",
                 {p});
        line(db::last_insert_id(conn), debit, credit, amount);
    };
    const qint64 both = partner("KH1", "An Khang", "0101", "customer");
    posted(both, "131", "511", 1000000);
    posted(both, "156", "331", 400000);
    // These two partners have a balance on one side only, so neither can be offset against itself
    // and neither appears in the list. They serve the manual pair below.
    const qint64 customer = partner("KH2", "Bình", QVariant(), "customer");
    const qint64 supplier = partner("NCC1", "Bình NCC", QVariant(), "supplier");
    posted(customer, "131", "511", 300000);
    posted(supplier, "156", "331", 800000);

    ui::DebtOffsetTab tab(conn);
    // The list is read on the loader's worker, then shown.
    ASSERT_TRUE(tab.is_loading());
    EXPECT_EQ(tab.table->rowCount(), 0);
    tab.finish_load();
    ASSERT_EQ(tab.table->rowCount(), 1);
    // The last column is the lower of the two balances, min(1,000,000, 400,000) = 400,000, and is
    // the amount the voucher for this row will carry.
    EXPECT_EQ(row_texts(tab.table, 0), (QStringList{"An Khang", "0101", "1,000,000", "400,000", "400,000"}));
    button_with_text(&tab, "Lập phiếu bù trừ cho dòng đang chọn")->click();
    expect_prompt(prompts, "warning", "Chưa chọn dòng", "Chọn 1 đối tác trong danh sách để lập phiếu bù trừ.");
    tab.table->setCurrentCell(0, 0);
    button_with_text(&tab, "Lập phiếu bù trừ cho dòng đang chọn")->click();
    expect_prompt(prompts, "information", "Đã lập phiếu", "Đã lập phiếu PKT2601001 bù trừ 400,000đ cho 'An Khang'.");
    tab.finish_load();
    // The payable is now 0, so there is nothing more to offset and the partner leaves the list,
    // though 600,000 is still receivable.
    EXPECT_EQ(tab.table->rowCount(), 0);

    button_with_text(&tab, "Lập phiếu bù trừ thủ công")->click();
    expect_prompt(prompts, "warning", "Thiếu dữ liệu", "Vui lòng chọn cả 2 đối tác (bên Phải thu và bên Phải trả).");
    tab.manual_receivable_combo->setCurrentIndex(tab.manual_receivable_combo->findData(customer));
    // With one side chosen there is no maximum to work out, so the label keeps asking for both.
    EXPECT_EQ(tab.manual_balance_label->text(), "Chọn 2 đối tác để xem số dư.");
    tab.manual_payable_combo->setCurrentIndex(tab.manual_payable_combo->findData(supplier));
    EXPECT_EQ(tab.manual_balance_label->text(),
              "Phải thu: 300,000đ — Phải trả: 800,000đ — Tối đa bù trừ được: 300,000đ");
    // Choosing the second partner proposes the most that can be offset, min(300,000, 800,000),
    // which the user may then lower.
    EXPECT_EQ(tab.manual_amount_input->value(), 300000);
    type(tab.manual_amount_input, "300,002");
    button_with_text(&tab, "Lập phiếu bù trừ thủ công")->click();
    expect_prompt(prompts, "warning", "Không lập được phiếu",
                  "Số tiền bù trừ (300,002đ) vượt quá số dư Phải thu của đối tác (300,000đ).");
    type(tab.manual_amount_input, "300,000");
    button_with_text(&tab, "Lập phiếu bù trừ thủ công")->click();
    expect_prompt(prompts, "information", "Đã lập phiếu", "Đã lập phiếu PKT2601002 bù trừ 300,000đ.");
    // Three vouchers for two offsets: one was enough where a single partner held both balances,
    // while the manual pair takes two, one for each partner.
    EXPECT_EQ(db::query(conn, "SELECT voucher_no FROM vouchers WHERE voucher_no LIKE 'PKT26%' ORDER BY id").size(), 3u);
    // The balances are read again after posting: 300,000 - 300,000 = 0 and 800,000 - 300,000 =
    // 500,000, so nothing more can be offset between the two.
    EXPECT_EQ(tab.manual_balance_label->text(), "Phải thu: 0đ — Phải trả: 500,000đ — Tối đa bù trừ được: 0đ");
}

}  // namespace
