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
