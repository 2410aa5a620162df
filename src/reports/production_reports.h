#pragma once
// The reads behind the production cost reports: the material issued to and
// returned from the production orders, its summaries by order and by
// material, the work-in-progress postings of the issues by counter account,
// the cost of each order in a period, the cost card of one order, and the
// cost analyses, balances, elements and profitability of the orders.
//
// An order's figures come from its stock movements and its cost entries, as
// the production unit writes them: "OUT" is material issued to the order,
// "IN" noted RETURN_NOTE material returned from it, "IN" noted
// FINISHED_GOODS_NOTE its finished goods. A movement counts at the value its
// journal line holds (production::move_value_sql, whole đồng), so the reports
// agree with the books and with the order's collected cost to the đồng.
//
// A period is two "yyyy-MM-dd" texts, both days included, compared as text
// and not checked (a first day after the last matches nothing). Every read is
// one grouped statement, never one per order; nothing here writes.

#include "core/db.h"
#include "production/production.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace production_reports {

// The notes of the returned material and of the finished goods, matched as
// whole texts: the production unit's own.
inline const QString& RETURN_NOTE = production::RETURN_NOTE;
inline const QString& FINISHED_GOODS_NOTE = production::FINISHED_GOODS_NOTE;

// The element of the material issued less returned, which no cost entry
// carries; the others are the cost entries' own codes.
inline const QString MATERIAL_ELEMENT = QStringLiteral("material");

// The cost elements (code, label) in the order the reports show them.
inline const std::vector<std::pair<QString, QString>> ELEMENT_LABELS = {
    {MATERIAL_ELEMENT, QStringLiteral("Nguyên vật liệu trực tiếp")},
    {production::ORDER_COST_ELEMENTS[0].first, QStringLiteral("Nhân công trực tiếp")},
    {production::ORDER_COST_ELEMENTS[1].first, QStringLiteral("Sản xuất chung")},
    {production::ORDER_COST_ELEMENTS[2].first, QStringLiteral("Chi phí khác")},
};

// ---------------------------------------------------------------- material of the orders

// Which material moves of the orders a list takes: the returns of surplus
// material, the issues, or both.
enum class Moves { returns, issues, both };

// One stock move of material to or from an order.
struct MaterialMove {
    QString move_date;
    QString voucher_no;
    QString order_no;
    QString product_code;  // the order's product
    QString product_name;
    QString item_code;  // the material moved
    QString item_name;
    double quantity = 0;
    double unit_cost = 0;
    double amount = 0;  // the value its journal line holds
    bool returned = false;
};
// The moves of the period: returns are the "IN" moves noted RETURN_NOTE (a
// finished-goods receipt is none), issues the "OUT" moves (a move noted
// FINISHED_GOODS_NOTE is none, one without a note is). One direction comes by
// date, then in the order of entry; both by date, then by voucher number as
// text, a return before an issue of the same voucher, then in the order of
// entry.
void material_moves(db::Connection& conn, const QString& from, const QString& to, Moves moves,
                    const std::function<void(const MaterialMove&)>& visit);

// The issues of the period summed per order (returns not taken off): the
// quantities of all its materials whatever their units, and their value. By
// order number as text; orders without an issue in the period are left out.
struct OrderIssues {
    qint64 order_id = 0;
    QString order_no;
    QString product_code;
    QString product_name;
    double quantity = 0;
    double amount = 0;
};
std::vector<OrderIssues> out_by_product(db::Connection& conn, const QString& from, const QString& to);

// The issues of the period summed per material, of every order or of one.
// By item code.
struct MaterialIssues {
    QString item_code;
    QString item_name;
    QString unit;  // empty without one
    double quantity = 0;
    double amount = 0;
};
std::vector<MaterialIssues> out_by_material(db::Connection& conn, const QString& from, const QString& to,
                                            std::optional<qint64> order_id = std::nullopt);

// ---------------------------------------------------------------- cost of the orders

// One journal line debiting the work-in-progress account on the voucher of a
// material issue to an order, with its counter account.
struct CostLine {
    QString voucher_date;  // the issue's date
    QString voucher_no;
    QString order_no;
    QString product_code;
    QString product_name;
    QString credit_account;
    double amount = 0;
    QString note;  // empty without one
};
// The issues of the period (of one order, or of all), one line per issue and
// 154 line of its voucher; returns, cost entries and finished goods have none.
// By date, then in the order the vouchers were written.
void cost_detail_by_account(db::Connection& conn, const QString& from, const QString& to,
                            std::optional<qint64> order_id, const std::function<void(const CostLine&)>& visit);

// The cost incurred on each order in the period: material issued less
// returned, and its cost entries of every element. An order is listed when it
// had an issue, a return or a cost entry in the period (its finished goods
// alone count for nothing); over a period holding all of an order's moves and
// entries, net_cost is production::order_total_cost. By order number as text.
struct OrderCost {
    qint64 order_id = 0;
    QString order_no;
    QString product_code;
    QString product_name;
    double material_cost = 0;
    double other_cost = 0;
    double net_cost = 0;
};
std::vector<OrderCost> cost_summary_by_order(db::Connection& conn, const QString& from, const QString& to);

