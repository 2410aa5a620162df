/*
 * Describes purchase orders to the shared store in trade_documents: tables, number prefix,
 * statuses, refusal texts and two callbacks. convert_to_purchase hands this description to
 * trade_documents::convert, which calls the posting callback inside its transaction and then
 * stores RECEIVED. From then on the store refuses edits, status changes, deletion and a second
 * conversion.
 */
#include "trading/purchase_orders.h"

namespace purchase_orders {

const std::vector<trade_documents::Status>& STATUSES() {
    static const std::vector<trade_documents::Status> statuses = {
        {QStringLiteral("moi"), QStringLiteral("Mới lập (chưa gửi)")},
        {QStringLiteral("da_gui"), QStringLiteral("Đã gửi nhà cung cấp")},
        {RECEIVED, QStringLiteral("Đã nhận hàng (đã nhập kho)")},
    };
    return statuses;
}

const trade_documents::Kind& kind() {
    // Entries match the members of Kind by position, and the neighbouring texts share one type, so
    // two swapped lines would still compile and show the wrong message. The default description
    // ends in a space because convert appends the order number directly.
    static const trade_documents::Kind k{
        "purchase_orders",
        "purchase_order_lines",
        "order_id",
        QStringLiteral("DH"),
        STATUSES(),
        RECEIVED,
        QStringLiteral("Đơn mua hàng phải có ít nhất 1 dòng hàng hóa."),
        QStringLiteral("Không tìm thấy đơn mua hàng #%1."),
        QStringLiteral("Đã nhập kho cho đơn hàng này, không thể sửa."),
        QStringLiteral("Đã nhập kho cho đơn hàng này, không thể đổi trạng thái."),
        QStringLiteral("Đã nhập kho cho đơn hàng này, không thể xóa."),
        QStringLiteral("Đơn mua hàng này đã được nhập kho trước đó."),
        QStringLiteral("Đơn mua hàng không có dòng hàng hóa nào để nhập kho."),
        QStringLiteral("Nhập kho từ đơn mua hàng "),
        [](db::Connection& conn, const std::vector<trading_vouchers::TradingLine>& lines,
           std::optional<qint64> partner_id, const QString& date, const QString& voucher_no,
           const QString& description) {
            return trading_vouchers::purchase_in_multi(conn, lines, partner_id, date, voucher_no, description);
        },
        [](const QString& message) { throw PurchaseOrderError(message); },
    };
    return k;
}

}  // namespace purchase_orders
