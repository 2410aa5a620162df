// The month totals of the stock moves against the moves they sum: kept by
// every write, built on a file that had none, checked by the data check, and
// what the stock reports' openings stand on.
#include "admin/data_check.h"
#include "core/db_voucher_delete.h"
#include "core/errors.h"
#include "core/period_totals.h"
#include "ledger/general_ledger_extras.h"
#include "ledger/voucher_approval.h"
#include "reports/inventory_reports.h"
#include "stock/inventory.h"
#include "stock/stock_guard.h"
#include "support.h"

#include <QDate>

#include <map>
#include <random>
#include <tuple>

namespace {

using testing_support::DbTest;

using Key = std::pair<qint64, qint64>;  // item, warehouse (0: none)

// The fixture of the tests below: three items, two warehouses and a supplier on the database
// DbTest opens. Its helpers sum inventory_moves afresh in plain loops and hold the results against
// the totals tables, period_totals and the reports. A total and its check must not share their
// arithmetic, so these sums should never be rewritten to go through period_totals.
class StockMonthTotalsTest : public DbTest {
protected:
    // In the order SetUp inserts them: 0 is VT01, 1 is VT02, 2 is HH01. The tests rely on these
    // positions, as where items[2] stands for the goods item.
    std::vector<qint64> items;
    // The two lowest warehouse ids, in id order; transfers between the two depend on which comes
    // first.
    std::vector<qint64> warehouses;
    qint64 supplier = 0;

    void SetUp() override {
        // VT codes go on account 152 and the HH code on 156, so both kinds of stock account take
        // part in the walk.
        for (const char* code : {"VT01", "VT02", "HH01"}) {
            db::exec(conn, "INSERT INTO items (code, name, account_code, unit) VALUES (?, ?, ?, 'kg')",
                     {QString::fromLatin1(code), QStringLiteral("Hàng ") + code,
                      QString::fromLatin1(code).startsWith("VT") ? "152" : "156"});
            items.push_back(db::last_insert_id(conn));
        }
        for (const db::Row& r : db::query(conn, "SELECT id FROM warehouses ORDER BY id LIMIT 2"))
            warehouses.push_back(r.integer("id"));
        // A fatal failure here keeps the test body from running, so the bodies may index
        // warehouses[0] and [1] without a check.
        ASSERT_EQ(warehouses.size(), 2u);
        supplier = testing_support::any_partner(conn);
    }

    // Quantity and value per item and warehouse of the moves dated up to
    // `to`, summed straight from the moves.
    std::map<Key, std::pair<double, double>> moves_up_to(const QString& to) {
        // A pair gets an entry as soon as it has one move, even if its sums come to zero. A key
        // absent from the result therefore means no moves up to that day, which the callers use.
        std::map<Key, std::pair<double, double>> out;
        for (const db::Row& r : db::query(conn,
                                          "SELECT item_id, COALESCE(warehouse_id, 0) AS w, move_type, quantity, "
                                          "unit_cost FROM inventory_moves WHERE move_date <= ?",
                                          {to})) {
            // Quantities are stored unsigned and the type gives the direction: 10 in at 1500 and 3
            // out at 2000 leave 7 and 15000 - 6000 = 9000.
            const double sign = r.text("move_type") == "IN" ? 1 : -1;
            auto& s = out[{r.integer("item_id"), r.integer("w")}];
            s.first += sign * r.real("quantity");
            s.second += sign * r.real("quantity") * r.real("unit_cost");
        }
        return out;
    }

