// The stock reports on a trading company of its own: 2,000 items in 5
// warehouses, 300,000 moves through the year: 50,000 purchase receipts of
// four lines and 50,000 sales invoices of two (each line with its
// sale-price row), every voucher with its journal lines. Measured: the
// year's balances for the company and per warehouse, the stock now, the
// year's sales and gross profit per item, the sales ledger, sales over two
// dimensions, the purchase and sales journals, and the two hosts of
// materials and warehouse reports opened on the year.
#include "bench_company.h"
#include "report_host_open.h"

#include "core/db.h"
#include "core/period_totals.h"
#include "core/session.h"
#include "reports/inventory_reports.h"
#include "reports/materials_reports.h"
#include "ui/reports/materials_reports_tab.h"

#include <QDate>
#include <QTemporaryDir>

#include <cmath>
#include <memory>

namespace {

constexpr int ITEMS = 2000;
constexpr int WAREHOUSES = 5;
constexpr int INVOICES = 50000;
constexpr int LINES_PER_INVOICE = 2;
constexpr int MOVES = 300000;
constexpr int RECEIPT_LINES = 4;
constexpr int SUPPLIERS = 50;

struct StockCompany {
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;
};

QString day_of(int n, int count) {
    return QDate(bench_support::COMPANY_YEAR, 1, 1).addDays(n * 365LL / count).toString(QStringLiteral("yyyy-MM-dd"));
}

StockCompany& stock_company() {
    static std::unique_ptr<StockCompany> company;
    if (company) return *company;
    company = std::make_unique<StockCompany>();
    company->conn = bench_support::new_database(company->dir.path(), QStringLiteral("stock_reports.db"));
    db::Connection& conn = *company->conn;
    session::SystemScope system;
    db::Tx tx(conn);
    for (int w = 0; w < WAREHOUSES; ++w) {
        db::exec(conn, QStringLiteral("INSERT OR IGNORE INTO warehouses (code, name) VALUES (?, ?)"),
                 {QStringLiteral("KB%1").arg(w), QStringLiteral("Kho %1").arg(w)});
    }
    const std::vector<db::Row> warehouses = db::query(conn, QStringLiteral("SELECT id FROM warehouses LIMIT 5"));
    for (int i = 0; i < ITEMS; ++i) {
        db::exec(conn, QStringLiteral("INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, 'cái', '156')"),
                 {QStringLiteral("HH%1").arg(i, 5, 10, QChar('0')), QStringLiteral("Hàng hoá %1").arg(i)});
    }
    const qint64 first_item = db::scalar(conn, QStringLiteral("SELECT MIN(id) FROM items")).toLongLong();
    for (int p = 0; p < 500; ++p) {
        db::exec(conn, QStringLiteral("INSERT INTO partners (code, name, partner_type) VALUES (?, ?, 'customer')"),
                 {QStringLiteral("KHB%1").arg(p), QStringLiteral("Khách %1").arg(p)});
    }
    const qint64 first_partner = db::scalar(conn, QStringLiteral("SELECT MIN(id) FROM partners")).toLongLong();
    for (int p = 0; p < SUPPLIERS; ++p) {
        db::exec(conn, QStringLiteral("INSERT INTO partners (code, name, partner_type) VALUES (?, ?, 'supplier')"),
                 {QStringLiteral("NCCB%1").arg(p), QStringLiteral("Nhà cung cấp %1").arg(p)});
    }
    const qint64 first_supplier = first_partner + 500;

    SQLite::Statement voucher(conn,
                              "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description, partner_id) "
                              "VALUES (?, ?, ?, 'Bench', ?)");
    SQLite::Statement move(conn,
                           "INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, "
                           "voucher_id, warehouse_id) VALUES (?, ?, ?, ?, ?, ?, ?)");
    SQLite::Statement price(conn,
                            "INSERT INTO item_price_history (item_id, price_date, sale_price, voucher_no) "
                            "VALUES (?, ?, ?, ?)");
    SQLite::Statement journal(conn,
                              "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) "
                              "VALUES (?, ?, ?, ?)");
    const auto add_line = [&](qint64 voucher_id, const char* debit, const char* credit, double amount) {
        journal.reset();
        journal.bind(1, static_cast<int64_t>(voucher_id));
        journal.bind(2, debit);
        journal.bind(3, credit);
        journal.bind(4, amount);
        journal.exec();
    };
    const auto add_voucher = [&](const QString& no, const QString& date, const char* type, qint64 partner) {
        voucher.reset();
        voucher.bind(1, no.toStdString());
        voucher.bind(2, date.toStdString());
        voucher.bind(3, type);
        if (partner)
            voucher.bind(4, static_cast<int64_t>(partner));
        else
            voucher.bind(4);
        voucher.exec();
        return conn.getLastInsertRowid();
    };
    const auto add_move = [&](qint64 item, const QString& date, const char* type, double qty, double cost,
                              qint64 voucher_id, qint64 warehouse) {
        move.reset();
        move.bind(1, static_cast<int64_t>(item));
        move.bind(2, date.toStdString());
        move.bind(3, type);
        move.bind(4, qty);
        move.bind(5, cost);
        move.bind(6, static_cast<int64_t>(voucher_id));
        move.bind(7, static_cast<int64_t>(warehouse));
        move.exec();
    };
    // Receipts and sales interleaved through the year.
    const int sale_moves = INVOICES * LINES_PER_INVOICE;
    const int receipts = (MOVES - sale_moves) / RECEIPT_LINES;
    for (int r = 0; r < receipts; ++r) {
        const QString date = day_of(r, receipts);
        const qint64 v =
            add_voucher(QStringLiteral("NK%1").arg(r, 6, 10, QChar('0')), date, "PNM", first_supplier + r % SUPPLIERS);
        double goods = 0;
        for (int l = 0; l < RECEIPT_LINES; ++l) {
            const int k = r * RECEIPT_LINES + l;
            const double qty = 20 + k % 7, cost = 10000 + k % 501;
            add_move(first_item + k % ITEMS, date, "IN", qty, cost, v,
                     warehouses[static_cast<size_t>(k % WAREHOUSES)].integer(QStringLiteral("id")));
            add_line(v, "156", "331", qty * cost);
            goods += qty * cost;
        }
        add_line(v, "1331", "331", std::round(goods / 10));
    }
    for (int s = 0; s < INVOICES; ++s) {
        const QString date = day_of(s, INVOICES);
        const QString no = QStringLiteral("HD%1").arg(s, 6, 10, QChar('0'));
        const qint64 v = add_voucher(no, date, "HDBH", first_partner + s % 500);
        double revenue = 0;
        for (int l = 0; l < LINES_PER_INVOICE; ++l) {
            const int k = s * LINES_PER_INVOICE + l;
            const qint64 item = first_item + (k * 7) % ITEMS;
            const double qty = 1 + k % 5, sale_price = 15000.0 + (k % 11) * 100;
            add_move(item, date, "OUT", qty, 10200, v,
                     warehouses[static_cast<size_t>(k % WAREHOUSES)].integer(QStringLiteral("id")));
            price.reset();
            price.bind(1, static_cast<int64_t>(item));
            price.bind(2, date.toStdString());
            price.bind(3, sale_price);
            price.bind(4, no.toStdString());
            price.exec();
            add_line(v, "131", "511", qty * sale_price);
            add_line(v, "632", "156", qty * 10200);
            revenue += qty * sale_price;
        }
        add_line(v, "131", "3331", std::round(revenue / 10));
    }
    tx.commit();
    db::refresh_statistics(conn);
    return *company;
}

template <class Read>
void run(benchmark::State& state, Read read) {
    StockCompany& company = stock_company();
    bench_support::PeakMemory peak(state);
    for (auto _ : state) {
        const auto rows = read(*company.conn);
        benchmark::DoNotOptimize(rows.data());
        state.counters["rows"] = static_cast<double>(rows.size());
    }
}

void BM_StockReportBalanceYear(benchmark::State& state) {
    run(state, [](db::Connection& conn) {
        return inventory_reports::stock_in_out_balance(conn, bench_support::year_start(), bench_support::year_end());
    });
}
BENCHMARK(BM_StockReportBalanceYear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StockReportBalanceByWarehouseYear(benchmark::State& state) {
    run(state, [](db::Connection& conn) {
        return inventory_reports::stock_in_out_balance_by_warehouse(conn, bench_support::year_start(),
                                                                    bench_support::year_end());
    });
}
BENCHMARK(BM_StockReportBalanceByWarehouseYear)->Unit(benchmark::kMillisecond)->UseRealTime();

// The year after the company's: the openings are the whole year of moves,
// read from the month totals; a period cut inside months reads the moves
// of its part-month besides.
void BM_StockReportBalanceNextYear(benchmark::State& state) {
    run(state, [](db::Connection& conn) {
        return inventory_reports::stock_in_out_balance(conn,
                                                       QStringLiteral("%1-01-01").arg(bench_support::COMPANY_YEAR + 1),
                                                       QStringLiteral("%1-12-31").arg(bench_support::COMPANY_YEAR + 1));
    });
}
BENCHMARK(BM_StockReportBalanceNextYear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StockReportBalanceByWarehouseLastMonth(benchmark::State& state) {
    run(state, [](db::Connection& conn) {
        return inventory_reports::stock_in_out_balance_by_warehouse(
            conn, QStringLiteral("%1-12-01").arg(bench_support::COMPANY_YEAR),
            QStringLiteral("%1-12-31").arg(bench_support::COMPANY_YEAR));
    });
}
BENCHMARK(BM_StockReportBalanceByWarehouseLastMonth)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StockCardByWarehouseCutInMonths(benchmark::State& state) {
    run(state, [](db::Connection& conn) {
        const qint64 warehouse =
            db::scalar(conn, QStringLiteral("SELECT warehouse_id FROM inventory_moves LIMIT 1")).toLongLong();
        return inventory_reports::stock_card_by_warehouse(conn, warehouse,
                                                          QStringLiteral("%1-11-16").arg(bench_support::COMPANY_YEAR),
                                                          QStringLiteral("%1-12-20").arg(bench_support::COMPANY_YEAR));
    });
}
BENCHMARK(BM_StockCardByWarehouseCutInMonths)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the data check's comparison and the repair (and the first start of a
// file of before the stock totals) cost on the stock company's moves.
void BM_StockTotalsCheck(benchmark::State& state) {
    run(state, [](db::Connection& conn) { return period_totals::stock_differences(conn); });
}
BENCHMARK(BM_StockTotalsCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StockTotalsRebuild(benchmark::State& state) {
    StockCompany& company = stock_company();
    for (auto _ : state) period_totals::rebuild_stock(*company.conn);
}
BENCHMARK(BM_StockTotalsRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StockReportCurrentStock(benchmark::State& state) {
    run(state, [](db::Connection& conn) { return inventory_reports::current_stock(conn); });
}
BENCHMARK(BM_StockReportCurrentStock)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StockReportSalesByItemYear(benchmark::State& state) {
    run(state, [](db::Connection& conn) {
        return inventory_reports::sales_by_item(conn, bench_support::year_start(), bench_support::year_end());
    });
}
BENCHMARK(BM_StockReportSalesByItemYear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StockReportProfitByItemYear(benchmark::State& state) {
    run(state, [](db::Connection& conn) {
        return inventory_reports::profitability_by_item(conn, bench_support::year_start(), bench_support::year_end());
    });
}
BENCHMARK(BM_StockReportProfitByItemYear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PurchaseJournalYear(benchmark::State& state) {
    run(state, [](db::Connection& conn) {
        return materials_reports::purchase_journal(conn, bench_support::year_start(), bench_support::year_end());
    });
}
BENCHMARK(BM_PurchaseJournalYear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SalesJournalYear(benchmark::State& state) {
    run(state, [](db::Connection& conn) {
        return materials_reports::sales_journal(conn, bench_support::year_start(), bench_support::year_end());
    });
}
BENCHMARK(BM_SalesJournalYear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SalesDetailYear(benchmark::State& state) {
    run(state, [](db::Connection& conn) {
        return inventory_reports::sales_detail(conn, bench_support::year_start(), bench_support::year_end());
    });
}
BENCHMARK(BM_SalesDetailYear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SalesComboYear(benchmark::State& state) {
    run(state, [](db::Connection& conn) {
        return inventory_reports::sales_combo(conn, bench_support::year_start(), bench_support::year_end(),
                                              QStringLiteral("customer"), QStringLiteral("item"));
    });
}
BENCHMARK(BM_SalesComboYear)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two hosts as the menu opens them on the stock company; each page's
// time is printed once.
template <class Host>
void BM_StockHostOpen(benchmark::State& state) {
    StockCompany& company = stock_company();
    bench_support::PeakMemory peak(state);
    bench_support::open_report_host<Host>(state, *company.conn, bench_support::COMPANY_YEAR, true);
}
BENCHMARK_TEMPLATE(BM_StockHostOpen, ui::MaterialsReportsTab)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_TEMPLATE(BM_StockHostOpen, ui::WarehouseReportsTab)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
