#pragma once
// Telling the user of a newer version: the check at start-up, on a worker
// thread, and the check asked for from the "Hệ thống" menu, on the GUI
// thread. The network work and the settings are the update-check unit's.

#include "admin/update_check.h"
#include "core/db.h"

#include <QThread>

class QWidget;

namespace ui {

// The start-up check's thread: the ping when due, then the version check,
// one result emitted. It holds no connection and touches no widget.
class UpdateCheckWorker : public QThread {
    Q_OBJECT
public:
    UpdateCheckWorker(const QString& site, const QString& install_id, bool send_ping, QObject* parent = nullptr);

    const QString site;
    const QString install_id;
    const bool send_ping;

signals:
    void finished_check(const update_check::UpdateCheckResult& result);

protected:
    void run() override;
};

// When the automatic check is on, starts the worker, owned by `window`, and
// returns it; nothing (and nothing read or written) when it is off. The
// result is handled on the GUI thread: an answered ping is recorded, and a
// newer version not announced before is recorded, then shown.
UpdateCheckWorker* start_background_check(db::Connection& conn, QWidget* window);
// For the window's end: the worker's result is no longer handled and its
// network wait is ended; a thread that still does not stop is left to end
// on its own rather than destroyed running.
void stop_background_check(UpdateCheckWorker* worker);

// Checks at once and always reports: the new-version box, "the newest", or
// a warning with the failure. Records nothing.
void manual_check(db::Connection& conn, QWidget* window);

// The new-version box; "Tải bản mới" opens the record's link, an https page.
void show_update_dialog(QWidget* parent, const update_check::VersionInfo& info);

}  // namespace ui
