#pragma once
// The guarded reload of a voucher list. A screen's public reload hands itself
// and its private reload body to run_reload. The voucher is already
// committed when the list reloads after a save, so a failing reload must not
// leave the user believing it was lost: the error becomes one warning saying
// the voucher is stored and only the list refresh failed, and the caller
// carries on. Nothing is retried, logged or thrown further.

#include <functional>

class QWidget;

namespace ui {

void run_reload(QWidget* widget, const std::function<void()>& reload_body);

}  // namespace ui
