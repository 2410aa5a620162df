// The trading engine: a sales invoice and a purchase receipt of ten lines,
// and the two searches for an invoice booked before among many receipts.
#include "bench_company.h"

#include "core/db.h"
#include "core/session.h"
#include "einvoice/einvoice_reconcile.h"
#include "trading/recent_vouchers.h"
#include "trading/trading_vouchers.h"
#include "ui/trading/purchase_in_tab.h"

#include <QDate>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace {

namespace tv = trading_vouchers;

constexpr int ITEMS = 10;
constexpr int MOVES_PER_ITEM = 1000;
constexpr int RECEIPTS = 100000;

struct TradingBooks {
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;
    std::vector<qint64> items;
    qint64 partner_id = 0;
};

QString day(int n, int of) {
    return QDate(bench_support::COMPANY_YEAR, 1, 1).addDays(n * 364 / of).toString(QStringLiteral("yyyy-MM-dd"));
}

// Ten items with MOVES_PER_ITEM moves each through the year (receipts of 10
// and issues of 5 in turn), and RECEIPTS purchase receipts of ten suppliers,
// each with an invoice number and serial and two journal lines.
TradingBooks& trading_books() {
    static std::unique_ptr<TradingBooks> books;
    if (books) return *books;
    books = std::make_unique<TradingBooks>();
    books->conn = bench_support::new_database(books->dir.path(), QStringLiteral("trading.db"));
    db::Connection& conn = *books->conn;
    session::SystemScope system;
    db::Tx tx(conn);
    for (int p = 0; p < 10; ++p)
        db::exec(conn, QStringLiteral("INSERT INTO partners (code, name, partner_type) VALUES (?, ?, 'supplier')"),
                 {QStringLiteral("NCC%1").arg(p), QStringLiteral("Nhà cung cấp %1").arg(p)});
    books->partner_id = db::last_insert_id(conn);
    for (int i = 0; i < ITEMS; ++i) {
        db::exec(conn, QStringLiteral("INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, 'cái', '156')"),
                 {QStringLiteral("HH%1").arg(i, 2, 10, QChar('0')), QStringLiteral("Hàng %1").arg(i)});
        const qint64 item = db::last_insert_id(conn);
        books->items.push_back(item);
        for (int n = 0; n < MOVES_PER_ITEM; ++n) {
            const bool receipt = n % 2 == 0;
            const QString date = day(n, MOVES_PER_ITEM);
            db::exec(conn,
                     QStringLiteral("INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description) "
                                    "VALUES (?, ?, ?, 'Phiếu kho')"),
                     {QStringLiteral("K%1-%2").arg(i).arg(n), date, receipt ? "PNK" : "PXK"});
            db::exec(
                conn,
                QStringLiteral("INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, "
                               "voucher_id, warehouse_id) VALUES (?, ?, ?, ?, ?, ?, 1)"),
                {item, date, receipt ? "IN" : "OUT", receipt ? 10.0 : 5.0, 1000.0 + n % 97, db::last_insert_id(conn)});
        }
    }
    for (int n = 0; n < RECEIPTS; ++n) {
        db::exec(
            conn,
            QStringLiteral("INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description, partner_id, "
                           "invoice_no, invoice_serial) VALUES (?, ?, 'PNM', 'Nhập mua hàng', ?, ?, 'C25TAA')"),
            {QStringLiteral("PNM%1").arg(n, 6, 10, QChar('0')), day(n, RECEIPTS), books->partner_id - n % 10,
             QStringLiteral("%1").arg(n, 7, 10, QChar('0'))});
        const qint64 voucher = db::last_insert_id(conn);
        db::exec(conn,
                 QStringLiteral("INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) "
                                "VALUES (?, '156', '331', ?), (?, '1331', '331', ?)"),
                 {voucher, 1000000.0 + n, voucher, 100000.0});
    }
    tx.commit();
    db::refresh_statistics(conn);
    return *books;
}

