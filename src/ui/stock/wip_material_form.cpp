/*
 * Posts a quantity of one material for one target, with the labels, queries, info line and posting
 * all supplied by the config. On first show the targets are loaded, then the items, then the info
 * line, which depends on both choices. save() checks the entries, posts through post_numbered,
 * shows the message the config returned and calls reset_form(). The toolbar, the button, the save
 * key and the unsaved-work tracking all lead to the same save().
 */
#include "ui/stock/wip_material_form.h"

#include "core/app_clock.h"
#include "core/numtext.h"
#include "stock/inventory.h"
#include "ui/stock/inventory_tab.h"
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

namespace ui::inventory_tab {

namespace {
const QString MATERIAL_LOAD_FAILED_TITLE = QStringLiteral("Lỗi");
}

// The target is unnamed because the stock balance does not depend on it; the parameter is there to
// match the call in update_info(). No warehouse or date is passed on.
QString stock_line(db::Connection& conn, std::optional<qint64>, qint64 item_id) {
    const double quantity = inventory::current_balance(conn, item_id).quantity;
    const double average = inventory::average_cost(conn, item_id);
    return QStringLiteral("Tồn kho hiện tại: ") + numtext::qty(quantity) + QStringLiteral("    Giá bình quân: ") +
           numtext::money(average) + QStringLiteral("/đvt");
}

// The last figure is issued minus returned: 10 issued and 4 returned leaves 6 that can still come
// back.
QString returnable_line(double issued_qty, double returned_qty) {
    return QStringLiteral("Đã xuất dùng: ") + numtext::qty(issued_qty) + QStringLiteral("    Đã nhập lại: ") +
           numtext::qty(returned_qty) + QStringLiteral("    Còn có thể nhập lại: ") +
           numtext::qty(issued_qty - returned_qty);
}

WipMaterialForm::WipMaterialForm(db::Connection& conn, WipMaterialConfig config)
    : conn(conn), config(std::move(config)) {
    auto* layout = new QVBoxLayout(this);
    // The first callback clears the form, the second saves it. Clearing also refreshes the info
    // line from the config, which may throw, hence the guard.
    toolbar = new VoucherToolBar([this] { guard(this, MATERIAL_LOAD_FAILED_TITLE, [this] { reset_form(); }); },
                                 [this] { save(); });
    track_unsaved_work(this, [this] { save(); });
    layout->addWidget(toolbar);

    target_combo = new QComboBox;
    item_combo = new QComboBox;
    // The parameter `config` has already been moved from, so everything in this body reads
    // this->config.
    search_own_entries(target_combo, this->config.target_kind);
    search_own_entries(item_combo, QStringLiteral("item"));
    date_input = date_box(app_clock::today(), 115);
    qty_input = make_qty_input();
    description_input = new QLineEdit;
    auto* form = new QFormLayout;
    form->addRow(this->config.target_label, target_combo);
    form->addRow(this->config.item_label, item_combo);
    // Date and quantity share one row, and the equal stretch lets the two inputs divide the space
    // left by their labels.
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
    add_save_key(this, [this] { save(); });

    connect(item_combo, &QComboBox::currentIndexChanged, this, [this] { update_info(); });
    // A line that ignores the target, as stock_line does, needs no new query when the target
    // changes.
    if (this->config.line_follows_target)
        connect(target_combo, &QComboBox::currentIndexChanged, this, [this] { update_info(); });
    // The order matters: update_info() needs the target and the item that the first two steps make
    // available.
    load_when_shown({this}, MATERIAL_LOAD_FAILED_TITLE, [this] {
        load_targets();
        load_items();
        update_info();
    });
}

void WipMaterialForm::load_targets() { config.fill_targets(conn, target_combo); }

void WipMaterialForm::load_items() {
    // Emptied first so that a repeated load does not list items twice. Clearing and filling can
    // move the current index, which runs update_info() through the connection made in the
    // constructor.
    item_combo->clear();
    for (const db::Row& item : config.items(conn))
        item_combo->addItem(item.text(QStringLiteral("code")) + QStringLiteral(" - ") +
                                item.text(QStringLiteral("name")) + QStringLiteral(" (") +
                                item.text(QStringLiteral("unit")) + QStringLiteral(")"),
                            item.integer(QStringLiteral("id")));
    search_own_entries(item_combo);
}

void WipMaterialForm::update_info() {
    const std::optional<qint64> item_id = current_id(item_combo);
    // Only the item is required here. The target is passed on even when it has no value, so a
    // config's line function has to cope with that.
    info_label->setText(item_id ? config.line(conn, current_id(target_combo), *item_id) : QString());
}

void WipMaterialForm::save() {
    if (!guard(this, QStringLiteral("Dữ liệu chưa hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    const std::optional<qint64> target_id = current_id(target_combo);
    const std::optional<qint64> item_id = current_id(item_combo);
    const double quantity = qty_input->value();
    // One message covers a missing target, a missing item and a quantity that is not above 0; the
    // negated comparison also catches NaN.
    if (!target_id || !item_id || !(quantity > 0)) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"), config.missing_text);
        return;
    }
    const QString date = date_text(date_input);
    const QString description = trimmed_or(description_input, config.default_description);
    // Filled by the posting callback and shown only after success, so the config words the
    // confirmation itself.
    QString message;
    const auto voucher_no =
        post_numbered(this, conn, config.voucher_type, config.refusal_title, [&](const QString& number) {
            message = config.post(conn, *target_id, *item_id, quantity, date, number, description);
        });
    // After a refusal the form is not reset, so the entries stay and the work still counts as
    // unsaved.
    if (!voucher_no) return;
    prompts().information(this, QStringLiteral("Thành công"), message);
    run_reload(this, [this] { reset_form(); });
}

// Target, item and date are kept for the next entry. Since neither combo changes, no signal
// refreshes the info line, and without the direct call it would still show the figures from before
// the posting.
void WipMaterialForm::reset_form() {
    qty_input->setValue(0);
    description_input->clear();
    update_info();
    // Comes last, once the fields have been emptied, so that the reset itself is not left behind
    // as unsaved work.
    work_saved(this);
}

}  // namespace ui::inventory_tab
