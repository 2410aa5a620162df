// Posting vouchers into the books, and the pending queue.
#include "ledger/voucher_approval.h"

#include "core/errors.h"

namespace voucher_approval {

namespace {

QVariant opt_id(std::optional<qint64> id) { return id ? QVariant(*id) : QVariant(); }

}  // namespace

// ================================================================ posting

PostResult submit_or_post(db::Connection& conn, const QString& voucher_type, const QString& voucher_no,
                          const QString& voucher_date, const std::optional<QString>& description,
                          std::optional<qint64> partner_id, const std::vector<PostingLine>& lines,
                          const std::optional<QString>& created_by, const VoucherExtras& extras) {
    if (lines.empty()) throw RefusalError(QStringLiteral("Chứng từ phải có ít nhất 1 định khoản hợp lệ."));
    if (db::is_date_locked(conn, voucher_date))
        throw RefusalError(QStringLiteral("Ngày ") + voucher_date + QStringLiteral(" nằm trong kỳ đã khóa sổ."));
    const qint64 voucher_id = _post_directly(conn, voucher_type, voucher_no, voucher_date, description, partner_id,
                                             lines, created_by, extras);
    return {true, voucher_id};
}

qint64 _post_directly(db::Connection& conn, const QString& voucher_type, const QString& voucher_no,
                      const QString& voucher_date, const std::optional<QString>& description,
                      std::optional<qint64> partner_id, const std::vector<PostingLine>& lines,
                      const std::optional<QString>& created_by, const VoucherExtras& extras) {
    db::Tx tx(conn);
    db::exec(conn,
             QStringLiteral("INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description, partner_id, "
                            "created_by, invoice_no, invoice_serial, invoice_date, due_date, contact_person, "
                            "transaction_address) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
             {voucher_no, voucher_date, voucher_type, db::opt_value(description), opt_id(partner_id),
              db::opt_value(created_by), db::opt_value(extras.invoice_no), db::opt_value(extras.invoice_serial),
              db::opt_value(extras.invoice_date), db::opt_value(extras.due_date), db::opt_value(extras.contact_person),
              db::opt_value(extras.transaction_address)});
    const qint64 voucher_id = db::last_insert_id(conn);
    for (const PostingLine& line : lines) {
        db::exec(conn,
                 QStringLiteral("INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount, "
                                "cost_item, note) VALUES (?, ?, ?, ?, ?, ?)"),
                 {voucher_id, line.debit_account, line.credit_account, line.amount, db::opt_value(line.cost_item),
                  db::opt_value(line.note)});
    }
    tx.commit();
    return voucher_id;
}

}  // namespace voucher_approval
