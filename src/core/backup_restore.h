#pragma once
// Copies of the data file: manual and automatic backups, the safety copy
// before a restore, the restore itself, and the copy made at start-up before
// the migration changes the stored data.
//
// Every copy of a database is made with SQLite's online backup interface
// (so that it holds what the data file's write-ahead log holds) into a new
// folder of this account alone beside the target (".<name>.<pid>@<host>.<n>
// .tmp", 0700: no other account can put a link or a file at the names the
// engine opens there), written as a single file with a rollback journal,
// checked with "PRAGMA integrity_check" (the copy before a version change is
// not checked), checked to be the very file made there, and only then moved
// to its name, never over a file that is there: a name that is taken (by
// another account's file planted ahead in a shared folder) gives the next,
// "<name>_2.db", "_3", and when none is free the error names the file in
// the way. So a half-written or damaged copy never carries that name. A
// failure of the disk or of a file comes out as a
// storage_errors::StorageError naming it; a copy removed under way says so.
//
// Every copy holds what the data file holds (password hashes, reset codes,
// e-mail addresses), so every file written here, and the restored data file,
// has mode 0600 whatever the umask. Folders made here are 0700; a folder
// that exists (one the user chose) keeps its mode.
//
// Rights: the operations a user asks for (a manual backup, a restore, saving
// the automatic-backup settings) refuse a caller whose role is not one of
// BACKUP_ROLES. The automatic backup at start-up and the copy before a
// version change are the program's own work and run for every role.
//
// Copies and their names (time stamp = local time, "yyyyMMdd_HHmmss"):
//   manual backup               ketoan_backup_<stamp>.db in the chosen folder
//   automatic backup            ketoan_tu_dong_<stamp>.db in the auto_backup_dir
//                               folder; only these are pruned
//   safety copy before restore  ketoan_backup_<stamp>.db in
//                               <automatic-backup folder>/pre_restore_safety
//                               (made 0700; refused when another account owns
//                               it or the automatic-backup folder)
//   raw copy of a damaged       ketoan_hong_<stamp>.db in the same folder
//   data file before restore
//   copy before version change  ketoan_truoc_nang_cap_<old|cu>_den_<new>.db
//                               in DEFAULT_AUTO_BACKUP_DIR()
//
// This header holds the backups and their settings; the restore
// (core/restore_backup.h), the copy before a version change
// (core/pre_upgrade_copy.h) and the removal of what a killed copy left
// (core/crash_leftovers.h) have headers of their own.

#include "core/db.h"
#include "core/errors.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace backup_restore {

// A copy stopped on request before it was complete; nothing was left under
// a backup's name.
PALVERO_ERROR_KIND(BackupCancelled);

// ---------------------------------------------------------------- constants

// The default automatic-backup folder: "backups" in the data folder. It
// follows db::data_dir(), so it is worked out at each call.
QString DEFAULT_AUTO_BACKUP_DIR();

// How many automatic backups ("ketoan_tu_dong_*.db") one folder keeps.
inline constexpr int SO_BAN_SAO_LUU_GIU_LAI = 30;
// How many copies made before a version change the folder keeps.
inline constexpr int GIU_LAI_BAN_TRUOC_NANG_CAP = 5;
// The default number of days between two automatic backups.
inline constexpr int DEFAULT_INTERVAL_DAYS = 1;

inline constexpr const char* AUTO_BACKUP_ENABLED_KEY = "auto_backup_enabled";
inline constexpr const char* AUTO_BACKUP_DIR_KEY = "auto_backup_dir";
inline constexpr const char* AUTO_BACKUP_INTERVAL_KEY = "auto_backup_interval_days";
inline constexpr const char* AUTO_BACKUP_LAST_KEY = "auto_backup_last_date";
inline constexpr const char* LAST_RUN_VERSION_KEY = "last_run_app_version";

inline constexpr const char* BACKUP_PREFIX = "ketoan_backup_";
inline constexpr const char* AUTO_BACKUP_PREFIX = "ketoan_tu_dong_";
inline constexpr const char* PRE_UPGRADE_PREFIX = "ketoan_truoc_nang_cap_";
inline constexpr const char* SAFETY_SUBDIR = "pre_restore_safety";
// The raw copy of a damaged data file kept before a restore replaces it.
inline constexpr const char* DAMAGED_PREFIX = "ketoan_hong_";

// The roles that may back up, restore and change the automatic backup
// (the roles that see "Sao lưu - Phục hồi" in the menus).
inline const QStringList BACKUP_ROLES = {QStringLiteral("admin")};

