/*
 * Answers with a fixed moment while one is set, else the system clock, under one mutex.
 */
#include "core/app_clock.h"

#include <QMutex>

namespace app_clock {
namespace {
QMutex mutex;
std::optional<QDateTime> fixed;
}  // namespace

QDateTime now() {
    QMutexLocker lock(&mutex);
    return fixed ? *fixed : QDateTime::currentDateTime();
}

// Takes no lock itself: now() does, and the mutex is not recursive.
QDate today() { return now().date(); }

void set_now(const QDateTime& at) {
    QMutexLocker lock(&mutex);
    fixed = at;
}

void set_today(const QDate& day) { set_now(QDateTime(day, QTime(9, 0))); }

void reset() {
    QMutexLocker lock(&mutex);
    fixed.reset();
}

}  // namespace app_clock
