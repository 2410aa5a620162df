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

QString next_doc_no(db::Connection& conn);
qint64 create(db::Connection& conn, std::optional<qint64> partner_id, const QString& date, const QString& doc_no,
              const std::vector<Line>& lines, const std::optional<QString>& note = std::nullopt);
std::vector<db::Row> list_all(db::Connection& conn, const std::optional<QString>& status = {}, int limit = 200);
Document get(db::Connection& conn, qint64 order_id);
void update_lines(db::Connection& conn, qint64 order_id, const std::vector<Line>& lines,
                  const std::optional<QString>& note = std::nullopt);
void set_status(db::Connection& conn, qint64 order_id, const QString& status);
void remove(db::Connection& conn, qint64 order_id);
// Receipt described "Nhập kho từ đơn mua hàng <number>" unless `description`
// is given and not empty.
qint64 convert_to_purchase(db::Connection& conn, qint64 order_id, const QString& voucher_no, const QString& date,
                           const std::optional<QString>& description = std::nullopt);

}  // namespace purchase_orders
