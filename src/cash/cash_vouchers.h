#pragma once
// Cash and bank vouchers: cash receipts "PT", cash payments "PC", bank credit
// notes "BC" and bank debit notes "BN". Each is a voucher of one journal line
// between the form's fixed account (111 cash, 112 bank) and one counter
// account. With the fixed side "debit" (PT, BC) the line debits the fixed
// account and credits the counter account; with "credit" (PC, BN) it debits
// the counter account and credits the fixed one. Reading a voucher back takes
// the counter account from the column opposite the fixed side.
//
// Saving checks, in this order, each rule on its own so that the form can
// show each under its own title: the number (require_voucher_no), the
// counter account (require_counter_account), the amount (require_amount),
// and for a replaced voucher the period lock of the new date
// (require_open_date_for_update). save_voucher posts through the posting
// entry point; a replacement deletes the old voucher and posts the new one
// in one db::Tx, so that a refused or failed posting leaves the old voucher
// and its attachment records as they were.

#include "core/db.h"
#include "core/errors.h"
#include "ledger/voucher_approval.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace cash_vouchers {

// ---------------------------------------------------------------- voucher types

// One cash or bank voucher type: its code, the form's title, the fixed
// account with its caption, the caption of the counter account and the side
// on which the fixed account stands. Texts are UTF-8.
struct VoucherSpec {
    const char* voucher_type;
    const char* title;
    const char* fixed_account;
    const char* fixed_label;
    const char* other_label;
    const char* fixed_side;  // "debit" or "credit"
};

// The four types, in the order of the cash and bank section.
inline constexpr std::array<VoucherSpec, 4> VOUCHER_SPECS{{
    {"PT", "Phiếu thu", "111", "TK Nợ (Tiền mặt)", "TK Có (đối ứng)", "debit"},
    {"PC", "Phiếu chi", "111", "TK Có (Tiền mặt)", "TK Nợ (đối ứng)", "credit"},
    {"BC", "Báo có", "112", "TK Nợ (Tiền gửi NH)", "TK Có (đối ứng)", "debit"},
    {"BN", "Báo nợ", "112", "TK Có (Tiền gửi NH)", "TK Nợ (đối ứng)", "credit"},
}};

// The journal column that holds the counter account of a voucher whose fixed
// account stands on `fixed_side`: "credit_account" for "debit", else
// "debit_account".
QString counter_column(const QString& fixed_side);

// The one journal line of a cash or bank voucher; its note is the
// description and it has no cost item.
voucher_approval::PostingLine posting_line(const QString& fixed_account, const QString& fixed_side,
                                           const QString& counter_account, double amount, const QString& description);

// ---------------------------------------------------------------- lists of the form

// Codes of the active accounts, in code order.
QStringList active_account_codes(db::Connection& conn);

// The tax code and address of a partner; empty texts for a missing partner
// or a missing value.
struct PartnerInfo {
    QString tax_code;
    QString address;
};
PartnerInfo partner_info(db::Connection& conn, qint64 partner_id);

// The journal lines of the posted vouchers of a type, newest voucher date
// first, then the latest voucher, one row per line: id, voucher_no,
// voucher_date, partner_name, other_account (the counter account on the
// form's side) and amount. At most `limit` rows; with no limit given, the
// setting "search_recent_limit" (a stored value that is not a whole number
// fails the call).
std::vector<db::Row> recent_lines(db::Connection& conn, const QString& voucher_type, const QString& fixed_side,
                                  std::optional<int> limit = std::nullopt);

// ---------------------------------------------------------------- saving

// The number is empty once trimmed: "Vui lòng nhập số chứng từ."
void require_voucher_no(const QString& voucher_no);
// The counter account (trimmed) is not one of `account_codes`:
// "Tài khoản đối ứng không tồn tại: <account>".
void require_counter_account(const QString& counter_account, const QStringList& account_codes);
// The amount is not above 0: "Vui lòng nhập số tiền lớn hơn 0."
void require_amount(double amount);
// The new date of a replaced voucher lies in the locked period:
// "Ngày <dd/MM/yyyy> nằm trong kỳ đã khóa sổ, không thể lưu."
void require_open_date_for_update(db::Connection& conn, const QString& voucher_date);

