// Sales invoices read back for the sales invoice screens.
#include "trading/sales_invoices.h"

#include "core/db_voucher_delete.h"
#include "trading/posted_lines.h"

namespace sales_invoices {

std::optional<LoadedInvoice> load(db::Connection& conn, qint64 voucher_id) {
    auto voucher = db::query_one(conn, QStringLiteral("SELECT * FROM vouchers WHERE id=?"), {voucher_id});
    if (!voucher) return std::nullopt;
    // An unknown id has already returned no value, so this refusal concerns an existing voucher,
    // and it comes before the lines are read.
    db::check_einvoice_not_sent(conn, voucher_id);

    LoadedInvoice invoice{*voucher, {}};
    for (const posted_lines::Line& posted : posted_lines::read(conn, voucher_id)) {
        const db::Row& move = posted.move;
        LoadedLine line{move.integer(QStringLiteral("item_id")),
                        move.opt_integer(QStringLiteral("warehouse_id")),
                        move.real(QStringLiteral("quantity")),
                        move.text(QStringLiteral("lot_no")),
                        0,
                        0,
                        move.opt_text(QStringLiteral("vat_mark"))};
        // A move of quantity 0 would divide by zero, so it keeps price 0 and rate 0. Otherwise
        // goods of 1,000,000 over a quantity of 4 give a unit price of 250,000.
        if (line.quantity != 0) {
            line.unit_price = posted.goods / line.quantity;
            // The rate the sale recorded; a sale of before, from its amounts.
            line.vat_rate = move.is_null(QStringLiteral("vat_rate")) ? posted_lines::vat_rate(posted.goods, posted.vat)
                                                                     : move.real(QStringLiteral("vat_rate"));
        }
        invoice.lines.push_back(line);
    }
    return invoice;
}

qint64 replace(db::Connection& conn, qint64 voucher_id, const std::vector<trading_vouchers::TradingLine>& lines,
               std::optional<qint64> partner_id, const QString& date, const std::optional<QString>& description,
               const trading_vouchers::SalesHeader& header) {
    // Both callbacks capture the arguments by reference, so they must run before this call
    // returns. Passing voucher_id to the stock test leaves the old issues out; otherwise the old
    // and the corrected quantities would both count against the stock.
    return trading_vouchers::replace_posted(
        conn, voucher_id, [&] { trading_vouchers::check_sales_stock(conn, lines, date, voucher_id); },
        [&](const QString& voucher_no) {
            // The number comes from replace_posted, which is why replace takes none itself. The
            // account has to be written out here because header follows it in the parameter list.
            return trading_vouchers::sales_invoice_multi(conn, lines, partner_id, date, voucher_no, description,
                                                         QStringLiteral("131"), header);
        });
}

}  // namespace sales_invoices
