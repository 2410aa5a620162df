// Posting vouchers into the books, and the pending queue.
#include "ledger/voucher_approval.h"

#include "core/date_utils.h"
#include "core/db_numbering.h"
#include "core/db_voucher_delete.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "core/session.h"
#include "core/vat_invoices_reading.h"
#include "core/vat_offset_guard.h"
#include "ledger/attachments.h"
#include "ledger/partner_accounts.h"
#include "stock/stock_guard.h"

namespace voucher_approval {

namespace {

// An absent id becomes an invalid QVariant, which QtSql binds as NULL, so a voucher without a
// partner does not point at a partner 0.
QVariant opt_id(std::optional<qint64> id) { return id ? QVariant(*id) : QVariant(); }

// The header fields a voucher keeps through the queue: the columns of
// `vouchers` that `pending_vouchers` has under the same names.
// Approval gives the number itself (HEADER_FIELDS).
const QString HEADER_FIELDS = QStringLiteral(
    "voucher_date, voucher_type, description, partner_id, created_by, department, contract_id, "
    "invoice_no, invoice_serial, invoice_date, due_date, contact_person, transaction_address, cost_item, "
    "einvoice_status, einvoice_transaction_id, einvoice_reservation_code, einvoice_code_of_tax, voided_voucher_id, "
    "adjusted_voucher_id");
// Unapproval copies with this list, approval with HEADER_FIELDS. Each list names both the target
// and the source columns of one INSERT ... SELECT, so the two sides cannot drift apart, but a
// column added here must exist in both tables.
const QString HEADER_COLUMNS = QStringLiteral("voucher_no, ") + HEADER_FIELDS;

// The line fields kept through the queue, in both line tables.
const QString LINE_COLUMNS =
    QStringLiteral("debit_account, credit_account, amount, cost_item, note, department, vat_rate, vat_goods");

const QString LINE_AMOUNT = QStringLiteral("Số tiền định khoản");

const QString PENDING_GONE = QStringLiteral("Không tìm thấy chứng từ chờ duyệt (có thể đã được xử lý).");

// Approval and rejection call this inside their transaction and end by deleting the queue row, so
// a second attempt on the same id stops here, before anything is written.
db::Row pending_row(db::Connection& conn, qint64 pending_id) {
    auto row = db::query_one(conn, QStringLiteral("SELECT * FROM pending_vouchers WHERE id=?"), {pending_id});
    if (!row) throw RefusalError(PENDING_GONE);
    return *row;
}

// Covers the actions that the triggers on `vouchers` do not name, UNAPPROVE and REJECT. Both
// callers write it before their commit, so the audit row is kept together with the change it tells
// of.
void write_audit(db::Connection& conn, const QString& action, const QString& table, qint64 record_id,
                 const QString& summary) {
    db::exec(conn,
             QStringLiteral("INSERT INTO audit_log (action, table_name, record_id, summary, username) "
                            "VALUES (?, ?, ?, ?, ?)"),
             {action, table, record_id, summary, session::username()});
}

}  // namespace

// ================================================================ posting

PostResult submit_or_post(db::Connection& conn, const QString& voucher_type, const QString& voucher_no,
                          const QString& voucher_date, const std::optional<QString>& description,
                          std::optional<qint64> partner_id, const std::vector<PostingLine>& lines,
                          const std::optional<QString>& created_by, const VoucherExtras& extras,
                          const std::optional<std::vector<vat_invoices::Row>>& vat_rows) {
    // This check and the one on the posting date belong to this entry: write_voucher repeats
    // neither, and with an empty list it writes a voucher without journal lines.
    if (lines.empty()) throw RefusalError(QStringLiteral("Chứng từ phải có ít nhất 1 định khoản hợp lệ."));
    db::refuse_posting_date(conn, voucher_date);
    const qint64 voucher_id = _post_directly(conn, voucher_type, voucher_no, voucher_date, description, partner_id,
                                             lines, created_by, extras, vat_rows);
    // The id is one of `vouchers`: whatever the name suggests, nothing is put into the pending
    // queue on this path.
    return {true, voucher_id};
}

namespace {

// The write step of both: the partner rule is a new posting's alone.
enum class PartnerRule { applies, reversal };

// Writes header, lines and tax register rows as one unit for both posting entries, which differ in
// the partner rule and in the extras they pass. The number is stored as the caller gives it; no
// free one is looked for here.
qint64 write_voucher(db::Connection& conn, const QString& voucher_type, const QString& voucher_no,
                     const QString& voucher_date, const std::optional<QString>& description,
                     std::optional<qint64> partner_id, const std::vector<PostingLine>& lines,
                     const std::optional<QString>& created_by, const VoucherExtras& extras,
                     const std::optional<std::vector<vat_invoices::Row>>& vat_rows, PartnerRule rule) {
    // The checks that need no database run over every line before the transaction opens, so a bad
    // third line is refused before the first is written.
    db::refuse_invalid_date(voucher_date);
    for (const PostingLine& line : lines) {
        db::refuse_invalid_amount(line.amount, LINE_AMOUNT);
        // A reversal has to mirror what was booked, including a line on 131 or 331 whose voucher
        // had no partner; under this rule such a voucher could not be reversed.
        if (rule == PartnerRule::applies)
            partner_accounts::refuse_missing_partner(partner_id, line.debit_account, line.credit_account);
    }
    db::Tx tx(conn);
    // This check reads the database, so it runs inside the transaction, and in a loop of its own
    // so that every line has passed before the header is inserted.
    for (const PostingLine& line : lines)
        db::refuse_inside_revaluation(conn, voucher_date, 0, line.debit_account, line.credit_account);
    // Optional fields that are not given go in as NULL. approved_by and approved_at are not set
    // here; approve_pending fills them for a voucher that comes through the queue.
    db::exec(conn,
             QStringLiteral("INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description, partner_id, "
                            "created_by, invoice_no, invoice_serial, invoice_date, due_date, contact_person, "
                            "transaction_address, adjusted_voucher_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {voucher_no, voucher_date, voucher_type, db::opt_value(description), opt_id(partner_id),
              db::opt_value(created_by), db::opt_value(extras.invoice_no), db::opt_value(extras.invoice_serial),
              db::opt_value(extras.invoice_date), db::opt_value(extras.due_date), db::opt_value(extras.contact_person),
              db::opt_value(extras.transaction_address), opt_id(extras.adjusted_voucher_id)});
    // Read straight after the header's insert: the line inserts below would replace it with the id
    // of a line.
    const qint64 voucher_id = db::last_insert_id(conn);
    // One statement for every line of every voucher of the outermost
    // operation: its triggers are compiled once.
    db::KeptStatement insert_line(conn,
                                  QStringLiteral("INSERT INTO journal_lines (voucher_id, debit_account, "
                                                 "credit_account, amount, cost_item, note, department, line_date, "
                                                 "vat_rate, vat_goods) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The lines as the register's reading needs them, collected only when the caller gave no rows
    // of its own.
    std::vector<vat_invoices::LineIn> stored;
    for (const PostingLine& line : lines) {
        // A line that the database would store as 0 đồng moves nothing: it
        // is not written (the general journal would list it, the trial
        // balance not).
        const double amount = numtext::sql_round(line.amount, 0);
        // For example 0.4 rounds to 0 and is skipped, while 0.6 rounds to 1 and is written.
        if (amount == 0) continue;
        // vat_goods counts only beside a vat_rate. Without a rate the register's reading gets 0
        // and the journal line gets NULL, whatever vat_goods holds.
        const double base = line.vat_rate ? vat_invoices::as_stored(line.vat_goods) : 0.0;
        if (!vat_rows)
            stored.push_back({line.debit_account, line.credit_account, amount, QString(), line.vat_rate, base});
        // The statement is shared by all lines, so the previous run is cleared before new values
        // are bound.
        insert_line->reset();
        // The amount is bound as given and rounded by the database. The local rounded `amount`
        // serves the zero test and the register's reading, so that the register works from the
        // figure the journal will hold.
        db::bind_all(*insert_line,
                     {voucher_id, line.debit_account, line.credit_account, line.amount, db::opt_value(line.cost_item),
                      db::opt_value(line.note), db::opt_value(line.department), voucher_date,
                      db::opt_value(line.vat_rate), line.vat_rate ? QVariant(base) : QVariant()});
        insert_line->exec();
    }
    // Rows given by the caller win even when the list is empty: an empty list is passed on as it
    // is, and only an absent one makes the register read the lines.
    vat_invoices::record(
        conn, voucher_id,
        vat_rows ? *vat_rows : vat_invoices::read_lines(voucher_type, stored, extras.adjusted_voucher_id));
    tx.commit();
    return voucher_id;
}

}  // namespace

qint64 _post_directly(db::Connection& conn, const QString& voucher_type, const QString& voucher_no,
                      const QString& voucher_date, const std::optional<QString>& description,
                      std::optional<qint64> partner_id, const std::vector<PostingLine>& lines,
                      const std::optional<QString>& created_by, const VoucherExtras& extras,
                      const std::optional<std::vector<vat_invoices::Row>>& vat_rows) {
    // With the partner rule applied, a line on 131 or 331 is refused here unless the voucher names
    // a partner.
    return write_voucher(conn, voucher_type, voucher_no, voucher_date, description, partner_id, lines, created_by,
                         extras, vat_rows, PartnerRule::applies);
}

qint64 _post_reversal(db::Connection& conn, const QString& voucher_type, const QString& voucher_no,
                      const QString& voucher_date, const std::optional<QString>& description,
                      std::optional<qint64> partner_id, const std::vector<PostingLine>& lines,
                      const std::optional<QString>& created_by,
                      const std::optional<std::vector<vat_invoices::Row>>& vat_rows) {
    // Empty extras are passed, so a reversal written here carries no invoice fields, due date or
    // adjusted voucher.
    return write_voucher(conn, voucher_type, voucher_no, voucher_date, description, partner_id, lines, created_by, {},
                         vat_rows, PartnerRule::reversal);
}

// ================================================================ pending queue

qint64 unapprove_voucher(db::Connection& conn, qint64 voucher_id) {
    // Moves a posted voucher back into the queue: first every check, then copies of the header,
    // lines, register rows and attachments, and last the deletion. The copies select from the
    // voucher's own rows, so they must all be made before it is deleted.
    session::require_admin();
    db::Tx tx(conn);

    const auto voucher = db::query_one(conn, QStringLiteral("SELECT * FROM vouchers WHERE id=?"), {voucher_id});
    if (!voucher) throw RefusalError(QStringLiteral("Không tìm thấy chứng từ (có thể đã bị xóa)."));
    const QString voucher_date = voucher->text(QStringLiteral("voucher_date"));
    // Taking a voucher out of a closed period would change figures already closed, so the
    // voucher's own date decides.
    if (db::is_date_locked(conn, voucher_date))
        throw RefusalError(QStringLiteral("Ngày ") + date_utils::format_date_vn(voucher_date) +
                           QStringLiteral(" nằm trong kỳ đã khóa sổ, không thể bỏ duyệt."));
    vat_invoices::refuse_removal_in_lock(conn, voucher_id, QStringLiteral("bỏ duyệt"));
    vat_offset_guard::refuse_removal_after_offset(conn, voucher_id, QStringLiteral("bỏ duyệt"));

    // Only items with an IN move are checked, since taking back a receipt lowers the stock. With
    // 10 received on day 1 and 8 issued on day 5 by another voucher, losing the receipt would
    // leave -8 from day 5. DISTINCT names an item once even if the voucher receives it on several
    // moves.
    std::vector<qint64> item_ids;
    for (const db::Row& row : db::query(conn,
                                        QStringLiteral("SELECT DISTINCT item_id FROM inventory_moves "
                                                       "WHERE voucher_id=? AND move_type='IN'"),
                                        {voucher_id}))
        item_ids.push_back(row.integer(QStringLiteral("item_id")));
    stock_guard::check_stock_timeline(conn, item_ids, voucher_id, {}, QStringLiteral("bỏ duyệt chứng từ này"));

    // What the queue cannot carry, and what depends on the voucher.
    db::check_voucher_links(conn, voucher_id, db::Removal::unapproval);

    // QString::arg puts the same column list in both places of %1. The number travels along, so
    // that approval can give it back if it is still free.
    db::exec(conn,
             QStringLiteral("INSERT INTO pending_vouchers (%1) SELECT %1 FROM vouchers WHERE id=?").arg(HEADER_COLUMNS),
             {voucher_id});
    const qint64 pending_id = db::last_insert_id(conn);
    // Inserting in id order keeps the lines in their sequence, because get_pending_lines and
    // approval sort by the ids handed out here.
    db::exec(conn,
             QStringLiteral("INSERT INTO pending_voucher_lines (pending_voucher_id, %1) "
                            "SELECT ?, %1 FROM journal_lines WHERE voucher_id=? ORDER BY id")
                 .arg(LINE_COLUMNS),
             {pending_id, voucher_id});
    // The register's rows of the voucher wait with it.
    db::exec(conn,
             QStringLiteral("INSERT INTO pending_vat_invoices (pending_voucher_id, side, kind, related_voucher_id, "
                            "rate, goods, vat) SELECT ?, side, kind, related_voucher_id, rate, goods, vat "
                            "FROM vat_invoices WHERE voucher_id=? ORDER BY id"),
             {pending_id, voucher_id});
    // The attachment's id is kept as attachment_id, and approval reads it back under the name id,
    // as list_attachments gives it. Only the record is copied here; file_path goes on naming the
    // same file.
    for (const db::Row& record : attachments::list_attachments(conn, voucher_id)) {
        db::exec(conn,
                 QStringLiteral("INSERT INTO pending_voucher_attachments (pending_voucher_id, attachment_id, "
                                "file_name, file_path, uploaded_by, uploaded_at) VALUES (?, ?, ?, ?, ?, ?)"),
                 {pending_id, record[QStringLiteral("id")], record[QStringLiteral("file_name")],
                  record[QStringLiteral("file_path")], record[QStringLiteral("uploaded_by")],
                  record[QStringLiteral("uploaded_at")]});
    }

    // Its own checks have run; the deletion's trigger writes the "DELETE" row.
    db::delete_voucher(conn, voucher_id, {});
    // Number and type come from the row read at the start, as the voucher itself is gone by now.
    write_audit(conn, QStringLiteral("UNAPPROVE"), QStringLiteral("vouchers"), voucher_id,
                QStringLiteral("Bỏ duyệt chứng từ ") + voucher->text(QStringLiteral("voucher_no")) +
                    QStringLiteral(" (") + voucher->text(QStringLiteral("voucher_type")) +
                    QStringLiteral(") để sửa/kiểm tra lại"));
    tx.commit();
    return pending_id;
}

std::vector<db::Row> list_manual_vouchers(db::Connection& conn, const QString& search_text, int limit) {
    // Lists the newest vouchers of the types PT, PC and PKT with their totals, at most `limit` of
    // them.
    session::require_admin();
    // The newest vouchers are chosen first (from the type and date index
    // alone when nothing is searched), then only their lines are summed.
    QString chosen = QStringLiteral("SELECT id FROM vouchers WHERE voucher_type IN ('PT', 'PC', 'PKT') ");
    db::Params params;
    if (!search_text.isEmpty()) {
        // The text may stand anywhere in the number or the description.
        const QString pattern = QLatin1Char('%') + search_text + QLatin1Char('%');
        // The parentheses keep the OR within the type filter; without them a match on the
        // description would let in vouchers of other types. A voucher without a description is
        // still found by its number, since true OR NULL is true.
        chosen += QStringLiteral("AND (voucher_no LIKE ? OR description LIKE ?) ");
        params.insert(params.end(), {pattern, pattern});
    }
    // The id breaks ties between vouchers of one day, so the cut at the limit is definite. Its
    // placeholder is the last in the text, so its value must be pushed after the patterns.
    chosen += QStringLiteral("ORDER BY voucher_date DESC, id DESC LIMIT ?");
    params.push_back(limit);
    // The order is stated again outside because a join does not promise to keep the order of its
    // subquery. COALESCE gives a voucher without lines a total of 0 instead of NULL.
    return db::query(conn,
                     QStringLiteral("SELECT v.id, v.voucher_no, v.voucher_date, v.voucher_type, v.description, "
                                    "v.created_by, COALESCE((SELECT SUM(jl.amount) FROM journal_lines jl "
                                    "WHERE jl.voucher_id = v.id), 0) AS total_amount FROM (") +
                         chosen +
                         QStringLiteral(") AS chosen JOIN vouchers v ON v.id = chosen.id "
                                        "ORDER BY v.voucher_date DESC, v.id DESC"),
                     params);
}

std::vector<db::Row> list_pending(db::Connection& conn) {
    // The left joins keep a voucher without a partner or without lines, the latter with total 0
    // and count 0. Lines of 1000 and 500 fold into one row with total 1500 and count 2. The oldest
    // in the queue come first.
    return db::query(
        conn, QStringLiteral("SELECT p.id, p.voucher_no, p.voucher_date, p.voucher_type, p.description, p.created_by, "
                             "p.created_at, pa.name AS partner_name, COALESCE(SUM(l.amount), 0) AS total_amount, "
                             "COUNT(l.id) AS line_count FROM pending_vouchers p "
                             "LEFT JOIN partners pa ON pa.id = p.partner_id "
                             "LEFT JOIN pending_voucher_lines l ON l.pending_voucher_id = p.id "
                             "GROUP BY p.id ORDER BY p.created_at, p.id"));
}

std::vector<db::Row> get_pending_lines(db::Connection& conn, qint64 pending_id) {
    session::require_admin();
    // An unknown id and a voucher without lines both give an empty list. approve_pending can read
    // that as "no lines" because it has loaded the header before.
    return db::query(conn, QStringLiteral("SELECT * FROM pending_voucher_lines WHERE pending_voucher_id=? ORDER BY id"),
                     {pending_id});
}

// Checks the waiting voucher again, copies it with its lines, register rows and attachments into
// the books, and removes it from the queue, all in one transaction. The checks are repeated
// because the lock or a revaluation may have reached its date while it waited.
Approval approve_pending(db::Connection& conn, qint64 pending_id) {
    session::require_admin();
    db::Tx tx(conn);

    const db::Row pending = pending_row(conn, pending_id);
    const QString voucher_date = pending.text(QStringLiteral("voucher_date"));
    if (db::is_date_locked(conn, voucher_date))
        throw RefusalError(QStringLiteral("Ngày ") + date_utils::format_date_vn(voucher_date) +
                           QStringLiteral(" nằm trong kỳ đã khóa sổ, không thể duyệt."));
    db::refuse_invalid_date(voucher_date);
    const std::vector<db::Row> lines = get_pending_lines(conn, pending_id);
    if (lines.empty()) throw RefusalError(QStringLiteral("Chứng từ không có định khoản nào, không thể duyệt."));
    const std::optional<qint64> partner_id = pending.opt_integer(QStringLiteral("partner_id"));
    // A void reverses what was booked as it was booked: the partner rule is
    // for the other vouchers.
    const bool reversal = !pending.is_null(QStringLiteral("voided_voucher_id"));
    // The lines are copied by a single statement further down, so they are looked at one by one
    // here, before anything is written.
    for (const db::Row& line : lines) {
        db::refuse_invalid_amount(line.real(QStringLiteral("amount")), LINE_AMOUNT);
        db::refuse_inside_revaluation(conn, voucher_date, 0, line.text(QStringLiteral("debit_account")),
                                      line.text(QStringLiteral("credit_account")));
        if (!reversal)
            partner_accounts::refuse_missing_partner(partner_id, line.text(QStringLiteral("debit_account")),
                                                     line.text(QStringLiteral("credit_account")));
    }

    // Numbering passes over the queue, so the stored number may have gone to
    // another voucher meanwhile: then the next number of the same prefix.
    Approval approval;
    // Both numbers are returned, so the caller can tell from a difference that the voucher was
    // renumbered.
    approval.stored_no = pending.text(QStringLiteral("voucher_no"));
    approval.voucher_no = approval.stored_no;
    if (db::query_one(conn, QStringLiteral("SELECT 1 FROM vouchers WHERE voucher_no=? LIMIT 1"),
                      {approval.stored_no})) {
        const QString type = pending.text(QStringLiteral("voucher_type"));
        // If a period can be read from the stored number, the new number is taken in that same
        // period; otherwise next_voucher_no chooses without one.
        const std::optional<QString> period = db::voucher_no_period(type, approval.stored_no);
        approval.voucher_no = period ? db::next_voucher_no(conn, type, *period) : db::next_voucher_no(conn, type);
    }

    // The insert trigger writes the "INSERT" audit row; approval adds none.
    db::exec(conn,
             QStringLiteral("INSERT INTO vouchers (voucher_no, %1, approved_by, approved_at) "
                            "SELECT ?, %1, ?, datetime('now') FROM pending_vouchers WHERE id=?")
                 .arg(HEADER_FIELDS),
             {approval.voucher_no, session::username(), pending_id});
    // A new id: the queue does not carry the one the voucher had before it was unapproved, so
    // callers must go on with this one.
    const qint64 voucher_id = db::last_insert_id(conn);
    approval.voucher_id = voucher_id;
    db::exec(conn,
             QStringLiteral("INSERT INTO journal_lines (voucher_id, %1) "
                            "SELECT ?, %1 FROM pending_voucher_lines WHERE pending_voucher_id=? ORDER BY id")
                 .arg(LINE_COLUMNS),
             {voucher_id, pending_id});
    // The register's rows it waited with (a void's are its voided
    // invoice's, negated); a voucher queued before the register was kept is
    // read from its lines.
    std::vector<vat_invoices::Row> waited;
    // The rows are collected in memory first, because whether any waited decides below how the
    // register is written.
    db::query_each(conn,
                   QStringLiteral("SELECT side, kind, related_voucher_id, rate, goods, vat FROM pending_vat_invoices "
                                  "WHERE pending_voucher_id=? ORDER BY id"),
                   {pending_id}, [&waited](const db::Row& r) {
                       // Any side other than "input" is read as output.
                       waited.push_back({r.text("side") == QLatin1String("input") ? vat_invoices::Side::input
                                                                                  : vat_invoices::Side::output,
                                         vat_invoices::kind_of_text(r.text("kind")), r.text("rate"), r.real("goods"),
                                         r.real("vat"), r.opt_integer("related_voucher_id")});
                   });
    // The test for a void comes first, so a void goes to record_void whether or not rows waited
    // with it. Only a voucher that is no void and has no waiting rows is read from its lines.
    if (!pending.is_null(QStringLiteral("voided_voucher_id")))
        vat_invoices::record_void(conn, voucher_id, pending.integer(QStringLiteral("voided_voucher_id")));
    else if (!waited.empty())
        vat_invoices::record(conn, voucher_id, waited);
    else
        vat_invoices::record_from_lines(conn, voucher_id);
    // The alias turns attachment_id back into id, so carry_over receives rows with the column
    // names that list_attachments uses.
    attachments::carry_over(conn,
                            db::query(conn,
                                      QStringLiteral("SELECT attachment_id AS id, file_name, file_path, uploaded_by, "
                                                     "uploaded_at FROM pending_voucher_attachments "
                                                     "WHERE pending_voucher_id=? ORDER BY id"),
                                      {pending_id}),
                            voucher_id);
    // Last of the writes, since the header, lines, register rows and attachments are all read from
    // the queue up to this point.
    db::exec(conn, QStringLiteral("DELETE FROM pending_vouchers WHERE id=?"), {pending_id});
    tx.commit();
    return approval;
}

// Drops a waiting voucher without touching the books. No copy of its lines is made, so the audit
// row written here is what tells of the number, type, creator and reason.
void reject_pending(db::Connection& conn, qint64 pending_id, const QString& reason) {
    session::require_admin();
    db::Tx tx(conn);

    const db::Row pending = pending_row(conn, pending_id);
    const QString creator = pending.text(QStringLiteral("created_by"));
    // An empty creator or reason is replaced by a fixed phrase, so the summary still reads as a
    // whole sentence.
    write_audit(conn, QStringLiteral("REJECT"), QStringLiteral("pending_vouchers"), pending_id,
                QStringLiteral("Từ chối duyệt chứng từ ") + pending.text(QStringLiteral("voucher_no")) +
                    QStringLiteral(" (") + pending.text(QStringLiteral("voucher_type")) + QStringLiteral(") do ") +
                    (creator.isEmpty() ? QStringLiteral("(không rõ)") : creator) + QStringLiteral(" lập - Lý do: ") +
                    (reason.isEmpty() ? QStringLiteral("(không ghi lý do)") : reason));
    db::exec(conn, QStringLiteral("DELETE FROM pending_vouchers WHERE id=?"), {pending_id});
    tx.commit();
}

}  // namespace voucher_approval
