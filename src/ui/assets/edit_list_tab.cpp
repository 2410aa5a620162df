/*
 * Runs one screen over two lists read from the database, a table of items in use and a combo of
 * items disposed of. reload() starts both reads, and their callbacks later fill the widgets and
 * rows_cache. The buttons turn the current table row or combo entry into a record and pass it to a
 * dialog or to fixed_assets, stopping wherever guard() reports a failure. A change that goes
 * through ends in another reload(), since the table, the cache and the combo are only copies of
 * stored data.
 */
#include "ui/assets/edit_list_tab.h"

#include "core/date_utils.h"
#include "ui/assets/asset_widgets.h"
#include "ui/assets/item_dialogs.h"
#include "ui/assets/kind_texts.h"
#include "ui/reports/report_loader.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/safe_reload.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {

// Each list has a loader of its own, because reload() starts the second read without waiting for
// the first.
EditListTab::EditListTab(db::Connection& conn, fixed_assets::Kind kind)
    : kind(kind),
      conn(conn),
      loader(new ReportLoader(conn, nullptr, this)),
      disposed_loader(new ReportLoader(conn, nullptr, this)) {
    const asset_kinds::KindTexts& texts = asset_kinds::texts(kind);
    auto* layout = new QVBoxLayout(this);
    table = make_item_list_table(kind);
    layout->addWidget(table);
    auto* buttons = new QHBoxLayout;
    auto* edit_button = new QPushButton(texts.edit_button);
    connect(edit_button, &QPushButton::clicked, this, [this] { edit_selected(); });
    auto* dispose_button = new QPushButton(texts.dispose_button);
    connect(dispose_button, &QPushButton::clicked, this, [this] { dispose_selected(); });
    auto* remove_button = new QPushButton(texts.remove_button);
    connect(remove_button, &QPushButton::clicked, this, [this] { remove_selected(); });
    buttons->addWidget(edit_button);
    buttons->addWidget(dispose_button);
    buttons->addWidget(remove_button);
    buttons->addStretch();
    layout->addLayout(buttons);
    // A disposal deleted puts its item back in use.
    disposed_combo = new QComboBox;
    delete_disposal_button = new QPushButton(texts.delete_disposal_button);
    connect(delete_disposal_button, &QPushButton::clicked, this, [this] { delete_disposal(); });
    auto* disposed = new QHBoxLayout;
    disposed->addWidget(new QLabel(texts.disposed_label));
    disposed->addWidget(disposed_combo, 1);
    disposed->addWidget(delete_disposal_button);
    layout->addLayout(disposed);
    // The constructor reads no list itself. Until the first load arrives rows_cache is empty, so
    // the buttons over the table end in the warning of selected().
    load_when_shown({this}, QStringLiteral("Lỗi"), [this] { reload(); });
}

void EditListTab::reload() {
    // The rows arrive after reload() has returned, and until then rows_cache holds the former
    // ones. Moving the new rows in ends the life of any pointer selected() gave out before.
    load_item_list(*loader, this, table, kind, [this](std::vector<db::Row> rows) { rows_cache = std::move(rows); });
    // The read runs off the GUI thread, so it carries its own copy of kind and uses the connection
    // passed to it, which hides the member of the same name.
    start_read<std::vector<db::Row>>(
        *disposed_loader, [kind = kind](db::Connection& conn) { return fixed_assets::list_disposed(conn, kind); },
        [this](std::vector<db::Row>& rows) {
            // Taken before clear() drops it, and looked up again by id because positions shift.
            // With ids 4, 7, 9 and 7 chosen, a list that comes back as 7, 9 has 7 chosen at index
            // 0. If 7 is gone, or nothing was chosen, the index is -1 and the combo stays on the
            // first entry, which Qt makes current when an empty combo is filled.
            const QVariant chosen = disposed_combo->currentData();
            disposed_combo->clear();
            for (const db::Row& r : rows)
                disposed_combo->addItem(QStringLiteral("%1 - %2 (%3, %4)")
                                            .arg(r.text(QStringLiteral("code")), r.text(QStringLiteral("name")),
                                                 r.text(QStringLiteral("voucher_no")),
                                                 date_utils::format_date_vn(r.text(QStringLiteral("disposal_date")))),
                                        r.integer(QStringLiteral("id")));
            const int index = chosen.isValid() ? disposed_combo->findData(chosen) : -1;
            if (index >= 0) disposed_combo->setCurrentIndex(index);
        },
        [this](const std::function<void()>& show) { run_reload(this, show); });
}

