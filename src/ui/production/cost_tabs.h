#pragma once
// Labour and overhead charged to production orders: one amount to one open
// order (OrderCostTab, a "CPSX" voucher), or one total split over the open
// orders in proportion to a coefficient typed per order
// (OrderCostAllocationTab, a "PBCPSX" voucher). The section builds each
// twice, for labour and for overhead.

#include "core/db.h"
#include "ui/production/production_widgets.h"

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {
class AmountBox;
}

namespace ui::production_tab {

// The credit accounts a production cost is charged against (label, account).
inline const std::vector<std::pair<QString, QString>> COST_ACCOUNT_OPTIONS = {
    {QStringLiteral("334 - Phải trả người lao động"), QStringLiteral("334")},
    {QStringLiteral("338 - Phải trả, phải nộp khác"), QStringLiteral("338")},
    {QStringLiteral("214 - Hao mòn TSCĐ (khấu hao)"), QStringLiteral("214")},
    {QStringLiteral("111 - Tiền mặt"), QStringLiteral("111")},
    {QStringLiteral("112 - Tiền gửi ngân hàng"), QStringLiteral("112")},
    {QStringLiteral("331 - Phải trả người bán"), QStringLiteral("331")},
};

// One amount of the cost element charged to one open order.
class OrderCostTab : public QWidget, public SectionPage {
    Q_OBJECT
public:
    OrderCostTab(db::Connection& conn, const QString& element, const QString& button_text,
                 const QString& default_description);

    // Refills the open orders, keeping the chosen one while it is open.
    void load_orders();
    void save();
    void refresh_page() override { load_orders(); }

    db::Connection& conn;
    const QString element;
    const QString default_description;
    QComboBox* order_combo = nullptr;
    QDateEdit* date_input = nullptr;
    AmountBox* amount_input = nullptr;
    QComboBox* credit_account_input = nullptr;
    QLineEdit* description_input = nullptr;
    QPushButton* save_button = nullptr;
};

// One total of the cost element split over the open orders: a coefficient
// per order, the shares in whole đồng (the last order with a coefficient
// takes what the others leave), previewed as they are posted.
class OrderCostAllocationTab : public QWidget, public SectionPage {
    Q_OBJECT
public:
    OrderCostAllocationTab(db::Connection& conn, const QString& element, const QString& mode,
                           const QString& button_text, const QString& weight_label);

    // Reads the open orders again and rebuilds the table: every coefficient
    // back to 0, the amounts empty.
    void load_orders();
    // The coefficient of each row.
    std::vector<double> weights() const;
    // The share of each row.
    std::vector<double> compute_amounts() const;
    // Writes the shares into the amount column (a share of 0 shows nothing).
    void update_preview();
    void save();
    void refresh_page() override { load_orders(); }

    db::Connection& conn;
    const QString element;
    const QString mode;
    QDateEdit* date_input = nullptr;
    AmountBox* amount_input = nullptr;
    QComboBox* credit_account_input = nullptr;
    QLineEdit* description_input = nullptr;
    QTableWidget* table = nullptr;
    QPushButton* save_button = nullptr;
    // The orders of the table's rows, row by row.
    std::vector<db::Row> orders;
};

}  // namespace ui::production_tab
