#pragma once
// Quotations to customers ("BG" numbers); a quotation the customer accepts
// ("da_xac_nhan") is the sales order. It is invoiced by turning it, in one
// step, into a sales invoice "HDBH" posted by
// trading_vouchers::sales_invoice_multi with its lines; "da_xuat_hoa_don"
// then freezes it. See trade_documents.h for the rules both kinds share.

#include "core/errors.h"
#include "trading/trade_documents.h"

namespace sales_quotes {

PALVERO_REFUSAL_TYPE(SalesQuoteError);

using trade_documents::Document;
using trade_documents::Line;

// "moi", "da_gui", "da_xac_nhan", "tu_choi", "da_xuat_hoa_don" with their
// labels, in this order.
const std::vector<trade_documents::Status>& STATUSES();
inline const QString INVOICED = QStringLiteral("da_xuat_hoa_don");

const trade_documents::Kind& kind();

QString next_doc_no(db::Connection& conn);
qint64 create(db::Connection& conn, std::optional<qint64> partner_id, const QString& date, const QString& doc_no,
              const std::vector<Line>& lines, const std::optional<QString>& note = std::nullopt);
std::vector<db::Row> list_all(db::Connection& conn, const std::optional<QString>& status = {}, int limit = 200);
Document get(db::Connection& conn, qint64 quote_id);
void update_lines(db::Connection& conn, qint64 quote_id, const std::vector<Line>& lines,
                  const std::optional<QString>& note = std::nullopt);
void set_status(db::Connection& conn, qint64 quote_id, const QString& status);
void remove(db::Connection& conn, qint64 quote_id);
// Invoice described "Xuất hóa đơn từ đơn hàng <number>" unless `description`
// is given and not empty.
qint64 convert_to_invoice(db::Connection& conn, qint64 quote_id, const QString& voucher_no, const QString& date,
                          const std::optional<QString>& description = std::nullopt);

}  // namespace sales_quotes
