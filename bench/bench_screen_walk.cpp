// Every screen of the screen factory on the kept company, as the user meets
// it (bench/screen_walk.h): the sidebar sections built as the main window
// builds them at login (their first reads waiting for the show) and then
// opened, the menu screens opened as their dialogs open them (the report
// hosts given the stored year), and every page of each shown in turn.
#include "bench_company.h"
#include "screen_walk.h"

#include "core/app_clock.h"
#include "core/session.h"
#include "core/simple_dictionaries.h"
#include "ui/shell/screen_factory.h"
#include "ui/widgets/prompts.h"

#include <cstdio>

namespace {

using bench_support::Walk;

// Every screen of the factory and every page of it, once.
void BM_ScreenWalk(benchmark::State& state) {
    // The walk opens every screen on this one shared connection, so whatever a screen stores while
    // being shown lands in the same books the next screen reads.
    db::Connection& conn = bench_support::company();
    // A day of the company's year: the screens' own periods (this month,
    // this year) fall on its books.
    app_clock::set_today(QDate(bench_support::COMPANY_YEAR, 12, 31));
    // Declared ahead of the walk so that it outlives every screen built below; what the screens
    // ask is collected in `asked`, which is read once the loop is over.
    ui::ScriptedPrompts prompts;
    // Holds the company's own settings for the length of this function, since the books are shared
    // with the other benchmarks.
    bench_support::KeptSettings kept(conn);
    // The peak is restarted before the first query and the first screen, so peak_MB at the end
    // covers the login and the whole walk, but not what an earlier benchmark reached.
    bench_support::reset_peak_memory();
    // The user with the lowest id is taken as the administrator. The result is dereferenced
    // unchecked, so the books must hold at least one user. The row is kept as a value because the
    // administration section further down needs it again.
    const db::Row admin = *db::query_one(conn, "SELECT * FROM users ORDER BY id LIMIT 1");
    // Logged in as the administrator, as the walk opens his screens too.
    session::set_user(admin);
    namespace s = ui::screens;
    // A new Walk for each pass, so the figures reported at its end belong to that pass alone.
    for (auto _ : state) {
        Walk w(conn);
        // The column heads go to stderr with the progress lines, apart from the benchmark's own
        // results on stdout. The title column is 70 wide, the three figures 12, 10 and 9.
        std::fprintf(stderr, "step  %-70s %12s %10s %9s\n", "screen / page", "to loaded", "GUI wait", "memory");
        using Make = QWidget* (*)(db::Connection&, const QString&);
        // Turns a factory function and its title into a callable without arguments, so that the
        // screen is built inside the walk, where it can be timed, and not here. The function and
        // the title are captured by copy: the callable then holds no reference to a loop variable
        // or to a temporary title. Only the connection is captured by reference, and it outlives
        // the loop.
        const auto make = [&](Make f, const QString& title) { return [&conn, f, title] { return f(conn, title); }; };

        // ---- the sidebar sections
        w.walk(QStringLiteral("Tổng quan"), true,
               [&] { return s::dashboard(conn, true, QStringLiteral("Tổng quan")); });
        // Only factories with the plain signature (connection, title) fit this table. The
        // dashboard takes a flag as well and the administration section takes the user's row, so
        // each has a lambda of its own before and after the loop.
        const std::vector<std::pair<QString, Make>> sections = {
            {QStringLiteral("Kế toán tiền mặt, tiền gửi"), &s::cash_bank},
            {QStringLiteral("Kế toán vật tư, hàng hóa"), &s::materials_goods},
            {QStringLiteral("Nhập chứng từ"), &s::voucher},
            {QStringLiteral("Sản xuất - giá thành"), &s::production},
            {QStringLiteral("Kế toán công trình"), &s::construction},
            {QStringLiteral("Tài sản, công cụ, chi phí"), &s::assets},
            {QStringLiteral("Nhân sự, tiền lương"), &s::payroll},
            {QStringLiteral("Kê khai hóa đơn GTGT"), &s::vat},
            {QStringLiteral("Kế toán tổng hợp"), &s::general_ledger},
            {QStringLiteral("Quản lý kho"), &s::warehouse_management},
            {QStringLiteral("Đa tiền tệ"), &s::forex},
            {QStringLiteral("Kết chuyển cuối kỳ"), &s::closing},
            {QStringLiteral("Khóa sổ"), &s::lock},
            {QStringLiteral("Duyệt / Bỏ duyệt chứng từ"), &s::approval},
        };
        // The true marks a sidebar section, built first and opened later; the menu screens below
        // pass false.
        for (const auto& [title, f] : sections) w.walk(title, true, make(f, title));
        w.walk(QStringLiteral("Quản trị hệ thống"), true,
               [&] { return s::system_admin(conn, admin, QStringLiteral("Quản trị hệ thống")); });

        // ---- the catalogues
        w.walk_host(QStringLiteral("Nhập số dư đầu kỳ"),
                    make(&s::opening_balance, QStringLiteral("Nhập số dư đầu kỳ")));
        // From here on the screens are opened as the menu opens them, each built only when its
        // turn comes.
        const std::vector<std::pair<QString, Make>> catalogues = {
            {QStringLiteral("Danh mục tài khoản"), &s::accounts},  {QStringLiteral("Đối tượng công nợ"), &s::partners},
            {QStringLiteral("Danh mục hàng hóa"), &s::items},      {QStringLiteral("Danh mục kho"), &s::warehouses},
            {QStringLiteral("Danh mục kệ hàng"), &s::shelves},     {QStringLiteral("Danh mục hợp đồng"), &s::contracts},
            {QStringLiteral("Danh mục công trình"), &s::projects}, {QStringLiteral("Định mức sản phẩm"), &s::bom},
        };
        for (const auto& [title, f] : catalogues) w.walk(title, false, make(f, title));
        // Driven by the dictionary table itself: an entry added to TABLES is walked with no change
        // here. Table name and title are copied into the callable, as both are locals of one turn
        // of the loop.
        for (const auto& entry : simple_dictionaries::TABLES) {
            const QString table = QString::fromUtf8(entry.table);
            const QString title = QStringLiteral("Danh mục ") + QString::fromUtf8(entry.label);
            w.walk(title, false, [&conn, table, title] { return s::simple_dictionary(conn, table, title); });
        }

        // ---- the report hosts
        const std::vector<std::pair<QString, Make>> hosts = {
            {QStringLiteral("Sổ sách kế toán"), &s::reports},
            {QStringLiteral("Báo cáo công nợ"), &s::debt_reports},
            {QStringLiteral("BC Kế toán vật tư, hàng hoá"), &s::materials_reports},
            {QStringLiteral("BC Kế toán sản xuất - giá thành"), &s::production_reports},
            {QStringLiteral("BC Kế toán tài sản, công cụ, chi phí"), &s::asset_reports},
            {QStringLiteral("Báo cáo thuế"), &s::tax_reports},
            {QStringLiteral("Báo cáo tài chính"), &s::financial_statements},
            {QStringLiteral("BC Quản lý kho"), &s::warehouse_reports},
            {QStringLiteral("BC Kế toán tiền mặt và ngân hàng"), &s::cash_bank_reports},
            {QStringLiteral("BC Kế toán tổng hợp"), &s::general_ledger_reports},
            {QStringLiteral("BC Nhân sự, tiền lương"), &s::payroll_reports},
        };
        // Hosts go through walk_host and not walk, because they must be given the stored year
        // before their pages are shown.
        for (const auto& [title, f] : hosts) w.walk_host(title, make(f, title));
        w.walk_host(QStringLiteral("BC Kế toán công trình"),
                    [&] { return s::construction_reports(conn, false, QStringLiteral("BC Kế toán công trình")); });

        // ---- the system screens
        const std::vector<std::pair<QString, Make>> system = {
            {QStringLiteral("Thông tin đơn vị"), &s::company_info},
            {QStringLiteral("Hóa đơn điện tử Viettel"), &s::viettel_einvoice_settings},
            {QStringLiteral("Quản lý người dùng"), &s::users},
            {QStringLiteral("Sao lưu - Phục hồi"), &s::backup},
            {QStringLiteral("Cập nhật danh mục từ Excel"), &s::import_excel},
            {QStringLiteral("Nhật ký thao tác"), &s::audit_log},
            {QStringLiteral("Kiểm tra dữ liệu"), &s::data_check},
            {QStringLiteral("Truyền/nhận dữ liệu chi nhánh"), &s::branch_transfer},
        };
        for (const auto& [title, f] : system) w.walk(title, false, make(f, title));

        // ---- the household-business and micro-enterprise books
        const std::vector<std::pair<QString, Make>> micro = {
            {QStringLiteral("Điều 5 - Nhóm hàng hóa"), &s::dnssn_groups},
            {QStringLiteral("Điều 5 - Nhập doanh thu"), &s::dnssn_revenue_entry},
            {QStringLiteral("Điều 6 - Nhóm theo % GTGT"), &s::dnssn6_vat_groups},
            {QStringLiteral("Điều 6 - Danh mục vật liệu"), &s::dnssn6_inventory_items},
            {QStringLiteral("Điều 6 - Danh mục tiền"), &s::dnssn6_cash_accounts},
        };
        for (const auto& [title, f] : micro) w.walk(title, false, make(f, title));
        w.walk_host(QStringLiteral("Điều 5 - Sổ S1-DNSN"),
                    make(&s::dnssn_s1_report, QStringLiteral("Điều 5 - Sổ S1-DNSN")));
        using BookMake = QWidget* (*)(db::Connection&, bool, const QString&);
        // These factories take a flag between the connection and the title, so they need a pointer
        // type of their own and cannot go through `make`.
        const std::vector<std::pair<QString, BookMake>> books = {
            {QStringLiteral("Điều 6 - Sổ S2a-DNSN"), &s::dnssn6_s2a},
            {QStringLiteral("Điều 6 - Sổ S2b-DNSN"), &s::dnssn6_s2b},
            {QStringLiteral("Điều 6 - Sổ S2c-DNSN"), &s::dnssn6_s2c},
            {QStringLiteral("Điều 6 - Sổ S2d-DNSN"), &s::dnssn6_s2d},
        };
        // The captures are written out as f = f and title = title because C++17 does not let a
        // lambda capture a structured binding by its bare name.
        for (const auto& [title, f] : books)
            w.walk(title, false, [&conn, f = f, title = title] { return f(conn, false, title); });
        // The one screen here built without a connection, so its callable captures nothing.
        w.walk(QStringLiteral("Công cụ tính thuế"), false,
               [] { return s::hkd_tax_calculator(QStringLiteral("Công cụ tính thuế")); });

        // ---- the worst of the walk
        w.report(state);
    }
    // The whole peak since the restart above, not a difference from a starting value.
    state.counters["peak_MB"] = bench_support::peak_memory_mb();
    // A prompt during the walk would mean a screen stopped to ask the user something. The count
    // and the last text are printed so that it does not pass unnoticed; the check for empty also
    // guards back().
    if (!prompts.asked.empty())
        std::fprintf(stderr, "prompts shown: %zu, the last: %s\n", prompts.asked.size(),
                     prompts.asked.back().text.toUtf8().constData());
    // Undoes the fixed day set at the top, which would otherwise stay in force for the benchmarks
    // that run later in the same process.
    app_clock::reset();
}
// One pass only: a second would meet pages and data already read once. Wall time is used because
// work done off this thread would be missing from its CPU time.
BENCHMARK(BM_ScreenWalk)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
