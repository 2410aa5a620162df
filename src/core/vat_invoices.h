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

#include "core/db.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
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

// The goods and VAT amounts of a voucher's lines in posting order, each VAT
// amount taking the shortest run of goods before it that carries it at a
// rate of RATES (failing that, every goods amount not yet taken, at the rate
// nearest to their quotient; halfway between two, the lower); goods no VAT
// takes are at 0 %. The sums per rate, rising; rate -1 holds VAT that no
// goods carry.
struct Amount {
    bool vat = false;
    double value = 0;
};
std::map<int, Sum> pair_rates(const std::vector<Amount>& amounts);

// What a journal line of `amount` stores, as the engines write their lines:
// whole đồng, nothing for 0 or less.
double as_stored(double amount);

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
// declarations filed keep their figures (see filed_declaration).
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

// ---------------------------------------------------------------- reading the lines

// A journal line as the reading takes it.
struct LineIn {
    QString debit;
    QString credit;
    double amount = 0;  // as stored: whole đồng
    // The mark ("KCT", "KKKNT") of a goods line where the voucher's records
    // keep it (a trading voucher's line, on its stock move); empty otherwise.
    QString mark = QString();
    // What the line records of its invoice (journal_lines.vat_rate and
    // vat_goods), no value where it records nothing: on a VAT line the rate
    // it carries ("5", "8", "10"; empty when not known) and the goods value
    // it is the VAT of; on a goods line invoiced without VAT its rate ("0")
    // or mark and its goods value. Both are unsigned: the line's direction
    // tells whether it raises or lowers the invoice.
    std::optional<QString> rate = std::nullopt;
    double base = 0;
};

// What a VAT line's rate and goods are taken to be where the user has not
// said: the rate ("" when none of RATES fits) and the goods value.
struct Suggestion {
    QString rate;
    double goods = 0;
};

// What the lines of a voucher say of its invoices, where no engine said it:
// the VAT lines grouped by side, direction and counter-account; the goods of
// each group are the lines against the same counter-account (output: the
// revenue and income accounts, 5xx and 7xx; input: any account but money),
// each VAT line taking the goods lines written before it whose value carries
// it at one of RATES (the shortest such run; failing that, the first single
// goods line before it that carries it alone), then any left after it; the
// single-document trading vouchers (returns, price reductions) at one rate
// over all their goods. A goods line with a mark is at its mark, and no VAT
// line takes it. A group without goods is an invoice at an unknown rate
// when its counter-account is a partner's or money; against income, expense
// or equity it is a correction; an output VAT debit against money alone is
// a payment of the tax and no row. The trading invoices ("HDBH", "PNM") and
// returns without any VAT line list their goods at 0 % (or at their lines'
// marks). Openings and voids are never read.
//
// The lines of any voucher but a trading invoice ("HDBH", "PNM") are those
// of a form, and read as the form proposes and saves them (suggest): a VAT
// line that no goods carry at a rate is at an unknown rate (""), with the
// goods left before it; goods no VAT line takes are no invoice goods. So the
// same lines give the same rows whether the form recorded them, an import
// brought them without records or an earlier release stored them. The
// trading invoices' goods no VAT line takes are at 0 %, and a VAT line no
// goods carry at a rate at the rate nearest to their quotient (halfway
// between two, the lower): every goods line of theirs is on the invoice.
//
// A voucher whose lines record their rates (LineIn::rate on any line) is
// read from those records alone: each recorded VAT line one row at its rate
// and base (kind as above, from its direction and counter-account), each
// recorded goods line one row at its rate or mark without VAT (an output
// line on revenue or income, raising the invoice when credited; an input
// line raising it when credited to money or a partner's account); a line
// without a record is no invoice goods. The rows of an adjusting invoice
// (`adjusted`: the invoice it adjusts) are adjustments naming that invoice.
std::vector<Row> read_lines(const QString& voucher_type, const std::vector<LineIn>& lines,
                            std::optional<qint64> adjusted = std::nullopt);

// Per line, what a form proposes for a VAT line's rate and goods, as the
// reading of lines pairs it (no value for a line that is no VAT line).
// A VAT line that no run of goods carries at one of RATES gets an empty
// rate, never 0.
std::vector<std::optional<Suggestion>> suggest(const std::vector<LineIn>& lines);

