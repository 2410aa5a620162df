// The screens of the micro-enterprise books driven through their widgets on
// a real database: each book's worked figures, the refusals under their
// titles writing nothing, the printed page (header, circular line, title,
// year line, rows, signatures) proposed under its file name, stored texts
// printed as typed, a long book read back page by page, and a viewer's
// read-only books.
#include "export_file_reader.h"
#include "microbooks/dnssn.h"
#include "microbooks/dnssn6.h"
#include "support.h"
#include "ui/microbooks/dnssn6_stock_cash_tab.h"
#include "ui/microbooks/dnssn6_tab.h"
#include "ui/microbooks/dnssn_tab.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <algorithm>
#include <map>

using testing_support::DbTest;

namespace {

// A cell without an item gives an empty string, so the list has one text per column and can be
// compared whole with an expected row.
QStringList row_texts(const QTableWidget* table, int row) {
    QStringList texts;
    for (int c = 0; c < table->columnCount(); ++c)
        texts << (table->item(row, c) ? table->item(row, c)->text() : QString());
    return texts;
}

// Each test builds its tabs on the fixture's connection and drives them by their widgets. The
// scripted prompts stand in for the dialogs: they hand back a prepared answer and keep a record of
// what was asked, which expect_warning() and print() read afterwards.
class MicroBookScreens : public DbTest {
protected:
    // The date is pinned because it shows up in the results: entries recorded without choosing a
    // day read 10/03/2026, and the year boxes open at 2026. The company name holds < > and & so
    // that a page taking stored text for markup would lose part of it and fail in print().
    void SetUp() override {
        app_clock::set_today(QDate(2026, 3, 10));
        db::set_fiscal_year(conn, 2026);
        db::set_current_username(conn, "admin");
        db::exec(conn, "UPDATE users SET company_name = ?, address = ? WHERE username = 'admin'",
                 {QStringLiteral("Hộ kinh doanh <Minh> & Con"), QStringLiteral("12 Lê Lợi, Huế")});
    }
    // A table name cannot be bound as a parameter, so it is put into the SQL text, while the code
    // is bound. A code that is not found ends as 0.
    qint64 id_of(const char* table, const QString& code) {
        return db::scalar(conn, QStringLiteral("SELECT id FROM %1 WHERE code = ?").arg(QLatin1String(table)), {code})
            .toLongLong();
    }
    // Counts all rows of the table, whatever their year or owner. That is how the tests tell an
    // entry which is stored but not listed from one that was never written.
    qint64 count(const char* table) {
        return db::scalar(conn, QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toLongLong();
    }
    // Clicks `button` answering the save dialog with a file of the folder,
    // checks the proposed name and the page's frame; returns the page's lines.
    QString print(QPushButton* button, const QString& proposed) {
        // The scripted answer is a full path in the test's temporary folder, while the proposal is
        // compared by file name alone, so the folder the screen proposes is left open.
        const QString path = tmp.path(proposed);
        // Cleared first, so that the count of save dialogs and the first prompt below belong to
        // this click and not to an earlier refusal.
        prompts.clear();
        prompts.answer(path);
        button->click();
        EXPECT_EQ(prompts.count("save_file"), 1);
        // A failed EXPECT does not stop the function, and ASSERT cannot be used in one that
        // returns a value, so this return keeps front() from being called on an empty list.
        if (prompts.asked.empty()) return QString();
        EXPECT_EQ(QFileInfo(prompts.asked.front().text).fileName(), proposed);
        // The save dialog is the first prompt of the click and the success message the last, so
        // both ends of the record are checked.
        EXPECT_EQ(prompts.last()->title, "Thành công");
        // The frame is looked up in the flat text of the whole page. The book's own rows are left
        // to the caller, who searches the text returned.
        const QString flat = export_reader::pdf_flat_text(path);
        for (const char* part :
             {"Hộ kinh doanh <Minh> & Con", "12 Lê Lợi, Huế",
              "Ban hành theo Thông tư số 58/2026/TT-BTC ngày 25/5/2026 của Bộ Tài chính", "NGƯỜI LẬP BIỂU",
              "KẾ TOÁN TRƯỞNG", "NGƯỜI ĐẠI DIỆN THEO PHÁP LUẬT", "(Ký, ghi rõ họ tên, đóng dấu)"})
            EXPECT_TRUE(flat.contains(QString::fromUtf8(part))) << part;
        // The page line by line, so that a row's cells are read together.
        QStringList lines = export_reader::pdf_text(path).split('\n');
        // Runs of blanks between cells shrink to one space, which lets a caller look for a whole
        // row such as "A - Nhóm A 1,500,000 1% 15,000".
        for (QString& line : lines) line = line.simplified();
        return lines.join('\n');
    }
    // Looks at the latest prompt only, so it must be called right after the click it is about. The
    // ASSERT leaves just this helper when nothing was asked; the calling test goes on.
    void expect_warning(const QString& title, const QString& text) {
        ASSERT_TRUE(prompts.last());
        EXPECT_EQ(prompts.last()->kind, "warning");
        EXPECT_EQ(prompts.last()->title, title);
        EXPECT_EQ(prompts.last()->text, text);
    }

    ui::ScriptedPrompts prompts;
};

TEST_F(MicroBookScreens, GroupsAndRevenueEntryOfTheS1Book) {
    {
        // Built while the table of groups is empty and destroyed with its block. The entry tab
        // further down is a new one, built once a group exists, and has no such label.
        ui::DnssnRevenueEntryTab entry(conn);  // no group yet
        ASSERT_TRUE(entry.no_group_label);
        entry.save_button->click();
        expect_warning("Thiếu dữ liệu", "Chưa có nhóm hàng hóa, dịch vụ, ngành nghề - vui lòng khai báo trước.");
    }
    ui::DnssnGroupsTab groups(conn);
    // Fills the four boxes and clicks add. Nothing is checked here, so the same helper serves
    // additions that succeed and those that are refused.
    auto add = [&](const QString& code, const QString& name, double vat, double cit) {
        groups.code_input->setText(code);
        groups.name_input->setText(name);
        groups.vat_rate_input->setValue(vat);
        groups.cit_rate_input->setValue(cit);
        groups.add_button->click();
    };
    // The blanks around the code are dropped: the table shows "A".
    add(" A ", "Bán lẻ", 1.5, 0.5);
    add("B", "Dịch vụ", 2, 0.75);
    // A successful addition empties the form and puts the rates back to 0; the refused one further
    // down leaves it as it was.
    EXPECT_TRUE(groups.code_input->text().isEmpty());
    EXPECT_EQ(groups.vat_rate_input->value(), 0);
    ASSERT_EQ(groups.table->rowCount(), 2);
    EXPECT_EQ(row_texts(groups.table, 0), (QStringList{"A", "Bán lẻ", "1.5%", "0.5%"}));
    EXPECT_EQ(row_texts(groups.table, 1), (QStringList{"B", "Dịch vụ", "2%", "0.75%"}));
    // Deletion works on the current row. Row 1 is B, so A is the group left, and the one the entry
    // tab's combo offers later.
    groups.table->setCurrentCell(1, 2);
    groups.delete_button->click();  // at once, no question
    EXPECT_EQ(groups.table->rowCount(), 1);
    // B has left the table, yet its code is still taken. Deleting a group does not free its code
    // for a new one.
    add("B", "Lại", 1, 1);
    expect_warning("Không thể thêm", "Mã nhóm 'B' đã tồn tại.");
    EXPECT_EQ(groups.name_input->text(), "Lại");  // kept as typed
    EXPECT_EQ(prompts.count("question"), 0);

    ui::DnssnRevenueEntryTab entry(conn);
    EXPECT_FALSE(entry.no_group_label);
    EXPECT_EQ(entry.group_combo->count(), 1);
    // The blanks matter twice: after a refusal the box must still hold " HD01 " exactly, and after
    // the save the table must show "HD01".
    entry.doc_no_input->setText(" HD01 ");
    entry.description_input->setText("Bán hàng");
    entry.amount_input->setText("0");
    entry.save_button->click();
    expect_warning("Không thể ghi", "Số tiền doanh thu phải lớn hơn 0.");
    EXPECT_EQ(count("dnssn_revenue_entries"), 0);
    EXPECT_EQ(entry.doc_no_input->text(), " HD01 ");
    // Dots are read as thousands separators here, and the table writes the same amount with
    // commas: 1,234,567.
    entry.amount_input->setText("1.234.567");
    entry.save_button->click();
    ASSERT_EQ(entry.table->rowCount(), 1);
    EXPECT_EQ(row_texts(entry.table, 0),
              (QStringList{"10/03/2026", "HD01", "A - Bán lẻ", "Bán hàng", "1,234,567", ""}));
    EXPECT_TRUE(entry.doc_no_input->text().isEmpty());
    EXPECT_EQ(entry.amount_input->value(), 0);
    // The test never touches the document date, and it is stored equal to the entry date. The
    // author of the entry is the username set in SetUp().
    const auto stored = db::query_one(conn, "SELECT entry_date, doc_date, created_by FROM dnssn_revenue_entries");
    EXPECT_EQ(stored->text("doc_date"), stored->text("entry_date"));
    EXPECT_EQ(stored->text("created_by"), "admin");
    entry.entry_date->setDate(QDate(2025, 12, 31));  // stored, listed in its own year only
    entry.amount_input->setText("5");
    entry.save_button->click();
    EXPECT_EQ(count("dnssn_revenue_entries"), 2);
    EXPECT_EQ(entry.table->rowCount(), 1);
    // The last column carries a button for its own row, which is why row_texts() reads it as
    // empty. The click removes the 2026 entry; the one dated 2025 is the row that remains stored.
    qobject_cast<QPushButton*>(entry.table->cellWidget(0, 5))->click();
    EXPECT_EQ(entry.table->rowCount(), 0);
    EXPECT_EQ(count("dnssn_revenue_entries"), 1);
}

TEST_F(MicroBookScreens, S1BookShowsAndPrintsItsExample) {
    // The angle brackets in the name must come out literally in the table and on the page.
    dnssn::add_group(conn, "A", "Bán lẻ <tạp hóa>", 1.5, 0.5);
    const qint64 a = id_of("dnssn_revenue_groups", "A");
    dnssn::add_entry(conn, a, "2026-01-05", "HD01", "2026-01-05", "Bán hàng & giao", 1'000'000, "admin");
    // The odd 1 makes the taxes fall off a whole number: 3,000,001 at 1.5% is 45,000.015 and at
    // 0.5% is 15,000.005, shown as 45,000 and 15,000. The empty number and description check how a
    // bare entry prints: "- 05/02/2026".
    dnssn::add_entry(conn, a, "2026-02-05", "", "2026-02-05", "", 2'000'001, "admin");
    ui::DnssnS1ReportTab book(conn);
    // 2019 is below the range of the year box, which stops at 2020. That year has no entries, so
    // the table is empty and the totals read 0.
    book.set_fiscal_year(2019);
    EXPECT_EQ(book.year_input->value(), 2020);
    EXPECT_EQ(book.table->rowCount(), 0);
    EXPECT_EQ(book.total_label->text(),
              "Tổng doanh thu: 0    Tổng thuế GTGT phải nộp: 0    Tổng thuế TNDN phải nộp: 0");
    book.set_fiscal_year(2026);
    ASSERT_EQ(book.table->rowCount(), 1);
    EXPECT_EQ(row_texts(book.table, 0), (QStringList{"A - Bán lẻ <tạp hóa>", "3,000,001", "45,000", "15,000"}));
    EXPECT_EQ(book.total_label->text(),
              "Tổng doanh thu: 3,000,001    Tổng thuế GTGT phải nộp: 45,000    Tổng thuế TNDN phải nộp: 15,000");

    book.year_input->setValue(2027);  // not reloaded: the page keeps the book shown
    // The proposed file name follows the year box, 2027, while the page carries the year of the
    // book that was loaded, 2026. The two can differ as long as the box is changed without a
    // reload.
    const QString text = print(book.pdf_button, "so_doanh_thu_S1_DNSN_2027.pdf");
    for (const char* part :
         {"Mẫu số S1-DNSN", "SỔ DOANH THU BÁN HÀNG HÓA, DỊCH VỤ", "Năm: 2026", "A - Bán lẻ <tạp hóa>",
          "HD01 - 05/01/2026", "Bán hàng & giao — 1,000,000", "- 05/02/2026", "Tổng cộng nhóm A", "Thuế GTGT (1.5%)",
          "Thuế TNDN (0.5%)", "Tổng số thuế GTGT phải nộp 45,000", "Tổng số thuế TNDN phải nộp 15,000"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
}

TEST_F(MicroBookScreens, S2aRecordsRevenueAndCarriesTheYearsVat) {
    {
        // With no VAT group to choose, the click is answered by a warning that names the screen to
        // visit first.
        ui::Dnssn6S2aTab none(conn);
        none.add_btn->click();
        expect_warning("Thiếu dữ liệu",
                       "Chưa có nhóm % GTGT - vào 'Nhóm hàng hóa, dịch vụ theo % GTGT' để khai báo trước.");
    }
    ui::Dnssn6VatGroupsTab groups(conn);
    // Group A at 1% and group B at 5% take combo positions 0 and 1, which record() uses below.
    for (auto [code, rate] : {std::pair{"A", 1.0}, {"B", 5.0}}) {
        groups.code_input->setText(code);
        groups.name_input->setText(QStringLiteral("Nhóm ") + code);
        groups.vat_rate_input->setValue(rate);
        groups.add_button->click();
    }
    ui::Dnssn6S2aTab book(conn);
    ASSERT_EQ(book.year_input->value(), 2026);
    // Chooses the group by its position, types the amount and clicks add. The date is left at the
    // pinned day.
    auto record = [&](int group_index, const char* amount) {
        book.group_combo->setCurrentIndex(group_index);
        book.amount_input->setText(amount);
        book.add_btn->click();
    };
    record(0, "0");
    expect_warning("Không thể ghi", "Số tiền doanh thu phải lớn hơn 0.");
    EXPECT_EQ(count("dnssn6_revenue_entries"), 0);
    record(0, "1,000,000");
    record(0, "500000");
    record(1, "200,000");
    // The opening and paid figures belong to the year, not to an entry, and are stored by their
    // own button.
    book.opening_input->setText("3,000");
    book.paid_input->setText("30,000");
    book.save_period_btn->click();
    ASSERT_EQ(book.table->rowCount(), 2);
    // The two entries of group A add up to 1,500,000, and 1% of that is 15,000. Group B gives
    // 200,000 at 5%, which is 10,000, so the year's VAT is 25,000.
    EXPECT_EQ(row_texts(book.table, 0), (QStringList{"A - Nhóm A", "1,500,000", "1%", "15,000"}));
    EXPECT_EQ(row_texts(book.table, 1), (QStringList{"B - Nhóm B", "200,000", "5%", "10,000"}));
    // Closing VAT is opening plus arising less paid: 3,000 + 25,000 - 30,000 = -2,000. A payment
    // above what is due is shown as a negative figure and not cut off at 0.
    EXPECT_EQ(book.summary_label->text(),
              "Tổng doanh thu: 1,700,000    Thuế GTGT phát sinh trong kỳ: 25,000    "
              "Thuế GTGT còn phải nộp cuối kỳ: -2,000");
    // Unsaved period figures are replaced by the stored ones at the next reload.
    book.paid_input->setText("1");
    record(1, "0");
    // In this book the year box reloads at once, unlike the S1 book. Nothing is stored for 2027,
    // so the paid figure reads 0; going back to 2026 brings the saved 30,000 and not the 1 typed
    // before.
    book.year_input->setValue(2027);
    EXPECT_EQ(book.table->rowCount(), 0);
    EXPECT_EQ(book.paid_input->value(), 0);
    book.year_input->setValue(2026);
    EXPECT_EQ(book.paid_input->value(), 30'000);

    const QString text = print(book.print_btn, "so_S2a_DNSN_2026.pdf");
    for (const char* part :
         {"Mẫu số S2a-DNSN", "SỔ DOANH THU BÁN HÀNG HÓA, DỊCH VỤ", "Năm: 2026", "A - Nhóm A 1,500,000 1% 15,000",
          "Số thuế GTGT còn phải nộp đầu kỳ 3,000", "Tổng số thuế GTGT phải nộp trong kỳ 25,000",
          "Số thuế GTGT đã nộp trong kỳ 30,000", "Số thuế GTGT còn phải nộp cuối kỳ -2,000"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
}

// A tax rate reads as typed whichever decimal separator the user types, and
// a text that is no rate is refused, nothing stored.
TEST_F(MicroBookScreens, TaxRatesReadWhicheverDecimalSeparatorIsTyped) {
    // Sends real key strokes instead of calling setValue(), because the reading of typed text is
    // what is tested. Selecting everything first makes the new text replace the old figure.
    const auto type_into = [](QDoubleSpinBox* box, const QString& text) {
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
    };
    ui::DnssnGroupsTab s1_groups(conn);
    ui::Dnssn6VatGroupsTab s2a_groups(conn);
    ui::Dnssn6S2bTab s2b(conn);
    // Numbers the codes N1, N2 and N3, since a code already in use would be refused.
    int n = 0;
    // A comma, a dot, and a trailing zero with a percent sign all have to be stored as 8.5.
    for (const char* typed : {"8,5", "8.5", "8,50%"}) {
        SCOPED_TRACE(typed);
        const QString code = QStringLiteral("N%1").arg(++n);
        s1_groups.code_input->setText(code);
        s1_groups.name_input->setText("Nhóm");
        type_into(s1_groups.vat_rate_input, typed);
        type_into(s1_groups.cit_rate_input, typed);
        s1_groups.add_button->click();
        // Both rates are joined into one text, so a single comparison covers the two boxes.
        EXPECT_EQ(
            db::scalar(conn, "SELECT vat_rate || ' ' || cit_rate FROM dnssn_revenue_groups WHERE code = ?", {code})
                .toString(),
            "8.5 8.5");
        s2a_groups.code_input->setText(code);
        s2a_groups.name_input->setText("Nhóm");
        type_into(s2a_groups.vat_rate_input, typed);
        s2a_groups.add_button->click();
        EXPECT_EQ(db::scalar(conn, "SELECT vat_rate FROM dnssn6_vat_groups WHERE code = ?", {code}).toDouble(), 8.5);
        type_into(s2b.rate_input, typed);
        s2b.save_period_btn->click();
        EXPECT_EQ(db::scalar(conn, "SELECT cit_rate FROM dnssn6_cit_period WHERE year = 2026").toDouble(), 8.5);
        // Without this removal the row saved in one round could satisfy the check of the next,
        // even if that round stored nothing.
        db::exec(conn, "DELETE FROM dnssn6_cit_period");
    }
    // "8,5,5" reads as no figure: refused on leaving the box and at the save.
    s2a_groups.code_input->setText("X");
    s2a_groups.name_input->setText("Nhóm");
    type_into(s2a_groups.vat_rate_input, "8,5,5");
    s2a_groups.code_input->setFocus();
    // Leaving the box may already have raised a prompt. Clearing here ensures that the one checked
    // below comes from the save.
    prompts.clear();
    s2a_groups.add_button->click();
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Không thể thêm");
    // Only the beginning is compared, as far as the typed figure and without its closing quote.
    EXPECT_TRUE(prompts.last()->text.startsWith("Số \"8,5,5")) << prompts.last()->text.toStdString();
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM dnssn6_vat_groups WHERE code = 'X'").toInt(), 0);
}

TEST_F(MicroBookScreens, S2bWorksOutTaxableIncomeAndTax) {
    ui::Dnssn6S2bTab book(conn);
    // The category applies to expenses only. The form opens on revenue, position 0 of the type
    // combo, so the category is locked until an expense is chosen.
    EXPECT_FALSE(book.category_combo->isEnabled());
    // With nothing saved for the year yet, the rate box opens at 20, and the tax below is worked
    // out with it.
    EXPECT_EQ(book.rate_input->value(), 20);
    // Type 0 is revenue and 1 is expense. The category is set in both cases, because code can
    // change a combo that is locked for the user; that is how a revenue entry gets a category
    // shown.
    auto record = [&](int type, int category, const char* amount, const QString& description = QString()) {
        book.type_combo->setCurrentIndex(type);
        book.category_combo->setCurrentIndex(category);
        book.description_input->setText(description);
        book.amount_input->setText(amount);
        book.add_btn->click();
    };
    record(0, 0, "0");
    expect_warning("Không thể ghi", "Số tiền phải lớn hơn 0.");
    EXPECT_EQ(count("dnssn6_income_entries"), 0);
    // The entries are made in the order labour, material, revenue, the reverse of the order the
    // table must show, so the sorting is really put to the test.
    record(1, 1, "100,000,000", "Lương");
    EXPECT_TRUE(book.category_combo->isEnabled());
    record(1, 0, "200,000,000", "Nguyên liệu");
    record(0, 0, "500,000,000", "Bán hàng");  // category shown but not stored
    book.opening_input->setText("5,000,000");
    book.paid_input->setText("30,000,000");
    book.save_period_btn->click();
    ASSERT_EQ(book.table->rowCount(), 3);  // one day: revenue first, then material before labour
    EXPECT_EQ(row_texts(book.table, 0), (QStringList{"Doanh thu", "10/03/2026", "Bán hàng", "500,000,000"}));
    EXPECT_EQ(book.table->item(1, 0)->text(), dnssn6::EXPENSE_CATEGORIES[0].second);
    EXPECT_EQ(book.table->item(2, 2)->text(), "Lương");
    // 500,000,000 less 300,000,000 leaves 200,000,000, and 20% of it is 40,000,000. With 5,000,000
    // brought forward and 30,000,000 paid, 15,000,000 is still due.
    EXPECT_EQ(book.summary_label->text(),
              "Doanh thu: 500,000,000    Chi phí: 300,000,000    Thu nhập tính thuế: "
              "200,000,000    Thuế TNDN phát sinh: 40,000,000    Còn phải nộp cuối kỳ: "
              "15,000,000");
    // The revenue row must hold NULL as its category, although position 0 was selected in the
    // combo when it was recorded.
    EXPECT_TRUE(db::query_one(conn,
                              "SELECT 1 FROM dnssn6_income_entries WHERE entry_type = 'revenue' "
                              "AND expense_category IS NULL"));

    const QString text = print(book.print_btn, "so_S2b_DNSN_2026.pdf");
    for (const char* part :
         {"Mẫu số S2b-DNSN", "SỔ CHI TIẾT DOANH THU, CHI PHÍ", "Năm: 2026", "1. Doanh thu và thu nhập 500,000,000",
          "2. Chi phí 300,000,000", "Chi phí tiền lương, tiền công, phụ cấp, bảo hiểm bắt buộc 100,000,000",
          "Thu nhập tính thuế 200,000,000", "Thuế suất TNDN áp dụng 20%",
          "Tổng số thuế TNDN phải nộp trong kỳ 40,000,000", "Số thuế TNDN còn phải nộp cuối kỳ 15,000,000"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
    EXPECT_FALSE(text.contains("Chi phí khấu hao"));  // a category without entries prints no row
}

TEST_F(MicroBookScreens, S2cValuesIssuesAtTheAverage) {
    {
        ui::Dnssn6S2cTab none(conn);
        EXPECT_EQ(none.summary_label->text(),
                  "Chưa có vật liệu/hàng hóa - vào 'Danh mục vật liệu, dụng cụ, sản phẩm, hàng hóa' để khai báo.");
        none.add_btn->click();
        expect_warning("Thiếu dữ liệu", "Chưa có vật liệu/hàng hóa được chọn.");
        // The warning above is cleared, so that an empty record proves the print button opens no
        // save dialog when there is no item.
        prompts.clear();
        none.print_btn->click();
        EXPECT_TRUE(prompts.asked.empty());
    }
    ui::Dnssn6InventoryItemsTab items(conn);
    // Code and unit are trimmed before they are stored, while the markup characters in the name
    // must survive as typed.
    items.code_input->setText(" VL01 ");
    items.name_input->setText("Vải <lụa> & sợi");
    items.unit_input->setText(" m ");
    items.add_button->click();
    EXPECT_EQ(row_texts(items.table, 0), (QStringList{"VL01", "Vải <lụa> & sợi", "m"}));
    EXPECT_TRUE(items.unit_input->text().isEmpty());

    ui::Dnssn6S2cTab book(conn);
    // The opening stock of 10 for 1,000,000 enters the average price below, and has its own save
    // button.
    book.opening_qty_input->setValue(10);
    book.opening_amount_input->setText("1,000,000");
    book.save_opening_btn->click();
    // Type 0 is a receipt and 1 an issue. The type is set first, since it decides whether the
    // price box is enabled.
    auto move = [&](int type, double qty, const char* price, const char* doc = "") {
        book.move_type_combo->setCurrentIndex(type);
        book.doc_no_input->setText(doc);
        book.qty_input->setValue(qty);
        book.price_input->setText(price);
        book.add_btn->click();
    };
    // Each refusal has one fault only: here a quantity with no price, next a price with no
    // quantity. The count after them shows that neither was stored.
    move(0, 5, "0");
    expect_warning("Không thể ghi", "Nhập kho phải có đơn giá lớn hơn 0.");
    move(0, 0, "5");
    expect_warning("Không thể ghi", "Số lượng phải lớn hơn 0.");
    EXPECT_EQ(count("dnssn6_inventory_moves"), 0);
    move(0, 5, "130,000", "PN<1>");
    // The 999 typed for an issue counts for nothing. The price is stored as NULL and the value is
    // worked out from the average.
    move(1, 8, "999");
    EXPECT_FALSE(book.price_input->isEnabled());
    ASSERT_EQ(book.table->rowCount(), 2);
    EXPECT_EQ(row_texts(book.table, 0), (QStringList{"10/03/2026", "PN<1>", "Nhập", "5.00", "130,000", "650,000"}));
    // The average is (1,000,000 + 5 x 130,000) / (10 + 5) = 110,000, so issuing 8 takes out
    // 880,000 and leaves 7 worth 770,000.
    EXPECT_EQ(row_texts(book.table, 1), (QStringList{"10/03/2026", "", "Xuất", "8.00", "110,000", "880,000"}));
    EXPECT_EQ(book.summary_label->text(), "Đơn giá xuất bình quân kỳ: 110,000    Tồn cuối kỳ: 7.00 - giá trị 770,000");
    EXPECT_TRUE(
        db::query_one(conn, "SELECT 1 FROM dnssn6_inventory_moves WHERE move_type='OUT' AND unit_price IS NULL"));

    // The file name carries the item's code, as each item has a book of its own.
    const QString text = print(book.print_btn, "so_S2c_DNSN_VL01_2026.pdf");
    for (const char* part :
         {"Mẫu số S2c-DNSN", "SỔ CHI TIẾT VẬT LIỆU, DỤNG CỤ, SẢN PHẨM, HÀNG HÓA", "Tên: Vải <lụa> & sợi - Năm: 2026",
          "Số dư đầu kỳ: SL 10.00 - Giá trị 1,000,000", "PN<1> - 10/03/2026 Nhập 5.00 130,000",
          "- 10/03/2026 Xuất 8.00 110,000", "Tồn cuối kỳ: SL 7.00 - Giá trị 770,000"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
}

TEST_F(MicroBookScreens, S2dClosesTheCashBook) {
    ui::Dnssn6CashAccountsTab accounts(conn);
    accounts.code_input->setText("NH01");
    accounts.name_input->setText("Ngân hàng A");
    accounts.kind_combo->setCurrentIndex(1);
    accounts.add_button->click();
    // The same code with another name is refused, and the list keeps the first name.
    accounts.code_input->setText("NH01");
    accounts.name_input->setText("Khác");
    accounts.add_button->click();
    expect_warning("Không thể thêm", "Mã 'NH01' đã tồn tại.");
    EXPECT_EQ(row_texts(accounts.table, 0), (QStringList{"NH01", "Ngân hàng A", "Tiền gửi"}));
    // The kind stays at the second choice after the addition and the refusal; it is not reset.
    EXPECT_EQ(accounts.kind_combo->currentIndex(), 1);

    ui::Dnssn6S2dTab book(conn);
    book.opening_input->setText("5,000,000");
    book.save_opening_btn->click();
    // Type 0 is money in and 1 money out. The amount is typed as a positive figure in both cases,
    // and the type decides the column.
    auto enter = [&](int type, const char* amount, const char* description = "") {
        book.entry_type_combo->setCurrentIndex(type);
        book.description_input->setText(description);
        book.amount_input->setText(amount);
        book.add_btn->click();
    };
    enter(0, "0");
    expect_warning("Không thể ghi", "Số tiền phải lớn hơn 0.");
    EXPECT_EQ(count("dnssn6_cash_entries"), 0);
    enter(0, "3,000,000", "Thu bán hàng");
    enter(0, "2,000,000");
    enter(1, "4,500,000", "Rút tiền");
    ASSERT_EQ(book.table->rowCount(), 3);
    // The table leaves the column of the other direction blank, whereas the printed row below
    // shows 0 there.
    EXPECT_EQ(row_texts(book.table, 2), (QStringList{"10/03/2026", "", "Rút tiền", "", "4,500,000"}));
    // 5,000,000 brought forward, plus 3,000,000 and 2,000,000 in, less 4,500,000 out, gives
    // 5,500,000.
    EXPECT_EQ(book.summary_label->text(),
              "Tồn đầu kỳ: 5,000,000    Tổng thu/gửi vào: 5,000,000    "
              "Tổng chi/rút ra: 4,500,000    Tồn cuối kỳ: 5,500,000");

    const QString text = print(book.print_btn, "so_S2d_DNSN_NH01_2026.pdf");
    for (const char* part : {"Mẫu số S2d-DNSN", "SỔ CHI TIẾT TIỀN", "Ngân hàng A - Năm: 2026", "Tồn đầu kỳ: 5,000,000",
                             "- 10/03/2026 Thu bán hàng 3,000,000 0", "- 10/03/2026 Rút tiền 0 4,500,000",
                             "Tổng cộng 5,000,000 4,500,000", "Tồn cuối kỳ: 5,500,000"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
}

// A description of about 300 characters, opened and closed by words that
// name its row.
QString long_description(int row) {
    const QString words = QStringLiteral("Thu tiền bán hàng hóa cho khách lẻ tại cửa hàng số hai theo hóa đơn ");
    QString text = QStringLiteral("Đầu%1 ").arg(row, 3, 10, QChar('0'));
    while (text.size() < 290) text += words;
    // The text is cut before the closing word is added, so the cut can never remove it. Row 7
    // starts with "Đầu007" and ends with "Cuối007"; the zeros keep the numbers at three digits.
    return text.left(290).trimmed() + QStringLiteral(" Cuối%1").arg(row, 3, 10, QChar('0'));
}

// The same 300 rows go into the S1 and the S2d book. Both are printed and read back as words with
// their positions, to see where the pages break and what stands on top, in the rows and at the
// end.
TEST_F(MicroBookScreens, ALongBookKeepsItsHeaderItsRowsAndItsSignersWithTheirNames) {
    // The last word of each signer's name is what the search on the final page looks for.
    db::set_company_info(conn, "Hộ kinh doanh <Minh> & Con", "12 Lê Lợi, Huế", "", "Phạm Văn Diện", "Trần Thị Trưởng",
                         "Lê Văn Lập");
    // One row a day from 1 January reaches 27 October, so all 300 fall in 2026 and appear in the
    // one year printed.
    const int rows = 300;
    dnssn::add_group(conn, "A", "Bán lẻ", 1.5, 0.5);
    dnssn6::add_cash_account(conn, "TM", "Tiền mặt", "cash");
    const qint64 group = id_of("dnssn_revenue_groups", "A");
    const qint64 account = id_of("dnssn6_cash_accounts", "TM");
    {
        db::Tx tx(conn);
        for (int r = 0; r < rows; ++r) {
            // Row 7, for example, is dated 2026-01-08, has the number CT007 and the amount
            // 1,000,007.
            const QString day = QDate(2026, 1, 1).addDays(r).toString("yyyy-MM-dd");
            const QString doc = QStringLiteral("CT%1").arg(r, 3, 10, QChar('0'));
            dnssn::add_entry(conn, group, day, doc, day, long_description(r), 1'000'000 + r, "admin");
            dnssn6::add_cash_entry(conn, account, day, doc, day, long_description(r), "in", 1'000'000 + r, "admin");
        }
        tx.commit();
    }
    struct Case {
        const char* file;
        QStringList header;   // none: a book of figure rows
        const char* closing;  // the book's last row
    };
    ui::DnssnS1ReportTab s1(conn);
    s1.set_fiscal_year(2026);
    ui::Dnssn6S2dTab s2d(conn);
    // The closing balance of the cash book is 300 x 1,000,000 plus the sum of 0 to 299, which is
    // 44,850: 300,044,850. A dropped or doubled row would change it.
    for (const auto& [button, c] :
         {std::pair{s1.pdf_button, Case{"so_doanh_thu_S1_DNSN_2026.pdf", {}, "Tổng số thuế TNDN phải nộp"}},
          std::pair{s2d.print_btn, Case{"so_S2d_DNSN_TM_2026.pdf",
                                        {"Chứng từ", "Diễn giải", "Thu/gửi vào", "Chi/rút ra"},
                                        "Tồn cuối kỳ: 300,044,850"}}}) {
        SCOPED_TRACE(c.file);
        // The returned text is not needed here. The call checks the frame and writes the file,
        // which is then read again word by word.
        print(button, c.file);
        const auto pages = export_reader::pdf_words(tmp.path(c.file));
        const int n = static_cast<int>(pages.size());
        // The checks on page breaks mean something only if the book really runs over several
        // pages.
        ASSERT_GT(n, 5);
        // The key is the three-digit row number and the value the page index of every word found
        // with it.
        std::map<QString, std::vector<int>> pages_of;  // a row's words: where each stands
        for (int p = 0; p < n; ++p) {
            SCOPED_TRACE(p + 1);
            const export_reader::PageWords& page = pages[static_cast<size_t>(p)];
            const QString text = page.text();
            // The form number belongs to the first page, while the page number with the total must
            // be on each page.
            EXPECT_EQ(text.contains("Mẫu số"), p == 0);
            EXPECT_TRUE(text.contains(QStringLiteral("Trang %1/%2").arg(p + 1).arg(n)));
            // the column header on top of every page
            double header_bottom = 0, rows_top = 1e9;
            // For the S1 book the list is empty and nothing is searched. None of the header words
            // occurs in long_description(), so a match cannot come from the body of a row.
            for (const QString& h : c.header)
                for (const QString& word : h.split(' ')) {  // each word whole
                    EXPECT_GE(page.count(word), 1) << word.toStdString();
                    for (const export_reader::Word& w : page.words)
                        if (w.text == word) header_bottom = std::max(header_bottom, w.y1);
                }
            for (const export_reader::Word& w : page.words) {
                for (const char* opening : {"Đầu", "Cuối", "CT"})
                    if (w.text.startsWith(QString::fromUtf8(opening)) && w.text.size() > 3) {
                        // The number is what remains after the opening: "Đầu007", "Cuối007" and
                        // "CT007" all give "007". The length is taken from the QString, as the
                        // accented letters need more than one byte each in UTF-8.
                        pages_of[w.text.mid(w.text.startsWith("CT") ? 2 : QString::fromUtf8(opening).size())].push_back(
                            p);
                        rows_top = std::min(rows_top, w.y0);
                    }
            }
            // Positions grow downwards, so the lowest edge of the header has to lie above the
            // highest edge of the rows. If a page has no row word, rows_top keeps its huge start
            // value and the check holds.
            if (!c.header.isEmpty()) EXPECT_LT(header_bottom, rows_top);
        }
        // every row whole on one page: its number, first and last word
        ASSERT_EQ(pages_of.size(), size_t(rows));
        // Each row must have exactly three finds, all on the page of the first. A row split by a
        // page break or printed twice would fail one of the two checks.
        for (const auto& [row, where] : pages_of) {
            EXPECT_EQ(where.size(), 3u) << row.toStdString();
            EXPECT_EQ(std::count(where.begin(), where.end(), where.front()), 3) << row.toStdString();
        }
        // the last rows, the signers and their names under them on the last page
        const export_reader::PageWords& last = pages.back();
        EXPECT_TRUE(last.text().contains(QString::fromUtf8(c.closing)));
        // The last entry on the last page, or on the one before where the
        // book's total rows after it fill the last page's top.
        EXPECT_GE(pages_of[QStringLiteral("%1").arg(rows - 1, 3, 10, QChar('0'))].front(), n - 2);
        // Each title is paired with the last word of the name beneath it. Comparison is
        // case-sensitive, which keeps the title "TRƯỞNG" apart from the name "Trưởng".
        for (const auto& [title, name] : {std::pair{"BIỂU", "Lập"}, {"TRƯỞNG", "Trưởng"}, {"LUẬT", "Diện"}}) {
            const export_reader::Word* t = nullptr;
            const export_reader::Word* s = nullptr;
            // A later match replaces an earlier one, and the ASSERT after the loop requires both
            // words before the pointers are used.
            for (const export_reader::Word& w : last.words) {
                if (w.text == QString::fromUtf8(title)) t = &w;
                if (w.text == QString::fromUtf8(name)) s = &w;
            }
            ASSERT_TRUE(t && s) << title;
            EXPECT_GT(s->y0, t->y1 + 20) << title;  // the room for the signature between
        }
    }
}

TEST_F(MicroBookScreens, ViewersBooksShowAndPrintButStoreNothing) {
    // The data is stored before the viewer logs in, because adding to a catalogue is refused to
    // that role, as the end of the test shows.
    dnssn6::add_vat_group(conn, "A", "Nhóm", 1);
    dnssn6::add_inventory_item(conn, "VL01", "Vải", "m");
    dnssn6::add_cash_account(conn, "TM", "Tiền mặt", "cash");
    dnssn6::add_cash_entry(conn, id_of("dnssn6_cash_accounts", "TM"), "2026-01-02", "", "", "", "in", 100, "");
    tmp.login_as_role("viewer");

    // The second argument opens the tab read-only.
    ui::Dnssn6S2aTab s2a(conn, true);
    ui::Dnssn6S2bTab s2b(conn, true);
    ui::Dnssn6S2cTab s2c(conn, true);
    ui::Dnssn6S2dTab s2d(conn, true);
    const QList<QWidget*> locked = {s2a.opening_input,     s2a.save_period_btn,  s2a.group_combo,    s2a.amount_input,
                                    s2a.add_btn,           s2b.rate_input,       s2b.category_combo, s2b.add_btn,
                                    s2c.opening_qty_input, s2c.price_input,      s2c.add_btn,        s2d.opening_input,
                                    s2d.entry_type_combo,  s2d.save_opening_btn, s2d.add_btn};
    for (QWidget* widget : locked) EXPECT_FALSE(widget->isEnabled()) << widget->metaObject()->className();
    // What only selects or prints stays enabled: a viewer can change the year or the account and
    // print the page.
    for (QWidget* widget : QList<QWidget*>{s2a.year_input, s2d.account_combo, s2c.print_btn})
        EXPECT_TRUE(widget->isEnabled());
    // Called anyway, the writers of a read-only screen store nothing and say nothing.
    s2a.amount_input->setText("5");
    s2a.add_entry();
    s2a.save_period();
    s2b.amount_input->setText("5");
    s2b.add_entry();
    s2c.qty_input->setValue(1);
    s2c.add_move();
    s2c.save_opening();
    s2d.amount_input->setText("5");
    s2d.add_entry();
    s2d.save_opening();
    EXPECT_TRUE(prompts.asked.empty());
    // Counts cannot be negative, so one sum of 0 proves that all seven tables are empty.
    EXPECT_EQ(count("dnssn6_revenue_entries") + count("dnssn6_vat_period") + count("dnssn6_income_entries") +
                  count("dnssn6_cit_period") + count("dnssn6_inventory_moves") + count("dnssn6_inventory_opening") +
                  count("dnssn6_cash_opening"),
              0);
    // The one entry is the 100 stored before the login, which also makes up the summary below.
    EXPECT_EQ(count("dnssn6_cash_entries"), 1);
    EXPECT_EQ(s2d.summary_label->text(),
              "Tồn đầu kỳ: 0    Tổng thu/gửi vào: 100    Tổng chi/rút ra: 0    "
              "Tồn cuối kỳ: 100");
    print(s2d.print_btn, "so_S2d_DNSN_TM_2026.pdf");

    // The catalogue screens are not offered to a viewer; their writes refuse.
    ui::Dnssn6VatGroupsTab groups(conn);
    groups.code_input->setText("B");
    groups.name_input->setText("Nhóm B");
    groups.add_button->click();
    expect_warning("Không thể thêm", session::NO_RIGHT_MESSAGE);
    // The group stored at the start is still the only one.
    EXPECT_EQ(count("dnssn6_vat_groups"), 1);
}

}  // namespace
