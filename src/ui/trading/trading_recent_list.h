#pragma once
// The recent list under a trading entry form (sales invoice, returns, price
// reductions): one code path for all of them, configured per screen.
//
// The list owns its table and the actions on its rows (the screen places
// both, the actions above the table, or keeps them hidden) and fills the
// table with the newest posted vouchers of one type (recent_vouchers::list,
// the row limit read at every refill): number, date, partner, amount. The
// actions "Xem", "Sửa" when the form edits, and "Xóa" act on the row chosen,
// which keeps the id of its voucher as it was at the refill.
//
//   - reload(): refills under run_reload, then calls after_reload.
//   - view(id): the read-only voucher view, modally; nothing is refreshed.
//   - remove(id, no): runs the deletion's checks first (a refusal is a
//     warning "Không thể xóa" and nothing else happens, no question asked),
//     then asks "Xác nhận xóa" (default No); db::delete_voucher with its
//     stock check, refused the same way; then the "deleted" box (when the screen has one),
//     cancel_edit when the deleted voucher is the one loaded, and reload().
//   - remove_loaded(): the toolbar's delete of the voucher loaded in the form.
//
// A screen forwards its own operations to these (reload_recent, view_voucher,
// delete_voucher, delete_current_edit) and hands over its edit hooks.

#include "core/db.h"
#include "trading/recent_vouchers.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QTableWidget;
class QWidget;

namespace ui {

class RowActions;

struct RecentListSetup {
    QString voucher_type;
    recent_vouchers::AmountRule amount;
    // Headers of the four text columns: number, date, partner, amount.
    QStringList headers;
    // A "Sửa" action between "Xem" and "Xóa".
    bool edit_button = true;
    // Texts shown, "%1" standing for the voucher number: the question before a
    // deletion; the information box "Đã xóa" after one (empty: no box).
    QString confirm_text;
    QString deleted_text;
    // The information box "Chưa có phiếu để xóa" of remove_loaded.
    QString nothing_loaded_text;
};

class RecentVoucherList {
public:
    // `screen` is the parent of the boxes shown; the table has no parent
    // until the screen places it.
    RecentVoucherList(db::Connection& conn, QWidget* screen, RecentListSetup setup);
    RecentVoucherList(const RecentVoucherList&) = delete;
    RecentVoucherList& operator=(const RecentVoucherList&) = delete;

    QTableWidget* table = nullptr;
    RowActions* actions = nullptr;

    // The form's edit hooks: "Sửa" of a row; the voucher loaded in the form
    // (no value in the new-voucher state); leaving the editing state.
    std::function<void(qint64)> edit;
    std::function<std::optional<qint64>()> loaded_id;
    std::function<void()> cancel_edit;
    // Called after every refill (the form's notice that its vouchers changed).
    std::function<void()> after_reload;

    void reload();
    void view(qint64 voucher_id);
    void remove(qint64 voucher_id, const QString& voucher_no);
    void remove_loaded();

    const RecentListSetup& setup() const { return setup_; }

private:
    void fill();

    db::Connection& conn_;
    QWidget* screen_;
    RecentListSetup setup_;
};

}  // namespace ui
