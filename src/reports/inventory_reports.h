#pragma once
// The queries of the stock reports: voucher lists and receipt and issue
// books, period balances (company, per warehouse, one warehouse), the stock
// on hand now (per item, per warehouse, outside its limits, per lot, by
// expiry date, in two units) and the sales figures behind the sales
// analyses. Every figure is summed from the stock moves, journal lines and
// sale-price rows each time, by one grouped statement per call; nothing is
// written.
//
// Stock is counted as the stock engine counts it (inventory::current_balance):
// an "IN" move adds its quantity and its quantity × unit cost, any other move
// takes them away; a quantity within inventory::STOCK_EPSILON of zero reads
// as none. Dates are "yyyy-MM-dd" texts, both ends of a range included.

#include "core/db.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace inventory_reports {

// ---------------------------------------------------------------- voucher lists and books

struct VoucherAmount {
    QString voucher_date, voucher_no, voucher_type, description;
    // A sales invoice ("HDBH"): its revenue (credit 511 and its
    // sub-accounts); a sales return ("HBTL"): its lines debiting 521 and its
    // sub-accounts; a transfer ("PXDC"): the value moved
    // (its issuing half); any other voucher: the value of its stock moves.
    double amount = 0;
};

// The vouchers of the types given dated in [f, t], by date, then in the order
// they were made. No type: nothing.
std::vector<VoucherAmount> voucher_summary(db::Connection& conn, const QString& f, const QString& t,
                                           const QStringList& voucher_types);

struct MoveLine {
    QString move_date, voucher_no, item_code, item_name;
    double quantity = 0, unit_cost = 0, amount = 0;
    QString note;
};

// Every move of the direction ("IN" or "OUT") dated in [f, t] (the move's own
// date), by date, then in the order written; a move without a voucher has
// an empty number.
std::vector<MoveLine> move_detail(db::Connection& conn, const QString& f, const QString& t, const QString& move_type);

struct ItemMoves {
    QString item_code, item_name, unit;
    double quantity = 0, amount = 0;
};

// The same moves summed per item, by item code; items without such a move
// in the range are not listed.
std::vector<ItemMoves> move_summary_by_item(db::Connection& conn, const QString& f, const QString& t,
                                            const QString& move_type);

// ---------------------------------------------------------------- period balances

struct ItemBalance {
    QString code, name, unit;
    double opening_qty = 0, opening_val = 0, in_qty = 0, in_val = 0, out_qty = 0, out_val = 0;
    double closing_qty = 0, closing_val = 0;
};

// Per active item, every warehouse and the moves of none together: before
// f, received and issued in [f, t], and at t. An item whose opening, received
// and issued quantities are all zero is not listed. By item code.
std::vector<ItemBalance> stock_in_out_balance(db::Connection& conn, const QString& f, const QString& t);

struct WarehouseItemBalance {
    QString warehouse_code, item_code, item_name, unit;
    double opening_qty = 0, in_qty = 0, out_qty = 0, closing_qty = 0;
};

// The same quantities per warehouse and item (items and warehouses active or
// not; moves without a warehouse in no row), by warehouse code, then item code.
std::vector<WarehouseItemBalance> stock_in_out_balance_by_warehouse(db::Connection& conn, const QString& f,
                                                                    const QString& t);

struct CardBalance {
    QString code, name, unit;
    double opening = 0, in_qty = 0, out_qty = 0, closing = 0;
};

// The same quantities of one warehouse per item, by item code.
std::vector<CardBalance> stock_card_by_warehouse(db::Connection& conn, qint64 warehouse_id, const QString& f,
                                                 const QString& t);

// ---------------------------------------------------------------- stock now (every move, whatever its date)

struct StockOnHand {
    QString code, name, unit;
    double qty = 0, value = 0;
};

// Per active item with stock (or short of it) or holding a value of a đồng
// or more, by item code.
std::vector<StockOnHand> current_stock(db::Connection& conn);

struct WarehouseStock {
    QString warehouse_code, warehouse_name;  // empty for the moves without a warehouse
    QString item_code, item_name, unit;
    double qty = 0, value = 0;
};

// Per warehouse and item (active or not) with stock or a value of a đồng or
// more, the moves of an item
// without a warehouse as one row; those rows first, then by warehouse code,
// then by item code.
std::vector<WarehouseStock> current_stock_by_warehouse(db::Connection& conn);

inline constexpr const char* BELOW_MINIMUM = "Dưới tối thiểu";
inline constexpr const char* ABOVE_MAXIMUM = "Trên tối đa";

struct OutOfRange {
    QString code, name, unit;
    double qty = 0;
    std::optional<double> min_stock, max_stock;  // no value: no limit
    QString status;                              // BELOW_MINIMUM or ABOVE_MAXIMUM
};

// The active items strictly below their minimum (tested first) or above
// their maximum, a limit of 0 being a limit; by item code.
std::vector<OutOfRange> stock_out_of_range(db::Connection& conn);

struct LotStock {
    QString code, name, unit, lot_no;
    QString expiry_date;  // the earliest on the lot's receipts; empty when none has one
    double in_qty = 0, out_qty = 0, remaining_qty = 0;
};

