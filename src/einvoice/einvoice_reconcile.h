#pragma once
// The tax authority's record of e-invoices against the books.
//
// A list of invoices comes either from the portal's "Danh sách hóa đơn"
// workbook (list rows: fixed columns below the row whose column A reads
// "STT") or from e-invoice files on disk (file rows, which also carry the
// invoice's lines and the file's path). Each invoice is then matched with the
// purchase receipts ("PNM") or the sales invoices ("HDBH") booked for it: the
// same invoice number once leading zeros are dropped, the same serial and the
// partner's tax code; the booked total against the invoice's total within one
// đồng. A sold invoice the books lack can be booked as a sales invoice.
//
// The readers touch no database; the matching only reads it, with one grouped
// query per call whatever the number of rows.

#include "core/db.h"
#include "core/errors.h"
#include "core/xlsx_reader.h"
#include "einvoice/einvoice_import.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <utility>
#include <vector>

namespace einvoice_reconcile {

// Positions of the portal's list, counted from column A = 0.
inline constexpr int COL_SERIAL = 2;
inline constexpr int COL_INVOICE_NO = 3;
inline constexpr int COL_INVOICE_DATE = 4;
inline constexpr int COL_SELLER_TAX_CODE = 5;
inline constexpr int COL_SELLER_NAME = 6;
inline constexpr int COL_BUYER_TAX_CODE = 7;
inline constexpr int COL_BUYER_NAME = 8;
inline constexpr int COL_AMOUNT_BEFORE_TAX = 10;
inline constexpr int COL_VAT_AMOUNT = 11;
inline constexpr int COL_TOTAL_AMOUNT = 14;
inline constexpr int COL_STATUS = 17;
// The largest difference between a listed total and a booked one that still
// matches (1 đồng either way).
inline constexpr int AMOUNT_TOLERANCE = 1;
// Day/month/year, tested against the whole trimmed text.
inline constexpr const char* VN_DATE_RE = "^(\\d{1,2})/(\\d{1,2})/(\\d{4})$";

// The workbook cannot be read as the portal's list.
PALVERO_REFUSAL_TYPE(ReconcileParseError);
// A sold invoice cannot be booked on its own.
PALVERO_REFUSAL_TYPE(AutoCreateVoucherError);

// One invoice of a list. Texts are trimmed or absent, never empty; amounts
// are as the list or the lines state them, unrounded.
struct InvoiceListRow {
    std::optional<QString> invoice_no;  // leading zeros kept
    std::optional<QString> invoice_serial;
    std::optional<QString> invoice_date;  // as a rule yyyy-MM-dd
    std::optional<QString> seller_tax_code;
    std::optional<QString> seller_name;
    std::optional<QString> buyer_tax_code;
    std::optional<QString> buyer_name;
    std::optional<QString> buyer_address;  // file rows only
    double amount_before_tax = 0;
    double vat_amount = 0;
    double total_amount = 0;
    // File rows: what of total_amount the invoice's fees are.
    double fee_amount = 0;
    // A list row: the portal's status text of the invoice; after matching:
    // "matched", "mismatch" or "missing".
    std::optional<QString> status;

    // Set by the matching: the voucher found, its total and that total
    // minus total_amount. No value when no voucher was found.
    std::optional<QString> voucher_no;
    std::optional<qint64> voucher_id;
    std::optional<double> voucher_total;
    std::optional<double> diff;

    // File rows only: the invoice's lines, its rate groups (the VAT it
    // states) and the path as it was given.
    std::optional<std::vector<einvoice_import::ParsedInvoiceLine>> _lines;
    std::optional<std::vector<einvoice_import::TaxSummaryEntry>> _tax_summary;
    std::optional<QString> _file_path;

