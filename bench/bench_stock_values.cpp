// The value guard of the stock on a busy item: one item with 30,000 moves
// through the year in three warehouses, 50 later purchase costs and 20
// purchase price reductions among them, and a sale of it posted as the
// sales invoice form posts one (every check of the posting included).
#include "bench_company.h"

#include "core/db.h"
#include "core/session.h"
#include "ledger/general_ledger_extras.h"
#include "trading/trading_vouchers.h"

#include <QDate>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

namespace tv = trading_vouchers;

constexpr int MOVES = 30000;
constexpr int WAREHOUSES = 3;
constexpr int COSTS = 50;
constexpr int REDUCTIONS = 20;

struct BusyItem {
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;
    qint64 item_id = 0;
    qint64 customer_id = 0;
    std::vector<qint64> warehouses;
};

QString day_of(int n, int of) {
    return QDate(bench_support::COMPANY_YEAR, 1, 1).addDays(n * 360 / of).toString(Qt::ISODate);
}

// Receipts of 12 and issues of 10 in turn, each on its voucher, spread over
// the three warehouses through the first 360 days of the year; a receipt of
// every 600 moves is bought as a "PNM" (through the posting) and takes a
// later purchase cost a few days on, and every 1,500 moves a price
// reduction follows.
BusyItem& busy_item() {
    static std::unique_ptr<BusyItem> made;
    if (made) return *made;
    made = std::make_unique<BusyItem>();
    made->conn = bench_support::new_database(made->dir.path(), QStringLiteral("hang_ban_chay.db"));
    db::Connection& conn = *made->conn;
    session::SystemScope system;
    db::Tx tx(conn);
    db::exec(conn, QStringLiteral("DELETE FROM warehouses"));
    for (int w = 0; w < WAREHOUSES; ++w) {
        db::exec(conn, QStringLiteral("INSERT INTO warehouses (code, name, account_code) VALUES (?, ?, '156')"),
                 {QStringLiteral("KHO%1").arg(w + 1), QStringLiteral("Kho %1").arg(w + 1)});
        made->warehouses.push_back(db::last_insert_id(conn));
    }
    db::exec(conn, QStringLiteral("INSERT INTO items (code, name, unit, account_code) VALUES ('HH01', 'Gạo', 'kg', "
                                  "'156')"));
    made->item_id = db::last_insert_id(conn);
    db::exec(conn, QStringLiteral("INSERT INTO partners (code, name, partner_type) VALUES ('NCC1', 'Nhà cung cấp', "
                                  "'supplier'), ('KH1', 'Khách hàng', 'customer')"));
    made->customer_id = db::last_insert_id(conn);
    const qint64 supplier = made->customer_id - 1;
    int costs = 0, reductions = 0;
    for (int n = 0; n < MOVES; ++n) {
        const QString date = day_of(n, MOVES);
        const qint64 warehouse = made->warehouses[(n / 2) % WAREHOUSES];
        const bool receipt = n % 2 == 0;
        if (receipt && n % 600 == 0 && costs < COSTS) {
            const QString no = QStringLiteral("PNM%1").arg(n);
            const qint64 bought = tv::purchase_in_multi(
                conn, {{.item_id = made->item_id, .quantity = 12, .unit_price = 20000, .warehouse_id = warehouse}},
                supplier, date, no, QStringLiteral("Mua gạo"));
            const QString later = day_of(n + 150, MOVES);
            tv::allocate_purchase_cost(conn, bought, 60000, QStringLiteral("331"), later,
                                       QStringLiteral("PCPM%1").arg(++costs), QStringLiteral("Vận chuyển"), supplier);
            continue;
        }
        if (receipt && n % 1500 == 2 && reductions < REDUCTIONS) {
            tv::purchase_discount(conn, made->item_id, 30000, 10, supplier, date,
                                  QStringLiteral("GGHM%1").arg(++reductions), QStringLiteral("Giảm giá"));
        }
        db::exec(conn,
                 QStringLiteral("INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description) "
                                "VALUES (?, ?, ?, 'Phiếu kho')"),
                 {QStringLiteral("K%1").arg(n), date, receipt ? "PNK" : "PXK"});
        db::exec(
            conn,
            QStringLiteral("INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, "
                           "voucher_id, warehouse_id) VALUES (?, ?, ?, ?, 20000, ?, ?)"),
            {made->item_id, date, receipt ? "IN" : "OUT", receipt ? 12.0 : 10.0, db::last_insert_id(conn), warehouse});
    }
    tx.commit();
    db::refresh_statistics(conn);
    return *made;
}

// A sale of 5 from the first warehouse on `date`, inside an enclosing
// transaction that is then rolled back, so the books stay as generated.
void post_sale(benchmark::State& state, const QString& date) {
    BusyItem& b = busy_item();
    session::SystemScope system;
    const std::vector<tv::TradingLine> lines{
        {.item_id = b.item_id, .quantity = 5, .unit_price = 30000, .vat_rate = 10, .warehouse_id = b.warehouses[0]}};
    for (auto _ : state) {
        db::Tx outer(*b.conn);
        benchmark::DoNotOptimize(tv::sales_invoice_multi(*b.conn, lines, b.customer_id, date,
                                                         QStringLiteral("HDBH-BENCH"), QStringLiteral("Bán gạo")));
    }
}

// Target: under 20 ms (a single voucher's posting).
void BM_StockValuesSaleOnABusyItem(benchmark::State& state) {
    post_sale(state, QStringLiteral("%1-12-30").arg(bench_support::COMPANY_YEAR));
}
BENCHMARK(BM_StockValuesSaleOnABusyItem)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same sale dated back to the first of December: the month's moves and
// the later costs and reductions of it are walked, no more.
void BM_StockValuesBackDatedSaleOnABusyItem(benchmark::State& state) {
    post_sale(state, QStringLiteral("%1-12-01").arg(bench_support::COMPANY_YEAR));
}
BENCHMARK(BM_StockValuesBackDatedSaleOnABusyItem)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sale of 30 December again, with a receipt of the first days of
// January (one no later cost written before it saw) voided on 20 December,
// in an enclosing transaction rolled back: the item's books as a move
// written now reads them, without that receipt, are read from its day on
// where the sale is dated among the days the void reaches.
void sale_after_a_void(benchmark::State& state, const QString& date) {
    BusyItem& b = busy_item();
    session::SystemScope system;
    db::Tx outer(*b.conn);
    const qint64 receipt =
        db::scalar(*b.conn, QStringLiteral("SELECT id FROM vouchers WHERE voucher_no = 'K300'")).toLongLong();
    general_ledger_extras::void_voucher(*b.conn, receipt, QStringLiteral("%1-12-20").arg(bench_support::COMPANY_YEAR),
                                        QStringLiteral("HDH-BENCH"), QStringLiteral("Nhập nhầm"));
    post_sale(state, date);
}

// Target: as the sale without the void, under 20 ms.
void BM_StockValuesSaleOnABusyItemAfterAVoid(benchmark::State& state) {
    sale_after_a_void(state, QStringLiteral("%1-12-30").arg(bench_support::COMPANY_YEAR));
}
BENCHMARK(BM_StockValuesSaleOnABusyItemAfterAVoid)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same sale dated 1 December, among the moves the void booked a share
// of: the item's year is replayed, with and without the voided receipt.
void BM_StockValuesSaleUnderAVoidOnABusyItem(benchmark::State& state) {
    sale_after_a_void(state, QStringLiteral("%1-12-01").arg(bench_support::COMPANY_YEAR));
}
BENCHMARK(BM_StockValuesSaleUnderAVoidOnABusyItem)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
