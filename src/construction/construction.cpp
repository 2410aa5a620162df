// Construction project costing: the register, the cost ledger, material
// issued and returned, direct costs, allocations and the handover.
#include "construction/construction.h"

#include "core/date_utils.h"
#include "core/db_voucher_delete.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "ledger/partner_accounts.h"
#include "ledger/voucher_approval.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"

namespace construction {
namespace {

// Tags the cost entries of both issues and returns. The queries that work out what a project holds
// match on this text, so rows stored under another spelling would drop out of the issued quantity.
const QString MATERIAL = QStringLiteral("material");

// Runs inside the caller's open transaction and commits nothing itself. The id it returns is what
// callers store in their cost entries or as the project's handover voucher, so it has to be called
// before those writes.
qint64 post_voucher(db::Connection& conn, const QString& type, const QString& voucher_no, const QString& date,
                    const QString& description, std::optional<qint64> partner_id,
                    const std::vector<voucher_approval::PostingLine>& lines) {
    return voucher_approval::submit_or_post(conn, type, voucher_no, date, description, partner_id, lines, std::nullopt)
        .voucher_id;
}

voucher_approval::PostingLine line(const QString& debit, const QString& credit, double amount, const QString& note) {
    return voucher_approval::PostingLine{debit, credit, amount, std::nullopt, note};
}

// The amount is signed: a cost adds to the project and a returned material is written as a
// negative entry. The caller's transaction covers it, so an entry and its voucher are committed
// together.
void insert_cost_entry(db::Connection& conn, qint64 project_id, const QString& date, const QString& description,
                       double amount, const QString& source, qint64 voucher_id) {
    db::exec(conn,
             QStringLiteral("INSERT INTO project_cost_entries (project_id, entry_date, description, amount, source, "
                            "voucher_id) VALUES (?, ?, ?, ?, ?, ?)"),
             {project_id, date, description, amount, source, voucher_id});
}

// The whole-đồng value the journal stores for an amount.
double whole_dong(double amount) { return numtext::sql_round(amount, 0); }

}  // namespace

// A source outside ALLOCATION_SOURCES comes back as its raw code, so a list still shows something
// for it.
QString source_label(const QString& source) {
    for (const auto& [code, label] : ALLOCATION_SOURCES)
        if (code == source) return label;
    return source;
}

// ---------------------------------------------------------------- the register

void create_project(db::Connection& conn, const QString& code, const QString& name, std::optional<qint64> partner_id,
                    const QString& start_date, std::optional<double> contract_value,
                    const std::optional<QString>& note) {
    db::Tx tx(conn);
    if (db::query_one(conn, QStringLiteral("SELECT 1 FROM construction_projects WHERE code=?"), {code}))
        throw RefusalError(QStringLiteral("Mã công trình '%1' đã tồn tại.").arg(code));
    // A missing partner, contract value or note is bound as a null QVariant and stored as NULL.
    // The status is not given here, so a new project gets whatever the column defaults to.
    db::exec(conn,
             QStringLiteral("INSERT INTO construction_projects (code, name, partner_id, start_date, contract_value, "
                            "note) VALUES (?, ?, ?, ?, ?, ?)"),
             {code, name, partner_id ? QVariant(*partner_id) : QVariant(), start_date,
              contract_value ? QVariant(*contract_value) : QVariant(), note ? QVariant(*note) : QVariant()});
    tx.commit();
}

// Net cost, since returns are stored as negative entries: an issue of 1,000,000 and a return of
// 200,000 give 800,000. COALESCE makes a project without entries 0 instead of NULL.
double project_total_cost(db::Connection& conn, qint64 project_id) {
    return db::scalar(conn,
                      QStringLiteral("SELECT COALESCE(SUM(amount), 0) FROM project_cost_entries WHERE project_id=?"),
                      {project_id})
        .toDouble();
}

// The gate for every cost write and for the handover: it throws for an unknown or closed project.
// Some callers ignore the row and call it just for that refusal, so the call must stay ahead of
// their writes.
db::Row _get_project(db::Connection& conn, qint64 project_id) {
    const std::optional<db::Row> project =
        db::query_one(conn, QStringLiteral("SELECT * FROM construction_projects WHERE id=?"), {project_id});
    if (!project) throw RefusalError(QStringLiteral("Không tìm thấy công trình."));
    if (project->text(QStringLiteral("status")) == QStringLiteral("closed")) {
        // The way round: the handover goes first (deleting it reopens the
        // project), then the project is handed over again.
        const QString handover = db::scalar(conn, QStringLiteral("SELECT voucher_no FROM vouchers WHERE id = ?"),
                                            {(*project)[QStringLiteral("handover_voucher_id")]})
                                     .toString();
        // The advice on deleting the handover is added only when its voucher number was found.
        // Otherwise the message ends after the first sentence, as there is no voucher to point to.
        throw RefusalError(
            QStringLiteral("Công trình đã nghiệm thu, không thể phát sinh thêm chi phí.") +
            (handover.isEmpty()
                 ? QString()
                 : QStringLiteral(" Nếu cần ghi thêm chi phí cho công trình %1, hãy xóa chứng từ bàn giao %2 trước "
                                  "(Kế toán công trình > Kết chuyển giá thành, nút \"Xóa bàn giao\"; công trình được "
                                  "mở lại), ghi chi phí rồi bàn giao lại.")
                       .arg(project->text(QStringLiteral("code")), handover)));
    }
    return *project;
}

// Leaves out handed-over projects, which _get_project would refuse for a new cost anyway.
std::vector<db::Row> list_open_projects(db::Connection& conn) {
    return db::query(conn, QStringLiteral("SELECT id, code, name FROM construction_projects WHERE status='open' "
                                          "ORDER BY code"));
}

std::vector<db::Row> project_choices(db::Connection& conn) {
    return db::query(conn, QStringLiteral("SELECT id, code, name FROM construction_projects ORDER BY code"));
}

// Costs are summed per project in the subquery before the join, so each project stays one row
// however many entries it has. The left joins keep projects without a partner or without costs,
// the latter with a total of 0. The latest start date comes first, and the higher id among equal
// dates.
std::vector<db::Row> list_projects(db::Connection& conn) {
    return db::query(conn,
                     QStringLiteral("SELECT p.*, pa.name AS partner_name, COALESCE(c.total_cost, 0) AS total_cost "
                                    "FROM construction_projects p "
                                    "LEFT JOIN partners pa ON pa.id = p.partner_id "
                                    "LEFT JOIN (SELECT project_id, SUM(amount) AS total_cost "
                                    "           FROM project_cost_entries GROUP BY project_id) c "
                                    "  ON c.project_id = p.id "
                                    "ORDER BY p.start_date DESC, p.id DESC"));
}

std::vector<db::Row> list_allocation_entries(db::Connection& conn) {
    // The filter is built from ALLOCATION_SOURCES, so a source added to that table shows up in
    // this list without touching the query.
    QVariantList sources;
    for (const auto& [code, label] : ALLOCATION_SOURCES) sources << code;
    db::Params params;
    const QString marks = db::placeholders(sources, params);
    // The left join keeps an entry whose voucher is not found; its voucher number is then NULL.
    return db::query(conn,
                     QStringLiteral("SELECT e.entry_date, v.voucher_no, e.source, p.code AS project_code, "
                                    "p.name AS project_name, e.description, e.amount "
                                    "FROM project_cost_entries e "
                                    "JOIN construction_projects p ON p.id = e.project_id "
                                    "LEFT JOIN vouchers v ON v.id = e.voucher_id "
                                    "WHERE e.source IN (%1) ORDER BY e.entry_date DESC, e.id DESC")
                         .arg(marks),
                     params);
}

// ---------------------------------------------------------------- material

IssueResult issue_material_to_project(db::Connection& conn, qint64 project_id, qint64 item_id, double quantity,
                                      const QString& date, const QString& voucher_no, const QString& description) {
    db::Tx tx(conn);
    _get_project(conn, project_id);
    db::refuse_posting_date(conn, date);
    // The unit cost is known only once the export is recorded, so the stock side goes first and
    // the cost entry follows from its result.
    const inventory::IssueResult issue =
        inventory::record_export(conn, item_id, date, quantity, WIP_ACCOUNT, voucher_no, description);
    // Charges the project the rounded value of the issue: 3 units at 3,333.4 make 10,000.2 and are
    // entered as 10,000. The export's voucher id links this entry to the stock move, and that link
    // is how a later return finds what was issued.
    insert_cost_entry(conn, project_id, date, description, whole_dong(quantity * issue.unit_cost), MATERIAL,
                      issue.voucher_id);
    tx.commit();
    return {issue.voucher_id, issue.unit_cost};
}

// Reaches the stock moves through the voucher each cost entry shares with them. Issues are OUT
// moves under a material entry; returns are IN moves known by their note, RETURN_NOTE. The issued
// value is the unrounded sum of quantity times unit cost.
IssuedAndReturned material_issued_and_returned(db::Connection& conn, qint64 project_id, qint64 item_id) {
    // An aggregate without GROUP BY yields exactly one row, so there is a row to dereference even
    // when nothing matches, and COALESCE then gives zeros.
    const db::Row row = *db::query_one(
        conn,
        QStringLiteral("SELECT COALESCE(SUM(CASE WHEN m.move_type='OUT' AND e.source=? THEN m.quantity END), 0) "
                       "         AS issued_qty, "
                       "       COALESCE(SUM(CASE WHEN m.move_type='OUT' AND e.source=? "
                       "                         THEN m.quantity * m.unit_cost END), 0) AS issued_value, "
                       "       COALESCE(SUM(CASE WHEN m.move_type='IN' AND m.note=? THEN m.quantity END), 0) "
                       "         AS returned_qty "
                       "FROM project_cost_entries e JOIN inventory_moves m ON m.voucher_id = e.voucher_id "
                       "WHERE e.project_id=? AND m.item_id=?"),
        {MATERIAL, MATERIAL, RETURN_NOTE, project_id, item_id});
    return {row.real(QStringLiteral("issued_qty")), row.real(QStringLiteral("issued_value")),
            row.real(QStringLiteral("returned_qty"))};
}

qint64 return_material_from_project(db::Connection& conn, qint64 project_id, qint64 item_id, double quantity,
                                    const QString& date, const QString& voucher_no, const QString& description) {
    db::Tx tx(conn);
    _get_project(conn, project_id);
    db::refuse_posting_date(conn, date);
    db::refuse_invalid_quantity(quantity, QStringLiteral("Số lượng nhập lại"));
    // Read before this return is written; afterwards its own IN move would already count as
    // returned.
    const IssuedAndReturned used = material_issued_and_returned(conn, project_id, item_id);
    // What the project holds on the return's day and keeps holding after it.
    std::vector<std::pair<QString, double>> daily;
    // One net quantity per day, issues positive and returns negative: 10 issued on 1 March and 4
    // returned on 5 March give +10 and -4. Other moves on the same vouchers add 0.
    db::query_each(
        conn,
        QStringLiteral("SELECT m.move_date, SUM(CASE WHEN m.move_type = 'OUT' AND e.source = ? THEN m.quantity "
                       "WHEN m.move_type = 'IN' AND m.note = ? THEN -m.quantity ELSE 0 END) "
                       "FROM project_cost_entries e JOIN inventory_moves m ON m.voucher_id = e.voucher_id "
                       "WHERE e.project_id = ? AND m.item_id = ? GROUP BY m.move_date ORDER BY m.move_date"),
        {MATERIAL, RETURN_NOTE, project_id, item_id},
        [&](const db::Row& row) { daily.emplace_back(row[0].toString(), row[1].toDouble()); });
    // The daily figures are passed, not just the total, because a return can be dated before later
    // ones. With +10 on 1 March and -4 on 5 March, a return of 7 dated 3 March leaves 3 that day
    // but -1 from the 5th. The last argument is true when the project has neither issued nor
    // returned this item.
    inventory::refuse_return_beyond(daily, date, quantity, used.issued_qty == 0 && used.returned_qty == 0);
    // Back at what the project was charged for it, not at today's stock cost.
    const double unit_cost = used.issued_qty != 0 ? used.issued_value / used.issued_qty : 0.0;
    // The unit cost is the average over all issues of the item to the project: 10 at 10,000 and 5
    // at 13,000 make 165,000 / 15 = 11,000, so returning 4 takes back 44,000. With nothing issued
    // it is 0, which also avoids dividing by zero.
    const double amount = whole_dong(quantity * unit_cost);
    const QString account = inventory::item_account(conn, item_id);

    // Has to exist before the stock move is written, since the check further down closes the span
    // it watches.
    stock_guard::Watch watch(conn);
    // The reverse of an issue: the item's own account is debited and work in progress credited.
    const qint64 voucher_id = post_voucher(conn, QStringLiteral("NLNVL"), voucher_no, date, description, std::nullopt,
                                           {line(account, WIP_ACCOUNT, amount, RETURN_NOTE)});
    // The note is more than a description: both queries on held material recognise a return by it.
    // With any other text this move would not count as returned, and the same material could be
    // returned again.
    inventory::write_unplaced_move(conn, {.item_id = item_id,
                                          .date = date,
                                          .type = QStringLiteral("IN"),
                                          .quantity = quantity,
                                          .unit_cost = unit_cost,
                                          .voucher_id = voucher_id,
                                          .note = RETURN_NOTE});
    // Subtracting from 0.0 keeps a zero amount at plain 0, where a unary minus would give negative
    // zero.
    insert_cost_entry(conn, project_id, date, description, 0.0 - amount, MATERIAL, voucher_id);
    // Comes before the commit, so a refusal here leaves the voucher, the move and the cost entry
    // uncommitted.
    watch.check(QStringLiteral("nhập lại vật tư"));
    tx.commit();
    return voucher_id;
}

// ---------------------------------------------------------------- direct costs and allocation

qint64 add_other_cost(db::Connection& conn, qint64 project_id, const QString& date, double amount,
                      const QString& credit_account, const QString& voucher_no, const QString& description,
                      const QString& source, std::optional<qint64> partner_id) {
    db::Tx tx(conn);
    _get_project(conn, project_id);
    db::refuse_posting_date(conn, date);
    db::refuse_invalid_amount(amount, QStringLiteral("Số tiền"));
    // Written as a negated comparison so that NaN, which compares false with everything, would be
    // refused as well.
    if (!(amount > 0)) throw RefusalError(QStringLiteral("Số tiền phải lớn hơn 0."));
    partner_accounts::refuse_missing_partner(partner_id, credit_account);
    // One rounded figure goes to both the voucher and the cost entry, so the ledger of the project
    // and the journal cannot differ by a fraction.
    const double posted = whole_dong(amount);
    const qint64 voucher_id = post_voucher(conn, QStringLiteral("CPCT"), voucher_no, date, description, partner_id,
                                           {line(WIP_ACCOUNT, credit_account, posted, description)});
    insert_cost_entry(conn, project_id, date, description, posted, source, voucher_id);
    tx.commit();
    return voucher_id;
}

// Posts a single voucher with one line per share, then one cost entry per share, all carrying that
// voucher's id. A project listed twice gets two lines and two entries.
qint64 allocate_cost(db::Connection& conn, const std::vector<Allocation>& allocations, const QString& date,
                     const QString& credit_account, const QString& voucher_no, const QString& description,
                     const QString& source, std::optional<qint64> partner_id) {
    db::Tx tx(conn);
    db::refuse_posting_date(conn, date);
    struct Kept {
        qint64 project_id;
        QString code;
        double amount;
    };
    // A share that rounds to no đồng writes nothing.
    std::vector<Kept> kept;
    for (const Allocation& a : allocations) {
        // A share without an amount is skipped, not refused, so a form can pass every project and
        // fill in just some.
        if (!a.amount) continue;
        db::refuse_invalid_amount(*a.amount, QStringLiteral("Số tiền"));
        const double whole = whole_dong(*a.amount);
        // The test is on the rounded value: 0.4 becomes 0 and is dropped, 1,500.6 is kept as
        // 1,501. The voucher total is therefore the sum of the rounded shares.
        if (whole > 0) kept.push_back({a.project_id, QString(), whole});
    }
    if (kept.empty())
        throw RefusalError(QStringLiteral("Vui lòng nhập số tiền phân bổ lớn hơn 0 cho ít nhất một công trình."));
    // Every project is checked before the first write.
    std::vector<voucher_approval::PostingLine> lines;
    // Taken by reference because the code is filled in here. A single closed or unknown project
    // throws and stops the whole allocation.
    for (Kept& k : kept) {
        k.code = _get_project(conn, k.project_id).text(QStringLiteral("code"));
        lines.push_back(line(WIP_ACCOUNT, credit_account, k.amount, description + QStringLiteral(" - ") + k.code));
    }
    partner_accounts::refuse_missing_partner(partner_id, credit_account);
    const qint64 voucher_id =
        post_voucher(conn, QStringLiteral("PBCP"), voucher_no, date, description, partner_id, lines);
    // The entries need the voucher's id, so they come after it, and they reuse the amounts of its
    // lines.
    for (const Kept& k : kept) insert_cost_entry(conn, k.project_id, date, description, k.amount, source, voucher_id);
    tx.commit();
    return voucher_id;
}

// ---------------------------------------------------------------- handover

Handover close_project(db::Connection& conn, qint64 project_id, const QString& date, const QString& voucher_no,
                       const QString& description) {
    db::Tx tx(conn);
    // Refuses a closed project, so a second handover cannot be made while the first one stands.
    const db::Row project = _get_project(conn, project_id);
    db::refuse_posting_date(conn, date);
    const double total = project_total_cost(conn, project_id);
    // The total is net of returns, so a project whose material all went back can come to 0 and has
    // nothing to transfer.
    if (!(total > 0)) throw RefusalError(QStringLiteral("Công trình chưa phát sinh chi phí nào để kết chuyển."));
    // The handover takes the whole collected cost off work in progress on its
    // date, so it cannot come before a cost of the project: the days between
    // would hold less than nothing of it.
    const QString last =
        db::scalar(conn, QStringLiteral("SELECT MAX(entry_date) FROM project_cost_entries WHERE project_id = ?"),
                   {project_id})
            .toString();
    // This compares text, so both dates must be in a form that sorts by day, as 2025-03-09 before
    // 2025-03-10. A handover on the very day of the last cost is accepted.
    if (date < last)
        throw RefusalError(
            QStringLiteral("Công trình còn phát sinh chi phí đến ngày %1, không thể bàn giao (kết chuyển "
                           "giá thành) vào ngày %2 trước đó.")
                .arg(date_utils::format_date_vn(last), date_utils::format_date_vn(date)));
    const std::optional<qint64> partner = project.opt_integer(QStringLiteral("partner_id"));
    const QString note = QStringLiteral("Kết chuyển giá thành công trình ") + project.text(QStringLiteral("code"));
    // Moves the whole total from work in progress to account 632. The project's partner goes on
    // the voucher, or none when the project has none.
    const qint64 voucher_id = post_voucher(conn, QStringLiteral("KCCT"), voucher_no, date, description, partner,
                                           {line(QStringLiteral("632"), WIP_ACCOUNT, total, note)});
    // Both columns are needed together: the status makes _get_project refuse further costs, and
    // the voucher id is how the handover is found again for deletion.
    db::exec(conn, QStringLiteral("UPDATE construction_projects SET status='closed', handover_voucher_id=? WHERE id=?"),
             {voucher_id, project_id});
    tx.commit();
    return {voucher_id, total};
}

// The inner join leaves out a closed project whose handover voucher is not found; remove_handover
// would refuse to delete that one.
std::vector<db::Row> list_handed_over_projects(db::Connection& conn) {
    return db::query(conn,
                     QStringLiteral("SELECT p.id, p.code, p.name, v.voucher_no, v.voucher_date "
                                    "FROM construction_projects p JOIN vouchers v ON v.id = p.handover_voucher_id "
                                    "WHERE p.status = 'closed' ORDER BY p.code"));
}

namespace {

// The handover deleted in the open transaction.
HandoverVoucher remove_handover(db::Connection& conn, qint64 project_id) {
    // The left join keeps the project's row even without a voucher, so the three refusals below
    // can tell an unknown project, one not handed over and one without a voucher apart. TOTAL
    // gives 0.0 where SUM would give NULL.
    const std::optional<db::Row> found = db::query_one(
        conn,
        QStringLiteral("SELECT p.code, p.status, v.id AS voucher_id, v.voucher_no, (SELECT TOTAL(amount) "
                       "FROM journal_lines WHERE voucher_id = v.id AND credit_account = ?) AS total "
                       "FROM construction_projects p LEFT JOIN vouchers v ON v.id = p.handover_voucher_id "
                       "WHERE p.id = ?"),
        {WIP_ACCOUNT, project_id});
    if (!found) throw RefusalError(QStringLiteral("Không tìm thấy công trình."));
    const QString code = found->text(QStringLiteral("code"));
    if (found->text(QStringLiteral("status")) != QStringLiteral("closed"))
        throw RefusalError(QStringLiteral("Công trình %1 chưa bàn giao (kết chuyển giá thành).").arg(code));
    if (found->is_null(QStringLiteral("voucher_id")))
        throw RefusalError(QStringLiteral("Công trình %1 không còn chứng từ bàn giao để xóa.").arg(code));
    // The code, number and total were read above because the voucher's rows are gone after this
    // call. Nothing in this function writes the project's row, so its reopening rests on the
    // deletion.
    stock_guard::delete_voucher(conn, found->integer(QStringLiteral("voucher_id")));
    return {code, found->text(QStringLiteral("voucher_no")), found->real(QStringLiteral("total"))};
}

}  // namespace

// Performs the real deletion and rolls it back, so the caller meets the same refusals and gets the
// same details as delete_handover, with nothing changed.
HandoverVoucher check_handover_deletion(db::Connection& conn, qint64 project_id) {
    return db::rolled_back(conn, [&] { return remove_handover(conn, project_id); });
}

// Repeats every check inside its own transaction, so it does not depend on an earlier
// check_handover_deletion still holding.
HandoverVoucher delete_handover(db::Connection& conn, qint64 project_id) {
    return db::in_transaction(conn, [&] { return remove_handover(conn, project_id); });
}

}  // namespace construction
