#pragma once
// Deletion of a posted voucher.
//
// A posted voucher is never edited in place: it is deleted and posted again.
// The deletion refuses, with a ready message, whatever would break the books
// or a link kept by another feature; otherwise it removes the voucher in one
// statement: the schema's cascades remove its journal lines, stock moves,
// attachment rows (the files stay in the attachments folder) and the entries
// of payroll, production, construction, revaluation, off-balance accounts,
// depreciation and tool allocation posted by it, the schema's triggers put an
// asset or tool it disposed of back in use and write the "DELETE" audit row.

#include "core/db.h"

namespace db {

// Deletes the voucher, after these checks in this order:
//   1. the voucher exists;
//   2. its date is not in the locked period;
//   3. (check_stock) removing its receipts makes no item's stock negative on
//      any day (the stock timeline guard, action "xóa chứng từ này");
//   4. it was not published as an e-invoice (check_einvoice_not_sent);
//   5. no bank statement line is matched to one of its journal lines;
//   6. no sales quotation was converted into it;
//   7. no purchase order was converted into it;
//   8. no purchase cost voucher ("PCPM") raised the cost of its receipts.
// A refusal throws RefusalError and leaves everything as it was.
//
// Runs in one db::Tx. A caller that replaces a voucher (edit = delete the old
// one + post the new one) holds its own db::Tx around both, so that a refused
// or failed re-post also restores the old voucher. `check_stock` false is for
// such a caller that has already run the stock guard with the old voucher
// removed and the new voucher's moves added.
void delete_voucher(Connection& conn, qint64 voucher_id, bool check_stock = true);

// Runs checks 1 to 8 of delete_voucher without deleting: refuses with the
// deletion's own message, or returns when the deletion can go ahead. Reads
// only. A screen runs it before it asks the user to confirm a deletion, so
// that it never asks about one that would then be refused.
void check_voucher_deletion(Connection& conn, qint64 voucher_id, bool check_stock = true);

// Refuses a voucher whose e-invoice was sent to the e-invoice service
// (einvoice_status "sent", or "sending" while the outcome of a publication
// is not known): the invoice the customer holds can no longer be
// changed or withdrawn here, only adjusted or replaced by a new invoice.
// Reads only; a voucher that does not exist passes.
void check_einvoice_not_sent(Connection& conn, qint64 voucher_id);

// Checks 4 to 8 above on their own, for an operation that takes a voucher out
// of the books by other means and must refuse before it writes anything.
// Reads only.
void check_voucher_links(Connection& conn, qint64 voucher_id);

}  // namespace db
