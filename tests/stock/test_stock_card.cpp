// The stock card of one item over several years: every move of its whole
// history in the order of date and recording, with running figures that are
// the item's balance as of each row, whichever way that balance is read.
#include "core/period_totals.h"
#include "stock/inventory.h"
#include "stock/stock_card.h"
#include "support.h"

#include <QDate>

#include <vector>

namespace {

class StockCardHistoryTest : public testing_support::DbTest {
protected:
    qint64 item = 0;
    qint64 kho1 = 0;
    qint64 kho2 = 0;

    void SetUp() override {
        db::exec(conn, "INSERT INTO items (code, name, account_code, unit) VALUES ('VT01', 'Thép', '152', 'kg')");
        item = db::last_insert_id(conn);
        kho1 = db::scalar(conn, "SELECT id FROM warehouses WHERE code='KHO001'").toLongLong();
        kho2 = db::scalar(conn, "SELECT id FROM warehouses WHERE code='KHO002'").toLongLong();
        // KHO001 keeps goods of any account: the transfers go there.
        db::exec(conn, "UPDATE warehouses SET account_code=NULL WHERE id=?", {kho1});
    }
};

// Moves of 2023 to 2025 recorded out of their date order (back-dated
// receipts, a move without a voucher, a transfer, two moves on one day):
// the card lists them by date and then as recorded, and at every row its
// running quantity and value are the item's balance over the moves up to
// that row: at the last row of a day the engine's balance as of that day,
// at the last row of a year the month totals' balance up to its end, and at
// the last row the balance over everything.
TEST_F(StockCardHistoryTest, RunningFiguresOverYearsAreTheBalanceAtEveryRow) {
    struct Move {
        const char* date;
        const char* kind;  // "in", "out", "transfer", "bare" (an issue without a voucher)
        double quantity;
        double cost;  // of a receipt or a bare issue
    };
    const std::vector<Move> recorded = {
        {"2025-02-10", "in", 40, 1200},    {"2023-05-03", "in", 10, 1000},   {"2024-11-30", "in", 25.5, 1100.5},
        {"2025-03-01", "out", 30, 0},      {"2023-12-31", "out", 4, 0},      {"2024-02-29", "transfer", 3, 0},
        {"2024-06-15", "bare", 1.25, 999}, {"2023-05-03", "in", 2, 1300},    {"2025-12-31", "out", 0.75, 0},
        {"2024-12-01", "in", 7, 1050},     {"2023-07-20", "transfer", 5, 0}, {"2025-03-01", "in", 1, 1250},
    };
    int n = 0;
    double expected_closing = 0;
    for (const Move& m : recorded) {
        const QString no = QStringLiteral("CT%1").arg(++n);
        const QString kind = QString::fromLatin1(m.kind);
        if (kind == "in") {
            inventory::record_import(conn, item, m.date, m.quantity, m.cost, "331", no, "Nhập",
                                     {.warehouse_id = kho2, .partner_id = testing_support::any_partner(conn)});
            expected_closing += m.quantity;
        } else if (kind == "out") {
            inventory::record_export(conn, item, m.date, m.quantity, "632", no, "Xuất", {.warehouse_id = kho2});
            expected_closing -= m.quantity;
        } else if (kind == "transfer") {
            inventory::warehouse_transfer(conn, item, m.date, m.quantity, kho2, kho1, no, "Chuyển kho");
        } else {
            db::exec(conn,
                     "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, warehouse_id) "
                     "VALUES (?, ?, 'OUT', ?, ?, ?)",
                     {item, m.date, m.quantity, m.cost, kho1});
            expected_closing -= m.quantity;
        }
    }

    const std::vector<stock_card::Row> rows = stock_card::rows(conn, item);
    ASSERT_EQ(rows.size(), recorded.size() + 2);  // each transfer is two rows
    EXPECT_EQ(rows.front().move_date, "2023-05-03");
    EXPECT_EQ(rows.front().voucher_no, "CT2");  // the first recorded of its day
    EXPECT_EQ(rows[1].voucher_no, "CT8");
    EXPECT_EQ(rows.back().move_date, "2025-12-31");
    int year_ends = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        const stock_card::Row& row = rows[r];
        SCOPED_TRACE(r);
        if (r > 0) EXPECT_LE(rows[r - 1].move_date, row.move_date);
        const bool last_of_day = r + 1 == rows.size() || rows[r + 1].move_date != row.move_date;
        if (!last_of_day) continue;
        const inventory::Balance as_of = inventory::current_balance(conn, item, {.as_of_date = row.move_date});
        EXPECT_NEAR(row.running_quantity, as_of.quantity, 1e-9);
        EXPECT_NEAR(row.running_value, as_of.value, 1e-6);
        const QString year = row.move_date.left(4);
        if (r + 1 == rows.size() || rows[r + 1].move_date.left(4) != year) {
            ++year_ends;
            double quantity = 0, value = 0;
            for (const auto& [key, sides] : period_totals::stock_sides(conn, QString(), year + "-12-31", item)) {
                quantity += sides.quantity();
                value += sides.value();
            }
            EXPECT_NEAR(row.running_quantity, quantity, 1e-9);
            EXPECT_NEAR(row.running_value, value, 1e-6);
        }
    }
    EXPECT_EQ(year_ends, 3);
    const inventory::Balance closing = inventory::current_balance(conn, item);
    EXPECT_NEAR(closing.quantity, expected_closing, 1e-9);
    EXPECT_EQ(rows.back().running_quantity, closing.quantity);
    EXPECT_EQ(rows.back().running_value, closing.value);
}

}  // namespace
