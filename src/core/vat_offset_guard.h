#pragma once
// The VAT offset ("KTGT": Nợ 3331 / Có 133, ledger/closing.h) takes the
// balances of 133 and 3331 as they stand on its date, every earlier month
// included. A voucher with input or output VAT (rows of the register of VAT
// invoices carrying VAT) written, taken out of the books or voided on or
// before the date
// of an offset that stands, whatever the month, would leave that offset
// behind the books: a purchase deleted after it puts 133 in credit, a sale
// deleted after it 3331 in debit, while the declaration says otherwise. Such
// a change is refused, naming every offset that counted the voucher, which
// are to be deleted and made again. A voucher whose rows carry no VAT (goods
// at 0 % or not taxed) moves neither account: no offset counted it, and none
// holds it.

#include "core/db.h"

#include <QString>

namespace vat_offset_guard {

inline const QString OFFSET_TYPE = QStringLiteral("KTGT");

// How many of the offsets that counted a voucher its refusal names.
inline constexpr int NAMED_OFFSETS = 6;

// Refuses (RefusalError) `action` ("ghi sổ", "xóa", "bỏ duyệt") of the
// voucher `voucher_id`, which moves input or output VAT, when an offset
// stands on or after its date. `moves_vat` false (no VAT in the register's
// rows) lets anything through.
void refuse_after_offset(db::Connection& conn, qint64 voucher_id, const QString& action, bool moves_vat = true);

// Whether the register holds a row of the voucher carrying VAT.
bool moves_vat(db::Connection& conn, qint64 voucher_id);

// The same for a voucher of the books taken out of them (moves_vat).
void refuse_removal_after_offset(db::Connection& conn, qint64 voucher_id, const QString& action);

}  // namespace vat_offset_guard
