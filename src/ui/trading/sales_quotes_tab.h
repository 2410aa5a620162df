#pragma once
// Quotations to customers, which become sales orders when the customer
// agrees and are invoiced in one step from the detail dialog as a sales
// invoice (HDBH) without typing the goods again.

#include "ui/trading/trade_document_tab.h"

namespace ui {

const DocumentScreen& sales_quote_screen();

class SalesQuoteDetailDialog : public TradeDocumentDetailDialog {
    Q_OBJECT
public:
    SalesQuoteDetailDialog(db::Connection& conn, qint64 quote_id, QWidget* parent = nullptr)
        : TradeDocumentDetailDialog(conn, sales_quote_screen(), quote_id, parent) {}
    void convert_to_invoice() { convert(); }
};

class SalesQuoteTab : public TradeDocumentTab {
    Q_OBJECT
public:
    explicit SalesQuoteTab(db::Connection& conn) : TradeDocumentTab(conn, sales_quote_screen()) {}
    void edit_quote(qint64 quote_id) { edit_document(quote_id); }
    void delete_quote(qint64 quote_id) { delete_document(quote_id); }
    // The list covers every year: the fiscal year changes nothing here.
    void set_fiscal_year(int) {}

protected:
    TradeDocumentDetailDialog* make_detail(qint64 id) override { return new SalesQuoteDetailDialog(conn, id, this); }
};

}  // namespace ui
