// Every screen of the screen factory on the kept company, as the user meets
// it: the sidebar sections built as the main window builds them at login
// (their first reads waiting for the show) and then opened, the menu screens
// opened as their dialogs open them (the report hosts given the stored
// year), and every page of each shown in turn. After each step the walk
// waits for the loads it started (every report loader under the screen at
// rest) and prints the wall time to loaded, the GUI thread's longest wait (a
// timer ticking every 5 ms on the GUI thread: the longest gap between two
// ticks) and the process's resident memory.
//
// PALVERO_BENCH_SCREENS narrows the walk to the screens whose title holds
// one of its texts (separated by "|"), to measure a few again.
#include "bench_company.h"

#include "core/app_clock.h"
#include "core/simple_dictionaries.h"
#include "ui/reports/report_loader.h"
#include "ui/shell/screen_factory.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/screen_protocol.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The sizes a screen gets: a section beside the sidebar of a 1366×768
// window, a menu screen in its dialog.
const QSize SECTION_SIZE(1366 - 250, 768 - 130);
const QSize DIALOG_SIZE(950, 650);
// A load that has not ended by then is reported as such.
constexpr qint64 LOAD_LIMIT_MS = 180000;

double resident_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// The GUI thread's longest wait: a precise timer ticks every 5 ms, and each
// tick notes the gap since the one before.
class GuiWaitMeter {
public:
    GuiWaitMeter() {
        ticks_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticks_, &QTimer::timeout, [this] { tick(); });
        ticks_.start(5);
        since_tick_.start();
    }
    // Forgets the longest gap so far; the next gap counts from now.
    void restart() {
        longest_ = 0;
        since_tick_.restart();
    }
    // The longest gap since restart(), the one under way included.
    double longest_ms() const { return static_cast<double>(std::max(longest_, since_tick_.nsecsElapsed())) / 1e6; }

private:
    void tick() {
        longest_ = std::max(longest_, since_tick_.nsecsElapsed());
        since_tick_.restart();
    }

    QTimer ticks_;
    QElapsedTimer since_tick_;
    qint64 longest_ = 0;
};

// The report loaders under `root`, found once per step: looking for them at
// every turn of the events would be work of the GUI thread's own.
std::vector<QPointer<ui::ReportLoader>> loaders_under(const QWidget* root) {
    std::vector<QPointer<ui::ReportLoader>> found;
    for (ui::ReportLoader* loader : root->findChildren<ui::ReportLoader*>()) found.emplace_back(loader);
    return found;
}

bool loading(const std::vector<QPointer<ui::ReportLoader>>& loaders) {
    return std::any_of(loaders.begin(), loaders.end(),
                       [](const QPointer<ui::ReportLoader>& l) { return l && l->running(); });
}

struct Step {
    QString screen;
    QString page;  // empty: the screen itself
    QString what;  // "build", "open", "page"
    double wall_ms = 0;
    double longest_wait_ms = 0;
    double resident_mb = 0;
    bool timed_out = false;
};

class Walk {
public:
    explicit Walk(db::Connection& conn) : conn(conn) {}

