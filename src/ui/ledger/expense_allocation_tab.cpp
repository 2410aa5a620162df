/*
 * Splits one expense over the departments by weight and posts it as a single voucher. The
 * departments vector, the table rows, weights() and the computed shares all use the same order,
 * which load_departments() sets. A change of the amount or of a weight recomputes the preview
 * column, while save() reads the entries again, runs the same split and posts only the shares
 * above zero. After a success the amount, the description and the weights are reset.
 */
#include "ui/ledger/expense_allocation_tab.h"

#include "core/amount_split.h"
#include "core/app_clock.h"
#include "core/numtext.h"
#include "core/simple_dictionaries.h"
#include "reports/general_expense_reports.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace ui {

namespace {

// The item data that marks the percentage method. update_weight_header() and save() compare
// against it; any other value is treated as coefficients.
const QString RATIO = QStringLiteral("ratio");

// The sum of the percentages, compensated (Neumaier), so that the test
// against 100 does not depend on the order of the rows.
double compensated_sum(const std::vector<double>& values) {
    double sum = 0, carry = 0;
    for (double v : values) {
        const double t = sum + v;
        // Collects what rounding lost in this addition, working from the larger operand. With sum
        // 1e16 and v 1, t stays 1e16 and (sum - t) + v puts the lost 1 into carry.
        carry += std::fabs(sum) >= std::fabs(v) ? (sum - t) + v : (v - t) + sum;
        sum = t;
    }
    // The carry is added once at the end; added inside the loop, the small parts would be rounded
    // away again.
    return sum + carry;
}

}  // namespace

// Builds the form first and leaves the cost items and departments to the load step at the end, so
// the table has no rows until that step has run.
ExpenseAllocationTab::ExpenseAllocationTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    debit_account_input = new QComboBox;
    for (const auto& [label, code] : DEBIT_ACCOUNT_OPTIONS) debit_account_input->addItem(label, code);
    credit_account_input = new QComboBox;
    for (const auto& [label, code] : CREDIT_ACCOUNT_OPTIONS) credit_account_input->addItem(label, code);
    partner = inventory_tab::make_partner_choice(conn, credit_account_input);
    cost_item_input = new QComboBox;
    method_combo = new QComboBox;
    method_combo->addItem(QStringLiteral("Phân bổ theo hệ số"), QStringLiteral("coefficient"));
    method_combo->addItem(QStringLiteral("Phân bổ theo tỷ lệ"), RATIO);
    date_input = date_box(app_clock::today());
    amount_input = new AmountBox;
    description_input = new QLineEdit;
    table = new QTableWidget(0, 3);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Has to follow the filling of method_combo and the creation of the table, since it reads the
    // one and writes the other.
    update_weight_header();

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("TK chi phí (Nợ):"), debit_account_input);
    form->addRow(QStringLiteral("TK đối ứng (Có):"), credit_account_input);
    form->addRow(partner.label, partner.row);
    form->addRow(QStringLiteral("Khoản mục chi phí:"), cost_item_input);
    form->addRow(QStringLiteral("Phương pháp phân bổ:"), method_combo);
    form->addRow(QStringLiteral("Ngày phân bổ:"), date_input);
    form->addRow(QStringLiteral("Tổng số tiền cần phân bổ:"), amount_input);
    form->addRow(QStringLiteral("Diễn giải:"), description_input);
    layout->addLayout(form);
    layout->addWidget(table);
    auto* save_button = new QPushButton(QStringLiteral("Lập phiếu phân bổ chi phí"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save_button);
    buttons->addStretch();
    layout->addLayout(buttons);

    // The method changes only the heading here. The weights and the split stay the same; the
    // difference lies in the 100% test in save().
    connect(method_combo, &QComboBox::currentIndexChanged, this, [this] { update_weight_header(); });
    connect(amount_input, &AmountBox::valueChanged, this, [this] { update_preview(); });
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    // Clearing the combo first avoids duplicate entries if the step runs again. this->conn names
    // the member, because the constructor's parameter of the same name hides it and is not
    // captured.
    load_when_shown({this}, QStringLiteral("Không thể tải"), [this] {
        cost_item_input->clear();
        // The invalid QVariant marks "no cost item", which save() turns into an empty optional.
        // The real entries carry their name as data.
        cost_item_input->addItem(QStringLiteral("(Không có)"), QVariant());
        for (const db::Row& r : simple_dictionaries::list_entries(this->conn, QStringLiteral("cost_items")))
            cost_item_input->addItem(r.text(QStringLiteral("name")), r.text(QStringLiteral("name")));
        load_departments();
    });
}

void ExpenseAllocationTab::update_weight_header() {
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Bộ phận"),
         method_combo->currentData().toString() == RATIO ? QStringLiteral("Tỷ lệ (%)") : QStringLiteral("Hệ số"),
         QStringLiteral("Số tiền phân bổ")});
}

