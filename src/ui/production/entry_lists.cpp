#include "ui/production/entry_lists.h"

#include "production/production.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/table_items.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui::production_tab {
namespace {

QTableWidgetItem* text_item(const QString& text) { return new QTableWidgetItem(text); }

void fill_outputs(db::Connection& conn, QTableWidget* table) {
    const std::vector<db::Row> rows = production::list_output_entries(conn);
    table->setRowCount(0);
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        const db::Row& row = rows[static_cast<size_t>(r)];
        table->setItem(r, 0, date_item(row.opt_text(QStringLiteral("voucher_date"))));
        table->setItem(r, 1, text_item(row.text(QStringLiteral("voucher_no"))));
        table->setItem(r, 2, text_item(row.text(QStringLiteral("order_no"))));
        table->setItem(r, 3,
                       text_item(row.text(QStringLiteral("item_code")) + QStringLiteral(" - ") +
                                 row.text(QStringLiteral("item_name"))));
        table->setItem(r, 4, qty_item(row.real(QStringLiteral("quantity"))));
        table->setItem(r, 5, qty_item(row.real(QStringLiteral("weight"))));
        table->setItem(r, 6, money_item(row.real(QStringLiteral("unit_cost"))));
    }
}

void fill_cost_entries(db::Connection& conn, QTableWidget* table) {
    const std::vector<db::Row> rows = production::list_order_cost_entries(conn);
    table->setRowCount(0);
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        const db::Row& row = rows[static_cast<size_t>(r)];
        table->setItem(r, 0, date_item(row.text(QStringLiteral("entry_date"))));
        table->setItem(r, 1, text_item(row.text(QStringLiteral("voucher_no"))));
        table->setItem(r, 2, text_item(production::element_label(row.text(QStringLiteral("element")))));
        table->setItem(r, 3,
                       text_item(row.text(QStringLiteral("order_no")) + QStringLiteral(" (") +
                                 row.text(QStringLiteral("product_code")) + QStringLiteral(" - ") +
                                 row.text(QStringLiteral("product_name")) + QStringLiteral(")")));
        table->setItem(r, 4, text_item(row.text(QStringLiteral("description"))));
        table->setItem(r, 5, money_item(row.real(QStringLiteral("amount"))));
    }
}

}  // namespace

const EntryListConfig OutputEntriesTab::CONFIG = {
    {QStringLiteral("Ngày"), QStringLiteral("Số CT"), QStringLiteral("Lệnh SX"), QStringLiteral("Sản phẩm"),
     QStringLiteral("Số lượng"), QStringLiteral("Hệ số/Tỷ lệ"), QStringLiteral("Giá thành")},
    3,
    &fill_outputs,
};

const EntryListConfig OrderCostEntriesTab::CONFIG = {
    {QStringLiteral("Ngày"), QStringLiteral("Số CT"), QStringLiteral("Loại chi phí"), QStringLiteral("Lệnh SX"),
     QStringLiteral("Diễn giải"), QStringLiteral("Số tiền")},
    4,
    &fill_cost_entries,
};

EntryList::EntryList(db::Connection& conn, EntryListConfig config) : conn(conn), config(std::move(config)) {
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    reload_button = new QPushButton(QStringLiteral("Tải lại"));
    connect(reload_button, &QPushButton::clicked, this,
            [this] { guard(this, LOAD_FAILED_TITLE, [this] { reload(); }); });
    buttons->addWidget(reload_button);
    buttons->addStretch();
    layout->addLayout(buttons);
    table = make_list_table(this->config.headers, this->config.interactive_column);
    layout->addWidget(table);
    load_when_shown({this}, LOAD_FAILED_TITLE, [this] { reload(); });
}

void EntryList::reload() { config.fill(conn, table); }

}  // namespace ui::production_tab
