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

// "moi", "da_gui", "da_xac_nhan", "tu_choi", "da_xuat_hoa_don" with their
// labels, in this order.
const std::vector<trade_documents::Status>& STATUSES();
inline const QString INVOICED = QStringLiteral("da_xuat_hoa_don");

const trade_documents::Kind& kind();

// next_doc_no, create, list_all, get, update_lines, set_status, remove.
PALVERO_DOCUMENT_OPERATIONS

// The invoice is described "Xuất hóa đơn từ đơn hàng <number>" unless
// `description` is given and not empty.
inline qint64 convert_to_invoice(db::Connection& conn, qint64 quote_id, const QString& voucher_no, const QString& date,
                                 const std::optional<QString>& description = std::nullopt) {
    return trade_documents::convert(conn, kind(), quote_id, voucher_no, date, description);
}

}  // namespace sales_quotes
