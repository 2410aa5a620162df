/*
 * Exercises the report queries of production_reports against a small database whose content is
 * written through the production and inventory calls, so the expected figures come from real
 * postings. SetUp() builds the same materials, products and orders for each test; a test then adds
 * its own movements, runs a report and compares rows, their order and their amounts. The helpers
 * moves() and cost_lines() turn reports that hand out rows one at a time into vectors that can be
 * indexed. Order of the calls matters, because some lists break ties by order of entry.
 */
#include "core/db.h"
#include "production/production.h"
#include "reports/production_reports.h"
#include "stock/inventory.h"
#include "support.h"

#include <QStringList>

namespace {

namespace prod = production;
namespace rep = production_reports;

// Materials VT01 (kg, 100 in stock at 100,000) and VT02 (no unit, 100 at
// 5,000) since 2024, both 152; products TP01 and TP02 (155). Orders LSX2 (TP01) and
// LSX10 (TP02) started on 5 January 2025.
class ProductionReportsTest : public testing_support::DbTest {
protected:
    // Items come first, since imports and orders refer to their ids, and the imports give the
    // stock that later issues draw on and take their cost from.
    void SetUp() override {
        vt1 = add_item("VT01", "Thép", "152", "kg");
        // The null unit is deliberate input: the summary per material is expected to show it as an
        // empty text.
        vt2 = add_item("VT02", "Sơn", "152", QVariant());
        tp1 = add_item("TP01", "Bàn gỗ", "155", "cái");
        tp2 = add_item("TP02", "Ghế", "155", "cái");
        inventory::record_import(conn, vt1, "2024-01-01", 100, 100000, "331", "PNK1", "Nhập",
                                 {.partner_id = testing_support::any_partner(conn)});
        inventory::record_import(conn, vt2, "2024-01-01", 100, 5000, "331", "PNK2", "Nhập",
                                 {.partner_id = testing_support::any_partner(conn)});
        // LSX2 is created before LSX10, yet "LSX10" sorts first as text because '1' is less than
        // '2'. Reports sorted by order number therefore show a different order than reports sorted
        // by id would.
        lsx2 = order("LSX2", tp1);
        lsx10 = order("LSX10", tp2);
    }
    qint64 add_item(const QString& code, const QString& name, const QString& account, const QVariant& unit) {
        // The columns are listed with the unit before the account, while this helper takes the
        // account first; keep the bound values in column order.
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, ?, ?)",
                 {code, name, unit, account});
        // Must follow the insert directly on the same connection, or it would give the id of
        // another row.
        return db::last_insert_id(conn);
    }
    qint64 order(const QString& no, qint64 product, const QString& start = "2025-01-05") {
        prod::create_order(conn, no, product, 100, start);
        // The id is looked up by order number, so each number may be used once within a test.
        return db::scalar(conn, "SELECT id FROM production_orders WHERE order_no=?", {no}).toLongLong();
    }
    void issue(qint64 order_id, qint64 item, double qty, const QString& date, const QString& no) {
        // No price is passed: the tests expect the cost of an issue to follow from the stock,
        // 100,000 for a VT01 and 5,000 for a VT02.
        prod::issue_material(conn, order_id, item, qty, date, no, "Xuất NVL");
    }

    std::vector<rep::MaterialMove> moves(rep::Moves which, const QString& from = "2025-01-01",
                                         const QString& to = "2025-01-31") {
        // Keeps the rows in the order the report delivers them, so that the tests can check the
        // sorting too.
        std::vector<rep::MaterialMove> out;
        rep::material_moves(conn, from, to, which, [&](const rep::MaterialMove& m) { out.push_back(m); });
        return out;
    }
    static QStringList voucher_nos(const std::vector<rep::MaterialMove>& list) {
        QStringList out;
        for (const auto& m : list) out << m.voucher_no;
        return out;
    }
    std::vector<rep::CostLine> cost_lines(std::optional<qint64> order_id = std::nullopt,
                                          const QString& from = "2025-01-01", const QString& to = "2025-01-31") {
        // Without an order id the lines of all orders are collected; with one, only those of that
        // order.
        std::vector<rep::CostLine> out;
        rep::cost_detail_by_account(conn, from, to, order_id, [&](const rep::CostLine& l) { out.push_back(l); });
        return out;
    }

    qint64 vt1 = 0, vt2 = 0, tp1 = 0, tp2 = 0, lsx2 = 0, lsx10 = 0;
};

// ---------------------------------------------------------------- material moves

