#pragma once
// Purchase orders to suppliers: drawn up before the goods arrive and, when
// they come, received in one step from the detail dialog as a purchase
// receipt (PNM) without typing the goods again.

#include "ui/trading/trade_document_tab.h"

namespace ui {

const DocumentScreen& purchase_order_screen();

class PurchaseOrderDetailDialog : public TradeDocumentDetailDialog {
    Q_OBJECT
public:
    PurchaseOrderDetailDialog(db::Connection& conn, qint64 order_id, QWidget* parent = nullptr)
        : TradeDocumentDetailDialog(conn, purchase_order_screen(), order_id, parent) {}
    void convert_to_purchase() { convert(); }
};

class PurchaseOrderTab : public TradeDocumentTab {
    Q_OBJECT
public:
    explicit PurchaseOrderTab(db::Connection& conn) : TradeDocumentTab(conn, purchase_order_screen()) {}
    void edit_order(qint64 order_id) { edit_document(order_id); }
    void delete_order(qint64 order_id) { delete_document(order_id); }

protected:
    TradeDocumentDetailDialog* make_detail(qint64 id) override { return new PurchaseOrderDetailDialog(conn, id, this); }
};

}  // namespace ui
