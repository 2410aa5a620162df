#pragma once
// The branch exchange file: the posted vouchers of a date range, with their
// journal lines and stock moves, carried from one branch's database to
// another's as one UTF-8 JSON document.
//
// Partners, items and warehouses travel by code, accounts as they are. The
// file's layout is fixed: two blanks of indentation per level, keys in a
// fixed order, real numbers as their shortest exact text with ".0" on whole
// values (numtext::repr), an empty list as "[]", non-ASCII written as itself:
//
//   {
//     "vouchers": [
//       {
//         "voucher_no": "PT001",
//         "voucher_date": "2024-01-05",
//         "voucher_type": "PT",
//         "description": "Thu tiền",
//         "partner_code": null,
//         "lines": [
//           {
//             "debit_account": "111",
//             "credit_account": "131",
//             "amount": 250.0,
//             "note": null,
//             "vat_rate": null,
//             "vat_goods": null
//           }
//         ],
//         "moves": [],
//         "vat_invoices": []
//       }
//     ]
//   }
//
// A void ("HDH") carries, after partner_code, "voids": the number of the
// voucher it voids, which the import links it to (vouchers.voided_voucher_id,
// refusing it where that voucher is voided here already). A void of a file
// of an earlier release without it is linked through its rows' `adjusts`;
// one that names nothing (a voucher without VAT) is refused, since a void
// unlinked would let its voucher be voided again. The accounting voucher of
// an e-invoice's fees (and its void) carries, after that, "fee_of": the
// number of the receipt (or of the receipt's void) it is one document with,
// which the import links it to (vouchers.fee_of_voucher_id); the receipt
// comes first in the file, by date and id.
//
// A move carries the rate or mark of its invoice line (vat_rate) and, only
// when set, "value_only": true, one of a pair that changes the value of the
// goods held and not their quantity (db::shift_stock_value); a voucher's
// value-only moves must pair, an "OUT" and an "IN" of the same item,
// warehouse, date and quantity, else the file is refused naming it.
// A line carries what it records of its invoice (vat_rate, vat_goods), a
// voucher its rows of the register of VAT invoices (side, kind, rate, goods,
// vat, invoice_serial, invoice_no, invoice_date, and `adjusts`, the number
// of the voucher an adjustment adjusts or a void voids). A voucher without
// `vat_invoices` (a file of an earlier release) has its rows read from its
// lines; with it, the rows must carry the VAT of its lines (else the file
// is refused, naming the voucher) and are written as they came
// (vat_invoices::record_received), but where the one reading of these books
// reads otherwise than a release before did: a voucher whose lines record
// nothing, other than a trading voucher, an opening or a void
// (vat_reading_upgrade::read_by_order_before), is read from its lines as a
// posting here reads it, a void's rows are those of what it voids here
// negated, and a voucher's number given for its invoice's is cleared, as the
// upgrade of a file of that release reads the same voucher; the result names
// each voucher so read (BranchImportResult::read_otherwise).
//
// A later purchase cost ("PCPM") carries, after `vat_invoices`, its
// `cost_allocations`: each share of it, the receipt move it was spread over
// by that receipt's number (`receipt_no`) and the move's place among the
// receipt's moves as the file lists them (`receipt_move`, 1 for the first)
// with its `item_code`, the `amount` and, only when set,
// "in_receipt_cost": true (a share of an earlier release, inside the
// receipt's unit cost). The shares must add up to the voucher's lines (else
// the file is refused); each is written against that receipt in the books
// taking the file, which must hold it already (else the voucher is refused),
// so that they refuse the receipt's deletion, edit or void while the cost
// stands, as the branch's books do. A cost of a file of an earlier release
// comes without them; the data check names it.
//
// A received file is untrusted. The whole file is read and every value
// checked (kinds, finite numbers, real dates, "IN"/"OUT", positive
// quantities) before anything is written; a bad file is refused as a whole
// (BranchFileError) and changes nothing. Then each voucher goes in a
// savepoint of its own: a voucher whose number the books hold with the same
// type and date is skipped; one refused (a number held with another type or
// date, a locked date, a partner, item, warehouse or account the books lack,
// an issue the stock timeline refuses, a void of a voucher that bought an
// asset or tool registered here: register_purchases::outside_void_refusal)
// leaves nothing and is listed; the
// run commits once at the end, and a failure outside one voucher rolls the
// whole run back.

#include "core/db.h"
#include "core/errors.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace branch_transfer {

// A file that is not a branch exchange file; the message says why.
PALVERO_REFUSAL_TYPE(BranchFileError);

// The largest file the import reads, and the most values (numbers, texts,
// lists and objects) it may hold, counted before it is read: the reading
// holds every value apart, so that its memory follows the values (about a
// hundred bytes each, a few hundred megabytes at the bound) whatever the
// fields of a voucher. A month of a company of half a million vouchers a
// year is about 800,000 values; the export refuses a range past the bounds.
inline constexpr qint64 MAX_FILE_BYTES = 128LL * 1024 * 1024;
inline constexpr qint64 MAX_VALUES = 2000000;

struct BranchImportError {
    QString voucher_no;  // as the file gives it
    QString msg;
};

struct BranchImportResult {
    int imported = 0;
    int skipped = 0;
    std::vector<BranchImportError> errors;  // in file order
    // The vouchers imported whose rows of the register were read otherwise
    // than the file gives them (a file of an earlier release), each with
    // what the file said and what was read, in file order.
    std::vector<BranchImportError> read_otherwise;
};

struct ExportedFile {
    QByteArray bytes;
    int count = 0;  // vouchers written
};

// The file of the vouchers dated from `from_date` to `to_date` (ISO texts,
// both ends included), by date then id. Reads only. RefusalError for a file
// the import would refuse as too large (MAX_FILE_BYTES, MAX_VALUES), so that
// the range is exported in shorter ones.
ExportedFile export_document(db::Connection& conn, const QString& from_date, const QString& to_date);

// Writes that file to `file_path` through export_files::save_bytes (an
// existing file stays as it was when the write fails) and answers the number
// of vouchers written.
int export_vouchers(db::Connection& conn, const QString& from_date, const QString& to_date, const QString& file_path);

// Reads a branch exchange file into the books; administrators only.
BranchImportResult import_vouchers(db::Connection& conn, const QString& file_path);

// A branch exchange file read and every value checked, nothing written: the
// reading of import_vouchers without a database, so that a screen may run
// it off the GUI thread; BranchFileError as import_vouchers.
struct BranchFile {
    struct Vouchers;
    std::shared_ptr<const Vouchers> vouchers;
};
BranchFile read_branch_file(const QString& file_path);
BranchImportResult import_vouchers(db::Connection& conn, const BranchFile& file);

}  // namespace branch_transfer
