/*
 * Offers backup, restore, the settings of the automatic backup and an export of reconciliation
 * files on one screen. The actions ask for a folder or file through prompts(), call the core
 * modules and report the outcome in a message. Restore is the long path: it prepares a checked
 * copy, asks the user, takes the program's connection through restore_hooks(), saves the present
 * data, puts the copy in place and quits the program. Meanwhile RestoreUnderWay and the shared
 * RestoreState hold back and note requests to close, which are acted on if the restore is undone.
 */
#include "ui/admin/backup_tab.h"

#include "admin/audit_package.h"
#include "core/app_clock.h"
#include "core/backup_restore.h"
#include "core/date_utils.h"
#include "core/errors.h"
#include "core/restore_backup.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/work_progress.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace ui {

// One set of hooks for the whole process, returned by reference so that the program can fill it
// in. Each hook is tested before its call and may stay unset: without take_connection a restore
// ends with a refusal, and without quit the application's own exit is used.
RestoreHooks& restore_hooks() {
    static RestoreHooks hooks;
    return hooks;
}

namespace {

// The restore under way, and whether the program was asked to close
// meanwhile.
struct RestoreState {
    bool under_way = false;
    bool program_close_asked = false;
};
// Shared by the process rather than held by a tab, so that restore_under_way() and
// note_close_during_restore() can reach it without knowing the screen.
RestoreState& restore_state() {
    static RestoreState state;
    return state;
}

// The restore under way for as long as it lives: the screen's window (its
// dialog) does not close meanwhile; a close asked of it is noted.
class RestoreUnderWay : public QObject {
public:
    explicit RestoreUnderWay(QWidget* screen) : window_(screen->window()) {
        // Setting both fields also drops a close request left from an earlier restore, which would
        // otherwise close the window after this one.
        restore_state() = {true, false};
        window_->installEventFilter(this);
    }
    // Covers the ways out that do not call end() themselves. After an explicit end() this second
    // call finds window_ null and only clears the flag again.
    ~RestoreUnderWay() override { end(); }
    // The restore has ended: what is asked to close from now on closes.
    void end() {
        // window_ is a QPointer and turns null if the window is destroyed during the restore, so
        // the filter is removed only from a living window.
        if (window_) window_->removeEventFilter(this);
        window_ = nullptr;
        restore_state().under_way = false;
    }
    // Whether the screen's window or the program was asked to close.
    bool close_asked() const { return window_close_asked_ || restore_state().program_close_asked; }
    bool program_close_asked() const { return restore_state().program_close_asked; }

protected:
    // Only a close event of the watched window is stopped; the rest pass on with false. Both steps
    // are needed: ignore() tells Qt that the close was refused, so the window stays visible, and
    // returning true keeps the event from the window's own handler.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || event->type() != QEvent::Close) return false;
        event->ignore();
        window_close_asked_ = true;
        return true;
    }

private:
    QPointer<QWidget> window_;
    bool window_close_asked_ = false;
};

QLabel* wrapped(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// The screen is the connection's context object, so `run`, which captures the screen, is not
// called once the screen is gone. The button has no parent until a layout of the screen takes it.
QPushButton* button(QWidget* screen, const QString& text, const std::function<void()>& run) {
    auto* b = new QPushButton(text);
    QObject::connect(b, &QPushButton::clicked, screen, run);
    return b;
}

}  // namespace

bool restore_under_way() { return restore_state().under_way; }

// Does nothing when no restore runs, so the caller need not test first.
void note_close_during_restore() {
    if (restore_state().under_way) restore_state().program_close_asked = true;
}

