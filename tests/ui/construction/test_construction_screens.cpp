/*
 * Drives the construction accounting forms as a clerk would, by filling widgets, clicking buttons
 * and reading back the last prompt, the refreshed widgets and the rows written to the database.
 * The base fixture pins today's date and seeds a small stock and three projects. The forms are
 * built on the same connection, so rows must exist before a form is constructed, or the form must
 * be reloaded to show them. Refused input is checked for leaving the data and the typed figures
 * alone. The derived fixture places the whole section inside the home screen, where turning to a
 * page is what reloads its lists.
 */
#include "construction/construction.h"
#include "core/app_clock.h"
#include "modal_watcher.h"
#include "stock/inventory.h"
#include "support.h"
#include "ui/catalogs/quick_add_partner_dialog.h"
#include "ui/construction/construction_tab.h"
#include "ui/construction/projects_tab.h"
#include "ui/shell/home_screen.h"
#include "ui/shell/screen_factory.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

namespace ct = ui::construction_tab;

// Gives the texts in list order, so a position in an expected list is also the index to pass to
// setCurrentIndex.
QStringList entries(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
    return out;
}

// A cell without an item reads as an empty string, so an expected "" covers both a missing item
// and a blank one.
QStringList column(const QTableWidget* table, int col) {
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r) out << (table->item(r, col) ? table->item(r, col)->text() : QString());
    return out;
}

// Searches nested children too and matches the caption exactly. The result is null when no caption
// matches, and callers click it without a check, so a renamed button has to be renamed in the test
// as well.
QPushButton* button(const QWidget& screen, const QString& text) {
    for (QPushButton* b : screen.findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// Fills the spin boxes of column 2 from the top row down. Rows past the end of the vector keep
// their value, and the cast result is used unchecked, so the vector must not be longer than the
// table.
void set_weights(ct::AllocationTab& tab, const std::vector<double>& weights) {
    for (size_t r = 0; r < weights.size(); ++r)
        qobject_cast<QDoubleSpinBox*>(tab.table->cellWidget(static_cast<int>(r), 2))->setValue(weights[r]);
}

// Today is 15/12/2026. Materials VT01 (152, kg, 10 in stock at 5,000) and
// HH01 (156, no unit), a product TP01 (155) and a hidden VT09; projects
// CT002 and CT001 (investor KH01) open, CT009 closed.
class ConstructionScreens : public testing_support::DbTest {
protected:
    // The clock is set before anything else because messages quote the day, as in "15/12/2026",
    // and voucher numbers such as PXK2612001 follow it.
    void SetUp() override {
        app_clock::set_today(QDate(2026, 12, 15));
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES ('KH01', 'Chủ đầu tư A', 'customer')");
        investor = db::last_insert_id(conn);
        vt = add_item("VT01", "Xi măng", "152", "kg");
        hh = add_item("HH01", "Gạch", "156", QVariant());
        add_item("TP01", "Nhà mẫu", "155", "cái");
        add_item("VT09", "Cũ", "152", "kg", 0);
        // Leaves exactly one voucher, PNK0, in the database. The tests that expect a count of 1
        // after a refusal rely on it.
        inventory::record_import(conn, vt, "2026-12-01", 10, 5000, "111", "PNK0", "Nhập");
        p2 = project("CT002", std::nullopt, "2026-01-01");
        p1 = project("CT001", investor, "2026-01-01");
        closed = project("CT009", std::nullopt, "2025-06-01");
        // Closed by a plain UPDATE, so CT009 has no handover voucher. It therefore adds nothing to
        // the voucher count and does not appear among the handed-over projects that can be
        // reopened.
        db::exec(conn, "UPDATE construction_projects SET status='closed' WHERE id=?", {closed});
    }
    // The clock is set through a free function and not through a member of the fixture, so the
    // pinned day would outlast this test if it were not reset.
    void TearDown() override { app_clock::reset(); }
    // Returns the id of the new row. An invalid QVariant as unit is stored as NULL, which the item
    // list later shows as empty brackets: "HH01 - Gạch ()".
    qint64 add_item(const QString& code, const QString& name, const QString& account, const QVariant& unit,
                    int active = 1) {
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code, active) VALUES (?, ?, ?, ?, ?)",
                 {code, name, unit, account, active});
        return db::last_insert_id(conn);
    }
    // Creation returns no id here, so it is looked up by code; this works because a code can exist
    // once. The name is derived from the code, which is why the combos read "CT001 - Nhà CT001".
    qint64 project(const QString& code, std::optional<qint64> partner, const QString& start,
                   std::optional<double> value = std::nullopt) {
        construction::create_project(conn, code, "Nhà " + code, partner, start, value);
        return db::scalar(conn, "SELECT id FROM construction_projects WHERE code=?", {code}).toLongLong();
    }
    // Compares the last prompt and no earlier one, so call it straight after the action under
    // test. A failed ASSERT leaves this helper and not the calling test, which goes on to its next
    // line.
    void expect_prompt(const QString& kind, const QString& title, const QString& text) {
        ASSERT_TRUE(prompts.last());
        EXPECT_EQ(prompts.last()->kind, kind);
        EXPECT_EQ(prompts.last()->title, title);
        EXPECT_EQ(prompts.last()->text, text);
    }
    int vouchers() { return db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(); }

    qint64 investor = 0, vt = 0, hh = 0, p1 = 0, p2 = 0, closed = 0;
    // Stands in for the message boxes: it keeps the last prompt for expect_prompt and takes the
    // replies to questions through answer(), so no real box has to be clicked away.
    ui::ScriptedPrompts prompts;
};

