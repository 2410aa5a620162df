/*
 * Shows the active shelves of one chosen warehouse and adds new shelves to it. The warehouse combo
 * drives the tab: its item data holds the warehouse id, a change of choice refills the table
 * through reload(), and add_shelf() registers under the same id. After a successful addition the
 * inputs are cleared and the table is read again from the database.
 */
#include "ui/catalogs/shelves_tab.h"

#include "stock/inventory.h"
#include "ui/catalogs/catalog_widgets.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/unsaved_work.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

ShelvesTab::ShelvesTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    auto* layout = new QVBoxLayout(this);

    auto* filter = new QHBoxLayout;
    warehouse_combo = new QComboBox;
    guard(this, QStringLiteral("Lỗi"), [this] { load_warehouses(); });
    // Connected only now: filling the combo reloads nothing before the table exists.
    connect(warehouse_combo, &QComboBox::currentIndexChanged, this, [this] { reload(); });
    warehouse_combo->setProperty(NOT_WORK_PROPERTY, true);  // the list shown, not an entry
    filter->addWidget(warehouse_combo);
    layout->addLayout(filter);

    table = catalog_table({QStringLiteral("Mã kệ"), QStringLiteral("Tên kệ")});
    layout->addWidget(table);

    auto* entry = new QHBoxLayout;
    code_input = new QLineEdit;
    code_input->setPlaceholderText(QStringLiteral("Mã kệ (vd: KE01)"));
    name_input = new QLineEdit;
    name_input->setPlaceholderText(QStringLiteral("Tên kệ"));
    auto* add_button = guarded_button(this, QStringLiteral("Thêm kệ"), [this] { add_shelf(); });
    entry->addWidget(code_input);
    entry->addWidget(name_input);
    entry->addWidget(add_button);
    layout->addLayout(entry);

    track_unsaved_work(this, [this] { add_shelf(); });
    // The first fill is explicit, because the combo got its initial choice before its signal was
    // connected.
    reload();
}

// Once the signal is connected, calling this again also refills the table: clear() drops the
// current index to -1, and the first warehouse added becomes current. The earlier choice is not
// restored.
void ShelvesTab::load_warehouses() {
    warehouse_combo->clear();
    for (const db::Row& w :
         db::query(conn, QStringLiteral("SELECT id, code, name FROM warehouses WHERE active=1 ORDER BY code")))
        warehouse_combo->addItem(
            w.text(QStringLiteral("code")) + QStringLiteral(" - ") + w.text(QStringLiteral("name")),
            w.integer(QStringLiteral("id")));
}

void ShelvesTab::reload() {
    run_reload(this, [this] { _reload_body(); });
}

void ShelvesTab::_reload_body() {
    // Without any active warehouse the combo has no current entry and its data is null; the table
    // is then emptied rather than left with old shelves.
    const QVariant warehouse = warehouse_combo->currentData();
    if (warehouse.isNull()) {
        table->setRowCount(0);
        return;
    }
    const auto rows = db::query(
        conn, QStringLiteral("SELECT code, name FROM shelves WHERE warehouse_id=? AND active=1 ORDER BY code"),
        {warehouse.toLongLong()});
    // The row count is set first because setItem needs an existing row; it also drops surplus
    // rows, so going from five shelves to two leaves two. The table owns the items and deletes
    // those it replaces.
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        table->setItem(r, 0, new QTableWidgetItem(rows[static_cast<size_t>(r)].text(QStringLiteral("code"))));
        table->setItem(r, 1, new QTableWidgetItem(rows[static_cast<size_t>(r)].text(QStringLiteral("name"))));
    }
}

// Codes and names made only of spaces count as missing, since both are trimmed before the test.
void ShelvesTab::add_shelf() {
    const QVariant warehouse = warehouse_combo->currentData();
    const QString code = code_input->text().trimmed();
    const QString name = name_input->text().trimmed();
    if (warehouse.isNull() || code.isEmpty() || name.isEmpty()) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"),
                          QStringLiteral("Vui lòng chọn kho, nhập Mã kệ và Tên kệ."));
        return;
    }
    // If the registration fails, the typed code and name stay in their fields, so the user can
    // correct them and try again.
    if (!guard(this, QStringLiteral("Không thể thêm"),
               [&] { inventory::register_shelf(conn, warehouse.toLongLong(), code, name); }))
        return;
    prompts().information(this, QStringLiteral("Thành công"), QStringLiteral("Đã thêm kệ %1.").arg(code));
    code_input->clear();
    name_input->clear();
    // The inputs are emptied and the work marked as saved only after the shelf is registered; the
    // reload then brings the new row in at its place in code order.
    work_saved(this);
    reload();
}

}  // namespace ui
