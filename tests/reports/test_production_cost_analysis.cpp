#include "core/db.h"
#include "core/db_voucher_delete.h"
#include "production_cost_books.h"
#include "reports/production_reports.h"
#include "stock/stock_guard.h"

#include <QStringList>

namespace {

namespace pr = production_reports;

// A figure to two decimals, so that rows compare as one text.
QString fig(double v) { return QString::number(v, 'f', 2); }

// Each record as one text, its fields joined by "|".
template <class Record>
QStringList texts(const std::vector<Record>& rows, QStringList (*fields)(const Record&)) {
    QStringList out;
    for (const Record& r : rows) out << fields(r).join('|');
    return out;
}
QStringList rows_of(const std::vector<pr::CostBalance>& rows) {
    return texts<pr::CostBalance>(rows, [](const pr::CostBalance& r) {
        return QStringList{r.order_no,    r.product_code,  r.product_name,  fig(r.opening),
                           fig(r.issued), fig(r.returned), fig(r.finished), fig(r.closing)};
    });
}
QStringList rows_of(const std::vector<pr::OrderCostAnalysis>& rows) {
    return texts<pr::OrderCostAnalysis>(rows, [](const pr::OrderCostAnalysis& r) {
        return QStringList{r.order_no, r.product_code, r.product_name, fig(r.cost), fig(r.quantity), fig(r.unit_cost)};
    });
}
QStringList rows_of(const std::vector<pr::ProductCostAnalysis>& rows) {
    return texts<pr::ProductCostAnalysis>(rows, [](const pr::ProductCostAnalysis& r) {
        return QStringList{r.product_code, r.product_name,  QString::number(r.order_count),
                           fig(r.cost),    fig(r.quantity), fig(r.unit_cost)};
    });
}
QStringList rows_of(const std::vector<pr::MonthCostAnalysis>& rows) {
    return texts<pr::MonthCostAnalysis>(rows, [](const pr::MonthCostAnalysis& r) {
        return QStringList{r.month, fig(r.cost), fig(r.quantity), fig(r.unit_cost)};
    });
}
QStringList rows_of(const std::vector<pr::ElementEntry>& rows) {
    return texts<pr::ElementEntry>(rows, [](const pr::ElementEntry& r) {
        return QStringList{r.entry_date,   r.voucher_no,  r.order_no,   r.product_code,
                           r.product_name, r.description, fig(r.amount)};
    });
}
QStringList rows_of(const std::vector<pr::ElementCostLine>& rows) {
    return texts<pr::ElementCostLine>(rows, [](const pr::ElementCostLine& r) {
        return QStringList{r.voucher_date, r.voucher_no,     r.element,    r.order_no,
                           r.product_code, r.credit_account, fig(r.amount)};
    });
}
QStringList rows_of(const std::vector<pr::ElementAmount>& rows) {
    return texts<pr::ElementAmount>(rows, [](const pr::ElementAmount& r) {
        return QStringList{r.element, r.label, fig(r.amount)};
    });
}
QStringList rows_of(const std::vector<pr::ProductProfit>& rows) {
    return texts<pr::ProductProfit>(rows, [](const pr::ProductProfit& r) {
        return QStringList{r.code, r.name, fig(r.qty_sold), fig(r.revenue), fig(r.cost)};
    });
}

class ProductionCostAnalysis : public testing_support::ProductionCostBooks {};

// ---------------------------------------------------------------- cost balance

TEST_F(ProductionCostAnalysis, CostBalanceFollowsTheOrdersFromPeriodToPeriod) {
    struct Case {
        const char *from, *to;
        QStringList rows;
    };
    const std::vector<Case> cases = {
        // Issues and every element in "issued", the return apart; orders
        // with nothing at all (LSX0, and the later ones) left out.
        {"2025-01-01",
         "2025-01-31",
         {"LSX1|TP01|Bàn gỗ|0.00|760000.00|50000.00|0.00|710000.00",
          "LSX2|TP02|Ghế|0.00|130000.00|0.00|0.00|130000.00"}},
        // The receipt takes the whole collected cost: closing exactly 0.
        // Numbers sort as text: LSX10 before LSX2.
        {"2025-02-01",
         "2025-02-28",
         {"LSX1|TP01|Bàn gỗ|710000.00|0.00|0.00|710000.00|0.00", "LSX10|TP01|Bàn gỗ|0.00|100000.00|0.00|100000.00|0.00",
          "LSX2|TP02|Ghế|130000.00|0.00|0.00|0.00|130000.00"}},
        // A receipt of two outputs carries its declared work in progress to
        // a follow-on order, which holds it from then on.
        {"2025-03-01",
         "2025-03-31",
         {"LSX2|TP02|Ghế|130000.00|0.00|0.00|0.00|130000.00", "LSX3|TP02|Ghế|0.00|180000.00|0.00|180000.00|0.00",
          "LSX3-DD|TP02|Ghế|0.00|45000.00|0.00|0.00|45000.00"}},
        {"2025-04-01",
         "2025-12-31",
         {"LSX2|TP02|Ghế|130000.00|0.00|0.00|0.00|130000.00", "LSX3-DD|TP02|Ghế|45000.00|0.00|0.00|0.00|45000.00"}},
        // The first day counts in the period, the day after the last in
        // neither (the overhead of 01-25).
        {"2025-01-20",
         "2025-01-24",
         {"LSX1|TP01|Bàn gỗ|500000.00|200000.00|0.00|0.00|700000.00",
          "LSX2|TP02|Ghế|90000.00|0.00|0.00|0.00|90000.00"}},
        // A reversed period matches nothing: only openings, carried through.
        {"2025-02-01",
         "2025-01-01",
         {"LSX1|TP01|Bàn gỗ|710000.00|0.00|0.00|0.00|710000.00", "LSX2|TP02|Ghế|130000.00|0.00|0.00|0.00|130000.00"}},
        {"2024-01-01", "2024-12-31", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rows_of(pr::cost_balance_by_order(conn, c.from, c.to)), c.rows)
            << c.from << "\n"
            << rows_of(pr::cost_balance_by_order(conn, c.from, c.to)).join('\n').toStdString();
}

TEST_F(ProductionCostAnalysis, ClosingOfOnePeriodIsTheOpeningOfTheNext) {
    const auto jan = pr::cost_balance_by_order(conn, "2025-01-01", "2025-01-31");
    const auto to_feb = pr::cost_balance_by_order(conn, "2025-02-01", "2025-02-01");
    for (const auto& j : jan) {
        const auto next =
            std::find_if(to_feb.begin(), to_feb.end(), [&](const auto& b) { return b.order_no == j.order_no; });
        ASSERT_NE(next, to_feb.end()) << j.order_no.toStdString();
        EXPECT_EQ(next->opening, j.closing) << j.order_no.toStdString();
    }
    // Deleting a receipt puts its value back in progress.
    stock_guard::delete_voucher(conn, db::scalar(conn, "SELECT id FROM vouchers WHERE voucher_no='NTP2'").toLongLong());
    EXPECT_EQ(rows_of(pr::cost_balance_by_order(conn, "2025-02-01", "2025-02-28")).at(1),
              "LSX10|TP01|Bàn gỗ|0.00|100000.00|0.00|0.00|100000.00");
}

// ---------------------------------------------------------------- unit-cost analyses

TEST_F(ProductionCostAnalysis, AnalysesTakeTheOrdersStartedInThePeriodWhole) {
    // Form I: the whole collected cost of every date; LSX0 started the day
    // before; LSX3's outputs of two items add up, its closing work in
    // progress gone to LSX3-DD; LSX2 has no goods yet.
    EXPECT_EQ(rows_of(pr::cost_analysis_by_order(conn, "2025-01-01", "2025-12-31")),
              QStringList({"LSX1|TP01|Bàn gỗ|710000.00|10.00|71000.00", "LSX10|TP01|Bàn gỗ|100000.00|3.00|33333.33",
                           "LSX2|TP02|Ghế|130000.00|0.00|0.00", "LSX3|TP02|Ghế|180000.00|5.00|36000.00",
                           "LSX3-DD|TP02|Ghế|45000.00|0.00|0.00"}));
    // LSX1 received goods in February but started in January.
    EXPECT_EQ(rows_of(pr::cost_analysis_by_order(conn, "2025-02-01", "2025-02-28")),
              QStringList({"LSX10|TP01|Bàn gỗ|100000.00|3.00|33333.33"}));
    EXPECT_EQ(rows_of(pr::cost_analysis_by_order(conn, "2025-03-01", "2025-01-01")), QStringList());

    // Form II: summed cost over summed quantity, every order counted.
    EXPECT_EQ(rows_of(pr::cost_analysis_by_product(conn, "2025-01-01", "2025-12-31")),
              QStringList({"TP01|Bàn gỗ|2|810000.00|13.00|62307.69", "TP02|Ghế|3|355000.00|5.00|71000.00"}));
    EXPECT_EQ(rows_of(pr::cost_analysis_by_product(conn, "2025-01-15", "2025-01-31")),
              QStringList({"TP02|Ghế|1|130000.00|0.00|0.00"}));

    // Form III: net material alone, per month of start; a month whose orders
    // have no move still shows, and months sort across the year end.
    EXPECT_EQ(rows_of(pr::cost_analysis_by_month(conn, "2024-12-01", "2025-12-31")),
              QStringList({"2024-12|0.00|0.00|0.00", "2025-01|510000.00|10.00|51000.00",
                           "2025-02|100000.00|3.00|33333.33", "2025-03|200000.00|5.00|40000.00"}));
    EXPECT_EQ(rows_of(pr::cost_analysis_by_month(conn, "2025-04-01", "2025-12-31")), QStringList());
}

// ---------------------------------------------------------------- cost elements

TEST_F(ProductionCostAnalysis, AllocationSheetListsOneElementExactly) {
    db::exec(conn, "INSERT INTO order_cost_entries (order_id, entry_date, amount, element) VALUES (?, ?, ?, ?)",
             {lsx2, "2025-01-31", 5000, "labor"});  // no voucher, no description
    db::exec(conn, "INSERT INTO order_cost_entries (order_id, entry_date, amount, element) VALUES (?, ?, ?, ?)",
             {lsx2, "2025-01-31", 7000, "Labor"});
    EXPECT_EQ(
        rows_of(pr::order_cost_entries_by_element(conn, "2025-01-15", "2025-01-31", "labor")),
        QStringList({"2025-01-15|CP1|LSX2|TP02|Ghế|Lương tổ 2|30000.00",
                     "2025-01-20|CP2|LSX1|TP01|Bàn gỗ|Lương tổ 1|200000.00", "2025-01-31||LSX2|TP02|Ghế||5000.00"}));
    // One allocation voucher: a row per order, each with its own amount.
    EXPECT_EQ(rows_of(pr::order_cost_entries_by_element(conn, "2025-01-01", "2025-12-31", "overhead")),
              QStringList({"2025-01-25|PB1|LSX1|TP01|Bàn gỗ|Khấu hao|60000.00",
                           "2025-01-25|PB1|LSX2|TP02|Ghế|Khấu hao|40000.00"}));
    EXPECT_EQ(rows_of(pr::order_cost_entries_by_element(conn, "2025-01-16", "2025-01-19", "labor")), QStringList());
    EXPECT_EQ(rows_of(pr::order_cost_entries_by_element(conn, "2025-01-01", "2025-12-31", "material")), QStringList());
}

TEST_F(ProductionCostAnalysis, CostDetailListsEachCostOnceWithItsCounterAccount) {
    db::exec(conn, "INSERT INTO order_cost_entries (order_id, entry_date, amount, element) VALUES (?, ?, ?, ?)",
             {lsx2, "2025-01-31", 5000, "labor"});  // no voucher: not in the detail
    const QStringList january = {
        // On 01-15 the issue comes before the labour entry; the return of
        // 01-28 is no line here.
        "2025-01-05|XK1|material|LSX1|TP01|152|500000.00", "2025-01-15|XK2|material|LSX2|TP02|152|60000.00",
        "2025-01-15|CP1|labor|LSX2|TP02|334|30000.00",     "2025-01-20|CP2|labor|LSX1|TP01|334|200000.00",
        "2025-01-25|PB1|overhead|LSX1|TP01|214|60000.00",  "2025-01-25|PB1|overhead|LSX2|TP02|214|40000.00"};
    EXPECT_EQ(rows_of(pr::cost_detail_by_element_account(conn, "2025-01-01", "2025-01-31")), january);
    EXPECT_EQ(rows_of(pr::cost_detail_by_element_account(conn, "2025-01-01", "2025-01-31", QString("labor"))),
              january.mid(2, 2));
    EXPECT_EQ(rows_of(pr::cost_detail_by_element_account(conn, "2025-01-01", "2025-01-31", QString("material"))),
              january.mid(0, 2));
    EXPECT_EQ(
        rows_of(pr::cost_detail_by_element_account(conn, "2025-03-01", "2025-03-31")),
        QStringList({"2025-03-01|XK4|material|LSX3|TP02|152|200000.00", "2025-03-05|CP3|other|LSX3|TP02|111|25000.00",
                     // The closing work in progress reaches the follow-on order.
                     "2025-03-10|NTP3|other|LSX3-DD|TP02|154|45000.00"}));
}

TEST_F(ProductionCostAnalysis, CostByElementGivesTheFourElementsInOrder) {
    db::exec(conn, "INSERT INTO order_cost_entries (order_id, entry_date, amount, element) VALUES (?, ?, ?, ?)",
             {lsx2, "2025-01-31", 5000, "labor"});  // counted without a voucher
    db::exec(conn, "INSERT INTO order_cost_entries (order_id, entry_date, amount, element) VALUES (?, ?, ?, ?)",
             {lsx2, "2025-01-31", 7000, "tooling"});  // no such element: not counted
    struct Case {
        const char *from, *to;
        QStringList rows;
    };
    const std::vector<Case> cases = {
        {"2025-01-01",
         "2025-01-31",
         {"material|Nguyên vật liệu trực tiếp|510000.00", "labor|Nhân công trực tiếp|235000.00",
          "overhead|Sản xuất chung|100000.00", "other|Chi phí khác|0.00"}},
        // A return alone makes the material negative; receipts are no cost.
        {"2025-01-28",
         "2025-02-28",
         {"material|Nguyên vật liệu trực tiếp|50000.00", "labor|Nhân công trực tiếp|5000.00",
          "overhead|Sản xuất chung|0.00", "other|Chi phí khác|0.00"}},
        {"2025-01-26",
         "2025-01-28",
         {"material|Nguyên vật liệu trực tiếp|-50000.00", "labor|Nhân công trực tiếp|0.00",
          "overhead|Sản xuất chung|0.00", "other|Chi phí khác|0.00"}},
        {"2024-01-01",
         "2024-12-31",
         {"material|Nguyên vật liệu trực tiếp|0.00", "labor|Nhân công trực tiếp|0.00", "overhead|Sản xuất chung|0.00",
          "other|Chi phí khác|0.00"}},
    };
    for (const Case& c : cases) EXPECT_EQ(rows_of(pr::cost_by_element(conn, c.from, c.to)), c.rows) << c.from;
}

// ---------------------------------------------------------------- profitability

TEST_F(ProductionCostAnalysis, ProfitabilityCountsEachSaleOnceAtItsOwnPrice) {
    // HD1 sells TP01 on two lines at two prices: each move at its own line's
    // price. HH01 (156) and the issue outside a sale are no sale here.
    EXPECT_EQ(rows_of(pr::profitability_by_product(conn, "2025-01-01", "2025-12-31")),
              QStringList({"TP01|Bàn gỗ|5.00|470000.00|355000.00", "TP02|Ghế|2.00|100000.00|72000.00"}));
    EXPECT_EQ(rows_of(pr::profitability_by_product(conn, "2025-02-16", "2025-03-20")),
              QStringList({"TP02|Ghế|2.00|100000.00|72000.00"}));

    // A sale without its price row keeps the revenue it posted; a
    // sub-account of 155 is not a finished product here.
    db::exec(conn, "DELETE FROM item_price_history WHERE voucher_no='HD2'");
    EXPECT_EQ(rows_of(pr::profitability_by_product(conn, "2025-03-20", "2025-03-20")),
              QStringList({"TP02|Ghế|2.00|100000.00|72000.00"}));
    db::exec(conn,
             "INSERT INTO accounts (code, name, parent_code, account_type) VALUES ('1551', 'Thành phẩm A', "
             "'155', 1)");
    db::exec(conn, "UPDATE items SET account_code='1551' WHERE code='TP02'");
    EXPECT_EQ(rows_of(pr::profitability_by_product(conn, "2025-03-20", "2025-03-20")), QStringList());
}

}  // namespace
