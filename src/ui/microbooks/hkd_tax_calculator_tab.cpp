/*
 * Turns one year's revenue, trade group and expenses into an estimate of VAT and personal income
 * tax, shown as text. The button runs calculate(), which reads the boxes, hands the figures to
 * tax::compute and gives the structured result to result_text for its wording. The rental box both
 * greys out the inputs that do not apply and is passed on as a flag that picks the calculation and
 * the text. A new click replaces the earlier result or message in the same label.
 */
#include "ui/microbooks/hkd_tax_calculator_tab.h"

#include "core/numtext.h"
#include "microbooks/hkd_tax_calculator.h"
#include "ui/widgets/amount_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui {

namespace {

namespace tax = hkd_tax_calculator;

const QString DEDUCTION_NOTE = QStringLiteral(
    "\nLưu ý: kết quả tính theo ngưỡng 1 tỷ đồng/năm. Nếu có NHIỀU ngành nghề/địa điểm kinh doanh, hãy đối chiếu mức "
    "trừ tại Điều 5 Nghị định 68/2026/NĐ-CP (đang ghi 500 triệu, chưa được Nghị định 141/2026 sửa) với hướng dẫn của "
    "cơ quan thuế.");
const QString RENTAL_NOTE = QStringLiteral(
    "\nLưu ý: nếu có NHIỀU hợp đồng cho thuê ở các địa điểm khác nhau, hãy đối chiếu mức trừ tại Điều 5 Nghị định "
    "68/2026/NĐ-CP (đang ghi 500 triệu) với hướng dẫn của cơ quan thuế.");

QString money(double value) { return numtext::money(value); }

const double THRESHOLD = static_cast<double>(tax::REVENUE_EXEMPT_THRESHOLD);

// The text of a computed result.
QString result_text(const tax::HkdTaxResult& r, bool rental) {
    // The order of the cases matters: an exempt result is worded the same way for rental and
    // trade, a taxed rental has one formula and no choice of methods, and only what remains is
    // built up line by line.
    if (r.exempt)
        return QStringLiteral("Doanh thu ") + money(r.annual_revenue) + QStringLiteral("đ ≤ ") + money(THRESHOLD) +
               QStringLiteral(
                   "đ/năm → THUỘC DIỆN MIỄN THUẾ GTGT và TNCN (Điều 3, 4 Nghị định 68/2026/NĐ-CP đã sửa "
                   "bởi Nghị định 141/2026/NĐ-CP).");
    // With a threshold of 1,000,000,000 and a revenue of 1,200,000,000, the formula quoted here
    // gives 200,000,000 × 5% = 10,000,000. VAT is not mentioned in this case.
    if (rental)
        return QStringLiteral("Thuế TNCN cho thuê tài sản: ") + money(r.pit_rental.value_or(0)) +
               QStringLiteral("đ (= (doanh thu - ") + money(THRESHOLD) +
               QStringLiteral("đ) × 5%, theo khoản 4 Điều 7 Luật TNCN 109/2025).") + RENTAL_NOTE;
    QStringList lines{QStringLiteral("Thuế GTGT phải nộp: ") + money(r.vat_payable.value_or(0)) + QStringLiteral("đ")};
    if (r.pit_option_b)
        lines << QStringLiteral("Phương án (b) - % trên phần doanh thu vượt ") + numtext::g(THRESHOLD / 1e9) +
                     QStringLiteral(" tỷ: thuế TNCN = ") + money(*r.pit_option_b) + QStringLiteral("đ");
    // An absent option (a) is replaced by a hint, since calculate() passes no expenses when the
    // box holds 0.
    if (r.pit_option_a)
        lines << QStringLiteral("Phương án (a) - % trên thu nhập (doanh thu - chi phí): thuế TNCN = ") +
                     money(*r.pit_option_a) + QStringLiteral("đ");
    else
        lines << QStringLiteral(
            "Nhập thêm 'Chi phí' để tính thuế TNCN theo phương án thu nhập (bắt buộc khi doanh thu trên 3 tỷ).");
    if (r.pit_option_a && r.pit_option_b)
        lines << QStringLiteral("→ Được chọn phương án có lợi hơn (số thuế TNCN thấp hơn).");
    // The note starts with its own line break and join() adds another, so a blank line sets it
    // apart from the figures.
    lines << DEDUCTION_NOTE;
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

HkdTaxCalculatorTab::HkdTaxCalculatorTab(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral(
        "Công cụ ước tính nhanh thuế GTGT/TNCN cho HỘ, CÁ NHÂN KINH DOANH (không áp dụng cho doanh nghiệp) theo Luật "
        "Thuế GTGT số 48/2024/QH15 và Luật Thuế TNCN số 109/2025/QH15 (hiệu lực từ 01/07/2026, áp dụng từ kỳ tính thuế "
        "năm 2026). Đây chỉ là số ước tính để tham khảo - không tự động lập phiếu/kê khai, cần đối chiếu lại trước khi "
        "nộp thuế chính thức."));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    rental_check = new QCheckBox(
        QStringLiteral("Thu nhập từ cho thuê tài sản (không phải hoạt động kinh doanh hàng hóa/dịch vụ khác)"));
    connect(rental_check, &QCheckBox::toggled, this, [this](bool checked) { _on_rental_toggled(checked); });
    industry_combo = new QComboBox;
    // The label is what the user sees; the key travels as item data and is what calculate() passes
    // to tax::compute.
    for (const tax::IndustryGroup& group : tax::INDUSTRY_GROUPS)
        industry_combo->addItem(group.label, QString::fromLatin1(group.key));
    revenue_input = new AmountBox;
    revenue_input->setMaximum(1e12);
    expenses_input = new AmountBox;
    expenses_input->setMaximum(1e12);
    auto* form = new QFormLayout;
    form->addRow(rental_check);
    form->addRow(QStringLiteral("Nhóm ngành nghề:"), industry_combo);
    form->addRow(QStringLiteral("Doanh thu năm:"), revenue_input);
    form->addRow(QStringLiteral("Chi phí liên quan trong năm (nếu tính theo phương án thu nhập):"), expenses_input);
    layout->addLayout(form);

    calculate_button = new QPushButton(QStringLiteral("Tính thuế"));
    connect(calculate_button, &QPushButton::clicked, this, [this] { calculate(); });
    layout->addWidget(calculate_button);
    result_label = new QLabel;
    result_label->setWordWrap(true);
    // Plain text keeps the line breaks of result_text and stops the label from reading a "<" in a
    // message as markup.
    result_label->setTextFormat(Qt::PlainText);
    result_label->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(result_label);
    layout->addStretch();
}

void HkdTaxCalculatorTab::_on_rental_toggled(bool checked) {
    // The inputs are only disabled, so the group and the expenses come back as they were when the
    // box is unticked.
    industry_combo->setEnabled(!checked);
    expenses_input->setEnabled(!checked);
}

void HkdTaxCalculatorTab::calculate() {
    const bool rental = rental_check->isChecked();
    try {
        // The amounts are read inside the try, so an AppError raised there would be shown in the
        // label like one from the calculation. Other exceptions pass through.
        const double revenue = revenue_input->amount();
        const double expenses = expenses_input->amount();
        // Expenses of 0 count as not given: an untouched box and a typed 0 both become nullopt,
        // while 300,000,000 is passed on as a figure.
        const tax::HkdTaxResult result =
            tax::compute(revenue, industry_combo->currentData().toString(),
                         expenses > 0 ? std::optional<double>(expenses) : std::nullopt, rental);
        result_label->setText(result_text(result, rental));
    } catch (const AppError& e) {
        result_label->setText(QStringLiteral("⚠ ") + e.message());
    }
}

}  // namespace ui
