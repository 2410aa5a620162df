#pragma once
// The start-up's bringing of the data file to the present schema
// (db::init_db) off the GUI thread, with a window saying what is done and how
// far while a long step runs (the one-time work over every journal line of a
// file of an earlier version). A start with nothing long to do shows nothing.

#include "core/db.h"
#include "core/db_seeds.h"
#include "ui/widgets/work_progress.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace ui {

// Runs db::init_db on a thread of its own, on its own connection, while the
// GUI thread goes on painting (run_with_progress); returns when it has ended,
// and throws what it threw. The first report of a long step opens the window
// (what is done, a bar, the count), which follows each later report and
// closes at the end.
// `on_shown`, when given, is called on the GUI thread with the window after
// each report it has shown. What init_db says the user must know (the
// triggers, views and indexes it made again) is shown as a warning once the
// work has ended.
void init_db_with_progress(const std::function<void(QWidget& window)>& on_shown = {});

// The answer of `ask` (a dialog of the first administrator), asked on the
// GUI thread whichever thread wants it; the thread asking waits.
std::optional<db::InitialAdmin> ask_on_gui_thread(const db::InitialAdminProvider& ask);

}  // namespace ui
