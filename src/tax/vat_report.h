#pragma once
// The output and input VAT invoice listings of a period, read from the
// register of VAT invoices the engines write (core/vat_invoices.h), and
// their CSV file.
//
// A row is one rate of one invoice as posted: an invoice, an adjustment (a
// return, a price reduction, an adjusting invoice), or a void. Output rows
// fall in the period of the invoice's date (the voucher's where it stores
// none); input rows in that of their voucher. Corrections on the VAT
// accounts are no invoices: the declaration takes them on lines of its own.
// Reads only.
//
// Voids: a voucher voided by an "HDH" is listed in its own period as usual;
// the void appears in its period as the voided voucher's rows negated,
// under the HDH's number, date and description and the voided invoice. When
// both fall in the listed period neither appears. So over any period a
// listing's VAT total is the VAT its account moved by through invoices.

#include "core/csv_writer.h"
#include "core/db.h"
#include "core/vat_invoices_declaration.h"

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
    // The rate as the invoice writes it ("10", "KCT"; empty where the books
    // do not tell it), and what the row's reader should know of it: a
    // booking after its invoice's period, the invoice an adjustment adjusts.
    QString rate_text;
    QString note;
};

// Prefixes of the description of an adjustment row lowering, or raising,
// its invoice.
inline const QString ADJUSTMENT_PREFIX = QStringLiteral("(Điều chỉnh giảm) ");
inline const QString RAISING_PREFIX = QStringLiteral("(Điều chỉnh tăng) ");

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

// The figures of a VAT declaration for [from_date, to_date]
// (vat_invoices::declaration): the credit carried in from the periods before,
// the output and input VAT of the listings, the corrections on the VAT
// accounts as the adjustments [37] and [38], the payable or the credit
// carried out, and the output goods and VAT per rate as written.
using VatDeclaration = vat_invoices::Declaration;
VatDeclaration vat_declaration(db::Connection& conn, const QString& from_date, const QString& to_date);

// The declaration of [from_date, to_date] as it stands: the figures filed
// when the period (a period the company files: core/vat_filing.h) was
// locked, and the books' reading now (vat_declaration), which a screen shows
// beside them where the two differ: a supplementary declaration is then due.
// A period never filed, or not one the company files (a quarter of a year
// filed monthly, though a lock of before the filing period was kept filed
// it), has the books' reading alone.
struct DeclarationReading {
    VatDeclaration books;
    std::optional<vat_invoices::Filed> filed;
    // Whether the lock covers the period now (a filed period opened since
    // does not).
    bool locked = false;
    // What the declaration shows: the filed figures where there are any.
    const VatDeclaration& shown() const { return filed ? filed->figures : books; }
    bool supplementary_due() const { return filed && !vat_invoices::same_figures(filed->figures, books); }
};
DeclarationReading read_declaration(db::Connection& conn, const QString& from_date, const QString& to_date);
// What a screen says of a filed period: that it shows the filed figures,
// whether the period is locked or opened since, and, where the books now
// read otherwise, that a supplementary declaration ("khai bổ sung") is due
// and how it is filed: the period opened first where it is locked, locked
// again where it is open.
QString filed_text(const DeclarationReading& reading);
// What a file of the period's listing (its CSV, its reference XML) should
// say to its reader before it is written, where the period's filed
// declaration differs from the books: that the file lists the books now,
// not what was filed, with the lines that differ; none otherwise.
std::optional<QString> listing_differs_text(const DeclarationReading& reading);

// The credit carried into [from_date, to_date] (vat_declaration's
// carried_in), read from the month totals of the register: it costs the same
// whatever the years behind.
double carried_credit(db::Connection& conn, const QString& from_date, const QString& to_date);

// VAT ÷ goods × 100 rounded half to even; 0 when the goods value is 0.
int vat_rate_of(double vat_amount, double goods_value);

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
    std::string_view rate_text;
    std::string_view note;
};
using ListingVisitor = std::function<void(const VatListingView&)>;

// The same listings passed row by row, in the same order, without building
// them: for a screen that copies the rows into its own table.
void read_output_listing(db::Connection& conn, const QString& from_date, const QString& to_date,
                         const ListingVisitor& visit);
void read_input_listing(db::Connection& conn, const QString& from_date, const QString& to_date,
                        const ListingVisitor& visit);

// The header of a listing's CSV file: the invoice (serial, number, date),
// the voucher (number, date), the partner, the description, the goods
// value, the rate, the VAT and the note the screen shows ("Ghi chú").
const QStringList& csv_header();

// One row of a listing as its CSV record, in the columns of csv_header():
// the texts, the goods value (the whole number 0 when no line entered it),
// the rate, the VAT, the note.
void add_csv_record(csv_writer::Writer& csv, const VatListingView& row);

// Writes `rows` as CSV through the program's CSV writer (core/csv_writer.h):
// UTF-8 with byte-order mark, CR LF, quoting where needed, amounts as the
// shortest round-trip text with ".0" on whole numbers. Throws on a file that
// cannot be written.
void export_csv(const std::vector<VatListingRow>& rows, const QString& file_path);
// The bytes export_csv writes.
QByteArray csv_bytes(const std::vector<VatListingRow>& rows);

}  // namespace vat_report
