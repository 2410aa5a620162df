// The cash and bank reports over the kept company: each read of the year
// alone, the two hosts as the menu opens them, and each of their pages shown
// once.
#include "bench_company.h"
#include "report_host_open.h"

#include "ledger/account_books.h"
#include "reports/cash_bank_reports.h"
#include "ui/reports/cash_bank_reports_tab.h"
#include "ui/reports/general_ledger_reports_tab.h"

#include <functional>
#include <memory>

namespace {

namespace cbr = cash_bank_reports;
using bench_support::year_end;
using bench_support::year_start;

// One read of the year; returns the rows it gave.
using Read = std::function<qint64(db::Connection&)>;

// The loop shared by all the reads below. Each registration gives it a function, which opens
// nothing itself and returns its row count; the counter shows the count of the last round.
void BM_CashBankRead(benchmark::State& state, const Read& read) {
    db::Connection& conn = bench_support::company();
    bench_support::PeakMemory peak(state);
    qint64 rows = 0;
    for (auto _ : state) rows = read(conn);
    state.counters["rows"] = static_cast<double>(rows);
}

// The list of active accounts is fetched inside the read, so its query is part of the measured
// time. The callback touches each voucher's number so that the row is really used.
qint64 voucher_list(db::Connection& conn) {
    return cbr::voucher_list(conn, year_start(), year_end(), cbr::active_codes(conn, cbr::CASH_BANK_PREFIXES),
                             QString(),
                             [](const cbr::VoucherView& v) { benchmark::DoNotOptimize(v.voucher_no.size()); });
}
// The registrations below call it in two ways: the cash and bank prefixes with idle accounts
// listed, and an empty prefix list, for the whole chart, with idle accounts left out.
qint64 summary(db::Connection& conn, const QStringList& prefixes, cbr::IdleAccounts idle) {
    return static_cast<qint64>(cbr::account_summary(conn, prefixes, year_start(), year_end(), idle).size());
}
// The row count is the number of spans the turnover returns, not the number of lines behind them.
qint64 months(db::Connection& conn, const QString& code) {
    return static_cast<qint64>(cbr::account_turnover_by_month(conn, code, year_start(), year_end()).spans.size());
}
// As months() above, with the spans of the daily cash book.
qint64 days(db::Connection& conn, const QString& code) {
    return static_cast<qint64>(cbr::cash_fund_daily(conn, code, year_start(), year_end()).spans.size());
}
// Receipts and payments come from the same query function over the same accounts; the side alone
// tells the two registrations apart.
qint64 journal(db::Connection& conn, cbr::JournalSide side) {
    return cbr::journal_kind(conn, year_start(), year_end(), cbr::active_codes(conn, cbr::CASH_BANK_PREFIXES), side,
                             [](const cbr::JournalLine& l) { benchmark::DoNotOptimize(l.amount); });
}
// Opening balance first, then the lines of the year for one account. The total mixes debits and
// credits and serves to keep the reads alive, not as a balance.
qint64 detail(db::Connection& conn, const QString& code) {
    double total = account_books::ledger_opening(conn, code, year_start());
    const qint64 lines = account_books::ledger_lines(conn, code, year_start(), year_end(),
                                                     [&](const account_books::LineView& l) { total += l.amount; });
    benchmark::DoNotOptimize(total);
    return lines;
}
// All the cash and bank accounts in one pass: one call for the openings and one for the lines,
// where detail() would need a pair of calls for each account. The callback leaves its first
// argument unused, as the total does not tell the accounts apart.
qint64 several(db::Connection& conn) {
    const QStringList codes = cbr::active_codes(conn, cbr::CASH_BANK_PREFIXES);
    double total = 0;
    for (double opening : account_books::ledger_openings(conn, codes, year_start())) total += opening;
    const qint64 lines = account_books::accounts_lines(
        conn, codes, year_start(), year_end(), [&](int, const account_books::LineView& l) { total += l.amount; });
    benchmark::DoNotOptimize(total);
    return lines;
}

BENCHMARK_CAPTURE(BM_CashBankRead, voucher_list, voucher_list)->Unit(benchmark::kMillisecond)->UseRealTime();
// Of the 20 lines that ten generated vouchers make, 6 touch 1111 and 10 touch 131, so this read
// and the next differ in how many lines they bring back.
BENCHMARK_CAPTURE(BM_CashBankRead, detail_1111, [](db::Connection& c) { return detail(c, "1111"); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CashBankRead, detail_131, [](db::Connection& c) { return detail(c, "131"); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CashBankRead, several_cash_accounts, several)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_CashBankRead, summary_cash_bank,
                  [](db::Connection& c) { return summary(c, cbr::CASH_BANK_PREFIXES, cbr::IdleAccounts::listed); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The empty list stands for no restriction by prefix, so the accounts of sales, purchases and
// expenses are summed as well.
BENCHMARK_CAPTURE(BM_CashBankRead, summary_whole_chart,
                  [](db::Connection& c) { return summary(c, {}, cbr::IdleAccounts::left_out); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CashBankRead, months_1111, [](db::Connection& c) { return months(c, "1111"); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// The account with the most lines in the generated books, as a heavier case beside 1111.
BENCHMARK_CAPTURE(BM_CashBankRead, months_131, [](db::Connection& c) { return months(c, "131"); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CashBankRead, days_1111, [](db::Connection& c) { return days(c, "1111"); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Not a cash account: the daily book is run on 131 for its greater number of lines.
BENCHMARK_CAPTURE(BM_CashBankRead, days_131, [](db::Connection& c) { return days(c, "131"); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CashBankRead, revaluations,
                  [](db::Connection& c) {
                      // The read returns one entry for each row of the summary, and their number
                      // is what the counter shows.
                      return static_cast<qint64>(cbr::fx_revaluation_summary(c, year_start(), year_end()).size());
                  })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CashBankRead, receipts_journal,
                  [](db::Connection& c) { return journal(c, cbr::JournalSide::receipts); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_CashBankRead, payments_journal,
                  [](db::Connection& c) { return journal(c, cbr::JournalSide::payments); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A host as the menu opens it, then each of its pages shown once.
template <class Host>
void BM_ReportHostOpen(benchmark::State& state) {
    // Fixed at 100,000 vouchers, so the hosts open on the same size of company whatever
    // PALVERO_BENCH_VOUCHERS asks of the reads above.
    db::Connection& conn = bench_support::company(100000);
    bench_support::PeakMemory peak(state);
    bench_support::open_report_host<Host>(state, conn, bench_support::COMPANY_YEAR);
}
// Three rounds for each host, since a round opens the host and shows all its pages.
BENCHMARK_TEMPLATE(BM_ReportHostOpen, ui::CashBankReportsTab)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_TEMPLATE(BM_ReportHostOpen, ui::GeneralLedgerReportsTab)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