// %1: the automatic-backup folder.
inline const QString MSG_AUTO_DIR_NOT_OURS = QStringLiteral(
    "Thư mục sao lưu tự động \"%1\" thuộc một tài khoản khác trên máy, nên phần mềm không để bản sao dữ liệu vào "
    "đó (tài khoản ấy có thể xóa hoặc thay các bản sao lưu). Hãy chọn thư mục sao lưu tự động khác trong \"Sao "
    "lưu - Phục hồi\".");
// %1: the hidden copy under way; %2: the copy's name.
inline const QString MSG_COPY_REMOVED = QStringLiteral(
    "Bản sao đang ghi \"%1\" đã bị xóa hoặc thay bằng tệp khác trong khi sao lưu (có thể một chương trình khác, "
    "hoặc phần mềm trên một máy khác dùng chung thư mục này, đã dọn nó). Chưa có bản sao nào được tạo tại "
    "\"%2\"; hãy sao lưu lại.");
// %1: the copy's first name; %2: how many other names were tried.
inline const QString MSG_NO_FREE_NAME = QStringLiteral(
    "Không tạo được bản sao \"%1\": tên này và %2 tên kế tiếp đều đã có tệp khác chiếm chỗ (có thể do một tài "
    "khoản khác trên máy đặt sẵn). Hãy xóa các tệp đó hoặc chọn thư mục khác, rồi sao lưu lại.");
inline const QString MSG_INTERVAL_TOO_SMALL = QStringLiteral("Số ngày giữa các lần sao lưu phải lớn hơn hoặc bằng 1.");
inline const QString MSG_DIR_REQUIRED = QStringLiteral("Vui lòng chọn thư mục lưu file sao lưu tự động.");

// ---------------------------------------------------------------- backup

// Makes a checked copy of the open database in `dest_dir` (created with its
// parents) named "ketoan_backup_<stamp>.db" and returns its full path. The
// folder is noted first (manual_backup_folders). A copy made in the same
// second, or a file another account put at the name, is never replaced: the
// copy takes the next free name ("ketoan_backup_<stamp>_2.db"). For a user's request:
// refuses (RefusalError) a caller whose role is not in BACKUP_ROLES.
// A copy that fails the integrity check is removed and the call fails
// (AppError); file-system and database errors pass through as they come.
// `conn` stays open and nothing on it is committed.
QString backup_database(db::Connection& conn, const QString& dest_dir);

// Keeps the SO_BAN_SAO_LUU_GIU_LAI newest automatic backups of the books
// open on `books` directly inside `dest_dir` and deletes the others. Only
// what is surely such a backup is ever deleted: a regular file (no link) of
// this account named "ketoan_tu_dong_<stamp>.db", which opens as a database
// of the program made from these books (the same first account, created at
// the same moment). Files of another account, other names, other companies'
// backups, files that do not open, manual backups and sub-folders are left
// alone. The backups are ordered by the time stamped in their names (see
// newest_first); `just_made`, the copy this backup made, is always kept and
// counts among them. Never fails: the first file-system error ends the
// pruning quietly.
void _don_dep_ban_sao_luu_cu(db::Connection& books, const QString& dest_dir, const QString& just_made = QString());

// The local time stamped in the name of a copy made here
// ("<prefix>yyyyMMdd_HHmmss.db": manual, automatic, safety and raw copies;
// the n-th copy of one second, "<prefix>yyyyMMdd_HHmmss_<n>.db", n - 1
// milliseconds later); no value for any other name.
std::optional<QDateTime> time_in_name(const QString& file_name);

// A copy and the time it was made: stamped in its name (time_in_name), else
// its modification time (the copies before a version change carry the data
// file's).
struct DatedCopy {
    QString path;
    QDateTime made;
};
// Orders `copies` newest first, by their times as the one clock of the
// computer wrote them, those later than now included: a clock that ran ahead
// and was then put right stamped the copies made meanwhile later than those
// before, and they are the recent ones. (A copy made since, stamped earlier,
// is kept by the pruning as the copy just made.) Equal times keep their
// order.
void newest_first(std::vector<DatedCopy>& copies);

// ---------------------------------------------------------------- automatic backup

struct AutoBackupSettings {
    bool enabled = true;
    QString dir;
    int interval_days = DEFAULT_INTERVAL_DAYS;
    QString last_date;  // "yyyy-MM-dd" of the last automatic backup, or empty
};

// How a stored interval that is not a whole number is read: the automatic
// backup fails on it; the settings screen shows 1, so that a save repairs it.
enum class BadInterval { fails, as_one };

