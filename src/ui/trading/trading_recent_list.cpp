/*
 * Shows the newest vouchers of one type in a table and carries out the actions on its rows. fill()
 * stores each voucher's id in the first cell of its row, and the actions read it back from there.
 * Deletions started from a row or from the form's toolbar meet in remove(), which refills the
 * table once the voucher is gone. The hooks are optional, so each is tested before it is called.
 */
#include "ui/trading/trading_recent_list.h"

#include "core/db_voucher_delete.h"
#include "stock/stock_guard.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/safe_reload.h"
#include "ui/widgets/table_items.h"
#include "ui/widgets/voucher_detail_dialog.h"

#include <QHeaderView>
#include <QTableWidget>

namespace ui {

RecentVoucherList::RecentVoucherList(db::Connection& conn, QWidget* screen, RecentListSetup setup)
    : conn_(conn), screen_(screen), setup_(std::move(setup)) {
    table = new QTableWidget(0, static_cast<int>(setup_.headers.size()));
    table->setHorizontalHeaderLabels(setup_.headers);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Interactive);
    table->setColumnWidth(2, 180);
    actions = new RowActions(table, QStringLiteral("Chưa chọn phiếu"),
                             QStringLiteral("Vui lòng chọn 1 phiếu trong danh sách trước."));
    const auto id_of = [this](int row) { return table->item(row, 0)->data(Qt::UserRole + 1).toLongLong(); };
    actions->add(QStringLiteral("Xem"), [this, id_of](int row) { view(id_of(row)); });
    if (setup_.edit_button)
        actions->add(QStringLiteral("Sửa"), [this, id_of](int row) {
            // The hook is looked up at the click, since a screen can assign it only after this
            // constructor has run.
            if (edit) edit(id_of(row));
        });
    actions->add(QStringLiteral("Xóa"), [this, id_of](int row) { remove(id_of(row), table->item(row, 0)->text()); });
}

void RecentVoucherList::reload() {
    // An error in fill() skips after_reload, so the form is told only about a refill that went
    // through.
    run_reload(screen_, [this] {
        fill();
        if (after_reload) after_reload();
    });
}

void RecentVoucherList::fill() {
    const auto entries =
        recent_vouchers::list(conn_, setup_.voucher_type, setup_.amount, db::get_search_recent_limit(conn_));
    // The entries are read before the table is touched, so a failed read keeps the old rows.
    // setItem() takes ownership and deletes the item it replaces.
    table->setRowCount(static_cast<int>(entries.size()));
    int r = 0;
    for (const recent_vouchers::Entry& e : entries) {
        auto* number = new QTableWidgetItem(e.voucher_no);
        number->setData(Qt::UserRole + 1, e.id);  // the voucher the row's actions act on
        table->setItem(r, 0, number);
        table->setItem(r, 1, date_item(e.voucher_date));
        table->setItem(r, 2, new QTableWidgetItem(e.partner_name));
        table->setItem(r, 3, money_item(e.amount));
        ++r;
    }
}

void RecentVoucherList::view(qint64 voucher_id) {
    VoucherDetailDialog dialog(conn_, voucher_id);
    dialog.exec();
}

void RecentVoucherList::remove(qint64 voucher_id, const QString& voucher_no) {
    // Asked only about a deletion that can go ahead.
    if (!guard(screen_, QStringLiteral("Không thể xóa"),
               [&] { stock_guard::check_voucher_deletion(conn_, voucher_id); }))
        return;
    if (!prompts().question(screen_, QStringLiteral("Xác nhận xóa"), setup_.confirm_text.arg(voucher_no))) return;
    // Things may have changed while the question was open, so the deletion itself is guarded as
    // well.
    if (!guard(screen_, QStringLiteral("Không thể xóa"), [&] { stock_guard::delete_voucher(conn_, voucher_id); }))
        return;
    if (!setup_.deleted_text.isEmpty())
        prompts().information(screen_, QStringLiteral("Đã xóa"), setup_.deleted_text.arg(voucher_no));
    // An empty loaded_id() never equals an id, so a new voucher being typed is left alone when
    // some other one is deleted.
    if (loaded_id && cancel_edit && loaded_id() == voucher_id) cancel_edit();
    reload();
}

void RecentVoucherList::remove_loaded() {
    const std::optional<qint64> id = loaded_id ? loaded_id() : std::nullopt;
    if (!id) {
        prompts().information(screen_, QStringLiteral("Chưa có phiếu để xóa"), setup_.nothing_loaded_text);
        return;
    }
    // The hook gives only an id. Reading the number afresh for the question also shows whether the
    // voucher still exists.
    const auto row = db::query_one(conn_, QStringLiteral("SELECT voucher_no FROM vouchers WHERE id=?"), {*id});
    if (!row) {
        // Deleted elsewhere meanwhile: the form lets go of it without a word.
        if (cancel_edit) cancel_edit();
        reload();
        return;
    }
    remove(*id, row->text(QStringLiteral("voucher_no")));
}

}  // namespace ui
