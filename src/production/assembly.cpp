// Assembly and disassembly through work in progress.
#include "production/assembly.h"

#include "core/amount_split.h"
#include "core/date_utils.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace production {
namespace {

const QString IN = QStringLiteral("IN");
const QString OUT = QStringLiteral("OUT");
const QString ASSEMBLE_ACTION = QStringLiteral("lắp ráp");
const QString DISASSEMBLE_ACTION = QStringLiteral("tháo dỡ");

// Figures that are no finite number, before any row is kept or dropped.
void refuse_invalid_rows(double quantity, const QString& quantity_label, const std::vector<ComponentRow>& rows) {
    // Runs on the rows as entered because a NaN quantity compares false with 0: the filters
    // further on would drop such a row silently instead of refusing it. The weight is checked for
    // an assembly too, which otherwise never reads it.
    db::refuse_invalid_figure(quantity, quantity_label);
    for (const ComponentRow& row : rows) {
        db::refuse_invalid_figure(row.quantity, QStringLiteral("Số lượng linh kiện"));
        db::refuse_invalid_figure(row.weight, QStringLiteral("Hệ số/tỷ lệ linh kiện"));
    }
}

// Called on the kept rows only, so a row without an item is ignored while its quantity is 0. Every
// later dereference of item_id relies on this having run.
void refuse_missing_items(const std::vector<ComponentRow>& rows) {
    for (const ComponentRow& row : rows)
        if (!row.item_id) throw RefusalError(QStringLiteral("Vui lòng chọn vật tư/thành phẩm cho mọi dòng linh kiện."));
}

// The stock test of all the operation's moves before its first write: each
// issue, in order, against the stock of its date less what the issues before
// it take of the same item (in the stock engine's words), then the timeline
// of every item with all the moves added.
void check_operation_stock(db::Connection& conn, const QString& date,
                           const std::vector<stock_guard::StockChange>& moves, const QString& action) {
    // Stock still available per item on the date, read from the database at the item's first issue
    // and then lowered in memory. With 10 in stock and two rows of 6 of one item, the first leaves
    // 4 and the second is refused, although either alone would fit.
    std::unordered_map<qint64, double> left;
    std::vector<qint64> items;
    for (const stock_guard::StockChange& move : moves) {
        if (std::find(items.begin(), items.end(), move.item_id) == items.end()) items.push_back(move.item_id);
        // Receipts join the timeline test but never raise the running balance, so an operation
        // cannot issue what it is itself about to receive.
        if (move.type != OUT) continue;
        auto found = left.find(move.item_id);
        if (found == left.end())
            found = left.emplace(move.item_id,
                                 inventory::current_balance(conn, move.item_id, {.as_of_date = date}).quantity)
                        .first;
        if (move.quantity > found->second + inventory::STOCK_EPSILON)
            throw RefusalError(
                QStringLiteral("Số lượng xuất (%1) vượt quá tồn kho hiện có tại ngày %2 (%3).")
                    .arg(numtext::repr(move.quantity), date_utils::format_date_vn(date), numtext::repr(found->second)));
        found->second -= move.quantity;
    }
    // The loop above looks only at the balance as of the date; this also covers the effect of the
    // moves on other days.
    stock_guard::check_stock_timeline(conn, items, std::nullopt, moves, action);
}

// Marks the vouchers of one operation as one: each names the first, so that
// deleting any of them deletes them all (core/db_voucher_delete.h).
void mark_operation(db::Connection& conn, const std::vector<qint64>& voucher_ids) {
    // The first id goes in before the list is appended, matching the order of the question marks
    // in the statement. Vouchers 7, 8 and 9 all get operation_id 7, the first one included. The
    // list must not be empty.
    db::Params params{voucher_ids.front()};
    const QString marks = db::placeholders(voucher_ids, params);
    db::exec(conn, QStringLiteral("UPDATE vouchers SET operation_id = ? WHERE id IN (%1)").arg(marks), params);
}

// The whole-đồng value the journal stores for an issue.
double issued_value(double quantity, double unit_cost) { return numtext::sql_round(quantity * unit_cost, 0); }

}  // namespace

