#pragma once
// The registers of fixed assets (TSCĐ) and of tools and instruments (CCDC):
// registration and correction, the straight-line monthly depreciation and
// tool allocation in whole đồng, and disposal.
//
// Assets and tools are twins: every operation runs once on a Kind, and the
// unit's own table of what differs (tables, columns, voucher types, texts)
// tells them apart. The named functions (register_asset, post_tool_allocation,
// ...) are the same operations on one kind.
//
// A month's depreciation ("KH") or allocation ("PBCC") is one voucher dated
// the month's last day, with one journal line per pair of accounts and one
// entry row per item recording the month as done. A disposal ("TLTS",
// "TLCC") writes the cost off the asset or tool account and records its
// voucher on the register row: deleting that voucher puts the item back in
// use (the schema's trigger; delete_disposal), and while it stands no
// monthly voucher of the item can be deleted (core/db_voucher_delete.h).
// Every write is one db::Tx.

#include "core/db.h"
#include "core/register_purchases.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace fixed_assets {

enum class Kind { asset, tool };

// ---------------------------------------------------------------- registers

// What registration stores beside the figures. The screens pass the expense
// account alone.
struct AssetAccounts {
    QString asset_account = QStringLiteral("211");
    QString depreciation_account = QStringLiteral("214");
    QString expense_account = QStringLiteral("6422");
    QString department = {};
};
struct ToolAccounts {
    QString tool_account = QStringLiteral("242");
    QString expense_account = QStringLiteral("6422");
    QString department = {};
};

// What an item brought into the books had been depreciated (allocated)
// before them, and the months that took (stored as "prior_accumulated" and
// "prior_months"). The item's account and 214 carry it as openings; the
// register counts it in the accumulated amount, and the monthly
// installments spread the rest of the value over the rest of the months.
struct Carried {
    double amount = 0;
    int months = 0;
};

// The voucher that bought an item, or none because it came into the books
// with the openings of its accounts (core/register_purchases.h).
using Purchase = register_purchases::Purchase;

// Registers a new item and commits. Refuses a code already registered (exact
// text, disposed items included): "Mã tài sản 'TS001' đã tồn tại." (tools
// "Mã công cụ ..."); a carried amount that is not a finite number from 0 to
// the cost, or carried months below 0 or beyond the item's months, or an
// amount carried without its months; a purchase voucher that cannot have
// bought it (register_purchases::check: gone, voided, an opening, dated in
// a month after the start's, not debiting the item's account, or its debit
// short of the cost once the items it bought already take theirs). Nothing
// else is checked here.
void register_asset(db::Connection& conn, const QString& code, const QString& name, double original_cost,
                    const QString& start_date, int useful_life_months, const AssetAccounts& accounts = {},
                    const Carried& carried = {}, const Purchase& purchase = {});
void register_tool(db::Connection& conn, const QString& code, const QString& name, double original_cost,
                   const QString& start_date, int allocation_months, const ToolAccounts& accounts = {},
                   const Carried& carried = {}, const Purchase& purchase = {});

// The vouchers an item of the kind could have been bought by, as
// register_purchases::candidates gives them: for a new item on the kind's
// account ("211", "242"), for a registered one on its own, its voucher
// first. One grouped read.
std::vector<db::Row> purchase_choices(db::Connection& conn, Kind kind, std::optional<qint64> id = std::nullopt);
// The item's purchase as stored.
Purchase purchase_of(db::Connection& conn, Kind kind, qint64 id);
// Gives a registered item another purchase, whatever was posted (no figure
// changes): the voucher that truly bought it, so that a duplicate can go, or
// that it came in with the openings. Refuses no such item ("Không tìm thấy
// tài sản.") and what registration refuses of a purchase, but for the date
// of the purchase of an item already charged, whose months stand as posted.
void set_purchase(db::Connection& conn, Kind kind, qint64 id, const Purchase& purchase);

// What taking an item out of its register would remove, checked as the
// removal checks it (rolled back): refuses no such item, one disposed of
// ("Tài sản TS2 đã được thanh lý, nên chưa thể xóa khỏi sổ. Hãy xóa chứng từ
// thanh lý ..."), one already charged ("Tài sản TS2 đã được trích khấu hao,
// nên chưa thể xóa khỏi sổ. Hãy xóa các chứng từ khấu hao của TS2 từ kỳ đầu
// tiên: ..."), naming the way round. Returns the item's code.
QString check_removal(db::Connection& conn, Kind kind, qint64 id);
// Takes an item with nothing charged out of its register, as if never
// registered, with a row of the audit log: the way round of a purchase that
// should not have been (its voucher can then be deleted or voided). Refuses
// as check_removal.
QString remove_item(db::Connection& conn, Kind kind, qint64 id);

