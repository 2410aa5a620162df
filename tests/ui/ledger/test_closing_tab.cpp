// The closing screen driven through its widgets against a real database.
#include "books_support.h"
#include "core/app_clock.h"
#include "support.h"
#include "table_texts.h"
#include "ui/ledger/closing_tab.h"
#include "ui/widgets/prompts.h"

#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace testing_support;

namespace {

// Runs the period-end closing from preview to saved voucher through the buttons of the screen,
// checking labels, prompts and journal rows. A preview fills the table and unlocks saving, but
// saving works the lines out again from the books and the dates then set. The VAT offset and the
// income tax estimate post vouchers of their own, so they change what a later save writes. The
// test clock is fixed before the tab exists, which keeps default dates and voucher numbers
// predictable.
class ClosingTabTest : public DbTest {
protected:
    void SetUp() override {
        // Has to precede the tab's construction, which takes its default period from this date: 1
        // January to 15 June 2025.
        app_clock::set_today(QDate(2025, 6, 15));
        tab = std::make_unique<ui::ClosingTab>(conn);
    }
    // Finds the button by its visible caption, so a changed caption fails here. The ASSERT leaves
    // only this helper; the calling test carries on.
    void click(const QString& text) {
        QPushButton* b = button_with_text(tab.get(), text);
        ASSERT_TRUE(b) << text.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    void period(QDate from, QDate to) {
        tab->from_date->setDate(from);
        tab->to_date->setDate(to);
    }
    void expect_prompt(const QString& kind, const QString& title, const QString& text) {
        testing_support::expect_prompt(prompts, kind, title, text);
    }
    int count(const char* type) {
        return db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type = ?", {QString(type)}).toInt();
    }
    // Dereferences every cell, so the row must exist and be fully filled; check rowCount first.
    QStringList row(int r) {
        QStringList out;
        for (int c = 0; c < tab->table->columnCount(); ++c) out << tab->table->item(r, c)->text();
        return out;
    }

    // Declared before the tab so that it is destroyed after it. A question with no scripted answer
    // counts as declined, which several tests use.
    ui::ScriptedPrompts prompts;
    std::unique_ptr<ui::ClosingTab> tab;
};

// The income tax rate reads as typed whichever decimal separator is used; a
// text that is no rate stops the estimate rather than using the last rate.
TEST_F(ClosingTabTest, TheIncomeTaxRateReadsAsTyped) {
    // A widget that is not visible cannot hold the keyboard focus that type_rate asks for.
    tab->show();
    const auto type_rate = [this](const QString& text) {
        tab->cit_rate_input->setFocus();
        // Selecting first makes the typed text replace the previous rate instead of being inserted
        // into it.
        tab->cit_rate_input->selectAll();
        QTest::keyClicks(tab->cit_rate_input, text);
    };
    for (const auto& [typed, rate] : {std::pair{"8,5", 8.5}, {"8.5", 8.5}, {"17", 17.0}, {"15,25 %", 15.25}}) {
        SCOPED_TRACE(typed);
        type_rate(typed);
        // Exact comparison works because 8.5, 17 and 15.25 have exact binary representations; a
        // rate such as 8.3 would need more care.
        EXPECT_EQ(tab->cit_rate_input->value(), rate);
    }
    // The last good rate is 15.25, so an estimate that fell back on it would show up here as a
    // posting question instead of a warning.
    type_rate("8,5,5");
    prompts.clear();
    click("Tạm tính thuế TNDN (Nợ 821/Có 3334)...");
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->kind, "warning");
    EXPECT_TRUE(prompts.last()->text.startsWith("Số \"8,5,5")) << prompts.last()->text.toStdString();
    EXPECT_EQ(count("TNDN"), 0);
}

TEST_F(ClosingTabTest, NewScreenAndAPeriodWithoutMovement) {
    EXPECT_EQ(tab->from_date->date(), QDate(2025, 1, 1));
    EXPECT_EQ(tab->to_date->date(), QDate(2025, 6, 15));
    EXPECT_EQ(tab->cit_rate_input->value(), 20);
    EXPECT_EQ(tab->cit_rate_input->suffix(), " %");
    EXPECT_TRUE(tab->voucher_no_input->text().isEmpty());
    EXPECT_TRUE(tab->todo_label->text().isEmpty());
    EXPECT_EQ(tab->table->rowCount(), 0);
    click("Lập chứng từ kết chuyển");
    expect_prompt("warning", "Chưa có dữ liệu", "Vui lòng bấm 'Xem trước bút toán kết chuyển' trước.");

    // A number typed before the preview is overwritten by the generated one.
    tab->voucher_no_input->setText("ABC");
    click("Xem trước bút toán kết chuyển");
    EXPECT_EQ(tab->result_label->text(), "Không có phát sinh doanh thu/chi phí nào trong kỳ để kết chuyển.");
    EXPECT_EQ(tab->voucher_no_input->text(), "KC2506001");
    EXPECT_TRUE(tab->todo_label->text().startsWith("<b>Việc cần làm cuối kỳ:</b><br>"));
    EXPECT_TRUE(tab->todo_label->text().contains(
        "<span style=\"color:#b91c1c\"><b>&#10007;</b></span> Khóa sổ kỳ kế toán <i style=\"color:#555\">- thực "
        "hiện tại: Khóa sổ</i>"));
    EXPECT_TRUE(
        tab->todo_label->text().contains("<span style=\"color:#15803d\">&#10003;</span> Trích khấu hao TSCĐ<br>"));
    EXPECT_EQ(tab->check_label->text(), "Kiểm tra trước khi kết chuyển: đã đủ các bút toán cuối kỳ.");
    // A preview that found nothing does not unlock saving, so the same warning as before any
    // preview appears.
    click("Lập chứng từ kết chuyển");
    expect_prompt("warning", "Chưa có dữ liệu", "Vui lòng bấm 'Xem trước bút toán kết chuyển' trước.");
}

TEST_F(ClosingTabTest, PreviewPostTaxesAndSave) {
    // The figures are chosen to be followed by hand: input VAT 5,000,000 against output VAT
    // 3,000,000, and revenue 100,000,000 - cost 60,000,000 - expense 20,000,000 = profit
    // 20,000,000.
    book(conn, "PNM", "PN1", "2025-03-01", {{"156", "331", 60000000}, {"1331", "331", 5000000}});
    book(conn, "HD", "HD1", "2025-03-05", {{"131", "511", 100000000}, {"131", "3331", 3000000}});
    book(conn, "PX", "PX1", "2025-03-05", {{"632", "156", 60000000}});
    book(conn, "PC", "PC1", "2025-03-20", {{"642", "111", 20000000}});
    period(QDate(2025, 3, 1), QDate(2025, 3, 31));

    click("Xem trước bút toán kết chuyển");
    // One line each for 511, 632 and 642, then one carrying the result to 4212.
    ASSERT_EQ(tab->table->rowCount(), 4);
    EXPECT_EQ(row(0), QStringList({"511", "911", "100,000,000", "Kết chuyển 511 về xác định KQKD"}));
    EXPECT_EQ(row(3), QStringList({"911", "4212", "20,000,000", "Kết chuyển lãi trong kỳ"}));
    EXPECT_EQ(tab->result_label->text(), "Kết quả kinh doanh trong kỳ: LÃI 20,000,000");
    EXPECT_EQ(tab->check_label->text(),
              "Kiểm tra trước khi kết chuyển:\n• Chưa khấu trừ thuế GTGT: còn 3,000,000đ có thể khấu trừ (Nợ "
              "3331/Có 1331).\n• Kỳ có lãi 20,000,000đ nhưng chưa hạch toán chi phí thuế TNDN tạm tính (Nợ 821/Có "
              "3334).");

    // The VAT offset: declined, then accepted.
    click("1. Khấu trừ thuế GTGT (Nợ 3331/Có 1331)...");
    expect_prompt("question", "Khấu trừ thuế GTGT",
                  "Thuế GTGT đầu vào (133): 5,000,000đ\nThuế GTGT đầu ra (3331): 3,000,000đ\n\nLập bút toán Nợ 3331 "
                  "/ Có 133 số tiền 3,000,000đ ngày 31/03/2025?");
    EXPECT_EQ(count("KTGT"), 0);
    prompts.answer(true);
    click("1. Khấu trừ thuế GTGT (Nợ 3331/Có 1331)...");
    expect_prompt("information", "Thành công", "Đã khấu trừ thuế GTGT 3,000,000đ.");
    // The number carries 2506 from the fixed clock although the voucher is dated 31/03/2025, so it
    // does not follow the closing period.
    EXPECT_EQ(db::scalar(conn, "SELECT voucher_no FROM vouchers WHERE voucher_type = 'KTGT'").toString(),
              "KTGT2506001");
    // After the offset 5,000,000 - 3,000,000 = 2,000,000 of input VAT is left against no output
    // VAT, so there is nothing more to set off.
    click("1. Khấu trừ thuế GTGT (Nợ 3331/Có 1331)...");
    expect_prompt("information", "Không có số để khấu trừ",
                  "Đến ngày 31/03/2025: thuế GTGT đầu vào còn 2,000,000đ, đầu ra còn 0đ - không có số để khấu trừ.");

    // The rate suggestion, then the tax.
    click("Gợi ý");
    EXPECT_EQ(tab->cit_rate_input->value(), 0);
    EXPECT_TRUE(prompts.last()->text.startsWith(
        "Tổng doanh thu trong kỳ đã chọn: 100,000,000đ → gợi ý thuế suất 0%.\n\nCăn cứ: Luật Thuế TNDN"));
    // At the suggested 0% the tax on 20,000,000 is 0, so the click ends in a message and posts
    // nothing.
    click("Tạm tính thuế TNDN (Nợ 821/Có 3334)...");
    expect_prompt("information", "Không phát sinh thuế TNDN",
                  "Lợi nhuận trước thuế trong kỳ: 20,000,000đ, thuế suất 0% → không phát sinh thuế TNDN phải tạm "
                  "tính.");
    // 15% of the 20,000,000 profit gives the 3,000,000 in the question.
    tab->cit_rate_input->setValue(15);
    prompts.answer(true);
    click("Tạm tính thuế TNDN (Nợ 821/Có 3334)...");
    // The success message is the last prompt, so the question it followed is the one before it.
    EXPECT_EQ(prompts.asked[prompts.asked.size() - 2].text,
              "Lợi nhuận kế toán trước thuế: 20,000,000đ\nThuế suất: 15%\nThuế TNDN tạm tính: 3,000,000đ\n\nLập bút "
              "toán Nợ 821 / Có 3334 ngày 31/03/2025?\n(Tạm tính theo lợi nhuận kế toán, chưa điều chỉnh chi phí "
              "không được trừ khi quyết toán.)");
    expect_prompt("information", "Thành công", "Đã hạch toán thuế TNDN tạm tính 3,000,000đ.");
    prompts.answer(true);
    click("Tạm tính thuế TNDN (Nợ 821/Có 3334)...");
    expect_prompt("warning", "Không lập được",
                  "Kỳ này đã có chứng từ tạm tính thuế TNDN số TNDN2506001 ngày 31/03/2025. Nếu số liệu thay đổi, "
                  "hãy sửa/xóa chứng từ đó trước khi tạm tính lại, tránh ghi trùng.");
    EXPECT_EQ(count("TNDN"), 1);

    // Saving writes the lines computed afresh, 821 included.
    EXPECT_EQ(tab->table->rowCount(), 4);
    click("Lập chứng từ kết chuyển");
    expect_prompt("information", "Thành công", "Đã lập chứng từ kết chuyển KC2506001.");
    EXPECT_EQ(tab->table->rowCount(), 0);
    EXPECT_TRUE(tab->result_label->text().isEmpty());
    EXPECT_EQ(tab->voucher_no_input->text(), "KC2506001");
    const auto lines = db::query(conn,
                                 "SELECT jl.debit_account, jl.credit_account, jl.amount FROM journal_lines jl "
                                 "JOIN vouchers v ON v.id = jl.voucher_id WHERE v.voucher_type = 'KC' ORDER BY jl.id");
    // The fresh calculation adds a line for 821 as the fourth, and the result line falls to
    // 20,000,000 - 3,000,000 = 17,000,000.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3].text("credit_account"), "821");
    EXPECT_EQ(lines[4].real("amount"), 17000000);
    click("Lập chứng từ kết chuyển");
    expect_prompt("warning", "Chưa có dữ liệu", "Vui lòng bấm 'Xem trước bút toán kết chuyển' trước.");
}

TEST_F(ClosingTabTest, WarningsQuestionLockAndAChangedPeriod) {
    // Output VAT 100 against input VAT 50 leaves 50 to set off, which keeps a warning open for the
    // whole test.
    book(conn, "HD", "HD1", "2025-03-05", {{"131", "511", 1000}, {"131", "3331", 100}, {"1331", "331", 50}});
    period(QDate(2025, 3, 1), QDate(2025, 3, 31));
    click("Xem trước bút toán kết chuyển");
    tab->voucher_no_input->setText("   ");
    click("Lập chứng từ kết chuyển");
    expect_prompt("warning", "Thiếu dữ liệu", "Vui lòng nhập số chứng từ.");

    tab->voucher_no_input->setText("KC-03");
    // Emptied by hand so that text found in it afterwards proves that saving ran the checks again.
    tab->check_label->clear();
    click("Lập chứng từ kết chuyển");  // the open warnings: answered No
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Còn bút toán cuối kỳ chưa lập");
    EXPECT_TRUE(prompts.last()->text.startsWith("Phát hiện các việc sau chưa hoàn tất:\n• Chưa khấu trừ thuế GTGT"));
    EXPECT_TRUE(prompts.last()->text.endsWith("\n\nVẫn tiếp tục lập chứng từ kết chuyển?"));
    EXPECT_FALSE(tab->check_label->text().isEmpty());
    EXPECT_EQ(count("KC"), 0);
    // Declining keeps the preview, so the user can try again without previewing.
    EXPECT_EQ(tab->table->rowCount(), 2);

    db::set_locked_until(conn, "2025-03-31");
    // The Yes gets past the open warnings, and the lock must still stop the voucher.
    prompts.answer(true);
    click("Lập chứng từ kết chuyển");
    expect_prompt("warning", "Kỳ đã khóa sổ",
                  "Ngày 31/03/2025 nằm trong kỳ đã khóa sổ, không thể lập chứng từ kết chuyển.");
    EXPECT_EQ(count("KC"), 0);

    // The fiscal year moves the period only; the earlier preview still unlocks
    // saving, and a period without movement writes nothing.
    tab->set_fiscal_year(2024);
    // The period becomes the whole of 2024, with an end date independent of the fixed today.
    EXPECT_EQ(tab->from_date->date(), QDate(2024, 1, 1));
    EXPECT_EQ(tab->to_date->date(), QDate(2024, 12, 31));
    EXPECT_EQ(tab->table->rowCount(), 2);
    click("Lập chứng từ kết chuyển");
    expect_prompt("warning", "Chưa có dữ liệu", "Không có phát sinh doanh thu/chi phí nào trong kỳ để kết chuyển.");
    EXPECT_EQ(count("KC"), 0);

    // A loss shows without sign or unit.
    book(conn, "PC", "PC1", "2024-05-01", {{"642", "111", 1500000}});
    click("Xem trước bút toán kết chuyển");
    EXPECT_EQ(tab->result_label->text(), "Kết quả kinh doanh trong kỳ: LỖ 1,500,000");
}

}  // namespace