BackupTab::BackupTab(db::Connection& conn, QWidget* parent) : QWidget(parent), conn(conn) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        wrapped(QStringLiteral("Nên sao lưu dữ liệu định kỳ (hàng ngày/hàng tuần) và trước khi thực hiện các thao tác "
                               "quan trọng như kết chuyển cuối kỳ, khóa sổ. Phục hồi dữ liệu sẽ GHI ĐÈ TOÀN BỘ dữ liệu "
                               "hiện tại — chỉ thực hiện khi chắc chắn.")));
    layout->addWidget(wrapped(MSG_COPY_THE_BOOKS_BY_BACKUP));
    auto* backup_row = new QHBoxLayout;
    backup_row->addWidget(button(this, QStringLiteral("Sao lưu dữ liệu..."), [this] { do_backup(); }));
    backup_row->addStretch(1);
    layout->addLayout(backup_row);
    auto* restore_row = new QHBoxLayout;
    restore_row->addWidget(
        button(this, QStringLiteral("Phục hồi dữ liệu từ file sao lưu..."), [this] { do_restore(); }));
    restore_row->addStretch(1);
    layout->addLayout(restore_row);
    status_label = new QLabel;
    // The label shows a file path. Plain text keeps Qt from reading characters such as < and > in
    // a folder name as markup.
    status_label->setTextFormat(Qt::PlainText);
    layout->addWidget(status_label);

    auto* auto_group = new QGroupBox(QStringLiteral("Sao lưu tự động"));
    auto* auto_layout = new QVBoxLayout(auto_group);
    auto_layout->addWidget(
        wrapped(QStringLiteral("Khi bật, mỗi lần mở ứng dụng sẽ tự kiểm tra và sao lưu nếu đã đến hạn — không cần phải "
                               "nhớ bấm 'Sao lưu dữ liệu' bằng tay.")));
    enabled_check = new QCheckBox(QStringLiteral("Bật sao lưu tự động"));
    auto_layout->addWidget(enabled_check);
    auto* dir_row = new QHBoxLayout;
    dir_row->addWidget(new QLabel(QStringLiteral("Thư mục lưu:")));
    dir_input = new QLineEdit;
    // The folder cannot be typed: it comes from the stored settings or the folder dialog.
    dir_input->setReadOnly(true);
    dir_row->addWidget(dir_input, 1);
    dir_row->addWidget(button(this, QStringLiteral("Chọn thư mục..."), [this] { choose_auto_dir(); }));
    auto_layout->addLayout(dir_row);
    auto* interval_row = new QHBoxLayout;
    interval_row->addWidget(new QLabel(QStringLiteral("Số ngày giữa các lần sao lưu:")));
    interval_input = whole_number_box(1, 30, 1);
    interval_row->addWidget(interval_input);
    interval_row->addStretch(1);
    auto_layout->addLayout(interval_row);
    auto_layout->addWidget(button(this, QStringLiteral("Lưu cài đặt sao lưu tự động"), [this] {
        guard(this, QStringLiteral("Không thể lưu"), [this] { save_auto_backup_settings(); });
    }));
    auto_status_label = new QLabel;
    auto_layout->addWidget(auto_status_label);
    layout->addWidget(auto_group);

    auto* audit_group = new QGroupBox(QStringLiteral("Hồ sơ đối chiếu cho kiểm toán / kế toán trưởng"));
    auto* audit_layout = new QVBoxLayout(audit_group);
    audit_layout->addWidget(wrapped(QStringLiteral(
        "Xuất trọn bộ dữ liệu đối chiếu (kết quả kiểm tra dữ liệu, bảng cân đối số phát sinh, công nợ phải thu/phải "
        "trả, bảng kê thuế GTGT) ra file CSV để bàn giao cho người rà soát độc lập bên ngoài — phần mềm chưa qua kiểm "
        "toán, nên đối chiếu trước khi dùng chính thức.")));
    auto* period_row = new QHBoxLayout;
    period_row->addWidget(new QLabel(QStringLiteral("Từ ngày:")));
    // The period starts one month before today. Where that day does not exist Qt takes the month's
    // last one: 31 March gives 28 or 29 February.
    audit_from_date = date_box(app_clock::today().addMonths(-1));
    period_row->addWidget(audit_from_date);
    period_row->addWidget(new QLabel(QStringLiteral("Đến ngày:")));
    audit_to_date = date_box(app_clock::today());
    period_row->addWidget(audit_to_date);
    period_row->addStretch(1);
    audit_layout->addLayout(period_row);
    audit_layout->addWidget(
        button(this, QStringLiteral("Xuất hồ sơ đối chiếu..."), [this] { do_export_audit_package(); }));
    layout->addWidget(audit_group);
    layout->addStretch(1);

    // Comes last because it writes into the widgets made above. No guard surrounds it, so an
    // exception would leave the constructor.
    load_auto_backup_settings();
}

