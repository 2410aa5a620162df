#pragma once
// The check of the register of VAT invoices (core/vat_invoices.h) against the
// vouchers: the VAT of each month and voucher against what the lines move,
// and every field the listings and the declaration read against what the
// vouchers' own records say (core/vat_invoices_reading.h). The data check
// reads it; the repair (core/vat_invoices_repair.h) mends what it names.

#include "core/db.h"
#include "core/vat_invoices_reading.h"

#include <QString>

#include <utility>
#include <vector>

namespace vat_invoices {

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

}  // namespace vat_invoices
