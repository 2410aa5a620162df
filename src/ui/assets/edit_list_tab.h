#pragma once
// The lists of items in use that lead to their correction and disposal
// ("Sửa tài sản", "Sửa công cụ, chi phí"), the taking out of the register of
// an item with nothing charged, and under them the items disposed of, whose
// disposal can be deleted ("Xóa chứng từ thanh lý"), which puts the item
// back in use. One screen for both kinds.

#include "assets/fixed_assets.h"
#include "core/db.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QPushButton;
class QTableWidget;

namespace ui {

class ReportLoader;

class EditListTab : public QWidget {
    Q_OBJECT
public:
    EditListTab(db::Connection& conn, fixed_assets::Kind kind);

    // Starts reading the items in use and the items disposed of again off
    // the GUI thread and returns; once read, table row i shows
    // rows_cache[i], and the combo of the items disposed of "TS001 - <name>
    // (TLTS..., dd/MM/yyyy)" each, keeping the one chosen while it is there.
    void reload();
    // Waits for the lists under way, shown (tests).
    void finish_load();
    // The edit button: the edit dialog of the selected item, then a reload
    // when it saved.
    void edit_selected();
    // The disposal button: after the question, the disposal dialog of the
    // selected item, then a reload when it posted.
    void dispose_selected();
    // The button "Xóa tài sản khỏi sổ" ("Xóa công cụ khỏi sổ"): the
    // removal's checks, the question, then the selected item taken out of
    // its register (fixed_assets::remove_item), and a reload.
    void remove_selected();
    // The button "Xóa chứng từ thanh lý": after the question, deletes the
    // disposal of the item chosen among those disposed of, takes it out of
    // the list, then reloads.
    void delete_disposal();

    const fixed_assets::Kind kind;
    QTableWidget* table;
    std::vector<db::Row> rows_cache;
    QComboBox* disposed_combo;
    QPushButton* delete_disposal_button;

private:
    // The row of the current cell, or none after the "Chưa chọn" warning.
    const db::Row* selected();

    db::Connection& conn;
    ReportLoader* loader;
    ReportLoader* disposed_loader;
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