// What a VAT line carries as that pairing gives it: its rate and goods, and
// the goods lines that make them (indices into the lines, rising).
struct Carried : Suggestion {
    std::vector<size_t> goods_lines;
};
// By the index of each VAT line, what it carries (what suggest proposes),
// whatever the lines record.
std::map<size_t, Carried> carried_goods(const std::vector<LineIn>& lines);

// Whether the line moves VAT of one side (not an offset between them).
bool is_vat_line(const LineIn& line);

// The rate of RATES above 0 at which `goods` carries `vat`, up to the
// rounding of `lines` goods lines (half a đồng each and half for the VAT).
std::optional<int> fitting_rate(double vat, double goods, int lines);

// Whether a VAT line recorded at `rate` (as the register writes it) on
// `goods` can hold `vat`: what the rate gives on the goods, up to the
// rounding of the goods' lines (an invoice rounds its VAT line by line: half
// a đồng on every thousand đồng of goods, and at least one đồng). Always for
// an unknown rate or one that is no percent of RATES above 0.
bool rate_gives(const QString& rate, double goods, double vat);

// The marks of a voucher's goods lines that its records keep, by journal
// line id (the trading engine's stock moves: posted_lines::goods_line_marks).
using LineMarks = std::function<std::map<qint64, QString>(db::Connection& conn, qint64 voucher_id)>;

// What the voucher's own records say of its invoices: read_lines over its
// stored lines with what each records (LineIn::rate), each goods line at the
// mark `marks` gives it, and the invoice it adjusts
// (vouchers.adjusted_voucher_id). No rows for a voucher that is gone.
std::vector<Row> rows_from_records(db::Connection& conn, qint64 voucher_id, const LineMarks& marks = {});

// Records for the voucher what rows_from_records reads.
void record_from_lines(db::Connection& conn, qint64 voucher_id);

// Writes on the lines of a document of one rate (a return, a price reduction,
// an adjusting invoice) what they record of it, so that its records say what
// its engine recorded: its VAT lines the rate and each the share of the goods
// value its VAT is of (amount_split::whole_dong; one VAT line the whole); a
// document without a VAT line its first line, the goods line, the rate (or
// mark) and goods value. In the caller's transaction.
void stamp_document(db::Connection& conn, qint64 voucher_id, const QString& rate, double goods);

// ---------------------------------------------------------------- vouchers an older program wrote

// The start's look for vouchers without their rows: a program of before the
// register (whose backup a newer file can be, or which opened a newer file:
// 1.2.19 has no test of a newer file) writes vouchers with VAT lines and no
// row, and need not leave its own version as the last start's (it posts
// into a restored backup of this one). The file keeps the highest voucher id
// the register is known complete through (COMPLETE_THROUGH_KEY, written at
// the end of each look); every start looks at the vouchers above it, and at
// the whole file when `whole_file` (db::init_db: the last start was another
// version). Their rows are written through rewrite, in one transaction, each
// voucher named in the audit log; the text telling the user, none when no
// voucher lacked its rows.
inline constexpr const char* COMPLETE_THROUGH_KEY = "vat_register_complete_through";
std::optional<QString> record_unrecorded(db::Connection& conn, bool whole_file);

// ---------------------------------------------------------------- the one-time build

// Builds the register of a file that has none yet from its stored vouchers
// (once: the setting "vat_invoices_built"), in one transaction, telling
// `report` how far it is: read_lines for every voucher with a VAT line or of
// a trading invoice type, then the voids from the rows of what they void.
void build_once(db::Connection& conn, const db::ProgressReport& report = {});

inline const QString BUILDING_TEXT = QStringLiteral("Đang lập sổ hóa đơn GTGT từ các chứng từ đã ghi sổ…");

// ---------------------------------------------------------------- mending

// Writes again, in the caller's transaction, the rows of these vouchers
// from their own records, through the writers their engines use: a void's
// from the rows of what it voids (record_void), every other voucher's from
// rows_from_records (record), each goods line at the mark `marks` gives it.
// The one way a repair, an upgrade or a start writes rows of vouchers.
void rewrite(db::Connection& conn, const std::vector<qint64>& voucher_ids, const LineMarks& marks = {});

// A voucher whose rows in the register differ from what its records say, in
// any field the listings and the declaration read (side, kind, rate or mark,
// goods, VAT, the invoice adjusted; invoice serial, number and date, period,
// partner, tax code), with what differs; a row whose voucher is gone has an
// empty number.
struct Mismatch {
    qint64 voucher_id = 0;
    QString voucher_no;
    QString what;
};
// Every voucher with rows or whose records give some (and every void),
// compared field by field, in voucher id order, the header fields after.
std::vector<Mismatch> mismatches(db::Connection& conn, const LineMarks& marks = {});

