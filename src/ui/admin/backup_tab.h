#pragma once
// "Sao lưu - Phục hồi": a backup by hand, the restore of a backup over the
// data file, the automatic-backup settings and the export of the audit
// package. Each button calls one function of backup_restore or
// audit_package and reports the outcome.
//
// A restore replaces the data file under the program's one connection, so
// it needs that connection's owner: the main window hands it over through
// restore_hooks() after stopping the automatic backup, and the program ends
// after the restore (or after a failure once the connection was closed),
// through the quit hook that tests replace.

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
    // Ends the program; QCoreApplication::quit when not set.
    std::function<void()> quit;
};
RestoreHooks& restore_hooks();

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
    void quit_program();
};

}  // namespace ui
