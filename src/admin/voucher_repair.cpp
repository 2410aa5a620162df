/*
 * Corrects the invoice serial and the supplier of posted purchase receipts from the invoices' XML
 * files. Each invoice is matched to a receipt by number and amount, and only a single match
 * outside the locked period is compared further. A real run writes the differences to the receipt
 * and its fee vouchers together with an audit entry, in one transaction per invoice. A dry run
 * makes the same match and reports differences without writing.
 */
#include "admin/voucher_repair.h"

#include "catalogs/partners.h"
#include "core/db_numbering.h"
#include "einvoice/einvoice_reconcile.h"

#include <cmath>

namespace voucher_repair {

std::vector<CandidateReceipt> _candidate_vouchers(db::Connection& conn, const std::optional<QString>& invoice_no,
                                                  double total) {
    // The query below dereferences the number, so an invoice without one must leave here; it ends
    // as not found.
    if (!invoice_no) return {};
    std::vector<CandidateReceipt> candidates;
    // Served by the index on LTRIM(invoice_no, '0'); a receipt without lines
    // totals 0.
    db::query_each(
        conn,
        QStringLiteral("SELECT v.id, v.voucher_no, v.voucher_date, v.partner_id, v.invoice_serial, "
                       "TOTAL(jl.amount) AS total FROM vouchers v "
                       "LEFT JOIN journal_lines jl ON jl.voucher_id = v.id "
                       "WHERE v.voucher_type = 'PNM' AND LTRIM(v.invoice_no, '0') = LTRIM(?, '0') "
                       "GROUP BY v.id ORDER BY v.id"),
        {*invoice_no}, [&](const db::Row& r) {
            // Leading zeros are ignored on both sides, so "0000123" finds a receipt entered as
            // "123". The number alone does not identify a receipt, as different sellers may use
            // the same one; the amount narrows the choice.
            const double receipt_total = r.real(QStringLiteral("total"));
            // The totals are floating-point sums, so they are compared within a tolerance; a
            // difference of exactly that size still matches.
            if (std::abs(receipt_total - total) > AMOUNT_TOLERANCE) return;
            candidates.push_back({r.integer(QStringLiteral("id")), r.text(QStringLiteral("voucher_no")),
                                  r.text(QStringLiteral("voucher_date")), r.opt_integer(QStringLiteral("partner_id")),
                                  r.opt_text(QStringLiteral("invoice_serial")), receipt_total});
        });
    return candidates;
}

// Partners of another type with the same tax code are passed over, and among several suppliers the
// lowest id wins, so repeated runs choose the same one.
std::optional<qint64> _find_supplier(db::Connection& conn, const QString& tax_code) {
    const QVariant id = db::scalar(conn,
                                   QStringLiteral("SELECT id FROM partners WHERE tax_code = ? "
                                                  "AND partner_type = 'supplier' ORDER BY id LIMIT 1"),
                                   {partners::canonical_tax_code(tax_code)});
    if (id.isNull()) return std::nullopt;
    return id.toLongLong();
}

// Looks by tax code first, then for a supplier whose partner code is the tax code, and inserts a
// new one last. The insert needs the caller's transaction to be undone if the repair goes no
// further.
qint64 _find_or_create_supplier(db::Connection& conn, const QString& tax_code, const QString& name,
                                const QString& address) {
    if (const auto id = _find_supplier(conn, tax_code)) return *id;
    const auto holder =
        db::query_one(conn, QStringLiteral("SELECT id, partner_type FROM partners WHERE code = ?"), {tax_code});
    if (holder && holder->text(QStringLiteral("partner_type")) == QLatin1String("supplier"))
        return holder->integer(QStringLiteral("id"));
    // A customer or other partner keeps its code: the seller becomes a
    // supplier of its own under the next free supplier code.
    partners::Partner supplier;
    // The tax code doubles as the partner code when no partner holds it, which is what the lookup
    // by code above relies on.
    supplier.code = holder ? partners::suggest_code(conn, QStringLiteral("supplier")) : tax_code;
    supplier.name = name.isEmpty() ? tax_code : name;
    supplier.partner_type = QStringLiteral("supplier");
    supplier.address = address;
    supplier.tax_code = tax_code;
    return partners::insert_partner(conn, supplier);
}

namespace {

// Handles one invoice; the early returns leave `changes` empty and write nothing. For an invoice
// of 1,100,000 that includes 100,000 of fees, the receipt sought totals 1,000,000.
ReceiptRepairResult repair_one(db::Connection& conn, const einvoice_reconcile::InvoiceListRow& row, bool dry_run) {
    ReceiptRepairResult result;
    result.file = row._file_path.value_or(QString());
    result.invoice_no = row.invoice_no;

    // A receipt books the goods and VAT; the fees go on a voucher beside it.
    const std::vector<CandidateReceipt> candidates =
        _candidate_vouchers(conn, row.invoice_no, row.total_amount - row.fee_amount);
    if (candidates.empty()) {
        result.status = QString::fromLatin1(STATUS_NOT_FOUND);
        return result;
    }
    // No choice is made between several matches: their numbers are listed together so that the
    // user can decide.
    if (candidates.size() > 1) {
        QStringList numbers;
        for (const CandidateReceipt& c : candidates) numbers << c.voucher_no;
        result.voucher_no = numbers.join(QStringLiteral(", "));
        result.status = QString::fromLatin1(STATUS_AMBIGUOUS);
        return result;
    }
    const CandidateReceipt& receipt = candidates.front();
    result.voucher_no = receipt.voucher_no;
    // Tested before the transaction and the supplier step, so a locked receipt never causes a new
    // partner.
    if (db::is_date_locked(conn, receipt.voucher_date)) {
        result.status = QString::fromLatin1(STATUS_LOCKED);
        return result;
    }

    // A missing serial is treated as empty. An invoice without one changes nothing: the update
    // then writes the receipt's own serial back.
    const QString invoice_serial = row.invoice_serial.value_or(QString());
    const QString receipt_serial = receipt.invoice_serial.value_or(QString());
    if (!invoice_serial.isEmpty() && invoice_serial != receipt_serial)
        result.changes << QStringLiteral("Ký hiệu: %1 → %2")
                              .arg(receipt_serial.isEmpty() ? QStringLiteral("(trống)") : receipt_serial,
                                   invoice_serial);

    // Starts as the receipt's own partner, so that an invoice without a tax code, or a dry run
    // that finds no supplier, leaves it in place.
    std::optional<qint64> partner = receipt.partner_id;
    const QString tax_code = row.seller_tax_code.value_or(QString());
    std::optional<db::Tx> tx;  // a real run only: a dry run takes no write lock
    // Opened before the supplier step, so that a new supplier and the receipt pointing to it are
    // kept or undone together.
    if (!dry_run) tx.emplace(conn);
    if (!tax_code.isEmpty()) {
        const std::optional<qint64> wanted = dry_run
                                                 ? _find_supplier(conn, tax_code)
                                                 : std::optional<qint64>(_find_or_create_supplier(
                                                       conn, tax_code, row.seller_name.value_or(QString()), QString()));
        if (wanted != receipt.partner_id) {
            result.changes
                << QStringLiteral("Nhà cung cấp → %1 (MST %2)").arg(row.seller_name.value_or(QString()), tax_code);
            if (wanted) partner = wanted;
        }
    }
    // In a dry run the "fixed" status means that differences were found, not that they were
    // written.
    result.status = QString::fromLatin1(result.changes.isEmpty() ? STATUS_OK : STATUS_FIXED);
    if (dry_run || result.changes.isEmpty()) return result;  // a supplier made for nothing goes with the guard

    // The vouchers of the invoice's fees beside the receipt follow it.
    db::exec(conn,
             QStringLiteral("UPDATE vouchers SET invoice_serial = ?1, partner_id = ?2 WHERE id = ?3 OR "
                            "fee_of_voucher_id = ?3"),
             {invoice_serial.isEmpty() ? db::opt_value(receipt.invoice_serial) : QVariant(invoice_serial),
              partner ? QVariant(*partner) : QVariant(), receipt.id});
    // Written in the same transaction as the update, so neither is kept without the other.
    db::exec(
        conn,
        QStringLiteral("INSERT INTO audit_log (action, table_name, record_id, summary, username) "
                       "VALUES (?, 'vouchers', ?, ?, (SELECT value FROM settings WHERE key = 'current_username'))"),
        {QString::fromLatin1(AUDIT_ACTION), receipt.id,
         QStringLiteral("Sửa phiếu nhập %1 theo hóa đơn %2: %3")
             .arg(receipt.voucher_no, row.invoice_no.value_or(QString()), result.changes.join(QStringLiteral("; ")))});
    // The guard is present here because a dry run has already returned.
    tx->commit();
    return result;
}

}  // namespace

std::vector<ReceiptRepairResult> repair_purchase_vouchers_from_xml(db::Connection& conn, const QStringList& xml_paths,
                                                                   bool dry_run) {
    // Every file is read before the first receipt is looked at.
    const std::vector<einvoice_reconcile::InvoiceListRow> rows =
        einvoice_reconcile::build_rows_from_xml_files(xml_paths);
    // Results follow the order of the rows. Each repair finishes before the next starts, and an
    // exception from one ends the run without returning the results gathered so far.
    std::vector<ReceiptRepairResult> results;
    results.reserve(rows.size());
    for (const auto& row : rows) results.push_back(repair_one(conn, row, dry_run));
    return results;
}

}  // namespace voucher_repair