// A voucher whose invoice or adjustment rows agree with it but carry a tax
// code that is not its partner's today: the partner's code corrected after
// the invoice, or the row changed outside the program.
struct CodeChanged {
    qint64 voucher_id = 0;
    QString voucher_no;
    QString posted;   // the code on the register
    QString partner;  // the partner's code today
};
// The mismatches, the vouchers whose tax code is not their partner's today,
// and the months and sides whose totals in vat_month_totals differ from the
// rows (side, month of the period date, kind, rate: goods, VAT, rows), in
// month and side order: what the data check reads, in one pass over the
// rows along the voucher index beside one over the compared vouchers' lines.
struct RowsChecked {
    std::vector<Mismatch> mismatches;
    std::vector<CodeChanged> codes_changed;           // in voucher id order, of vouchers with no mismatch
    std::vector<std::pair<QString, QString>> months;  // ("yyyy-MM", side)
};
RowsChecked check_rows(db::Connection& conn, const LineMarks& marks = {});

// What mend rebuilt: the numbers of the vouchers whose rows it read again
// from their lines (in id order) and the rows it dropped for want of their
// voucher.
struct Mended {
    QStringList vouchers;
    int stray_rows = 0;
};

// Mends the register where it no longer agrees with the journal, leaving
// every other row as its engine wrote it, in one transaction, telling
// `report` how far it is: drops the rows of no voucher; sums the month totals
// again from the rows; then rebuilds, as build_once does, the rows of the
// vouchers `differences` names and of the vouchers it reads that have no row
// (those whose reading gives one), each goods line at the mark `marks` gives
// it; the voids from the rows of what they void, once the rest is mended.
Mended mend(db::Connection& conn, const LineMarks& marks = {}, const db::ProgressReport& report = {});

inline const QString MENDING_TEXT = QStringLiteral("Đang lập lại sổ hóa đơn GTGT từ bút toán…");

// ---------------------------------------------------------------- periods

// Sums of the register over [from, to] by period date: per side, kind and
// rate, the whole months read from vat_month_totals, the days of part-months
// from the rows.
using Sums = std::map<std::tuple<Side, Kind, QString>, Sum>;
Sums sums(db::Connection& conn, const QString& from, const QString& to);

// The periods along which the credit carried into a declaration runs: those
// the company files, each year's months or quarters (core/vat_filing.h); or
// every period of the range's own length (calendar quarters when the range
// is one, else months), as the releases before the filing period was kept
// read it, for the upgrade that files what they showed.
enum class Chain { filed_periods, same_length };

// The figures of a VAT declaration for [from, to] (form 01/GTGT): the credit
// carried in [22] is the credit carried out of the periods before, along
// `chain` (the days of the start's own period before it one period more),
// the first from the openings on 133 (vat_filing::carried_credit);
// input VAT [25] of the invoices, their adjustments and voids; output VAT
// [28] likewise; the corrections on the VAT accounts as adjustments: [37]
// raising what is payable (input VAT written off, output VAT put on) and
// [38] lowering it; payable [40] = output − input − carried in + [37] − [38]
// when positive, else the credit carried out [43] is its opposite.
struct Declaration {
    double output = 0;
    double input = 0;
    double input_goods = 0;
    double carried_in = 0;
    double increase = 0;  // [37]
    double decrease = 0;  // [38]
    double payable = 0;
    double carried_out = 0;
    // The output goods and VAT per rate as written ("KCT", "0", "5", "8",
    // "10", "KKKNT", and "" for an unknown rate).
    std::map<QString, Sum> output_by_rate;
};
Declaration declaration(db::Connection& conn, const QString& from, const QString& to,
                        Chain chain = Chain::filed_periods);

// The lines of a declaration as the screens show them, each with its
// indicator of form 01/GTGT where it has one: the output VAT [28], the
// deductible input VAT [25], the credit carried in [22], the adjustments
// [37] and [38] (where there are any), the credit carried out [43] or the VAT
// payable [40], the output goods per rate as written (not taxed [26], KKKNT
// [32a], 0 % [29], 5 % [30], 8 %, 10 % [32], any other rate), the output VAT
// of an unknown rate, and the goods bought [23] (where there are any).
struct DeclarationLine {
    QString code;  // "[28]"; empty for a line without an indicator
    QString label;
    double amount = 0;
};
std::vector<DeclarationLine> declaration_lines(const Declaration& d);