void BackupTab::do_export_audit_package() {
    const QString folder = prompts().directory(this, QStringLiteral("Chọn thư mục lưu hồ sơ đối chiếu"), QString());
    if (folder.isEmpty()) return;
    // The dates are passed as ISO text whatever format the boxes show: 5 March 2024 goes as
    // "2024-03-05".
    const QString from = audit_from_date->date().toString(QStringLiteral("yyyy-MM-dd"));
    const QString to = audit_to_date->date().toString(QStringLiteral("yyyy-MM-dd"));
    QString path;
    try {
        path = audit_package::export_audit_package(conn, folder, from, to);
    } catch (const std::exception& e) {
        prompts().critical(this, QStringLiteral("Lỗi xuất hồ sơ"), error_text(e));
        return;
    }
    prompts().information(this, QStringLiteral("Thành công"), QStringLiteral("Đã xuất hồ sơ đối chiếu vào:\n") + path);
}

void BackupTab::load_auto_backup_settings() {
    const backup_restore::AutoBackupSettings s =
        backup_restore::get_auto_backup_settings(conn, backup_restore::BadInterval::as_one);
    enabled_check->setChecked(s.enabled);
    dir_input->setText(s.dir);
    interval_input->setValue(s.interval_days);
    // A last date that formats to empty text shows as "chưa từng" (never).
    const QString shown = date_utils::format_date_vn(s.last_date);
    auto_status_label->setText(QStringLiteral("Lần sao lưu tự động gần nhất: ") +
                               (shown.isEmpty() ? QStringLiteral("chưa từng") : shown));
}

// Fills in the field only; the folder is stored when the save button is pressed. A cancelled
// dialog returns empty text and leaves the present folder.
void BackupTab::choose_auto_dir() {
    const QString folder =
        prompts().directory(this, QStringLiteral("Chọn thư mục lưu file sao lưu tự động"), QString());
    if (!folder.isEmpty()) dir_input->setText(folder);
}

// Catches nothing itself: an exception goes to the guard around the button's call, and the success
// message is then skipped.
void BackupTab::save_auto_backup_settings() {
    backup_restore::set_auto_backup_settings(conn, enabled_check->isChecked(), dir_input->text(),
                                             interval_input->whole());
    prompts().information(this, QStringLiteral("Thành công"), QStringLiteral("Đã lưu cài đặt sao lưu tự động."));
}

// On failure status_label keeps its text, so it goes on naming the last backup that succeeded on
// this screen.
void BackupTab::do_backup() {
    const QString folder = prompts().directory(this, QStringLiteral("Chọn thư mục lưu file sao lưu"), QString());
    if (folder.isEmpty()) return;
    QString path;
    try {
        path = backup_restore::backup_database(conn, folder);
    } catch (const std::exception& e) {
        prompts().critical(this, QStringLiteral("Lỗi sao lưu"), error_text(e));
        return;
    }
    status_label->setText(QStringLiteral("Đã sao lưu thành công: ") + path);
    prompts().information(this, QStringLiteral("Thành công"), QStringLiteral("Đã sao lưu dữ liệu vào:\n") + path);
}

