#pragma once
// Construction project costing.
//
// A project ("open" until its handover, then "closed" for good) collects its
// cost on the work-in-progress account WIP_ACCOUNT, one cost entry per charge
// in `project_cost_entries`: material issued from stock and returned to it
// (source "material"), costs charged straight to the project ("direct_material",
// "direct_alloc", "other"), shares of a common cost allocated over several
// projects ("coefficient", "ratio"), and its opening balance ("opening"). A
// project's collected cost is the sum of its entries; nothing else is stored.
// The handover moves that sum to cost of sales (632) on a "KCCT" voucher and
// closes the project; the project keeps that voucher in
// `handover_voucher_id`, and deleting the voucher reopens it in the same
// statement (a trigger of the schema), so the cost is never stranded on 154;
// while it stands no voucher charging the project can be deleted, and no
// voucher of a project is voided (core/db_voucher_delete.h).
//
// Money is whole đồng on the postings: each cost entry holds exactly the
// amount of the journal line that moves 154 for it (an issue's value, a
// return's value, an allocation share), so the entries of a project add up to
// what its vouchers put on work in progress.
//
// Every writer is one db::Tx (all or nothing, nesting inside an outer
// operation); its refusals come before its first write, in a fixed order, as
// RefusalError with the message to show. Where a writer refuses "a locked
// date", it first refuses a date that is no day written yyyy-MM-dd
// (db::refuse_posting_date), and it refuses amounts, quantities and weights
// that are no finite number (db::refuse_invalid_amount and its companions). Readers refuse nothing.

#include "core/db.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace construction {

inline const QString WIP_ACCOUNT = QStringLiteral("154");
// The note of a return's journal line and stock move.
inline const QString RETURN_NOTE = QStringLiteral("Nhập lại NVL thừa công trình");

// The sources that count as allocation entries, with their labels, in the
// order listed.
inline const std::vector<std::pair<QString, QString>> ALLOCATION_SOURCES = {
    {QStringLiteral("direct_material"), QStringLiteral("Phiếu nhập xuất thẳng")},
    {QStringLiteral("direct_alloc"), QStringLiteral("Phân bổ trực tiếp")},
    {QStringLiteral("coefficient"), QStringLiteral("Phân bổ hệ số")},
    {QStringLiteral("ratio"), QStringLiteral("Phân bổ tỷ lệ")},
};
// The label of an allocation source; the source itself when it has none.
QString source_label(const QString& source);

// ---------------------------------------------------------------- the register

// Adds an open project. Refuses a code a project already has, compared
// exactly: "Mã công trình '<code>' đã tồn tại.".
void create_project(db::Connection& conn, const QString& code, const QString& name, std::optional<qint64> partner_id,
                    const QString& start_date, std::optional<double> contract_value,
                    const std::optional<QString>& note = std::nullopt);

// The sum of the project's cost entries (0 without any, or for an unknown
// id), whatever its status.
double project_total_cost(db::Connection& conn, qint64 project_id);

// The project's row when it exists and is open. Refuses an unknown id ("Không
// tìm thấy công trình.") and a closed project ("Công trình đã nghiệm thu,
// không thể phát sinh thêm chi phí.", followed by the way round: delete its
// handover voucher, named, first).
db::Row _get_project(db::Connection& conn, qint64 project_id);

// The open projects (id, code, name) by code: what the construction forms offer.
std::vector<db::Row> list_open_projects(db::Connection& conn);
// Every project, open or handed over (id, code, name), by code: the project
// pickers of the reports and the openings.
std::vector<db::Row> project_choices(db::Connection& conn);

// Every project with its investor's name (`partner_name`) and collected cost
// (`total_cost`), from one grouped query: newest start date first, then the
// project created last.
std::vector<db::Row> list_projects(db::Connection& conn);

// The entries of the allocation sources: entry_date, voucher_no (null
// without a voucher), source, project_code, project_name, description,
// amount; newest date first, then the entry written last.
std::vector<db::Row> list_allocation_entries(db::Connection& conn);

// ---------------------------------------------------------------- material

struct IssueResult {
    qint64 voucher_id = 0;
    double unit_cost = 0;  // the stock engine's cost of the issue, unrounded
};

// Issues material to an open project through the stock engine ("PXK", debit
// WIP_ACCOUNT, from the default warehouse) and charges its value to the
// project (source "material"). Refuses, in this order: an unknown or closed
// project; a locked date ("Ngày <date> nằm trong kỳ đã khóa sổ."); then the
// stock engine's refusals (stock short on the date or on a later day).
IssueResult issue_material_to_project(db::Connection& conn, qint64 project_id, qint64 item_id, double quantity,
                                      const QString& date, const QString& voucher_no, const QString& description);

// What of one item went to one project: the quantity and value issued (at
// the stored unit costs) and the quantity returned, every date.
struct IssuedAndReturned {
    double issued_qty = 0;
    double issued_value = 0;
    double returned_qty = 0;
};
IssuedAndReturned material_issued_and_returned(db::Connection& conn, qint64 project_id, qint64 item_id);