// Reads the settings (absent keys give their defaults: on, the default
// folder, 1 day, never). A stored interval that is not a whole number fails
// the read (AppError), or reads as 1.
AutoBackupSettings get_auto_backup_settings(db::Connection& conn, BadInterval bad = BadInterval::fails);

// Saves the three settings in one transaction. Refuses a caller whose role is
// not in BACKUP_ROLES, then interval_days < 1 (MSG_INTERVAL_TOO_SMALL), then
// an empty folder (MSG_DIR_REQUIRED). The last backup date is not touched.
void set_auto_backup_settings(db::Connection& conn, bool enabled, const QString& dest_dir, int interval_days);

// What the automatic backup did, for the main window's status bar.
struct AutoBackupResult {
    enum class Status {
        NotDue,  // switched off, or the last backup is recent enough
        Made,    // `path` holds the new backup
        Failed,  // `error` says why; `path` holds the backup when one was made
    } status = Status::NotDue;
    QString path;
    QString error;
    QString clock_note;  // MSG_CLOCK_BEHIND when the clock is behind the last backup
};

// The automatic backup, run while the main window is built: when switched on
// and due (no date stored, a stored text that is no date, a date after today,
// or at least interval_days days since it), backs up into the automatic-backup
// folder (made when missing; refused, MSG_AUTO_DIR_NOT_OURS, when it or a link
// at its name is another account's: the rule of its safety folder)
// as "ketoan_tu_dong_<stamp>.db", prunes the automatic copies there to the
// SO_BAN_SAO_LUU_GIU_LAI newest and stores today as the last
// date. The date is stored only after a successful backup. Runs for every
// role. Never throws: any failure (unreadable settings, the backup, storing
// the date) comes back as Status::Failed with its message.
AutoBackupResult run_auto_backup_if_due(db::Connection& conn);

// ---------------------------------------------------------------- automatic backup on a worker thread
//
// The same work in three steps, so that the copy and its check run away from
// the program's connection and the GUI thread:
//   GUI thread:    job = auto_backup_job(conn)         (settings; nothing when off or not due)
//   worker thread: path = make_auto_backup(db_file, job, cancel)
//   GUI thread:    record_auto_backup(conn, job)        (after a made backup only)

struct AutoBackupJob {
    QString dir;  // the automatic-backup folder
    QDate today;  // the day the check began: stored as the last date once made
    // The stored date of the last backup when it lies after today: the
    // computer's clock is earlier than that backup (the backup is due).
    std::optional<QDate> last_after_today = std::nullopt;
};

// %1: today by the computer's clock; %2: the date of the last automatic backup.
inline const QString MSG_CLOCK_BEHIND = QStringLiteral(
    "Đồng hồ của máy tính đang chỉ ngày %1, sớm hơn ngày của lần sao lưu tự động gần nhất (%2). Phần mềm vẫn sao "
    "lưu dữ liệu hôm nay. Hãy kiểm tra lại ngày giờ của máy tính: chứng từ mới lập lấy ngày theo đồng hồ này.");
// The note of MSG_CLOCK_BEHIND for `job`, or the empty text when its clock is
// not behind.
QString clock_note(const AutoBackupJob& job);

// The job when automatic backups are on and due, no value when they are off
// or not due. A stored date after today is due: the clock was set back, and
// waiting until it catches up would leave the books without a backup.
// Settings that cannot be read fail (AppError). Only reads.
std::optional<AutoBackupJob> auto_backup_job(db::Connection& conn);

// Any thread: backs up the database file `db_file` through a read-only
// connection of its own into job.dir and prunes that folder; returns the new
// backup's path. The whole copy reads one state of the file: the saves
// committed meanwhile wait for nothing and never make it start again. Fails
// as backup_database does. When `cancel` turns true the copy stops
// (BackupCancelled) and leaves no file under a backup's name; a backup
// already complete stays.
QString make_auto_backup(const QString& db_file, const AutoBackupJob& job, const std::atomic<bool>& cancel);

// Stores job.today as the date of the last automatic backup.
void record_auto_backup(db::Connection& conn, const AutoBackupJob& job);

// begins, so that a copy killed half-way is found at the next start. An
// unreadable note gives none.
inline constexpr const char* MANUAL_BACKUP_DIRS_KEY = "manual_backup_dirs";
inline constexpr int MANUAL_BACKUP_FOLDERS_KEPT = 20;
QStringList manual_backup_folders(db::Connection& conn);

}  // namespace backup_restore
