#pragma once
// The slot guard: runs one user action so that no exception ever escapes a
// Qt slot. A refusal (any AppError: RefusalError, AuthError, ...) becomes a warning box titled `title`
// carrying its message; a failure of the disk or of the data file
// (storage_errors) a critical box titled `title` with its Vietnamese
// translation; anything else a critical box "Lỗi" with the error's text. A
// read the user stopped (read_stop::Stopped) shows nothing. The program goes
// on either way.

#include <QString>

#include <functional>

class QWidget;

namespace ui {

// Returns true when `action` ran to its end.
bool guard(QWidget* parent, const QString& title, const std::function<void()>& action);

}  // namespace ui
