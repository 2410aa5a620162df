#pragma once
// The benchmark company: a year of posted vouchers, generated once through
// the posting entry point and kept on disk between runs, so that every case
// measures reading or writing on the same books.
//
// Each voucher has two journal lines, so the default 500,000 vouchers make
// 1,000,000 lines. PALVERO_BENCH_VOUCHERS chooses another size,
// PALVERO_BENCH_DIR the folder that keeps the databases (default:
// "bench-data" beside the benchmark program). PALVERO_BENCH_YEARS=5 opens
// the same company with four earlier years of the same size before it
// (built once from the one-year file and kept beside it).

#include "core/db.h"

#include <QString>

#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace bench_support {

// The year the generated vouchers fall in.
inline constexpr int COMPANY_YEAR = 2025;
inline constexpr int DEFAULT_VOUCHERS = 500000;

// The number of vouchers chosen through PALVERO_BENCH_VOUCHERS.
int chosen_voucher_count();

// The number of years chosen through PALVERO_BENCH_YEARS (1 without it).
int chosen_years();

// The open connection to the kept company of `vouchers` vouchers (the chosen
// size by default), generated on first use and kept for the whole run. The
// generator sets no automatic backup: one found in a kept file (left by a
// run before cases restored their settings) is removed when it is opened.
db::Connection& company(int vouchers = 0);

// A case that changes settings of the kept company holds one of these: it
// notes every settings row when made and puts them all back as they were
// (rows added by the case removed) when it ends, so that the next run finds
// the company as generated.
class KeptSettings {
public:
    explicit KeptSettings(db::Connection& conn);
    ~KeptSettings();
    KeptSettings(const KeptSettings&) = delete;
    KeptSettings& operator=(const KeptSettings&) = delete;

private:
    db::Connection& conn_;
    std::vector<std::pair<QString, QVariant>> rows_;
};

// A new database named `file_name` in the folder `dir` (a temporary folder
// of a case that builds books of its own), made by init_db and opened.
std::unique_ptr<db::Connection> new_database(const QString& dir, const QString& file_name);

// The database `file_name` kept in the folder of the kept companies: opened
// (and brought to the present schema) when it is there; else made by
// init_db, filled by `build` and kept under that name once `build` is done
// (an interrupted build leaves only a ".partial" file, made anew next time).
// A case's own books that take long to build are kept so, named by their
// generator's version.
std::unique_ptr<db::Connection> kept_database(const QString& file_name,
                                              const std::function<void(db::Connection&)>& build);

// "2025-01-01" and "2025-12-31".
QString year_start();
QString year_end();

// The id of a customer that has vouchers all through the year.
qint64 busy_customer_id(db::Connection& conn);

// Posts `count` generated vouchers through submit_or_post, numbered from
// `first_index`, each in its own posting (the caller may hold an outer Tx).
void post_generated_vouchers(db::Connection& conn, int first_index, int count, int year_size);

// Peak memory: forget the peak so far, then read the peak since.
void reset_peak_memory();
double peak_memory_mb();

// Forgets the peak before a case's timed loop; adds "peak_MB" afterwards.
class PeakMemory {
public:
    explicit PeakMemory(benchmark::State& state) : state_(state) { reset_peak_memory(); }
    ~PeakMemory() { state_.counters["peak_MB"] = peak_memory_mb(); }

private:
    benchmark::State& state_;
};

}  // namespace bench_support
