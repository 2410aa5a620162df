#pragma once
// The voucher that bought an asset or tool of the registers: its purchase.
//
// Each item of the registers of fixed assets and of tools keeps the voucher
// that bought it (purchase_voucher_id, chosen at registration or later), or
// says that it came into the books with the openings of its accounts and has
// no purchase there (brought_in = 1). Items stored before the link were
// linked once by the migration where exactly one voucher matched them; the
// others keep neither, and the data check names them.
//
// A purchase's debit on the item's cost account (211, 242, or one of their
// sub-accounts) bears the cost of every item it bought on it: the costs of
// the items a voucher bought never exceed its debit (check). So the
// voucher does not leave the books (deletion, un-approval, void) while an
// item it bought is in a register (removal_refusal, a rule of
// core/db_voucher_delete.cpp), and an edit of it hands its items to the new
// version only while that still bears their cost (Kept). Each refusal
// names the item and the way round: the item's months deleted and the item
// taken out of its register (which an item with nothing charged allows), or
// another voucher chosen as its purchase. An item is never charged from a
// month before its purchase's.

#include "core/db.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace register_purchases {

enum class Register { assets, tools };

// An item's purchase: the voucher that bought it, or none because it came
// in with the openings (brought_in); neither for an item registered without
// saying.
struct Purchase {
    std::optional<qint64> voucher_id;
    bool brought_in = false;
};

// What of the voucher's debit on `account` (its sub-accounts with it) no
// item of the register bought by it takes, the item `except` left out; 0 for
// a voucher that does not debit it. Reads only.
double left_on(db::Connection& conn, Register reg, qint64 voucher_id, const QString& account,
               std::optional<qint64> except = std::nullopt);

// Refuses `purchase` for an item of the register costing `cost` on
// `account` from `start_date` (`item_id` the item itself when it is
// registered already): a voucher no longer in the books; a void or a
// voucher voided; an opening ("SDDK"; an item that came in with the
// openings is brought in); one dated in a month after the item's start
// month, which the item would be charged from with nothing on the account
// (no date is checked for an empty `start_date`); one that does not debit
// the account; one whose debit, less the cost of the other items it
// bought, is short of `cost` (naming them, and the way round of a cost made
// of several vouchers: their parts gathered on 2411, 153 for a tool, then
// one voucher putting the whole cost on the account). Nothing is refused of
// a purchase brought in or not given. Reads only.
void check(db::Connection& conn, Register reg, const Purchase& purchase, const QString& account, double cost,
           const QString& start_date, std::optional<qint64> item_id = std::nullopt);

// The vouchers in the books that could have bought an item on `account`:
// those debiting it (or a sub-account) with something left that no item
// bought by them takes, newest first, at most `limit`; each with id,
// voucher_no, voucher_date, description and "rest". The voucher of
// `item_id`, when it has one, comes first with what it leaves the item. One
// grouped read.
std::vector<db::Row> candidates(db::Connection& conn, Register reg, const QString& account,
                                std::optional<qint64> item_id = std::nullopt, int limit = 300);

// The months of the item's entries after `after` ("YYYY-MM"; empty for every
// month), each with its voucher, as a refusal names them: "kỳ 04/2025
// (chứng từ KH2504001), ...", the first six and then how many more up to the
// last; empty without any.
QString charged_months(db::Connection& conn, Register reg, qint64 item_id, const QString& after = QString());

// What taking the item out of its register takes first, as a sentence
// without its end for the user: its disposal deleted, its months deleted
// from the first (and the lock opened when that month is locked), the item
// taken out ("xóa TS2 khỏi sổ ..."), the months posted again for the other
// items. An id naming no item gives an empty text.
QString take_out_steps(db::Connection& conn, Register reg, qint64 item_id);

// The ways round for items in use of the register that no purchase in the
// books stands behind, as sentences for the user (the data check names
// such items): choosing their purchase, or that they came in with the
// openings; taking out of the register those the company never had.
QString way_round_without_purchase(Register reg);

// What opening the lock takes, as a clause for the user ("mở khóa sổ (mục
// \"Khóa sổ\", ...: sổ đang khóa đến hết ngày 31/03/2026, gồm cả kỳ
// 01/2026)"), when the item's first month charged or its disposal lies in
// the locked period; empty otherwise.
QString lock_step(db::Connection& conn, Register reg, qint64 item_id);

// The refusal of taking the voucher out of the books while an item it
// bought is in a register, naming the first (assets before tools, by code)
// with the ways round; empty when it bought none. Reads only.
QString removal_refusal(db::Connection& conn, qint64 voucher_id);
// The refusal of a void numbered `void_no` that comes from outside the books
// (a branch's file) of the voucher, while an item of a register here that
// it bought stands, with the same ways round and the file read again after;
// empty when it bought none. Reads only.
QString outside_void_refusal(db::Connection& conn, qint64 voucher_id, const QString& void_no);

// The items a voucher being replaced (an edit: the old voucher deleted, its
// new version posted) bought: held apart from it while it goes, so that the
// deletion's rule about them passes, then given its new version (`to`),
// which must still bear their cost and be dated no later than the month
// each starts in (or than the old version, for an item stored before that
// started before its purchase), or the edit is refused naming the item and
// the way round.
// Inside the caller's db::Tx around the deletion and the posting.
class Kept {
public:
    Kept(db::Connection& conn, qint64 old_id);
    void to(qint64 new_id);

private:
    db::Connection& conn_;
    QString old_month_;                        // the old version's, yyyy-MM
    std::array<std::vector<qint64>, 2> held_;  // assets, tools
};

}  // namespace register_purchases
