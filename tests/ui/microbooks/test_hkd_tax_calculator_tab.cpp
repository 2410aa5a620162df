// The household-business tax calculator driven through its widgets: the
// result text line for line, the refusal shown in it, and the rental box
// greying out what rental ignores.
#include "ui/microbooks/hkd_tax_calculator_tab.h"
#include "ui/widgets/amount_box.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

// Closes the results of every taxed case that is not rental, after a blank line.
const QString NOTE =
    "Lưu ý: kết quả tính theo ngưỡng 1 tỷ đồng/năm. Nếu có NHIỀU ngành nghề/địa điểm kinh doanh, hãy đối chiếu mức "
    "trừ tại Điều 5 Nghị định 68/2026/NĐ-CP (đang ghi 500 triệu, chưa được Nghị định 141/2026 sửa) với hướng dẫn của "
    "cơ quan thuế.";
// Begins with the đ sign because it is joined directly to the formatted revenue, as in "Doanh thu
// 0" + EXEMPT_TAIL.
const QString EXEMPT_TAIL =
    "đ ≤ 1,000,000,000đ/năm → THUỘC DIỆN MIỄN THUẾ GTGT và TNCN (Điều 3, 4 Nghị định 68/2026/NĐ-CP đã sửa bởi Nghị "
    "định 141/2026/NĐ-CP).";

TEST(HkdTaxCalculatorTab, ShowsTheEstimateLineByLine) {
    // One run of the calculator: the rental box, the industry index, the two amounts as typed, and
    // the expected text with one entry per line.
    struct Case {
        bool rental;
        int group;
        const char* revenue;
        const char* expenses;
        QStringList lines;
    };
    // VAT is taken on the whole revenue, not on the part above the threshold: 2,000,000,000 × 1 %
    // = 20,000,000.
    const QString vat20 = "Thuế GTGT phải nộp: 20,000,000đ";
    // Method (b) counts only the part above 1 billion: (2,000,000,000 - 1,000,000,000) × 0.5 % =
    // 5,000,000.
    const QString b5 = "Phương án (b) - % trên phần doanh thu vượt 1 tỷ: thuế TNCN = 5,000,000đ";
    // Revenue of exactly 1 billion is still exempt, and expenses of "0" count as not entered.
    // Method (a) taxes the profit: (2,000,000,000 - 1,500,000,000) × 15 % = 75,000,000, and at 4
    // billion (4,000,000,000 - 3,000,000,000) × 17 % = 170,000,000, with no method (b) offered.
    // Rental gives (1,500,000,000 - 1,000,000,000) × 5 % = 25,000,000.
    const Case cases[] = {
        {false, 0, "", "", {"Doanh thu 0" + EXEMPT_TAIL}},
        {true, 0, "1,000,000,000", "", {"Doanh thu 1,000,000,000" + EXEMPT_TAIL}},
        {false,
         0,
         "2,000,000,000",
         "0",
         {vat20, b5,
          "Nhập thêm 'Chi phí' để tính thuế TNCN theo phương án thu nhập (bắt buộc khi doanh thu trên 3 tỷ).", "",
          NOTE}},
        {false,
         0,
         "2,000,000,000",
         "1,500,000,000",
         {vat20, b5, "Phương án (a) - % trên thu nhập (doanh thu - chi phí): thuế TNCN = 75,000,000đ",
          "→ Được chọn phương án có lợi hơn (số thuế TNCN thấp hơn).", "", NOTE}},
        {false, 0, "4,000,000,000", "", {"⚠ Doanh thu trên 3 tỷ đồng/năm cần nhập chi phí để tính thuế TNCN."}},
        {false,
         1,
         "4,000,000,000",
         "3,000,000,000",
         {"Thuế GTGT phải nộp: 200,000,000đ",
          "Phương án (a) - % trên thu nhập (doanh thu - chi phí): thuế TNCN = 170,000,000đ", "", NOTE}},
        {true,
         1,
         "1,500,000,000",
         "3,000,000,000",
         {"Thuế TNCN cho thuê tài sản: 25,000,000đ (= (doanh thu - 1,000,000,000đ) × 5%, theo khoản 4 Điều 7 Luật "
          "TNCN 109/2025).",
          "Lưu ý: nếu có NHIỀU hợp đồng cho thuê ở các địa điểm khác nhau, hãy đối chiếu mức trừ tại Điều 5 Nghị định "
          "68/2026/NĐ-CP (đang ghi 500 triệu) với hướng dẫn của cơ quan thuế."}},
        // A fraction of a đồng is shown rounded: 1,000,000,001 × 1 % = 10,000,000.01.
        {false,
         0,
         "1,000,000,001",
         "",
         {"Thuế GTGT phải nộp: 10,000,000đ", "Phương án (b) - % trên phần doanh thu vượt 1 tỷ: thuế TNCN = 0đ",
          "Nhập thêm 'Chi phí' để tính thuế TNCN theo phương án thu nhập (bắt buộc khi doanh thu trên 3 tỷ).", "",
          NOTE}},
    };
    // One tab serves all the cases, so each case sets every input and the result must replace the
    // text of the case before.
    ui::HkdTaxCalculatorTab tab;
    EXPECT_EQ(tab.industry_combo->count(), 6);
    EXPECT_EQ(tab.industry_combo->currentText(), "Phân phối, cung cấp hàng hóa");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.revenue);
        tab.rental_check->setChecked(c.rental);
        // Checked right after the box changes, before any calculation: the greying out follows the
        // box, and it must be undone when a later case clears it.
        EXPECT_EQ(tab.industry_combo->isEnabled(), !c.rental);
        EXPECT_EQ(tab.expenses_input->isEnabled(), !c.rental);
        // Setters work on disabled widgets too. The last rental case therefore leaves an industry
        // and expenses of 3 billion in the greyed boxes, and its result shows that they are
        // ignored.
        tab.industry_combo->setCurrentIndex(c.group);
        tab.revenue_input->setText(c.revenue);
        tab.expenses_input->setText(c.expenses);
        tab.calculate_button->click();
        // Compares the whole label, so an extra or missing line fails; an empty entry in the list
        // stands for a blank line.
        EXPECT_EQ(tab.result_label->text(), c.lines.join('\n'));
    }
}

}  // namespace
