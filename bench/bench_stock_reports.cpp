// The stock reports on a trading company of its own: 2,000 items in 5
// warehouses, 300,000 moves through the year: 50,000 purchase receipts of
// four lines and 50,000 sales invoices of two (each line with its
// sale-price row), every voucher with its journal lines; generated once and
// kept. PALVERO_BENCH_YEARS=5 opens it with four earlier years of the same
// moves before it (1,500,000 moves), kept beside it. Measured: the year's
// balances for the company and per warehouse, one warehouse's card, one
// item's card, one stock issue, the stock now, the year's sales and gross
// profit per item, the sales ledger, sales over two dimensions, the
// purchase and sales journals, and the two hosts of materials and
// warehouse reports opened on the year.
#include "bench_company.h"
#include "report_host_open.h"

#include "core/db.h"
#include "core/period_totals.h"
#include "core/session.h"
#include "reports/inventory_reports.h"
#include "reports/materials_reports.h"
#include "stock/inventory.h"
#include "stock/stock_card.h"
#include "ui/reports/materials_reports_tab.h"

#include <QDate>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// The benchmarks share one lazily opened company database. stock_company() asks for it by file
// name and supplies the filling step: add_year() writes the company's year through prepared
// statements, then add_earlier_years() copies that year backwards by SQL, so that order matters.
// Most reading benchmarks go through run(), which opens the books before its timing loop and
// counts the rows returned. The issue benchmark writes inside a transaction it never commits, so
// the shared books stay the same for the benchmarks after it.
constexpr int ITEMS = 2000;
constexpr int WAREHOUSES = 5;
constexpr int INVOICES = 50000;
constexpr int LINES_PER_INVOICE = 2;
// The total of both kinds of move. The number of receipts is derived from it in add_year(), so it
// must exceed the sales moves, and what is left must divide by RECEIPT_LINES for the total to come
// out exact.
constexpr int MOVES = 300000;
constexpr int RECEIPT_LINES = 4;
constexpr int SUPPLIERS = 50;

// The generator's version names the kept files: a changed generator makes
// new ones.
constexpr int GENERATOR_VERSION = 1;

// Spreads `count` vouchers evenly over 365 days by whole-number division: voucher 25,000 of 50,000
// falls 182 days after 1 January. With n below count the offset is at most 364, and dates never go
// back as n grows. The yyyy-MM-dd text sorts and compares in date order.
QString day_of(int n, int count) {
    return QDate(bench_support::COMPANY_YEAR, 1, 1).addDays(n * 365LL / count).toString(QStringLiteral("yyyy-MM-dd"));
}

// The years before the company's: each the same vouchers, moves, journal
// lines and sale prices, dated that many years back (their numbers carry
// the year), written by statement so that the triggers keep the stock
// totals as every write does.
void add_earlier_years(db::Connection& conn, int years) {
    // Read once, before any copy is written. It marks the end of the original year's ids, so the
    // `<= last` conditions below keep picking only the original vouchers even after copies with
    // higher ids exist.
    const qint64 last = db::scalar(conn, QStringLiteral("SELECT MAX(id) FROM vouchers")).toLongLong();
    for (int back = 1; back < years; ++back) {
        // Progress goes to stderr so that it does not mix with benchmark results written to
        // stdout.
        std::fprintf(stderr, "adding the stock year %d\n", bench_support::COMPANY_YEAR - back);
        db::Tx tx(conn);
        // Each copied year gets its own block of ids. With last = 100,000, voucher 7 becomes
        // 100,007 one year back and 200,007 two years back, so blocks cannot overlap and moves and
        // journal lines find their copied voucher by the same addition.
        const qint64 shift_id = back * last;
        const QString shift = QStringLiteral("-%1 years").arg(back);
        const QString year = QStringLiteral("/%1").arg(bench_support::COMPANY_YEAR - back);
        // Vouchers go first, because the moves and journal lines copied below refer to the shifted
        // ids. The year suffix keeps the copied numbers distinct from the originals.
        db::exec(conn,
                 QStringLiteral("INSERT INTO vouchers (id, voucher_no, voucher_date, voucher_type, description, "
                                "partner_id) SELECT id + ?1, voucher_no || ?2, date(voucher_date, ?3), "
                                "voucher_type, description, partner_id FROM vouchers WHERE id <= ?4"),
                 {shift_id, year, shift, last});
        // The numbered parameters bind by number and not by place in the text: ?1 is the id shift
        // although ?2 appears before it. ORDER BY id inserts the copies in the order of the
        // original moves, which keeps the sequence of moves within a day.
        db::exec(conn,
                 QStringLiteral("INSERT INTO inventory_moves (item_id, move_date, move_type, quantity, unit_cost, "
                                "voucher_id, warehouse_id) SELECT item_id, date(move_date, ?2), move_type, quantity, "
                                "unit_cost, voucher_id + ?1, warehouse_id FROM inventory_moves "
                                "WHERE voucher_id <= ?3 ORDER BY id"),
                 {shift_id, shift, last});
        // These rows carry a voucher number but no voucher id, so the original year is chosen by
        // date instead. Copies made in earlier rounds are dated before year_start() and are not
        // picked again.
        db::exec(conn,
                 QStringLiteral("INSERT INTO item_price_history (item_id, price_date, sale_price, voucher_no) "
                                "SELECT item_id, date(price_date, ?1), sale_price, voucher_no || ?2 "
                                "FROM item_price_history WHERE price_date BETWEEN ?3 AND ?4 ORDER BY id"),
                 {shift, year, bench_support::year_start(), bench_support::year_end()});
        db::exec(conn,
                 QStringLiteral("INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) "
                                "SELECT voucher_id + ?1, debit_account, credit_account, amount FROM journal_lines "
                                "WHERE voucher_id <= ?2 ORDER BY id"),
                 {shift_id, last});
        tx.commit();
    }
}

