// The sales invoice list on a year of 100,000 invoices: one refresh of the
// list as the form's changes trigger it (the newest invoices with their
// revenue; the detail stays empty until a row is chosen), and, on the same
// books, the recent list under the trading entry forms and the description
// proposals a sales form reads when it is built.
#include "bench_company.h"

#include "core/db.h"
#include "core/session.h"
#include "insights/smart_assistant.h"
#include "trading/recent_vouchers.h"
#include "ui/trading/sales_invoice_tab.h"

#include <QApplication>
#include <QDate>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int INVOICES = 100000;
constexpr int CUSTOMERS = 500;

struct SalesBooks {
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;
};

// INVOICES sales invoices through the year, each with its revenue, VAT and
// cost lines and one stock issue, and as many cash vouchers between them.
SalesBooks& sales_books() {
    static std::unique_ptr<SalesBooks> books;
    if (books) return *books;
    books = std::make_unique<SalesBooks>();
    books->conn = bench_support::new_database(books->dir.path(), QStringLiteral("sales.db"));
    db::Connection& conn = *books->conn;
    session::SystemScope system;
    db::Tx tx(conn);
    db::exec(conn, QStringLiteral("INSERT INTO items (code, name, unit, account_code) VALUES ('HH01', 'Bút bi', "
                                  "'cái', '156')"));
    const qint64 item = db::last_insert_id(conn);
    for (int c = 0; c < CUSTOMERS; ++c)
        db::exec(conn, QStringLiteral("INSERT INTO partners (code, name, partner_type) VALUES (?, ?, 'customer')"),
                 {QStringLiteral("KH%1").arg(c, 4, 10, QChar('0')), QStringLiteral("Khách hàng %1").arg(c)});
    const QDate first(bench_support::COMPANY_YEAR, 1, 1);
    for (int n = 0; n < INVOICES; ++n) {
        const QString date = first.addDays(n * 365 / INVOICES).toString(QStringLiteral("yyyy-MM-dd"));
        db::exec(conn,
                 QStringLiteral("INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description, "
                                "partner_id) VALUES (?, ?, 'HDBH', 'Bán hàng', ?)"),
                 {QStringLiteral("HDBH%1").arg(n, 6, 10, QChar('0')), date, 1 + n % CUSTOMERS});
        const qint64 invoice = db::last_insert_id(conn);
        db::exec(conn,
                 QStringLiteral("INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES "
                                "(?, '131', '511', 100000), (?, '131', '3331', 10000), (?, '632', '156', 60000)"),
                 {invoice, invoice, invoice});
        db::exec(conn,
                 QStringLiteral("INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, "
                                "voucher_id, warehouse_id) VALUES (?, ?, 'OUT', 1, 60000, ?, 1)"),
                 {item, date, invoice});
        db::exec(conn,
                 QStringLiteral("INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description) "
                                "VALUES (?, ?, 'PT', 'Thu tiền')"),
                 {QStringLiteral("PT%1").arg(n, 6, 10, QChar('0')), date});
        const qint64 cash = db::last_insert_id(conn);
        db::exec(conn,
                 QStringLiteral("INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) "
                                "VALUES (?, '111', '131', 110000)"),
                 {cash});
    }
    tx.commit();
    db::refresh_statistics(conn);
    return *books;
}

// One refresh of "Danh sách hóa đơn bán hàng" (50 rows, the default limit).
void BM_SalesInvoiceList(benchmark::State& state) {
    db::Connection& conn = *sales_books().conn;
    ui::SalesInvoiceTab form(conn);
    ui::SalesInvoiceRecentTab list(&form);
    bench_support::PeakMemory peak(state);
    for (auto _ : state) {
        list.reload();
        benchmark::DoNotOptimize(list.master_table->rowCount());
    }
    state.counters["rows"] = list.master_table->rowCount();
}
BENCHMARK(BM_SalesInvoiceList)->Unit(benchmark::kMillisecond)->UseRealTime();

// The rows of the recent list under a trading entry form (50, the default
// limit), without its table: the newest invoices with the lines crediting
// revenue summed.
void BM_RecentVoucherList(benchmark::State& state) {
    db::Connection& conn = *sales_books().conn;
    const recent_vouchers::AmountRule revenue{{}, {QStringLiteral("511")}, {}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            recent_vouchers::list(conn, QStringLiteral("HDBH"), revenue, db::get_search_recent_limit(conn)));
    }
}
BENCHMARK(BM_RecentVoucherList)->Unit(benchmark::kMillisecond)->UseRealTime();

// The description proposals of the sales invoice form: every invoice bears
// the same description, so all 100,000 are read before the list is known.
void BM_RecentDescriptions(benchmark::State& state) {
    db::Connection& conn = *sales_books().conn;
    for (auto _ : state) benchmark::DoNotOptimize(smart_assistant::recent_descriptions(conn, {QStringLiteral("HDBH")}));
}
BENCHMARK(BM_RecentDescriptions)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
