#pragma once
// The register of VAT invoices kept beside the journal: one row per voucher,
// side and rate of the invoice it posts, written by the engine that posts it
// in the same transaction as its lines.
//
// A row holds the side ("output" sales, "input" purchases), what it is
// (an invoice; an adjustment: a return, a price reduction or an adjusting
// invoice, signed as it lowers or raises the invoice; a void: the voided
// invoice's rows negated under the void; a correction: VAT put on or taken
// off the VAT accounts without an invoice, such as input VAT written off as
// not deductible, which the declaration takes on lines of its own), the
// invoice's serial, number and date (the voucher's date where it records
// none, and no number where it records none: a voucher's number is no
// invoice's), the date that decides its period, the partner and the
// tax code it had, the rate as written ("0", "5", "8", "10", "KCT",
// "KKKNT"; empty where the books do not tell it), the goods value and the
// VAT. Rows go with their voucher: a deletion takes them (the schema's
// cascade), an un-approval carries them into the approval queue and a
// re-approval back, a void adds its negated rows.
//
// Output invoices and their adjustments fall in the period of the invoice's
// date (the voucher's where it stores none), everything else in the period
// of its voucher's date. Triggers keep the header fields of the rows with
// their voucher's (number, date, invoice fields, partner) and keep
// `vat_month_totals` (side, month of the period date, kind, rate: goods,
// VAT, rows) in the transaction of every write.
//
// Input VAT is the VAT of 133 and every sub-account of it (1331, 1332);
// output VAT that of 3331 and its sub-accounts for sales (33311). A line
// between the two sides is an offset and no invoice.
//
// The register's other files: the reading of a voucher's lines into its rows
// (core/vat_invoices_reading.h), the declaration of a period and its filing
// with the lock (core/vat_invoices_declaration.h), the check of the register
// against the vouchers (core/vat_invoices_check.h) and the writing again of
// the rows of vouchers already in the books: the one-time build, the start's
// look for vouchers without rows, the repair (core/vat_invoices_repair.h).

#include "core/db.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace vat_invoices {

// The VAT rates in percent that goods lines carry, in this order.
inline constexpr std::array<int, 4> RATES = {0, 5, 8, 10};

// The marks an invoice writes in place of a rate: goods not subject to VAT
// and goods not declared and not paid VAT on.
inline const QString NOT_TAXED = QStringLiteral("KCT");
inline const QString NOT_DECLARED = QStringLiteral("KKKNT");

// The mark a rate as an invoice writes it names (NOT_TAXED or NOT_DECLARED,
// case and surrounding blanks aside); no value for any other text.
std::optional<QString> mark_of(const QString& written_rate);

enum class Side { output, input };
enum class Kind { invoice, adjustment, voided, correction };

QString side_text(Side side);
QString kind_text(Kind kind);
// The kind a stored text names ("invoice" for any other text).
Kind kind_of_text(const QString& text);

// A rate in percent as the register writes it: a whole number without
// decimals ("10"), any other number in its shortest form ("5.5").
QString rate_text(double rate);
// A rate as a message names it: "10%", a mark as written ("KCT"), and
// "chưa rõ" for an empty rate.
QString rate_label(const QString& rate);
// The whole percent of a rate text; 0 for a mark or an empty text.
int rate_percent(const QString& rate);

// Goods and VAT of some rows together.
struct Sum {
    double goods = 0;
    double vat = 0;
};

// One row of the register as an engine hands it over: amounts signed as they
// count (an adjustment lowering an invoice is negative).
struct Row {
    Side side = Side::output;
    Kind kind = Kind::invoice;
    QString rate;
    double goods = 0;
    double vat = 0;
    // The invoice an adjustment adjusts.
    std::optional<qint64> related_voucher_id = std::nullopt;
};

// What a journal line of `amount` stores, as the engines write their lines:
// whole đồng, nothing for 0 or less.
double as_stored(double amount);
// What a journal line stores of a signed row figure: as_stored of its size,
// with its sign.
double as_stored_signed(double amount);