// Rebuilds every row from the dictionary with a new weight box at 0 and an empty share, so weights
// already entered are lost. It runs on loading and again after each successful posting.
void ExpenseAllocationTab::load_departments() {
    departments = simple_dictionaries::list_entries(conn, QStringLiteral("departments"));
    table->setRowCount(static_cast<int>(departments.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        table->setItem(r, 0, new QTableWidgetItem(departments[static_cast<size_t>(r)].text(QStringLiteral("name"))));
        auto* weight = new NumberBox;
        weight->setDecimals(2);
        weight->setRange(0, 1000000);
        connect(weight, &QDoubleSpinBox::valueChanged, this, [this] { update_preview(); });
        table->setCellWidget(r, 1, weight);
        auto* share = new QTableWidgetItem;
        share->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // update_preview() writes into this item, so each row must have one before a weight or the
        // amount changes.
        table->setItem(r, 2, share);
    }
}

// Returns one value per row, in row order. A row without a spin box counts as 0 and is not
// skipped, otherwise later weights would move to the wrong department.
std::vector<double> ExpenseAllocationTab::weights() const {
    std::vector<double> out;
    for (int r = 0; r < table->rowCount(); ++r) {
        const auto* spin = qobject_cast<const QDoubleSpinBox*>(table->cellWidget(r, 1));
        out.push_back(spin ? spin->value() : 0.0);
    }
    return out;
}

// Uses value(), so the preview can follow the entry while it is being typed. save() uses amount()
// under guard instead, where an entry can be refused.
std::vector<double> ExpenseAllocationTab::compute_amounts() const {
    return amount_split::whole_dong(amount_input->value(), weights());
}

void ExpenseAllocationTab::update_preview() {
    const auto shares = compute_amounts();
    for (int r = 0; r < table->rowCount(); ++r) {
        const double share = shares[static_cast<size_t>(r)];
        // A zero share is left blank, so only departments that receive something show a figure.
        table->item(r, 2)->setText(share == 0 ? QString() : numtext::money(share));
    }
}

// Checks the amount, then the weights, then the resulting shares, and posts last. A refusal at any
// of these points leaves the form as the user filled it.
void ExpenseAllocationTab::save() {
    double total = 0;
    if (!guard(this, QStringLiteral("Thiếu dữ liệu"), [&] { total = amount_input->amount(); })) return;
    if (!(total > 0)) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"),
                          QStringLiteral("Vui lòng nhập tổng số tiền cần phân bổ."));
        return;
    }
    const auto w = weights();
    // Only percentages must add up to 100; coefficients may have any total. The margin of 0.01
    // absorbs rounding: 33.33, 33.33 and 33.34 pass, while a total of 99.98 is refused.
    if (method_combo->currentData().toString() == RATIO && std::fabs(compensated_sum(w) - 100) > 0.01) {
        prompts().warning(this, QStringLiteral("Tỷ lệ không hợp lệ"),
                          QStringLiteral("Tổng tỷ lệ % của các bộ phận phải bằng 100%."));
        return;
    }
    const auto shares = amount_split::whole_dong(total, w);
    std::vector<general_expense_reports::DepartmentShare> allocations;
    // shares[i] belongs to departments[i]. Departments with a zero share are left out, and if none
    // remains the user is asked for a weight.
    for (size_t i = 0; i < departments.size(); ++i)
        if (shares[i] > 0) allocations.push_back({departments[i].text(QStringLiteral("name")), shares[i]});
    if (allocations.empty()) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"),
                          QStringLiteral("Vui lòng nhập hệ số/tỷ lệ cho ít nhất một bộ phận."));
        return;
    }
    // A description of blanks only counts as missing and gets the standard text.
    const QString description = description_input->text().trimmed().isEmpty() ? QStringLiteral("Phân bổ chi phí")
                                                                              : description_input->text().trimmed();
    const QVariant cost_item = cost_item_input->currentData();
    const QString date = date_input->date().toString(Qt::ISODate);
    const QString credit = credit_account_input->currentData().toString();
    // The number read and the voucher stored are one unit; paid from a fund,
    // it is asked about once nothing else refuses it, as the cash forms ask.
    const auto voucher_no = inventory_tab::post_numbered(
        this, conn, QStringLiteral("PBCP"), QStringLiteral("Không thể phân bổ"),
        [&](const QString& number) {
            general_expense_reports::allocate_expense_by_department(
                conn, allocations, date, debit_account_input->currentData().toString(), credit, number, description,
                cost_item.isValid() ? std::optional<QString>(cost_item.toString()) : std::nullopt, partner.id());
        },
        inventory_tab::date_if_fund(credit, date));
    // No number means that nothing was posted, so the entries stay for another try.
    if (!voucher_no) return;
    prompts().information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đã lập phiếu phân bổ chi phí ") + *voucher_no + QStringLiteral("."));
    // Setting the amount to 0 also fires valueChanged and reruns the preview. The accounts,
    // method, cost item and date are kept for the next voucher.
    amount_input->setValue(0);
    description_input->clear();
    // Puts all weights back to 0. It has its own guard because the voucher is already stored, and
    // a failed reread must not look like a failed posting.
    guard(this, QStringLiteral("Không thể tải"), [this] { load_departments(); });
}

}  // namespace ui