// Posts ten lines, one of each item, on 30 June, each round inside an
// enclosing transaction that is then rolled back, so the books stay as
// generated.
void post_ten_lines(benchmark::State& state,
                    const std::function<qint64(db::Connection&, const std::vector<tv::TradingLine>&, qint64)>& post) {
    TradingBooks& books = trading_books();
    std::vector<tv::TradingLine> lines;
    for (qint64 item : books.items)
        lines.push_back({.item_id = item, .quantity = 3, .unit_price = 15000, .vat_rate = 10});
    for (auto _ : state) {
        db::Tx outer(*books.conn);
        benchmark::DoNotOptimize(post(*books.conn, lines, books.partner_id));
    }
}

void BM_TradingSalesInvoiceTenLines(benchmark::State& state) {
    post_ten_lines(state, [](db::Connection& conn, const std::vector<tv::TradingLine>& lines, qint64 partner) {
        return tv::sales_invoice_multi(conn, lines, partner, QStringLiteral("2025-06-30"), QStringLiteral("HDBH-BENCH"),
                                       QStringLiteral("Bán hàng"));
    });
}
BENCHMARK(BM_TradingSalesInvoiceTenLines)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TradingPurchaseReceiptTenLines(benchmark::State& state) {
    post_ten_lines(state, [](db::Connection& conn, const std::vector<tv::TradingLine>& lines, qint64 partner) {
        return tv::purchase_in_multi(conn, lines, partner, QStringLiteral("2025-06-30"), QStringLiteral("PNM-BENCH"),
                                     QStringLiteral("Nhập mua hàng"));
    });
}
BENCHMARK(BM_TradingPurchaseReceiptTenLines)->Unit(benchmark::kMillisecond)->UseRealTime();

// An invoice number written without its leading zeros, of a receipt in the
// middle of the year.
void BM_TradingFindDuplicateInvoice(benchmark::State& state) {
    TradingBooks& books = trading_books();
    const qint64 partner = books.partner_id - 50000 % 10;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tv::find_duplicate_purchase_invoice(*books.conn, partner, QStringLiteral("50000"),
                                                                     QStringLiteral("C25TAA")));
    }
}
BENCHMARK(BM_TradingFindDuplicateInvoice)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TradingFindPossibleDuplicateInvoice(benchmark::State& state) {
    TradingBooks& books = trading_books();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            tv::find_possible_duplicate_purchase_invoice(*books.conn, QStringLiteral("50000"), 1150000.0));
    }
}
BENCHMARK(BM_TradingFindPossibleDuplicateInvoice)->Unit(benchmark::kMillisecond)->UseRealTime();

// The purchase receipt list's master rows (the default 50) among the
// receipts: the newest by the date index, then their lines summed.
void BM_PurchaseReceiptList(benchmark::State& state) {
    TradingBooks& books = trading_books();
    const ui::VoucherListConfig config = ui::PurchaseInRecentTab::list_config();
    for (auto _ : state) {
        benchmark::DoNotOptimize(recent_vouchers::list(*books.conn, config.voucher_type, config.amount,
                                                       db::get_search_recent_limit(*books.conn)));
    }
}
BENCHMARK(BM_PurchaseReceiptList)->Unit(benchmark::kMillisecond)->UseRealTime();

// The portal's list of 5,000 purchase invoices matched with the receipts:
// 4,000 booked (spread over the year, numbers listed with their leading
// zeros), 1,000 never booked.
void BM_ReconcilePurchaseList(benchmark::State& state) {
    TradingBooks& books = trading_books();
    std::vector<einvoice_reconcile::InvoiceListRow> rows;
    for (int i = 0; i < 5000; ++i) {
        einvoice_reconcile::InvoiceListRow row;
        const int n = i < 4000 ? i * (RECEIPTS / 4000) : RECEIPTS + i;
        row.invoice_no = QStringLiteral("%1").arg(n, 7, 10, QChar('0'));
        row.invoice_serial = QStringLiteral("C25TAA");
        row.total_amount = 1100000.0 + n;
        rows.push_back(row);
    }
    for (auto _ : state) benchmark::DoNotOptimize(einvoice_reconcile::reconcile_purchase_invoices(*books.conn, rows));
}
BENCHMARK(BM_ReconcilePurchaseList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
