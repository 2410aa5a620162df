#pragma once
// Phân bổ chi phí bằng tiền: one common expense spread over the departments
// by coefficient or by percentage, posted as one "PBCP" voucher.

#include "core/db.h"
#include "ui/stock/inventory_tab.h"

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QTableWidget;

namespace ui {

class AmountBox;

// (label, account code) offered on each side.
inline const std::vector<std::pair<QString, QString>> DEBIT_ACCOUNT_OPTIONS{
    {QStringLiteral("6421 - Chi phí bán hàng"), QStringLiteral("6421")},
    {QStringLiteral("6422 - Chi phí quản lý doanh nghiệp"), QStringLiteral("6422")},
};
inline const std::vector<std::pair<QString, QString>> CREDIT_ACCOUNT_OPTIONS{
    {QStringLiteral("331 - Phải trả người bán"), QStringLiteral("331")},
    {QStringLiteral("334 - Phải trả người lao động"), QStringLiteral("334")},
    {QStringLiteral("111 - Tiền mặt"), QStringLiteral("111")},
    {QStringLiteral("112 - Tiền gửi ngân hàng"), QStringLiteral("112")},
    {QStringLiteral("214 - Hao mòn TSCĐ (khấu hao)"), QStringLiteral("214")},
};

class ExpenseAllocationTab : public QWidget {
    Q_OBJECT
public:
    explicit ExpenseAllocationTab(db::Connection& conn, QWidget* parent = nullptr);

    // The weight column's header follows the method.
    void update_weight_header();
    // The active departments again, every weight back at 0.
    void load_departments();
    std::vector<double> weights() const;
    // Each department's share in whole đồng, adding up to the total: by
    // coefficient over the sum of the weights, by percentage over the sum of
    // the percentages (which saving requires to be 100); the last department
    // with a weight takes what the rounding leaves.
    std::vector<double> compute_amounts() const;
    void update_preview();
    void save();

    QComboBox* debit_account_input;
    QComboBox* credit_account_input;
    // "Đối tượng:", shown while the credit account is a payable.
    inventory_tab::PartnerChoice partner;
    QComboBox* cost_item_input;
    QComboBox* method_combo;
    QDateEdit* date_input;
    AmountBox* amount_input;
    QLineEdit* description_input;
    QTableWidget* table;
    std::vector<db::Row> departments;

private:
    db::Connection& conn;
};

}  // namespace ui
