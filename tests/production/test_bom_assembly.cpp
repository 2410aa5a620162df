/*
 * Tests the norms of a product (how much of each material one unit takes), the standard cost
 * worked out from them, and assembly and disassembly. The fixture provides two materials and two
 * products, and each test adds its own norms, stock and orders before the call it checks. Results
 * are read back as short texts or sums, so that one comparison covers a whole list. Refused and
 * broken postings are checked by counting rows before and after, and 154 has to stand at 0 once
 * goods are put together or taken apart.
 */
#include "core/errors.h"
#include "production/assembly.h"
#include "production/bom.h"
#include "production/production.h"
#include "stock/inventory.h"
#include "support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace pr = production;

// Only RefusalError is caught, so an exception of another type leaves the helper and fails the
// test. When nothing is thrown the marker at the end comes back, which equals none of the messages
// expected here.
std::string refusal_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const RefusalError& e) {
        return e.message().toStdString();
    }
    return "(no refusal)";
}

// Materials A (kg) and B (no unit) on 152, products P and Q (cái) on 155.
class NormTest : public testing_support::DbTest {
protected:
    void SetUp() override {
        a = add_item("A", "Thép", "152", "kg");
        b = add_item("B", "Sơn", "152", QVariant());
        p = add_item("P", "Bàn", "155", "cái");
        q = add_item("Q", "Ghế", "155", "cái");
    }
    qint64 add_item(const QString& code, const QString& name, const QString& account, const QVariant& unit) {
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, ?, ?)",
                 {code, name, unit, account});
        return db::last_insert_id(conn);
    }
    // The voucher number is built from the date, so two receipts on one day carry the same number.
    void receive(qint64 item, double qty, double cost, const QString& date = "2025-01-01") {
        inventory::record_import(conn, item, date, qty, cost, "331", "PNK-" + date, "Nhập",
                                 {.partner_id = testing_support::any_partner(conn)});
    }
    qint64 order(const QString& no, qint64 product, double planned, const QString& start) {
        pr::create_order(conn, no, product, planned, start);
        return db::scalar(conn, "SELECT id FROM production_orders WHERE order_no=?", {no}).toLongLong();
    }
    // Gives each norm as id, product/material, quantity and group, with - for a null group. The id
    // is in the text so that a row replaced by another shows as a change.
    QString norms() {
        QStringList out;
        for (const db::Row& r : bom::list_bom(conn))
            out << QString("%1 %2/%3 %4 %5")
                       .arg(r.integer("id"))
                       .arg(r.text("product_code"), r.text("material_code"))
                       .arg(r.real("standard_qty"))
                       .arg(r.is_null("group_code") ? "-" : r.text("group_code"));
        return out.join("; ");
    }
    // The rows of every table a posting touches.
    QString counts() {
        QStringList out;
        for (const char* table : {"vouchers", "journal_lines", "inventory_moves"})
            out << QString::number(db::scalar(conn, QString("SELECT COUNT(*) FROM ") + table).toInt());
        return out.join(' ');
    }
    // Debits less credits of 154 over the whole journal, and 0 when it is empty. A line with 154
    // on both sides cancels out.
    double wip_balance() {
        return db::scalar(conn,
                          "SELECT COALESCE(SUM(CASE WHEN debit_account='154' THEN amount ELSE 0 END) - "
                          "SUM(CASE WHEN credit_account='154' THEN amount ELSE 0 END), 0) FROM journal_lines")
            .toDouble();
    }

    qint64 a = 0, b = 0, p = 0, q = 0;
};

// ---------------------------------------------------------------- norms and standard cost

