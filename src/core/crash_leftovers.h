#pragma once
// What a copy or a restore killed half-way leaves behind, removed at the
// next start: only what the program itself made.

#include <QString>
#include <QStringList>

namespace backup_restore {

// Start-up, once the lock of the data file is taken: removes, directly inside
// each of `folders`, what a copy or a restore leaves when the program is
// killed during it: the copy's folder ".<name>.<pid>@<host>.<n>.tmp" with
// what the program makes in it (its one copy, named by a random number of
// its own, "<20 digits>.db", 16 to 20 digits in the copies of 1.2.22, and the
// engine's journal files of it, each a regular file of this account), and
// ".<name>.<pid>@<host>.restore" and the private copy of a chosen backup,
// with the engine's journal files beside them, and the hidden files of the
// releases before, ".<name>.<pid>.<n>.tmp" and ".<name>.<pid>.restore",
// which do not name their computer; when they are this account's and they
// are this computer's (host_in_names) and the process that made them no
// longer runs or is this one (nothing of this start is under way yet), or
// when nothing was written to them for a day. A copy under way on another
// computer sharing the folder, those of another account, and every other
// file stay. Such a folder holding anything else (a user's own folder that
// another account renamed so in a shared folder) is left whole, and so is
// such a file in a folder another account may write (the program makes its
// files only where none may): both are named in `left`. Never fails.
struct SweptLeftovers {
    QStringList removed;
    QStringList left;
};
SweptLeftovers remove_crash_leftovers(const QStringList& folders);
// %1: what was left, one a line.
inline const QString MSG_LEFTOVERS_LEFT = QStringLiteral(
    "Khi mở, phần mềm dọn các bản sao dở dang mà một lần sao lưu hoặc phục hồi bị ngắt giữa chừng để lại. Các mục "
    "dưới đây mang tên giống bản sao tạm của phần mềm nhưng chứa thứ khác, hoặc nằm trong thư mục mà tài khoản khác "
    "trên máy cũng ghi được, nên phần mềm không xóa gì trong đó:\n%1\n\nNếu đây là thư mục hay tệp của bạn (có thể "
    "đã bị người khác đổi tên), hãy đổi lại tên cho nó; nếu không cần nữa, hãy tự xóa.");
// MSG_LEFTOVERS_LEFT naming `left`; the empty text when nothing was left.
QString leftovers_left_note(const QStringList& left);
// This computer as it stands in the names of the hidden copies: the letters,
// digits and "-" of its host name.
QString host_in_names();
// The folders such files are left in: the data file's, DEFAULT_AUTO_BACKUP_DIR()
// and its safety sub-folder, `auto_dir` (the automatic-backup folder of the
// settings, when known) and its safety sub-folder, and `chosen` (the folders
// manual backups were written to, see manual_backup_folders).
QStringList leftover_folders(const QString& db_path, const QString& auto_dir = QString(),
                             const QStringList& chosen = {});

// The folders manual backups were written to, newest first (at most
// MANUAL_BACKUP_FOLDERS_KEPT): backup_database notes its folder before it

}  // namespace backup_restore
