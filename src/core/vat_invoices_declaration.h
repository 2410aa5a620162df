#pragma once
// The VAT declaration of a period (form 01/GTGT) as the register of VAT
// invoices (core/vat_invoices.h) gives it, its lines as the screens show
// them, and the declarations filed with the lock.

#include "core/db.h"
#include "core/vat_invoices.h"

#include <QString>

#include <map>
#include <optional>
#include <tuple>
#include <vector>

namespace vat_invoices {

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

}  // namespace vat_invoices