TEST_F(NormTest, NormsAreSavedInPlaceListedAndDeleted) {
    bom::set_bom_entry(conn, p, a, 2.5, QString("N1"));
    const QString first = norms();
    // Each bad quantity is tried on a pair that has a norm (P/A) and on one that has none (Q/B),
    // so both changing and adding are covered.
    for (double bad : {0.0, -1.0}) {
        EXPECT_EQ(refusal_of([&] { bom::set_bom_entry(conn, p, a, bad); }), "Định mức tiêu hao phải lớn hơn 0.");
        EXPECT_EQ(refusal_of([&] { bom::set_bom_entry(conn, q, b, bad); }), "Định mức tiêu hao phải lớn hơn 0.");
    }
    EXPECT_EQ(norms(), first);
    // Saving the pair again without a group leaves one row, with 3 in place of 2.5 and the group
    // N1 gone.
    bom::set_bom_entry(conn, p, a, 3);
    const qint64 id = bom::list_bom(conn).front().integer("id");
    EXPECT_EQ(norms(), QString("%1 P/A 3 -").arg(id));
    bom::set_bom_entry(conn, q, b, 1);
    bom::set_bom_entry(conn, p, b, 4);
    QStringList of_p;
    for (const db::Row& r : bom::list_bom(conn, p)) of_p << r.text("material_code") + r.text("material_unit");
    EXPECT_EQ(of_p, QStringList({"Akg", "B"}));
    EXPECT_EQ(bom::list_bom(conn).size(), 3u);
    bom::delete_bom_entry(conn, q, a);  // no such norm: nothing happens
    bom::delete_bom_entry(conn, q, b);
    EXPECT_EQ(bom::list_bom(conn).size(), 2u);
}

TEST_F(NormTest, StandardCostPricesNormsAtTheAverageCostOnHand) {
    EXPECT_EQ(bom::standard_cost_per_unit(conn, p), 0);  // no norms
    bom::set_bom_entry(conn, p, a, 0.5);
    bom::set_bom_entry(conn, p, b, 2);
    EXPECT_EQ(bom::standard_cost_per_unit(conn, p), 0);  // nothing on hand
    receive(a, 10, 20000);
    receive(b, 10, 1500);
    // 0.5 of A at 20,000 and 2 of B at 1,500: 10,000 + 3,000.
    EXPECT_EQ(bom::standard_cost_per_unit(conn, p), 13000);
    // A move dated after today counts too; stock issued to the last unit adds nothing.
    receive(a, 10, 40000, "2099-01-01");
    // A now averages (10 x 20,000 + 10 x 40,000) / 20 = 30,000, so the cost is 15,000 + 3,000 =
    // 18,000.
    EXPECT_EQ(bom::standard_cost_per_unit(conn, p), 0.5 * 30000 + 2 * 1500);
    // Takes all 10 of B, which leaves only A's 15,000 in the cost.
    inventory::record_export(conn, b, "2025-01-02", 10, "632", "PXK1", "x");
    EXPECT_EQ(bom::standard_cost_per_unit(conn, p), 15000);
}