// What was carried in and the sum of the item's entry rows, whatever their
// month; 0 without any (also for an id that names no item).
double accumulated(db::Connection& conn, Kind kind, qint64 id);
inline double accumulated_depreciation(db::Connection& conn, qint64 asset_id) {
    return accumulated(conn, Kind::asset, asset_id);
}
inline double tool_accumulated_allocation(db::Connection& conn, qint64 tool_id) {
    return accumulated(conn, Kind::tool, tool_id);
}

// The full edit: name, department, cost, start date, months and expense
// account, and what was carried in when given (else the stored amount
// stays). Refused once anything has been depreciated (allocated), so that
// the register never drifts from what was posted (set_carried states the
// carried amount then), the refusal naming the way round
// (frozen_way_round); below what is carried in (a cost under the carried
// amount, months under the carried months); and a cost its purchase voucher
// does not bear, or a start month before the purchase's
// (register_purchases::check). An id that names no item changes nothing.
// With `purchase` given, the item takes it too (checked against the new
// cost and start).
void update_item(db::Connection& conn, Kind kind, qint64 id, const QString& name, const QString& department,
                 double original_cost, const QString& start_date, int months, const QString& expense_account,
                 const std::optional<Carried>& carried = std::nullopt,
                 const std::optional<register_purchases::Purchase>& purchase = std::nullopt);
// What an item already charged takes before its figures can be corrected,
// as a sentence for the user: every monthly voucher of it deleted, from its
// first month (named with their months), which takes the other items'
// installments of those months away too, to be posted again after; and,
// when that first month lies in the locked period, the lock opened first.
QString frozen_way_round(db::Connection& conn, Kind kind, qint64 id);
inline void update_asset(db::Connection& conn, qint64 asset_id, const QString& name, const QString& department,
                         double original_cost, const QString& start_date, int useful_life_months,
                         const QString& expense_account) {
    update_item(conn, Kind::asset, asset_id, name, department, original_cost, start_date, useful_life_months,
                expense_account);
}
inline void update_tool(db::Connection& conn, qint64 tool_id, const QString& name, const QString& department,
                        double original_cost, const QString& start_date, int allocation_months,
                        const QString& expense_account) {
    update_item(conn, Kind::tool, tool_id, name, department, original_cost, start_date, allocation_months,
                expense_account);
}

// States what an item already registered had been depreciated (allocated)
// before the books and the months that took, for an item registered without
// them (the only way of older versions: registered at cost, with what was
// charged before entered as an opening of 214). With none of its months
// posted it is as if given at registration. With some posted, those stay as
// they were posted and the installments from the month after the last one
// posted spread what is left (the cost less the carried amount and the
// amount posted) over the months left (the item's months less the carried
// months and the months posted): the register records that month
// ("restated_from"). Refuses, writing nothing: no such item ("Không tìm thấy
// tài sản."); one disposed of ("Tài sản này đã được thanh lý trước đó.");
// what registration refuses of a carried amount; a carried amount that with
// the amount posted exceeds the cost, and carried months that with the
// months posted exceed the item's months.
void set_carried(db::Connection& conn, Kind kind, qint64 id, const Carried& carried);

// Name and department only: always allowed, also after disposal.
void update_basic_info(db::Connection& conn, Kind kind, qint64 id, const QString& name, const QString& department);
inline void update_asset_basic_info(db::Connection& conn, qint64 asset_id, const QString& name,
                                    const QString& department) {
    update_basic_info(conn, Kind::asset, asset_id, name, department);
}
inline void update_tool_basic_info(db::Connection& conn, qint64 tool_id, const QString& name,
                                   const QString& department) {
    update_basic_info(conn, Kind::tool, tool_id, name, department);
}

// The items in use (active), by code as text, each with every register
// column, "accumulated" (the carried amount and its entries) and
// "months_posted" (its entries). One grouped read.
std::vector<db::Row> list_in_use(db::Connection& conn, Kind kind);

