#pragma once
// Long work on the data (bringing a file to the present schema, the copy of
// the data file before an upgrade, the preparation of a backup to restore)
// run off the GUI thread, with a window saying what is done and how far. The
// GUI thread goes on painting (user input excluded) while the work runs on a
// thread of its own; the window opens at the first report of the work, so
// that work with nothing long to do shows nothing. It is modal to the whole
// program and does not close: no other window of the program can be closed
// by the user while it shows.

#include "core/db.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace ui {

inline const QString START_UP_WORK_TITLE = QStringLiteral("Đang chuẩn bị dữ liệu");
// %1 done, %2 of all, %3 the unit: "12.000 / 1.000.000 dòng bút toán".
inline const QString START_UP_WORK_COUNT = QStringLiteral("%1 / %2 %3");

// Runs `work` on a thread of its own, handing it the report it tells how far
// it is; returns when it has ended and throws what it threw. The first report
// opens the window (what is done, a bar, the count), which follows each later
// report and closes at the end. `on_shown`, when given, is called on the GUI
// thread with the window after each report it has shown. A dialog the work
// asks for on the GUI thread (on_gui_thread) takes input as usual.
void run_with_progress(const std::function<void(const db::ProgressReport& report)>& work,
                       const std::function<void(QWidget& window)>& on_shown = {});

// Runs `ask` (a dialog, say) on the GUI thread whichever thread calls it;
// the thread calling waits for it to end.
void on_gui_thread(const std::function<void()>& ask);

}  // namespace ui