    // Every row of the month and the year totals is the sum of the moves of
    // its item, warehouse and period, summed here move by move; a period
    // without moves has no row or one of nothing.
    void expect_rows_are_the_moves() {
        // One totals table: its name, its period column, and how many leading characters of an ISO
        // date make its period. 7 turns 2024-02-20 into 2024-02, 4 turns it into 2024.
        struct Level {
            const char* table;
            const char* period;
            int chars;
        };
        for (const Level& level : {Level{"stock_month_totals", "month", 7}, Level{"stock_year_totals", "year", 4}}) {
            SCOPED_TRACE(level.table);
            using Period = std::tuple<qint64, qint64, QString>;
            // What the rows should hold, summed from the moves; `kept` below is what they do hold.
            std::map<Period, period_totals::StockSides> moved;
            for (const db::Row& r :
                 db::query(conn,
                           "SELECT item_id, COALESCE(warehouse_id, 0) AS w, substr(move_date, 1, ?) "
                           "AS period, move_type, quantity, unit_cost, value_only FROM inventory_moves",
                           {level.chars})) {
                auto& s = moved[{r.integer("item_id"), r.integer("w"), r.text("period")}];
                const double q = r.real("quantity"), v = q * r.real("unit_cost");
                const bool in = r.text("move_type") == "IN";
                // Such a move is netted on the received side whichever way it goes. One of type
                // OUT worth 5000 lowers in_value by 5000 and leaves out_value as it was, so a
                // price reduction does not show up as an issue.
                if (r.integer("value_only") == 1) {
                    // A value-only move: its quantity and value received.
                    s.in_qty += in ? q : -q;
                    s.in_value += in ? v : -v;
                } else {
                    (in ? s.in_qty : s.out_qty) += q;
                    (in ? s.in_value : s.out_value) += v;
                }
                // Counted for value-only moves too. The count tells a period whose moves cancel
                // out from one that has none.
                ++s.moves;
            }
            std::map<Period, period_totals::StockSides> kept;
            for (const db::Row& r :
                 db::query(conn, QStringLiteral("SELECT item_id, warehouse_id, %1 AS period, in_qty, "
                                                "in_value, out_qty, out_value, moves FROM %2")
                                     .arg(QLatin1String(level.period), QLatin1String(level.table))))
                kept[{r.integer("item_id"), r.integer("warehouse_id"), r.text("period")}] = {
                    r.real("in_qty"), r.real("in_value"), r.real("out_qty"), r.real("out_value"), r.integer("moves")};
            // A kept row without moves gets an empty expected sum, so the loop below demands zeros
            // of it. Without this line a stale row would pass unseen, since the loop walks `moved`
            // only.
            for (const auto& [key, k] : kept) moved.try_emplace(key);
            for (const auto& [key, m] : moved) {
                SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                                 .arg(std::get<0>(key))
                                 .arg(std::get<1>(key))
                                 .arg(std::get<2>(key))
                                 .toStdString());
                const auto found = kept.find(key);
                // After the line above, a key can be missing from `kept` only if it has moves, so
                // a missing row is an error here. The assertion also guards the dereference that
                // follows.
                ASSERT_TRUE(found != kept.end());
                const period_totals::StockSides& k = found->second;
                // Quantities get a tighter tolerance than values, because products with unit costs
                // are far larger and carry a larger rounding error when summed in another order.
                EXPECT_NEAR(k.in_qty, m.in_qty, 1e-6);
                EXPECT_NEAR(k.out_qty, m.out_qty, 1e-6);
                EXPECT_NEAR(k.in_value, m.in_value, 1e-4);
                EXPECT_NEAR(k.out_value, m.out_value, 1e-4);
                EXPECT_EQ(k.moves, m.moves);
            }
        }
    }

