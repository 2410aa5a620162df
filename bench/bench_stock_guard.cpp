// The stock guard on a long history: one item with 300,000 stored moves and
// a sale of ten lines of it, checked as the posting of a sale checks it.
#include "bench_company.h"

#include "core/db.h"
#include "core/db_seeds.h"
#include "core/session.h"
#include "stock/stock_guard.h"

#include <QDate>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int MOVES = 300000;

struct StockHistory {
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;
    qint64 item_id = 0;
    QString last_date;
};

// A database of its own, made once per run: receipts of 10 and issues of 9
// in turn, 200 moves a day from 1 January 2020.
StockHistory& history() {
    static std::unique_ptr<StockHistory> made;
    if (made) return *made;
    made = std::make_unique<StockHistory>();
    made->conn = bench_support::new_database(made->dir.path(), QStringLiteral("ton_kho.db"));
    db::Connection& conn = *made->conn;
    session::SystemScope system;
    db::Tx tx(conn);
    db::exec(conn, QStringLiteral("INSERT INTO items (code, name) VALUES ('VT01', 'Thép cuộn')"));
    made->item_id = db::last_insert_id(conn);
    SQLite::Statement insert(conn,
                             "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost) "
                             "VALUES (?, ?, ?, ?, 1000)");
    const QDate first(2020, 1, 1);
    for (int i = 0; i < MOVES; ++i) {
        made->last_date = first.addDays(i / 200).toString(Qt::ISODate);
        insert.bind(1, static_cast<int64_t>(made->item_id));
        insert.bind(2, made->last_date.toStdString());
        insert.bind(3, i % 2 == 0 ? "IN" : "OUT");
        insert.bind(4, i % 2 == 0 ? 10.0 : 9.0);
        insert.exec();
        insert.reset();
    }
    tx.commit();
    db::refresh_statistics(conn);
    return *made;
}

// Target: under 50 ms.
void BM_StockGuardTenLineIssue(benchmark::State& state) {
    StockHistory& h = history();
    const std::vector<qint64> items(10, h.item_id);
    const std::vector<stock_guard::StockChange> lines(
        10, stock_guard::StockChange{h.item_id, h.last_date, QStringLiteral("OUT"), 5});
    for (auto _ : state)
        stock_guard::check_stock_timeline(*h.conn, items, std::nullopt, lines, QStringLiteral("bán hàng"));
}
BENCHMARK(BM_StockGuardTenLineIssue)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
