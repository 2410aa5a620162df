#pragma once
// Bulk import from spreadsheets: the chart of accounts, items, partners, and
// cash, bank and accounting vouchers, from a CSV file (UTF-8, byte-order mark
// optional, "," or ";" between fields as its header line writes them) or an
// XLSX/XLSM workbook (its visible sheet).
//
// The first row of a file is its header and is never imported; rows are
// numbered as in the file, the header being row 1. A row without cells or
// whose first cell is blank is skipped, neither counted nor reported. Every
// other row is tried on its own: a row that fails is reported with its number
// and the reason, and the import goes on. Columns are taken by position.
//
// Catalogues: a row inserts a new code or updates the entry of that code
// through the catalogue units. An optional cell left empty takes the
// column's default on a new entry and keeps the stored value on an existing
// one. All rows of one file are written in one transaction, each row in a
// savepoint of its own, so a failed row leaves nothing.
//
// Vouchers: each row is one journal line; rows of one type, number and date
// make one voucher, posted through voucher_approval::submit_or_post. A
// voucher is posted only when every row of it (same type and number) was
// read and accepted; the types PT, PC, PKT, BC and BN alone are taken; a type
// and number the books already hold is refused. Two optional columns say
// what a line records of its invoice, as the accounting voucher form's grid
// does (voucher_entry::record_rate): its rate or mark (0, 5, 8, 10, "10%",
// KCT, KKKNT) and, on a VAT line, the goods value in whole đồng; a cell that
// does not read exactly fails its row, naming the cell. A voucher whose rows
// leave both empty is read from its lines, as the books read one typed
// without them. Three more optional columns hold the voucher's invoice, as
// the forms take it: serial, number and date (the date only with a number,
// read as the voucher date is); the rows of one voucher that fill them name
// one invoice. A voucher without them is listed without an invoice number.

#include "core/date_order.h"
#include "core/date_utils.h"
#include "core/db.h"
#include "core/xlsx_reader.h"

#include <QString>
#include <QStringList>

#include <limits>
#include <optional>
#include <vector>

namespace import_excel {

// One failure: the file row's number ("5"), or for a voucher refused as a
// whole its voucher number; and the reason.
struct ImportRowError {
    QString row_no;
    QString msg;
};

struct ImportResult {
    int success = 0;  // catalogue rows written; vouchers posted
    std::vector<ImportRowError> errors;
    // Of vouchers posted, by their number: what the forms would have asked
    // before saving them (an invoice whose input VAT stands in the books
    // already, a VAT line whose rate does not give its VAT), in posting order.
    std::vector<ImportRowError> warnings;
    int hidden_rows = 0;  // rows of the workbook hidden from its user, left out
    // Vouchers: in which order the file's dates with slashes were read, and
    // why ("... tháng/ngày/năm, như dòng 5 (6/15/2025)"); empty when the file
    // has none that reads two ways.
    QString date_order;
};

// One data row: the cells of it that hold something, by column. A workbook
// row is as wide as the sheet's used range, a CSV row as its record; a cell
// within `width` that `cells` lacks is empty.
struct SheetRow {
    xlsx_reader::Row cells;  // its index: the row's place in the file, from 0
    int width = 0;

    // The row's number in the file, the header being row 1.
    int number() const { return cells.index + 1; }

