/*
 * Shows one dictionary table as a two-column list with inputs below it, and keeps the list in step
 * with the database by reading it back after each write. All reads and writes go through
 * simple_dictionaries with the table name fixed at construction, so nothing here depends on which
 * dictionary it is. The id of an entry is stored with its code cell, and a deletion works from
 * that id, not from the visible text.
 */
#include "ui/catalogs/simple_dictionary_tab.h"

#include "core/simple_dictionaries.h"
#include "ui/catalogs/catalog_widgets.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/unsaved_work.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

SimpleDictionaryTab::SimpleDictionaryTab(db::Connection& conn, const QString& table_name, QWidget* parent)
    : QWidget(parent), conn(conn), table_name(table_name) {
    auto* layout = new QVBoxLayout(this);
    table = catalog_table({QStringLiteral("Mã"), QStringLiteral("Tên")});
    layout->addWidget(table);

    auto* entry = new QHBoxLayout;
    code_input = new QLineEdit;
    code_input->setPlaceholderText(QStringLiteral("Mã"));
    name_input = new QLineEdit;
    name_input->setPlaceholderText(QStringLiteral("Tên"));
    auto* add_button = guarded_button(this, QStringLiteral("Thêm"), [this] { add_entry(); });
    auto* delete_button = guarded_button(this, QStringLiteral("Xóa"), [this] { delete_entry(); });
    entry->addWidget(code_input);
    entry->addWidget(name_input);
    entry->addWidget(add_button);
    entry->addWidget(delete_button);
    layout->addLayout(entry);

    // The tracker saves through the same add_entry as the button, so pending input meets the same
    // checks on both paths.
    track_unsaved_work(this, [this] { add_entry(); });
    reload();
}

void SimpleDictionaryTab::reload() {
    run_reload(this, [this] { _reload_body(); });
}

void SimpleDictionaryTab::_reload_body() {
    const auto rows = simple_dictionaries::list_entries(conn, table_name);
    // No clear is needed first: setItem deletes the item it replaces, surplus rows go with the new
    // count, and an empty result leaves 0 rows.
    table->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const db::Row& e = rows[static_cast<size_t>(r)];
        table->setItem(r, 0, code_item(e.text(QStringLiteral("code")), e.integer(QStringLiteral("id"))));
        table->setItem(r, 1, new QTableWidgetItem(e.text(QStringLiteral("name"))));
    }
}

void SimpleDictionaryTab::add_entry() {
    const QString code = code_input->text().trimmed();
    const QString name = name_input->text().trimmed();
    if (code.isEmpty() || name.isEmpty()) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"), QStringLiteral("Vui lòng nhập Mã và Tên."));
        return;
    }
    // A failed insertion returns with both inputs untouched, so the text can be corrected.
    // Clearing and work_saved must stay below this point, or unsaved input would count as stored.
    if (!guard(this, QStringLiteral("Không thể thêm"),
               [&] { simple_dictionaries::add_entry(conn, table_name, code, name); }))
        return;
    code_input->clear();
    name_input->clear();
    work_saved(this);
    reload();
}

void SimpleDictionaryTab::delete_entry() {
    const int r = chosen_row(table);
    if (r < 0) return;
    // A row that yields no id is ignored without a message, like a missing selection.
    const std::optional<qint64> id = row_id(table, r);
    if (!id) return;
    simple_dictionaries::deactivate_entry(conn, table_name, *id);
    reload();
}

}  // namespace ui