void EditListTab::finish_load() { finish_loads(this); }

const db::Row* EditListTab::selected() {
    const int r = chosen_row(table);
    // Table row and cache index are the same number, so a cache of three rows accepts 0 to 2.
    // Anything else, including the negative row of no choice, gives the warning and null, which
    // callers must test.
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
    // Building the dialog already reads the database, so it is guarded and a failed read opens
    // nothing. exec() can stay outside, as the dialog's save() guards its own work.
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
    // Accepted comes only after a posted disposal, so a dialog closed without one leaves the lists
    // as they are.
    if (dialog->exec() == QDialog::Accepted) reload();
}

void EditListTab::remove_selected() {
    const asset_kinds::KindTexts& texts = asset_kinds::texts(kind);
    const db::Row* row = selected();
    if (!row) return;
    const qint64 id = row->integer(QStringLiteral("id"));
    QString code;
    // Asked only about a removal that can go ahead.
    if (!guard(this, QStringLiteral("Không thể xóa"), [&] { code = fixed_assets::check_removal(conn, kind, id); }))
        return;
    if (!prompts().question(this, QStringLiteral("Xác nhận xóa"), texts.remove_question.arg(code))) return;
    // The check before the question does not bind this call, which can still refuse. The code in
    // the closing message is the one the removal itself returns.
    if (!guard(this, QStringLiteral("Không thể xóa"), [&] { code = fixed_assets::remove_item(conn, kind, id); }))
        return;
    prompts().information(this, QStringLiteral("Đã xóa"), texts.removed.arg(code));
    reload();
}

void EditListTab::delete_disposal() {
    const asset_kinds::KindTexts& texts = asset_kinds::texts(kind);
    const QVariant chosen = disposed_combo->currentData();
    if (!chosen.isValid()) {
        prompts().warning(this, QStringLiteral("Chưa chọn"), texts.pick_disposed);
        return;
    }
    const qint64 id = chosen.toLongLong();
    fixed_assets::DisposalVoucher found;
    // Asked only about a deletion that can go ahead.
    if (!guard(this, QStringLiteral("Không thể xóa"),
               [&] { found = fixed_assets::check_disposal_deletion(conn, kind, id); }))
        return;
    // The first seven characters of the ISO date are its month: "2025-03-15" gives "2025-03".
    if (!prompts().question(
            this, QStringLiteral("Xác nhận xóa"),
            texts.delete_disposal_question.arg(found.voucher_no, found.code, date_utils::format_date_vn(found.date),
                                               date_utils::format_month_vn(found.date.left(7)))))
        return;
    if (!guard(this, QStringLiteral("Không thể xóa"), [&] { found = fixed_assets::delete_disposal(conn, kind, id); }))
        return;
    // Gone from the list at once: a second press finds nothing chosen.
    disposed_combo->removeItem(disposed_combo->findData(id));
    // Removing the current entry makes QComboBox move to a neighbour. Without this, a press before
    // the reload has refilled the combo would offer to delete another item's disposal.
    disposed_combo->setCurrentIndex(-1);
    prompts().information(this, QStringLiteral("Đã xóa"), texts.disposal_deleted.arg(found.voucher_no, found.code));
    reload();
}

}  // namespace ui