TEST_F(NormTest, StandardAgainstActualByOrderAndByProduct) {
    receive(a, 100, 50000);
    bom::set_bom_entry(conn, p, a, 2);  // 100,000 a unit
    bom::set_bom_entry(conn, q, a, 1);  // 50,000 a unit
    // LSX2 and LSX1 start on the first and the last day of the period asked for, and both belong
    // to it.
    const qint64 over = order("LSX2", p, 10, "2025-03-01");
    const qint64 under = order("LSX1", p, 10, "2025-03-31");
    order("LSX3", q, 4, "2025-03-15");                   // nothing gathered yet
    order("LSX4", p, 10, "2025-04-01");                  // after the period
    const qint64 r = add_item("R", "Tủ", "155", "cái");  // no norms
    order("LSX0", r, 10, "2025-03-10");
    pr::add_order_cost(conn, over, "2025-03-05", 1150000, "334", "CP1", "x");
    pr::add_order_cost(conn, under, "2025-04-05", 900000, "334", "CP2", "x");  // after the period: still counts

    QStringList rows;
    // The rows come by order number, not by creation or start date. The standard of LSX2 is 10
    // units at 100,000, so its 1,150,000 is 150,000 over; LSX3 has no cost and stands at -200,000;
    // LSX0 is left out, its product having no norms.
    for (const bom::OrderComparison& c : bom::standard_vs_actual_by_order(conn, "2025-03-01", "2025-03-31"))
        rows << QString("%1 %2 %3 %4 %5 %6")
                    .arg(c.order_no, c.product_code)
                    .arg(c.planned_quantity)
                    .arg(c.standard_total, 0, 'f', 0)
                    .arg(c.actual_total, 0, 'f', 0)
                    .arg(c.variance, 0, 'f', 0);
    EXPECT_EQ(rows, QStringList({"LSX1 P 10 1000000 900000 -100000", "LSX2 P 10 1000000 1150000 150000",
                                 "LSX3 Q 4 200000 0 -200000"}));
    QStringList products;
    for (const bom::ProductComparison& c : bom::standard_vs_actual_by_product(conn, "2025-03-01", "2025-03-31"))
        products << QString("%1 %2 %3 %4 %5")
                        .arg(c.product_code)
                        .arg(c.order_count)
                        .arg(c.standard_total, 0, 'f', 0)
                        .arg(c.actual_total, 0, 'f', 0)
                        .arg(c.variance, 0, 'f', 0);
    EXPECT_EQ(products, QStringList({"P 2 2000000 2050000 50000", "Q 1 200000 0 -200000"}));
    // A period that ends before it begins gives an empty list, not a refusal.
    EXPECT_TRUE(bom::standard_vs_actual_by_order(conn, "2025-04-02", "2025-03-01").empty());
}

// ---------------------------------------------------------------- assembly and disassembly

TEST_F(NormTest, AssemblyIssuesTheComponentsAndReceivesTheProductAtTheirValue) {
    receive(a, 10, 1000);
    receive(b, 10, 333.333);
    // The row of B with quantity 0 is passed over and the two rows of A stay separate, so four
    // rows give three issue vouchers.
    const pr::Assembly done =
        pr::assemble_products(conn, p, 3, {{a, 2}, {b, 0}, {b, 1}, {a, 1}}, "2025-02-01", "LR2602001", "");
    // Issues of 2,000, 333 and 1,000 (whole đồng): 3,333 for 3 products.
    EXPECT_DOUBLE_EQ(done.unit_cost, 1111);
    EXPECT_EQ(db::scalar(conn,
                         "SELECT COUNT(*) FROM vouchers WHERE voucher_no='LR2602001' AND voucher_type='PXK' "
                         "AND description=''")
                  .toInt(),
              3);
    EXPECT_EQ(db::scalar(conn, "SELECT description FROM vouchers WHERE id=?", {done.voucher_id}).toString(),
              "Lắp ráp sản phẩm");
    EXPECT_EQ(
        db::scalar(conn, "SELECT COUNT(DISTINCT voucher_date) FROM vouchers WHERE voucher_no='LR2602001'").toInt(), 1);
    // The receipt takes the rounded 3,333 that the issues put on 154; the exact 3,333.333 would
    // leave a fraction there.
    EXPECT_EQ(wip_balance(), 0);
    EXPECT_DOUBLE_EQ(inventory::current_balance(conn, p).quantity, 3);
}

