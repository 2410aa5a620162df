#pragma once
// The restore of a backup over the data file: the check of the chosen
// backup, its private copy brought to the present schema, the safety copy
// of the books it replaces, and the copy put in place.

#include "core/backup_restore.h"
#include "core/db.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace backup_restore {

inline const QString MSG_BACKUP_MISSING = QStringLiteral("File sao lưu không tồn tại.");
inline const QString MSG_BACKUP_INVALID = QStringLiteral("File không phải là file dữ liệu hợp lệ của phần mềm.");
// %1: the version of the backup's stored data; %2: this program's.
inline const QString MSG_BACKUP_NEWER = QStringLiteral(
    "File sao lưu được tạo bởi một phiên bản mới hơn của phần mềm (cấu trúc dữ liệu số %1, phiên bản đang chạy chỉ "
    "hiểu đến số %2), không thể phục hồi bằng phiên bản này. Hãy cài phiên bản mới nhất của phần mềm rồi phục hồi "
    "lại.");
inline const QString MSG_BACKUP_DAMAGED =
    QStringLiteral("File sao lưu bị hỏng (không đạt kiểm tra toàn vẹn dữ liệu), không thể dùng để phục hồi.");
// %1: the raw copy of the damaged data file.
inline const QString MSG_DATA_FILE_DAMAGED = QStringLiteral(
    "Tệp dữ liệu đang dùng bị hỏng (không đạt kiểm tra toàn vẹn dữ liệu) nên không thể sao lưu an toàn "
    "trước khi phục hồi.\n\nMột bản sao nguyên trạng của tệp hỏng đã được giữ tại:\n%1\n\n"
    "Tiếp tục phục hồi và thay tệp dữ liệu bằng bản sao lưu đã chọn?");
inline const QString MSG_RESTORE_CANCELLED = QStringLiteral(
    "Đã hủy phục hồi, tệp dữ liệu được giữ nguyên. Bản sao nguyên trạng của tệp dữ liệu bị hỏng vẫn ở:\n%1");
// %1: the files beside the chosen backup, one a line.
inline const QString MSG_LOG_BESIDE_IGNORED = QStringLiteral(
    "\n\nBên cạnh file sao lưu có file nhật ký ghi của cơ sở dữ liệu:\n%1\nPhần mềm chỉ phục hồi từ chính "
    "file sao lưu (bản sao lưu của phần mềm không kèm file nhật ký), nên file này bị bỏ qua: những gì ghi "
    "trong đó không được phục hồi.");
// %1: the safety folder.
inline const QString MSG_SAFETY_DIR_NOT_OURS = QStringLiteral(
    "Thư mục \"%1\", nơi giữ bản sao dữ liệu hiện tại trước khi phục hồi, do một tài khoản khác trên máy tạo ra, "
    "nên phần mềm không để bản sao dữ liệu vào đó. Chưa có gì thay đổi.\n\nHãy xóa hoặc đổi tên thư mục này "
    "(hoặc chọn thư mục sao lưu tự động khác) rồi phục hồi lại.");

// Refuses (RefusalError) with MSG_BACKUP_MISSING when nothing exists at
// `path`; with MSG_BACKUP_INVALID when it is no database, carries another
// program's application_id, or lacks the tables and columns of the
// program's schema (a file of an older version, stamped 0, is known by its
// schema: only the columns that migration adds may be missing); with
// MSG_BACKUP_NEWER when its stored data is of a version above
// db::schema_version(); with
// MSG_BACKUP_DAMAGED when it fails "PRAGMA integrity_check"; with
// bounded_read::not_regular_message when it is no regular file (a named pipe,
// a device, a folder); and as restore_database refuses it once it is
// brought to the current schema on a copy (tables or triggers, views and
// indexes not the program's): this is the restore's own check, so that the
// screen's answer before its question is the restore's. The file is opened
// once, as a regular file, and copied from that descriptor into a private
// file beside the data file, which is what the engine reads: a file put at
// `path` after the check is never read, nor is a log or a journal beside it
// (files_ignored_beside). The copies are removed; nothing else is written.
void validate_backup_file(const QString& path);

// The engine's log and journal files ("-wal", "-journal") beside
// `backup_path`, which a check and a restore never read: the program's
// backups carry none, and a log beside one may be anybody's (it would make
// the restored company his). Links are named too.
QStringList files_ignored_beside(const QString& backup_path);
// MSG_LOG_BESIDE_IGNORED naming them, for the screens' questions and
// messages of a restore; the empty text when there are none.
QString ignored_beside_note(const QString& backup_path);

// Asked when the data file to be replaced is damaged, with the message
// (MSG_DATA_FILE_DAMAGED) that names the raw copy kept of it; true goes on
// with the restore.
using ConfirmDamagedDataFile = std::function<bool(const QString& message)>;

