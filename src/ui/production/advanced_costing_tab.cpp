/*
 * Collects several finished products of one production order and hands them over to be received on
 * a single voucher. The constructor builds the widgets, while the first database reads wait until
 * the tab is shown: the order list drives the cost line, and the product list is kept so that
 * add_row can fill new combos from it. The typed data lives in the table's cell widgets, with no
 * separate model beside them. Saving turns the usable rows into output lines, posts them under a
 * generated number, reports the unit costs, then clears the rows and rereads the orders.
 */
#include "ui/production/advanced_costing_tab.h"

#include "core/app_clock.h"
#include "core/numtext.h"
#include "production/production.h"
#include "ui/stock/inventory_tab.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/voucher_keys.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui::production_tab {

using inventory_tab::current_id;

namespace {

// Cell widgets are stored and read back by these positions, and update_weight_header lists its
// labels in the same order. A further column also needs the table's column count of 3 raised.
enum Column { PRODUCT = 0, QUANTITY = 1, WEIGHT = 2 };

const QString NOTE = QStringLiteral(
    "Dùng khi 1 lệnh sản xuất tạo ra NHIỀU sản phẩm khác nhau (sản xuất liên sản phẩm). Phân bổ hệ số: nhập hệ số "
    "quy đổi cho từng sản phẩm (vd sản phẩm giá trị cao hơn = hệ số lớn hơn). Phân bổ tỷ lệ: nhập trực tiếp tỷ lệ % "
    "cho từng sản phẩm, tổng phải bằng 100%.");

}  // namespace

AdvancedCostingTab::AdvancedCostingTab(db::Connection& conn) : conn(conn) {
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(NOTE);
    note->setWordWrap(true);
    layout->addWidget(note);

    order_combo = new QComboBox;
    search_own_entries(order_combo, QStringLiteral("order"));
    // cost_label is created further down, and update_cost_info writes to it without a null check,
    // so the current order must not change before that point.
    connect(order_combo, &QComboBox::currentIndexChanged, this, [this] { update_cost_info(); });
    method_combo = new QComboBox;
    method_combo->addItem(QStringLiteral("Phân bổ theo hệ số"), production::METHOD_COEFFICIENT);
    method_combo->addItem(QStringLiteral("Phân bổ theo tỷ lệ"), production::METHOD_RATIO);
    // Connected after the items are in: adding the first item to an empty combo moves its index
    // from -1 to 0, which would run update_weight_header while table is still null.
    connect(method_combo, &QComboBox::currentIndexChanged, this, [this] { update_weight_header(); });
    date_input = date_box(app_clock::today());
    wip_input = new AmountBox;
    wip_input->setMaximum(1e12);
    description_input = new QLineEdit;
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Lệnh sản xuất:"), order_combo);
    form->addRow(QStringLiteral("Phương pháp phân bổ:"), method_combo);
    form->addRow(QStringLiteral("Ngày nhập:"), date_input);
    form->addRow(QStringLiteral("Giá trị SP dở dang cuối kỳ:"), wip_input);
    form->addRow(QStringLiteral("Diễn giải:"), description_input);
    layout->addLayout(form);
    cost_label = new QLabel;
    layout->addWidget(cost_label);

    table = new QTableWidget(0, 3);
    // Called directly because the first method became current before its signal was connected.
    update_weight_header();
    table->horizontalHeader()->setSectionResizeMode(PRODUCT, QHeaderView::Interactive);
    layout->addWidget(table);
    auto* row_buttons = new QHBoxLayout;
    add_button = new QPushButton(QStringLiteral("+ Thêm sản phẩm"));
    remove_button = new QPushButton(QStringLiteral("- Xóa dòng"));
    connect(add_button, &QPushButton::clicked, this, [this] { add_row(); });
    connect(remove_button, &QPushButton::clicked, this, [this] { remove_row(); });
    row_buttons->addWidget(add_button);
    row_buttons->addWidget(remove_button);
    row_buttons->addStretch();
    layout->addLayout(row_buttons);
    save_button = new QPushButton(QStringLiteral("Nhập kho thành phẩm (nhiều sản phẩm)"));
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    layout->addWidget(save_button);
    add_save_key(this, [this] { save(); });
    // The callback adds a row and gives back its index: with two rows present the new one is row
    // 2, the count of 3 less 1.
    add_line_keys(this, table, [this] {
        add_row();
        return table->rowCount() - 1;
    });

    // The products have to be read before add_row, since a row's combo is filled once, when the
    // row is made.
    load_when_shown({this}, LOAD_FAILED_TITLE, [this] {
        load_orders();
        load_products();
        // One fresh row to start with (a pass of the section may have read
        // the lists before the first show; it adds no row).
        if (table->rowCount() == 0) add_row();
    });
}

void AdvancedCostingTab::load_orders() {
    fill_open_orders(order_combo, production::list_open_orders(conn), false);
    // Runs whether or not the refill changed the current index, so costs collected for the same
    // order since the last load show as well.
    update_cost_info();
}

void AdvancedCostingTab::load_products() { products = production::list_products(conn); }

void AdvancedCostingTab::refresh_page() {
    load_orders();
    load_products();
}

void AdvancedCostingTab::update_weight_header() {
    // The item's data is compared, not its visible label, so the label can be reworded freely.
    // save passes the same data on as the method.
    const bool ratio = method_combo->currentData().toString() == production::METHOD_RATIO;
    table->setHorizontalHeaderLabels({QStringLiteral("Sản phẩm"), QStringLiteral("Số lượng"),
                                      ratio ? QStringLiteral("Tỷ lệ (%)") : QStringLiteral("Hệ số")});
}

