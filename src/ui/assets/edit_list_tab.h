#pragma once
// The lists of items in use that lead to their correction and disposal
// ("Sửa tài sản", "Sửa công cụ, chi phí"). One screen for both kinds.

#include "assets/fixed_assets.h"
#include "core/db.h"

#include <QWidget>

#include <vector>

class QTableWidget;

namespace ui {

class ReportLoader;

class EditListTab : public QWidget {
    Q_OBJECT
public:
    EditListTab(db::Connection& conn, fixed_assets::Kind kind);

    // Starts reading the items in use again off the GUI thread and returns;
    // once read, table row i shows rows_cache[i].
    void reload();
    // Waits for the list under way, shown (tests).
    void finish_load();
    // The edit button: the edit dialog of the selected item, then a reload
    // when it saved.
    void edit_selected();
    // The disposal button: after the question, the disposal dialog of the
    // selected item, then a reload when it posted.
    void dispose_selected();

    const fixed_assets::Kind kind;
    QTableWidget* table;
    std::vector<db::Row> rows_cache;

private:
    // The row of the current cell, or none after the "Chưa chọn" warning.
    const db::Row* selected();

    db::Connection& conn;
    ReportLoader* loader;
};

class AssetEditListTab : public EditListTab {
    Q_OBJECT
public:
    explicit AssetEditListTab(db::Connection& conn) : EditListTab(conn, fixed_assets::Kind::asset) {}
};

class ToolEditListTab : public EditListTab {
    Q_OBJECT
public:
    explicit ToolEditListTab(db::Connection& conn) : EditListTab(conn, fixed_assets::Kind::tool) {}
};

}  // namespace ui