TEST_F(ProductionReportsTest, MaterialMovesListReturnsIssuesAndBothInTheirOrder) {
    issue(lsx2, vt1, 10, "2025-01-01", "PX9");  // on the first day
    issue(lsx10, vt2, 4, "2025-01-10", "PX10");
    issue(lsx2, vt2, 2, "2025-01-10", "PX11");
    // Entered after both issues of that day, so its place in the combined list can't come from the
    // order of entry.
    prod::return_material(conn, lsx2, vt1, 2, "2025-01-10", "PX10", "Trả");              // shares a voucher number
    issue(lsx2, vt1, 1, "2025-01-31", "PX12");                                           // on the last day
    issue(lsx2, vt1, 1, "2025-02-01", "PX13");                                           // the day after
    inventory::record_export(conn, vt1, "2025-01-15", 1, "632", "PXK-BAN", "Xuất bán");  // no order
    prod::receive_finished_goods(conn, lsx10, 4, "2025-01-20", "NTP1", "Nhập TP");

    const auto issues = moves(rep::Moves::issues);
    // PX9 would sort last as text; it stands first because the date leads. PX13 falls on the day
    // after the range, and PXK-BAN belongs to no order.
    EXPECT_EQ(voucher_nos(issues), (QStringList{"PX9", "PX10", "PX11", "PX12"}));  // date, then entry
    const rep::MaterialMove& first = issues.front();
    EXPECT_EQ(first.move_date, "2025-01-01");
    EXPECT_EQ(first.order_no, "LSX2");
    EXPECT_EQ(first.product_code, "TP01");
    EXPECT_EQ(first.product_name, "Bàn gỗ");
    EXPECT_EQ(first.item_code, "VT01");
    EXPECT_EQ(first.item_name, "Thép");
    EXPECT_EQ(first.quantity, 10);
    EXPECT_EQ(first.unit_cost, 100000);
    EXPECT_EQ(first.amount, 1000000);
    EXPECT_FALSE(first.returned);

    // The finished goods are no return.
    const auto returns = moves(rep::Moves::returns);
    // Stops the test here when the count is off, before returns[0] is read.
    ASSERT_EQ(returns.size(), 1u);
    EXPECT_EQ(returns[0].quantity, 2);
    EXPECT_EQ(returns[0].amount, 200000);
    EXPECT_TRUE(returns[0].returned);

    // Both: by date, then voucher number as text, the return before the issue.
    const auto both = moves(rep::Moves::both);
    // 1 January gives PX9, 10 January the two PX10 and then PX11, 31 January PX12. The return PX10
    // belongs to LSX2 and the issue PX10 to LSX10.
    EXPECT_EQ(voucher_nos(both), (QStringList{"PX9", "PX10", "PX10", "PX11", "PX12"}));
    EXPECT_TRUE(both[1].returned);
    EXPECT_FALSE(both[2].returned);

    EXPECT_TRUE(moves(rep::Moves::both, "2025-01-31", "2025-01-01").empty());  // first day after the last
}

// ---------------------------------------------------------------- issue summaries

TEST_F(ProductionReportsTest, IssueSummariesAddGrossIssuesPerOrderAndPerMaterial) {
    issue(lsx2, vt1, 10, "2025-01-10", "PX1");
    issue(lsx2, vt2, 5, "2025-01-11", "PX2");
    issue(lsx10, vt1, 3, "2025-01-12", "PX3");
    issue(lsx10, vt1, 3, "2025-02-12", "PX4");  // outside
    prod::return_material(conn, lsx2, vt1, 4, "2025-01-13", "NL1", "Trả");

    const auto by_order = rep::out_by_product(conn, "2025-01-01", "2025-01-31");
    ASSERT_EQ(by_order.size(), 2u);
    EXPECT_EQ(by_order[0].order_no, "LSX10");  // text order
    EXPECT_EQ(by_order[0].quantity, 3);
    EXPECT_EQ(by_order[1].order_no, "LSX2");
    EXPECT_EQ(by_order[1].product_code, "TP01");
    EXPECT_EQ(by_order[1].product_name, "Bàn gỗ");
    EXPECT_EQ(by_order[1].quantity, 15);  // kg and pieces alike; the return takes nothing off
    // 10 x 100,000 + 5 x 5,000 = 1,025,000. Taking off the return of 4 would give 625,000.
    EXPECT_EQ(by_order[1].amount, 1025000);

    struct Case {
        std::optional<qint64> order;
        QStringList codes;
        std::vector<double> quantities;
    };
    // Over all orders VT01 adds up to 10 + 3 = 13 and VT02 to 5; for LSX10 alone only its 3 of
    // VT01 remain. Whole numbers are exact as doubles, so the lists can be compared directly.
    for (const Case& c : {Case{std::nullopt, {"VT01", "VT02"}, {13, 5}}, Case{lsx10, {"VT01"}, {3}}}) {
        const auto by_material = rep::out_by_material(conn, "2025-01-01", "2025-01-31", c.order);
        QStringList codes;
        std::vector<double> quantities;
        for (const auto& m : by_material) {
            codes << m.item_code;
            quantities.push_back(m.quantity);
        }
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(quantities, c.quantities);
    }
    const auto all = rep::out_by_material(conn, "2025-01-01", "2025-01-31");
    EXPECT_EQ(all[0].unit, "kg");
    EXPECT_EQ(all[1].unit, "");  // none stored
    // 13 x 100,000, again without the return of 4.
    EXPECT_EQ(all[0].amount, 1300000);

    // LSX2 has issues, but none in March: materials without a movement in the period get no row,
    // not a row of zeros.
    EXPECT_TRUE(rep::out_by_material(conn, "2025-03-01", "2025-03-31", lsx2).empty());
    EXPECT_TRUE(rep::out_by_product(conn, "2025-03-01", "2025-03-31").empty());
}