// Replaces the data file (db::db_path()) with the backup at `backup_path`.
//
// Ownership: the caller hands over the one shared connection. The restore
// checks the backup and makes the safety copy through it; then it closes the
// connection (`conn` becomes null) before the data file is touched, so no
// connection can write to the file after it was replaced. The caller must
// hold no other connection to the data file, must not reopen it, and ends
// the program after a successful restore (the next start opens the restored
// file).
//
// The chosen backup is read once, as validate_backup_file reads it, and the
// private copy checked is the one restored: it is copied beside the data file, brought to the current
// schema there (schema script, migration, application_id) and checked again;
// a file whose tables are not the program's is refused before the schema
// script runs (schema_objects::MSG_BACKUP_HAS_FOREIGN_TABLES, naming them),
// a file the program stamped that then holds a trigger, view or index not
// the program's own is refused (schema_objects::MSG_BACKUP_HAS_FOREIGN_OBJECTS),
// while a file of an older version gets the program's own in place of its;
// an audit row of the restore (RESTORE_AUDIT_ACTION: who, from which file,
// what the replaced books held and where they are kept) is written into
// that copy, and only that copy is renamed over the data file, after the
// journal files of the old one are removed.
//
// The data file is saved first: a checked safety copy when it passes the
// integrity check. When it does not (a damaged file cannot give a checked
// copy), a raw byte copy is kept as DAMAGED_PREFIX + stamp in the safety
// folder and `confirm_damaged` is asked; without it, or when it answers
// false, the restore is refused with MSG_RESTORE_CANCELLED.
//
// The safety folder is narrowed to its owner (0700); one that another
// account made (or a link of his at its name), or an automatic-backup
// folder of another account, is refused with MSG_SAFETY_DIR_NOT_OURS before
// anything is written.
//
// Returns the path of the safety copy (or of the raw copy), or no value when
// there was no data file to save. Refuses (RefusalError) a caller whose role
// is not in BACKUP_ROLES and a backup that validate_backup_file refuses; a
// refusal or a failed safety copy leaves `conn` open and the data file
// untouched. A failure while replacing the file leaves `conn` closed and the
// data file as it was.
std::optional<QString> restore_database(std::unique_ptr<db::Connection>& conn, const QString& backup_path,
                                        const ConfirmDamagedDataFile& confirm_damaged = {});

inline const QString MSG_NO_CONNECTION_TO_RESTORE = QStringLiteral("Không có kết nối cơ sở dữ liệu để phục hồi.");

// The same restore in two steps, so that the long one (the check of the
// chosen backup, its copy beside the data file and its upgrade to the
// current schema, which on a backup of an earlier version rewrites its
// journal) runs away from the GUI thread and the program's connection:
//   worker thread: prepared = prepare_restore(path, report)
//   GUI thread:    (the connection handed over: nothing else uses it)
//   worker thread: safety = save_books_before_restore(*conn, prepared, confirm_damaged, report)
//   GUI thread:    put_restored_in_place(conn, prepared)
// or restore_database(conn, prepared, confirm_damaged) for the last two on one thread.
// The prepared copy beside the data file goes with its object, unless it
// has become the data file.
class PreparedRestore {
public:
    PreparedRestore(PreparedRestore&& other) noexcept;
    PreparedRestore& operator=(PreparedRestore&&) = delete;
    ~PreparedRestore();
    // The copy ready to replace the data file; empty once it has.
    const QString& path() const { return path_; }
    // The backup it was read from.
    const QString& backup_path() const { return backup_; }

private:
    PreparedRestore(QString path, QString backup);
    friend PreparedRestore prepare_restore(const QString& backup_path, const db::ProgressReport& report);
    friend void put_restored_in_place(std::unique_ptr<db::Connection>& conn, PreparedRestore& restored);
    QString path_;
    QString backup_;
};

// Any thread: what restore_database does with the chosen backup before it
// touches the data file, with the same refusals (rights first); the copy
// (MSG_COPYING_BACKUP_TO_RESTORE, in MB) and the long steps of the upgrade
// tell `report` how far they are. The backup screen runs it before its
// question, as the check validate_backup_file makes.
PreparedRestore prepare_restore(const QString& backup_path, const db::ProgressReport& report = {});
// The rest of restore_database with a copy prepare_restore made: the safety
// copy, then the copy put in place of the data file.
std::optional<QString> restore_database(std::unique_ptr<db::Connection>& conn, PreparedRestore& restored,
                                        const ConfirmDamagedDataFile& confirm_damaged = {});
// The long part of that rest, on any thread that alone uses `conn` meanwhile
// (it reads the whole data file): the data file's integrity check
// (MSG_CHECKING_BOOKS_BEFORE_RESTORE told to `report`), its checked safety
// copy (MSG_COPYING_BOOKS_BEFORE_RESTORE, in MB) or, for a damaged file, its
// raw copy and `confirm_damaged` asked, on this thread; then the restore's
// audit row written into the prepared copy. Returns the safety copy's path
// (no value without a data file). Every refusal and failure (rights, the
// safety folder, a full disk, "no") leaves the data file and `conn` as they
// were (a raw copy of a damaged file is kept, the message names it).
std::optional<QString> save_books_before_restore(db::Connection& conn, PreparedRestore& restored,
                                                 const ConfirmDamagedDataFile& confirm_damaged,
                                                 const db::ProgressReport& report = {});
// The short end, on the thread that owns `conn`: closes it (null after)
// and renames the prepared copy over the data file, the old file's
// journals removed first. A failure here leaves `conn` closed and the data
// file as it was.
void put_restored_in_place(std::unique_ptr<db::Connection>& conn, PreparedRestore& restored);
// What the progress window says while save_books_before_restore runs.
inline const QString MSG_CHECKING_BOOKS_BEFORE_RESTORE =
    QStringLiteral("Đang kiểm tra dữ liệu hiện tại trước khi phục hồi…");
inline const QString MSG_COPYING_BOOKS_BEFORE_RESTORE =
    QStringLiteral("Đang sao lưu dữ liệu hiện tại trước khi phục hồi…");

// What the window says while prepare_restore copies the chosen backup.
inline const QString MSG_COPYING_BACKUP_TO_RESTORE = QStringLiteral("Đang sao chép bản sao lưu để phục hồi…");

}  // namespace backup_restore