void AdvancedCostingTab::update_cost_info() {
    const std::optional<qint64> order_id = current_id(order_combo);
    // With no order chosen the line is blanked and no cost is queried.
    cost_label->setText(order_id ? QStringLiteral("Tổng chi phí đã tập hợp cho lệnh (NVL + nhân công + SXC): ") +
                                       numtext::money(production::order_total_cost(conn, *order_id))
                                 : QString());
}

void AdvancedCostingTab::add_row() {
    const int r = table->rowCount();
    table->insertRow(r);
    auto* product = new QComboBox;
    fill_items(product, products, false);
    search_own_entries(product, QStringLiteral("item"));
    table->setCellWidget(r, PRODUCT, product);
    table->setCellWidget(r, QUANTITY, inventory_tab::make_qty_input());
    // The box is the same under both methods, so switching the method keeps the numbers. Three
    // untouched rows read as percentages add up to 3, not 100. Two decimals mean an even split in
    // three is typed as 33.33, 33.33 and 33.34.
    auto* weight = new NumberBox;
    weight->setRange(0, 1000000);
    weight->setDecimals(2);
    weight->setValue(1);
    table->setCellWidget(r, WEIGHT, weight);
}

void AdvancedCostingTab::remove_row() {
    const int r = table->currentRow();
    // Removing the row also disposes of its cell widgets, so pointers to them must not be kept.
    // The table may end up empty; save then refuses for want of outputs.
    if (r >= 0) table->removeRow(r);
}

void AdvancedCostingTab::save() {
    // Comes before any value is read, so an entry that fails this check cannot reach the output
    // lines.
    if (!guard(this, QStringLiteral("Dữ liệu chưa hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    const std::optional<qint64> order_id = current_id(order_combo);
    if (!order_id) {
        prompts().warning(this, MISSING_TITLE, QStringLiteral("Vui lòng chọn lệnh sản xuất."));
        return;
    }
    std::vector<production::OutputLine> outputs;
    for (int r = 0; r < table->rowCount(); ++r) {
        const auto* product = qobject_cast<const QComboBox*>(table->cellWidget(r, PRODUCT));
        // The cast is to the base class, which fits both the quantity box and the NumberBox used
        // for the weight. A cell holding anything else gives null, and its row is skipped.
        const auto* quantity = qobject_cast<const QDoubleSpinBox*>(table->cellWidget(r, QUANTITY));
        const auto* weight = qobject_cast<const QDoubleSpinBox*>(table->cellWidget(r, WEIGHT));
        const std::optional<qint64> item_id = product ? current_id(product) : std::nullopt;
        // Unusable rows are passed over without a message, so a spare row at quantity 0 does no
        // harm: quantities 10, 0 and 5 give two outputs. A weight of 0 does not exclude a row; it
        // goes on to the posting.
        if (!item_id || !quantity || !weight || !(quantity->value() > 0)) continue;
        outputs.push_back({*item_id, quantity->value(), weight->value()});
    }
    if (outputs.empty()) {
        prompts().warning(this, MISSING_TITLE, QStringLiteral("Vui lòng nhập ít nhất 1 sản phẩm đầu ra hợp lệ."));
        return;
    }
    double wip_end_value = 0;
    // The amount is read inside guard so that a failure to read it ends the save before a voucher
    // number is asked for.
    if (!guard(this, QStringLiteral("Số tiền không hợp lệ"), [&] { wip_end_value = wip_input->amount(); })) return;
    const QString date = inventory_tab::date_text(date_input);
    const QString description =
        inventory_tab::trimmed_or(description_input, QStringLiteral("Nhập kho thành phẩm (đa sản phẩm)"));
    const QString method = method_combo->currentData().toString();
    // Declared outside the callback because post_numbered hands back just the number, while the
    // unit costs are needed for the message below.
    production::MultiReceipt receipt;
    const auto voucher_no = inventory_tab::post_numbered(
        this, conn, QStringLiteral("NTP"), QStringLiteral("Không thể nhập kho"), [&](const QString& number) {
            receipt = production::receive_finished_goods_multi(conn, *order_id, outputs, date, number, description,
                                                               method, wip_end_value);
        });
    // Without a number the form stays as typed, ready to be corrected and saved again.
    if (!voucher_no) return;
    QStringList lines;
    for (const production::OutputResult& output : receipt.outputs)
        lines << QStringLiteral("  - %1 SP, giá thành %2/đvt")
                     .arg(numtext::qty(output.quantity), numtext::money(output.unit_cost));
    if (receipt.follow_on_order_id)
        lines << QStringLiteral("Chi phí dở dang cuối kỳ chuyển sang lệnh %1.").arg(receipt.follow_on_order_no);
    prompts().information(
        this, SUCCESS_TITLE,
        QStringLiteral("Đã lập phiếu nhập thành phẩm %1:\n").arg(*voucher_no) + lines.join(QLatin1Char('\n')));
    // The order of steps matters little to the posted voucher, but the closing value must return
    // to 0, or it would be sent again with the next order. The date and the method are kept.
    table->setRowCount(0);
    add_row();
    wip_input->setValue(0);
    description_input->clear();
    // Posting can change which orders are open, so the list is read again; load_orders brings the
    // cost line along with it.
    run_reload(this, [this] { load_orders(); });
}

}  // namespace ui::production_tab
