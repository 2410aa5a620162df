#pragma once
// Purchase orders to suppliers ("DH" numbers). An order is received by
// turning it, in one step, into a purchase receipt "PNM" posted by
// trading_vouchers::purchase_in_multi with its lines; "da_nhan_hang" then
// freezes it. See trade_documents.h for the rules both document kinds share.

#include "core/errors.h"
#include "trading/trade_documents.h"

namespace purchase_orders {

PALVERO_REFUSAL_TYPE(PurchaseOrderError);

using trade_documents::Document;
using trade_documents::Line;

// "moi", "da_gui", "da_nhan_hang" with their labels, in this order.
const std::vector<trade_documents::Status>& STATUSES();
inline const QString RECEIVED = QStringLiteral("da_nhan_hang");

const trade_documents::Kind& kind();

// next_doc_no, create, list_all, get, update_lines, set_status, remove.
PALVERO_DOCUMENT_OPERATIONS

// The receipt is described "Nhập kho từ đơn mua hàng <number>" unless
// `description` is given and not empty.
inline qint64 convert_to_purchase(db::Connection& conn, qint64 order_id, const QString& voucher_no, const QString& date,
                                  const std::optional<QString>& description = std::nullopt) {
    return trade_documents::convert(conn, kind(), order_id, voucher_no, date, description);
}

}  // namespace purchase_orders
