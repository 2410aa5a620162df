#pragma once
// Labour and overhead charged to production orders: one amount to one open
// order (OrderCostTab, a "CPSX" voucher), or one total split over the open
// orders in proportion to a coefficient typed per order
// (OrderCostAllocationTab, a "PBCPSX" voucher). The section builds each
// twice, for labour and for overhead.

#include "core/db.h"
#include "ui/production/production_widgets.h"
#include "ui/stock/wip_cost_forms.h"

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QComboBox;

namespace ui::production_tab {

// The credit accounts a production cost is charged against (label, account).
inline const inventory_tab::CreditAccounts COST_ACCOUNT_OPTIONS = {
    {QStringLiteral("334 - Phải trả người lao động"), QStringLiteral("334")},
    {QStringLiteral("338 - Phải trả, phải nộp khác"), QStringLiteral("338")},
    {QStringLiteral("214 - Hao mòn TSCĐ (khấu hao)"), QStringLiteral("214")},
    {QStringLiteral("111 - Tiền mặt"), QStringLiteral("111")},
    {QStringLiteral("112 - Tiền gửi ngân hàng"), QStringLiteral("112")},
    {QStringLiteral("331 - Phải trả người bán"), QStringLiteral("331")},
};

// One amount of the cost element charged to one open order.
class OrderCostTab : public inventory_tab::WipCostForm, public SectionPage {
    Q_OBJECT
public:
    OrderCostTab(db::Connection& conn, const QString& element, const QString& button_text,
                 const QString& default_description);

    // Refills the open orders, keeping the chosen one while it is open.
    void load_orders();
    void refresh_page() override { load_orders(); }

    const QString element;
    QComboBox* const order_combo;
};

// One total of the cost element split over the open orders: a coefficient
// per order.
class OrderCostAllocationTab : public inventory_tab::WipAllocationForm, public SectionPage {
    Q_OBJECT
public:
    OrderCostAllocationTab(db::Connection& conn, const QString& element, const QString& mode,
                           const QString& button_text, const QString& weight_label);

    // Reads the open orders again and rebuilds the table: every coefficient
    // back to 0, the amounts empty.
    void load_orders() { load_targets(); }
    void refresh_page() override { load_orders(); }

    const QString element;
    const QString mode;
};

}  // namespace ui::production_tab
