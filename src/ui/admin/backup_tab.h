#pragma once
// "Sao lưu - Phục hồi": a backup by hand, the restore of a backup over the
// data file, the automatic-backup settings and the export of the audit
// package. Each button calls one function of backup_restore or
// audit_package and reports the outcome.
//
// A restore replaces the data file under the program's one connection, so
// it needs that connection's owner: the main window hands it over through
// restore_hooks() after stopping the automatic backup, and the program ends
// after the restore (or after a failure once the connection was closed):
// every event loop ends at once, unless a test set a quit hook in its
// place. A restore refused with the
// connection unused hands it back. The check of the chosen backup and its
// upgrade to the present schema run off the GUI thread, the upgrade with
// the progress window of the start-up. Nothing closes under a restore (see
// restore_under_way).

#include "core/db.h"
#include "ui/widgets/number_box.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;

namespace ui {

struct RestoreHooks {
    // Stops the background work on the data file and hands over the owner of
    // the program's connection; nothing when no owner is known (the restore
    // is then refused).
    std::function<std::unique_ptr<db::Connection>*()> take_connection;
    // Takes back the connection a restore refused without using it (the
    // data file untouched): the background work starts again.
    std::function<void()> give_back_connection;
    // Ends the program; when not set, every event loop ends at once
    // (QCoreApplication::exit), so that main returns.
    std::function<void()> quit;
};
RestoreHooks& restore_hooks();

// A restore under way on the backup screen, from the check of the chosen
// backup to its last message. Nothing closes under it: the screen's dialog
// and the progress windows refuse to, and the main window waits, noting the
// close (note_close_during_restore). A finished restore says "Phục hồi
// thành công" and ends the program; a restore undone (refused, answered
// "no", failed before the data file was touched) says so, closes the
// screen's dialog when it or the program was asked to close meanwhile, and
// the main window then closes as it was asked.
bool restore_under_way();
void note_close_during_restore();

// What the message of a restore undone adds: the data file is as it was;
// and, when a close was asked meanwhile, that the program closes now.
inline const QString MSG_RESTORE_UNDONE = QStringLiteral("\n\nChưa phục hồi: tệp dữ liệu được giữ nguyên như trước.");
inline const QString MSG_CLOSING_AS_ASKED =
    QStringLiteral("\n\nBạn đã yêu cầu đóng chương trình trong lúc phục hồi: chương trình sẽ đóng lại bây giờ.");

// The screen's note on copying the books elsewhere: a backup is the copy to
// take, whole whatever the program is doing.
inline const QString MSG_COPY_THE_BOOKS_BY_BACKUP = QStringLiteral(
    "Muốn chép sổ sách sang máy khác, ra USB hay gửi cho dịch vụ kế toán, hãy dùng \"Sao lưu dữ liệu...\": bản sao "
    "lưu là một tệp trọn vẹn, mở được ở nơi khác. Tệp ketoan.db chép thẳng trong lúc phần mềm đang lưu chứng từ có "
    "thể thiếu những lần lưu sau cùng.");

class BackupTab : public QWidget {
public:
    explicit BackupTab(db::Connection& conn, QWidget* parent = nullptr);

    void do_export_audit_package();
    void load_auto_backup_settings();
    void choose_auto_dir();
    void save_auto_backup_settings();
    void do_backup();
    void do_restore();

    db::Connection& conn;
    QLabel* status_label;
    QCheckBox* enabled_check;
    QLineEdit* dir_input;
    NumberBox* interval_input;
    QLabel* auto_status_label;
    QDateEdit* audit_from_date;
    QDateEdit* audit_to_date;

private:
    void quit_program(int code);
};

}  // namespace ui