// Two readings of one declaration line by line: the lines of either, in the
// order of the first and then those only the second has, 0 where one lacks
// the line.
struct ComparedLine {
    QString code;
    QString label;
    double first = 0;
    double second = 0;
    bool differs() const;
};
std::vector<ComparedLine> compared_lines(const Declaration& first, const Declaration& second);
// Whether the two agree on every figure to the đồng.
bool same_figures(const Declaration& a, const Declaration& b);
// The lines that differ, "[25] Thuế GTGT đầu vào được khấu trừ 1,000 → 2,000"
// joined by "; ".
QString changes_text(const Declaration& before, const Declaration& after);

// ---------------------------------------------------------------- filed declarations
//
// When a period the company files (a month, or a calendar quarter of a year
// filed quarterly: core/vat_filing.h) is locked, its declaration is filed:
// its figures are stored with the lock (vat_filed_declarations, one row per
// period and revision; vat_filed_declaration_rates its output per rate, the
// rates with nothing on them left out). A filed period's declaration shows
// what was filed; the credit carried into a period starts from the last
// filed [43] before it (vat_filing::carried_credit). A lock over a period
// filed before whose books now read otherwise files them as a new revision:
// the supplementary declaration the period needed.

// A period of a declaration: a calendar month or quarter.
struct Period {
    QString from;  // yyyy-MM-dd
    QString to;
    bool quarter = false;
};
// "03/2025" or "quý 1/2025".
QString period_name(const Period& period);
// The months, then the quarters, whose last day lies after `after` (every
// one when it is empty) and on or before `through`, from the period of
// `first_month` ("yyyy-MM") on, each in calendar order: both kinds, as the
// lock filed them before the filing period was kept.
std::vector<Period> periods_between(const QString& first_month, const QString& after, const QString& through);
// The first month the register holds anything in ("yyyy-MM"); empty when it
// holds nothing.
QString first_register_month(db::Connection& conn);

// A declaration as filed.
struct Filed {
    Period period;
    int revision = 1;
    QString source;     // FILED_ON_LOCK or FILED_AT_UPGRADE
    QString lock_date;  // the lock it was filed with
    Declaration figures;
};
inline const QString FILED_ON_LOCK = QStringLiteral("lock");
inline const QString FILED_AT_UPGRADE = QStringLiteral("upgrade");
// The latest revision filed for exactly [from, to]; none when it was never
// filed.
std::optional<Filed> filed_declaration(db::Connection& conn, const QString& from, const QString& to);
// Files `figures` as the next revision of `period`, in the caller's db::Tx;
// returns the new row's id.
qint64 file_declaration(db::Connection& conn, const Period& period, const Declaration& figures, const QString& source,
                        const QString& lock_date);

// A period whose books, read as the lock was set, differ from what was filed
// for it before.
struct Refiled {
    Period period;
    Declaration filed;
    Declaration books;
};
// Files the declaration of every period the company files
// (vat_filing::filing_periods) that the lock moved from `after` (the lock
// date before, empty when there was none) to `through` newly covers, as the
// books read them (chronologically, so that each
// carries in what the one before filed): a period never filed is filed; one
// filed before whose books now differ is filed again as its next revision
// (named in the audit log) and returned; one that agrees is left. In the
// caller's db::Tx (db::set_locked_until holds one).
std::vector<Refiled> file_locked_periods(db::Connection& conn, const QString& after, const QString& through);
// What file_locked_periods would file again, without filing anything.
std::vector<Refiled> refiled_by_lock(db::Connection& conn, const QString& after, const QString& through);

// ---------------------------------------------------------------- agreement with the journal

// A voucher whose register VAT differs from the VAT its lines move through
// invoices (read_lines over its stored lines, per side), with both figures.
struct Difference {
    QString month;  // "yyyy-MM" of the voucher's date
    qint64 voucher_id = 0;
    QString voucher_no;
    QString side;
    double recorded = 0;
    double journal = 0;
};
// Per month and side, the register's VAT against the VAT accounts'
// movements through invoices (openings, offsets and payments of the tax
// left out), the months that differ each naming its vouchers that differ.
std::vector<Difference> differences(db::Connection& conn);

}  // namespace vat_invoices