    // The balances through the totals (and the reports' openings) equal the
    // moves' own sums, per item and warehouse, as of the day before `from`;
    // the sums of the days from `from` to `to` equal those of their moves.
    void expect_balances_agree(const QString& from, const QString& to) {
        SCOPED_TRACE((from + " .. " + to).toStdString());
        // The program's own comparison must find nothing either, so it is tested along with the
        // totals it compares.
        EXPECT_TRUE(period_totals::stock_differences(conn).empty());
        // An opening is the stock at the end of the day before: a report from 2025-03-15 opens on
        // the moves up to 2025-03-14, and one from 2024-01-01 on those up to 2023-12-31.
        const QString before = period_totals::day_before(from);
        const auto expected = moves_up_to(before);
        // No first day is given, so the sums reach back to the earliest move, as those of
        // moves_up_to do.
        const auto got = period_totals::stock_sides(conn, QString(), before);
        std::map<qint64, std::pair<double, double>> per_item;
        for (const auto& [key, s] : expected) {
            // Names the pair in a failure as one number: item 3 in warehouse 2 shows as 302.
            SCOPED_TRACE(key.first * 100 + key.second);
            const auto found = got.find(key);
            // A pair the totals do not return counts as zeros, which passes only if its moves
            // cancel out as well.
            const period_totals::StockSides g = found == got.end() ? period_totals::StockSides{} : found->second;
            EXPECT_NEAR(g.quantity(), s.first, 1e-6);
            EXPECT_NEAR(g.value(), s.second, 1e-4);
            per_item[key.first].first += s.first;
            per_item[key.first].second += s.second;
            // The same balance asked for one item in one warehouse must match the one read for the
            // whole stock. Moves without a warehouse sit under key 0, which names no warehouse to
            // ask for, so they are left out here.
            if (key.second > 0) {
                const auto one = period_totals::stock_sides(conn, QString(), before, key.first, key.second);
                EXPECT_NEAR(one.count(key) ? one.at(key).quantity() : 0.0, s.first, 1e-6);
            }
        }
        // Rows whose moves have all gone hold nothing.
        for (const auto& [key, g] : got)
            if (!expected.count(key)) {
                // No move up to that day has this key, so even the count must be zero; net sums
                // alone could hide receipts and issues that cancel out.
                EXPECT_NEAR(g.quantity(), 0, 1e-6);
                EXPECT_NEAR(g.value(), 0, 1e-4);
                EXPECT_EQ(g.moves, 0);
            }
        // The period's own moves, read with the part-month's, close on the
        // moves up to its last day.
        std::map<qint64, std::pair<double, double>> closing_per_item;
        const auto closing = moves_up_to(to);
        const auto in_period = period_totals::stock_sides(conn, from, to);
        // Walking the closing keys covers the opening ones too, since `to` is never before `from`
        // and a pair with earlier moves is also in `closing`.
        for (const auto& [key, s] : closing) {
            SCOPED_TRACE(key.first * 100 + key.second);
            const auto found = in_period.find(key);
            const auto opened = expected.find(key);
            const period_totals::StockSides g = found == in_period.end() ? period_totals::StockSides{} : found->second;
            // The period's net is closing less opening: a pair that opens at 10 and closes at 12
            // must show 2 for the days between. A pair first moved within the period opens at 0.
            EXPECT_NEAR(g.quantity(), s.first - (opened == expected.end() ? 0.0 : opened->second.first), 1e-6);
            EXPECT_NEAR(g.value(), s.second - (opened == expected.end() ? 0.0 : opened->second.second), 1e-4);
        }
        // Added over the warehouses, key 0 included, because the report checked next has one line
        // per item and takes in moves without a warehouse.
        for (const auto& [key, s] : closing) {
            closing_per_item[key.first].first += s.first;
            closing_per_item[key.first].second += s.second;
        }
        for (const auto& row : inventory_reports::stock_in_out_balance(conn, from, to)) {
            SCOPED_TRACE(row.code.toStdString());
            const qint64 item = db::scalar(conn, "SELECT id FROM items WHERE code = ?", {row.code}).toLongLong();
            // An item without earlier moves has no entry in per_item; operator[] then makes one of
            // zeros, which is the opening expected.
            EXPECT_NEAR(row.opening_qty, per_item[item].first, 1e-6);
            EXPECT_NEAR(row.opening_val, per_item[item].second, 1e-4);
            EXPECT_NEAR(row.closing_qty, closing_per_item[item].first, 1e-6);
            EXPECT_NEAR(row.closing_val, closing_per_item[item].second, 1e-4);
        }
        for (const auto& row : inventory_reports::stock_in_out_balance_by_warehouse(conn, from, to)) {
            const qint64 item = db::scalar(conn, "SELECT id FROM items WHERE code = ?", {row.item_code}).toLongLong();
            const qint64 wh =
                db::scalar(conn, "SELECT id FROM warehouses WHERE code = ?", {row.warehouse_code}).toLongLong();
            const auto found = expected.find({item, wh});
            EXPECT_NEAR(row.opening_qty, found == expected.end() ? 0.0 : found->second.first, 1e-6);
            const auto closed = closing.find({item, wh});
            EXPECT_NEAR(row.closing_qty, closed == closing.end() ? 0.0 : closed->second.first, 1e-6);
        }
        // The card is read one warehouse at a time and only its opening is compared, again with
        // the moves up to the day before `from`.
        for (const qint64 wh : warehouses)
            for (const auto& row : inventory_reports::stock_card_by_warehouse(conn, wh, from, to)) {
                const qint64 item = db::scalar(conn, "SELECT id FROM items WHERE code = ?", {row.code}).toLongLong();
                const auto found = expected.find({item, wh});
                EXPECT_NEAR(row.opening, found == expected.end() ? 0.0 : found->second.first, 1e-6);
            }
    }
};

