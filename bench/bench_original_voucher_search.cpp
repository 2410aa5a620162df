// The search for the original voucher of a void or an adjusting invoice over
// the kept company: the read itself (a text found nowhere reads every
// voucher; one found among the newest ends the read there), and how long the
// window waits while the picker searches as the user types.
#include "bench_company.h"
#include "screen_walk.h"

#include "ledger/general_ledger_extras.h"
#include "ui/ledger/general_ledger_extras_tab.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <memory>

namespace {

// Found in no number, invoice number, partner or date.
const QString NOWHERE = QStringLiteral("không có ở đâu");
// The busy customer's code: its vouchers run to the year's end.
const QString NEWEST = QStringLiteral("KH0001");

void run_find(benchmark::State& state, const QString& text) {
    db::Connection& conn = bench_support::company();
    const int limit = db::get_search_recent_limit(conn);
    size_t found = 0;
    for (auto _ : state) {
        const std::vector<db::Row> rows = general_ledger_extras::find_originals(conn, text, limit);
        found = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["found"] = static_cast<double>(found);
}

// Every voucher of the books read (on the picker's worker).
void BM_FindOriginalsFoundNowhere(benchmark::State& state) { run_find(state, NOWHERE); }
BENCHMARK(BM_FindOriginalsFoundNowhere)->Unit(benchmark::kMillisecond)->UseRealTime();

// A part of a day found on no voucher: every voucher's day is looked at too.
void BM_FindOriginalsDayFoundNowhere(benchmark::State& state) { run_find(state, QStringLiteral("12/2030")); }
BENCHMARK(BM_FindOriginalsDayFoundNowhere)->Unit(benchmark::kMillisecond)->UseRealTime();

// The newest vouchers of one customer: the read ends once the list is full.
void BM_FindOriginalsFoundAmongTheNewest(benchmark::State& state) { run_find(state, NEWEST); }
BENCHMARK(BM_FindOriginalsFoundAmongTheNewest)->Unit(benchmark::kMillisecond)->UseRealTime();

// One key pressed and let go in `widget`, as the keyboard sends it.
void key(QWidget* widget, int code, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

double ms(qint64 nanoseconds) { return static_cast<double>(nanoseconds) / 1e6; }

// "Hóa đơn bổ sung" shown, its list in, while a timer ticks every 5 ms on the
// GUI thread. Each iteration: a text found nowhere searched (Enter); while
// every voucher is read, a text found among the newest typed key by key and
// Enter pressed (the search under way stopped); again the text found nowhere
// and, while it is read, the other typed and left to the pause in typing (its
// search starts from the timer); then the text found nowhere read to its
// end. `search_start_ms`: the longest from an Enter to control back in the
// event loop; `longest_gui_wait_ms`: the longest gap between two ticks
// through it all, the timer's starts and the lists shown included;
// `nowhere_s`: the time to the empty list of the text found nowhere.
void BM_OriginalPickerGuiWait(benchmark::State& state) {
    db::Connection& conn = bench_support::company();
    ui::SupplementInvoiceTab tab(conn);
    tab.resize(1000, 400);
    tab.show();
    ui::OriginalVoucherPicker* picker = tab.picker;
    picker->finish_load();
    QApplication::processEvents();
    const auto searched = [picker] { return picker->searching_label->isHidden(); };
    const auto run_events_until = [](const auto& done) {
        while (!done()) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    const auto run_events_for = [](int milliseconds) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    qint64 search_start = 0;
    const auto press_enter = [&] {
        QElapsedTimer clock;
        clock.start();
        key(picker->search_input, Qt::Key_Return);
        search_start = std::max(search_start, clock.nsecsElapsed());
    };
    const auto enter = [&](const QString& text) {
        picker->search_input->setText(text);
        press_enter();
    };
    const auto type_newest = [&] {
        picker->search_input->clear();
        picker->search_input->setFocus();
        for (const QChar c : NEWEST) key(picker->search_input, Qt::Key_unknown, QString(c));
    };

    double longest_ms = 0;
    double nowhere_s = 0;
    int newest_found = 0;
    for (auto _ : state) {
        bench_support::GuiWaitMeter meter;
        enter(NOWHERE);
        run_events_for(100);
        type_newest();
        press_enter();
        run_events_until(searched);
        newest_found = tab.voucher_combo->count();
        enter(NOWHERE);
        run_events_for(100);
        type_newest();
        run_events_until(searched);
        QElapsedTimer clock;
        clock.start();
        enter(NOWHERE);
        run_events_until(searched);
        nowhere_s = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        longest_ms = std::max(longest_ms, meter.longest_ms());
    }
    state.counters["search_start_ms"] = ms(search_start);
    state.counters["longest_gui_wait_ms"] = longest_ms;
    state.counters["nowhere_s"] = nowhere_s;
    state.counters["newest_found"] = newest_found;
}
BENCHMARK(BM_OriginalPickerGuiWait)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
