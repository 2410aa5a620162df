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
    std::optional<QString> cost_item;
    std::optional<QString> note;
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
};

// The answer of a posting: `posted` is always true (nothing waits for
// approval on its way in), `voucher_id` is the id of the new voucher.
struct PostResult {
    bool posted = true;
    qint64 voucher_id = 0;
};

// Posts one voucher with its lines, in order:
//   1. no line: RefusalError "Chứng từ phải có ít nhất 1 định khoản hợp lệ.";
//   2. a date on or before the lock date: RefusalError "Ngày <date as passed,
//      yyyy-MM-dd> nằm trong kỳ đã khóa sổ.";
//   3. the voucher row, then one journal line per posting line in the order
//      given; the schema's triggers write the "INSERT" audit row (with the
//      logged-in user of the settings) and round each amount to whole đồng.
// All or nothing: the whole posting is one db::Tx, so a line refused by the
// database leaves no voucher and no line behind, and inside an operation of
// the caller's (edit = delete + re-post) it becomes part of that unit.
PostResult submit_or_post(db::Connection& conn, const QString& voucher_type, const QString& voucher_no,
                          const QString& voucher_date, const std::optional<QString>& description,
                          std::optional<qint64> partner_id, const std::vector<PostingLine>& lines,
                          const std::optional<QString>& created_by, const VoucherExtras& extras = {});

// The write step of submit_or_post, after its checks; returns the new id.
// Internal to this unit.
qint64 _post_directly(db::Connection& conn, const QString& voucher_type, const QString& voucher_no,
                      const QString& voucher_date, const std::optional<QString>& description,
                      std::optional<qint64> partner_id, const std::vector<PostingLine>& lines,
                      const std::optional<QString>& created_by, const VoucherExtras& extras = {});

}  // namespace voucher_approval
