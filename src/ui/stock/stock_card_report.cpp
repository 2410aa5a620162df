#include "ui/stock/stock_card_report.h"

#include "core/numtext.h"
#include "stock/inventory.h"
#include "stock/stock_card.h"
#include "ui/widgets/export_dialogs.h"
#include "ui/widgets/table_items.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {
namespace {

const QString TITLE = QStringLiteral("THẺ KHO");
const QString FORM_CODE = QStringLiteral("Mẫu số S12-DNN");

}  // namespace

StockCardReport::StockCardReport(db::Connection& conn) : conn(conn) {
    auto* layout = new QVBoxLayout(this);
    auto* filter = new QHBoxLayout;
    filter->addWidget(new QLabel(QStringLiteral("Vật tư/Hàng hóa:")));
    item_combo = new QComboBox;
    load_items();
    filter->addWidget(item_combo);
    view_button = new QPushButton(QStringLiteral("Xem thẻ kho"));
    pdf_button = new QPushButton(QStringLiteral("Xuất PDF"));
    excel_button = new QPushButton(QStringLiteral("Xuất Excel"));
    connect(view_button, &QPushButton::clicked, this, [this] { reload(); });
    connect(pdf_button, &QPushButton::clicked, this, [this] { export_pdf(); });
    connect(excel_button, &QPushButton::clicked, this, [this] { export_excel(); });
    filter->addWidget(view_button);
    filter->addWidget(pdf_button);
    filter->addWidget(excel_button);
    filter->addStretch();
    layout->addLayout(filter);

    table = new QTableWidget(0, 7);
    table->setHorizontalHeaderLabels({QStringLiteral("Ngày"), QStringLiteral("Số CT"), QStringLiteral("Diễn giải"),
                                      QStringLiteral("SL Nhập"), QStringLiteral("SL Xuất"), QStringLiteral("Đơn giá"),
                                      QStringLiteral("SL Tồn")});
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Interactive);
    layout->addWidget(table);
    summary_label = new QLabel;
    layout->addWidget(summary_label);
}

void StockCardReport::load_items() {
    item_combo->clear();
    for (const db::Row& row :
         db::query(conn, QStringLiteral("SELECT id, code, name FROM items WHERE active=1 ORDER BY code"))) {
        item_combo->addItem(row.text(QStringLiteral("code")) + QStringLiteral(" - ") + row.text(QStringLiteral("name")),
                            row.integer(QStringLiteral("id")));
    }
}

void StockCardReport::reload() {
    const QVariant data = item_combo->currentData();
    if (!data.isValid() || data.isNull()) return;
    const qint64 item_id = data.toLongLong();

    const std::vector<stock_card::Row> rows = stock_card::rows(conn, item_id);
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const stock_card::Row& row = rows[static_cast<size_t>(r)];
        table->setItem(r, 0, date_item(row.move_date));
        table->setItem(r, 1, new QTableWidgetItem(row.voucher_no));
        table->setItem(r, 2, new QTableWidgetItem(row.description));
        table->setItem(r, 3, row.receipt ? qty_item(row.quantity) : new QTableWidgetItem(QString()));
        table->setItem(r, 4, row.receipt ? new QTableWidgetItem(QString()) : qty_item(row.quantity));
        table->setItem(r, 5, money_item(row.unit_cost));
        table->setItem(r, 6, qty_item(row.running_quantity));
    }
    const inventory::Balance closing = inventory::current_balance(conn, item_id);
    summary_label->setText(QStringLiteral("Tồn kho cuối: ") + numtext::qty(closing.quantity) +
                           QStringLiteral("    Giá trị tồn kho: ") + numtext::money(closing.value));
    shown_item_text = item_combo->currentText();
}

void StockCardReport::export_pdf() {
    export_table_to_pdf(this, table, TITLE, shown_item_text, QStringLiteral("the_kho.pdf"), &conn, FORM_CODE);
}

void StockCardReport::export_excel() {
    export_table_to_excel(this, table, TITLE, shown_item_text, QStringLiteral("the_kho.xlsx"), &conn, FORM_CODE);
}

}  // namespace ui