// ---------------------------------------------------------------- cost detail and summary

TEST_F(ProductionReportsTest, CostDetailListsTheWorkInProgressLinesOfIssuesOnly) {
    // Written before PX1 although dated later, so the expected list shows that the date goes
    // before the order of entry.
    issue(lsx2, vt1, 15, "2025-01-31", "PX2");
    issue(lsx10, vt2, 1, "2025-01-01", "PX1");
    issue(lsx2, vt2, 2, "2025-01-31", "PX3");
    issue(lsx2, vt2, 2, "2025-02-01", "PX4");  // the day after
    prod::return_material(conn, lsx2, vt1, 2, "2025-01-31", "NL1", "Trả");
    prod::add_order_cost(conn, lsx2, "2025-01-20", 300000, "334", "CP1", "Lương", "labor");

    const auto all = cost_lines();
    // PX4 is out by its date, NL1 because it is a return and CP1 because it is a cost entry, not
    // an issue of material.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].voucher_no, "PX1");
    EXPECT_EQ(all[1].voucher_no, "PX2");  // same day: in the order written
    EXPECT_EQ(all[2].voucher_no, "PX3");
    const rep::CostLine& line = all[1];
    EXPECT_EQ(line.voucher_date, "2025-01-31");
    EXPECT_EQ(line.order_no, "LSX2");
    EXPECT_EQ(line.product_code, "TP01");
    EXPECT_EQ(line.product_name, "Bàn gỗ");
    EXPECT_EQ(line.credit_account, "152");
    // 15 x 100,000; the 2 returned on the same day take nothing off.
    EXPECT_EQ(line.amount, 1500000);
    // The text that issue() passes along doesn't show up here: the line's note is expected to be
    // empty.
    EXPECT_EQ(line.note, "");

    const auto one = cost_lines(lsx10);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].voucher_no, "PX1");
    EXPECT_TRUE(cost_lines(std::nullopt, "2025-03-01", "2025-03-31").empty());
}

TEST_F(ProductionReportsTest, CostSummaryAddsNetMaterialAndCostEntriesOfThePeriod) {
    issue(lsx2, vt1, 10, "2025-01-10", "PX1");                              // 1,000,000
    prod::return_material(conn, lsx2, vt1, 2, "2025-01-31", "NL1", "Trả");  // 200,000 on the last day
    prod::add_order_cost(conn, lsx2, "2025-01-01", 300000, "334", "CP1", "Lương", "labor");
    prod::add_order_cost(conn, lsx2, "2025-01-15", 100000, "111", "CP2", "SXC", "overhead");
    prod::add_order_cost(conn, lsx2, "2025-02-01", 999000, "111", "CP3", "SXC", "overhead");  // the day after
    const qint64 lsx3 = order("LSX3", tp2);
    prod::add_order_cost(conn, lsx3, "2025-01-20", 50000, "334", "CP4", "Lương", "labor");  // entries only
    // With the return NL2 below, this order nets to zero over all dates but not within January.
    issue(lsx10, vt1, 1, "2024-12-20", "PX0");                                              // before the period
    prod::return_material(conn, lsx10, vt1, 1, "2025-01-05", "NL2", "Trả");                 // a return only
    // Its issue lies before the period and its receipt inside it. Finished goods are no cost, so
    // LSX4 must not get a row.
    const qint64 lsx4 = order("LSX4", tp1);
    issue(lsx4, vt2, 2, "2024-12-20", "PX5");
    prod::receive_finished_goods(conn, lsx4, 1, "2025-01-25", "NTP1", "TP");  // finished goods only

    const auto rows = rep::cost_summary_by_order(conn, "2025-01-01", "2025-01-31");
    QStringList orders;
    for (const auto& r : rows) orders << r.order_no;
    EXPECT_EQ(orders, (QStringList{"LSX10", "LSX2", "LSX3"}));
    // Only the return of one VT01 falls in January, so the net material is 0 - 100,000. A negative
    // row is kept, not dropped or cut to zero.
    EXPECT_EQ(rows[0].material_cost, -100000);
    EXPECT_EQ(rows[0].net_cost, -100000);
    // 10 issued less 2 returned is 8 x 100,000. The other costs are 300,000 + 100,000, with CP3
    // left out by its date, and both together make 1,200,000.
    EXPECT_EQ(rows[1].material_cost, 800000);
    EXPECT_EQ(rows[1].other_cost, 400000);
    EXPECT_EQ(rows[1].net_cost, 1200000);
    EXPECT_EQ(rows[2].material_cost, 0);
    EXPECT_EQ(rows[2].net_cost, 50000);

    // Over all their dates, each order's cost is what it collected.
    for (const auto& r : rep::cost_summary_by_order(conn, "2000-01-01", "2099-12-31"))
        EXPECT_EQ(r.net_cost, prod::order_total_cost(conn, r.order_id)) << r.order_no.toStdString();
    EXPECT_TRUE(rep::cost_summary_by_order(conn, "2025-03-01", "2025-03-31").empty());
}

