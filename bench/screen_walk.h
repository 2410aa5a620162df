#pragma once
// Walking screens as the user meets them, for the screen cases: a screen
// built and opened, then every page of its page lists shown in turn. After
// each step the walk waits for the loads it started (every report loader
// under the screen at rest) and prints the wall time to loaded, the GUI
// thread's longest wait (a timer ticking every 5 ms on the GUI thread: the
// longest gap between two ticks) and the process's resident memory.
//
// PALVERO_BENCH_SCREENS narrows a walk to the screens whose title holds one
// of its texts (separated by "|"), to measure a few again.
#include "core/db.h"
#include "ui/reports/report_loader.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/screen_protocol.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace bench_support {

// The sizes a screen gets: a section beside the sidebar of a 1366×768
// window, a menu screen in its dialog.
inline const QSize SECTION_SIZE(1366 - 250, 768 - 130);
inline const QSize DIALOG_SIZE(950, 650);
// A load that has not ended by then is reported as such.
inline constexpr qint64 LOAD_LIMIT_MS = 180000;

inline double resident_mb() {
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
inline std::vector<QPointer<ui::ReportLoader>> loaders_under(const QWidget* root) {
    std::vector<QPointer<ui::ReportLoader>> found;
    for (ui::ReportLoader* loader : root->findChildren<ui::ReportLoader*>()) found.emplace_back(loader);
    return found;
}

inline bool loading(const std::vector<QPointer<ui::ReportLoader>>& loaders) {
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

    // Prints the worst opening and the worst page, and counts the steps over
    // their targets: opening a screen (building it included) 250 ms of the
    // GUI thread's longest wait, showing a page 100 ms.
    void report(benchmark::State& state) const {
        double worst_open = 0, worst_page = 0;
        QString worst_open_at, worst_page_at;
        int over = 0;
        for (const Step& step : steps) {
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
        state.counters["steps"] = static_cast<double>(steps.size());
        state.counters["over_target"] = over;
        state.counters["worst_open_wait_ms"] = worst_open;
        state.counters["worst_page_wait_ms"] = worst_page;
    }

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

}  // namespace bench_support
