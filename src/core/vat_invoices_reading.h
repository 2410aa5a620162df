#pragma once
// The reading of a voucher's journal lines into the rows of the register of
// VAT invoices (core/vat_invoices.h), where no engine hands them over: the
// one reading of lines, which the posting entry, the forms' proposals, the
// import, the branch exchange, the build and the repair share, and the
// pairing of VAT lines with the goods they carry.

#include "core/db.h"
#include "core/vat_invoices.h"

#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vat_invoices {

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

}  // namespace vat_invoices
