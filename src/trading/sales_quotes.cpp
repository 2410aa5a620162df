/*
 * Describes quotations to the shared store in trade_documents, which does the reading, writing and
 * status checks. The description carries the table names, the texts and two callbacks, one posting
 * the sales invoice and one throwing SalesQuoteError. convert_to_invoice passes it to
 * trade_documents::convert, and a quotation that reaches INVOICED can no longer be edited, moved
 * to another status or deleted there.
 */
#include "trading/sales_quotes.h"

namespace sales_quotes {

const std::vector<trade_documents::Status>& STATUSES() {
    // set_status accepts only codes from this list but enforces no sequence: a quotation may go
    // from "tu_choi" back to "moi", for example.
    static const std::vector<trade_documents::Status> statuses = {
        {QStringLiteral("moi"), QStringLiteral("Mới lập (chưa gửi)")},
        {QStringLiteral("da_gui"), QStringLiteral("Đã gửi báo giá")},
        {QStringLiteral("da_xac_nhan"), QStringLiteral("Khách đã đồng ý (đơn đặt hàng)")},
        {QStringLiteral("tu_choi"), QStringLiteral("Khách từ chối")},
        {INVOICED, QStringLiteral("Đã xuất hóa đơn bán hàng")},
    };
    return statuses;
}

const trade_documents::Kind& kind() {
    static const trade_documents::Kind k{
        "sales_quotes",
        "sales_quote_lines",
        "quote_id",
        QStringLiteral("BG"),
        STATUSES(),
        INVOICED,
        QStringLiteral("Báo giá/đơn hàng phải có ít nhất 1 dòng hàng hóa."),
        QStringLiteral("Không tìm thấy báo giá/đơn hàng #%1."),
        QStringLiteral("Đã xuất hóa đơn bán hàng cho chứng từ này, không thể sửa."),
        QStringLiteral("Đã xuất hóa đơn bán hàng cho chứng từ này, không thể đổi trạng thái."),
        QStringLiteral("Đã xuất hóa đơn bán hàng cho chứng từ này, không thể xóa."),
        QStringLiteral("Chứng từ này đã được xuất hóa đơn bán hàng trước đó."),
        QStringLiteral("Chứng từ không có dòng hàng hóa nào để xuất hóa đơn."),
        QStringLiteral("Xuất hóa đơn từ đơn hàng "),
        [](db::Connection& conn, const std::vector<trading_vouchers::TradingLine>& lines,
           std::optional<qint64> partner_id, const QString& date, const QString& voucher_no,
           const QString& description) {
            // The returned voucher id is what convert stores in converted_voucher_id. An exception
            // from the posting passes through convert before the quotation is marked.
            return trading_vouchers::sales_invoice_multi(conn, lines, partner_id, date, voucher_no, description);
        },
        [](const QString& message) { throw SalesQuoteError(message); },
    };
    return k;
}

}  // namespace sales_quotes
