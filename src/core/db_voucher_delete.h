#pragma once
// Taking a posted voucher out of the books, and the one list that says what
// may follow it out.
//
// A voucher leaves the books in three ways: it is deleted, un-approved (moved
// into the approval queue, which keeps only its header and journal lines) or
// voided (an "HDH" voucher reverses its journal lines and stock moves). What
// it owns (stock moves, cost entries of production orders and construction
// projects, finished goods, a project handover, depreciation and tool
// allocation entries, disposals, revaluations, payroll, off-balance entries,
// purchase cost allocations) and what depends on it (a published e-invoice, a
// matched bank statement line, a voiding voucher, a purchase cost raised onto
// its receipts, a closed order or handed-over project, a later disposal or
// revaluation, a quotation or purchase order converted into it, an asset or
// tool in its register that it bought: core/register_purchases.h) is written
// once, in the list of db_voucher_delete.cpp; the three ways consult it, so
// they never disagree about a voucher.
//
// Deletion carries what the voucher owns: the schema's cascades remove its
// journal lines, stock moves, attachment rows (the files stay in the
// attachments folder) and every entry posted by it, and the schema's
// triggers put back what it changed elsewhere: an order it received or a
// project it handed over is reopened, an asset or tool it disposed of is back
// in use, a purchase cost it spread is taken off the receipts, a quotation or
// purchase order converted into it returns to the status it had before, and
// the "DELETE" audit row is written. The vouchers one assembly or disassembly
// posted together go together. Deletion refuses what would leave the books
// and those registers apart: a cost of an order already received or of a
// project already handed over, an issue to an order that returned the
// material since (or valued a return with it), a receipt whose follow-on order holds vouchers of its own,
// a depreciation or allocation of an item disposed of since, a revaluation
// followed by a later one of the account. The refusals of a void of what
// only deletion carries name the page that deletes it.
//
// The approval queue carries nothing but the header and the lines, so
// un-approval refuses every voucher that owns more. The void's reversal
// carries journal lines and plain stock moves, and puts a converted quotation
// or purchase order back as deletion does; it refuses a voucher owning
// anything else, whose registers a reversal would leave behind.

#include "core/db.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace db {

// The three ways a voucher leaves the books.
enum class Removal { deletion, unapproval, voiding };

// The stock's checks of a deletion: called with the vouchers the deletion
// removes, after their existence and lock are checked and before what
// depends on them is, on the books as they stand. The stock guard gives them
// (stock_guard::delete_voucher), from above: this unit knows nothing of the
// stock.
using StockCheck = std::function<void(const std::vector<qint64>& removed)>;

// Deletes the voucher, after these checks in this order:
//   1. the voucher exists;
//   2. its date is not in the locked period;
//   3. `stock_check`, when one is given;
//   4. check_voucher_links for Removal::deletion.
// A voucher posted by an assembly or disassembly goes with the other vouchers
// of that operation: each of them passes checks 1, 2 and 4, and the stock's
// check counts the moves of all of them as removed.
// A refusal throws RefusalError and leaves everything as it was.
//
// Runs in one db::Tx. Every screen and engine deletes through
// stock_guard::delete_voucher, which gives the stock's checks and watches
// the stock's days around the deletion. A caller that replaces a voucher
// (edit = delete the old one + post the new one) holds its own db::Tx and
// the stock guard's watch around both, so that a refused or failed re-post
// also restores the old voucher, and gives no `stock_check`: it has already
// run the stock guard with the old voucher removed and the new voucher's
// moves added.
void delete_voucher(Connection& conn, qint64 voucher_id, const StockCheck& stock_check);

// Why a voucher a form opened is no longer in the books, as the refusal of
// saving over it: it was replaced since by a save of the same voucher (an
// edit made in another form of it) or deleted, when and by whom, as the
// audit log says ("Chứng từ … đã được sửa và lưu ở nơi khác lúc … (người
// sửa: …), sau khi form này mở nó…", "Chứng từ … không còn trong sổ: đã bị
// xóa lúc … (người xóa: …)."); without an entry of the log the refusal of a
// voucher not found. `replaced` says which. Reads only.
struct GoneVoucher {
    bool replaced = false;
    QString message;
};
GoneVoucher gone_voucher(Connection& conn, qint64 voucher_id);

// The vouchers a deletion of `voucher_id` removes: the voucher itself, first,
// and the other vouchers of the assembly or disassembly that posted it, or
// of the document it is one voucher of (a receipt and the accounting
// vouchers of its e-invoice's fees, vouchers.fee_of_voucher_id; their
// voids likewise). Reads only.
std::vector<qint64> vouchers_deleted_with(Connection& conn, qint64 voucher_id);
// Their numbers but the voucher's own, in that order: what a question before
// the deletion names.
QStringList numbers_deleted_with(Connection& conn, qint64 voucher_id);

// Refuses a voucher whose e-invoice was sent to the e-invoice service
// (einvoice_status "sent", or "sending" while the outcome of a publication
// is not known): the invoice the customer holds can no longer be
// changed, withdrawn or voided here, only adjusted or replaced by a new
// invoice. Reads only; a voucher that does not exist passes.
void check_einvoice_not_sent(Connection& conn, qint64 voucher_id);

// Refuses taking the voucher out of the books the given way when something
// it owns or something that depends on it cannot follow, with the message of
// the first rule of the list that holds: for deletion, what depends on the
// voucher; for un-approval and voiding also what the queue or the reversal
// cannot carry ("Chứng từ này có <what> đi kèm mà ..."). Reads only; the
// caller's own checks (existence, lock, stock) come first.
void check_voucher_links(Connection& conn, qint64 voucher_id, Removal removal = Removal::deletion);

// Refuses replacing the voucher by a new version (an edit: the old one
// deleted, its new version posted) when it goes only together with other
// vouchers (vouchers_deleted_with): the deletion would take them too. A half
// of a debt offset between two partner records names the other half. Reads
// only.
void check_replaceable(Connection& conn, qint64 voucher_id);

// What a voucher owns beyond its header and journal lines, or what the
// approval queue could not keep of it: the label of the first kind that
// hangs on it, or no value when it has none. A screen that can carry only
// the header and the lines refuses such a voucher. Reads only.
std::optional<QString> owned_rows_label(Connection& conn, qint64 voucher_id);

// The adjusting invoices of a voucher being replaced (an edit: the old
// voucher deleted, its new version posted): held apart from it while it goes,
// so that the deletion's rule about them passes, then given its new version
// (`to`), the register's adjustment rows with them. Inside the caller's
// db::Tx around the deletion and the posting. `to` refuses a new version
// that no longer carries what an adjusting invoice standing against it, or
// waiting in the queue, adjusts: the adjusted rate (on the same side), or at
// least what the adjustments of that rate lowered, the waiting decreases
// included; the refusal names the adjusting invoice, to be voided (or
// deleted) first, or, waiting, rejected first.
class KeptAdjustments {
public:
    KeptAdjustments(Connection& conn, qint64 old_id);
    void to(qint64 new_id);

private:
    void refuse_unheld_adjustments(qint64 new_id);

    Connection& conn_;
    // The adjusting invoices held apart: in the books, then in the queue.
    std::array<std::vector<qint64>, 2> held_;
};

}  // namespace db
