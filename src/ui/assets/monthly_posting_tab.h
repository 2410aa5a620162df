#pragma once
// One month's depreciation of the fixed assets ("Khấu hao TSCĐ") or
// allocation of the tools ("Phân bổ CCDC"): the preview of what the month
// would post, with its total, held until it is posted as the month's
// voucher, and the deletion of a month posted, so that it can be posted
// again. One screen for both kinds.
//
// The held records belong to the month previewed: choosing another month
// drops them, so a preview is only ever posted under its own month.

#include "assets/fixed_assets.h"
#include "core/db.h"

#include <QString>
#include <QWidget>

#include <vector>

class QDateEdit;
class QLabel;
class QTableWidget;

namespace ui {

class MonthlyPostingTab : public QWidget {
    Q_OBJECT
public:
    MonthlyPostingTab(db::Connection& conn, fixed_assets::Kind kind);

    // The month shown, "yyyy-MM".
    QString current_period() const;
    // The preview button: computes, shows and holds the month's records.
    void preview();
    // The post button: posts the held records as the month's voucher.
    void post();
    // The delete button: after the question, deletes the vouchers of the
    // month shown.
    void delete_month();

    const fixed_assets::Kind kind;
    std::vector<fixed_assets::DepreciationPreview> preview_rows;
    QString preview_period;  // the month of preview_rows
    QDateEdit* period_input;
    QTableWidget* table;
    QLabel* total_label;

private:
    void _drop_preview();

    db::Connection& conn;
};

class DepreciationTab : public MonthlyPostingTab {
    Q_OBJECT
public:
    explicit DepreciationTab(db::Connection& conn) : MonthlyPostingTab(conn, fixed_assets::Kind::asset) {}
};

class ToolAllocationTab : public MonthlyPostingTab {
    Q_OBJECT
public:
    explicit ToolAllocationTab(db::Connection& conn) : MonthlyPostingTab(conn, fixed_assets::Kind::tool) {}
};

}  // namespace ui