void add_year(db::Connection& conn) {
    session::SystemScope system;
    // The whole year is written in one transaction, which spares SQLite a commit for each of
    // several hundred thousand inserts and leaves no half-written year if a step throws.
    db::Tx tx(conn);
    for (int w = 0; w < WAREHOUSES; ++w) {
        db::exec(conn, QStringLiteral("INSERT OR IGNORE INTO warehouses (code, name) VALUES (?, ?)"),
                 {QStringLiteral("KB%1").arg(w), QStringLiteral("Kho %1").arg(w)});
    }
    // The ids are read back rather than assumed, since an ignored insert gives no new id. The
    // literal 5 must follow WAREHOUSES: the lines below index this list with k % WAREHOUSES and
    // need that many rows.
    const std::vector<db::Row> warehouses = db::query(conn, QStringLiteral("SELECT id FROM warehouses LIMIT 5"));
    for (int i = 0; i < ITEMS; ++i) {
        db::exec(conn, QStringLiteral("INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, 'cái', '156')"),
                 {QStringLiteral("HH%1").arg(i, 5, 10, QChar('0')), QStringLiteral("Hàng hoá %1").arg(i)});
    }
    // Items are addressed below as first_item + index, with no lookup. This relies on the ids of
    // the inserted items running without gaps from the smallest id in the table; the partners
    // below rely on the same.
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
    // Suppliers were inserted straight after the 500 customers, so their ids begin 500 further on.
    // This number and the 500 in the loop and in the invoice's customer choice must change
    // together.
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
    // A prepared statement that has run must be reset before it can be bound again. Reset keeps
    // the old bindings, so each of these helpers binds all of its parameters on every call.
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
        // A partner of 0 means none. bind() without a value writes NULL, which also clears the
        // partner left over from the previous voucher.
        if (partner)
            voucher.bind(4, static_cast<int64_t>(partner));
        else
            voucher.bind(4);
        voucher.exec();
        // Must be read before the next insert on this connection, as the lines of the voucher are
        // tied to it by this id.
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
    // (300,000 - 50,000 * 2) / 4 = 50,000 receipts.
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
        // Tax is a tenth of the voucher's total, rounded once to a whole amount. The first
        // receipt's goods come to 860,134, so its tax line is 86,013.
        add_line(v, "1331", "331", std::round(goods / 10));
    }
    for (int s = 0; s < INVOICES; ++s) {
        const QString date = day_of(s, INVOICES);
        const QString no = QStringLiteral("HD%1").arg(s, 6, 10, QChar('0'));
        const qint64 v = add_voucher(no, date, "HDBH", first_partner + s % 500);
        double revenue = 0;
        for (int l = 0; l < LINES_PER_INVOICE; ++l) {
            const int k = s * LINES_PER_INVOICE + l;
            // 7 shares no factor with 2,000, so any 2,000 lines in a row sell each item once, 50
            // times over the year, while neighbouring lines sell items far apart in the table.
            const qint64 item = first_item + (k * 7) % ITEMS;
            const double qty = 1 + k % 5, sale_price = 15000.0 + (k % 11) * 100;
            add_move(item, date, "OUT", qty, 10200, v,
                     warehouses[static_cast<size_t>(k % WAREHOUSES)].integer(QStringLiteral("id")));
            // The sale price is stored here and not on the move, which holds only the cost. The
            // row is tied to its invoice by voucher number and date.
            price.reset();
            price.bind(1, static_cast<int64_t>(item));
            price.bind(2, date.toStdString());
            price.bind(3, sale_price);
            price.bind(4, no.toStdString());
            price.exec();
            add_line(v, "131", "511", qty * sale_price);
            // Uses the same 10,200 as the move's unit cost, so the ledger's cost of the sale
            // equals the value of the move. Change both together.
            add_line(v, "632", "156", qty * 10200);
            revenue += qty * sale_price;
        }
        add_line(v, "131", "3331", std::round(revenue / 10));
    }
    tx.commit();
}