TEST_F(NormTest, AnAssemblyOrDisassemblyThatCannotGoWholePostsNothing) {
    receive(a, 10, 1000);
    receive(b, 1, 500);
    receive(p, 1, 100000);
    db::set_locked_until(conn, "2025-01-31");
    // Each entry is one call and the refusal expected. Entries with several things wrong at once
    // fix the order of the checks: a locked date is reported before a quantity of 0 or an empty
    // component list.
    const struct {
        const char* name;
        std::function<void()> post;
        QString message;
    } cases[] = {
        {"locked before anything else", [&] { pr::assemble_products(conn, p, 0, {}, "2025-01-15", "LR", ""); },
         "Ngày 15/01/2025 nằm trong kỳ đã khóa sổ."},
        {"no quantity",
         [&] {
             pr::assemble_products(conn, p, 0, {{a, 1}}, "2025-02-15", "LR", "");
         },
         "Số lượng sản phẩm lắp ráp phải lớn hơn 0."},
        {"no component",
         [&] {
             pr::assemble_products(conn, p, 1, {{a, 0}}, "2025-02-15", "LR", "");
         },
         "Vui lòng khai báo ít nhất 1 linh kiện/vật tư cấu thành."},
        {"second component short",
         [&] {
             // A alone could be issued; the shortage shows at B, and no issue of A may remain.
             pr::assemble_products(conn, p, 1, {{a, 1}, {b, 2}}, "2025-02-15", "LR", "");
         },
         "Số lượng xuất (2.0) vượt quá tồn kho hiện có tại ngày 15/02/2025 (1.0)."},
        {"one item on two rows",
         [&] {
             // Rows of one item draw on the same stock: 10 less the 6 of the first row leaves 4,
             // too few for 5.
             pr::assemble_products(conn, p, 1, {{a, 6}, {a, 5}}, "2025-02-15", "LR", "");
         },
         "Số lượng xuất (5.0) vượt quá tồn kho hiện có tại ngày 15/02/2025 (4.0)."},
        {"disassembly locked", [&] { pr::disassemble_product(conn, p, 0, {}, "2025-01-15", "TD", ""); },
         "Ngày 15/01/2025 nằm trong kỳ đã khóa sổ."},
        {"disassembly without quantity", [&] { pr::disassemble_product(conn, p, 0, {}, "2025-02-15", "TD", ""); },
         "Số lượng sản phẩm tháo dỡ phải lớn hơn 0."},
        {"no component with a weight",
         [&] {
             // One row lacks a weight and the other a quantity; a row needs both to count.
             pr::disassemble_product(conn, p, 1, {{a, 1, 0}, {b, 0, 1}}, "2025-02-15", "TD", "");
         },
         "Vui lòng khai báo ít nhất 1 linh kiện thu được với số lượng và hệ số/tỷ lệ hợp lệ."},
        {"unknown method",
         [&] {
             pr::disassemble_product(conn, p, 1, {{a, 1, 1}}, "2025-02-15", "TD", "", "x");
         },
         "Phương pháp phân bổ không hợp lệ."},
        {"product short",
         [&] {
             pr::disassemble_product(conn, p, 2, {{a, 1, 1}}, "2025-02-15", "TD", "");
         },
         "Số lượng xuất (2.0) vượt quá tồn kho hiện có tại ngày 15/02/2025 (1.0)."},
    };
    const QString before = counts();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal_of(c.post), c.message.toStdString());
        EXPECT_EQ(counts(), before);
    }
    // A later day's issue the operation would leave uncovered.
    inventory::record_export(conn, b, "2025-03-01", 1, "632", "PXK9", "x");
    const QString with_later = counts();
    // The one B on hand on 15/02 is issued on 01/03, so using it now would leave that later issue
    // without stock.
    EXPECT_THROW(pr::assemble_products(conn, p, 1, {{a, 1}, {b, 1}}, "2025-02-15", "LR", ""), RefusalError);
    EXPECT_EQ(counts(), with_later);
    // A failure at the last write (the receipt's move) takes everything back.
    db::exec(conn,
             "CREATE TEMP TRIGGER fail_here BEFORE INSERT ON inventory_moves WHEN NEW.move_type='IN' "
             "BEGIN SELECT RAISE(ABORT, 'forced failure'); END");
    // The trigger lets OUT moves through and stops only the receipt. The error comes from the
    // database, hence std::exception in place of RefusalError.
    EXPECT_THROW(pr::assemble_products(conn, q, 1, {{a, 1}, {a, 1}}, "2025-02-15", "LR", ""), std::exception);
    EXPECT_THROW(pr::disassemble_product(conn, p, 1, {{a, 1, 1}, {b, 1, 1}}, "2025-02-15", "TD", ""), std::exception);
    db::exec(conn, "DROP TRIGGER fail_here");
    EXPECT_EQ(counts(), with_later);
}