// The register's column of months: "useful_life_months" or
// "allocation_months".
QString months_column(Kind kind);
// The names the readers of the registers use: the register table
// ("fixed_assets", "tools"), its entry table ("depreciation_entries",
// "tool_allocation_entries"), the entry's column naming the item
// ("asset_id", "tool_id") and the monthly voucher type ("KH", "PBCC").
QString register_table(Kind kind);
QString entry_table(Kind kind);
QString entry_key(Kind kind);
QString monthly_voucher_type(Kind kind);

// ---------------------------------------------------------------- monthly depreciation and allocation

// The last day of the month "YYYY-MM" as "YYYY-MM-DD". Refuses any other
// form.
QString _period_end_date(const QString& period);

// One month's installment in whole đồng (ties to even) of an item of `cost`
// over `months`, `months_posted` months being posted already and
// `remaining` left: the rounded share of the cost, the whole rest in the last
// month, never more than what remains; 0 for months of 0 or less.
double _installment(double cost, int months, qint64 months_posted, double remaining);

// One item due an installment in a month: its stored register row (with
// "accumulated" and "months_posted") and the amount, above 0.
struct DepreciationPreview {
    db::Row row;
    double amount = 0;
};

// What the month "YYYY-MM" would post: every item in use that starts in or
// before the month, has no entry for it and has something left, by code.
// An item carried in spreads its cost less the carried amount over its
// months less the carried months (the rest at once when none is left); one
// carried in whole is never charged. For an item whose carried amount was
// stated after some months were posted, those months' amounts and count are
// taken off too (set_carried).
// One grouped read; writes nothing.
std::vector<DepreciationPreview> preview(db::Connection& conn, Kind kind, const QString& period);
inline std::vector<DepreciationPreview> preview_depreciation(db::Connection& conn, const QString& period) {
    return preview(conn, Kind::asset, period);
}
inline std::vector<DepreciationPreview> preview_tool_allocation(db::Connection& conn, const QString& period) {
    return preview(conn, Kind::tool, period);
}

// Posts a preview of the month as its voucher and returns the voucher's id;
// no value (and nothing written) for an empty preview. Refuses, before
// anything is written: a month whose last day is locked ("Kỳ 03/2026 nằm
// trong kỳ đã khóa sổ.", also for an empty preview); an item that already has
// an entry for the month ("Tài sản TS001 đã được trích khấu hao kỳ
// 03/2026.", tools "Công cụ CC001 đã được phân bổ kỳ 03/2026."), or that was
// disposed of since the preview; an item whose register row changed since
// the preview so that the month, computed again, no longer gives it the
// same amount and accounts ("Tài sản TS001 đã được sửa sau khi xem trước
// khấu hao kỳ 03/2026. Vui lòng bấm 'Xem trước khấu hao' lại."). The voucher
// number is taken inside the transaction.
std::optional<qint64> post(db::Connection& conn, Kind kind, const QString& period,
                           const std::vector<DepreciationPreview>& preview_rows);
inline std::optional<qint64> post_depreciation(db::Connection& conn, const QString& period,
                                               const std::vector<DepreciationPreview>& preview_rows) {
    return post(conn, Kind::asset, period, preview_rows);
}
inline std::optional<qint64> post_tool_allocation(db::Connection& conn, const QString& period,
                                                  const std::vector<DepreciationPreview>& preview_rows) {
    return post(conn, Kind::tool, period, preview_rows);
}

// The month's vouchers of the register ("KH" for the assets, "PBCC" for
// the tools) and the items they charge.
struct MonthVouchers {
    QStringList voucher_numbers;  // by voucher id
    int items = 0;
};
// What deleting the month's vouchers would take out, checked as the deletion
// itself checks it (rolled back: nothing stays). Refuses a month "YYYY-MM"
// without any ("Kỳ 04/2025 chưa có chứng từ khấu hao nào để xóa.", tools
// "... chưa có chứng từ phân bổ nào để xóa.") and whatever the deletion of
// one refuses (a locked date; an item disposed of since, naming the
// disposal to delete first).
MonthVouchers check_month_deletion(db::Connection& conn, Kind kind, const QString& period);
// Deletes every voucher of the month and with them its entries, as one unit,
// so that the month can be posted again (the way round of a disposal dated
// before the month, or of a correction of an item's figures); the other
// items' installments of the month go with them and are posted again with
// the month. Refuses as check_month_deletion.
MonthVouchers delete_month(db::Connection& conn, Kind kind, const QString& period);

