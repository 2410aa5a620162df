// The production section on a year of job costing, each of its pages
// turned to in turn.
#include "bench_company.h"
#include "screen_walk.h"

#include "core/db.h"
#include "core/session.h"
#include "production/production.h"
#include "ui/production/production_tab.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QApplication>
#include <QDate>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int ORDERS = 5000;
constexpr int MOVES_PER_ORDER = 30;         // 150,000 order moves
constexpr int COST_ENTRIES_PER_ORDER = 10;  // 50,000 cost entries
constexpr int MATERIALS = 50;
constexpr int PRODUCTS = 20;
// Orders started from this day on are still open (about two hundred).
const QDate OPEN_FROM(bench_support::COMPANY_YEAR, 12, 17);

struct ProductionBooks {
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;
};

QString day(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// ORDERS orders through the year; each has its material issues and one
// return, its labour and overhead entries, and, when closed, its finished
// goods (every tenth order on two outputs recorded as a joint receipt).
// Written straight into the tables: the case reads them.
ProductionBooks& production_books() {
    static std::unique_ptr<ProductionBooks> books;
    if (books) return *books;
    books = std::make_unique<ProductionBooks>();
    books->conn = bench_support::new_database(books->dir.path(), QStringLiteral("production.db"));
    db::Connection& conn = *books->conn;
    session::SystemScope system;
    db::Tx tx(conn);
    const auto add_item = [&](const QString& code, const char* account) {
        db::exec(conn, QStringLiteral("INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, 'cái', ?)"),
                 {code, QStringLiteral("Hàng ") + code, QString::fromLatin1(account)});
        return db::last_insert_id(conn);
    };
    std::vector<qint64> materials, products;
    for (int i = 0; i < MATERIALS; ++i)
        materials.push_back(add_item(QStringLiteral("VT%1").arg(i, 3, 10, QChar('0')), "152"));
    for (int i = 0; i < PRODUCTS; ++i)
        products.push_back(add_item(QStringLiteral("TP%1").arg(i, 3, 10, QChar('0')), "155"));

    SQLite::Statement voucher(conn,
                              "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description) "
                              "VALUES (?, ?, ?, 'Sản xuất')");
    const auto add_voucher = [&](const QString& no, const QString& date, const char* type) {
        voucher.reset();
        db::bind_all(voucher, {no, date, QString::fromLatin1(type)});
        voucher.exec();
        return db::last_insert_id(conn);
    };
    SQLite::Statement move(conn,
                           "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, "
                           "voucher_id, note, production_order_id, warehouse_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1)");
    SQLite::Statement entry(conn,
                            "INSERT INTO order_cost_entries (order_id, entry_date, description, amount, element, "
                            "voucher_id) VALUES (?, ?, ?, ?, ?, ?)");
    SQLite::Statement output(conn,
                             "INSERT INTO order_outputs (order_id, item_id, quantity, weight, unit_cost, "
                             "voucher_id) VALUES (?, ?, ?, ?, ?, ?)");
    const QDate first(bench_support::COMPANY_YEAR, 1, 1);
    for (int n = 0; n < ORDERS; ++n) {
        const QDate start = first.addDays(n * 365 / ORDERS);
        const bool open = start >= OPEN_FROM;
        const qint64 product = products[static_cast<size_t>(n % PRODUCTS)];
        db::exec(conn,
                 QStringLiteral("INSERT INTO production_orders (order_no, product_item_id, planned_quantity, "
                                "start_date, status, note) VALUES (?, ?, 100, ?, ?, '')"),
                 {QStringLiteral("LSX%1").arg(n, 5, 10, QChar('0')), product, day(start),
                  open ? QStringLiteral("open") : QStringLiteral("closed")});
        const qint64 order = db::last_insert_id(conn);
        const int issues = MOVES_PER_ORDER - (open ? 1 : 2);  // one return, and the finished goods when closed
        for (int m = 0; m < MOVES_PER_ORDER - (open ? 0 : 1); ++m) {
            const bool back = m == issues;
            const QString date = day(start.addDays(m / 10));
            const qint64 v = add_voucher(QStringLiteral("SX%1-%2").arg(n).arg(m), date, back ? "NLNVL" : "PXK");
            move.reset();
            db::bind_all(move, {materials[static_cast<size_t>((n + m) % MATERIALS)], date,
                                back ? QStringLiteral("IN") : QStringLiteral("OUT"), back ? 1.0 : 5.0,
                                1000.0 + (n + m) % 97, v, back ? production::RETURN_NOTE : QString(), order});
            move.exec();
        }
        for (int c = 0; c < COST_ENTRIES_PER_ORDER; ++c) {
            const QString date = day(start.addDays(c / 4));
            const qint64 v = add_voucher(QStringLiteral("CP%1-%2").arg(n).arg(c), date, c % 2 ? "PBCPSX" : "CPSX");
            entry.reset();
            db::bind_all(entry, {order, date, QStringLiteral("Chi phí"), 100000.0 + c,
                                 c % 2 ? QStringLiteral("overhead") : QStringLiteral("labor"), v});
            entry.exec();
        }
        if (open) continue;
        const QString done = day(start.addDays(5));
        const qint64 v = add_voucher(QStringLiteral("NTP%1").arg(n), done, "NTP");
        move.reset();
        db::bind_all(move,
                     {product, done, QStringLiteral("IN"), 100.0, 20000.0, v, production::FINISHED_GOODS_NOTE, order});
        move.exec();
        if (n % 10 == 0) {
            for (int k = 0; k < 2; ++k) {
                output.reset();
                db::bind_all(output, {order, product, 50.0, 1.0, 20000.0, v});
                output.exec();
            }
        }
    }
    tx.commit();
    db::refresh_statistics(conn);
    return *books;
}

// The section built as the main window builds it, opened, and each of its
// pages turned to in turn (bench/screen_walk.h): a change of page reloads the
// page turned to, the lists of orders, cost entries and outputs off the GUI
// thread. Each step's time to loaded and the GUI thread's longest wait are
// printed; `worst_page_wait_ms` is the longest.
void BM_ProductionSectionPages(benchmark::State& state) {
    ProductionBooks& books = production_books();
    bench_support::PeakMemory peak(state);
    for (auto _ : state) {
        bench_support::Walk walk(*books.conn);
        walk.walk(QStringLiteral("Sản xuất - giá thành"), true, [&] { return new ui::ProductionTab(*books.conn); });
        walk.report(state);
    }
    state.counters["orders"] = ORDERS;
}
BENCHMARK(BM_ProductionSectionPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
