#pragma once
// The dialogs the lists of items in use open for one asset or tool: the
// correction of its register entry and its disposal. One dialog of each for
// both kinds; the named classes build them for one kind.

#include "assets/fixed_assets.h"
#include "core/db.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/unsaved_work.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;

namespace ui {

// Corrects one registered item, given as its whole register row. Once
// anything has been depreciated (allocated) only the name, the department
// and what was charged before the books can change: the other fields are
// disabled and a note says why; a carried amount stated then keeps the
// months posted and spreads the rest from the next month on
// (fixed_assets::set_carried). Accepted only after a saved change.
class EditItemDialog : public WorkDialog {
    Q_OBJECT
public:
    EditItemDialog(db::Connection& conn, fixed_assets::Kind kind, const db::Row& row);

    // The button "Lưu thay đổi".
    void save();

    const fixed_assets::Kind kind;
    const qint64 item_id;
    bool locked = false;             // decided once, when built
    QLabel* locked_label = nullptr;  // only when locked
    QLineEdit* name_input;
    QComboBox* department_input;
    NumberBox* cost_input;
    QDateEdit* start_date_input;
    NumberBox* months_input;
    QComboBox* expense_account_input;
    NumberBox* carried_input;  // 0 for nothing carried
    NumberBox* carried_months_input;
    // The voucher that bought the item (asset_widgets.h), whatever was
    // posted: another one chosen in place of a duplicate about to go.
    QComboBox* purchase_input;

private:
    db::Connection& conn;
    double stored_cost = 0;
    fixed_assets::Carried stored_carried;
    fixed_assets::Purchase stored_purchase;
};

class EditAssetDialog : public EditItemDialog {
    Q_OBJECT
public:
    EditAssetDialog(db::Connection& conn, const db::Row& asset_row)
        : EditItemDialog(conn, fixed_assets::Kind::asset, asset_row) {}
};

class EditToolDialog : public EditItemDialog {
    Q_OBJECT
public:
    EditToolDialog(db::Connection& conn, const db::Row& tool_row)
        : EditItemDialog(conn, fixed_assets::Kind::tool, tool_row) {}
};

// Disposes of one item in use ("thanh lý", "ghi giảm"): shows its cost, what
// has been depreciated (allocated) and what remains, asks for the date, the
// reason and a description, and posts the disposal voucher under the next
// number of its type; a date after months left uncharged is asked about
// first, naming them (fixed_assets::uncharged_months). Accepted only after a
// posted disposal; closed over what was typed, it asks first (WorkDialog).
class DisposeItemDialog : public WorkDialog {
    Q_OBJECT
public:
    DisposeItemDialog(db::Connection& conn, fixed_assets::Kind kind, const db::Row& row);

    // The button "Xác nhận thanh lý".
    void save();

    const fixed_assets::Kind kind;
    const qint64 item_id;
    const QString item_code;
    QLabel* info_label;
    QDateEdit* date_input;
    QComboBox* reason_input;
    QLineEdit* description_input;

private:
    db::Connection& conn;
};

// Thanh lý/ghi giảm tài sản cố định.
class DisposeAssetDialog : public DisposeItemDialog {
    Q_OBJECT
public:
    DisposeAssetDialog(db::Connection& conn, const db::Row& asset_row)
        : DisposeItemDialog(conn, fixed_assets::Kind::asset, asset_row) {}
};

// Thanh lý/ghi giảm công cụ, dụng cụ.
class DisposeToolDialog : public DisposeItemDialog {
    Q_OBJECT
public:
    DisposeToolDialog(db::Connection& conn, const db::Row& tool_row)
        : DisposeItemDialog(conn, fixed_assets::Kind::tool, tool_row) {}
};

}  // namespace ui
