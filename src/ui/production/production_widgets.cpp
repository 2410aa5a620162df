/*
 * Fills the order and item pickers of the production screens from database rows, with the row id
 * as each entry's data, so that a form can take its choice as an id whatever the text looks like.
 * make_open_order_combo reads the orders itself, while the two fillers take rows their caller has
 * already read.
 */
#include "ui/production/production_widgets.h"

#include "production/production.h"
#include "ui/widgets/catalog_refresh.h"

#include <QComboBox>

namespace ui::production_tab {

QComboBox* make_open_order_combo(db::Connection& conn) {
    auto* combo = new QComboBox;
    fill_open_orders(combo, production::list_open_orders(conn), true);
    return combo;
}

void fill_open_orders(QComboBox* combo, const std::vector<db::Row>& orders, bool with_product) {
    combo->clear();
    for (const db::Row& order : orders) {
        QString text = order.text(QStringLiteral("order_no"));
        if (with_product)
            text += QStringLiteral(" (") + order.text(QStringLiteral("product_code")) + QStringLiteral(" - ") +
                    order.text(QStringLiteral("product_name")) + QStringLiteral(")");
        combo->addItem(text, order.integer(QStringLiteral("id")));
    }
    // Comes after the last addItem, so that the search of a searchable combo covers the new
    // entries; another combo is left as filled.
    if (is_searchable(combo)) search_own_entries(combo);
}

void fill_items(QComboBox* combo, const std::vector<db::Row>& items, bool with_unit) {
    combo->clear();
    for (const db::Row& item : items) {
        QString text = item.text(QStringLiteral("code")) + QStringLiteral(" - ") + item.text(QStringLiteral("name"));
        if (with_unit) text += QStringLiteral(" (") + item.text(QStringLiteral("unit")) + QStringLiteral(")");
        combo->addItem(text, item.integer(QStringLiteral("id")));
    }
    if (is_searchable(combo)) search_own_entries(combo);
}

}  // namespace ui::production_tab