// Takes surplus material of an open project back into stock on an "NLNVL"
// voucher at the average cost at which it was issued to the project (debit
// the item's account, credit WIP_ACCOUNT, one "IN" move noted RETURN_NOTE in
// the default warehouse, a negative cost entry). Refuses, in this order: an
// unknown or closed project; a locked date; a quantity of 0 or less ("Số
// lượng nhập lại phải lớn hơn 0."); more than the project holds of it on the
// return's date and every later day (issued less returned by then,
// inventory::returnable_on; by more than STOCK_EPSILON): "Số lượng nhập lại
// (<qty>) vượt quá số đã xuất còn có thể trả (<available>).". Returns the
// voucher's id.
qint64 return_material_from_project(db::Connection& conn, qint64 project_id, qint64 item_id, double quantity,
                                    const QString& date, const QString& voucher_no, const QString& description);

// ---------------------------------------------------------------- direct costs and allocation

// Charges `amount` to one project on a "CPCT" voucher: debit WIP_ACCOUNT,
// credit `credit_account`, one cost entry of `source`. Refuses, in this
// order: an unknown or closed project; a locked date; an amount of 0 or less
// ("Số tiền phải lớn hơn 0."); a credit account the books keep per partner
// (331, 131) without `partner_id`, the voucher's partner. Returns the
// voucher's id.
qint64 add_other_cost(db::Connection& conn, qint64 project_id, const QString& date, double amount,
                      const QString& credit_account, const QString& voucher_no, const QString& description,
                      const QString& source = QStringLiteral("other"), std::optional<qint64> partner_id = std::nullopt);

// One project charged by an allocation, with its amount (no value: left out).
struct Allocation {
    qint64 project_id = 0;
    std::optional<double> amount;
};

// Charges several projects on one "PBCP" voucher: per kept allocation one
// journal line (note: description + " - " + project code) and one cost entry
// of `source`, in the order given. Amounts absent, or that round to 0 đồng or
// less, are dropped silently. Refuses, in this order: a locked date; an
// amount that is not finite or lies beyond numtext::MAX_AMOUNT; nothing left ("Vui lòng
// nhập số tiền phân bổ lớn hơn 0 cho ít nhất một công trình."); any kept
// project unknown or closed (every project is checked before the first
// write); a partner account without `partner_id`, as add_other_cost.
// Returns the voucher's id.
qint64 allocate_cost(db::Connection& conn, const std::vector<Allocation>& allocations, const QString& date,
                     const QString& credit_account, const QString& voucher_no, const QString& description,
                     const QString& source, std::optional<qint64> partner_id = std::nullopt);

// ---------------------------------------------------------------- handover

struct Handover {
    qint64 voucher_id = 0;
    double total_cost = 0;  // the collected cost moved to 632
};

// Moves the project's collected cost to cost of sales on a "KCCT" voucher
// (the investor as partner; debit 632, credit WIP_ACCOUNT, note "Kết chuyển
// giá thành công trình <code>") and closes the project. Refuses, in this
// order: an unknown or closed project; a locked date; a collected cost of 0
// or less ("Công trình chưa phát sinh chi phí nào để kết chuyển."); a date
// before the project's last cost entry, which would leave 154 below nothing
// of the project on the days between: "Công trình còn phát sinh chi phí đến
// ngày <dd/MM/yyyy>, không thể bàn giao (kết chuyển giá thành) vào ngày
// <dd/MM/yyyy> trước đó.".
Handover close_project(db::Connection& conn, qint64 project_id, const QString& date, const QString& voucher_no,
                       const QString& description);

// The projects handed over whose handover voucher stands: id, code, name,
// voucher_no, voucher_date, by code.
std::vector<db::Row> list_handed_over_projects(db::Connection& conn);

// A project's handover voucher: the project's code, the voucher's number and
// the cost it moved to 632.
struct HandoverVoucher {
    QString code;
    QString voucher_no;
    double total_cost = 0;
};
// What deleting the project's handover would take out, checked as the
// deletion itself checks it (rolled back: nothing stays). Refuses an unknown
// project ("Không tìm thấy công trình."), one not handed over ("Công trình
// CT001 chưa bàn giao (kết chuyển giá thành)."), one whose handover voucher
// is gone ("Công trình CT001 không còn chứng từ bàn giao để xóa.") and what
// the deletion of the voucher refuses (a locked date).
HandoverVoucher check_handover_deletion(db::Connection& conn, qint64 project_id);
// Deletes the handover voucher, which reopens the project with its collected
// cost back on 154, so that a cost can be posted and the project handed over
// again: the way round that a closed project's refusal names. Refuses as
// check_handover_deletion.
HandoverVoucher delete_handover(db::Connection& conn, qint64 project_id);

}  // namespace construction
