/*
 * Receives the finished goods of an open production order into stock, and narrows the stock
 * transfer form to finished products. In the receipt form a change of order or quantity renews the
 * cost preview; saving checks the entries, posts under a number taken by post_numbered, reports
 * the unit cost and then resets the form. The posting closes the order, so the open orders are
 * read again before the next receipt. The transfer form replaces just the item list of its base
 * class and leaves the rest to it.
 */
#include "ui/production/receive_tabs.h"

#include "core/app_clock.h"
#include "core/numtext.h"
#include "production/production.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/unsaved_work.h"
#include "ui/widgets/voucher_keys.h"
#include "ui/widgets/voucher_toolbar.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui::production_tab {

using inventory_tab::current_id;

const QString COLLECTED_COST = QStringLiteral("Tổng chi phí đã tập hợp cho lệnh (NVL + nhân công + SXC): ");

ReceiveFinishedGoodsTab::ReceiveFinishedGoodsTab(db::Connection& conn) : conn(conn) {
    auto* layout = new QVBoxLayout(this);
    toolbar =
        new VoucherToolBar([this] { guard(this, LOAD_FAILED_TITLE, [this] { reset_form(); }); }, [this] { save(); });
    track_unsaved_work(this, [this] { save(); });
    layout->addWidget(toolbar);

    order_combo = new QComboBox;
    search_own_entries(order_combo, QStringLiteral("order"));
    date_input = date_box(app_clock::today(), 115);
    qty_input = inventory_tab::make_qty_input();
    description_input = new QLineEdit;
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Lệnh sản xuất:"), order_combo);
    auto* when = new QHBoxLayout;
    when->addWidget(new QLabel(QStringLiteral("Ngày nhập:")));
    when->addWidget(date_input, 1);
    when->addWidget(new QLabel(QStringLiteral("SL thành phẩm thực nhập:")));
    when->addWidget(qty_input, 1);
    form->addRow(when);
    form->addRow(QStringLiteral("Diễn giải:"), description_input);
    layout->addLayout(form);
    cost_label = new QLabel;
    layout->addWidget(cost_label);
    save_button = new QPushButton(QStringLiteral("Nhập kho thành phẩm"));
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    layout->addWidget(save_button);
    layout->addStretch();
    add_save_key(this, [this] { save(); });

    // The cost line depends on both inputs, so each one renews it. Filling the combo also moves
    // its index and so passes through here.
    connect(order_combo, &QComboBox::currentIndexChanged, this, [this] { update_cost_info(); });
    connect(qty_input, &QDoubleSpinBox::valueChanged, this, [this] { update_cost_info(); });
    load_when_shown({this}, LOAD_FAILED_TITLE, [this] { load_orders(); });
}

// The explicit call to update_cost_info matters when no order is open: the index may then stay at
// -1 without a signal, and the cost line still has to be emptied.
void ReceiveFinishedGoodsTab::load_orders() {
    fill_open_orders(order_combo, production::list_open_orders(conn), false);
    update_cost_info();
}

void ReceiveFinishedGoodsTab::update_cost_info() {
    const std::optional<qint64> order_id = current_id(order_combo);
    if (!order_id) {
        cost_label->setText(QString());
        return;
    }
    // Read from the database on each call, so the preview follows costs posted since the last
    // change.
    const double total = production::order_total_cost(conn, *order_id);
    QString text = COLLECTED_COST + numtext::money(total);
    const double quantity = qty_input->value();
    // A quantity of zero has no unit cost and must not reach the division. A collected cost of
    // 10,000,000 with 4 units shows 2,500,000 per unit.
    if (quantity > 0)
        text += QStringLiteral("    Giá thành đơn vị dự kiến: ") + numtext::money(total / quantity) +
                QStringLiteral("/đvt");
    cost_label->setText(text);
}

void ReceiveFinishedGoodsTab::save() {
    // Runs before any field is read, so that a refused entry ends the save with nothing posted.
    if (!guard(this, QStringLiteral("Dữ liệu chưa hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    const std::optional<qint64> order_id = current_id(order_combo);
    const double quantity = qty_input->value();
    if (!order_id || !(quantity > 0)) {
        prompts().warning(this, MISSING_TITLE,
                          QStringLiteral("Vui lòng chọn lệnh sản xuất và nhập số lượng thành phẩm."));
        return;
    }
    const QString date = inventory_tab::date_text(date_input);
    const QString description = inventory_tab::trimmed_or(description_input, QStringLiteral("Nhập kho thành phẩm"));
    // post_numbered hands back the voucher number alone, so the posting leaves its unit cost here
    // for the message below. The figure shown is thus the one posted, not the preview.
    double unit_cost = 0;
    const auto voucher_no = inventory_tab::post_numbered(
        this, conn, QStringLiteral("NTP"), QStringLiteral("Không thể nhập kho"), [&](const QString& number) {
            unit_cost =
                production::receive_finished_goods(conn, *order_id, quantity, date, number, description).unit_cost;
        });
    // Without a number nothing is reported as received, and the form keeps its entries for another
    // try.
    if (!voucher_no) return;
    prompts().information(this, SUCCESS_TITLE,
                          QStringLiteral("Đã nhập kho thành phẩm, phiếu %1, giá thành %2/đvt. Lệnh sản xuất đã đóng.")
                              .arg(*voucher_no, numtext::money(unit_cost)));
    run_reload(this, [this] { reset_form(); });
}

// work_saved stands last: it is not reached if reading the orders throws.
void ReceiveFinishedGoodsTab::reset_form() {
    qty_input->setValue(0);
    description_input->clear();
    load_orders();
    work_saved(this);
}

TransferFinishedGoodsTab::TransferFinishedGoodsTab(db::Connection& conn) : WarehouseTransferTab(conn, Deferred{}) {
    // A virtual call made inside a base constructor would not reach this class, so the
    // construction is finished here, where load_items means the override below.
    finish_construction();
}

void TransferFinishedGoodsTab::load_items() {
    item_combo->clear();
    add_catalog_entries(item_combo, conn, QStringLiteral("item"), QStringLiteral("155"));
}

}  // namespace ui::production_tab
