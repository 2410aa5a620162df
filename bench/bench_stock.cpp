// The stock engine on one item with a long history: its average cost as of
// a date, one stock issue with all its checks, and the stock card's rows.
#include "bench_company.h"

#include "core/db.h"
#include "core/db_seeds.h"
#include "core/session.h"
#include "stock/inventory.h"
#include "stock/stock_card.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int STOCK_MOVES = 100000;

struct StockBooks {
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;
    qint64 item_id = 0;
};

// One item with STOCK_MOVES moves through the year, each on its own voucher:
// receipts of 10 and issues of 5 in turn, so the stock never runs short.
StockBooks& stock_books() {
    static std::unique_ptr<StockBooks> books;
    if (books) return *books;
    books = std::make_unique<StockBooks>();
    books->conn = bench_support::new_database(books->dir.path(), QStringLiteral("stock.db"));
    db::Connection& conn = *books->conn;
    session::SystemScope system;
    db::Tx tx(conn);
    db::exec(conn,
             QStringLiteral("INSERT INTO items (code, name, unit, account_code) VALUES ('VT01', 'Thép', 'kg', '152')"));
    books->item_id = db::last_insert_id(conn);
    const QDate first(bench_support::COMPANY_YEAR, 1, 1);
    for (int n = 0; n < STOCK_MOVES; ++n) {
        const QString date = first.addDays(n * 365 / STOCK_MOVES).toString(QStringLiteral("yyyy-MM-dd"));
        const bool receipt = n % 2 == 0;
        db::exec(conn,
                 QStringLiteral("INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description) "
                                "VALUES (?, ?, ?, 'Phiếu kho')"),
                 {QStringLiteral("K%1").arg(n, 6, 10, QChar('0')), date, receipt ? "PNK" : "PXK"});
        db::exec(conn,
                 QStringLiteral("INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, "
                                "voucher_id, warehouse_id) VALUES (?, ?, ?, ?, ?, ?, 1)"),
                 {books->item_id, date, receipt ? "IN" : "OUT", receipt ? 10.0 : 5.0, 1000.0 + n % 97,
                  db::last_insert_id(conn)});
    }
    tx.commit();
    db::refresh_statistics(conn);
    return *books;
}

void BM_StockAverageCost(benchmark::State& state) {
    StockBooks& books = stock_books();
    for (auto _ : state) {
        benchmark::DoNotOptimize(inventory::average_cost(*books.conn, books.item_id, QStringLiteral("2025-09-30")));
    }
}
BENCHMARK(BM_StockAverageCost)->Unit(benchmark::kMillisecond)->UseRealTime();

// One issue in the middle of the year, its balance, average and timeline
// checks included; rolled back after each round so the history stays.
void BM_StockIssue(benchmark::State& state) {
    StockBooks& books = stock_books();
    session::SystemScope system;
    for (auto _ : state) {
        db::Tx outer(*books.conn);
        benchmark::DoNotOptimize(inventory::record_export(*books.conn, books.item_id, QStringLiteral("2025-06-30"), 3,
                                                          QStringLiteral("632"), QStringLiteral("PXK-BENCH"),
                                                          QStringLiteral("Xuất")));
    }
}
BENCHMARK(BM_StockIssue)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StockCardRows(benchmark::State& state) {
    StockBooks& books = stock_books();
    bench_support::PeakMemory peak(state);
    for (auto _ : state) {
        const auto rows = stock_card::rows(*books.conn, books.item_id);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_StockCardRows)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
