// The accounting vouchers of an e-invoice's fees beside its receipt.
#include "trading/fee_vouchers.h"

#include "core/db_voucher_delete.h"
#include "core/register_purchases.h"
#include "ledger/attachments.h"
#include "ledger/voucher_approval.h"

namespace fee_vouchers {

void link(db::Connection& conn, qint64 fee_voucher_id, qint64 receipt_id) {
    db::exec(conn, QStringLiteral("UPDATE vouchers SET fee_of_voucher_id = ? WHERE id = ?"),
             {receipt_id, fee_voucher_id});
}

// The constructor and to() bracket the replacement: build this while the old receipt still has its
// links, delete and re-post the receipt, then call to(). In between, held_ is the only record of
// which vouchers belonged to it.
Kept::Kept(db::Connection& conn, qint64 old_receipt_id) : conn_(conn) {
    // The ids are read first because the update below clears the very column this query finds them
    // by.
    db::query_each(conn, QStringLiteral("SELECT id FROM vouchers WHERE fee_of_voucher_id = ? ORDER BY id"),
                   {old_receipt_id}, [this](const db::Row& r) { held_.push_back(r.integer(QStringLiteral("id"))); });
    db::exec(conn, QStringLiteral("UPDATE vouchers SET fee_of_voucher_id = NULL WHERE fee_of_voucher_id = ?"),
             {old_receipt_id});
}

// Meant for one call per object: held_ keeps the old ids, and a voucher posted again below has
// been deleted under its old id.
void Kept::to(qint64 new_receipt_id) {
    if (held_.empty()) return;
    // The result is dereferenced unchecked, so the new receipt must already be stored.
    const db::Row receipt = *db::query_one(
        conn_,
        QStringLiteral("SELECT voucher_date, partner_id, invoice_no, invoice_serial, invoice_date FROM vouchers "
                       "WHERE id = ?"),
        {new_receipt_id});
    // A column added here must also be in the SELECT above and be handed to the posting below, or
    // a difference in it would cause a new posting that still lacks the new value.
    const QStringList followed{QStringLiteral("voucher_date"), QStringLiteral("partner_id"),
                               QStringLiteral("invoice_no"), QStringLiteral("invoice_serial"),
                               QStringLiteral("invoice_date")};
    for (const qint64 id : held_) {
        const db::Row fee = *db::query_one(conn_, QStringLiteral("SELECT * FROM vouchers WHERE id = ?"), {id});
        bool same = true;
        for (const QString& column : followed) same = same && fee[column] == receipt[column];
        // With all five fields equal the voucher keeps its id and journal lines, and only the link
        // changes. A receipt moved from 5 to 6 March fails on voucher_date alone and takes the
        // longer path.
        if (same) {
            link(conn_, id, new_receipt_id);
            continue;
        }
        std::vector<voucher_approval::PostingLine> lines;
        // Lines and attachments are collected before the deletion; id order keeps the lines in
        // their posted sequence.
        db::query_each(
            conn_,
            QStringLiteral("SELECT debit_account, credit_account, amount, cost_item, note, department, "
                           "vat_rate, vat_goods FROM journal_lines WHERE voucher_id = ? ORDER BY id"),
            {id}, [&lines](const db::Row& l) {
                lines.push_back({l.text(QStringLiteral("debit_account")), l.text(QStringLiteral("credit_account")),
                                 l.real(QStringLiteral("amount")), l.opt_text(QStringLiteral("cost_item")),
                                 l.opt_text(QStringLiteral("note")), l.opt_text(QStringLiteral("department")),
                                 l.opt_text(QStringLiteral("vat_rate")), l.real(QStringLiteral("vat_goods"))});
            });
        const std::vector<db::Row> attached = attachments::list_attachments(conn_, id);
        // An asset or tool the fee bought follows it to its new version.
        register_purchases::Kept bought(conn_, id);
        // Deletion comes before posting because the new version reuses the same voucher number.
        db::delete_voucher(conn_, id, {});
        voucher_approval::VoucherExtras extras;
        extras.invoice_no = receipt.opt_text(QStringLiteral("invoice_no"));
        extras.invoice_serial = receipt.opt_text(QStringLiteral("invoice_serial"));
        extras.invoice_date = receipt.opt_text(QStringLiteral("invoice_date"));
        // Type, number, description and author come from the old fee voucher; date and partner
        // come from the receipt.
        const qint64 moved = voucher_approval::submit_or_post(conn_, fee.text(QStringLiteral("voucher_type")),
                                                              fee.text(QStringLiteral("voucher_no")),
                                                              receipt.text(QStringLiteral("voucher_date")),
                                                              fee.opt_text(QStringLiteral("description")),
                                                              receipt.opt_integer(QStringLiteral("partner_id")), lines,
                                                              fee.opt_text(QStringLiteral("created_by")), extras)
                                 .voucher_id;
        attachments::carry_over(conn_, attached, moved);
        bought.to(moved);
        // The posting call is given no receipt id, so the link is set separately on the new id.
        link(conn_, moved, new_receipt_id);
    }
}

}  // namespace fee_vouchers