// Ends in one of two ways. As long as the program's connection is still open, a refusal, a "no" or
// an error leaves the program running and honours a noted close. Once the connection is closed the
// program must quit, with code 1 after an error and 0 after success.
void BackupTab::do_restore() {
    const QString path = prompts().open_file(this, QStringLiteral("Chọn file sao lưu (*.db)"), QString(),
                                             QStringLiteral("SQLite Database (*.db)"));
    if (path.isEmpty()) return;
    // From here to its last message nothing closes under the restore; a
    // restore undone then closes what was asked to close.
    RestoreUnderWay under_way(this);
    // end() has to come before close(), or the event filter would swallow this close as well. A
    // tab that is its own top-level window is not closed here.
    const auto close_as_asked = [&] {
        const bool asked = under_way.close_asked();
        under_way.end();
        if (asked && window() != this) window()->close();
    };
    // The closing note is added only when the program was asked to close, not when just the window
    // was.
    const auto undone = [&](const QString& title, const QString& text) {
        prompts().critical(this, title, text + (under_way.program_close_asked() ? MSG_CLOSING_AS_ASKED : QString()));
    };
    // The restore's own check, and the copy of the backup beside the data
    // file brought to the present schema, before the question: a backup the
    // restore would refuse is refused before the user is asked, and the copy
    // checked is the copy restored. It reads and may rewrite the whole
    // backup: on a worker with its progress; the program's connection is not
    // needed yet.
    std::optional<backup_restore::PreparedRestore> prepared;
    // `prepared` is filled on the worker through a reference to this frame, which relies on
    // run_with_progress() returning only when the work is done. If the guard reports failure it
    // may be empty, so it is not read on that path.
    if (!guard(this, QStringLiteral("File không hợp lệ"), [&] {
            run_with_progress([&](const db::ProgressReport& report) {
                prepared.emplace(backup_restore::prepare_restore(path, report));
            });
        })) {
        close_as_asked();
        return;
    }
    // The connection has not been taken yet, so a "no" has nothing to give back.
    if (!prompts().question(
            this, QStringLiteral("Xác nhận phục hồi dữ liệu"),
            QStringLiteral("Phục hồi từ file:\n") + path + backup_restore::ignored_beside_note(path) +
                QStringLiteral("\n\nTOÀN BỘ dữ liệu hiện tại sẽ bị GHI ĐÈ và không thể hoàn tác. Bạn có "
                               "chắc chắn muốn tiếp tục?"))) {
        close_as_asked();
        return;
    }
    // A pointer to the program's own unique_ptr, not to the connection: the restore can close the
    // connection through it, and the catch below sees from a null *owner that this has happened.
    std::unique_ptr<db::Connection>* owner =
        restore_hooks().take_connection ? restore_hooks().take_connection() : nullptr;
    if (!owner || !*owner) {
        undone(QStringLiteral("Lỗi phục hồi"),
               QStringLiteral("Không thể phục hồi lúc này: chương trình không giao được kết nối dữ liệu.") +
                   MSG_RESTORE_UNDONE);
        close_as_asked();
        return;
    }
    // Stays unset until the saving returns. Set but empty means there is no copy to name, and the
    // final message then leaves that part out.
    std::optional<QString> safety;
    try {
        // The safety copy reads the whole data file: on a worker, which alone
        // uses the connection meanwhile. The window's thread closes it.
        db::Connection& books = **owner;
        run_with_progress([&](const db::ProgressReport& report) {
            safety = backup_restore::save_books_before_restore(
                books, *prepared,
                [this](const QString& message) {
                    bool yes = false;
                    // This callback runs on the worker, but a dialog must run on the GUI thread.
                    // The call has to wait for the answer, since `yes` is a local returned right
                    // after it.
                    on_gui_thread(
                        [&] { yes = prompts().question(this, QStringLiteral("Tệp dữ liệu bị hỏng"), message); });
                    return yes;
                },
                report);
        });
        // Back on the window's thread with the worker finished. It receives the owner itself
        // rather than `books`, because it closes the connection.
        backup_restore::put_restored_in_place(*owner, *prepared);
    } catch (const std::exception& e) {
        if (*owner) {
            // Refused with the connection unused: the program goes on with it.
            if (restore_hooks().give_back_connection) restore_hooks().give_back_connection();
            undone(QStringLiteral("Lỗi phục hồi"), error_text(e) + MSG_RESTORE_UNDONE);
            close_as_asked();
            return;
        }
        // The connection is closed: nothing may run on it any more.
        prompts().critical(this, QStringLiteral("Lỗi phục hồi"),
                           error_text(e) + QStringLiteral("\n\nỨng dụng sẽ đóng lại, vui lòng khởi động lại để tiếp "
                                                          "tục."));
        // The hold on closing is lifted before quitting, so that the window no longer refuses the
        // close. Requests noted earlier need no handling, as the whole program ends.
        under_way.end();
        quit_program(1);
        return;
    }
    const QString note =
        (safety && !safety->isEmpty()
             ? QStringLiteral("\n\nDữ liệu trước khi phục hồi đã được tự động sao lưu tại:\n") + *safety
             : QString()) +
        backup_restore::ignored_beside_note(path);
    prompts().information(this, QStringLiteral("Phục hồi thành công"),
                          QStringLiteral("Đã phục hồi dữ liệu thành công. Ứng dụng sẽ đóng lại, vui lòng khởi động lại "
                                         "để tiếp tục.") +
                              note);
    under_way.end();
    quit_program(0);
}

// The quit hook takes no argument, so `code` counts only when no hook is set.
void BackupTab::quit_program(int code) {
    if (restore_hooks().quit) {
        restore_hooks().quit();
        return;
    }
    // Every event loop ends now, the screen's dialog's and the program's:
    // the program ends as it says, whatever window would refuse a close, and
    // nothing runs again on the connection the restore closed.
    QCoreApplication::exit(code);
}

}  // namespace ui
