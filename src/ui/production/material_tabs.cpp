/*
 * Configures the shared material form for issuing material to a production order and for taking
 * surplus back. The two configs share the order and material lists and differ in their texts,
 * voucher prefix, information line and posting function. A posting function calls the production
 * module and returns the message that reports the result.
 */
#include "ui/production/material_tabs.h"

#include "core/numtext.h"
#include "production/production.h"

#include <QComboBox>

namespace ui::production_tab {

namespace {

void fill_orders(db::Connection& conn, QComboBox* combo) {
    fill_open_orders(combo, production::list_open_orders(conn), false);
}

// Builds the information line from what the order was issued and has returned of this one
// material. Without an order there is nothing to look up, so the line is empty.
QString returnable(db::Connection& conn, std::optional<qint64> order_id, qint64 item_id) {
    if (!order_id) return QString();
    const production::IssuedAndReturned used = production::material_issued_and_returned(conn, *order_id, item_id);
    return inventory_tab::returnable_line(used.issued_qty, used.returned_qty);
}

QString post_issue(db::Connection& conn, qint64 order_id, qint64 item_id, double quantity, const QString& date,
                   const QString& voucher_no, const QString& description) {
    // The unit cost is known only from the result of the issue, as the user enters just a
    // quantity; it is kept for the message.
    const double unit_cost =
        production::issue_material(conn, order_id, item_id, quantity, date, voucher_no, description).unit_cost;
    return QStringLiteral("Đã xuất NVL, phiếu %1, giá vốn %2/đvt.").arg(voucher_no, numtext::money(unit_cost));
}

QString post_return(db::Connection& conn, qint64 order_id, qint64 item_id, double quantity, const QString& date,
                    const QString& voucher_no, const QString& description) {
    production::return_material(conn, order_id, item_id, quantity, date, voucher_no, description);
    return QStringLiteral("Đã lập phiếu nhập lại NVL %1.").arg(voucher_no);
}

// These texts are defined above the two configs on purpose: objects of one source file are
// initialized in the order of their definition, and the configs read them while being built.
const QString LABEL = QStringLiteral("Lệnh sản xuất:");
const QString ITEM_LABEL = QStringLiteral("Nguyên vật liệu:");
const QString MISSING = QStringLiteral("Vui lòng chọn lệnh sản xuất, vật tư và nhập số lượng.");

}  // namespace

const inventory_tab::WipMaterialConfig IssueMaterialTab::CONFIG = {
    LABEL,
    ITEM_LABEL,
    MISSING,
    QStringLiteral("Ngày xuất:"),
    QStringLiteral("Số lượng:"),
    QStringLiteral("Xuất NVL cho lệnh sản xuất"),
    QStringLiteral("PXK"),
    QStringLiteral("Xuất NVL sản xuất"),
    QStringLiteral("Không thể xuất kho"),
    false,
    &fill_orders,
    &production::list_materials,
    &inventory_tab::stock_line,
    &post_issue,
    QStringLiteral("order"),
};

// The information line here depends on the order as well as the material, unlike the issue form's
// stock line, so it uses returnable.
const inventory_tab::WipMaterialConfig ReturnMaterialTab::CONFIG = {
    LABEL,
    ITEM_LABEL,
    MISSING,
    QStringLiteral("Ngày nhập lại:"),
    QStringLiteral("Số lượng nhập lại:"),
    QStringLiteral("Nhập lại NVL thừa"),
    QStringLiteral("NLNVL"),
    production::RETURN_NOTE,
    QStringLiteral("Không thể nhập lại"),
    true,
    &fill_orders,
    &production::list_materials,
    &returnable,
    &post_return,
    QStringLiteral("order"),
};

}  // namespace ui::production_tab