    bool operator==(const InvoiceListRow&) const = default;
};

// ---------------------------------------------------------------- reading lists

// The rows of the workbook's visible sheet (xlsx_reader::Workbook::
// visible_sheet) below the "STT" header row, in sheet order; at least one.
// Hidden rows are left out, and counted in `hidden_rows` when it is given.
// ReconcileParseError when the file is no workbook, has no header row or no
// invoice below it.
std::vector<InvoiceListRow> parse_invoice_list_excel(const QString& file_path, int* hidden_rows = nullptr);

// One row per readable e-invoice file (XML, ZIP, PDF), in the given order;
// an unreadable file gives no row and no error. The amounts are what the
// invoice states and its booking books: the sum of its lines' amounts (a
// trade discount line's taken off) and the VAT its rate groups state
// (einvoice_booking::invoice_vat: without groups, each line at its rate).
std::vector<InvoiceListRow> build_rows_from_xml_files(const QStringList& file_paths);
// The row of one invoice read from `file_path`, as build_rows_from_xml_files
// makes it.
InvoiceListRow row_of_invoice(const einvoice_import::ParsedInvoice& inv, const QString& file_path);

// A cell as text: trimmed, no value when empty; a whole number without a
// decimal point.
std::optional<QString> _norm_text(const xlsx_reader::Cell& value);
// A cell as a date: a date cell as yyyy-MM-dd, a text d/M/yyyy turned into
// yyyy-MM-dd (no calendar check), any other text unchanged.
std::optional<QString> _norm_date(const xlsx_reader::Cell& value);
// A cell as an amount: a number, or a text that is a plain decimal number
// ("950.5", " -500 "); anything else 0.
double _norm_amount(const xlsx_reader::Cell& value);

// ---------------------------------------------------------------- matching

// One result per row, in order: a copy of the row with status, voucher_no,
// voucher_id, voucher_total and diff set. The purchase receipt's total is
// all its journal amounts; the sales invoice's its revenue and output VAT
// (the lines crediting 511, 5111, 5112, 5113 or 3331). Of several vouchers
// booked for one invoice the one of the lowest id is taken.
std::vector<InvoiceListRow> reconcile_purchase_invoices(db::Connection& conn,
                                                        const std::vector<InvoiceListRow>& list_rows);
std::vector<InvoiceListRow> reconcile_sold_invoices(db::Connection& conn, const std::vector<InvoiceListRow>& list_rows);

// ---------------------------------------------------------------- booking a sold invoice

// Books a file row of a sold invoice as a sales invoice "HDBH": each line
// whose name is an item's (case and surrounding blanks aside) becomes a goods
// line of the line's value, at that value ÷ quantity, with its share of the
// VAT its rate group states, as a purchase is booked
// (einvoice_booking::stated_lines); the others are skipped with a warning
// (the lines taken net of their trade discounts; a discount that finds no
// goods line of its rate is skipped with a warning);
// the customer is found by the buyer's tax code or created (committed at
// once, and kept whatever follows); the voucher is dated the invoice's date
// (today without one) and numbered at that moment. Returns the new voucher's
// id and the warnings. AutoCreateVoucherError, before anything is written,
// when the invoice charges fees beside its goods (the sale would leave them
// out), no line matches, the date is no real date, or the posting refuses.
// It does not look at the row's status: pass "missing" rows only.
std::pair<qint64, QStringList> auto_create_sold_voucher(db::Connection& conn, const InvoiceListRow& row);

struct SoldBooking {
    std::vector<qint64> voucher_ids;  // the sales invoices booked, in row order
    QStringList booked;               // for each, "<invoice number> (<voucher number>)"
    QStringList warnings;             // the lines they left out
    QStringList refused;              // one message per invoice left for manual entry
    // Stopped at the user's word: the numbers of the rows not reached, in
    // order (none looked at, none booked).
    QStringList not_reached;
};

// Books each of the rows that is "missing" from the books at its turn (so an
// invoice given twice is booked once) through auto_create_sold_voucher,
// collecting the refusals instead of stopping at them. Each invoice is
// committed on its own. With `stop`, looked at before each row: once it is
// true, the rows left are not reached (`not_reached`); what was booked
// stands, and booking the same rows again books only those still missing.
SoldBooking book_missing_sold_invoices(db::Connection& conn, const std::vector<InvoiceListRow>& rows,
                                       const std::atomic<bool>* stop = nullptr);

// The first item (lowest id) whose name, trimmed and lower-cased, is the
// trimmed, lower-cased `name`; no value for an empty name or no such item.
std::optional<db::Row> _match_item_by_name(db::Connection& conn, const std::optional<QString>& name);

// The first customer (lowest id) with exactly this non-empty tax code, else
// a new customer "KH<n>" named after the buyer (or its code), committed.
qint64 _find_or_create_customer(db::Connection& conn, const std::optional<QString>& buyer_name,
                                const std::optional<QString>& buyer_tax_code,
                                const std::optional<QString>& buyer_address);

}  // namespace einvoice_reconcile