const QString MISSING = "Thiếu dữ liệu";

// ---------------------------------------------------------------- the catalogue

TEST_F(ConstructionScreens, ProjectCatalogueChecksCreatesAndLists) {
    // The investor is passed as partner because account 331 is tracked per partner. The amount
    // comes back in column 4 of CT001's row.
    construction::add_other_cost(conn, p1, "2026-12-01", 1500000, "331", "CPCT0", "x", "other", investor);
    ct::ProjectsTab tab(conn);
    EXPECT_EQ(entries(tab.partner_combo), (QStringList{"(Không có)", "KH01 - Chủ đầu tư A"}));
    EXPECT_EQ(column(tab.table, 0), (QStringList{"CT001", "CT002", "CT009"}));  // same start: created last first
    EXPECT_EQ(column(tab.table, 2), (QStringList{"Chủ đầu tư A", "", ""}));
    EXPECT_EQ(column(tab.table, 3), (QStringList{"", "", ""}));
    EXPECT_EQ(column(tab.table, 4), (QStringList{"1,500,000", "0", "0"}));
    // The catalogue lists the closed project as well, unlike the project combos of the posting
    // forms, which offer open ones.
    EXPECT_EQ(column(tab.table, 5), (QStringList{"Đang thi công", "Đang thi công", "Đã nghiệm thu"}));

    // The rows also fix the order of the checks. "CT001" with "abc" has both a taken code and a
    // bad figure, and the figure is reported. With an empty value the same code reaches the
    // duplicate check, so a contract value may be left out.
    const struct {
        const char* code;
        const char* value;
        const char* title;
        const char* text;
    } refused[] = {
        {"  ", "1", "Thiếu dữ liệu", "Vui lòng nhập Mã công trình và Tên công trình."},
        {"CT010", "1.500.5", "Không hợp lệ", "Giá trị hợp đồng phải là số."},
        {"CT010", "1,500.000", "Không hợp lệ", "Giá trị hợp đồng phải là số."},
        {"CT001", "abc", "Không hợp lệ", "Giá trị hợp đồng phải là số."},
        {"CT001", "", "Không thể tạo", "Mã công trình 'CT001' đã tồn tại."},
    };
    // Typed once for the whole test: a refusal must leave the form filled, otherwise the later
    // rows would be stopped by the missing name, and so would the successful creation further
    // down.
    tab.name_input->setText("Nhà mới");
    for (const auto& c : refused) {
        SCOPED_TRACE(c.value);
        tab.code_input->setText(c.code);
        tab.contract_value_input->setText(c.value);
        tab.create_project();
        expect_prompt("warning", c.title, c.text);
        EXPECT_EQ(tab.contract_value_input->text(), c.value);
        EXPECT_EQ(tab.table->rowCount(), 3);
    }

    // A partner added on the spot is appended and chosen.
    testing_support::ModalWatcher watcher([](QWidget* w) {
        // Runs while the dialog opened by the click below is up. The watcher has to exist before
        // that click, since the dialog is filled and accepted from here.
        auto* d = qobject_cast<ui::QuickAddPartnerDialog*>(w);
        d->code_input->setText("KH09");
        d->name_input->setText("Chủ đầu tư B");
        d->address_input->setText("Hà Nội");
        d->individual_check->setChecked(true);
        QTest::mouseClick(d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    QTest::mouseClick(button(tab, "+ KH mới..."), Qt::LeftButton);
    EXPECT_EQ(watcher.titles, QStringList{"Thêm mới đối tượng công nợ"});
    EXPECT_EQ(tab.partner_combo->currentText(), "KH09 - Chủ đầu tư B");

    // Code and figure carry spaces that must be trimmed, while the case of the code is kept: the
    // row is stored as "ct010".
    tab.code_input->setText("  ct010 ");
    tab.contract_value_input->setText(" 1,500,000.5 ");
    tab.date_input->setDate(QDate(2026, 12, 1));
    tab.create_project();
    expect_prompt("information", "Thành công", "Đã tạo công trình ct010.");
    const db::Row created = *db::query_one(conn, "SELECT * FROM construction_projects WHERE code='ct010'");
    EXPECT_EQ(created.real("contract_value"), 1500000.5);
    EXPECT_EQ(created.text("start_date"), "2026-12-01");
    EXPECT_EQ(created.text("status"), "open");
    EXPECT_EQ(created.integer("partner_id"),
              db::scalar(conn, "SELECT id FROM partners WHERE code='KH09'").toLongLong());
    // It comes first because its start, 2026-12-01, is later than those of the seeded projects.
    EXPECT_EQ(column(tab.table, 0).first(), "ct010");
    // The stored 1500000.5 is displayed without its fraction.
    EXPECT_EQ(column(tab.table, 3).first(), "1,500,000");
    // Joining the three texts checks in one comparison that each is empty. The partner is
    // deliberately not part of it, as the choice stays for the next project.
    EXPECT_EQ(tab.code_input->text() + tab.name_input->text() + tab.contract_value_input->text(), "");
    EXPECT_EQ(tab.partner_combo->currentText(), "KH09 - Chủ đầu tư B");
}

// The contract value reads as every figure box reads it, and a partner typed
// but naming no one stops the creation.
TEST_F(ConstructionScreens, TheProjectFormReadsWhatIsTyped) {
    ct::ProjectsTab tab(conn);
    // Dots and commas can each group thousands or mark the decimals. "1.500.000" has repeated dots
    // and so is grouped, "2,5" is a decimal comma, and "0.125" is a fraction although three digits
    // follow the dot. The fractions used here are exact in binary, so EXPECT_EQ on doubles is
    // sound.
    const struct {
        const char* value;
        double stored;
    } figures[] = {
        {"1.500.000", 1500000},     {"1,500,000", 1500000}, {"1500000", 1500000},
        {"1.500.000,5", 1500000.5}, {"2,5", 2.5},           {"0.125", 0.125},
    };
    int n = 0;
    for (const auto& f : figures) {
        SCOPED_TRACE(f.value);
        // Each round needs a new code, CTF1 to CTF6, because an existing one is refused.
        const QString code = QString("CTF%1").arg(++n);
        tab.code_input->setText(code);
        tab.name_input->setText("Nhà");
        tab.contract_value_input->setText(f.value);
        tab.create_project();
        expect_prompt("information", "Thành công", QString("Đã tạo công trình %1.").arg(code));
        EXPECT_EQ(
            db::scalar(conn, "SELECT contract_value FROM construction_projects WHERE code = ?", {code}).toDouble(),
            f.stored);
    }

    const qint64 projects = db::scalar(conn, "SELECT COUNT(*) FROM construction_projects").toLongLong();
    tab.code_input->setText("CTP");
    tab.name_input->setText("Nhà");
    // Types text without picking a list entry, so the name has to be resolved when the project is
    // created. The refusal below leaves both the row count and the typed text as they were.
    tab.partner_combo->setEditText("Không ai");
    tab.create_project();
    expect_prompt("warning", "Không hợp lệ",
                  "Không tìm thấy đối tượng \"Không ai\". Hãy gõ mã hoặc một phần tên rồi chọn trong danh sách.");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM construction_projects").toLongLong(), projects);
    EXPECT_EQ(tab.partner_combo->currentText(), "Không ai");

    tab.partner_combo->setEditText("kh01");  // a code, in any case
    // Code and name are not typed again: they are still there from the refused attempt.
    tab.create_project();
    expect_prompt("information", "Thành công", "Đã tạo công trình CTP.");
    EXPECT_EQ(db::scalar(conn,
                         "SELECT p.code FROM construction_projects c JOIN partners p ON p.id = c.partner_id "
                         "WHERE c.code = 'CTP'")
                  .toString(),
              "KH01");
}

// ---------------------------------------------------------------- material

TEST_F(ConstructionScreens, MaterialIsIssuedAndReturnedThroughTheForms) {
    ct::IssueMaterialTab issue(conn);
    // The closed CT009 is not offered, since it can take no more costs.
    EXPECT_EQ(entries(issue.project_combo), (QStringList{"CT001 - Nhà CT001", "CT002 - Nhà CT002"}));
    // The product TP01 and the inactive VT09 are left out. HH01 sorts first, which makes VT01
    // index 1 in the steps below.
    EXPECT_EQ(entries(issue.item_combo), (QStringList{"HH01 - Gạch ()", "VT01 - Xi măng (kg)"}));
    // HH01 has never been in stock; its average price shows as 0 when there is no quantity to
    // divide by.
    EXPECT_EQ(issue.stock_label->text(), "Tồn kho hiện tại: 0.00    Giá bình quân: 0/đvt");
    issue.item_combo->setCurrentIndex(1);
    EXPECT_EQ(issue.stock_label->text(), "Tồn kho hiện tại: 10.00    Giá bình quân: 5,000/đvt");

    // The quantity is still 0, which counts as missing input and is caught before the stock is
    // looked at.
    QTest::mouseClick(issue.save_button, Qt::LeftButton);
    expect_prompt("warning", MISSING, "Vui lòng chọn công trình, vật tư và nhập số lượng.");
    // One more than the 10 in stock. The refusal must keep the quantity for correction and write
    // no voucher, so the count stays at the one import.
    issue.qty_input->setValue(11);
    issue.description_input->setText("  Xuất lô 1 ");
    QTest::mouseClick(issue.save_button, Qt::LeftButton);
    expect_prompt("warning", "Không thể xuất kho",
                  "Số lượng xuất (11.0) vượt quá tồn kho hiện có tại ngày 15/12/2026 (10.0).");
    EXPECT_EQ(issue.qty_input->value(), 11);
    EXPECT_EQ(vouchers(), 1);

    // Just the quantity is changed; the description left from the refused attempt is used and
    // stored trimmed as "Xuất lô 1".
    issue.qty_input->setValue(4);
    QTest::mouseClick(issue.save_button, Qt::LeftButton);
    expect_prompt("information", "Thành công", "Đã xuất NVL, phiếu PXK2612001, giá vốn 5,000/đvt.");
    EXPECT_EQ(db::scalar(conn, "SELECT description FROM vouchers WHERE voucher_no='PXK2612001'").toString(),
              "Xuất lô 1");
    EXPECT_EQ(issue.qty_input->value(), 0);
    EXPECT_EQ(issue.description_input->text(), "");
    EXPECT_EQ(issue.stock_label->text(), "Tồn kho hiện tại: 6.00    Giá bình quân: 5,000/đvt");
    // 4 issued at the average of 5,000 makes 20,000.
    EXPECT_EQ(construction::project_total_cost(conn, p1), 20000);

    ct::ReturnMaterialTab ret(conn);
    // The project combo starts on CT001, so this shows the 4 units of VT01 issued to it above.
    ret.item_combo->setCurrentIndex(1);
    EXPECT_EQ(ret.available_label->text(), "Đã xuất dùng: 4.00    Đã nhập lại: 0.00    Còn có thể nhập lại: 4.00");
    // What can be returned is counted per project: CT002 received no VT01, so its limit is 0
    // although CT001 still holds 4.
    ret.project_combo->setCurrentIndex(1);
    EXPECT_EQ(ret.available_label->text(), "Đã xuất dùng: 0.00    Đã nhập lại: 0.00    Còn có thể nhập lại: 0.00");
    ret.qty_input->setValue(5);
    QTest::mouseClick(ret.save_button, Qt::LeftButton);
    expect_prompt("warning", "Không thể nhập lại", "Số lượng nhập lại (5.0) vượt quá số đã xuất còn có thể trả (0).");
    ret.project_combo->setCurrentIndex(0);
    // Within the 4 issued to CT001. Afterwards 4 - 1.5 = 2.5 can still be returned, and the
    // project cost falls by 1.5 x 5,000 = 7,500, from 20,000 to 12,500.
    ret.qty_input->setValue(1.5);
    // A description of spaces counts as empty and is replaced by the form's default text.
    ret.description_input->setText("   ");
    QTest::mouseClick(ret.save_button, Qt::LeftButton);
    expect_prompt("information", "Thành công", "Đã lập phiếu nhập lại NVL NLNVL2612001.");
    EXPECT_EQ(db::scalar(conn, "SELECT description FROM vouchers WHERE voucher_no='NLNVL2612001'").toString(),
              "Nhập lại NVL thừa");
    EXPECT_EQ(ret.available_label->text(), "Đã xuất dùng: 4.00    Đã nhập lại: 1.50    Còn có thể nhập lại: 2.50");
    EXPECT_EQ(construction::project_total_cost(conn, p1), 12500);
}

// ---------------------------------------------------------------- direct costs and allocation

TEST_F(ConstructionScreens, DirectCostChargesOneProjectUnderItsSource) {
    // The second argument is the source stored with each cost entry, and the last one is the
    // description used when the field is left blank; both are read back below.
    ct::OtherCostTab tab(conn, "direct_material", "Lập phiếu nhập xuất thẳng", "Nhập xuất thẳng cho công trình");
    EXPECT_EQ(entries(tab.credit_account_input),
              (QStringList{"331 - Phải trả người bán (thuê ngoài)", "334 - Phải trả người lao động", "111 - Tiền mặt",
                           "112 - Tiền gửi ngân hàng"}));
    QTest::mouseClick(tab.save_button, Qt::LeftButton);
    expect_prompt("warning", MISSING, "Vui lòng chọn công trình và nhập số tiền.");
    // Text that is no number must end in a warning and post nothing. The wording is left open
    // here, so just the kind of prompt is compared.
    tab.amount_input->setText("abc");
    QTest::mouseClick(tab.save_button, Qt::LeftButton);
    EXPECT_EQ(prompts.last()->kind, "warning");
    EXPECT_EQ(vouchers(), 1);

    tab.project_combo->setCurrentIndex(1);
    tab.amount_input->setValue(5000000);
    tab.description_input->setText("   ");
    // The payable on 331 names its supplier.
    QTest::mouseClick(tab.save_button, Qt::LeftButton);
    expect_prompt("warning", "Không thể ghi nhận",
                  "Tài khoản 331 theo dõi công nợ theo từng đối tượng: hãy chọn đối tượng cho chứng từ.");
    EXPECT_EQ(vouchers(), 1);
    // Chosen by the partner's id and not by position, so the test does not depend on how the list
    // is sorted.
    tab.partner.combo->setCurrentIndex(tab.partner.combo->findData(investor));
    QTest::mouseClick(tab.save_button, Qt::LeftButton);
    expect_prompt("information", "Thành công", "Đã ghi nhận chi phí, phiếu CPCT2612001.");
    const db::Row entry = *db::query_one(conn, "SELECT * FROM project_cost_entries WHERE project_id=?", {p2});
    EXPECT_EQ(entry.text("source") + " " + entry.text("description"), "direct_material Nhập xuất thẳng cho công trình");
    // The combo shows "331 - Phải trả người bán (thuê ngoài)", but the journal line must hold the
    // bare account code.
    EXPECT_EQ(db::scalar(conn,
                         "SELECT credit_account FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id "
                         "WHERE v.voucher_no='CPCT2612001'")
                  .toString(),
              "331");
    // After a posting the amount is cleared, so a second click cannot book it twice, while the
    // project stays chosen for the next entry.
    EXPECT_EQ(tab.amount_input->value(), 0);
    EXPECT_EQ(tab.project_combo->currentIndex(), 1);

    // Locks the books through the end of December, which covers the form's date of 15/12. The form
    // is already open, so the lock has to be noticed at saving, and the typed amount survives the
    // refusal.
    db::set_locked_until(conn, "2026-12-31");
    tab.amount_input->setValue(1000);
    QTest::mouseClick(tab.save_button, Qt::LeftButton);
    expect_prompt("warning", "Không thể ghi nhận", "Ngày 15/12/2026 nằm trong kỳ đã khóa sổ.");
    EXPECT_EQ(tab.amount_input->value(), 1000);
}

TEST_F(ConstructionScreens, AllocationSharesTheTotalInWholeDong) {
    // Added before the forms are built, so each allocation table has three rows.
    project("CT003", std::nullopt, "2026-02-01");
    ct::AllocationTab coefficient(conn, "coefficient", "Phân bổ theo hệ số", "Hệ số");
    ASSERT_EQ(coefficient.table->rowCount(), 3);
    EXPECT_EQ(coefficient.table->horizontalHeaderItem(2)->text(), "Hệ số");
    coefficient.amount_input->setValue(1000000);
    QTest::mouseClick(coefficient.save_button, Qt::LeftButton);
    expect_prompt("warning", MISSING, "Vui lòng nhập hệ số/tỷ lệ cho ít nhất một công trình.");
    // The weights add up to 4, so 1,000,000 splits into 1/4, 1/4 and 2/4: 250,000, 250,000 and
    // 500,000. The amounts column follows the weights at once, without saving.
    set_weights(coefficient, {1, 1, 2});
    EXPECT_EQ(column(coefficient.table, 3), (QStringList{"250,000", "250,000", "500,000"}));
    coefficient.description_input->setText(" ");
    // A payable names its supplier: the partner row shows while 331 is
    // chosen, and the posting is refused without one.
    EXPECT_FALSE(coefficient.partner.row->isHidden());
    coefficient.credit_account_input->setCurrentIndex(1);  // 334
    // isHidden is used because the form is never shown: isVisible would be false for both
    // accounts, whereas isHidden tells whether the row itself was hidden.
    EXPECT_TRUE(coefficient.partner.row->isHidden());
    EXPECT_TRUE(coefficient.partner.label->isHidden());
    coefficient.credit_account_input->setCurrentIndex(0);
    QTest::mouseClick(coefficient.save_button, Qt::LeftButton);
    expect_prompt("warning", "Không thể phân bổ",
                  "Tài khoản 331 theo dõi công nợ theo từng đối tượng: hãy chọn đối tượng cho chứng từ.");
    // Nothing of the refused allocation may remain. Amount and weights are still in the form, so
    // choosing a partner is enough for the next click to succeed.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type='PBCP'").toInt(), 0);
    coefficient.partner.combo->setCurrentIndex(coefficient.partner.combo->findData(investor));
    QTest::mouseClick(coefficient.save_button, Qt::LeftButton);
    expect_prompt("information", "Thành công", "Đã lập phiếu phân bổ chi phí PBCP2612001.");
    EXPECT_EQ(db::scalar(conn, "SELECT partner_id FROM vouchers WHERE voucher_no='PBCP2612001'").toLongLong(),
              investor);
    // The inner SELECT orders by id so that the joined string follows the rows of the table. The
    // blank description has become "Phân bổ hệ số" in each entry.
    EXPECT_EQ(db::scalar(conn,
                         "SELECT group_concat(amount || ' ' || source || ' ' || description, '; ') FROM "
                         "(SELECT * FROM project_cost_entries ORDER BY id)")
                  .toString(),
              "250000.0 coefficient Phân bổ hệ số; 250000.0 coefficient Phân bổ hệ số; "
              "500000.0 coefficient Phân bổ hệ số");
    EXPECT_EQ(coefficient.amount_input->value(), 0);
    // With the form reset, the amounts are blank and not "0".
    EXPECT_EQ(column(coefficient.table, 3), (QStringList{"", "", ""}));
    EXPECT_EQ(coefficient.weights(), (std::vector<double>{0, 0, 0}));

    ct::AllocationTab ratio(conn, "ratio", "Phân bổ theo tỷ lệ", "Tỷ lệ (%)");
    // Both the total and the percentages are missing here; the total is asked for first.
    QTest::mouseClick(ratio.save_button, Qt::LeftButton);
    expect_prompt("warning", MISSING, "Vui lòng nhập tổng số tiền cần phân bổ.");
    ratio.amount_input->setValue(1000000);
    // The sum may miss 100 by very little: 100.02 and 99.99 are both refused, while 100.01 is
    // accepted further down.
    for (const std::vector<double>& refused : {std::vector<double>{60, 40.02, 0}, {99.99, 0, 0}, {0, 0, 0}}) {
        set_weights(ratio, refused);
        QTest::mouseClick(ratio.save_button, Qt::LeftButton);
        expect_prompt("warning", "Tỷ lệ không hợp lệ", "Tổng tỷ lệ % của các công trình phải bằng 100%.");
    }
    // Of 1,000,000 these give 333,300, 333,300 and 333,400, which add up to the total again, so no
    // correction is needed.
    set_weights(ratio, {33.33, 33.33, 33.34});
    EXPECT_EQ(ratio.compute_amounts(), (std::vector<double>{333300, 333300, 333400}));
    EXPECT_EQ(column(ratio.table, 3), (QStringList{"333,300", "333,300", "333,400"}));
    // 60 + 40.01 passes, and the voucher books exactly the total typed.
    set_weights(ratio, {60, 40.01, 0});
    ratio.partner.combo->setCurrentIndex(ratio.partner.combo->findData(investor));
    QTest::mouseClick(ratio.save_button, Qt::LeftButton);
    expect_prompt("information", "Thành công", "Đã lập phiếu phân bổ chi phí PBCP2612002.");
    // Taken literally, 60% and 40.01% of 1,000,000 would be 600,000 and 400,100, which is 100 too
    // much. The journal lines must still add up to the amount typed.
    EXPECT_EQ(db::scalar(conn,
                         "SELECT SUM(amount) FROM journal_lines jl JOIN vouchers v ON v.id = jl.voucher_id "
                         "WHERE v.voucher_no='PBCP2612002'")
                  .toDouble(),
              1000000);

    // A project handed over meanwhile refuses the whole allocation.
    db::exec(conn, "UPDATE construction_projects SET status='closed' WHERE id=?", {p1});
    // The form was built while CT001 was open and still lists it, so the closed status has to be
    // found at saving. Half of the amount would go to an open project, yet nothing is booked and
    // the amount stays.
    ratio.amount_input->setValue(100);
    set_weights(ratio, {50, 50, 0});
    QTest::mouseClick(ratio.save_button, Qt::LeftButton);
    expect_prompt("warning", "Không thể phân bổ", "Công trình đã nghiệm thu, không thể phát sinh thêm chi phí.");
    EXPECT_EQ(ratio.amount_input->value(), 100);

    ct::AllocationEntriesTab list(conn);
    // The entries are read on the list's loader, then shown.
    EXPECT_EQ(list.model->rowCount(), 0);
    list.finish_load();
    // Three entries come from the first allocation and two from the second: the project weighted 0
    // got none, and the refused allocations left none.
    ASSERT_EQ(list.model->rowCount(), 5);
    // The newest voucher comes first.
    EXPECT_EQ(list.model->text(0, 1), "PBCP2612002");
    EXPECT_EQ(list.model->text(0, 2), "Phân bổ tỷ lệ");
    EXPECT_EQ(list.model->text(0, 0), "15/12/2026");
    EXPECT_EQ(list.model->text(0, 3), "CT002 - Nhà CT002");
}

// ---------------------------------------------------------------- handover

TEST_F(ConstructionScreens, HandoverClosesTheProjectOnce) {
    construction::add_other_cost(conn, p1, "2026-12-01", 60000000, "331", "CPCT0", "x", "other", investor);
    ct::CloseProjectTab tab(conn);
    EXPECT_EQ(tab.cost_label->text(), "Tổng chi phí đã tập hợp cho công trình: 60,000,000");
    // CT002 has no costs. A handover with nothing to transfer is refused, so no voucher of zero is
    // written.
    tab.project_combo->setCurrentIndex(1);
    EXPECT_EQ(tab.cost_label->text(), "Tổng chi phí đã tập hợp cho công trình: 0");
    QTest::mouseClick(tab.save_button, Qt::LeftButton);
    expect_prompt("warning", "Không thể kết chuyển", "Công trình chưa phát sinh chi phí nào để kết chuyển.");

    tab.project_combo->setCurrentIndex(0);
    tab.description_input->setText("  ");
    QTest::mouseClick(tab.save_button, Qt::LeftButton);
    expect_prompt("information", "Thành công",
                  "Đã kết chuyển giá thành công trình 60,000,000, phiếu KCCT2612001. Công trình đã đóng.");
    const db::Row voucher = *db::query_one(conn, "SELECT * FROM vouchers WHERE voucher_no='KCCT2612001'");
    EXPECT_EQ(voucher.text("description"), "Nghiệm thu, kết chuyển giá thành công trình");
    // The voucher carries the project's investor as its partner, although the form was not given
    // one.
    EXPECT_EQ(voucher.integer("partner_id"), investor);
    // The handed-over project is still chosen in the combo, so this second click reaches the check
    // for closed projects. The answer must name the voucher that has to be deleted before costs
    // can be added.
    QTest::mouseClick(tab.save_button, Qt::LeftButton);
    expect_prompt("warning", "Không thể kết chuyển",
                  "Công trình đã nghiệm thu, không thể phát sinh thêm chi phí. Nếu cần ghi thêm chi phí cho công "
                  "trình CT001, hãy xóa chứng từ bàn giao KCCT2612001 trước (Kế toán công trình > Kết chuyển giá "
                  "thành, nút \"Xóa bàn giao\"; công trình được mở lại), ghi chi phí rồi "
                  "bàn giao lại.");
    // The import, the cost CPCT0 and one handover; the second click added nothing.
    EXPECT_EQ(vouchers(), 3);

    // With no open project a new form has nothing chosen. The cost line must be blank and saving
    // must ask for a project.
    db::exec(conn, "UPDATE construction_projects SET status='closed'");
    ct::CloseProjectTab none(conn);
    EXPECT_EQ(none.cost_label->text(), "");
    QTest::mouseClick(none.save_button, Qt::LeftButton);
    expect_prompt("warning", MISSING, "Vui lòng chọn công trình.");
}

// A handover dated before the project's own costs is refused naming the last
// cost's day; nothing is written and the project stays open.
TEST_F(ConstructionScreens, HandoverBeforeTheProjectsOwnCostsIsRefused) {
    construction::add_other_cost(conn, p1, "2026-03-05", 10000000, "331", "CPCT1", "x", "other", investor);
    construction::add_other_cost(conn, p1, "2026-04-10", 5000000, "331", "CPCT2", "x", "other", investor);
    ct::CloseProjectTab tab(conn);
    ASSERT_EQ(tab.project_combo->currentData().toLongLong(), p1);
    const int before = vouchers();
    // Lies between the two costs, 05/03 and 10/04, so the refusal depends on the last cost and not
    // on the first.
    tab.date_input->setDate(QDate(2026, 3, 31));
    QTest::mouseClick(tab.save_button, Qt::LeftButton);
    expect_prompt("warning", "Không thể kết chuyển",
                  "Công trình còn phát sinh chi phí đến ngày 10/04/2026, không thể bàn giao (kết chuyển giá thành) "
                  "vào ngày 31/03/2026 trước đó.");
    EXPECT_EQ(vouchers(), before);
    EXPECT_EQ(db::scalar(conn, "SELECT status FROM construction_projects WHERE id=?", {p1}).toString(), "open");
    // The day of the last cost itself is allowed. The handover then takes both costs, 10,000,000 +
    // 5,000,000 = 15,000,000.
    tab.date_input->setDate(QDate(2026, 4, 10));
    QTest::mouseClick(tab.save_button, Qt::LeftButton);
    expect_prompt("information", "Thành công",
                  "Đã kết chuyển giá thành công trình 15,000,000, phiếu KCCT2612001. Công trình đã đóng.");

    // A cost of 20/04 to come: the handover deleted on the page (after its
    // question), the cost posted, the project handed over again.
    EXPECT_EQ(entries(tab.handed_over_combo), QStringList{"CT001 - Nhà CT001 (KCCT2612001, 10/04/2026)"});
    // The reply has to be set before the click, since the question is asked while the click is
    // being handled. After a "no" the project must still be closed.
    prompts.answer(false);
    QTest::mouseClick(tab.delete_button, Qt::LeftButton);
    expect_prompt("question", "Xác nhận xóa",
                  "Xóa chứng từ bàn giao KCCT2612001 của công trình CT001 (kết chuyển 15,000,000 sang giá vốn)? Công "
                  "trình được mở lại để ghi thêm chi phí rồi bàn giao lại.");
    EXPECT_EQ(db::scalar(conn, "SELECT status FROM construction_projects WHERE id=?", {p1}).toString(), "closed");
    prompts.answer(true);
    QTest::mouseClick(tab.delete_button, Qt::LeftButton);
    expect_prompt("information", "Đã xóa", "Đã xóa chứng từ bàn giao KCCT2612001, công trình CT001 được mở lại.");
    // Deleting moves the project from one combo to the other within the same page, without turning
    // away and back.
    EXPECT_EQ(tab.handed_over_combo->count(), 0);
    EXPECT_EQ(tab.project_combo->findData(p1), 0);
    QTest::mouseClick(tab.delete_button, Qt::LeftButton);
    expect_prompt("warning", MISSING, "Vui lòng chọn công trình đã bàn giao.");

    // Dated after the deleted handover. The project takes it because it is open again, and the new
    // handover sums up to 15,000,000 + 1,000,000 = 16,000,000.
    construction::add_other_cost(conn, p1, "2026-04-20", 1000000, "331", "CPCT3", "x", "other", investor);
    tab.project_combo->setCurrentIndex(tab.project_combo->findData(p1));
    tab.date_input->setDate(QDate(2026, 4, 20));
    QTest::mouseClick(tab.save_button, Qt::LeftButton);
    // The number KCCT2612001 is given out again after the deletion. It also keeps the 2612 of the
    // pinned day although the handover is dated in April.
    expect_prompt("information", "Thành công",
                  "Đã kết chuyển giá thành công trình 16,000,000, phiếu KCCT2612001. Công trình đã đóng.");
    EXPECT_EQ(entries(tab.handed_over_combo), QStringList{"CT001 - Nhà CT001 (KCCT2612001, 20/04/2026)"});
}

// ---------------------------------------------------------------- the section

class ConstructionSection : public ConstructionScreens {
protected:
    // Must be called first by a test that uses section, home or tab. The inner braces keep the
    // load-when-shown scope alive just while the section is constructed, so it has ended before
    // the home screen is built. A failed ASSERT here leaves build() and not the test.
    void build() {
        {
            ui::LoadWhenShownScope when_shown;
            section = ui::screens::construction(conn, SECTION);
        }
        home =
            std::make_unique<ui::HomeScreen>(std::vector<ui::HomeScreen::NavItem>{{SECTION, section}}, "", "", &conn);
        home->show();
        tab = dynamic_cast<ui::ConstructionTab*>(section);
        ASSERT_TRUE(tab);
    }
    // Reads the children of the first top-level entry, which is the section, as it is the one item
    // handed to the home screen. Needs build() to have run.
    QStringList tree_children() const {
        QStringList out;
        const QTreeWidgetItem* top = home->nav_tree->topLevelItem(0);
        for (int i = 0; i < top->childCount(); ++i) out << top->child(i)->text(0);
        return out;
    }
    const QString SECTION = "Kế toán công trình";
    QWidget* section = nullptr;
    std::unique_ptr<ui::HomeScreen> home;
    ui::ConstructionTab* tab = nullptr;
};

TEST_F(ConstructionSection, HoldsItsEightPagesAndRefreshesThePageTurnedTo) {
    build();
    // One order serves three places: the tabs, the entries under the section in the navigation
    // tree, and the pages vector below. Moving a page means changing both lists here.
    const QStringList titles = {"Phiếu nhập xuất thẳng", "Xuất nguyên vật liệu", "Nhập lại nguyên vật liệu",
                                "Phân bổ trực tiếp",     "Phân bổ hệ số",        "Phân bổ tỷ lệ",
                                "Kết chuyển giá thành",  "Chứng từ phân bổ"};
    QStringList shown;
    for (int i = 0; i < tab->sub_tabs->count(); ++i) shown << tab->sub_tabs->tabText(i);
    EXPECT_EQ(shown, titles);
    EXPECT_EQ(tree_children(), titles);
    EXPECT_TRUE(tab->note_label->text().startsWith("Kế toán công trình (đơn giản hoá): chi phí NVL"));
    EXPECT_EQ(tab->sub_tabs->currentIndex(), 0);
    const std::vector<QWidget*> pages = {
        tab->direct_material_tab, tab->issue_tab, tab->return_tab, tab->direct_alloc_tab,
        tab->coefficient_tab,     tab->ratio_tab, tab->close_tab,  tab->allocation_entries_tab};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(tab->sub_tabs->widget(i), pages[static_cast<size_t>(i)]);
    EXPECT_EQ(tab->direct_alloc_tab->save_button->text(), "Phân bổ trực tiếp");
    EXPECT_EQ(tab->ratio_tab->table->horizontalHeaderItem(2)->text(), "Tỷ lệ (%)");

    // A project created elsewhere shows on each page when it is turned to,
    // and its choice goes back to the first open project.
    tab->direct_material_tab->project_combo->setCurrentIndex(1);
    project("CT000", std::nullopt, "2026-12-01");
    EXPECT_EQ(tab->direct_material_tab->project_combo->count(), 2);
    // Page 0 comes last because it is the current page at the start. QTabWidget reports a change
    // of page just when the index really changes, so it can be turned to, and reloaded, after
    // another page has been shown.
    const std::vector<std::pair<int, QComboBox*>> combos = {{6, tab->close_tab->project_combo},
                                                            {1, tab->issue_tab->project_combo},
                                                            {2, tab->return_tab->project_combo},
                                                            {3, tab->direct_alloc_tab->project_combo},
                                                            {0, tab->direct_material_tab->project_combo}};
    for (const auto& [page, combo] : combos) {
        EXPECT_FALSE(entries(combo).contains("CT000 - Nhà CT000")) << page;  // not before it is turned to
        tab->sub_tabs->setCurrentIndex(page);
        // CT000 joins CT001 and CT002, and sorts to the top, so it becomes the chosen entry.
        EXPECT_EQ(entries(combo).size(), 3) << page;
        EXPECT_EQ(combo->currentText(), "CT000 - Nhà CT000") << page;
    }
    tab->sub_tabs->setCurrentIndex(4);
    EXPECT_EQ(tab->coefficient_tab->table->rowCount(), 3);
    tab->sub_tabs->setCurrentIndex(6);
    EXPECT_EQ(tab->close_tab->cost_label->text(), "Tổng chi phí đã tập hợp cho công trình: 0");

    // A handover on page 7 leaves the project listed until the page is turned to again.
    construction::add_other_cost(conn, p1, "2026-12-01", 1000, "331", "CPCT0", "x", "other", investor);
    // Index 1 is CT001. Its cost was posted after the page had loaded, so the handover has to work
    // from the database and not from what the page showed.
    tab->close_tab->project_combo->setCurrentIndex(1);
    QTest::mouseClick(tab->close_tab->save_button, Qt::LeftButton);
    EXPECT_EQ(prompts.last()->title, "Thành công");
    EXPECT_EQ(tab->close_tab->project_combo->count(), 3);
    tab->sub_tabs->setCurrentIndex(7);
    // Waits for the loader, so that the 0 below is a finished result. The cost of CT001 was
    // charged directly and is not an allocation, so it is not listed.
    tab->allocation_entries_tab->finish_load();
    EXPECT_EQ(tab->allocation_entries_tab->model->rowCount(), 0);
    tab->sub_tabs->setCurrentIndex(6);
    EXPECT_EQ(entries(tab->close_tab->project_combo), (QStringList{"CT000 - Nhà CT000", "CT002 - Nhà CT002"}));

    // With no open project, every choice and the cost line are empty.
    db::exec(conn, "UPDATE construction_projects SET status='closed'");
    // Each turn to a page reloads it, which is how the closing done by the UPDATE reaches pages
    // that are already built.
    tab->sub_tabs->setCurrentIndex(1);
    EXPECT_EQ(tab->issue_tab->project_combo->count(), 0);
    tab->sub_tabs->setCurrentIndex(6);
    EXPECT_EQ(tab->close_tab->cost_label->text(), "");
    tab->sub_tabs->setCurrentIndex(5);
    EXPECT_EQ(tab->ratio_tab->table->rowCount(), 0);
}

// Does without build(), so section, home and tab stay null. The screens have no parent here and
// are owned by the unique_ptrs. The casts check that the factory returns the working forms and
// that the section offers its sub-tabs through HasSubTabs.
TEST_F(ConstructionSection, TheFactoryGivesTheRealScreens) {
    std::unique_ptr<QWidget> projects(ui::screens::projects(conn, "Danh mục công trình"));
    EXPECT_TRUE(dynamic_cast<ct::ProjectsTab*>(projects.get()));
    std::unique_ptr<QWidget> section_screen(ui::screens::construction(conn, "Kế toán công trình"));
    EXPECT_TRUE(dynamic_cast<ui::HasSubTabs*>(section_screen.get()));
}

}  // namespace
