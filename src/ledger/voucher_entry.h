#pragma once
// Saving a multi-line accounting voucher typed in an entry form.
//
// The form reads its grid into GridLines and runs the checks one by one, each
// under its own message title, in this order: the lines (an unknown account
// stops everything), at least one line, a voucher number, the period lock.
// Then save_voucher posts it. Replacing an edited voucher is one db::Tx: the
// old voucher is deleted, the new one posted under a new id, and the old
// voucher's attachment records move to the new one (the files stay where
// they are). A refused or failed posting leaves the old voucher and its
// attachments as they were.

#include "core/db.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "ledger/voucher_approval.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace voucher_entry {

// The removal of the voucher being replaced was refused (locked period, a
// bank statement match, a quote or order link, stock turning negative, or it
// is gone): the form shows it under its own title.
PALVERO_REFUSAL_TYPE(ReplaceRefused);

// A row whose amount lacks an account: the form shows it as missing data.
PALVERO_REFUSAL_TYPE(IncompleteLine);

// One row of an entry grid as typed.
struct GridLine {
    QString debit_account;             // trimmed
    QString credit_account;            // trimmed
    QString amount;                    // as typed in the whole-đồng amount box
    std::optional<QString> cost_item;  // absent for "(Không có)"
    QString note;                      // as typed
    // The invoice the line records: its rate or mark as the register writes
    // it ("5", "10", "KCT"; empty: not known; no value: none chosen) and, on
    // a VAT line, the goods value it is the VAT of, as typed.
    std::optional<QString> vat_rate = std::nullopt;
    QString vat_goods = QString();
};

// The posting lines of the grid, in grid order, row by row ("Dòng 1" is the
// first row), stopping at the first refused row:
// - an amount that does not read as whole đồng (numtext::read_amount),
//   negative or above `max_amount` is refused, naming the row;
// - a row with an amount of 0 (or an empty amount) is passed over silently,
//   whatever accounts it names;
// - a row with an amount but without its debit or credit account (or both)
//   refuses IncompleteLine, naming the row and what it lacks, so that no
//   typed amount is ever dropped;
// - a row naming an account that is not in `account_codes` (exact
//   comparison) refuses "Tài khoản không tồn tại: <debit> hoặc <credit>";
// - what a row records of its invoice: a VAT line (vat_invoices::is_vat_line)
//   its rate, "" when not known, never 0 % or a mark (refused, naming the
//   row), and its goods value (whole đồng, refused as the amount is); a
//   goods line invoiced without VAT (0 %, "KCT", "KKKNT") its rate and its
//   own amount, any other rate on such a line refused; a row without a rate
//   records nothing. Where any row records, every VAT line does, and the
//   register takes only what the rows record.
// The part of posting_lines that writes on `line` what it records of its
// invoice from the rate chosen and the goods value typed, refusing as it
// does under the label `at` ("Dòng 1"). Also the cash and bank form's.
void record_rate(voucher_approval::PostingLine& line, const std::optional<QString>& vat_rate, const QString& vat_goods,
                 const QString& at, double max_amount = numtext::MAX_AMOUNT);

// Once a line of a voucher records its invoice, every VAT line does (an
// empty rate where it is not known), so that the register reads only the
// records: the last step of posting_lines, and of every reader of lines.
void complete_records(std::vector<voucher_approval::PostingLine>& lines);

// What is wrong with a VAT line whose recorded rate does not give its VAT on
// its goods (vat_invoices::rate_gives): "thuế suất 8% trên giá trị chưa thuế
// 4,000,000 là 320,000 đồng, dòng ghi 400,000 đồng"; no value for a line that
// fits, records nothing, or is no VAT line. The forms ask before they save
// such a line, the import names it; either way it is saved as typed.
std::optional<QString> misfit_rate(const voucher_approval::PostingLine& line);

// Whether any of `lines` records the input VAT of a supplier's invoice (a VAT
// line debiting an input-VAT account): the vouchers the forms and the import
// look up in the books by their invoice before they post
// (entered_invoices::find_input_invoice).
bool records_input_vat(const std::vector<voucher_approval::PostingLine>& lines);

std::vector<voucher_approval::PostingLine> posting_lines(const std::vector<GridLine>& rows,
                                                         const QStringList& account_codes,
                                                         double max_amount = numtext::MAX_AMOUNT);

// "Vui lòng nhập ít nhất một định khoản hợp lệ." when no line counts.
void check_has_lines(const std::vector<voucher_approval::PostingLine>& lines);
// "Vui lòng nhập số chứng từ." for an empty number.
void check_voucher_no(const QString& voucher_no);
// "Ngày chứng từ <dd/MM/yyyy> nằm trong kỳ đã khóa sổ. Vui lòng chọn ngày
// khác hoặc mở khóa sổ trước." for a date on or before the lock date.
void check_not_locked(db::Connection& conn, const QString& voucher_date);

struct SaveRequest {
    QString voucher_type;
    QString voucher_no;
    // The number is the form's own proposal, not typed: when another screen
    // has used it meanwhile, the voucher takes the next free number.
    bool number_is_proposal = false;
    QString voucher_date;
    QString description;
    std::optional<qint64> partner_id;
    std::vector<voucher_approval::PostingLine> lines;
    std::optional<QString> created_by;
    voucher_approval::VoucherExtras extras;
    // The posted voucher this one replaces (editing), if any.
    std::optional<qint64> replaces;
};

struct SaveResult {
    qint64 voucher_id = 0;
    QString voucher_no;  // the number it was posted under
};

// Posts the voucher (replacing `replaces` when set) as one unit. Refusals:
// ReplaceRefused with the deletion's message; the posting entry point's own
// refusals as they come.
SaveResult save_voucher(db::Connection& conn, const SaveRequest& request);

// ---------------------------------------------------------------- reading posted vouchers

// A posted voucher as an entry form loads it: the whole row of `vouchers` and
// its journal lines (debit_account, credit_account, amount, cost_item, note)
// in line order.
struct StoredVoucher {
    db::Row header;
    std::vector<db::Row> lines;
};

// The voucher, or no value when it is gone.
std::optional<StoredVoucher> read_voucher(db::Connection& conn, qint64 voucher_id);

// Refuses a voucher that an entry form cannot show as stored: a voucher date,
// invoice date or due date that is not a valid yyyy-MM-dd date, or a line
// amount outside 0..`max_amount` (the form's amount box would change it).
void check_loadable(const StoredVoucher& voucher, double max_amount);

// The newest vouchers of the type by id (id, voucher_no, voucher_date,
// description, partner_name, total = the sum of its lines, 0 without lines),
// at most `limit`.
std::vector<db::Row> recent_vouchers(db::Connection& conn, const QString& voucher_type, int limit);

// The journal lines of a voucher (debit_account, credit_account, amount,
// cost_item, note, vat_rate, vat_goods) in line order.
std::vector<db::Row> voucher_lines(db::Connection& conn, qint64 voucher_id);

// What a form proposes for a row's rate and goods value, per grid row: for a
// VAT line the rate ("" when none fits) and goods vat_invoices::suggest pairs
// it with; nothing for another row (or one whose amount does not read).
struct RateCell {
    std::optional<QString> rate;  // no value: not a VAT line
    double goods = 0;
};
std::vector<RateCell> suggested_rates(const std::vector<GridLine>& rows);

}  // namespace voucher_entry
