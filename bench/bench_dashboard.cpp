// "Tổng quan" reloaded on books of its own: a year of generated vouchers,
// 2,000 partners with sales invoices and purchase receipts carrying due
// dates, 1,000 items with stock moves.
#include "bench_company.h"

#include "core/app_clock.h"
#include "core/db.h"
#include "core/session.h"
#include "ui/insights/dashboard_tab.h"

#include <QDate>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int VOUCHERS = 100000;
constexpr int CUSTOMERS = 1000;
constexpr int SUPPLIERS = 1000;
constexpr int INVOICES_PER_PARTNER = 10;  // 20,000 invoices
constexpr int ITEMS = 1000;
constexpr int MOVES_PER_ITEM = 50;  // 50,000 moves
const QDate TODAY(bench_support::COMPANY_YEAR, 12, 20);

struct DashboardBooks {
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;
};

QString day_of_year(int n) {
    return QDate(bench_support::COMPANY_YEAR, 1, 1).addDays(n % 365).toString(QStringLiteral("yyyy-MM-dd"));
}

// One invoice of a partner with its two journal lines and its due date a
// month after it; the invoices are written straight into the tables.
void write_invoice(db::Connection& conn, const QString& type, const QString& no, const QString& date, qint64 partner,
                   double amount) {
    const QString due = QDate::fromString(date, Qt::ISODate).addDays(30).toString(Qt::ISODate);
    db::exec(conn,
             QStringLiteral("INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, partner_id, due_date) "
                            "VALUES (?, ?, ?, ?, ?)"),
             {no, date, type, partner, due});
    const qint64 id = db::last_insert_id(conn);
    const bool sale = type == QLatin1String("HDBH");
    const QString sql = QStringLiteral(
        "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?, ?, ?, ?), "
        "(?, ?, ?, ?)");
    if (sale)
        db::exec(conn, sql, {id, "131", "511", amount, id, "131", "3331", amount / 10});
    else
        db::exec(conn, sql, {id, "156", "331", amount, id, "1331", "331", amount / 10});
}

DashboardBooks& dashboard_books() {
    static std::unique_ptr<DashboardBooks> books;
    if (books) return *books;
    books = std::make_unique<DashboardBooks>();
    books->conn = bench_support::new_database(books->dir.path(), QStringLiteral("dashboard.db"));
    db::Connection& conn = *books->conn;
    session::SystemScope system;
    db::Tx tx(conn);
    // The partners the generated vouchers name are among these.
    std::vector<qint64> customers, suppliers;
    for (int i = 1; i <= CUSTOMERS; ++i) {
        db::exec(conn,
                 QStringLiteral("INSERT INTO partners (code, name, partner_type, credit_limit) "
                                "VALUES (?, ?, 'customer', ?)"),
                 {QStringLiteral("KH%1").arg(i, 4, 10, QChar('0')), QStringLiteral("Khách hàng số %1").arg(i),
                  i % 10 == 0 ? QVariant(50000000.0) : QVariant()});
        customers.push_back(db::last_insert_id(conn));
    }
    for (int i = 1; i <= SUPPLIERS; ++i) {
        db::exec(conn, QStringLiteral("INSERT INTO partners (code, name, partner_type) VALUES (?, ?, 'supplier')"),
                 {QStringLiteral("NCC%1").arg(i, 4, 10, QChar('0')), QStringLiteral("Nhà cung cấp số %1").arg(i)});
        suppliers.push_back(db::last_insert_id(conn));
    }
    bench_support::post_generated_vouchers(conn, 0, VOUCHERS, VOUCHERS);

    // Ten invoices a partner through the year, and a payment of part of them
    // near the year's end, so that the open balance lies on the newest.
    for (int p = 0; p < CUSTOMERS; ++p) {
        for (int k = 0; k < INVOICES_PER_PARTNER; ++k)
            write_invoice(conn, QStringLiteral("HDBH"), QStringLiteral("HDBH%1-%2").arg(p).arg(k),
                          day_of_year(p % 30 + k * 35), customers[static_cast<size_t>(p)], 1000000.0 * (1 + k % 4));
        db::exec(conn,
                 QStringLiteral("INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, partner_id) "
                                "VALUES (?, ?, 'PT', ?)"),
                 {QStringLiteral("PTB%1").arg(p), day_of_year(340), customers[static_cast<size_t>(p)]});
        db::exec(conn,
                 QStringLiteral("INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) "
                                "VALUES (?, '1111', '131', 12000000)"),
                 {db::last_insert_id(conn)});
    }
    for (int p = 0; p < SUPPLIERS; ++p) {
        for (int k = 0; k < INVOICES_PER_PARTNER; ++k)
            write_invoice(conn, QStringLiteral("PNM"), QStringLiteral("PNM%1-%2").arg(p).arg(k),
                          day_of_year(p % 30 + k * 35 + 3), suppliers[static_cast<size_t>(p)], 800000.0 * (1 + k % 3));
    }

    // Items received and sold all through the year; a minimum on every
    // fifth.
    for (int i = 0; i < ITEMS; ++i) {
        db::exec(conn, QStringLiteral("INSERT INTO items (code, name, unit, min_stock) VALUES (?, ?, 'cái', ?)"),
                 {QStringLiteral("HH%1").arg(i, 4, 10, QChar('0')), QStringLiteral("Hàng hóa %1").arg(i),
                  i % 5 == 0 ? QVariant(500.0) : QVariant()});
        const qint64 item = db::last_insert_id(conn);
        for (int m = 0; m < MOVES_PER_ITEM; ++m) {
            const bool in = m % 2 == 0;
            db::exec(conn,
                     QStringLiteral("INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost) "
                                    "VALUES (?, ?, ?, ?, 10000)"),
                     {item, day_of_year(i % 7 + m * 7), in ? QStringLiteral("IN") : QStringLiteral("OUT"),
                      in ? 100.0 : 60.0 + i % 50});
        }
    }
    tx.commit();
    db::refresh_statistics(conn);
    return *books;
}

// One "Làm mới" until all is shown: the findings of every builder, the seven
// figures and the six months' series, read side by side off the GUI thread.
void BM_DashboardReload(benchmark::State& state) {
    DashboardBooks& books = dashboard_books();
    app_clock::set_today(TODAY);
    ui::DashboardTab tab(*books.conn);
    tab.finish_load();
    {
        const bench_support::PeakMemory memory(state);
        for (auto _ : state) {
            tab.reload();
            tab.finish_load();
        }
    }
    state.counters["findings"] = tab.assistant_layout->count();
    app_clock::reset();
}
BENCHMARK(BM_DashboardReload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same reload on the kept company of a year (1,000,000 lines by
// default), which "Tổng quan" reads when it is first shown at login.
void BM_DashboardReloadCompany(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    app_clock::set_today(TODAY);
    ui::DashboardTab tab(conn);
    tab.finish_load();
    {
        const bench_support::PeakMemory memory(state);
        for (auto _ : state) {
            tab.reload();
            tab.finish_load();
        }
    }
    app_clock::reset();
}
BENCHMARK(BM_DashboardReloadCompany)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
