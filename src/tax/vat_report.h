#pragma once
// The output and input VAT invoice listings of a period, read from the posted
// books, and their CSV file.
//
// The output listing holds the vouchers that credit output VAT (3331), the
// input listing those that debit deductible input VAT (1331), one row per
// voucher with the blended rate of its totals. Returns and price reductions
// of each side that reverse VAT add one negative row each. Account codes are
// compared as whole texts: sub-accounts (33311, 5111) neither select a
// voucher nor count. Reads only.

#include "core/csv_writer.h"
#include "core/db.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <string_view>
#include <vector>

namespace vat_report {

// One voucher of a listing. Amounts are sums of journal amounts (whole đồng),
// negated on adjustment rows; the rate is never negated.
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
};

// Prefix of the description of an adjustment row.
inline const QString ADJUSTMENT_PREFIX = QStringLiteral("(Điều chỉnh giảm) ");

// The sum of the VAT amounts of a listing, adjustment rows included.
double vat_total(const std::vector<VatListingRow>& rows);

// The VAT totals of the two listings of [from_date, to_date]: what vat_total
// gives for output_tax_report and input_tax_report, adjustment rows included,
// read with one sum over the VAT lines of each side rather than by building
// the listings.
struct VatTotals {
    double output = 0;
    double input = 0;
};
VatTotals vat_totals(db::Connection& conn, const QString& from_date, const QString& to_date);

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
// (`other_col`); only the first counter-account in text order is used.
// `vat_col` and `other_col` must be "debit_account" or "credit_account".
std::vector<VatListingRow> _adjustment_rows(db::Connection& conn, const QString& from_date, const QString& to_date,
                                            const QStringList& voucher_types, const QString& vat_col,
                                            const QString& vat_account, const QString& other_col);

// One row of a listing as its CSV record: the texts, the goods value (the
// whole number 0 when no line entered it), the rate, the VAT.
void add_csv_record(csv_writer::Writer& csv, const VatListingView& row);

// Writes `rows` as CSV through the program's CSV writer (core/csv_writer.h):
// UTF-8 with byte-order mark, CR LF, quoting where needed, amounts as the
// shortest round-trip text with ".0" on whole numbers. Throws on a file that
// cannot be written.
void export_csv(const std::vector<VatListingRow>& rows, const QString& file_path);
// The bytes export_csv writes.
QByteArray csv_bytes(const std::vector<VatListingRow>& rows);

}  // namespace vat_report
