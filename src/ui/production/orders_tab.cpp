#include "ui/production/orders_tab.h"

#include "core/app_clock.h"
#include "production/production.h"
#include "ui/stock/inventory_tab.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/table_items.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui::production_tab {

using inventory_tab::current_id;

OrdersTab::OrdersTab(db::Connection& conn) : conn(conn), loader(new ReportLoader(conn, nullptr, this)) {
    auto* layout = new QVBoxLayout(this);
    table = make_list_table(
        {QStringLiteral("Số lệnh SX"), QStringLiteral("Thành phẩm"), QStringLiteral("SL kế hoạch"),
         QStringLiteral("Ngày bắt đầu"), QStringLiteral("Tổng chi phí đã tập hợp"), QStringLiteral("Trạng thái")},
        1);
    layout->addWidget(table);

    order_no_input = new QLineEdit;
    order_no_input->setPlaceholderText(QStringLiteral("Số lệnh SX (vd: LSX001)"));
    product_combo = new QComboBox;
    qty_input = inventory_tab::make_qty_input();
    date_input = date_box(app_clock::today(), 115);
    note_input = new QLineEdit;
    note_input->setPlaceholderText(QStringLiteral("Ghi chú"));
    create_button = new QPushButton(QStringLiteral("Tạo lệnh sản xuất"));
    connect(create_button, &QPushButton::clicked, this, [this] { create_order(); });
    auto* row = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{order_no_input, product_combo, qty_input, date_input, note_input,
                                                      create_button})
        row->addWidget(w);
    layout->addLayout(row);

    load_when_shown({this}, LOAD_FAILED_TITLE, [this] {
        load_products();
        reload();
    });
}

void OrdersTab::load_products() { fill_items(product_combo, production::list_products(conn), false); }

void OrdersTab::reload() {
    start_reload([this](const std::function<void()>& shown) { guard(this, LOAD_FAILED_TITLE, shown); });
}

void OrdersTab::finish_load() { loader->wait(); }

void OrdersTab::start_reload(ShowRunner run) {
    start_read<std::vector<db::Row>>(
        *loader, [](db::Connection& conn) { return production::list_orders(conn); },
        [this](std::vector<db::Row>& orders) { show_orders(orders); }, std::move(run));
}

void OrdersTab::show_orders(const std::vector<db::Row>& orders) {
    table->setRowCount(0);
    table->setRowCount(static_cast<int>(orders.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        const db::Row& order = orders[static_cast<size_t>(r)];
        table->setItem(r, 0, new QTableWidgetItem(order.text(QStringLiteral("order_no"))));
        table->setItem(r, 1,
                       new QTableWidgetItem(order.text(QStringLiteral("product_code")) + QStringLiteral(" - ") +
                                            order.text(QStringLiteral("product_name"))));
        table->setItem(r, 2, qty_item(order.real(QStringLiteral("planned_quantity"))));
        table->setItem(r, 3, date_item(order.text(QStringLiteral("start_date"))));
        table->setItem(r, 4, money_item(order.real(QStringLiteral("total_cost"))));
        const bool closed = order.text(QStringLiteral("status")) == QLatin1String("closed");
        table->setItem(r, 5, new QTableWidgetItem(closed ? QStringLiteral("Đã đóng") : QStringLiteral("Đang mở")));
    }
}

void OrdersTab::refresh_page() {
    reload();
    load_products();
}

void OrdersTab::create_order() {
    const QString order_no = order_no_input->text().trimmed();
    const std::optional<qint64> product = current_id(product_combo);
    const double quantity = qty_input->value();
    if (order_no.isEmpty() || !product || !(quantity > 0)) {
        prompts().warning(this, MISSING_TITLE,
                          QStringLiteral("Vui lòng nhập số lệnh, chọn thành phẩm và số lượng kế hoạch."));
        return;
    }
    const bool created = guard(this, QStringLiteral("Không thể tạo lệnh"), [&] {
        production::create_order(conn, order_no, *product, quantity, inventory_tab::date_text(date_input),
                                 note_input->text().trimmed());
    });
    if (!created) return;
    prompts().information(this, SUCCESS_TITLE, QStringLiteral("Đã tạo lệnh sản xuất %1.").arg(order_no));
    order_no_input->clear();
    qty_input->setValue(0);
    note_input->clear();
    start_reload([this](const std::function<void()>& shown) { run_reload(this, shown); });
}

}  // namespace ui::production_tab
