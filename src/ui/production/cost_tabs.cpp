/*
 * Charges production costs to open orders, either one amount to one order or one total split over
 * several. Each tab gives a shared stock form a config whose callbacks do the production part: the
 * form collects the input and the callback posts it through the production module. The cost
 * element passed to a tab's constructor is captured in that callback, so it reaches the posting
 * together with the work-in-progress account.
 */
#include "ui/production/cost_tabs.h"

#include "production/production.h"

#include <QComboBox>

namespace ui::production_tab {

namespace {

// The lambda keeps its own copy of element, because it runs when the form posts, after this call
// has returned. The account list goes in by address, which stays valid since COST_ACCOUNT_OPTIONS
// is one object with static lifetime.
inventory_tab::WipCostConfig cost_config(const QString& element) {
    return {QStringLiteral("Lệnh sản xuất:"),
            QStringLiteral("Vui lòng chọn lệnh sản xuất và nhập số tiền."),
            QStringLiteral("CPSX"),
            &COST_ACCOUNT_OPTIONS,
            [element](db::Connection& conn, qint64 order_id, const QString& date, double amount,
                      const QString& credit_account, const QString& voucher_no, const QString& description,
                      std::optional<qint64> partner_id) {
                production::add_order_cost(conn, order_id, date, amount, credit_account, voucher_no, description,
                                           element, production::WIP_ACCOUNT, partner_id);
            },
            QStringLiteral("order")};
}

QString order_no(const db::Row& order) { return order.text(QStringLiteral("order_no")); }

QString product(const db::Row& order) {
    return order.text(QStringLiteral("product_code")) + QStringLiteral(" - ") +
           order.text(QStringLiteral("product_name"));
}

inventory_tab::WipAllocationConfig allocation_config(const QString& element) {
    inventory_tab::WipAllocationConfig config;
    config.first_header = QStringLiteral("Lệnh SX");
    config.second_header = QStringLiteral("Sản phẩm");
    config.voucher_type = QStringLiteral("PBCPSX");
    config.no_weight_text = QStringLiteral("Vui lòng nhập hệ số/tỷ lệ cho ít nhất một lệnh sản xuất.");
    config.credit_accounts = &COST_ACCOUNT_OPTIONS;
    config.targets = [](db::Connection& conn) { return production::list_open_orders(conn); };
    config.first_cell = &order_no;
    config.second_cell = &product;
    config.post = [element](db::Connection& conn, const std::vector<inventory_tab::TargetShare>& shares,
                            const QString& date, const QString& credit_account, const QString& voucher_no,
                            const QString& description, std::optional<qint64> partner_id) {
        std::vector<production::Allocation> allocations;
        // The shares arrive as finished amounts per order, so they are only repacked here; the
        // coefficients play no part in the posting.
        for (const auto& [order_id, amount] : shares) allocations.push_back({order_id, amount});
        production::allocate_order_cost(conn, allocations, date, credit_account, voucher_no, description, element,
                                        production::WIP_ACCOUNT, partner_id);
    };
    return config;
}

}  // namespace

OrderCostTab::OrderCostTab(db::Connection& conn, const QString& element, const QString& button_text,
                           const QString& default_description)
    : WipCostForm(conn, cost_config(element), make_open_order_combo(conn), button_text, default_description),
      element(element),
      order_combo(target_combo) {}

void OrderCostTab::load_orders() {
    // The order's id is kept rather than its index, since after the refill the same index can
    // stand for another order. With 7 chosen among 4, 7, 9, a refill to 7, 9 selects 7 again; if 7
    // is no longer open, findData gives -1 and the selection stays as fill_open_orders left it.
    const QVariant chosen = order_combo->currentData();
    fill_open_orders(order_combo, production::list_open_orders(conn), true);
    const int index = chosen.isValid() ? order_combo->findData(chosen) : -1;
    if (index >= 0) order_combo->setCurrentIndex(index);
}

OrderCostAllocationTab::OrderCostAllocationTab(db::Connection& conn, const QString& element, const QString& mode,
                                               const QString& button_text, const QString& weight_label)
    : WipAllocationForm(conn, allocation_config(element), false, button_text, weight_label,
                        production::element_label(element)),
      element(element),
      mode(mode) {}

}  // namespace ui::production_tab
