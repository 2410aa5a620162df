#pragma once
// The one source of "today" and "now". Tests fix it with set_today/set_now.

#include <QDate>
#include <QDateTime>
#include <optional>

namespace app_clock {

QDate today();
QDateTime now();
// Fixes the clock at one moment (tests); reset() returns to the system clock.
void set_now(const QDateTime& at);
void set_today(const QDate& day);
void reset();

}  // namespace app_clock
