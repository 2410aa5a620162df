#pragma once
// The way vouchers reach the books and leave them again.
//
// Posting: every manually entered voucher (accounting vouchers, cash and bank
// vouchers, pay-now vouchers, expense vouchers, offsets, imports, sample data)
// is posted through submit_or_post. There is no approval threshold: a voucher
// is posted at once, and the answer's `posted` is always true. The caller has
// already checked its own input (accounts known to its lists, number, amounts)
// and given the number; this unit refuses only what would be wrong for any
// voucher (no lines, a date in the locked period). Everything else is left to
// the database: an unknown account or partner, or a missing required value,
// fails the posting with the engine's error.
//
// The pending queue (vouchers taken back out of the books for review, then
// approved again or rejected) is the second half of this unit.

#include "core/db.h"
#include "core/vat_invoices.h"

#include <QString>

#include <optional>
#include <vector>

namespace voucher_approval {

// ---------------------------------------------------------------- posting

// One entry line: debits one account and credits another with one amount, so
// a voucher balances by construction. The cost item is the text the calling
// screen gives (the accounting voucher form passes the cost item's name).
struct PostingLine {
    QString debit_account;
    QString credit_account;
    double amount = 0;
    std::optional<QString> cost_item = std::nullopt;
    std::optional<QString> note = std::nullopt;
    // The department's name, where the line is charged to one (an expense
    // spread over departments).
    std::optional<QString> department = std::nullopt;
    // What the line records of its invoice (vat_invoices::LineIn::rate and
    // base): no value where it records nothing.
    std::optional<QString> vat_rate = std::nullopt;
    double vat_goods = 0;
};

// The fields of a voucher that concerns one particular partner, as on a
// purchase receipt. A caller fills those it knows; the rest stay absent and
// are stored as NULL.
struct VoucherExtras {
    std::optional<QString> invoice_no;
    std::optional<QString> invoice_serial;
    std::optional<QString> invoice_date;
    std::optional<QString> due_date;
    std::optional<QString> contact_person;
    std::optional<QString> transaction_address;
    // The invoice an adjusting invoice adjusts.
    std::optional<qint64> adjusted_voucher_id;
};

// The answer of a posting: `posted` is always true (nothing waits for
// approval on its way in), `voucher_id` is the id of the new voucher.
struct PostResult {
    bool posted = true;
    qint64 voucher_id = 0;
};

// Posts one voucher with its lines, in order:
//   1. no line: RefusalError "Chứng từ phải có ít nhất 1 định khoản hợp lệ.";
//   2. a date that is not a real day written yyyy-MM-dd: RefusalError "Ngày
//      không hợp lệ: <date>." (db::refuse_posting_date);
//   3. a date on or before the lock date: RefusalError "Ngày <date as
//      dd/MM/yyyy> nằm trong kỳ đã khóa sổ.";
//   4. a line amount that is not finite or lies beyond numtext::MAX_AMOUNT
//      (db::refuse_invalid_amount, "Số tiền định khoản ...");
//   5. the voucher row, then one journal line per posting line in the order
//      given, but for a line whose amount rounds to 0 đồng, which is left
//      out; the schema's triggers write the "INSERT" audit row (with the
//      logged-in user of the settings) and round each amount to whole đồng.
//   6. the rows of the register of VAT invoices (core/vat_invoices.h):
//      `vat_rows` when the caller knows them (an empty list for none), else
//      what vat_invoices::read_lines reads of the lines as stored, with what
//      each records (PostingLine::vat_rate) and the invoice adjusted
//      (VoucherExtras::adjusted_voucher_id).
// All or nothing: the whole posting is one db::Tx, so a line refused by the
// database leaves no voucher and no line behind, and inside an operation of
// the caller's (edit = delete + re-post) it becomes part of that unit.
PostResult submit_or_post(db::Connection& conn, const QString& voucher_type, const QString& voucher_no,
                          const QString& voucher_date, const std::optional<QString>& description,
                          std::optional<qint64> partner_id, const std::vector<PostingLine>& lines,
                          const std::optional<QString>& created_by, const VoucherExtras& extras = {},
                          const std::optional<std::vector<vat_invoices::Row>>& vat_rows = std::nullopt);

// The write step of submit_or_post, after its checks; returns the new id.
// Also the writer of a posting that makes its own checks and may have no
// line at all (a revaluation whose difference is under one đồng). Whoever
// calls it, it refuses a date that is not a real day written yyyy-MM-dd and
// a line amount that is not finite or lies beyond numtext::MAX_AMOUNT before
// it writes anything.
qint64 _post_directly(db::Connection& conn, const QString& voucher_type, const QString& voucher_no,
                      const QString& voucher_date, const std::optional<QString>& description,
                      std::optional<qint64> partner_id, const std::vector<PostingLine>& lines,
                      const std::optional<QString>& created_by, const VoucherExtras& extras = {},
                      const std::optional<std::vector<vat_invoices::Row>>& vat_rows = std::nullopt);
// The writer of a voucher that reverses lines the books hold, as they were
// booked (a void): as _post_directly, without the rule of new postings that
// a line on a receivable or payable names its partner, so that a voucher an
// older version booked without one can still be reversed.
qint64 _post_reversal(db::Connection& conn, const QString& voucher_type, const QString& voucher_no,
                      const QString& voucher_date, const std::optional<QString>& description,
                      std::optional<qint64> partner_id, const std::vector<PostingLine>& lines,
                      const std::optional<QString>& created_by,
                      const std::optional<std::vector<vat_invoices::Row>>& vat_rows = std::nullopt);

// ---------------------------------------------------------------- pending queue
//
// Un-approval moves a posted voucher into the queue (pending_vouchers with its
// lines and attachment records) and deletes it from the books; re-approval
// posts it again, unchanged, as a new voucher with the same number, unless a
// posted voucher has taken that number meanwhile (numbering passes over the
// queue): then under the next number of its prefix; rejection throws it
// away. Every header field of the voucher, each line's department and the
// attachment records travel through the queue. A voucher that owns rows the
// queue cannot carry, or on which something depends, is refused: the one list
// of db::check_voucher_links (core/db_voucher_delete.h) says which.
//
// The three writing operations are the administrator's: they refuse any other
// logged-in user (session), and record the logged-in user's name. Each is one
// db::Tx: a refusal or a failed write leaves the books, the queue and the
// audit log as they were.

// Un-approves a posted voucher of any type and answers the new pending id.
// Refusals, in this order, before anything is written: the voucher is gone;
// its date is in the locked period; removing its receipts would make an
// item's stock negative; then db::check_voucher_links for
// db::Removal::unapproval (a published e-invoice, a matched bank statement
// line, a voiding voucher, a purchase cost on its receipts; rows the queue
// cannot carry, a quotation or purchase order converted into it included).
// Audit: "DELETE" (trigger), then "UNAPPROVE".
qint64 unapprove_voucher(db::Connection& conn, qint64 voucher_id);

// Posted "PT", "PC" and "PKT" vouchers for un-approval (id, voucher_no,
// voucher_date, voucher_type, description, created_by, total_amount), newest
// date first, then highest id; at most `limit`. A non-empty `search_text`
// keeps those whose number or description is LIKE "%text%" (as typed).
// The administrator's list (refused to any other role, RefusalError).
std::vector<db::Row> list_manual_vouchers(db::Connection& conn, const QString& search_text = QString(),
                                          int limit = 200);

// The whole queue, oldest entry first: id, voucher_no, voucher_date,
// voucher_type, description, created_by, created_at, partner_name,
// total_amount, line_count.
std::vector<db::Row> list_pending(db::Connection& conn);

// The lines of a pending voucher (every column), in line order: the
// administrator's to read (refused to any other role, RefusalError).
std::vector<db::Row> get_pending_lines(db::Connection& conn, qint64 pending_id);

// What an approval posted: the new voucher and the number it carries.
struct Approval {
    qint64 voucher_id = 0;
    QString voucher_no;  // the number posted under
    QString stored_no;   // the number the voucher waited under
    bool renumbered() const { return voucher_no != stored_no; }
};

// Posts the pending voucher again (same fields, a new id, approved_by and
// approved_at set). Its number is the stored one while no posted voucher
// holds it; otherwise the next number of the stored number's prefix (type
// code and period, db::voucher_no_period; today's period for a number of
// another shape), so that no two vouchers share a number. Refuses an entry
// that is gone, one dated in the locked period, one whose date or line
// amounts the posting checks refuse (db::refuse_invalid_date,
// db::refuse_invalid_amount) and one without lines.
Approval approve_pending(db::Connection& conn, qint64 pending_id);

// Removes the pending voucher for good, with a "REJECT" audit row naming the
// creator and the reason. Refuses an entry that is gone; the period lock
// does not apply.
void reject_pending(db::Connection& conn, qint64 pending_id, const QString& reason = QString());

}  // namespace voucher_approval