TEST_F(NormTest, DisassemblySplitsTheIssuedValueInWholeDong) {
    receive(p, 3, 100000);
    // Coefficients: 2 of A at 1 and 1 of B at 2 weigh 2 and 2.
    const auto split = pr::disassemble_product(conn, p, 1, {{a, 2, 1}, {b, 1, 2}}, "2025-02-01", "TD1", "");
    ASSERT_EQ(split.size(), 2u);
    // Each component takes half of 100,000: 50,000 over 2 of A is 25,000 apiece, and the single B
    // gets 50,000.
    EXPECT_EQ(split[0].unit_cost, 25000);
    EXPECT_EQ(split[1].unit_cost, 50000);
    EXPECT_EQ(db::scalar(conn,
                         "SELECT COUNT(*) FROM vouchers WHERE voucher_no='TD1' AND voucher_type='PNK' "
                         "AND description='Tháo dỡ sản phẩm'")
                  .toInt(),
              2);
    // Three equal shares of 100,000 leave nothing on 154.
    const auto thirds =
        pr::disassemble_product(conn, p, 1, {{a, 1, 1}, {b, 1, 1}, {q, 1, 1}}, "2025-02-01", "TD2", "Tháo");
    // A third is 33,333.33, so whole shares cannot all be equal; they have to be split as 33,333,
    // 33,333 and 33,334 are to add up to the value issued.
    EXPECT_EQ(thirds[0].unit_cost + thirds[1].unit_cost + thirds[2].unit_cost, 100000);
    EXPECT_EQ(wip_balance(), 0);

    // Percentages within 0.01 of 100 pass, the value split over their actual sum.
    const struct {
        std::vector<double> percents;
        // Right at 0.01 the table holds both outcomes: 50 and 49.99 pass while three times 33.33
        // does not, though both make 99.99 on paper. A change in how the sum is added up or
        // compared can flip such a row.
        bool accepted;
    } ratios[] = {
        {{33.33, 33.33, 33.34}, true},
        {{33.333, 33.333, 33.333}, true},
        {{50, 49.99}, true},
        {{50, 50.01}, true},
        {{33.33, 33.33, 33.33}, false},
        {{100.01}, false},
        {{33.33, 33.33, 33.32}, false},
    };
    // The accepted cases below take one P each, and P is held at 100,000 throughout, so each case
    // splits the same value.
    receive(p, 10, 100000);
    for (const auto& c : ratios) {
        SCOPED_TRACE(c.percents.size());
        std::vector<pr::ComponentRow> rows;
        // With quantity 1 the unit cost equals the row's share, so the unit costs can simply be
        // added up.
        for (double w : c.percents) rows.push_back({a, 1, w});
        if (c.accepted) {
            double sum = 0;
            for (const auto& r : pr::disassemble_product(conn, p, 1, rows, "2025-02-02", "TD3", "", pr::METHOD_RATIO))
                sum += r.unit_cost;
            // Three times 33.333 makes 99.999; dividing by 100 instead of that sum would leave 1
            // đồng undistributed.
            EXPECT_EQ(sum, 100000);
        } else {
            EXPECT_EQ(refusal_of([&] {
                          pr::disassemble_product(conn, p, 1, rows, "2025-02-02", "TD3", "", pr::METHOD_RATIO);
                      }),
                      "Tổng tỷ lệ phân bổ phải bằng 100%.");
        }
    }
    EXPECT_EQ(wip_balance(), 0);
}

}  // namespace
