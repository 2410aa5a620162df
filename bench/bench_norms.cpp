// Standard against actual cost: the comparison by order over a year of
// production orders whose products carry norms.
#include "bench_company.h"

#include "core/db.h"
#include "core/session.h"
#include "production/bom.h"
#include "production/production.h"

#include <QDate>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int ORDERS = 1000;
constexpr int PRODUCTS = 200;
constexpr int NORMS_PER_PRODUCT = 10;
constexpr int MATERIALS = 100;
constexpr int MOVES_PER_MATERIAL = 10000;  // 1,000,000 stock moves
constexpr int ORDER_MOVES = 10;            // material issued to each order

// `conn` is declared after `dir` and so destroyed before it: the database is closed by the time
// its folder is removed.
struct NormBooks {
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;
};

// Dates in this form sort as text in the order of the calendar, so they can be compared as
// strings.
QString day(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// Written straight into the tables: the case reads them.
NormBooks& norm_books() {
    // Filled on the first call and kept until the program ends; later calls get the same books.
    static std::unique_ptr<NormBooks> books;
    if (books) return *books;
    books = std::make_unique<NormBooks>();
    books->conn = bench_support::new_database(books->dir.path(), QStringLiteral("norms.db"));
    db::Connection& conn = *books->conn;
    session::SystemScope system;
    // One transaction around all the inserts: without it SQLite would commit each of more than a
    // million rows on its own.
    db::Tx tx(conn);
    const auto add_item = [&](const QString& code, const char* account) {
        db::exec(conn, QStringLiteral("INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, 'cái', ?)"),
                 {code, QStringLiteral("Hàng ") + code, QString::fromLatin1(account)});
        return db::last_insert_id(conn);
    };
    std::vector<qint64> materials, products;
    for (int i = 0; i < MATERIALS; ++i)
        materials.push_back(add_item(QStringLiteral("VT%1").arg(i, 3, 10, QChar('0')), "152"));
    for (int i = 0; i < PRODUCTS; ++i) {
        products.push_back(add_item(QStringLiteral("TP%1").arg(i, 3, 10, QChar('0')), "155"));
        // As 13 and 100 share no factor, the ten steps of k land on ten different materials, so no
        // product names one twice. Product 20 with k = 5 gives 140 + 65 = 205, hence material 5.
        for (int k = 0; k < NORMS_PER_PRODUCT; ++k)
            db::exec(conn,
                     QStringLiteral("INSERT INTO product_bom (product_item_id, material_item_id, standard_qty) "
                                    "VALUES (?, ?, ?)"),
                     {products.back(), materials[static_cast<size_t>((i * 7 + k * 13) % MATERIALS)], 1.0 + k});
    }
    const QDate first(bench_support::COMPANY_YEAR, 1, 1);
    // A single voucher carries all the stock moves; each move still has a date of its own.
    db::exec(conn,
             QStringLiteral("INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) "
                            "VALUES ('KHO', ?, 'PNK')"),
             {day(first)});
    const qint64 stock_voucher = db::last_insert_id(conn);
    // Prepared once and run for all 1,010,000 moves, which spares parsing the SQL each time.
    SQLite::Statement move(conn,
                           "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, "
                           "voucher_id, production_order_id, warehouse_id) VALUES (?, ?, ?, ?, ?, ?, ?, 1)");
    const auto add_move = [&](qint64 item, const QString& date, bool in, double quantity, double cost,
                              const QVariant& order) {
        // SQLite refuses new bindings on a statement that has run and not been reset, so the reset
        // comes first. The values follow the order of the seven placeholders; the warehouse is
        // fixed in the SQL.
        move.reset();
        db::bind_all(move, {item, date, in ? QStringLiteral("IN") : QStringLiteral("OUT"), quantity, cost,
                            stock_voucher, order});
        move.exec();
    };
    // Each material: receipts and issues all through the year.
    for (int i = 0; i < MATERIALS; ++i)
        for (int m = 0; m < MOVES_PER_MATERIAL; ++m)
            add_move(materials[static_cast<size_t>(i)], day(first.addDays(m * 365 / MOVES_PER_MATERIAL)), m % 2 == 0,
                     m % 2 == 0 ? 10.0 : 8.0, 1000.0 + (i + m) % 97, QVariant());
    for (int n = 0; n < ORDERS; ++n) {
        // Whole-number division spreads the orders over the year, two or three a day: order 0
        // starts on 1 January, order 999 is 364 days later and still within the year.
        const QDate start = first.addDays(n * 365 / ORDERS);
        db::exec(conn,
                 QStringLiteral("INSERT INTO production_orders (order_no, product_item_id, planned_quantity, "
                                "start_date, note) VALUES (?, ?, 100, ?, '')"),
                 {QStringLiteral("LSX%1").arg(n, 5, 10, QChar('0')), products[static_cast<size_t>(n % PRODUCTS)],
                  day(start)});
        // Taken before the moves below, which insert rows themselves and would change the last id.
        const qint64 order = db::last_insert_id(conn);
        // Ten neighbouring materials, wrapping past the last: order 995 takes 95 to 99, then 0 to
        // 4. They are not chosen from the norms: order 0 shares only materials 0 and 4 with the
        // norms of its product, so the comparison also meets norms without issues and issues
        // without norms.
        for (int m = 0; m < ORDER_MOVES; ++m)
            add_move(materials[static_cast<size_t>((n + m) % MATERIALS)], day(start), false, 5.0, 1000.0, order);
    }
    tx.commit();
    // Run after the commit, so that the statistics describe the filled tables.
    db::refresh_statistics(conn);
    return *books;
}

// The comparison by order over the whole year: every order, each product and
// material priced once.
void BM_StandardVsActualByOrder(benchmark::State& state) {
    // The first call builds the books, which takes far longer than a comparison, so it stays ahead
    // of the meter and the loop.
    NormBooks& books = norm_books();
    bench_support::PeakMemory peak(state);
    size_t rows = 0;
    for (auto _ : state) {
        rows = bom::standard_vs_actual_by_order(*books.conn, bench_support::year_start(), bench_support::year_end())
                   .size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["orders"] = static_cast<double>(rows);
}
BENCHMARK(BM_StandardVsActualByOrder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
