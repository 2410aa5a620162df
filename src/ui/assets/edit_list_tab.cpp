#include "ui/assets/edit_list_tab.h"

#include "ui/assets/asset_widgets.h"
#include "ui/assets/item_dialogs.h"
#include "ui/assets/kind_texts.h"
#include "ui/reports/report_loader.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/safe_reload.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

EditListTab::EditListTab(db::Connection& conn, fixed_assets::Kind kind)
    : kind(kind), conn(conn), loader(new ReportLoader(conn, nullptr, this)) {
    const asset_kinds::KindTexts& texts = asset_kinds::texts(kind);
    auto* layout = new QVBoxLayout(this);
    table = make_item_list_table(kind);
    layout->addWidget(table);
    auto* buttons = new QHBoxLayout;
    auto* edit_button = new QPushButton(texts.edit_button);
    connect(edit_button, &QPushButton::clicked, this, [this] { edit_selected(); });
    auto* dispose_button = new QPushButton(texts.dispose_button);
    connect(dispose_button, &QPushButton::clicked, this, [this] { dispose_selected(); });
    buttons->addWidget(edit_button);
    buttons->addWidget(dispose_button);
    buttons->addStretch();
    layout->addLayout(buttons);
    load_when_shown({this}, QStringLiteral("Lỗi"), [this] { reload(); });
}

void EditListTab::reload() {
    load_item_list(*loader, this, table, kind, [this](std::vector<db::Row> rows) { rows_cache = std::move(rows); });
}

void EditListTab::finish_load() { loader->wait(); }

const db::Row* EditListTab::selected() {
    const int r = table->currentRow();
    if (r < 0 || r >= static_cast<int>(rows_cache.size())) {
        prompts().warning(this, QStringLiteral("Chưa chọn"), asset_kinds::texts(kind).pick_one);
        return nullptr;
    }
    return &rows_cache[static_cast<size_t>(r)];
}

void EditListTab::edit_selected() {
    const db::Row* row = selected();
    if (!row) return;
    std::unique_ptr<EditItemDialog> dialog;
    if (!guard(this, QStringLiteral("Lỗi"), [&] { dialog = std::make_unique<EditItemDialog>(conn, kind, *row); }))
        return;
    if (dialog->exec() == QDialog::Accepted) reload();
}

void EditListTab::dispose_selected() {
    const db::Row* row = selected();
    if (!row) return;
    if (!prompts().question(this, QStringLiteral("Xác nhận"),
                            asset_kinds::texts(kind).dispose_question.arg(row->text(QStringLiteral("code")))))
        return;
    std::unique_ptr<DisposeItemDialog> dialog;
    if (!guard(this, QStringLiteral("Lỗi"), [&] { dialog = std::make_unique<DisposeItemDialog>(conn, kind, *row); }))
        return;
    if (dialog->exec() == QDialog::Accepted) reload();
}

}  // namespace ui
