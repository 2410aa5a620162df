#pragma once
// Registration of fixed assets ("Đăng ký tài sản") and of tools and costs
// spread over months ("Đăng ký công cụ, chi phí"): the list of items in use
// above one row of entry fields. One screen for both kinds.

#include "assets/fixed_assets.h"
#include "core/db.h"
#include "ui/widgets/number_box.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QTableWidget;

namespace ui {

class ReportLoader;

class RegisterTab : public QWidget {
    Q_OBJECT
public:
    RegisterTab(db::Connection& conn, fixed_assets::Kind kind);

    // Starts reading the items in use and the vouchers that could have
    // bought a new item again off the GUI thread and returns; the list and
    // the purchase's choices are refilled once read.
    void reload();
    // Waits for the reads under way, shown (tests).
    void finish_load();
    // A voucher chosen as the purchase: a cost of 0, or the one an earlier
    // choice put there, takes what the voucher leaves, and the start date
    // the voucher's date; a cost typed stays.
    void purchase_chosen();
    // The button's action: checks the form, registers, reports, refreshes.
    void add_item();

    const fixed_assets::Kind kind;
    QTableWidget* table;
    QLineEdit* code_input;
    QLineEdit* name_input;
    NumberBox* cost_input;  // 0 until a cost is typed or taken from the purchase
    QDateEdit* start_date_input;
    NumberBox* months_input;
    // What an item brought in had been charged before the books and the
    // months that took (0 by default).
    NumberBox* carried_input;
    NumberBox* carried_months_input;
    QComboBox* expense_account_input;
    // The voucher that bought the item, or that it came in with the openings
    // (asset_widgets.h); nothing chosen at first.
    QComboBox* purchase_input;

private:
    db::Connection& conn;
    ReportLoader* loader;
    ReportLoader* purchase_loader;
    // The cost the last purchase chosen put into the box.
    std::optional<double> filled_cost;
};

class AssetRegisterTab : public RegisterTab {
    Q_OBJECT
public:
    explicit AssetRegisterTab(db::Connection& conn) : RegisterTab(conn, fixed_assets::Kind::asset) {}
};

class ToolRegisterTab : public RegisterTab {
    Q_OBJECT
public:
    explicit ToolRegisterTab(db::Connection& conn) : RegisterTab(conn, fixed_assets::Kind::tool) {}
};

}  // namespace ui
