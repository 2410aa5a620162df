/*
 * Shows a catalogue as a table of code and name rows with an entry row beneath, leaving all data
 * access to callbacks. The constructor lays out only the shared widgets; finish() must follow to
 * supply the callbacks, the remaining inputs and the buttons. Adding and deleting run their
 * callback, then reread the whole list instead of patching the table.
 */
#include "ui/microbooks/book_catalog_tab.h"

#include "ui/widgets/guard.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/table_items.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

BookCatalogTab::BookCatalogTab(db::Connection& conn, const Texts& texts, QWidget* parent)
    : QWidget(parent), conn(conn) {
    auto* layout = new QVBoxLayout(this);
    if (!texts.note.isEmpty()) {
        auto* note = new QLabel(texts.note);
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    table = make_list_table(texts.headers, 1);
    layout->addWidget(table);
    code_input = new QLineEdit;
    code_input->setPlaceholderText(texts.code_placeholder);
    name_input = new QLineEdit;
    name_input->setPlaceholderText(texts.name_placeholder);
    form_row = new QHBoxLayout;
    form_row->addWidget(code_input);
    form_row->addWidget(name_input);
    layout->addLayout(form_row);
}

// Call once: a second call would append another pair of buttons. The callbacks are stored first
// because the closing reload() already reads through them.
void BookCatalogTab::finish(const QList<QWidget*>& inputs, Calls screen_calls) {
    calls = std::move(screen_calls);
    for (QWidget* input : inputs) form_row->addWidget(input);
    add_button = new QPushButton(QStringLiteral("Thêm"));
    delete_button = new QPushButton(QStringLiteral("Xóa"));
    form_row->addWidget(add_button);
    form_row->addWidget(delete_button);
    connect(add_button, &QPushButton::clicked, this, [this] { add_row(); });
    connect(delete_button, &QPushButton::clicked, this, [this] { delete_row(); });
    reload();
}

void BookCatalogTab::reload() {
    const std::vector<db::Row> list = calls.rows();
    table->setRowCount(static_cast<int>(list.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        const db::Row& row = list[static_cast<size_t>(r)];
        auto* code = new QTableWidgetItem(row.text(QStringLiteral("code")));
        // The id travels with the code cell, where delete_row() reads it back.
        code->setData(Qt::UserRole, row.integer(QStringLiteral("id")));
        table->setItem(r, 0, code);
        table->setItem(r, 1, new QTableWidgetItem(row.text(QStringLiteral("name"))));
        const QStringList more = calls.more_cells(row);
        // Extra cells follow code and name, so two of them fill columns 2 and 3; the headers must
        // provide those columns.
        for (int c = 0; c < more.size(); ++c) table->setItem(r, 2 + c, new QTableWidgetItem(more[c]));
    }
}

void BookCatalogTab::add_row() {
    guard(this, QStringLiteral("Không thể thêm"), [this] {
        // If this throws, the clearing below is skipped and the typed values stay for correction.
        calls.add();
        code_input->clear();
        name_input->clear();
        calls.clear_inputs();
        reload();
    });
}

void BookCatalogTab::delete_row() {
    const int r = chosen_row(table);
    if (r < 0) return;
    const qint64 id = table->item(r, 0)->data(Qt::UserRole).toLongLong();
    guard(this, QStringLiteral("Không thể xóa"), [this, id] {
        calls.deactivate(id);
        reload();
    });
}

}  // namespace ui