// The refusal of the deletion of the voucher being replaced (it is gone, its
// own date is locked, it is matched to a bank statement line, ...), told
// apart from a refused posting so that the form can title it "Không thể cập
// nhật". Also a RefusalError.
PALVERO_REFUSAL_TYPE(ReplaceRefused);

// What the form holds, ready for posting.
struct CashVoucher {
    QString voucher_type;
    QString fixed_account;
    QString fixed_side;
    QString voucher_no;
    QString voucher_date;  // yyyy-MM-dd
    QString counter_account;
    double amount = 0;
    QString description;
    std::optional<qint64> partner_id;
    voucher_approval::VoucherExtras extras;
    // What the line records of its invoice (voucher_entry::record_rate): the
    // rate chosen, no value for none, and the goods value typed.
    std::optional<QString> vat_rate = std::nullopt;
    QString vat_goods = QString();
};

// The balance of the fund `fixed_account` (its sub-accounts with it: "111"
// every cash fund) at the end of `date` (yyyy-MM-dd), what the voucher
// `left_out` posted (the one a form is replacing) not counted. Reads only.
double fund_balance_on(db::Connection& conn, const QString& fixed_account, const QString& date,
                       std::optional<qint64> left_out = std::nullopt);

// What a voucher of `lines` takes out of a cash or bank fund it pays from (an
// account of 111 or 112 it credits, its sub-accounts with it), net of what
// the same voucher puts back into that fund.
struct FundTaken {
    QString account;
    double amount = 0;
};
// The funds `lines` take from, in the order first credited; a fund the
// voucher puts as much into as it takes out of is not among them.
std::vector<FundTaken> funds_taken(const std::vector<voucher_approval::PostingLine>& lines);

// Whether `account` is a cash or bank fund: 111, 112 or one of their
// sub-accounts.
bool is_fund(const QString& account);

// The funds the journal lines that `post` adds take from (funds_taken), read
// with `post` run inside a transaction that is then rolled back, so that
// nothing of it stays; what `post` throws (a refusal) goes through. Serves
// the forms whose lines are only known once posted (a stock receipt, a cost
// allocation, a void, an adjusting invoice).
std::vector<FundTaken> funds_taken_by(db::Connection& conn, const std::function<void()>& post);

// The voucher's one journal line with what it records of its invoice
// (voucher_entry::record_rate, refusing as it does).
voucher_approval::PostingLine line_of(const CashVoucher& voucher);

// Posts the voucher under the number it carries (no uniqueness check) and
// returns the new id. With `replaces`, in one db::Tx: the period lock of the
// new date, the old voucher's deletion through the deletion guard (with its
// stock check; its refusal becomes ReplaceRefused), the posting, and the old
// voucher's attachment records moved to the new voucher. The number, amount
// and lock checks above run again first. Refusals of the posting pass on as
// they are; a failure anywhere leaves the old voucher, its lines and its
// attachment records in place.
qint64 save_voucher(db::Connection& conn, const CashVoucher& voucher, std::optional<qint64> replaces,
                    const std::optional<QString>& created_by);

// ---------------------------------------------------------------- loading

// The voucher row (all columns), or no value when it is gone.
std::optional<db::Row> find_voucher(db::Connection& conn, qint64 voucher_id);

// The first journal line (lowest id) of a voucher, read from the form's side.
struct FormLine {
    QString counter_account;
    double amount = 0;
    // What the line records of its invoice; no value where it records none.
    std::optional<QString> vat_rate = std::nullopt;
    double vat_goods = 0;
};
std::optional<FormLine> first_line(db::Connection& conn, qint64 voucher_id, const QString& fixed_side);

// Refuses, before a voucher is loaded for editing, one that the one-line
// form cannot hold, since its replacement would drop the rest: more than one
// journal line, or rows of other kinds (stock moves, payroll entries, ...).
void require_one_line_voucher(db::Connection& conn, qint64 voucher_id);

// A stored date read strictly as yyyy-MM-dd (a real calendar day).
std::optional<QDate> parse_stored_date(const QString& text);
// Refuses a stored date that parse_stored_date cannot read:
// "Ngày lưu trong chứng từ không hợp lệ: '<text>' (cần dạng yyyy-MM-dd)."
QDate require_stored_date(const QString& text);

}  // namespace cash_vouchers
