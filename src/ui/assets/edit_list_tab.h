#pragma once
// The lists of items in use that lead to their correction and disposal
// ("Sửa tài sản", "Sửa công cụ, chi phí"). One screen for both kinds.

#include "assets/fixed_assets.h"
#include "core/db.h"

#include <QWidget>

#include <vector>

class QTableWidget;

namespace ui {

class EditListTab : public QWidget {
    Q_OBJECT
public:
    EditListTab(db::Connection& conn, fixed_assets::Kind kind);

    // Reads the items in use again; table row i shows rows_cache[i].
    void reload();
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
    void _reload_body();
    // The row of the current cell, or none after the "Chưa chọn" warning.
    const db::Row* selected();

    db::Connection& conn;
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