    // The cell at `column` (from 0); empty past the end of `cells`. A row
    // narrower than that refuses (the cell access failure of a short row).
    const xlsx_reader::Cell& at(int column) const;
    // The text of the cell at `column`, trimmed, or no value for a row that
    // has no such cell.
    std::optional<QString> text_at(int column) const;
};

// The text of a cell, trimmed: a text as it is; a whole number in digits
// ("156"); any other number as its shortest exact text with ".0" on whole
// values ("1500.5", "1500.0"); a date-time "yyyy-MM-dd hh:mm:ss"; a boolean
// "TRUE" or "FALSE"; an error value its text.
QString cell_text(const xlsx_reader::Cell& cell);

// The data rows of the file, the header row left out (an empty list for a
// file without rows). A workbook gives only the rows its visible sheet
// holds, its hidden rows left out and counted in `hidden_rows`; a CSV file
// every record. A cell of the first `columns` (those an import reads) longer
// than outside_text::MAX_TEXT, or one of a data row that the user does not
// see as it is read (xlsx_reader::unseen: a hidden column, a format showing
// nothing, a formula's stale cached value), refuses the file, naming its
// row; what the columns after them hold is not looked at. RefusalError
// "Chỉ hỗ trợ file .xlsx hoặc .csv." for another extension; the reader's
// refusal for a file that cannot be read.
std::vector<SheetRow> _read_rows(const QString& file_path, int* hidden_rows = nullptr,
                                 int columns = std::numeric_limits<int>::max());

// The rows of a file and the hidden rows left out: the reading of the
// imports below without their writing (no database), so that a screen may
// run it off the GUI thread; the columns read are those of the template of
// `kind` ("accounts", "items", "partners", "vouchers").
struct FileRows {
    std::vector<SheetRow> rows;
    int hidden_rows = 0;
};
FileRows read_file_rows(const QString& file_path, const QString& kind);

ImportResult import_accounts(db::Connection& conn, const QString& file_path);
ImportResult import_items(db::Connection& conn, const QString& file_path);
ImportResult import_partners(db::Connection& conn, const QString& file_path);
ImportResult import_accounts(db::Connection& conn, const FileRows& file);
ImportResult import_items(db::Connection& conn, const FileRows& file);
ImportResult import_partners(db::Connection& conn, const FileRows& file);

// ---------------------------------------------------------------- dates with slashes

using date_utils::SlashOrder;
using DateOrderReading = date_order::Reading;
using date_order::listed_rows;
using date_order::order_name;
inline constexpr int MAX_LISTED_DATES = date_order::MAX_LISTED;

// What the voucher rows' dates written with slashes (the voucher's and its
// invoice's, written by the same spreadsheet) say of their order
// (core/date_order.h); RefusalError naming a row of each when the file
// mixes the two orders.
DateOrderReading read_date_order(const FileRows& file);

// The voucher types a file may bring.
inline const QStringList VOUCHER_TYPES = {QStringLiteral("PT"), QStringLiteral("PC"), QStringLiteral("PKT"),
                                          QStringLiteral("BC"), QStringLiteral("BN")};

// Posts the vouchers of the file, each in its own transaction, `created_by`
// as their author. The errors list the failed rows first, in file order,
// then the vouchers not posted, in posting order. A posting that fails
// otherwise than by a refusal stops the import with a RefusalError naming
// the voucher, the failure and how many vouchers were posted before it.
// Dates with slashes are read in the file's order (read_date_order); a
// file that does not tell it is read in `order` when the caller gives one
// (the user confirmed it), and refused naming its rows otherwise, before
// anything is posted.
ImportResult import_vouchers(db::Connection& conn, const QString& file_path,
                             const std::optional<QString>& created_by = std::nullopt,
                             std::optional<SlashOrder> order = std::nullopt);
ImportResult import_vouchers(db::Connection& conn, const FileRows& file,
                             const std::optional<QString>& created_by = std::nullopt,
                             std::optional<SlashOrder> order = std::nullopt);

// The header row of the template of `kind` ("accounts", "items",
// "partners", "vouchers"); RefusalError for another kind.
QStringList template_header(const QString& kind);
// Writes the template of `kind` (the header row alone) to `file_path`,
// replacing it: a workbook whose code columns (codes, accounts, tax codes,
// voucher numbers) are formatted as text, so that a code typed there keeps
// its leading zeros; a CSV file, as the program writes CSV, when the path
// ends with ".csv". Nothing is written for an unknown kind, nor for a
// session of another role than the administrator (RefusalError
// session::NO_RIGHT_MESSAGE), whose screen it serves.
void export_template(const QString& file_path, const QString& kind);

}  // namespace import_excel
