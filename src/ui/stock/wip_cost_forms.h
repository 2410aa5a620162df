#pragma once
// Costs charged to work in progress (a production order, a construction
// project: the "target") without going through stock. Two forms serve every
// such screen:
//
// - WipCostForm: one amount to one target (target, date, amount, credit
//   account, description), one voucher per save.
// - WipAllocationForm: one total split over the open targets in proportion
//   to a weight typed per target (a coefficient, or a percentage whose sum
//   must make 100 within 0.01), the shares in whole đồng (the last target with
//   a weight takes what the others leave), previewed as they are posted.
//
// Each save posts under a number taken inside the posting (post_numbered),
// says which voucher it made and clears the amount and the description; the
// target, the date and the credit account stay.

#include "core/db.h"
#include "ui/stock/inventory_tab.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class AmountBox;

namespace inventory_tab {

// The credit accounts a cost may be charged against (label, account).
using CreditAccounts = std::vector<std::pair<QString, QString>>;

// What tells one single-target cost form from another.
struct WipCostConfig {
    QString target_label;  // "Lệnh sản xuất:"
    QString missing_text;  // without a target or an amount
    QString voucher_type;  // "CPSX"
    const CreditAccounts* credit_accounts = nullptr;
    // Posts the cost under the voucher number with the voucher's partner (no
    // value unless the credit account is kept per partner); a refusal is
    // thrown.
    std::function<void(db::Connection& conn, qint64 target_id, const QString& date, double amount,
                       const QString& credit_account, const QString& voucher_no, const QString& description,
                       std::optional<qint64> partner_id)>
        post;
    // What a target is called when a typed text names none ("order", "project").
    QString target_kind;
};

class WipCostForm : public QWidget {
    Q_OBJECT
public:
    // `target_combo` (the form takes it) holds the targets, their ids as data;
    // whoever builds the form fills it.
    WipCostForm(db::Connection& conn, WipCostConfig config, QComboBox* target_combo, const QString& button_text,
                const QString& default_description);
    void save();

    db::Connection& conn;
    const WipCostConfig config;
    const QString default_description;
    QComboBox* target_combo = nullptr;
    QDateEdit* date_input = nullptr;
    AmountBox* amount_input = nullptr;
    QComboBox* credit_account_input = nullptr;
    PartnerChoice partner;
    QLineEdit* description_input = nullptr;
    QPushButton* save_button = nullptr;
};

// One target's share of an allocation.
using TargetShare = std::pair<qint64, double>;

// What tells one allocation form from another.
struct WipAllocationConfig {
    QString first_header;    // "Lệnh SX"
    QString second_header;   // "Sản phẩm"
    QString voucher_type;    // "PBCPSX"
    QString no_weight_text;  // every weight left at 0
    QString ratio_text;      // percentages that do not make 100
    const CreditAccounts* credit_accounts = nullptr;
    // The open targets (with an "id"), row by row, and the two cells shown.
    std::vector<db::Row> (*targets)(db::Connection& conn) = nullptr;
    QString (*first_cell)(const db::Row& target) = nullptr;
    QString (*second_cell)(const db::Row& target) = nullptr;
    // Posts the shares (target id, amount > 0) under the voucher number, with
    // the voucher's partner as WipCostConfig::post.
    std::function<void(db::Connection& conn, const std::vector<TargetShare>& shares, const QString& date,
                       const QString& credit_account, const QString& voucher_no, const QString& description,
                       std::optional<qint64> partner_id)>
        post;
};

class WipAllocationForm : public QWidget {
    Q_OBJECT
public:
    // `ratio`: the weights are percentages that must make 100.
    WipAllocationForm(db::Connection& conn, WipAllocationConfig config, bool ratio, const QString& button_text,
                      const QString& weight_label, const QString& default_description);

    // Reads the open targets again and rebuilds the table: every weight back
    // to 0, the shares empty. The first read waits for the first show.
    void load_targets();
    // The weight of each row.
    std::vector<double> weights() const;
    // The share of each row.
    std::vector<double> compute_amounts() const;
    // Writes the shares into the last column (a share of 0 shows nothing).
    void update_preview();
    void save();

    db::Connection& conn;
    const WipAllocationConfig config;
    const bool ratio;
    const QString default_description;
    QDateEdit* date_input = nullptr;
    AmountBox* amount_input = nullptr;
    QComboBox* credit_account_input = nullptr;
    PartnerChoice partner;
    QLineEdit* description_input = nullptr;
    QTableWidget* table = nullptr;
    QPushButton* save_button = nullptr;
    // The targets of the table's rows, row by row.
    std::vector<db::Row> targets;
};

}  // namespace inventory_tab
}  // namespace ui
