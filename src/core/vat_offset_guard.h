#pragma once
// The month-end VAT offset ("KTGT": Nợ 3331 / Có 133, ledger/closing.h)
// takes the balances of 133 and 3331 as they stand on its date. A voucher
// with input or output VAT (rows in the register of VAT invoices) written,
// taken out of the books or voided in its month on or before that date, once
// the offset stands, would leave the offset behind the books: a purchase
// deleted after it puts 133 in credit while the declaration says the VAT is
// payable. Such a change is refused, naming the offset, which is to be
// deleted and made again.

#include "core/db.h"

#include <QString>

namespace vat_offset_guard {

inline const QString OFFSET_TYPE = QStringLiteral("KTGT");

// Refuses (RefusalError) `action` ("ghi sổ", "xóa", "bỏ duyệt") of the
// voucher `voucher_id`, which moves input or output VAT, when an offset
// stands in its month on or after its date. `moves_vat` false (nothing of
// the register) lets anything through.
void refuse_after_offset(db::Connection& conn, qint64 voucher_id, const QString& action, bool moves_vat = true);

// The same for a voucher of the books taken out of them: it moves VAT when
// the register holds rows of it.
void refuse_removal_after_offset(db::Connection& conn, qint64 voucher_id, const QString& action);

}  // namespace vat_offset_guard
