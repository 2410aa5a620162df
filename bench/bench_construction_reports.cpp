// The construction reports over a year of 200 projects: 40,000 cost entries
// posted through the project operations (material issues, direct costs,
// allocations over eight projects) and 100,000 lines of the projects'
// partners on 131 and 331. The two grouped reads of the year, then the host
// as the menu opens it and each of its pages shown once.
#include "bench_company.h"
#include "screen_walk.h"

#include "construction/construction.h"
#include "core/db.h"
#include "core/session.h"
#include "ledger/voucher_approval.h"
#include "reports/construction_reports.h"
#include "stock/inventory.h"
#include "ui/reports/construction_reports_tab.h"
#include "ui/shell/screen_factory.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace {

namespace ct = construction;
namespace cr = construction_reports;

// The counts below spread evenly over the projects: each gets 50 material issues, 50 direct costs,
// 100 allocation shares and 250 partner vouchers.
constexpr int PROJECTS = 200;
constexpr int MATERIALS = 20;
constexpr int ISSUES = 10000;        // one material entry each
constexpr int DIRECT_COSTS = 10000;  // one entry each
constexpr int ALLOCATIONS = 2500;    // eight entries each
constexpr int SHARES = 8;
constexpr int PARTNER_VOUCHERS = 50000;  // two partner lines each

// Members are destroyed in reverse order, so the connection closes before the temporary folder
// that holds its file is removed. Swapping the two would remove the folder under an open database.
struct ProjectBooks {
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;
};

// Spreads `count` postings in date order over 360 days from 2 January, the day after the opening
// stock. For i below `count` the offset is at most 359, so the latest date is 27 December; i =
// 5000 of 10000 gives offset 180, 1 July.
QString day_of(int i, int count) {
    return QDate(bench_support::COMPANY_YEAR, 1, 2).addDays(i * 360 / count).toString(QStringLiteral("yyyy-MM-dd"));
}

// Generates the projects' year once per run.
void generate_project_books(db::Connection& conn) {
    session::SystemScope system;
    db::Tx tx(conn);
    std::vector<qint64> materials, partners, projects;
    for (int m = 0; m < MATERIALS; ++m) {
        db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES (?, ?, 'kg', '152')",
                 {QStringLiteral("VT%1").arg(m, 2, 10, QChar('0')), QStringLiteral("Vật tư %1").arg(m)});
        materials.push_back(db::last_insert_id(conn));
        // One import per material, dated 1 January, covers the whole year: each material is issued
        // 500 times, at most 7 at a time, so no more than 3,500 of the 1,000,000 brought in.
        inventory::record_import(conn, materials.back(), QStringLiteral("%1-01-01").arg(bench_support::COMPANY_YEAR),
                                 1e6, 10000 + m * 500, "331", QStringLiteral("PNK-VT%1").arg(m), "Nhập vật tư");
    }
    for (int p = 0; p < PROJECTS; ++p) {
        // Partners 3, 7, 11 and so on are suppliers, 50 of the 200. The voucher loop below repeats
        // this test and must agree with it, or sales would be posted to suppliers.
        const bool supplier = p % 4 == 3;
        db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES (?, ?, ?)",
                 {QStringLiteral("DT%1").arg(p, 3, 10, QChar('0')), QStringLiteral("Đối tác %1").arg(p),
                  supplier ? QStringLiteral("supplier") : QStringLiteral("customer")});
        partners.push_back(db::last_insert_id(conn));
        const QString code = QStringLiteral("CT%1").arg(p, 3, 10, QChar('0'));
        ct::create_project(conn, code, QStringLiteral("Công trình %1").arg(p), partners.back(),
                           QStringLiteral("%1-01-01").arg(bench_support::COMPANY_YEAR), 1e9 + p * 1e6);
        projects.push_back(
            db::scalar(conn, "SELECT id FROM construction_projects WHERE code = ?", {code}).toLongLong());
    }
    // MATERIALS divides PROJECTS, so a project keeps drawing the same material: project 25 is
    // reached by i = 25, 225, 425 and takes material 5 each time. Its issues differ in quantity
    // and date, not in item.
    for (int i = 0; i < ISSUES; ++i)
        ct::issue_material_to_project(conn, projects[i % PROJECTS], materials[i % MATERIALS], 1 + i % 7,
                                      day_of(i, ISSUES), QStringLiteral("PX%1").arg(i), "Xuất vật tư");
    const QString sources[] = {QStringLiteral("direct_material"), QStringLiteral("direct_alloc"),
                               QStringLiteral("other")};
    // 7 shares no factor with 200, so stepping by 7 still visits each project once in 200 entries.
    // A project's next entry comes 200 later, which is not a multiple of 3, so its costs rotate
    // through the three sources.
    for (int i = 0; i < DIRECT_COSTS; ++i)
        ct::add_other_cost(conn, projects[(i * 7) % PROJECTS], day_of(i, DIRECT_COSTS), 100000 + i % 1000 * 1000, "331",
                           QStringLiteral("CP%1").arg(i), "Chi phí", sources[i % 3]);
    for (int i = 0; i < ALLOCATIONS; ++i) {
        std::vector<ct::Allocation> shares;
        // Allocation i covers eight neighbouring projects: i = 3 takes projects 24 to 31, and i =
        // 25 starts again at 0. Shares run from 50,000 to 120,000, 680,000 in all. As 25 is odd, a
        // block of projects meets both methods in turn.
        for (int k = 0; k < SHARES; ++k) shares.push_back({projects[(i * SHARES + k) % PROJECTS], 50000.0 + k * 10000});
        ct::allocate_cost(conn, shares, day_of(i, ALLOCATIONS), "334", QStringLiteral("PB%1").arg(i), "Phân bổ",
                          i % 2 ? QStringLiteral("ratio") : QStringLiteral("coefficient"));
    }
    for (int i = 0; i < PARTNER_VOUCHERS; ++i) {
        const int p = i % PROJECTS;
        const bool supplier = p % 4 == 3;
        // Both lines touch the partner's account, 331 for a supplier and 131 for a customer, which
        // gives two partner lines per voucher. About a third of a customer's vouchers set 131
        // against 112 and 111, the rest against 511 and 3331. The voucher type passed below
        // repeats the same tests and must change with them.
        std::vector<voucher_approval::PostingLine> lines;
        if (supplier)
            lines = {{"154", "331", 2000000.0 + i % 100}, {"1331", "331", 200000}};
        else if (i % 3 == 0)
            lines = {{"112", "131", 1500000.0 + i % 100}, {"111", "131", 100000}};
        else
            lines = {{"131", "511", 3000000.0 + i % 100}, {"131", "3331", 300000}};
        voucher_approval::_post_directly(conn, supplier ? "PNK" : (i % 3 == 0 ? "PT" : "HDBH"),
                                         QStringLiteral("DT%1").arg(i), day_of(i, PARTNER_VOUCHERS), "Công nợ",
                                         partners[static_cast<size_t>(p)], lines, QStringLiteral("admin"));
    }
    tx.commit();
}