// Installs the two previews as the period-end warnings' count of what a
// month still lacks (ledger/closing.h). Called once at start-up.
void install_closing_previews();

// ---------------------------------------------------------------- disposal

// The voucher type of a disposal: "TLTS" or "TLCC".
QString disposal_voucher_type(Kind kind);

struct Disposal {
    qint64 voucher_id = 0;
    double remaining = 0;  // cost minus the accumulated amount, unrounded
};

// Disposes of one item in use on `date` with the voucher number given:
// the accumulated depreciation off the asset account against the
// depreciation account (assets only), the remaining value to `loss_account`;
// the item leaves use with its date, reason (no value when none) and
// voucher. Refuses, writing nothing: no such item ("Không tìm thấy tài
// sản."), an item already disposed of ("Tài sản này đã được thanh lý trước
// đó."), a date that is no day written yyyy-MM-dd ("Ngày không hợp lệ:
// ..."), a locked date ("Ngày 31/03/2026 nằm trong kỳ đã khóa sổ."), a date
// before the item's start date, and a date whose month comes before a month
// already depreciated (allocated) for the item: those months' installments
// would stay on an item no longer held, so the refusal names their vouchers
// to delete first ("Tài sản TS001 đã được trích khấu hao các kỳ sau tháng
// thanh lý 03/2025: kỳ 04/2025 (chứng từ KH2504001), ..."). The month of the
// disposal itself stays charged. Tools with their own wording.
Disposal dispose(db::Connection& conn, Kind kind, qint64 id, const QString& date, const std::optional<QString>& reason,
                 const QString& voucher_no, const QString& description,
                 const QString& loss_account = QStringLiteral("811"));
inline Disposal dispose_asset(db::Connection& conn, qint64 asset_id, const QString& date,
                              const std::optional<QString>& reason, const QString& voucher_no,
                              const QString& description, const QString& loss_account = QStringLiteral("811")) {
    return dispose(conn, Kind::asset, asset_id, date, reason, voucher_no, description, loss_account);
}
inline Disposal dispose_tool(db::Connection& conn, qint64 tool_id, const QString& date,
                             const std::optional<QString>& reason, const QString& voucher_no,
                             const QString& description, const QString& loss_account = QStringLiteral("811")) {
    return dispose(conn, Kind::tool, tool_id, date, reason, voucher_no, description, loss_account);
}

// The months ("MM/yyyy") a disposal of the item dated `date` would leave
// uncharged, so that their share of the cost goes to the loss account with
// the rest: those from the first month due (the start's, after what was
// carried in) through the disposal's own that hold no entry, as many as the
// item has months left; none for an item with nothing left. The screen asks
// before such a disposal. Reads only.
QStringList uncharged_months(db::Connection& conn, Kind kind, qint64 id, const QString& date);

// The items disposed of whose disposal voucher stands: id, code, name,
// disposal_date, voucher_no, by code.
std::vector<db::Row> list_disposed(db::Connection& conn, Kind kind);

// An item's disposal voucher: the item's code, the voucher's number and the
// disposal's date ("yyyy-MM-dd").
struct DisposalVoucher {
    QString code;
    QString voucher_no;
    QString date;
};
// What deleting the item's disposal would take out, checked as the deletion
// itself checks it (rolled back: nothing stays). Refuses no such item
// ("Không tìm thấy tài sản."), one in use ("Tài sản TS001 chưa được thanh
// lý."), one whose disposal voucher is gone ("Tài sản TS001 không còn chứng
// từ thanh lý để xóa."; tools with their own wording) and what the deletion
// of the voucher refuses (a locked date).
DisposalVoucher check_disposal_deletion(db::Connection& conn, Kind kind, qint64 id);
// Deletes the disposal voucher, which puts the item back in use with its
// cost and what was charged back on its accounts, so that the months after
// the disposal can be charged again or the item disposed of on another
// date: the way round of a void of a disposal, and of the refusals naming
// it. Refuses as check_disposal_deletion.
DisposalVoucher delete_disposal(db::Connection& conn, Kind kind, qint64 id);

}  // namespace fixed_assets
