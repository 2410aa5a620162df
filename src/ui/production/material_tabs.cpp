#include "ui/production/material_tabs.h"

#include "core/app_clock.h"
#include "core/numtext.h"
#include "production/production.h"
#include "stock/inventory.h"
#include "ui/stock/inventory_tab.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/safe_reload.h"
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

namespace {

QString stock_line(db::Connection& conn, std::optional<qint64>, qint64 item_id) {
    const double quantity = inventory::current_balance(conn, item_id).quantity;
    const double average = inventory::average_cost(conn, item_id);
    return QStringLiteral("Tồn kho hiện tại: ") + numtext::qty(quantity) + QStringLiteral("    Giá bình quân: ") +
           numtext::money(average) + QStringLiteral("/đvt");
}

QString returnable_line(db::Connection& conn, std::optional<qint64> order_id, qint64 item_id) {
    if (!order_id) return QString();
    const production::IssuedAndReturned used = production::material_issued_and_returned(conn, *order_id, item_id);
    return QStringLiteral("Đã xuất dùng: ") + numtext::qty(used.issued_qty) + QStringLiteral("    Đã nhập lại: ") +
           numtext::qty(used.returned_qty) + QStringLiteral("    Còn có thể nhập lại: ") +
           numtext::qty(used.issued_qty - used.returned_qty);
}

QString post_issue(db::Connection& conn, qint64 order_id, qint64 item_id, double quantity, const QString& date,
                   const QString& voucher_no, const QString& description) {
    const double unit_cost =
        production::issue_material(conn, order_id, item_id, quantity, date, voucher_no, description).unit_cost;
    return QStringLiteral("Đã xuất NVL, phiếu %1, giá vốn %2/đvt.").arg(voucher_no, numtext::money(unit_cost));
}

QString post_return(db::Connection& conn, qint64 order_id, qint64 item_id, double quantity, const QString& date,
                    const QString& voucher_no, const QString& description) {
    production::return_material(conn, order_id, item_id, quantity, date, voucher_no, description);
    return QStringLiteral("Đã lập phiếu nhập lại NVL %1.").arg(voucher_no);
}

}  // namespace

const MaterialFormConfig IssueMaterialTab::CONFIG = {
    QStringLiteral("Ngày xuất:"),
    QStringLiteral("Số lượng:"),
    QStringLiteral("Xuất NVL cho lệnh sản xuất"),
    QStringLiteral("PXK"),
    QStringLiteral("Xuất NVL sản xuất"),
    QStringLiteral("Không thể xuất kho"),
    false,
    &stock_line,
    &post_issue,
};

const MaterialFormConfig ReturnMaterialTab::CONFIG = {
    QStringLiteral("Ngày nhập lại:"),
    QStringLiteral("Số lượng nhập lại:"),
    QStringLiteral("Nhập lại NVL thừa"),
    QStringLiteral("NLNVL"),
    production::RETURN_NOTE,
    QStringLiteral("Không thể nhập lại"),
    true,
    &returnable_line,
    &post_return,
};

MaterialForm::MaterialForm(db::Connection& conn, MaterialFormConfig config) : conn(conn), config(std::move(config)) {
    auto* layout = new QVBoxLayout(this);
    toolbar =
        new VoucherToolBar([this] { guard(this, LOAD_FAILED_TITLE, [this] { reset_form(); }); }, [this] { save(); });
    layout->addWidget(toolbar);

    order_combo = new QComboBox;
    item_combo = new QComboBox;
    date_input = date_box(app_clock::today(), 115);
    qty_input = inventory_tab::make_qty_input();
    description_input = new QLineEdit;
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Lệnh sản xuất:"), order_combo);
    form->addRow(QStringLiteral("Nguyên vật liệu:"), item_combo);
    auto* when = new QHBoxLayout;
    when->addWidget(new QLabel(this->config.date_label));
    when->addWidget(date_input, 1);
    when->addWidget(new QLabel(this->config.qty_label));
    when->addWidget(qty_input, 1);
    form->addRow(when);
    form->addRow(QStringLiteral("Diễn giải:"), description_input);
    layout->addLayout(form);
    info_label = new QLabel;
    layout->addWidget(info_label);
    save_button = new QPushButton(this->config.button_text);
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    layout->addWidget(save_button);
    layout->addStretch();

    connect(item_combo, &QComboBox::currentIndexChanged, this, [this] { update_info(); });
    if (this->config.line_follows_order)
        connect(order_combo, &QComboBox::currentIndexChanged, this, [this] { update_info(); });
    load_when_shown({this}, LOAD_FAILED_TITLE, [this] { load_data(); });
}

void MaterialForm::load_data() {
    fill_open_orders(order_combo, production::list_open_orders(conn), false);
    fill_items(item_combo, production::list_materials(conn), true);
    update_info();
}

void MaterialForm::update_info() {
    const std::optional<qint64> item_id = current_id(item_combo);
    info_label->setText(item_id ? config.line(conn, current_id(order_combo), *item_id) : QString());
}

void MaterialForm::save() {
    const std::optional<qint64> order_id = current_id(order_combo);
    const std::optional<qint64> item_id = current_id(item_combo);
    const double quantity = qty_input->value();
    if (!order_id || !item_id || !(quantity > 0)) {
        prompts().warning(this, MISSING_TITLE, QStringLiteral("Vui lòng chọn lệnh sản xuất, vật tư và nhập số lượng."));
        return;
    }
    const QString date = inventory_tab::date_text(date_input);
    const QString description = inventory_tab::trimmed_or(description_input, config.default_description);
    QString message;
    const auto voucher_no =
        inventory_tab::post_numbered(this, conn, config.voucher_type, config.refusal_title, [&](const QString& number) {
            message = config.post(conn, *order_id, *item_id, quantity, date, number, description);
        });
    if (!voucher_no) return;
    prompts().information(this, SUCCESS_TITLE, message);
    run_reload(this, [this] { reset_form(); });
}

void MaterialForm::reset_form() {
    qty_input->setValue(0);
    description_input->clear();
    update_info();
}

}  // namespace ui::production_tab
