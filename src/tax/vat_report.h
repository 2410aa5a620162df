#pragma once
// The output and input VAT invoice listings of a period, read from the posted
// books, and their CSV file.
//
// The output listing holds the vouchers that credit output VAT (3331), the
// input listing those that debit deductible input VAT (1331), one row per
// voucher and VAT rate. Returns and price reductions of each side that
// reverse VAT add negative rows. Account codes are compared as whole texts:
// sub-accounts (33311, 5111) neither select a voucher nor count. Openings
// ("SDDK") are no invoices and are never listed. Reads only.
//
// Rates: each VAT line belongs to the goods lines written just before it
// (the shortest run of them, back from the VAT line, whose value carries the
// VAT at one of the rates of trading/vat_rates.h, a rounding of up to half a
// đồng per line allowed; failing that, every goods line not yet taken, at
// the rate nearest to their quotient). Goods lines that no VAT line takes
// are at 0 %. A voucher gives one row per rate, in rising order, its goods
// value and VAT those of that rate's lines; a rate is never a blend.
//
// Voids: a voucher voided by an "HDH" (vouchers.voided_voucher_id) is listed
// in its own period as usual; the void appears in its period as the voided
// voucher's rows negated, under the HDH's number, date and description and
// the voided voucher's invoice. When both fall in the listed period neither
// appears. An HDH never appears as a voucher of its own. So over any period
// a listing's VAT total is the VAT its account moved by through invoices.

#include "core/csv_writer.h"
#include "core/db.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace vat_report {

// One voucher and rate of a listing. Amounts are sums of journal amounts
// (whole đồng), negated on adjustment and void rows; the rate is never
// negated.
struct VatListingRow {
    QString date;  // voucher date as stored, yyyy-MM-dd
    QString voucher_no;
    QString partner_name;  // empty without a partner
    QString tax_code;      // empty without a partner or tax code
    QString description;   // adjustment rows begin with "(Điều chỉnh giảm) "
    double goods_value = 0;
    int vat_rate = 0;  // whole percent
    double vat_amount = 0;
    // Set when no journal line entered the goods sum: the goods value is then
    // the whole number 0, which the CSV file writes "0" (not "0.0").
    bool goods_from_no_line = false;
    // The invoice the row lists: its number and date as the voucher records
    // them, or the voucher's own number and date where it records none; its
    // serial, empty where none is recorded. A void row names the voided
    // voucher's invoice.
    QString invoice_no;
    QString invoice_serial;
    QString invoice_date;
};

// Prefix of the description of an adjustment row.
inline const QString ADJUSTMENT_PREFIX = QStringLiteral("(Điều chỉnh giảm) ");

// The sum of the VAT amounts of a listing, adjustment rows included.
double vat_total(const std::vector<VatListingRow>& rows);

// The VAT totals of the two listings of [from_date, to_date]: what vat_total
// gives for output_tax_report and input_tax_report, adjustment and void rows
// included, read with one sum over the VAT lines of each side rather than by
// building the listings.
struct VatTotals {
    double output = 0;
    double input = 0;
};
VatTotals vat_totals(db::Connection& conn, const QString& from_date, const QString& to_date);

// The figures of a VAT declaration for [from_date, to_date], reckoned as the
// monthly (quarterly) declaration reckons them: the credit carried in is the
// credit carried out of the period before, the first period's being the
// opening debit balance of 1331 (the openings, "SDDK", whatever their date);
// payable = output − input − carried in when positive, else the credit
// carried out is its opposite. The periods before are calendar quarters when
// the range is one calendar quarter, calendar months otherwise; a range that
// starts inside a month takes the days of that month before its start as one
// period more, so the credit comes from everything before the start.
struct VatDeclaration {
    double output = 0;       // the output listing's VAT total
    double input = 0;        // the input listing's VAT total
    double carried_in = 0;   // credit carried in from the period before
    double payable = 0;      // VAT payable for the period
    double carried_out = 0;  // credit carried to the next period
};
VatDeclaration vat_declaration(db::Connection& conn, const QString& from_date, const QString& to_date);

// The credit carried into [from_date, to_date] (vat_declaration's
// carried_in), read without the period's own listings: the whole months
// before the start's own period from the month totals of 3331 and 1331 with
// the few openings, voids and adjustments among them, the days of that
// period before the start from their lines, so that it costs the same
// whatever the years behind.
double carried_credit(db::Connection& conn, const QString& from_date, const QString& to_date);

// VAT ÷ goods × 100 rounded half to even; 0 when the goods value is 0.
int vat_rate_of(double vat_amount, double goods_value);

// The rate of trading/vat_rates.h at which `goods_value` carries
// `vat_amount`, up to the rounding of `lines` goods lines (half a đồng
// each, and half a đồng for the VAT); none when no rate fits.
std::optional<int> fitting_rate(double vat_amount, double goods_value, int lines);

// The listings of [from_date, to_date] (both included), ordinary rows and
// adjustment rows together, in a stable order of (date, voucher number).
std::vector<VatListingRow> output_tax_report(db::Connection& conn, const QString& from_date, const QString& to_date);
std::vector<VatListingRow> input_tax_report(db::Connection& conn, const QString& from_date, const QString& to_date);

// One row of a listing as it is read: its texts are UTF-8 and live only for
// the call that receives them.
struct VatListingView {
    std::string_view date;
    std::string_view voucher_no;
    std::string_view partner_name;
    std::string_view tax_code;
    std::string_view description;
    double goods_value = 0;
    int vat_rate = 0;
    double vat_amount = 0;
    bool goods_from_no_line = false;
    std::string_view invoice_no;
    std::string_view invoice_serial;
    std::string_view invoice_date;
};
using ListingVisitor = std::function<void(const VatListingView&)>;

// The same listings passed row by row, in the same order, without building
// them: for a screen that copies the rows into its own table.
void read_output_listing(db::Connection& conn, const QString& from_date, const QString& to_date,
                         const ListingVisitor& visit);
void read_input_listing(db::Connection& conn, const QString& from_date, const QString& to_date,
                        const ListingVisitor& visit);

// The negative rows of one side: vouchers of `voucher_types` whose lines with
// `vat_col` = `vat_account` reverse VAT against a counter-account
// (`other_col`); only the first counter-account in text order is used, one
// row per rate of its lines. A voucher voided within the period is left out
// with its void.
// `vat_col` and `other_col` must be "debit_account" or "credit_account".
std::vector<VatListingRow> _adjustment_rows(db::Connection& conn, const QString& from_date, const QString& to_date,
                                            const QStringList& voucher_types, const QString& vat_col,
                                            const QString& vat_account, const QString& other_col);

// The header of a listing's CSV file: the invoice (serial, number, date),
// the voucher (number, date), the partner, the description, the goods
// value, the rate and the VAT.
const QStringList& csv_header();

// One row of a listing as its CSV record, in the columns of csv_header():
// the texts, the goods value (the whole number 0 when no line entered it),
// the rate, the VAT.
void add_csv_record(csv_writer::Writer& csv, const VatListingView& row);

// Writes `rows` as CSV through the program's CSV writer (core/csv_writer.h):
// UTF-8 with byte-order mark, CR LF, quoting where needed, amounts as the
// shortest round-trip text with ".0" on whole numbers. Throws on a file that
// cannot be written.
void export_csv(const std::vector<VatListingRow>& rows, const QString& file_path);
// The bytes export_csv writes.
QByteArray csv_bytes(const std::vector<VatListingRow>& rows);

}  // namespace vat_report
