// A posted sales invoice as the e-invoice publication sends it.
#include "einvoice/sales_einvoice.h"

#include "core/errors.h"
#include "core/vat_invoices.h"
#include "trading/posted_lines.h"

#include <QHash>

namespace sales_einvoice {

// Prepares the parts of an e-invoice request that come from the database and keeps the voucher's
// publication status around that request. Line amounts come from posted_lines and are checked
// against the journal's own line counts before anything is built from them; rates come from the
// stock moves, with the VAT register as fallback. Each status change runs in its own transaction,
// so undoing one relies on the caller keeping what mark_sending returned and handing it to
// restore_status.
std::optional<db::Row> read_voucher(db::Connection& conn, qint64 voucher_id) {
    return db::query_one(conn, QStringLiteral("SELECT * FROM vouchers WHERE id = ?"), {voucher_id});
}

bool was_published(const db::Row& voucher) {
    const QString status = voucher.text(QStringLiteral("einvoice_status"));
    return status == QLatin1String(STATUS_SENT) || status == QLatin1String(STATUS_SENDING);
}

namespace {

// The rate of the unmarked goods of a sale whose issues were stored before
// they kept their rates: the one rate the register holds for its goods
// beside the marks; no value when it holds several, an unknown one or none.
std::optional<double> registered_rate(db::Connection& conn, qint64 voucher_id) {
    // DISTINCT folds repeated rates: register rows of 10, 10 and a mark leave the single row 10,
    // while 8 and 10 leave two rows and so no answer.
    const std::vector<db::Row> rates =
        db::query(conn,
                  QStringLiteral("SELECT DISTINCT rate FROM vat_invoices WHERE voucher_id = ? AND side = 'output' "
                                 "AND kind = 'invoice' AND rate NOT IN (?, ?)"),
                  {voucher_id, vat_invoices::NOT_TAXED, vat_invoices::NOT_DECLARED});
    // An empty rate is turned away before it is read as a number, which keeps it apart from a
    // recorded rate of 0.
    if (rates.size() != 1 || rates.front().text(QStringLiteral("rate")).isEmpty()) return std::nullopt;
    return rates.front().real(QStringLiteral("rate"));
}

}  // namespace

std::vector<viettel_einvoice::EInvoiceLine> invoice_lines(db::Connection& conn, qint64 voucher_id) {
    std::vector<viettel_einvoice::EInvoiceLine> out;
    const std::vector<posted_lines::Line> posted = posted_lines::read(conn, voucher_id);
    // Returning here also means the item query below has at least one id in its IN list.
    if (posted.empty()) return out;

    // Every revenue and VAT line of the voucher must be one move's.
    const db::Row counts = *db::query_one(
        conn,
        QStringLiteral("SELECT COALESCE(SUM(credit_account = '511'), 0) AS revenue, "
                       "COALESCE(SUM(credit_account = '3331'), 0) AS vat FROM journal_lines WHERE voucher_id = ?"),
        {voucher_id});
    // A move without VAT adds nothing to the VAT count, so an untaxed line needs no 3331 line to
    // match.
    qint64 paired_revenue = 0, paired_vat = 0;
    for (const posted_lines::Line& line : posted) {
        paired_revenue += line.has_goods ? 1 : 0;
        paired_vat += line.vat != 0 ? 1 : 0;
    }
    // Counts are compared, not sums. Three moves with revenue, two of them taxed, need exactly
    // three 511 credits and two 3331 credits; a fourth 511 line gives 3 against 4 and refuses the
    // whole invoice.
    if (paired_revenue != counts.integer(QStringLiteral("revenue")) ||
        paired_vat != counts.integer(QStringLiteral("vat")))
        throw RefusalError(
            QStringLiteral("Không ghép được các dòng doanh thu, thuế GTGT với các dòng hàng của hóa đơn này (%1 dòng "
                           "hàng, %2 dòng doanh thu, %3 dòng thuế GTGT): định khoản của hóa đơn đã bị sửa khác với "
                           "lúc lập. Hãy kiểm tra lại hóa đơn trước khi phát hành.")
                .arg(posted.size())
                .arg(counts.integer(QStringLiteral("revenue")))
                .arg(counts.integer(QStringLiteral("vat"))));

    QHash<qint64, db::Row> items;
    db::Params params;
    QList<qint64> ids;
    // An item sold on two lines is listed twice, which is harmless: IN still returns its row once.
    for (const posted_lines::Line& line : posted) ids << line.move.integer(QStringLiteral("item_id"));
    for (const db::Row& item : db::query(conn,
                                         QStringLiteral("SELECT id, code, name, unit FROM items WHERE id IN (%1)")
                                             .arg(db::placeholders(ids, params)),
                                         params))
        items.insert(item.integer(QStringLiteral("id")), item);

    // The outer optional tells whether the register was read, the inner one whether it gave a
    // single rate; later lines without a rate reuse the first answer.
    std::optional<std::optional<double>> registered;  // read once, where a line needs it
    for (const posted_lines::Line& line : posted) {
        // An id with no items row yields an empty Row, so the line keeps its amounts and goes out
        // with empty texts.
        const db::Row item = items.value(line.move.integer(QStringLiteral("item_id")));
        viettel_einvoice::EInvoiceLine e;
        e.item_code = item.size() ? item.text(QStringLiteral("code")) : QString();
        e.item_name = item.size() ? item.text(QStringLiteral("name")) : QString();
        e.unit_name = item.size() ? item.text(QStringLiteral("unit")) : QString();
        e.quantity = line.move.real(QStringLiteral("quantity"));
        e.amount_before_tax = line.goods;
        e.vat_amount = line.vat;
        e.amount_after_tax = line.goods + line.vat;
        // The price is not rounded: 100 over a quantity of 3 gives 33.33…, so price times quantity
        // may differ slightly from the line amount.
        e.unit_price = e.quantity != 0 ? line.goods / e.quantity : 0;
        // The rate or mark the sale recorded for the line, never one
        // guessed from its amounts.
        e.vat_mark = line.move.text(QStringLiteral("vat_mark"));
        // A mark wins over any stored rate. The 0 is only a filler for the known marks, since
        // viettel_einvoice::tax_percentage looks at the mark first.
        if (!e.vat_mark.isEmpty()) {
            e.vat_rate = 0;
        } else if (!line.move.is_null(QStringLiteral("vat_rate"))) {
            // Testing for null, not for 0, keeps a recorded zero rate from falling back to the
            // register.
            e.vat_rate = line.move.real(QStringLiteral("vat_rate"));
        } else {
            if (!registered) registered = registered_rate(conn, voucher_id);
            if (!*registered)
                throw RefusalError(QStringLiteral(
                    "Hóa đơn này được lập trước khi phần mềm ghi thuế suất của từng dòng hàng, và sổ hóa đơn GTGT "
                    "của nó không cho biết dòng nào chịu thuế suất nào. Hãy mở hóa đơn để sửa, kiểm tra thuế suất "
                    "từng dòng, lưu lại rồi phát hành."));
            e.vat_rate = **registered;
        }
        out.push_back(e);
    }
    return out;
}

viettel_einvoice::CustomerInfo buyer(db::Connection& conn, std::optional<qint64> partner_id) {
    viettel_einvoice::CustomerInfo customer;
    // No partner and a missing partner both return the untouched CustomerInfo, so the caller
    // cannot tell them apart.
    if (!partner_id) return customer;
    const auto partner =
        db::query_one(conn, QStringLiteral("SELECT name, tax_code, address FROM partners WHERE id = ?"), {*partner_id});
    if (!partner) return customer;
    customer.name = partner->text(QStringLiteral("name"));
    customer.tax_code = partner->text(QStringLiteral("tax_code"));
    customer.address = partner->text(QStringLiteral("address"));
    return customer;
}

std::optional<QString> mark_sending(db::Connection& conn, qint64 voucher_id) {
    return db::in_transaction(conn, [&] {
        const std::optional<db::Row> row = read_voucher(conn, voucher_id);
        // Without this check the UPDATE would match no row and pass silently, and the publication
        // would go on for a deleted voucher.
        if (!row) throw RefusalError(QStringLiteral("Chứng từ không còn tồn tại (có thể đã bị xóa)."));
        db::exec(conn, QStringLiteral("UPDATE vouchers SET einvoice_status = ? WHERE id = ?"),
                 {QString::fromLatin1(STATUS_SENDING), voucher_id});
        // The row was read before the UPDATE, so it still holds the replaced status; reading and
        // writing in one transaction ties the two together.
        return row->opt_text(QStringLiteral("einvoice_status"));
    });
}

// Overwrites whatever status is stored, without comparing it first; a voucher deleted meanwhile
// matches no row and raises no refusal here, unlike in mark_sending.
void restore_status(db::Connection& conn, qint64 voucher_id, const std::optional<QString>& status) {
    db::in_transaction(conn, [&] {
        db::exec(conn, QStringLiteral("UPDATE vouchers SET einvoice_status = ? WHERE id = ?"),
                 {db::opt_value(status), voucher_id});
    });
}

}  // namespace sales_einvoice