// ---------------------------------------------------------------- the cost card

TEST_F(ProductionReportsTest, CostCardShowsTheMaterialNetAndWhatTheOrderDelivered) {
    // An unknown order id gives an empty optional, whereas an order without movements, checked
    // next, gives a card with empty lists.
    EXPECT_FALSE(rep::cost_card(conn, 987654));

    std::optional<rep::CostCard> card = rep::cost_card(conn, lsx2);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->order_no, "LSX2");
    EXPECT_TRUE(card->material_lines.empty());
    EXPECT_TRUE(card->outputs.empty());
    EXPECT_TRUE(card->single_output.empty());

    issue(lsx2, vt1, 10, "2024-06-01", "PX1");  // any date counts
    prod::return_material(conn, lsx2, vt1, 2, "2025-01-31", "NL1", "Trả");
    // Puts the order's own product in stock at 1,000 each, so that one of it can be issued below.
    inventory::record_import(conn, tp1, "2025-01-01", 5, 1000, "331", "PNK3", "Nhập",
                             {.partner_id = testing_support::any_partner(conn)});
    issue(lsx2, tp1, 1, "2025-01-02", "PX2");  // the order's own product: no line
    prod::receive_finished_goods(conn, lsx2, 4, "2025-02-01", "NTP1", "TP");

    // The card is fetched again, since the one above was read before these movements were written.
    card = rep::cost_card(conn, lsx2);
    ASSERT_EQ(card->material_lines.size(), 2u);
    EXPECT_EQ(card->material_lines[0].move_date, "2024-06-01");
    EXPECT_EQ(card->material_lines[0].code, "VT01");
    EXPECT_TRUE(card->material_lines[0].issued);
    EXPECT_EQ(card->material_lines[0].amount, 1000000);
    EXPECT_FALSE(card->material_lines[1].issued);
    EXPECT_EQ(card->material_lines[1].amount, 200000);
    ASSERT_EQ(card->single_output.size(), 1u);
    EXPECT_EQ(card->single_output[0].quantity, 4);
    // 1,000,000 - 200,000 + 1,000 = 801,000, and 801,000 / 4 = 200,250. The issue of TP01 counts
    // in the cost although it has no material line.
    EXPECT_EQ(card->single_output[0].unit_cost, 200250);  // 801,000 collected (its own product too) / 4

    issue(lsx10, vt2, 10, "2025-01-05", "PX3");
    // The 50,000 of PX3 is shared by quantity times coefficient: 10 x 1 + 5 x 2 = 20 shares of
    // 2,500. A TP01 costs one share, a TP02 two, so 5,000, and 10 x 2,500 + 5 x 5,000 gives back
    // 50,000.
    prod::receive_finished_goods_multi(conn, lsx10, {{tp1, 10, 1}, {tp2, 5, 2}}, "2025-01-31", "NTP2", "TP",
                                       prod::METHOD_COEFFICIENT);
    card = rep::cost_card(conn, lsx10);
    EXPECT_EQ(card->material_lines.size(), 1u);  // neither output's receipt is a line
    ASSERT_EQ(card->outputs.size(), 2u);
    EXPECT_EQ(card->outputs[0].code, "TP01");
    EXPECT_EQ(card->outputs[0].quantity, 10);
    EXPECT_EQ(card->outputs[0].unit_cost, 2500);
    EXPECT_EQ(card->outputs[1].code, "TP02");
    EXPECT_EQ(card->outputs[1].unit_cost, 5000);
}

}  // namespace
