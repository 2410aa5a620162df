/*
 * Looks for a newer version by two routes that end in the same dialog. The start-up route reads
 * the settings through the connection, hands copies to a worker thread and gets one result back by
 * a queued signal, whose handler does the database writes. The menu route makes the request inside
 * the call and reports every outcome. A window that started the worker passes it to
 * stop_background_check when it ends.
 */
#include "ui/admin/update_notifier.h"

#include "core/errors.h"
#include "ui/widgets/file_opener.h"
#include "ui/widgets/prompts.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace ui {

namespace {

const QString CHECK_TITLE = QStringLiteral("Kiểm tra bản cập nhật");

// How long the window's end waits for a worker whose network wait was ended.
constexpr unsigned long STOP_WAIT_MS = 2000;

}  // namespace

// All that run needs is copied into const members before the thread starts, so it shares no
// changing data with the GUI.
UpdateCheckWorker::UpdateCheckWorker(const QString& site, const QString& install_id, bool send_ping, QObject* parent)
    : QThread(parent), site(site), install_id(install_id), send_ping(send_ping) {}

void UpdateCheckWorker::run() { emit finished_check(update_check::run_background_check(site, install_id, send_ping)); }

UpdateCheckWorker* start_background_check(db::Connection& conn, QWidget* window) {
    if (!update_check::is_enabled(conn)) return nullptr;
    const QString install_id = update_check::get_install_id(conn);
    const bool send_ping = update_check::ping_due(conn);
    // The window is the worker's parent and also the context of the connection below, so the
    // handler stops with the window. The handler holds `conn` by reference, so the connection must
    // outlive it.
    auto* worker = new UpdateCheckWorker(update_check::site(conn), install_id, send_ping, window);
    // The window lives in the GUI thread: the result is queued to it.
    QObject::connect(worker, &UpdateCheckWorker::finished_check, window,
                     [&conn, window](const update_check::UpdateCheckResult& result) {
                         // Recorded before the version is looked at, so a sent ping counts even
                         // when the check brought no version.
                         if (result.ping_sent) update_check::mark_pinged(conn);
                         if (!result.info || !result.info->has_update) return;
                         if (update_check::already_notified(conn, result.info->version)) return;
                         // Recorded before the dialog opens, so choosing "Để sau" still keeps this
                         // version from being announced at the next start.
                         update_check::mark_notified(conn, result.info->version);
                         show_update_dialog(window, *result.info);
                     });
    worker->start();
    return worker;
}

void stop_background_check(UpdateCheckWorker* worker) {
    if (!worker) return;
    // Disconnected before the wait, so a result emitted meanwhile is not passed to the closing
    // window.
    QObject::disconnect(worker, &UpdateCheckWorker::finished_check, nullptr, nullptr);
    if (!worker->isRunning()) return;
    // Ends the network wait's event loop in the worker's thread.
    worker->exit();
    if (worker->wait(STOP_WAIT_MS)) return;
    // As a child of the window, the thread would be deleted with it, and destroying a running
    // QThread aborts the program. Without a parent it lives on until `finished` deletes it.
    worker->setParent(nullptr);
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
}

void manual_check(db::Connection& conn, QWidget* window) {
    update_check::VersionInfo info;
    try {
        info = update_check::check_latest(update_check::site(conn));
    } catch (const std::exception& e) {
        prompts().warning(window, CHECK_TITLE,
                          QStringLiteral("Không kiểm tra được bản mới (máy chưa có mạng hoặc máy chủ bận).\n\n"
                                         "Chi tiết: ") +
                              error_text(e));
        return;
    }
    // already_notified is not asked here, so a version announced at start-up is shown again on
    // request.
    if (info.has_update) {
        show_update_dialog(window, info);
        return;
    }
    prompts().information(window, CHECK_TITLE,
                          QStringLiteral("Bạn đang dùng phiên bản mới nhất (") + info.current + QStringLiteral(")."));
}

void show_update_dialog(QWidget* parent, const update_check::VersionInfo& info) {
    ChoiceBox box;
    box.title = QStringLiteral("Có bản cập nhật mới");
    box.text = QStringLiteral("PALVERO đã có phiên bản ") + info.version + QStringLiteral(" (bạn đang dùng ") +
               info.current + QStringLiteral(").");
    QString secondary;
    if (!info.date.isEmpty()) secondary = QStringLiteral("Ngày phát hành: ") + info.date;
    if (!info.notes.isEmpty()) secondary += (secondary.isEmpty() ? QString() : QStringLiteral("\n\n")) + info.notes;
    secondary +=
        (secondary.isEmpty() ? QString() : QStringLiteral("\n\n")) +
        QStringLiteral("Dữ liệu của bạn được giữ nguyên khi cập nhật (phần mềm tự sao lưu trước khi nâng cấp).");
    box.informative = secondary;
    box.information_icon = true;
    box.buttons = {{QStringLiteral("Tải bản mới"), ChoiceRole::yes}, {QStringLiteral("Để sau"), ChoiceRole::no}};
    box.default_index = 0;
    // 0 is the position of "Tải bản mới" in box.buttons; reordering the buttons means changing
    // this test and default_index too.
    if (prompts().choose(parent, box) != 0) return;
    // Nothing downloaded is run: the page opens in the browser, and only an
    // https page at that.
    const QUrl link(info.link);
    if (link.isValid() && link.scheme() == QLatin1String("https")) file_opener().open(info.link);
}

}  // namespace ui
