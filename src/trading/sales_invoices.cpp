// Sales invoices read back for the sales invoice screens.
#include "trading/sales_invoices.h"

#include "core/db_voucher_delete.h"

#include <cmath>

namespace sales_invoices {

namespace {

// The revenue and VAT of one goods line, as the posting wrote them.
struct PostedAmounts {
    double revenue = 0;
    double vat = 0;
};

// The goods lines' amounts by their place in the posting: each revenue line
// opens a goods line, and the VAT line that follows it before the next
// revenue line is that goods line's VAT.
std::vector<PostedAmounts> posted_amounts(db::Connection& conn, qint64 voucher_id) {
    std::vector<PostedAmounts> out;
    bool vat_taken = true;
    for (const db::Row& row : db::query(conn,
                                        QStringLiteral("SELECT credit_account, amount FROM journal_lines "
                                                       "WHERE voucher_id=? AND credit_account IN ('511', '3331') "
                                                       "ORDER BY id"),
                                        {voucher_id})) {
        const double amount = row.real(QStringLiteral("amount"));
        if (row.text(QStringLiteral("credit_account")) == QLatin1String("511")) {
            out.push_back({amount, 0});
            vat_taken = false;
        } else if (!vat_taken) {
            out.back().vat = amount;
            vat_taken = true;
        }
    }
    return out;
}

}  // namespace

std::optional<LoadedInvoice> load(db::Connection& conn, qint64 voucher_id) {
    auto voucher = db::query_one(conn, QStringLiteral("SELECT * FROM vouchers WHERE id=?"), {voucher_id});
    if (!voucher) return std::nullopt;
    db::check_einvoice_not_sent(conn, voucher_id);

    LoadedInvoice invoice{*voucher, {}};
    for (const db::Row& move : db::query(conn,
                                         QStringLiteral("SELECT item_id, warehouse_id, quantity, lot_no "
                                                        "FROM inventory_moves WHERE voucher_id=? ORDER BY id"),
                                         {voucher_id})) {
        invoice.lines.push_back({move.integer(QStringLiteral("item_id")),
                                 move.opt_integer(QStringLiteral("warehouse_id")),
                                 move.real(QStringLiteral("quantity")), move.text(QStringLiteral("lot_no")), 0, 0});
    }

    const std::vector<PostedAmounts> amounts = posted_amounts(conn, voucher_id);
    if (amounts.size() != invoice.lines.size()) return invoice;
    for (size_t i = 0; i < amounts.size(); ++i) {
        LoadedLine& line = invoice.lines[i];
        const PostedAmounts& posted = amounts[i];
        if (line.quantity == 0) continue;
        line.unit_price = posted.revenue / line.quantity;
        if (posted.revenue != 0 && posted.vat != 0) line.vat_rate = std::nearbyint(posted.vat / posted.revenue * 100);
    }
    return invoice;
}

qint64 replace(db::Connection& conn, qint64 voucher_id, const std::vector<trading_vouchers::TradingLine>& lines,
               std::optional<qint64> partner_id, const QString& date, const std::optional<QString>& description,
               const trading_vouchers::SalesHeader& header) {
    return trading_vouchers::replace_posted(
        conn, voucher_id, [&] { trading_vouchers::check_sales_stock(conn, lines, date, voucher_id); },
        [&](const QString& voucher_no) {
            return trading_vouchers::sales_invoice_multi(conn, lines, partner_id, date, voucher_no, description,
                                                         QStringLiteral("131"), header);
        });
}

}  // namespace sales_invoices
