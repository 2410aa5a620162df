// The branch exchange file of a month of the generated company: its export,
// and its import into a new database holding the same partners.
#include "admin/branch_transfer.h"
#include "bench_company.h"
#include "catalogs/partners.h"
#include "core/export_files.h"
#include "core/session.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

// Written out rather than taken from COMPANY_YEAR, so the two dates have to move with it; in any
// other year the export would find no generated vouchers.
const QString MONTH_FROM = QStringLiteral("2025-03-01");
const QString MONTH_TO = QStringLiteral("2025-03-31");

// The export goes to memory and no file is written, so the disk plays no part in the time.
void BM_BranchExportOfAMonth(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    bench_support::PeakMemory peak(state);
    int vouchers = 0;
    qsizetype bytes = 0;
    for (auto _ : state) {
        const branch_transfer::ExportedFile file = branch_transfer::export_document(conn, MONTH_FROM, MONTH_TO);
        vouchers = file.count;
        bytes = file.bytes.size();
        benchmark::DoNotOptimize(file.bytes.data());
    }
    state.counters["vouchers"] = vouchers;
    // In units of 1,048,576 bytes: a file of 3,145,728 bytes shows as 3.
    state.counters["file_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_BranchExportOfAMonth)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BranchImportOfAMonthIntoANewDatabase(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("thang_3.json"));
    // Exported once, before the loop; every round imports this same file.
    export_files::save_bytes(path, branch_transfer::export_document(conn, MONTH_FROM, MONTH_TO).bytes);
    // Also read once, as the partners to be put into each new database.
    const std::vector<db::Row> partner_rows =
        db::query(conn, QStringLiteral("SELECT code, name, partner_type FROM partners"));
    session::SystemScope administrator;
    bench_support::PeakMemory peak(state);
    int round = 0, imported = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round gets a database of its own, chi_nhanh_1.db, chi_nhanh_2.db and so on, so an
        // import never meets the vouchers of the round before.
        auto target = bench_support::new_database(dir.path(), QStringLiteral("chi_nhanh_%1.db").arg(++round));
        {
            db::Tx tx(*target);
            // The partners go in before the import, under the codes they have in the company whose
            // vouchers refer to them, and while the clock is stopped.
            for (const db::Row& p : partner_rows)
                partners::insert_partner(*target, {p.text(QStringLiteral("code")), p.text(QStringLiteral("name")),
                                                   p.text(QStringLiteral("partner_type")), std::nullopt, QString(),
                                                   std::nullopt, std::nullopt, std::nullopt});
            tx.commit();
        }
        state.ResumeTiming();
        const branch_transfer::BranchImportResult result = branch_transfer::import_vouchers(*target, path);
        imported = result.imported;
        // A refused voucher makes the run an error, so that the time of a partial import is not
        // taken for that of the whole month.
        if (!result.errors.empty()) state.SkipWithError("vouchers refused");
    }
    state.counters["vouchers"] = imported;
}
BENCHMARK(BM_BranchImportOfAMonthIntoANewDatabase)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