// Whether an account holds input VAT (133 and its sub-accounts) or output VAT
// (3331 and its sub-accounts other than 33312, the VAT of imports).
bool is_input_vat(const QString& account);
bool is_output_vat(const QString& account);

// The tables, indexes and triggers (in the migration, before anything is
// recorded).
void install_schema(db::Connection& conn);

// Records `rows` for the voucher, each with the voucher's header: rows of one
// side, kind, rate and related invoice summed into one, in the order they
// first come; rows of goods and VAT both 0 left out. Runs in the caller's
// db::Tx (the writers of the lines hold one).
//
// An output invoice or adjustment falls in the period of its invoice's date,
// and the declaration of a locked period is filed: a row of one whose period
// date lies on or before the lock date is refused (RefusalError
// MSG_OUTPUT_IN_LOCK), which undoes the caller's whole posting, unless a
// RepairScope is active. Every engine that writes output rows (sales,
// receipts with output VAT, returns, reductions, adjusting invoices, sold
// e-invoices, imports, branch files, re-approvals) comes through here.
void record(db::Connection& conn, qint64 voucher_id, const std::vector<Row>& rows);

// An invoice's fields as a row of the register keeps them.
struct Invoice {
    QString serial;
    QString number;
    QString date;  // yyyy-MM-dd
};

// A row as another book's register wrote it (a branch exchange file): its
// invoice fields as they came, its period the invoice date for an output
// invoice or adjustment, its voucher's date otherwise.
struct ReceivedRow {
    Row row;
    Invoice invoice;
};

// Records the rows as they came, one by one, with the voucher's partner and
// its tax code; in the caller's db::Tx.
void record_received(db::Connection& conn, qint64 voucher_id, const std::vector<ReceivedRow>& rows);

// The rate a text names as the register writes it: one of RATES ("10",
// "10%" read as "10"), or a mark (mark_of); no value for any other text.
std::optional<QString> known_rate(const QString& text);

// %1: the invoice's date, %2: the lock date, both dd/MM/yyyy.
inline const QString MSG_OUTPUT_IN_LOCK = QStringLiteral(
    "Ngày hóa đơn %1 nằm trong kỳ đã khóa sổ (khóa đến hết ngày %2): thuế GTGT đầu ra của hóa đơn thuộc kỳ kê "
    "khai của ngày hóa đơn, mà tờ khai thuế GTGT của kỳ đó đã được lưu khi khóa sổ. Muốn kê khai bổ sung cho kỳ "
    "đó, hãy mở khóa sổ kỳ đó trước (mục \"Khóa sổ\"), ghi chứng từ rồi khóa sổ lại.");

// Refuses (RefusalError) taking out of the books (`action`: "xóa chứng từ",
// "bỏ duyệt") a voucher whose rows fall in the locked period, as an output
// invoice dated inside the lock and booked after it does: the declaration of
// that period is filed. A void, dated in an open period, reverses it there.
void refuse_removal_in_lock(db::Connection& conn, qint64 voucher_id, const QString& action);

// While one lives on the thread, record() writes the rows of vouchers that
// are in the books already (the repair, the one-time build, the start's
// writing of what an older program left without rows) without the lock's
// refusal: what the books hold is written as they hold it, and the
// declarations filed keep their figures (see filed_declaration,
// core/vat_invoices_declaration.h).
class RepairScope {
public:
    RepairScope();
    ~RepairScope();
    RepairScope(const RepairScope&) = delete;
    RepairScope& operator=(const RepairScope&) = delete;
};

// Records, for the void `void_id`, the rows of the voucher it voids negated
// (a correction's as a correction, the rest as void rows naming the voided
// invoice).
void record_void(db::Connection& conn, qint64 void_id, qint64 voided_id);

// The rows of one voucher, in recording order, as the engines handed them
// over (kind, rate, goods, VAT, the related voucher), for a re-posting that
// keeps them.
std::vector<Row> rows_of(db::Connection& conn, qint64 voucher_id);

}  // namespace vat_invoices
