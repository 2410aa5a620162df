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

}  // namespace production_reports
