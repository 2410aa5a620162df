#pragma once
// The repair of old purchase receipts from their e-invoice files.
//
// Receipts ("PNM") made by earlier versions of the batch import may carry the
// invoice's form number ("1") where its serial ("C26TKK") belongs, and the
// supplier of the previous file of the batch. The repair reads the invoice
// files again, finds for each invoice the one receipt that records it (the
// same invoice number, leading zeros ignored, and a total within
// AMOUNT_TOLERANCE), and sets that receipt's serial from the invoice and its
// supplier from the seller's tax code. Nothing else of the receipt changes:
// amounts, lines, stock moves, number, date and description stay. A receipt
// in the locked period, or an invoice matching several receipts, is never
// written. A dry run reports what would change and writes nothing.
//
// A real run handles each invoice as one unit (db::Tx): the supplier it may
// create, the receipt's two columns and an audit_log row naming the changes
// and the user, committed before the next invoice; so a later invoice of the
// same seller finds the supplier made for an earlier one.

#include "core/db.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace voucher_repair {

// The largest difference, in đồng, between a receipt's total and the
// invoice's that still counts as the same amount (inclusive).
inline constexpr double AMOUNT_TOLERANCE = 5;

// The audit_log action of a repaired receipt.
inline constexpr const char* AUDIT_ACTION = "UPDATE";

// The five outcomes.
inline constexpr const char* STATUS_NOT_FOUND = "not_found";
inline constexpr const char* STATUS_AMBIGUOUS = "ambiguous";
inline constexpr const char* STATUS_LOCKED = "locked";
inline constexpr const char* STATUS_OK = "ok";
inline constexpr const char* STATUS_FIXED = "fixed";

struct CandidateReceipt {
    qint64 id = 0;
    QString voucher_no;
    QString voucher_date;
    std::optional<qint64> partner_id;
    std::optional<QString> invoice_serial;
    double total = 0;  // all the receipt's journal amounts; 0 without lines
};

// The outcome for one readable invoice file.
struct ReceiptRepairResult {
    QString file;                       // the path as given
    std::optional<QString> invoice_no;  // as read from the file
    std::optional<QString> voucher_no;  // the receipt; "ambiguous": the candidates' numbers, ", "-joined
    QStringList changes;                // "fixed" only: the serial's text, then the supplier's
    QString status;
};

// One result per invoice file that could be read, in the order of
// `xml_paths` (any file the e-invoice reader takes: XML, ZIP, PDF). An
// unreadable file gives no result. A database error ends the run; invoices
// handled before it stay repaired.
std::vector<ReceiptRepairResult> repair_purchase_vouchers_from_xml(db::Connection& conn, const QStringList& xml_paths,
                                                                   bool dry_run = false);

// The receipts whose invoice number equals `invoice_no` once leading zeros
// are dropped on both sides and whose total lies within AMOUNT_TOLERANCE of
// `total`, in id order. No invoice number matches nothing.
std::vector<CandidateReceipt> _candidate_vouchers(db::Connection& conn, const std::optional<QString>& invoice_no,
                                                  double total);

// The first supplier (lowest id) with this tax code; no value when none.
std::optional<qint64> _find_supplier(db::Connection& conn, const QString& tax_code);

// _find_supplier, else the supplier whose code is the tax code, else a new
// supplier (tax code and name; the tax code for an empty name) under the tax
// code as its code, or under the next free supplier code when a partner of
// another type holds that code. Joins the caller's transaction.
qint64 _find_or_create_supplier(db::Connection& conn, const QString& tax_code, const QString& name,
                                const QString& address);

}  // namespace voucher_repair