// Everything of one order, whatever the dates: the order and its product, the
// material issued and returned (the order's own product and its finished
// goods left out) by date and order of entry, and what it delivered.
struct CardMove {
    QString move_date;
    QString code;
    QString name;
    double quantity = 0;
    double amount = 0;
    bool issued = false;  // an "OUT" move; else a return
};
struct CardOutput {
    QString code;
    double quantity = 0;
    double unit_cost = 0;
};
struct CostCard {
    qint64 order_id = 0;
    QString order_no;
    QString product_code;
    QString product_name;
    std::vector<CardMove> material_lines;
    // The outputs of a receipt of several products, in the order recorded.
    std::vector<CardOutput> outputs;
    // The finished-goods moves (quantity and unit cost), for a receipt of one
    // product.
    std::vector<CardOutput> single_output;
};
// No value for an unknown order.
std::optional<CostCard> cost_card(db::Connection& conn, qint64 order_id);

// ---------------------------------------------------------------- the order picker

// One order as the pickers offer it.
struct OrderChoice {
    qint64 id = 0;
    QString order_no;
    QString product_code;
    QString product_name;
};
// Every order whose product exists, open or closed, in text order of its
// number ("LSX10" before "LSX2").
std::vector<OrderChoice> order_choices(db::Connection& conn);

// The label of a cost element in ELEMENT_LABELS; the code itself when it has
// none.
QString element_label(const QString& code);

// ---------------------------------------------------------------- cost balance, analyses, elements, profitability
//
// An order received in one receipt balances to exactly 0, as its work in
// progress on 154 does.

// The work in progress of one order over a period.
struct CostBalance {
    QString order_no, product_code, product_name;
    double opening = 0;   // moves out less moves in (any note) and cost entries before the period
    double issued = 0;    // material issued and cost entries of every element in the period
    double returned = 0;  // material returned in the period
    double finished = 0;  // finished goods received in the period
    double closing = 0;   // opening + issued - returned - finished
};

// Every order with its product, by order number as plain text, whatever its
// status or start date; an order whose opening, issued, returned and
// finished are all 0 is left out. One grouped read of the orders' moves and
// entries.
std::vector<CostBalance> cost_balance_by_order(db::Connection& conn, const QString& f, const QString& t);

// The orders started in [f, t] (any status, with their product), each whole:
// its cost and finished goods of every date.
struct OrderCostAnalysis {
    QString order_no, product_code, product_name;
    double cost = 0;       // the order's collected cost to date (production::order_total_cost)
    double quantity = 0;   // finished goods received, of every output
    double unit_cost = 0;  // cost ÷ quantity; 0 without finished goods
};
// By order number as plain text.
std::vector<OrderCostAnalysis> cost_analysis_by_order(db::Connection& conn, const QString& f, const QString& t);

struct ProductCostAnalysis {
    QString product_code, product_name;
    int order_count = 0;  // the orders of the product, those without cost or goods included
    double cost = 0;
    double quantity = 0;
    double unit_cost = 0;  // summed cost ÷ summed quantity; 0 without finished goods
};
// The orders of cost_analysis_by_order summed per product, by product code.
std::vector<ProductCostAnalysis> cost_analysis_by_product(db::Connection& conn, const QString& f, const QString& t);

struct MonthCostAnalysis {
    QString month;         // "yyyy-MM" of the orders' start date
    double cost = 0;       // net material only: issues less returns, no cost entry
    double quantity = 0;   // finished goods received
    double unit_cost = 0;  // cost ÷ quantity; 0 without finished goods
};
// The orders started in [f, t] per month of their start (a month whose orders
// have no move still shows, with zeros), in month order.
std::vector<MonthCostAnalysis> cost_analysis_by_month(db::Connection& conn, const QString& f, const QString& t);

// One cost entry of an order.
struct ElementEntry {
    QString entry_date;
    QString voucher_no;  // empty for an entry without a voucher
    QString order_no, product_code, product_name;
    QString description;  // empty without one
    double amount = 0;
};
// The cost entries of one element (compared exactly) dated in [f, t], by
// date, then in the order recorded.
std::vector<ElementEntry> order_cost_entries_by_element(db::Connection& conn, const QString& f, const QString& t,
                                                        const QString& element);

// A cost put on an order's work in progress, with its counter account.
struct ElementCostLine : CostLine {
    QString element;  // MATERIAL_ELEMENT for a material issue
};
// The material issues of the period (cost_detail_by_account, element
// "material") and the cost entries dated in [f, t], each entry once: with its
// own amount and the credit account of its order's line debiting 154 (the
// entries of a voucher pair with its lines debiting 154 in the order
// written, one of each per order). An entry without a voucher, or without
// such a line, is left out. By date; on one date the material first, each
// kind in its own order. `element` narrows to one element.
std::vector<ElementCostLine> cost_detail_by_element_account(db::Connection& conn, const QString& f, const QString& t,
                                                            const std::optional<QString>& element = std::nullopt);

struct ElementAmount {
    QString element, label;
    double amount = 0;
};
// The four elements in the order of ELEMENT_LABELS: material = issues less
// returns of orders dated in [f, t] (finished goods aside), the others the
// cost entries of that element dated in [f, t]; 0 when there are none.
// Entries of any other element are not counted.
std::vector<ElementAmount> cost_by_element(db::Connection& conn, const QString& f, const QString& t);

// The sales of one finished product (an item on exactly 155).
struct ProductProfit {
    QString code, name;
    double cost = 0;  // the sales moves' stock value
    double qty_sold = 0;
    double revenue = 0;  // the revenue the move's own invoice line posted
};
// The finished products sold on sales invoices dated in [f, t], by code; each
// sales move counts once, priced as the stock reports price it
// (inventory_reports::priced_sales). Returns and price reductions are not
// deducted.
std::vector<ProductProfit> profitability_by_product(db::Connection& conn, const QString& f, const QString& t);

}  // namespace production_reports