// A seeded walk of receipts, issues, transfers, price reductions, moves
// without a warehouse, edits of a move's every counted column, voucher
// deletions, voids and un-approvals; after each step the balances through
// the totals are the moves' own.
TEST_F(StockMonthTotalsTest, EveryWriteKeepsTheTotalsEqualToTheMoves) {
    // The fixed seed makes a failing step repeatable with the same build. Another standard library
    // or compiler may walk differently, as neither the distribution's algorithm nor the order in
    // which a call's arguments are drawn is fixed by the language. Adding or removing a draw
    // changes each step after it.
    std::mt19937 rng(71);
    // Gives 0 to n - 1, so n must be at least 1.
    auto pick = [&](int n) { return static_cast<int>(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
    // The largest offset is 1094 days, which gives 2025-12-30. The transfers dated 2025-12-31
    // below therefore come after any day drawn here.
    auto any_date = [&] { return QDate(2023, 1, 1).addDays(pick(3 * 365)).toString(Qt::ISODate); };
    auto any_item = [&] { return items[static_cast<size_t>(pick(static_cast<int>(items.size())))]; };
    auto any_warehouse = [&] { return warehouses[static_cast<size_t>(pick(2))]; };
    auto any_row = [&](const QString& sql) { return testing_support::any_row(conn, sql, pick); };
    // Empty until some move has a voucher. A voucher with several moves is listed once for each
    // and is drawn more often; the ORDER BY keeps the draw from depending on the order in which
    // rows happen to be read.
    auto stock_voucher = [&]() -> std::optional<qint64> {
        return any_row(
            QStringLiteral("SELECT voucher_id FROM inventory_moves WHERE voucher_id IS NOT NULL "
                           "ORDER BY id"));
    };
    // Raised on refused steps as well, so no two steps share a voucher number.
    int numbered = 0;
    // How often each kind of step went through, by its number; the counts at the end show that the
    // walk really reached them.
    std::map<int, int> done;
    for (int step = 0; step < 150; ++step) {
        SCOPED_TRACE(step);
        int what = pick(12);
        const QString no = QStringLiteral("S%1").arg(++numbered);
        try {
            // Three draws in twelve are receipts, and so is any step while no move has a voucher.
            // Past this branch at least one such move exists, which is what lets the later
            // branches dereference stock_voucher() and any_row() unchecked.
            if (what < 3 || !stock_voucher()) {
                inventory::record_import(conn, any_item(), any_date(), 1 + pick(40) + (pick(3) == 0 ? 0.25 : 0),
                                         1000.0 * (1 + pick(90)) + (pick(4) == 0 ? 0.5 : 0), "331", no, "Nhập",
                                         {.warehouse_id = any_warehouse(), .partner_id = supplier});
                // Receipts are counted under 0 whatever was drawn, which is why the final check
                // lists neither 1 nor 2.
                what = 0;
            } else if (what == 3) {
                // May ask for more than there is on that day; a refusal is caught below and the
                // step is checked all the same.
                inventory::record_export(conn, any_item(), any_date(), 1 + pick(10), "632", no, "Xuất",
                                         {.warehouse_id = any_warehouse()});
            } else if (what == 4) {
                // Into the warehouse of the item's account (KHO001 keeps 156,
                // KHO002 152), at times after every other move.
                const qint64 item = any_item();
                // items[2] is the one item on 156, so it goes from the second warehouse to the
                // first and the other two items go the opposite way.
                const bool goods = item == items[2];
                inventory::warehouse_transfer(conn, item, pick(2) == 0 ? any_date() : QStringLiteral("2025-12-31"),
                                              1 + pick(5), warehouses[goods ? 1 : 0], warehouses[goods ? 0 : 1], no,
                                              "Chuyển kho");
            } else if (what == 5) {
                db::Tx tx(conn);
                const qint64 voucher = *stock_voucher();
                // The reduction takes the voucher's own date, so the new move falls in the same
                // period as its voucher.
                const QString date =
                    db::scalar(conn, "SELECT voucher_date FROM vouchers WHERE id = ?", {voucher}).toString();
                inventory::lower_stock_value(conn, any_item(), date, 1000.0 * (1 + pick(20)), voucher, "Giảm giá");
                tx.commit();
            } else if (what == 6) {
                // A move without a warehouse, as files of older versions hold.
                db::Tx tx(conn);
                db::exec(conn,
                         "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost) "
                         "VALUES (?, ?, ?, ?, ?)",
                         {any_item(), any_date(), pick(2) == 0 ? "IN" : "OUT", 1 + pick(5), 500.0 * (1 + pick(9))});
                tx.commit();
            } else if (what == 7) {
                // One counted column of one move changed behind the postings.
                db::Tx tx(conn);
                // ?1 is 1 to 40, so the `?1 > 0` conditions filter nothing and merely keep ?1 in
                // use. Each edit must be taken out of the old row's totals and put into the new
                // one's: moving 2024-01-03 back by 5 days gives 2023-12-29, which touches two
                // months and two years. A ?1 divisible by 3 takes the warehouse away, so the sums
                // go to key 0.
                const char* const edits[] = {
                    "UPDATE inventory_moves SET quantity = ?1 + 0.5 WHERE id = ?2",
                    "UPDATE inventory_moves SET unit_cost = ?1 * 37 WHERE id = ?2",
                    "UPDATE inventory_moves SET move_date = date(move_date, '-' || ?1 || ' days') WHERE id = ?2",
                    "UPDATE inventory_moves SET warehouse_id = CASE WHEN ?1 % 3 = 0 THEN NULL ELSE "
                    "(SELECT id FROM warehouses ORDER BY id LIMIT 1 OFFSET ?3 % (SELECT COUNT(*) FROM warehouses)) "
                    "END WHERE id = ?2",
                    "UPDATE inventory_moves SET item_id = (SELECT id FROM items ORDER BY id LIMIT 1 OFFSET ?3 % "
                    "(SELECT COUNT(*) FROM items)) WHERE id = ?2 AND ?1 > 0",
                    "UPDATE inventory_moves SET move_type = CASE move_type WHEN 'IN' THEN 'OUT' ELSE 'IN' END "
                    "WHERE id = ?2 AND ?1 > 0",
                };
                const qint64 move = *any_row(QStringLiteral("SELECT id FROM inventory_moves ORDER BY id"));
                const char* const edit = edits[pick(std::size(edits))];
                db::Params params{1 + pick(40), move};
                // Only two of the statements have a third placeholder, so the value is added just
                // for them. It is reduced modulo the number of rows in SQL, which keeps the OFFSET
                // within the table.
                if (QString::fromLatin1(edit).contains(QLatin1String("?3"))) params.push_back(pick(1000));
                db::exec(conn, QString::fromLatin1(edit), params);
                tx.commit();
            } else if (what == 8) {
                stock_guard::delete_voucher(conn, *stock_voucher());
            } else if (what == 9) {
                const qint64 id = *stock_voucher();
                const QString date =
                    db::scalar(conn, "SELECT voucher_date FROM vouchers WHERE id = ?", {id}).toString();
                // Voided on the voucher's own date, so what the void writes does not depend on a
                // further random day.
                general_ledger_extras::void_voucher(conn, id, date, no, QStringLiteral("Hủy"));
            } else if (what == 10) {
                voucher_approval::unapprove_voucher(conn, *stock_voucher());
            } else {
                // One move taken off a voucher that stays.
                db::Tx tx(conn);
                db::exec(conn, "DELETE FROM inventory_moves WHERE id = ?",
                         {*any_row(QStringLiteral("SELECT id FROM inventory_moves ORDER BY id"))});
                tx.commit();
            }
            // Reached only when nothing was thrown, so a refused step is not counted.
            ++done[what];
        } catch (const RefusalError&) {
            // A refused posting or removal writes nothing.
        }
        // Checked after refused steps too, which shows that a refusal left the totals alone. The
        // period is 0 to 399 days long, so it may lie within one month or span a whole year.
        const QString cut = any_date();
        const QString cut_end = QDate::fromString(cut, Qt::ISODate).addDays(pick(400)).toString(Qt::ISODate);
        expect_balances_agree(cut, cut_end);
        expect_rows_are_the_moves();
        // Openings of whole years, of whole years and months of the own
        // year, and of those and a part-month.
        if (step % 25 == 0)
            for (const auto& [from, to] : {std::pair{"2024-01-01", "2024-12-31"}, std::pair{"2025-04-01", "2025-06-30"},
                                           std::pair{"2025-03-15", "2025-11-20"}})
                expect_balances_agree(from, to);
        // Once the totals are off, each later step would fail as well; stopping leaves the step
        // that caused it as the last one reported.
        if (HasFailure()) break;
    }
    // An un-approval of a voucher with stock moves is refused (the queue
    // carries no moves): it must write nothing.
    for (const int kind : {0, 3, 4, 5, 6, 7, 8, 9, 11}) EXPECT_GT(done[kind], 0) << kind;
    // Deletions and voids must not have emptied the file, or the comparisons would have had little
    // to compare.
    EXPECT_GT(db::scalar(conn, "SELECT COUNT(*) FROM inventory_moves").toInt(), 30);
}

// A file of an earlier version has moves and no stock totals: the first
// start builds them, exactly, and the next start leaves them as they are.
TEST_F(StockMonthTotalsTest, AFileWithoutStockTotalsGetsThemBuiltOnStart) {
    inventory::record_import(conn, items[0], "2023-12-31", 10, 1500, "331", "A1", "Nhập",
                             {.warehouse_id = warehouses[0], .partner_id = supplier});
    inventory::record_import(conn, items[0], "2024-02-10", 5, 3000, "331", "A2", "Nhập",
                             {.warehouse_id = warehouses[1], .partner_id = supplier});
    // Issued at the average over both warehouses, (10 x 1500 + 5 x 3000) / 15 = 2000, not at the
    // 3000 paid for the stock of this warehouse.
    inventory::record_export(conn, items[0], "2024-02-20", 3, "632", "A3", "Xuất", {.warehouse_id = warehouses[1]});
    db::exec(conn,
             "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost) "
             "VALUES (?, '2024-02-11', 'IN', 2, 100)",
             {items[1]});
    // Opens in the middle of February, so the opening needs a whole year, a whole month and part
    // of a month: VT01 opens at 15 worth 30000, with the issue of 3 inside the period.
    const auto report = [&] {
        QString text;
        for (const auto& r : inventory_reports::stock_in_out_balance(conn, "2024-02-15", "2024-03-31"))
            text += QStringLiteral("%1 %2 %3 %4 %5;")
                        .arg(r.code)
                        .arg(r.opening_qty)
                        .arg(r.opening_val)
                        .arg(r.out_qty)
                        .arg(r.closing_val);
        return text;
    };
    // Taken while the totals still exist, to be compared with the report after they are built
    // anew.
    const QString before = report();
    for (const db::Row& r : db::query(conn,
                                      "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE "
                                      "'trg_inventory_moves_totals%'"))
        db::exec_script(conn, "DROP TRIGGER " + r.text("name"));
    // The settings rows that mark the totals as built go with the tables; left in place, they
    // would tell the next start that there is nothing to build.
    db::exec_script(conn,
                    "DROP TABLE stock_month_totals; DROP TABLE stock_year_totals; DELETE FROM settings "
                    "WHERE key IN ('stock_month_totals_built', 'stock_year_totals_built');");
    db::migrate(conn);
    EXPECT_TRUE(period_totals::stock_differences(conn).empty());
    // One row each for VT01 in the first warehouse in 2023-12, VT01 in the second in 2024-02, and
    // VT02 without a warehouse in 2024-02. No two share a year and a place, so the years come to
    // three as well.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM stock_month_totals").toInt(), 3);
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM stock_year_totals").toInt(), 3);
    const auto row = db::query_one(conn,
                                   "SELECT in_qty, in_value, out_qty, out_value, moves FROM stock_month_totals "
                                   "WHERE item_id = ? AND warehouse_id = ? AND month = '2024-02'",
                                   {items[0], warehouses[1]});
    // Fatal, because the lines below dereference the row.
    ASSERT_TRUE(row);
    EXPECT_DOUBLE_EQ(row->real("in_qty"), 5);
    EXPECT_DOUBLE_EQ(row->real("in_value"), 15000);
    EXPECT_DOUBLE_EQ(row->real("out_qty"), 3);
    EXPECT_DOUBLE_EQ(row->real("out_value"), 3 * 2000);
    // The receipt and the issue, counted together.
    EXPECT_EQ(row->integer("moves"), 2);
    EXPECT_EQ(report(), before);
    // A deliberate error serves as a marker: if the second start built the totals again it would
    // vanish. VT02 has a single month row, so exactly one difference must remain.
    db::exec(conn, "UPDATE stock_month_totals SET in_qty = in_qty + 1 WHERE item_id = ?", {items[1]});
    db::migrate(conn);
    EXPECT_EQ(period_totals::stock_differences(conn).size(), 1u);
}

// A file of the version before the year totals keeps month totals and
// triggers that know no years: the first start sums the years from the
// months, telling the start-up's progress, and makes the triggers again;
// the reports' openings stay to the đồng and later writes keep the years.
TEST_F(StockMonthTotalsTest, AFileWithMonthTotalsOnlyGetsItsYearTotalsOnStart) {
    inventory::record_import(conn, items[0], "2023-05-31", 10, 1500, "331", "Y1", "Nhập",
                             {.warehouse_id = warehouses[0], .partner_id = supplier});
    // 4 x 2250.5 = 9002, a whole value from a fractional cost, in another month of the same year,
    // so that the year has two month rows to add up.
    inventory::record_import(conn, items[0], "2023-11-02", 4, 2250.5, "331", "Y2", "Nhập",
                             {.warehouse_id = warehouses[0], .partner_id = supplier});
    inventory::record_import(conn, items[1], "2024-03-10", 6, 700, "331", "Y3", "Nhập",
                             {.warehouse_id = warehouses[1], .partner_id = supplier});
    inventory::record_export(conn, items[0], "2024-08-20", 3, "632", "Y4", "Xuất", {.warehouse_id = warehouses[0]});
    // Opening on 2024-09-15 takes in the whole of 2023, eight whole months of 2024 and 14 days of
    // September, so a wrong year row would show in the text.
    const auto report = [&] {
        QString text;
        for (const auto& r : inventory_reports::stock_in_out_balance(conn, "2024-09-15", "2024-12-31"))
            text += QStringLiteral("%1 %2 %3 %4;").arg(r.code).arg(r.opening_qty).arg(r.opening_val).arg(r.closing_val);
        return text;
    };
    const QString before = report();
    // The triggers of that version, without the years: stand-ins of the
    // same names that count nothing.
    for (const char* name : {"trg_inventory_moves_totals_insert", "trg_inventory_moves_totals_delete",
                             "trg_inventory_moves_totals_update"})
        db::exec_script(conn, QStringLiteral("DROP TRIGGER %1; CREATE TRIGGER %1 AFTER INSERT ON inventory_moves "
                                             "BEGIN SELECT 1; END;")
                                  .arg(QLatin1String(name)));
    // The month totals and their mark stay, as they are what the years are to be summed from.
    db::exec_script(conn, "DROP TABLE stock_year_totals; DELETE FROM settings WHERE key = 'stock_year_totals_built';");
    std::vector<db::Progress> told;
    db::migrate(conn, [&](const db::Progress& p) { told.push_back(p); });
    EXPECT_TRUE(period_totals::stock_differences(conn).empty());
    EXPECT_EQ(report(), before);
    // Looks in the first warehouse only, which is where the moves of items[0] are; VT02's row is
    // in the second and would not be found.
    const auto year_row = [&](qint64 item, const char* year) {
        return db::query_one(conn,
                             "SELECT in_qty, in_value, out_qty, moves FROM stock_year_totals "
                             "WHERE item_id = ? AND warehouse_id = ? AND year = ?",
                             {item, warehouses[0], QString::fromLatin1(year)});
    };
    const auto y2023 = year_row(items[0], "2023");
    ASSERT_TRUE(y2023);
    EXPECT_DOUBLE_EQ(y2023->real("in_qty"), 14);
    // 10 x 1500 from May and 4 x 2250.5 from November.
    EXPECT_DOUBLE_EQ(y2023->real("in_value"), 15000 + 9002);
    EXPECT_EQ(y2023->integer("moves"), 2);
    // VT01 in 2023 and in 2024, and VT02 in 2024.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM stock_year_totals").toInt(), 3);
    // The start may report other work through the same callback, so only the reports of this step
    // are kept before they are counted.
    std::erase_if(told, [](const db::Progress& p) { return p.what != period_totals::BUILDING_STOCK_YEARS_TEXT; });
    // One report at the start and one at the end. The size is asserted first because front() and
    // back() need a list that is not empty.
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told.front().done, 0);
    EXPECT_EQ(told.back().done, 4);  // the month rows summed
    EXPECT_EQ(told.back().total, 4);
    // The triggers count the years again.
    inventory::record_export(conn, items[0], "2024-09-01", 2, "632", "Y5", "Xuất", {.warehouse_id = warehouses[0]});
    EXPECT_TRUE(period_totals::stock_differences(conn).empty());
    const auto y2024 = year_row(items[0], "2024");
    ASSERT_TRUE(y2024);
    // 3 issued in August, summed from the month row, and 2 in September, added by the trigger.
    EXPECT_DOUBLE_EQ(y2024->real("out_qty"), 5);
    EXPECT_EQ(y2024->integer("moves"), 2);
    // And the next start builds nothing again.
    db::exec(conn, "UPDATE stock_year_totals SET moves = moves + 1 WHERE item_id = ?", {items[1]});
    db::migrate(conn);
    // The altered count is still there, so the second start did not sum the years again; VT02 has
    // one year row, hence one difference.
    EXPECT_EQ(period_totals::stock_differences(conn).size(), 1u);
}

// A stock totals row altered or lost behind the program's back is found and
// named, and the repair sums the totals again.
TEST_F(StockMonthTotalsTest, TheDataCheckFindsAnAlteredStockTotalAndTheRepairMendsIt) {
    inventory::record_import(conn, items[2], "2024-04-05", 4, 25000, "331", "B1", "Nhập",
                             {.warehouse_id = warehouses[0], .partner_id = supplier});
    inventory::record_import(conn, items[0], "2024-05-06", 2, 1000, "331", "B2", "Nhập",
                             {.warehouse_id = warehouses[1], .partner_id = supplier});
    EXPECT_TRUE(data_check::check_period_totals(conn).empty());

    // Three separate faults: a month value raised from 100,000 to 101,000, a month row lost, and a
    // year quantity altered. Each must be reported once, at its own level.
    db::exec(conn, "UPDATE stock_month_totals SET in_value = in_value + 1000 WHERE item_id = ?", {items[2]});
    db::exec(conn, "DELETE FROM stock_month_totals WHERE item_id = ?", {items[0]});
    db::exec(conn, "UPDATE stock_year_totals SET out_qty = out_qty + 2 WHERE item_id = ?", {items[2]});
    const auto issues = data_check::check_period_totals(conn);
    // The lines below rely on the order: months before years, and among the months VT01 before
    // HH01, although VT01's month is the later one.
    ASSERT_EQ(issues.size(), 3u);
    EXPECT_EQ(issues[0].severity, "error");
    EXPECT_TRUE(issues[0].message.startsWith("Số tổng tháng 05/2024 của hàng VT01 - Hàng VT01 (kho "))
        << issues[0].message.toStdString();
    // A lost row is reported as one of zeros against what the moves give.
    EXPECT_TRUE(issues[0].message.contains("số lượng nhập 0.00 (theo dòng 2.00)")) << issues[0].message.toStdString();
    // The count of moves is named where it differs.
    EXPECT_TRUE(issues[0].message.contains("; số dòng 0 (theo dòng 1).")) << issues[0].message.toStdString();
    // Only the value of this row was altered; its count still agrees with the moves and so is not
    // mentioned.
    EXPECT_FALSE(issues[1].message.contains("số dòng")) << issues[1].message.toStdString();
    EXPECT_TRUE(issues[1].message.contains("giá trị nhập 101,000 (theo dòng 100,000)"))
        << issues[1].message.toStdString();
    // The message has to end by naming the repair the user can run.
    EXPECT_TRUE(issues[1].message.endsWith("Hãy chạy \"Dựng lại số tổng theo tháng\"."))
        << issues[1].message.toStdString();
    EXPECT_TRUE(issues[2].message.startsWith("Số tổng năm 2024 của hàng HH01 - Hàng HH01 (kho "))
        << issues[2].message.toStdString();
    EXPECT_TRUE(issues[2].message.contains("xuất 2.00 (theo dòng 0.00)")) << issues[2].message.toStdString();

    data_check::repair_period_totals(conn);
    EXPECT_TRUE(data_check::check_period_totals(conn).empty());
    // `at` throws if the repair left no sums for the pair, so a missing row fails the test as
    // well.
    EXPECT_DOUBLE_EQ(
        period_totals::stock_sides(conn, QString(), "2024-12-31", items[2]).at({items[2], warehouses[0]}).value(),
        100000);
    // The month level (the year's months) and the year level both mended.
    EXPECT_DOUBLE_EQ(
        period_totals::stock_sides(conn, QString(), "2024-11-30", items[2]).at({items[2], warehouses[0]}).value(),
        100000);
    // The altered year row would give 4 - 2 = 2 here, so this shows that the year level was summed
    // again too.
    EXPECT_DOUBLE_EQ(
        period_totals::stock_sides(conn, QString(), "2024-12-31", items[2]).at({items[2], warehouses[0]}).quantity(),
        4);
}

}  // namespace