// Per item and lot number (exact text; moves without a lot are left out),
// items active or not; one item when given. By item code, then lot number.
std::vector<LotStock> stock_by_lot(db::Connection& conn, std::optional<qint64> item_id = std::nullopt);

// The lots with an expiry date and stock left, in the order of stock_by_lot.
std::vector<LotStock> stock_by_expiry(db::Connection& conn);

struct TwoUnitStock {
    QString code, name, unit, secondary_unit;
    double conversion_factor = 0;  // primary units in one secondary unit
    double qty_primary = 0, qty_secondary = 0;
};

// Every active item with a secondary unit and a factor above 0, stock or
// not, by item code.
std::vector<TwoUnitStock> stock_two_units(db::Connection& conn);

struct ItemName {
    QString code, name;
};

// The active items by code (the barcode sheet of the catalogue).
std::vector<ItemName> active_items(db::Connection& conn);

// ---------------------------------------------------------------- sales figures
//
// A sales move is a stock move of a sales invoice ("HDBH") dated (the
// invoice's date) in [f, t]; an invoice voided by an "HDH" counts, its moves
// negated, in the period of the void, and neither way when both fall in
// [f, t], as in the income statement. Revenue and cost are those of the
// journal lines the invoice posted for the move (its 511 and 632 lines,
// whole đồng), so that the analyses equal the income statement; the sale
// price is that of the move's own line: the moves of an item on an invoice
// pair with the sale-price rows of the invoice's number, item and date,
// both taken in the order written, latest first. So the rows an edited
// invoice left behind (re-posted under its number), or those of a deleted
// invoice whose number came back, price nothing. A move no posted line
// pairs (an invoice changed by hand) takes quantity × sale price and
// quantity × unit cost. VAT, returns and price reductions play no part.

// The statement of the sales moves of [?1, ?2], each with its own lines,
// followed by `select`, which reads them as `s`: move_id, item_id, quantity
// (negative for a void's), unit_cost, voucher_id and voucher_no (the
// invoice's), voucher_date (the void's for a void's move), partner_id,
// department, price_id and sale_price (null for a move without a price),
// sign (1, or -1 for a void's move), revenue and cost.
QString priced_sales(const char* select);

// Shown for a missing department or customer.
inline constexpr const char* UNKNOWN_LABEL = "(Chưa xác định)";

struct SalesLine {
    QString voucher_date, voucher_no, partner_name, item_code, item_name;
    double quantity = 0;
    std::optional<double> sale_price;
    double revenue = 0;
};

// Every sales move, by invoice date, then invoice.
std::vector<SalesLine> sales_detail(db::Connection& conn, const QString& f, const QString& t);

struct ItemSales {
    QString item_code, item_name;
    double quantity = 0, revenue = 0;
};

// Per item, the largest revenue first.
std::vector<ItemSales> sales_by_item(db::Connection& conn, const QString& f, const QString& t);

struct CustomerSales {
    QString partner_code, partner_name;  // both empty for the invoices without a customer
    double revenue = 0;
    int invoice_count = 0;
};

// Per invoice partner, the largest revenue first.
std::vector<CustomerSales> sales_by_customer(db::Connection& conn, const QString& f, const QString& t);

struct DepartmentSales {
    QString department;  // UNKNOWN_LABEL for the invoices without one
    double revenue = 0;
    int invoice_count = 0;
};

// Per department stored on the invoice, the largest revenue first.
std::vector<DepartmentSales> sales_by_department(db::Connection& conn, const QString& f, const QString& t);

struct ComboSales {
    QString dim1, dim2;
    double revenue = 0;
};

// Per pair of shown values of two dimensions among "department" (the
// invoice's, or UNKNOWN_LABEL), "item" ("code - name") and "customer" (the
// partner's name, or UNKNOWN_LABEL); by dim1, then the largest revenue
// first. Any dimension may be given twice. Refuses an unknown dimension name
// before reading anything.
std::vector<ComboSales> sales_combo(db::Connection& conn, const QString& f, const QString& t, const QString& dim1,
                                    const QString& dim2);

struct ItemProfit {
    QString code, name;
    double revenue = 0, cost = 0, profit = 0;
};

// Per item: revenue, cost and gross profit, the largest profit first.
std::vector<ItemProfit> profitability_by_item(db::Connection& conn, const QString& f, const QString& t);

struct CustomerProfit {
    QString customer_name;  // UNKNOWN_LABEL for the invoices without a customer
    double revenue = 0, cost = 0, profit = 0;
};

// Per invoice partner, the largest profit first.
std::vector<CustomerProfit> profitability_by_customer(db::Connection& conn, const QString& f, const QString& t);

struct PriceChange {
    QString code, name, price_date;
    double old_price = 0, new_price = 0;
    QString voucher_no;
};

// The changes of an item's sale price dated in [f, t], each against the
// price before it (of any date), over the sale-price rows that price a
// sales move of an existing invoice; by item, then date, then row.
std::vector<PriceChange> price_changes(db::Connection& conn, const QString& f, const QString& t);

}  // namespace inventory_reports
