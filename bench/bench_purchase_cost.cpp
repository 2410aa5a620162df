// The purchase cost list on books of 100,000 purchase receipts: the newest
// hundred vouchers with stock receipts, as the purchase cost screen loads
// them.
#include "bench_company.h"

#include "core/db.h"
#include "core/session.h"
#include "trading/trading_vouchers.h"

#include <QDate>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int RECEIPTS = 100000;

struct ReceiptBooks {
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;
};

// RECEIPTS purchase receipts of two lines through the year, and as many
// sales invoices (stock issues only) between them, which the list passes by.
ReceiptBooks& receipt_books() {
    static std::unique_ptr<ReceiptBooks> books;
    if (books) return *books;
    books = std::make_unique<ReceiptBooks>();
    books->conn = bench_support::new_database(books->dir.path(), QStringLiteral("receipts.db"));
    db::Connection& conn = *books->conn;
    session::SystemScope system;
    db::Tx tx(conn);
    db::exec(conn, QStringLiteral("INSERT INTO items (code, name, account_code) VALUES ('HH01', 'Hàng', '156'), "
                                  "('HH02', 'Hàng 2', '156')"));
    const QDate first(bench_support::COMPANY_YEAR, 1, 1);
    for (int n = 0; n < 2 * RECEIPTS; ++n) {
        const QString date = first.addDays(static_cast<qint64>(n) * 365 / (2 * RECEIPTS)).toString(Qt::ISODate);
        const bool receipt = n % 2 == 0;
        db::exec(conn,
                 QStringLiteral("INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description) "
                                "VALUES (?, ?, ?, 'Chứng từ')"),
                 {QStringLiteral("V%1").arg(n, 6, 10, QChar('0')), date, receipt ? "PNM" : "HDBH"});
        const qint64 voucher_id = db::last_insert_id(conn);
        for (int item = 1; item <= (receipt ? 2 : 1); ++item)
            db::exec(conn,
                     QStringLiteral("INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, "
                                    "voucher_id, warehouse_id) VALUES (?, ?, ?, 1, 1000, ?, 1)"),
                     {item, date, receipt ? "IN" : "OUT", voucher_id});
    }
    tx.commit();
    db::refresh_statistics(conn);
    return *books;
}

void BM_PurchaseCostList(benchmark::State& state) {
    ReceiptBooks& books = receipt_books();
    for (auto _ : state) {
        const auto rows = trading_vouchers::purchase_vouchers_with_stock_in(*books.conn, 100);
        benchmark::DoNotOptimize(rows.data());
    }
}
BENCHMARK(BM_PurchaseCostList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