// Issues the components, adds up what they cost and receives the product at that total. Components
// worth 20,000 and 5,000 made into 5 products give a unit cost of 5,000.
Assembly assemble_products(db::Connection& conn, qint64 output_item_id, double output_quantity,
                           const std::vector<ComponentRow>& components, const QString& date, const QString& voucher_no,
                           const QString& description, const QString& wip_account) {
    db::Tx tx(conn);
    db::refuse_posting_date(conn, date);
    refuse_invalid_rows(output_quantity, QStringLiteral("Số lượng sản phẩm lắp ráp"), components);
    // The quantity divides the total cost below, so 0 must be out by here.
    if (!(output_quantity > 0)) throw RefusalError(QStringLiteral("Số lượng sản phẩm lắp ráp phải lớn hơn 0."));
    std::vector<ComponentRow> kept;
    for (const ComponentRow& row : components)
        if (row.quantity > 0) kept.push_back(row);
    if (kept.empty()) throw RefusalError(QStringLiteral("Vui lòng khai báo ít nhất 1 linh kiện/vật tư cấu thành."));
    refuse_missing_items(kept);

    std::vector<stock_guard::StockChange> moves;
    for (const ComponentRow& row : kept) moves.push_back({*row.item_id, date, OUT, row.quantity});
    moves.push_back({output_item_id, date, IN, output_quantity});
    check_operation_stock(conn, date, moves, ASSEMBLE_ACTION);

    // Created before the first write and checked after the last one, ahead of the commit, so that
    // it spans all the operation's writes.
    stock_guard::Watch watch(conn);
    double total = 0;
    std::vector<qint64> vouchers;
    for (const ComponentRow& row : kept) {
        // The unit cost is known only from the issue's result, so every component is issued before
        // the product can be valued.
        const inventory::IssueResult issue =
            inventory::record_export(conn, *row.item_id, date, row.quantity, wip_account, voucher_no, description);
        // Each issue is rounded by itself before adding, so the total matches the journal: 3 ×
        // 3,333.3333 counts as 10,000, not 9,999.9999.
        total += issued_value(row.quantity, issue.unit_cost);
        vouchers.push_back(issue.voucher_id);
    }
    // Left unrounded: 100,000 over 3 products must multiply back to 100,000, where a cost of
    // 33,333 would give 99,999.
    const double unit_cost = total / output_quantity;
    const qint64 voucher_id =
        inventory::record_import(conn, output_item_id, date, output_quantity, unit_cost, wip_account, voucher_no,
                                 description.isEmpty() ? ASSEMBLE_NOTE : description);
    vouchers.push_back(voucher_id);
    // The operation takes the id of the first component's issue, not the product receipt's id that
    // is returned.
    mark_operation(conn, vouchers);
    watch.check(ASSEMBLE_ACTION);
    tx.commit();
    return {voucher_id, unit_cost};
}

std::vector<DisassemblyResult> disassemble_product(db::Connection& conn, qint64 input_item_id, double input_quantity,
                                                   const std::vector<ComponentRow>& components, const QString& date,
                                                   const QString& voucher_no, const QString& description,
                                                   const QString& method, const QString& wip_account) {
    db::Tx tx(conn);
    db::refuse_posting_date(conn, date);
    refuse_invalid_rows(input_quantity, QStringLiteral("Số lượng sản phẩm tháo dỡ"), components);
    if (!(input_quantity > 0)) throw RefusalError(QStringLiteral("Số lượng sản phẩm tháo dỡ phải lớn hơn 0."));
    std::vector<ComponentRow> kept;
    // A row dropped here also leaves the percentage sum: with 60 and 40, a quantity of 0 on the
    // second row leaves 60, and the ratio method refuses.
    for (const ComponentRow& row : components)
        if (row.quantity > 0 && row.weight > 0) kept.push_back(row);
    if (kept.empty())
        throw RefusalError(
            QStringLiteral("Vui lòng khai báo ít nhất 1 linh kiện thu được với số lượng và hệ số/tỷ lệ hợp lệ."));
    if (method != METHOD_COEFFICIENT && method != METHOD_RATIO)
        throw RefusalError(QStringLiteral("Phương pháp phân bổ không hợp lệ."));
    std::vector<double> weights;
    double sum = 0;
    for (const ComponentRow& row : kept) {
        // A coefficient is per unit, so 2 units at 1.5 weigh the same as 1 unit at 3. A ratio is
        // already the whole row's share, whatever its quantity.
        weights.push_back(method == METHOD_RATIO ? row.weight : row.quantity * row.weight);
        sum += row.weight;
    }
    // The tolerance admits percentages cut short, such as three rows of 33.333.
    if (method == METHOD_RATIO && std::abs(sum - 100) > 0.01)
        throw RefusalError(QStringLiteral("Tổng tỷ lệ phân bổ phải bằng 100%."));
    refuse_missing_items(kept);

    std::vector<stock_guard::StockChange> moves{{input_item_id, date, OUT, input_quantity}};
    for (const ComponentRow& row : kept) moves.push_back({*row.item_id, date, IN, row.quantity});
    check_operation_stock(conn, date, moves, DISASSEMBLE_ACTION);

    stock_guard::Watch watch(conn);

    // The product goes out first because the value of this issue is what the components share.
    const inventory::IssueResult issue =
        inventory::record_export(conn, input_item_id, date, input_quantity, wip_account, voucher_no, description);
    const std::vector<double> shares = amount_split::whole_dong(issued_value(input_quantity, issue.unit_cost), weights);
    std::vector<DisassemblyResult> results;
    std::vector<qint64> vouchers{issue.voucher_id};
    for (size_t i = 0; i < kept.size(); ++i) {
        const ComponentRow& row = kept[i];
        // The shares follow the order of the kept rows, hence the common index. The filter above
        // keeps the divisor over 0.
        const double unit_cost = shares[i] / row.quantity;
        vouchers.push_back(inventory::record_import(conn, *row.item_id, date, row.quantity, unit_cost, wip_account,
                                                    voucher_no,
                                                    description.isEmpty() ? DISASSEMBLE_NOTE : description));
        // One result per kept row: dropped rows have none, so positions may differ from those in
        // the caller's list.
        results.push_back({*row.item_id, row.quantity, unit_cost});
    }
    mark_operation(conn, vouchers);
    watch.check(DISASSEMBLE_ACTION);
    tx.commit();
    return results;
}

}  // namespace production
