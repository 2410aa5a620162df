#pragma once
// The accounting vouchers ("PKT") of the fees an e-invoice charges beside its
// goods, booked beside the invoice's purchase receipt
// (einvoice_booking::post_receipt): one document with the receipt. Each
// names its receipt in vouchers.fee_of_voucher_id (the void of one the void
// of the other), so that the receipt's deletion takes it
// (db::vouchers_deleted_with), the receipt's void voids it
// (general_ledger_extras::void_voucher), an edit of the receipt moves it to
// the new version, its date, supplier and invoice, and it is neither edited,
// un-approved nor voided alone while its receipt stands (the list of
// "Taking a voucher out of the books", core/db_voucher_delete.cpp).

#include "core/db.h"

#include <QString>

#include <vector>

namespace fee_vouchers {

// Makes the accounting voucher `fee_voucher_id` one document with the
// receipt `receipt_id`, in the caller's transaction.
void link(db::Connection& conn, qint64 fee_voucher_id, qint64 receipt_id);

// The fee vouchers of a receipt being replaced (an edit: the old receipt
// deleted, its new version posted): held apart from it while it goes, so
// that the deletion leaves them, then given its new version (`to`): each
// where it differs from the new version's date, supplier or invoice fields
// posted again under its number, with its lines, description, author,
// attachments and the assets or tools it bought (register_purchases::Kept),
// on those of the new version, and linked to it. Inside the
// caller's db::Tx around the deletion and the posting; a refusal of the
// posting again (the lock) undoes the edit.
class Kept {
public:
    Kept(db::Connection& conn, qint64 old_receipt_id);
    void to(qint64 new_receipt_id);

private:
    db::Connection& conn_;
    std::vector<qint64> held_;
};

}  // namespace fee_vouchers
