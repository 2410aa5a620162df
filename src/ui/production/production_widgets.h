#pragma once
// What the production screens share: the open-order picker, the fillers of
// their order and item combos, and the interface through which the
// production section reloads its pages. Like the stock forms they post under
// a voucher number taken inside the posting's transaction
// (ui::inventory_tab::post_numbered).
//
// The production screens live in the namespace ui::production_tab, apart from
// the screens of other areas that carry the same names.

#include "core/db.h"

#include <QString>

#include <vector>

class QComboBox;

namespace ui::production_tab {

inline const QString MISSING_TITLE = QStringLiteral("Thiếu dữ liệu");
inline const QString SUCCESS_TITLE = QStringLiteral("Thành công");
// The title of a failure while a page reads what it shows.
inline const QString LOAD_FAILED_TITLE = QStringLiteral("Lỗi");

// A page of the production section. The section calls refresh_page on every
// page whenever its current page changes, so that what one page saved (an
// order, an issue, a receipt that closes an order, a cost) shows on the
// others: each re-reads what it offers in its pickers and shows in its lists.
// A failure is thrown on to the section.
class SectionPage {
public:
    virtual ~SectionPage() = default;
    virtual void refresh_page() = 0;
};

// A new combo box (no parent) of the open orders, "LSX001 (TP01 - Bàn gỗ)",
// the order id as data, in text order of the number; the first is current.
QComboBox* make_open_order_combo(db::Connection& conn);

// Refills `combo` with the orders of production::list_open_orders: the number
// alone, or with its product as make_open_order_combo shows it. The first
// entry ends current. A searchable combo searches its new entries.
void fill_open_orders(QComboBox* combo, const std::vector<db::Row>& orders, bool with_product);

// Refills `combo` with item rows (id, code, name, unit): "code - name", with
// " (unit)" after it when `with_unit` (an item without unit shows "()"). The
// first entry ends current. A searchable combo searches its new entries.
void fill_items(QComboBox* combo, const std::vector<db::Row>& items, bool with_unit);

}  // namespace ui::production_tab
