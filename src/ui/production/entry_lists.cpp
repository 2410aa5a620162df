/*
 * Supplies the column sets and reader functions behind the two read-only production entry lists.
 * Each CONFIG pairs its columns with a reader that turns production records into ReportRows. Cells
 * are addressed by column number, so a reader's indexes, its ReportRows width and the column list
 * have to change together.
 */
#include "ui/production/entry_lists.h"

#include "production/production.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui::production_tab {
namespace {

// Rows come as database records and are copied cell by cell. The product's code and name share
// column 3, so seven columns carry eight fields.
ReportRows read_outputs(db::Connection& conn) {
    const std::vector<db::Row> rows = production::list_output_entries(conn);
    ReportRows out(7);
    out.reserve(rows.size());
    for (const db::Row& row : rows) {
        out.text(0, row.text(QStringLiteral("voucher_date")))
            .text(1, row.text(QStringLiteral("voucher_no")))
            .text(2, row.text(QStringLiteral("order_no")))
            .text(3,
                  row.text(QStringLiteral("item_code")) + QStringLiteral(" - ") + row.text(QStringLiteral("item_name")))
            .number(4, row.real(QStringLiteral("quantity")))
            .number(5, row.real(QStringLiteral("weight")))
            .number(6, row.real(QStringLiteral("unit_cost")))
            .add();
    }
    return out;
}

ReportRows read_cost_entries(db::Connection& conn) {
    // The labels of the element codes, as UTF-8 (a code without one shows
    // itself).
    std::vector<std::pair<std::string, std::string>> labels;
    // Converted to UTF-8 once before the visit, because the entries come as UTF-8 views and would
    // otherwise need a conversion per row.
    for (const auto& [code, label] : production::ORDER_COST_ELEMENTS)
        labels.emplace_back(code.toStdString(), label.toStdString());
    ReportRows out(6);
    std::string order;
    production::visit_order_cost_entries(conn, QString(), [&](const production::CostEntryView& e) {
        // Starts as the raw code and is replaced by a view into labels, which outlives the visit.
        // The comparison uses e.element, not this variable, so a label already put in cannot be
        // matched again as a code.
        std::string_view element = e.element;
        for (const auto& [code, label] : labels)
            if (code == e.element) element = label;
        // The string lives outside the visitor so that its buffer is reused from entry to entry.
        // It reads like "LSX001 (TP01 - name)".
        order.assign(e.order_no).append(" (").append(e.product_code).append(" - ").append(e.product_name).append(")");
        out.text(0, e.entry_date)
            .text(1, e.voucher_no)
            .text(2, element)
            .text(3, std::string_view(order))
            .text(4, e.description)
            .number(5, e.amount)
            .add();
    });
    return out;
}

}  // namespace

const EntryListConfig OutputEntriesTab::CONFIG = {
    {date_column(QStringLiteral("Ngày")), text_column(QStringLiteral("Số CT")), text_column(QStringLiteral("Lệnh SX")),
     text_column(QStringLiteral("Sản phẩm")), quantity_column(QStringLiteral("Số lượng")),
     quantity_column(QStringLiteral("Hệ số/Tỷ lệ")), amount_column(QStringLiteral("Giá thành"))},
    3,
    &read_outputs,
};

const EntryListConfig OrderCostEntriesTab::CONFIG = {
    {date_column(QStringLiteral("Ngày")), text_column(QStringLiteral("Số CT")),
     text_column(QStringLiteral("Loại chi phí")), text_column(QStringLiteral("Lệnh SX")),
     text_column(QStringLiteral("Diễn giải")), amount_column(QStringLiteral("Số tiền"))},
    4,
    &read_cost_entries,
};

}  // namespace ui::production_tab