// Generates the books on the first call and returns the same connection afterwards, so whichever
// case runs first waits for the generation, before its timed loop. The static object keeps the
// folder until the program ends.
db::Connection& project_books() {
    static std::unique_ptr<ProjectBooks> books;
    if (books) return *books->conn;
    books = std::make_unique<ProjectBooks>();
    books->conn = bench_support::new_database(books->dir.path(), QStringLiteral("projects.db"));
    QElapsedTimer clock;
    clock.start();
    generate_project_books(*books->conn);
    std::fprintf(stderr, "project books generated in %.1f s\n", clock.elapsed() / 1000.0);
    return *books->conn;
}

// `read` is a plain function pointer; the lambdas below convert to it because they capture
// nothing. The books are fetched before PeakMemory is made, so generating them does not count in
// the peak.
void BM_ConstructionRead(benchmark::State& state, size_t (*read)(db::Connection&)) {
    db::Connection& conn = project_books();
    bench_support::PeakMemory peak(state);
    size_t rows = 0;
    for (auto _ : state) rows = read(conn);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK_CAPTURE(
    BM_ConstructionRead, cost_breakdown_by_source,
    [](db::Connection& c) {
        return cr::cost_breakdown_by_source(c, bench_support::year_start(), bench_support::year_end()).size();
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(
    BM_ConstructionRead, project_ap_ar_summary,
    [](db::Connection& c) {
        return cr::project_ap_ar_summary(c, bench_support::year_start(), bench_support::year_end()).size();
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(
    BM_ConstructionRead, cost_detail_by_account,
    [](db::Connection& c) {
        return cr::cost_detail_by_account(c, bench_support::year_start(), bench_support::year_end()).size();
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The host as the menu opens it: built offscreen and given the year (timed);
// then each page shown once until its load is in, its time printed.
void BM_ConstructionHostOpen(benchmark::State& state) {
    db::Connection& conn = project_books();
    bench_support::PeakMemory peak(state);
    bool printed = false;
    for (auto _ : state) {
        auto host = std::make_unique<ui::ConstructionReportsTab>(conn);
        host->set_fiscal_year(bench_support::COMPANY_YEAR);
        host->show();
        // Handles the events queued by show() while the clock still runs, so that they count in
        // the opening time.
        QApplication::processEvents();
        state.PauseTiming();
        for (size_t i = 0; i < host->sub_widgets.size(); ++i) {
            QElapsedTimer clock;
            clock.start();
            host->sub_tabs->setCurrentIndex(static_cast<int>(i));
            QApplication::processEvents();
            // Only a ReportFrame has a load to wait for; for another kind of page the cast gives
            // null and the printed time covers the switch and its events alone.
            if (auto* page = dynamic_cast<ui::ReportFrame*>(host->sub_widgets[i])) page->finish_load();
            if (!printed)
                std::fprintf(stderr, "  %-50s %6lld ms\n", qPrintable(host->sub_tabs->tabText(static_cast<int>(i))),
                             static_cast<long long>(clock.elapsed()));
        }
        printed = true;
        // The host is destroyed and pending events are handled while the clock is paused, so
        // closing does not count as opening.
        host.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
// Left to itself, the library picks the iteration count from the timed part, which leaves out the
// tour of the pages; a fixed three bounds that untimed work.
BENCHMARK(BM_ConstructionHostOpen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The construction section and the project catalogue on these books, as the
// screen walk opens them (bench/screen_walk.h): built, opened, and each page
// shown in turn, every step's GUI wait printed.
void BM_ConstructionScreens(benchmark::State& state) {
    db::Connection& conn = project_books();
    bench_support::PeakMemory peak(state);
    for (auto _ : state) {
        bench_support::Walk walk(conn);
        walk.walk(QStringLiteral("Kế toán công trình"), true,
                  [&] { return ui::screens::construction(conn, QStringLiteral("Kế toán công trình")); });
        walk.walk(QStringLiteral("Danh mục công trình"), false,
                  [&] { return ui::screens::projects(conn, QStringLiteral("Danh mục công trình")); });
        walk.report(state);
    }
}
BENCHMARK(BM_ConstructionScreens)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