    // Runs `act` (a build, a show, a page chosen), then the GUI thread's
    // events until every load under `*root` has ended.
    Step measure(const QString& screen, const QString& page, const QString& what, QWidget** root,
                 const std::function<void()>& act) {
        QApplication::processEvents();
        meter.restart();
        QElapsedTimer clock;
        clock.start();
        act();
        Step step{screen, page, what};
        // At least one turn of the events, for loads started by queued calls.
        QApplication::processEvents();
        const auto loaders = *root ? loaders_under(*root) : std::vector<QPointer<ui::ReportLoader>>();
        while (loading(loaders)) {
            if (clock.elapsed() > LOAD_LIMIT_MS) {
                step.timed_out = true;
                break;
            }
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        step.wall_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        step.longest_wait_ms = meter.longest_ms();
        step.resident_mb = resident_mb();
        print(step);
        steps.push_back(step);
        return step;
    }

    // Shows each page of `tabs` in turn, then the pages of the page lists
    // inside each page.
    void walk_pages(const QString& screen, QWidget** root, ui::WrapTabWidget* tabs, const QString& prefix) {
        const int shown = tabs->currentIndex();  // shown with the screen or its page
        for (int i = 0; i < tabs->count(); ++i) {
            const QString title = prefix + tabs->tabText(i);
            if (i != shown)
                measure(screen, title, QStringLiteral("page"), root, [tabs, i] { tabs->setCurrentIndex(i); });
            QWidget* page = tabs->widget(i);
            for (ui::WrapTabWidget* inner : page->findChildren<ui::WrapTabWidget*>()) {
                if (nearest_page_list(inner) == tabs) walk_pages(screen, root, inner, title + QStringLiteral(" / "));
            }
        }
    }

    // A screen opened and walked; `section` screens are built inside a
    // scope first (their first reads wait for the show) and opened after.
    void walk(const QString& title, bool section, const std::function<QWidget*()>& make) {
        if (!chosen(title)) return;
        QWidget* screen = nullptr;
        if (section) {
            measure(title, {}, QStringLiteral("build"), &screen, [&] {
                ui::LoadWhenShownScope when_shown;
                screen = make();
            });
            screen->resize(SECTION_SIZE);
            measure(title, {}, QStringLiteral("open"), &screen, [&] { screen->show(); });
        } else {
            measure(title, {}, QStringLiteral("open"), &screen, [&] {
                screen = make();
                screen->resize(DIALOG_SIZE);
                screen->show();
            });
        }
        if (ui::WrapTabWidget* tabs = top_page_list(screen)) walk_pages(title, &screen, tabs, {});
        delete screen;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }

    // Opened as the menus open a report host: given the stored year first.
    void walk_host(const QString& title, const std::function<QWidget*()>& make) {
        walk(title, false, [&] {
            QWidget* screen = make();
            ui::give_fiscal_year(screen, db::get_fiscal_year(conn));
            return screen;
        });
    }

    db::Connection& conn;
    GuiWaitMeter meter;
    std::vector<Step> steps;

private:
    static bool chosen(const QString& title) {
        const QString filter = qEnvironmentVariable("PALVERO_BENCH_SCREENS");
        if (filter.isEmpty()) return true;
        const QStringList parts = filter.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        return std::any_of(parts.begin(), parts.end(), [&](const QString& p) { return title.contains(p); });
    }

    static ui::WrapTabWidget* nearest_page_list(const QWidget* widget) {
        for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
            if (auto* tabs = qobject_cast<ui::WrapTabWidget*>(up)) return tabs;
        return nullptr;
    }

    // The screen's own page list: the one it names, else the outermost.
    static ui::WrapTabWidget* top_page_list(QWidget* screen) {
        if (ui::WrapTabWidget* tabs = ui::sub_tabs_of(screen)) return tabs;
        for (ui::WrapTabWidget* tabs : screen->findChildren<ui::WrapTabWidget*>())
            if (!nearest_page_list(tabs)) return tabs;
        return nullptr;
    }

    static void print(const Step& step) {
        const QString name = step.page.isEmpty() ? step.screen : QStringLiteral("    ") + step.page;
        std::fprintf(stderr, "%-5s %-70s %9.0f ms %7.0f ms %6.0f MB%s\n", step.what.toUtf8().constData(),
                     name.left(70).toUtf8().constData(), step.wall_ms, step.longest_wait_ms, step.resident_mb,
                     step.timed_out ? "  (load not ended)" : "");
    }
};

// Every screen of the factory and every page of it, once.
void BM_ScreenWalk(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    // A day of the company's year: the screens' own periods (this month,
    // this year) fall on its books.
    app_clock::set_today(QDate(bench_support::COMPANY_YEAR, 12, 31));
    ui::ScriptedPrompts prompts;
    bench_support::KeptSettings kept(conn);
    bench_support::reset_peak_memory();
    const db::Row admin = *db::query_one(conn, "SELECT * FROM users ORDER BY id LIMIT 1");
    namespace s = ui::screens;
    for (auto _ : state) {
        Walk w(conn);
        std::fprintf(stderr, "step  %-70s %12s %10s %9s\n", "screen / page", "to loaded", "GUI wait", "memory");
        using Make = QWidget* (*)(db::Connection&, const QString&);
        const auto make = [&](Make f, const QString& title) { return [&conn, f, title] { return f(conn, title); }; };

        // ---- the sidebar sections
        w.walk(QStringLiteral("Tổng quan"), true,
               [&] { return s::dashboard(conn, true, QStringLiteral("Tổng quan")); });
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
        for (const auto& [title, f] : sections) w.walk(title, true, make(f, title));
        w.walk(QStringLiteral("Quản trị hệ thống"), true,
               [&] { return s::system_admin(conn, admin, QStringLiteral("Quản trị hệ thống")); });

        // ---- the catalogues
        w.walk_host(QStringLiteral("Nhập số dư đầu kỳ"),
                    make(&s::opening_balance, QStringLiteral("Nhập số dư đầu kỳ")));
        const std::vector<std::pair<QString, Make>> catalogues = {
            {QStringLiteral("Danh mục tài khoản"), &s::accounts},  {QStringLiteral("Đối tượng công nợ"), &s::partners},
            {QStringLiteral("Danh mục hàng hóa"), &s::items},      {QStringLiteral("Danh mục kho"), &s::warehouses},
            {QStringLiteral("Danh mục kệ hàng"), &s::shelves},     {QStringLiteral("Danh mục hợp đồng"), &s::contracts},
            {QStringLiteral("Danh mục công trình"), &s::projects}, {QStringLiteral("Định mức sản phẩm"), &s::bom},
        };
        for (const auto& [title, f] : catalogues) w.walk(title, false, make(f, title));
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
        const std::vector<std::pair<QString, BookMake>> books = {
            {QStringLiteral("Điều 6 - Sổ S2a-DNSN"), &s::dnssn6_s2a},
            {QStringLiteral("Điều 6 - Sổ S2b-DNSN"), &s::dnssn6_s2b},
            {QStringLiteral("Điều 6 - Sổ S2c-DNSN"), &s::dnssn6_s2c},
            {QStringLiteral("Điều 6 - Sổ S2d-DNSN"), &s::dnssn6_s2d},
        };
        for (const auto& [title, f] : books)
            w.walk(title, false, [&conn, f = f, title = title] { return f(conn, false, title); });
        w.walk(QStringLiteral("Công cụ tính thuế"), false,
               [] { return s::hkd_tax_calculator(QStringLiteral("Công cụ tính thuế")); });

        // ---- the worst of the walk
        double worst_open = 0, worst_page = 0;
        QString worst_open_at, worst_page_at;
        int over = 0;
        for (const Step& step : w.steps) {
            const bool opening = step.what != QLatin1String("page");
            const double limit = opening ? 250 : 100;
            if (step.longest_wait_ms > limit || step.timed_out) ++over;
            double& worst = opening ? worst_open : worst_page;
            QString& at = opening ? worst_open_at : worst_page_at;
            if (step.longest_wait_ms > worst) {
                worst = step.longest_wait_ms;
                at = step.page.isEmpty() ? step.screen : step.screen + QStringLiteral(" / ") + step.page;
            }
        }
        std::fprintf(stderr, "worst opening wait %.0f ms (%s); worst page wait %.0f ms (%s); %d steps over target\n",
                     worst_open, worst_open_at.toUtf8().constData(), worst_page, worst_page_at.toUtf8().constData(),
                     over);
        state.counters["steps"] = static_cast<double>(w.steps.size());
        state.counters["over_target"] = over;
        state.counters["worst_open_wait_ms"] = worst_open;
        state.counters["worst_page_wait_ms"] = worst_page;
    }
    state.counters["peak_MB"] = bench_support::peak_memory_mb();
    if (!prompts.asked.empty())
        std::fprintf(stderr, "prompts shown: %zu, the last: %s\n", prompts.asked.size(),
                     prompts.asked.back().text.toUtf8().constData());
    app_clock::reset();
}
BENCHMARK(BM_ScreenWalk)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
