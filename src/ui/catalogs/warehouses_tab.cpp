/*
 * Lists the active warehouses and lets the user add one or hide one. Adding passes through
 * register_typed_warehouse and hiding through inventory::deactivate_warehouse; this code itself
 * only reads the warehouses table. Both actions end in a reload, so the list shows what the
 * database holds and not what was typed.
 */
#include "ui/catalogs/warehouses_tab.h"

#include "stock/inventory.h"
#include "ui/catalogs/catalog_widgets.h"
#include "ui/catalogs/item_forms.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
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

WarehousesTab::WarehousesTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    auto* layout = new QVBoxLayout(this);
    table = new QTableWidget(0, 3);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Mã kho"), QStringLiteral("Tên kho"), QStringLiteral("TK hạch toán")});
    table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(table);

    auto* delete_row = new QHBoxLayout;
    auto* delete_button = guarded_button(this, QStringLiteral("Xóa kho đang chọn"), [this] { delete_warehouse(); });
    delete_row->addWidget(delete_button);
    delete_row->addStretch();
    layout->addLayout(delete_row);

    auto* entry = new QHBoxLayout;
    code_input = new QLineEdit;
    code_input->setPlaceholderText(QStringLiteral("Mã kho (vd: KHO004)"));
    name_input = new QLineEdit;
    name_input->setPlaceholderText(QStringLiteral("Tên kho"));
    account_input = new QComboBox;
    // The entry without an account is added before the inventory accounts and carries an invalid
    // QVariant as its data, so no account code can be read from it. Index 0 is selected below and
    // again after a successful addition, which makes "no account" the default.
    account_input->addItem(QStringLiteral("(Không gắn TK cụ thể)"), QVariant());
    fill_inventory_account_combo(conn, account_input);
    account_input->setCurrentIndex(0);
    auto* add_button = guarded_button(this, QStringLiteral("Thêm kho"), [this] { add_warehouse(); });
    entry->addWidget(code_input);
    entry->addWidget(name_input);
    entry->addWidget(account_input);
    entry->addWidget(add_button);
    layout->addLayout(entry);

    // The tracker saves through add_warehouse too, so that method has to call work_saved once the
    // warehouse is registered.
    track_unsaved_work(this, [this] { add_warehouse(); });
    reload();
}

void WarehousesTab::reload() {
    run_reload(this, [this] { _reload_body(); });
}

void WarehousesTab::_reload_body() {
    // The filter on active is what drops a deactivated warehouse from the list, so
    // delete_warehouse needs no row removal of its own, just a reload.
    const auto rows = db::query(
        conn, QStringLiteral("SELECT id, code, name, account_code FROM warehouses WHERE active=1 ORDER BY code"));
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const db::Row& w = rows[static_cast<size_t>(r)];
        table->setItem(r, 0, code_item(w.text(QStringLiteral("code")), w.integer(QStringLiteral("id"))));
        table->setItem(r, 1, new QTableWidgetItem(w.text(QStringLiteral("name"))));
        table->setItem(r, 2, new QTableWidgetItem(w.text(QStringLiteral("account_code"))));
    }
}

void WarehousesTab::add_warehouse() {
    const QString code = code_input->text().trimmed();
    const QString name = name_input->text().trimmed();
    // When registration returns false, the typed code, the name and the chosen account all stay in
    // place for another try, and the input still counts as unsaved.
    if (!register_typed_warehouse(this, conn, code, name, account_input)) return;
    prompts().information(this, QStringLiteral("Thành công"), QStringLiteral("Đã thêm kho %1.").arg(code));
    code_input->clear();
    name_input->clear();
    account_input->setCurrentIndex(0);
    work_saved(this);
    reload();
}

void WarehousesTab::delete_warehouse() {
    const int r = chosen_row(table);
    // Unlike a row without an id, which is passed over silently below, a missing selection is
    // explained to the user.
    if (r < 0) {
        prompts().information(this, QStringLiteral("Chưa chọn kho"),
                              QStringLiteral("Vui lòng chọn 1 dòng kho trong bảng trước."));
        return;
    }
    const std::optional<qint64> id = row_id(table, r);
    if (!id) return;
    // The cell exists because _reload_body fills column 0 of each row it creates. The code is read
    // for the question alone; the deactivation goes by id.
    const QString code = table->item(r, 0)->text();
    if (!prompts().question(this, QStringLiteral("Xác nhận"), QStringLiteral("Xóa kho %1?").arg(code))) return;
    inventory::deactivate_warehouse(conn, *id);
    reload();
}

}  // namespace ui
