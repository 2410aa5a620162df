#include "ui/production/cost_tabs.h"

#include "core/amount_split.h"
#include "core/app_clock.h"
#include "core/numtext.h"
#include "production/production.h"
#include "ui/stock/inventory_tab.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/safe_reload.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui::production_tab {

using inventory_tab::current_id;

namespace {

const QString INVALID_AMOUNT = QStringLiteral("Số tiền không hợp lệ");

QComboBox* make_credit_account_combo() {
    auto* combo = new QComboBox;
    for (const auto& [label, account] : COST_ACCOUNT_OPTIONS) combo->addItem(label, account);
    return combo;
}

AmountBox* make_amount_box() {
    auto* box = new AmountBox;
    box->setMaximum(1e12);
    return box;
}

// A cell that can be selected but not edited.
QTableWidgetItem* read_only(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

}  // namespace

// ---------------------------------------------------------------- one order

OrderCostTab::OrderCostTab(db::Connection& conn, const QString& element, const QString& button_text,
                           const QString& default_description)
    : conn(conn), element(element), default_description(default_description) {
    auto* layout = new QVBoxLayout(this);
    order_combo = make_open_order_combo(conn);
    date_input = date_box(app_clock::today(), 115);
    amount_input = make_amount_box();
    credit_account_input = make_credit_account_combo();
    description_input = new QLineEdit;
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Lệnh sản xuất:"), order_combo);
    form->addRow(QStringLiteral("Ngày ghi nhận:"), date_input);
    form->addRow(QStringLiteral("Số tiền:"), amount_input);
    form->addRow(QStringLiteral("TK đối ứng (Có):"), credit_account_input);
    form->addRow(QStringLiteral("Diễn giải:"), description_input);
    layout->addLayout(form);
    save_button = new QPushButton(button_text);
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    layout->addWidget(save_button);
    layout->addStretch();
}

void OrderCostTab::load_orders() {
    const QVariant chosen = order_combo->currentData();
    fill_open_orders(order_combo, production::list_open_orders(conn), true);
    const int index = chosen.isValid() ? order_combo->findData(chosen) : -1;
    if (index >= 0) order_combo->setCurrentIndex(index);
}

void OrderCostTab::save() {
    const std::optional<qint64> order_id = current_id(order_combo);
    double amount = 0;
    if (!guard(this, INVALID_AMOUNT, [&] { amount = amount_input->amount(); })) return;
    if (!order_id || !(amount > 0)) {
        prompts().warning(this, MISSING_TITLE, QStringLiteral("Vui lòng chọn lệnh sản xuất và nhập số tiền."));
        return;
    }
    const QString date = inventory_tab::date_text(date_input);
    const QString credit_account = credit_account_input->currentData().toString();
    const QString description = inventory_tab::trimmed_or(description_input, default_description);
    const auto voucher_no = inventory_tab::post_numbered(
        this, conn, QStringLiteral("CPSX"), QStringLiteral("Không thể ghi nhận"), [&](const QString& number) {
            production::add_order_cost(conn, *order_id, date, amount, credit_account, number, description, element);
        });
    if (!voucher_no) return;
    prompts().information(this, SUCCESS_TITLE, QStringLiteral("Đã ghi nhận chi phí, phiếu %1.").arg(*voucher_no));
    amount_input->setValue(0);
    description_input->clear();
}

// ---------------------------------------------------------------- allocation over orders

OrderCostAllocationTab::OrderCostAllocationTab(db::Connection& conn, const QString& element, const QString& mode,
                                               const QString& button_text, const QString& weight_label)
    : conn(conn), element(element), mode(mode) {
    auto* layout = new QVBoxLayout(this);
    date_input = date_box(app_clock::today(), 115);
    amount_input = make_amount_box();
    credit_account_input = make_credit_account_combo();
    description_input = new QLineEdit;
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Ngày phân bổ:"), date_input);
    form->addRow(QStringLiteral("Tổng số tiền cần phân bổ:"), amount_input);
    form->addRow(QStringLiteral("TK đối ứng (Có):"), credit_account_input);
    form->addRow(QStringLiteral("Diễn giải:"), description_input);
    layout->addLayout(form);
    table = new QTableWidget(0, 4);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Lệnh SX"), QStringLiteral("Sản phẩm"), weight_label, QStringLiteral("Số tiền phân bổ")});
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    layout->addWidget(table);
    save_button = new QPushButton(button_text);
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    layout->addWidget(save_button);

    connect(amount_input, &AmountBox::valueChanged, this, [this] { update_preview(); });
    load_when_shown({this}, LOAD_FAILED_TITLE, [this] { load_orders(); });
}

void OrderCostAllocationTab::load_orders() {
    std::vector<db::Row> open = production::list_open_orders(conn);
    table->setRowCount(0);
    orders = std::move(open);
    table->setRowCount(static_cast<int>(orders.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        const db::Row& order = orders[static_cast<size_t>(r)];
        table->setItem(r, 0, read_only(order.text(QStringLiteral("order_no"))));
        table->setItem(r, 1,
                       read_only(order.text(QStringLiteral("product_code")) + QStringLiteral(" - ") +
                                 order.text(QStringLiteral("product_name"))));
        auto* weight = new QDoubleSpinBox;
        weight->setRange(0, 1000000000);
        weight->setDecimals(2);
        connect(weight, &QDoubleSpinBox::valueChanged, this, [this] { update_preview(); });
        table->setCellWidget(r, 2, weight);
        table->setItem(r, 3, read_only(QString()));
    }
}

std::vector<double> OrderCostAllocationTab::weights() const {
    std::vector<double> out;
    for (int r = 0; r < table->rowCount(); ++r) {
        const auto* spin = qobject_cast<const QDoubleSpinBox*>(table->cellWidget(r, 2));
        out.push_back(spin ? spin->value() : 0.0);
    }
    return out;
}

std::vector<double> OrderCostAllocationTab::compute_amounts() const {
    return amount_split::whole_dong(amount_input->value(), weights());
}

void OrderCostAllocationTab::update_preview() {
    const std::vector<double> shares = compute_amounts();
    for (int r = 0; r < table->rowCount(); ++r) {
        const double share = shares[static_cast<size_t>(r)];
        if (QTableWidgetItem* cell = table->item(r, 3)) cell->setText(share != 0 ? numtext::money(share) : QString());
    }
}

void OrderCostAllocationTab::save() {
    double total = 0;
    if (!guard(this, INVALID_AMOUNT, [&] { total = amount_input->amount(); })) return;
    if (!(total > 0)) {
        prompts().warning(this, MISSING_TITLE, QStringLiteral("Vui lòng nhập tổng số tiền cần phân bổ."));
        return;
    }
    const std::vector<double> shares = amount_split::whole_dong(total, weights());
    std::vector<production::Allocation> allocations;
    for (size_t i = 0; i < shares.size(); ++i)
        if (shares[i] > 0) allocations.push_back({orders[i].integer(QStringLiteral("id")), shares[i]});
    if (allocations.empty()) {
        prompts().warning(this, MISSING_TITLE,
                          QStringLiteral("Vui lòng nhập hệ số/tỷ lệ cho ít nhất một lệnh sản xuất."));
        return;
    }
    const QString date = inventory_tab::date_text(date_input);
    const QString credit_account = credit_account_input->currentData().toString();
    const QString description = inventory_tab::trimmed_or(description_input, production::element_label(element));
    const auto voucher_no = inventory_tab::post_numbered(
        this, conn, QStringLiteral("PBCPSX"), QStringLiteral("Không thể phân bổ"), [&](const QString& number) {
            production::allocate_order_cost(conn, allocations, date, credit_account, number, description, element);
        });
    if (!voucher_no) return;
    prompts().information(this, SUCCESS_TITLE, QStringLiteral("Đã lập phiếu phân bổ chi phí %1.").arg(*voucher_no));
    amount_input->setValue(0);
    description_input->clear();
    run_reload(this, [this] { load_orders(); });
}

}  // namespace ui::production_tab