// The stock company of the chosen number of years (PALVERO_BENCH_YEARS),
// generated once and kept beside the other companies.
db::Connection& stock_company() {
    static std::unique_ptr<db::Connection> company;
    if (company) return *company;
    const int years = bench_support::chosen_years();
    // The number of years is part of the name, so companies of different sizes are kept side by
    // side: stock-reports-v1.db for one year, stock-reports-v1-5y.db for five.
    const QString name = years == 1 ? QStringLiteral("stock-reports-v%1.db").arg(GENERATOR_VERSION)
                                    : QStringLiteral("stock-reports-v%1-%2y.db").arg(GENERATOR_VERSION).arg(years);
    company = bench_support::kept_database(name, [years](db::Connection& conn) {
        add_year(conn);
        if (years > 1) {
            // add_year() opens a system scope of its own that ends when it returns, so the copying
            // needs another.
            session::SystemScope system;
            add_earlier_years(conn, years);
        }
        db::refresh_statistics(conn);
    });
    return *company;
}

// Times one report. `read` takes the connection and returns a container with data() and size().
// Generating or opening the company happens before the loop and is not timed; freeing each result
// is, since it dies inside the round.
template <class Read>
void run(benchmark::State& state, Read read) {
    db::Connection& company = stock_company();
    bench_support::PeakMemory peak(state);
    for (auto _ : state) {
        const auto rows = read(company);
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

// The year after the company's: the openings are the whole years of moves,
// read from the year totals; a period cut inside months reads the moves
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
        // Any warehouse with at least one move will do, so the card is not empty for want of
        // moves. The lookup is part of the timed round.
        const qint64 warehouse =
            db::scalar(conn, QStringLiteral("SELECT warehouse_id FROM inventory_moves LIMIT 1")).toLongLong();
        return inventory_reports::stock_card_by_warehouse(conn, warehouse,
                                                          QStringLiteral("%1-11-16").arg(bench_support::COMPANY_YEAR),
                                                          QStringLiteral("%1-12-20").arg(bench_support::COMPANY_YEAR));
    });
}
BENCHMARK(BM_StockCardByWarehouseCutInMonths)->Unit(benchmark::kMillisecond)->UseRealTime();

// One item's card: every move of its whole history with the running
// quantity and value.
qint64 first_item(db::Connection& conn) {
    return db::scalar(conn, QStringLiteral("SELECT id FROM items WHERE code = 'HH00000'")).toLongLong();
}

void BM_StockItemCard(benchmark::State& state) {
    run(state, [](db::Connection& conn) { return stock_card::rows(conn, first_item(conn)); });
}
BENCHMARK(BM_StockItemCard)->Unit(benchmark::kMillisecond)->UseRealTime();

// One stock issue in the middle of the year, with its balance, average and
// timeline checks; rolled back after each round so the books stay.
void BM_StockReportsIssue(benchmark::State& state) {
    db::Connection& company = stock_company();
    const qint64 item = first_item(company);
    session::SystemScope system;
    for (auto _ : state) {
        // Never committed, so it rolls back at the end of each round, and the next one can post
        // the same voucher number against the same balance. Opening and rolling back count in the
        // time.
        db::Tx outer(company);
        benchmark::DoNotOptimize(
            inventory::record_export(company, item, QStringLiteral("%1-06-30").arg(bench_support::COMPANY_YEAR), 1,
                                     QStringLiteral("632"), QStringLiteral("PXK-BENCH"), QStringLiteral("Xuất")));
    }
}
BENCHMARK(BM_StockReportsIssue)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the data check's comparison and the repair (and the first start of a
// file of before the stock totals) cost on the stock company's moves.
void BM_StockTotalsCheck(benchmark::State& state) {
    run(state, [](db::Connection& conn) { return period_totals::stock_differences(conn); });
}
BENCHMARK(BM_StockTotalsCheck)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StockTotalsRebuild(benchmark::State& state) {
    db::Connection& company = stock_company();
    // No enclosing transaction here, so the benchmark does not undo what the rebuild writes.
    for (auto _ : state) period_totals::rebuild_stock(company);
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
        // The data holds 2,000 pairs of customer and item, each sold 50 times: customer 0, for
        // one, buys only the items at index 0, 7, 1,000 and 1,007.
        return inventory_reports::sales_combo(conn, bench_support::year_start(), bench_support::year_end(),
                                              QStringLiteral("customer"), QStringLiteral("item"));
    });
}
BENCHMARK(BM_SalesComboYear)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two hosts as the menu opens them on the stock company; each page's
// time is printed once.
template <class Host>
void BM_StockHostOpen(benchmark::State& state) {
    db::Connection& company = stock_company();
    bench_support::PeakMemory peak(state);
    bench_support::open_report_host<Host>(state, company, bench_support::COMPANY_YEAR, true);
}
// A fixed three rounds, instead of letting the library repeat until its minimum time is reached.
BENCHMARK_TEMPLATE(BM_StockHostOpen, ui::MaterialsReportsTab)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_TEMPLATE(BM_StockHostOpen, ui::WarehouseReportsTab)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
