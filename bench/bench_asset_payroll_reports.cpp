// The asset and payroll reports on books of their own, posted through the
// registers' and the payroll's own operations: 2,000 assets and 2,000 tools
// with 36 months of depreciation and allocation (2023 to 2025), and 500
// employees with 24 months of payroll (2024 and 2025).
#include "bench_company.h"
#include "screen_walk.h"

#include "assets/fixed_assets.h"
#include "core/db.h"
#include "core/session.h"
#include "payroll/payroll.h"
#include "reports/asset_reports.h"
#include "reports/payroll_reports.h"
#include "ui/shell/screen_factory.h"

#include <QDate>
#include <QTemporaryDir>

#include <memory>

namespace {

using fixed_assets::Kind;

// With the loop below this makes 2,000 assets, TS00000 to TS01999, and as many tools, CC00000 to
// CC01999.
constexpr int ITEMS = 2000;  // of each kind
constexpr int EMPLOYEES = 500;

// The database and the folder it lives in, kept together so that the file lasts as long as its
// connection.
struct Books {
    QTemporaryDir dir;
    // Declared after dir so that it is destroyed first: the connection closes before QTemporaryDir
    // removes the folder with the database file in it.
    std::unique_ptr<db::Connection> conn;
};

// The period key of a month: the first of March 2023 gives "2023-03".
QString month_of(int year, int month) { return QDate(year, month, 1).toString(QStringLiteral("yyyy-MM")); }

// Built on the first call and held for the rest of the process, so the benchmarks here share one
// set of books. Each of them calls this before its timing loop, which keeps the long build out of
// the measured time whichever of them runs first.
Books& books() {
    static std::unique_ptr<Books> made;
    if (made) return *made;
    made = std::make_unique<Books>();
    made->conn = bench_support::new_database(made->dir.path(), QStringLiteral("assets_payroll.db"));
    db::Connection& conn = *made->conn;
    // Held until the function returns, so it covers the registering as well as all the monthly
    // postings.
    session::SystemScope system;
    // The fourth entry is a null string, so every fourth asset, tool and employee has no
    // department and the reports meet that case too.
    const QString departments[] = {QStringLiteral("Văn phòng"), QStringLiteral("Kho"), QStringLiteral("Xưởng"),
                                   QString()};
    {
        // One transaction for all 4,500 registrations, instead of one for each.
        db::Tx tx(conn);
        for (int i = 0; i < ITEMS; ++i) {
            // The modulo keeps the day between 1 and 28, so every start lies in January 2023, the
            // first month posted below: item 30 starts on 2023-01-03.
            const QString start = QDate(2023, 1, 1 + i % 28).toString(Qt::ISODate);
            const QString department = departments[i % 4];
            // The costs differ from item to item, from 120,000,000 for the first to 121,999,000
            // for the last. Every third item, counted from the first, goes to account 6421 and the
            // other two to 6422.
            fixed_assets::register_asset(
                conn, QStringLiteral("TS%1").arg(i, 5, 10, QChar('0')), QStringLiteral("Tài sản số %1").arg(i),
                120'000'000 + 1000.0 * i, start, 60,
                {.expense_account = i % 3 ? QStringLiteral("6422") : QStringLiteral("6421"), .department = department});
            fixed_assets::register_tool(
                conn, QStringLiteral("CC%1").arg(i, 5, 10, QChar('0')), QStringLiteral("Công cụ số %1").arg(i),
                6'000'000 + 100.0 * i, start, 48,
                {.expense_account = i % 3 ? QStringLiteral("6422") : QStringLiteral("6421"), .department = department});
        }
        // The amounts run from 8,000,000 for NV0000 to 12,990,000 for NV0499, and the last
        // argument goes round 0, 1 and 2.
        for (int i = 0; i < EMPLOYEES; ++i)
            payroll::register_employee(conn, QStringLiteral("NV%1").arg(i, 4, 10, QChar('0')),
                                       QStringLiteral("Nhân viên %1").arg(i), departments[i % 4],
                                       QStringLiteral("Nhân viên"), 8'000'000 + 10'000.0 * i, i % 3);
        // Without the commit the registrations would be rolled back at the end of the block and
        // the postings below would find nothing to post.
        tx.commit();
    }
    // The months are posted in the order of the calendar, assets before tools in each: 3 years of
    // 12 months for 2 kinds, 72 postings.
    for (int year : {2023, 2024, 2025})
        for (int month = 1; month <= 12; ++month)
            for (Kind kind : {Kind::asset, Kind::tool}) {
                const QString period = month_of(year, month);
                // What is posted is the preview of the same kind and period, made just before,
                // when the earlier months are already in the books.
                fixed_assets::post(conn, kind, period, fixed_assets::preview(conn, kind, period));
            }
    // One input for each employee, read back by id since the registration above keeps no ids. The
    // same list serves all 24 months.
    std::vector<payroll::PayrollInput> inputs;
    for (const db::Row& row : db::query(conn, QStringLiteral("SELECT id FROM employees ORDER BY id")))
        inputs.push_back({row.integer(QStringLiteral("id")), 24.5, 500'000});
    for (int year : {2024, 2025})
        for (int month = 1; month <= 12; ++month) {
            const QString period = month_of(year, month);
            payroll::post_payroll(conn, period, QDate(year, month, 25).toString(Qt::ISODate),
                                  payroll::preview_payroll(conn, period, inputs));
        }
    return *made;
}

// The last of the three posted years, so the asset reports have two earlier years of postings
// behind them.
const QString YEAR_FROM = QStringLiteral("2025-01-01");
const QString YEAR_TO = QStringLiteral("2025-12-31");

// What each asset case reads, as its report's query does.
enum AssetCase {
    // The values run from 0 to 7 without a gap, because the registration below walks them with
    // DenseRange from the first name to the last. A case added after changes_assets would not run
    // until that range is extended.
    register_assets,
    register_tools,
    summary_assets,
    summary_tools,
    schedule_assets,
    schedule_tools,
    by_account_assets,
    changes_assets
};

// One benchmark for eight reports; the argument picks the report and, through the conditional in
// its branch, assets or tools.
void BM_AssetReports(benchmark::State& state) {
    db::Connection& conn = *books().conn;
    const auto which = static_cast<AssetCase>(state.range(0));
    size_t rows = 0;
    for (auto _ : state) {
        // Set back to zero each round because the schedule case counts upwards in its callback;
        // without this its count would grow with the number of iterations.
        rows = 0;
        switch (which) {
            case register_assets:
            case register_tools:
                rows = asset_reports::register_of(conn, which == register_assets ? Kind::asset : Kind::tool).size();
                break;
            case summary_assets:
            case summary_tools:
                // The summary carries its own count, so there is no list to measure.
                rows = asset_reports::summary(conn, which == summary_assets ? Kind::asset : Kind::tool).count;
                break;
            case schedule_assets:
            case schedule_tools:
                // The schedule hands over its rows one at a time, so the time holds no cost of
                // collecting them into a list.
                asset_reports::schedule(conn, which == schedule_assets ? Kind::asset : Kind::tool, YEAR_FROM, YEAR_TO,
                                        [&](const asset_reports::ScheduleRow&) { ++rows; });
                break;
            case by_account_assets:
                rows = asset_reports::depreciation_detail_by_account(conn, YEAR_FROM, YEAR_TO).size();
                break;
            case changes_assets:
                // Both reports are timed together and their rows added. The range opens in 2023
                // because all the assets start in January of that year.
                rows = asset_reports::asset_increase_report(conn, QStringLiteral("2023-01-01"), YEAR_TO).size() +
                       asset_reports::asset_decrease_report(conn, QStringLiteral("2023-01-01"), YEAR_TO).size();
                break;
        }
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_AssetReports)
    ->ArgName("case")
    ->DenseRange(register_assets, changes_assets)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Covers all 24 posted payroll months in one range.
void BM_PayrollSummaryByPeriod(benchmark::State& state) {
    db::Connection& conn = *books().conn;
    size_t rows = 0;
    for (auto _ : state) {
        rows = payroll_reports::payroll_summary_by_period(conn, QStringLiteral("2024-01"), QStringLiteral("2025-12"))
                   .size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_PayrollSummaryByPeriod)->Unit(benchmark::kMillisecond)->UseRealTime();

// 0 payroll sheet, 1 by department, 2 payment sheet, 3 insurance sheet.
void BM_PayrollMonthSheet(benchmark::State& state) {
    db::Connection& conn = *books().conn;
    // A month in the middle of the second payroll year, so it is among those posted by books().
    const QString month = QStringLiteral("2025-06");
    size_t rows = 0;
    for (auto _ : state) {
        switch (state.range(0)) {
            case 0:
                rows = payroll_reports::payroll_detail(conn, month).size();
                break;
            case 1:
                rows = payroll_reports::payroll_by_department(conn, month).size();
                break;
            case 2:
                rows = payroll_reports::payment_sheet(conn, month).size();
                break;
            // Stands for sheet 3, the last value of the range registered below.
            default:
                rows = payroll_reports::insurance_contribution(conn, month).size();
                break;
        }
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_PayrollMonthSheet)->ArgName("sheet")->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The asset and payroll sections and their report hosts on these books, as
// the screen walk opens them (bench/screen_walk.h): built, opened, and each
// page shown in turn, every step's GUI wait printed.
void BM_AssetPayrollScreens(benchmark::State& state) {
    db::Connection& conn = *books().conn;
    bench_support::PeakMemory peak(state);
    namespace s = ui::screens;
    for (auto _ : state) {
        // A new walk for each round; it gathers the steps of the four calls below, and report
        // hands them to the state at the end.
        bench_support::Walk walk(conn);
        walk.walk(QStringLiteral("Tài sản, công cụ, chi phí"), true,
                  [&] { return s::assets(conn, QStringLiteral("Tài sản, công cụ, chi phí")); });
        walk.walk(QStringLiteral("Nhân sự, tiền lương"), true,
                  [&] { return s::payroll(conn, QStringLiteral("Nhân sự, tiền lương")); });
        walk.walk_host(QStringLiteral("BC Kế toán tài sản, công cụ, chi phí"),
                       [&] { return s::asset_reports(conn, QStringLiteral("BC Kế toán tài sản, công cụ, chi phí")); });
        walk.walk_host(QStringLiteral("BC Nhân sự, tiền lương"),
                       [&] { return s::payroll_reports(conn, QStringLiteral("BC Nhân sự, tiền lương")); });
        walk.report(state);
    }
}
// A single pass, since the walk prints its steps each time it runs.
BENCHMARK(BM_AssetPayrollScreens)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
