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

// ---------------------------------------------------------------- backup and restore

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

// ---------------------------------------------------------------- version change

// %1: the running version; %2: why the copy failed.
inline const QString MSG_PRE_UPGRADE_COPY_FAILED = QStringLiteral(
    "Chưa tạo được bản sao của tệp dữ liệu trước khi chuyển sang phiên bản %1, nên phần mềm dừng lại và chưa "
    "thay đổi gì trong tệp dữ liệu.\n\n%2");

// The data file's note of the copy made before the first attempt of an
// upgrade: {"file": its name in the folder, "for": the running version}.
inline constexpr const char* PRE_UPGRADE_COPY_KEY = "pre_upgrade_copy";
// What the window says while the copy is made.
inline const QString MSG_COPYING_BEFORE_UPGRADE = QStringLiteral("Đang sao chép tệp dữ liệu trước khi nâng cấp…");
// What the window says while prepare_restore copies the chosen backup.
inline const QString MSG_COPYING_BACKUP_TO_RESTORE = QStringLiteral("Đang sao chép bản sao lưu để phục hồi…");

// Start-up, before init_db and before any connection to `db_path` is open:
// when the version of the file's stored data is below db::schema_version()
// (the migration will change it), copies the database (through the engine,
// so that a log left by a crash is in the copy) to
// "ketoan_truoc_nang_cap_<old or cu>_den_<current_version>.db" in `dest_dir`
// (DEFAULT_AUTO_BACKUP_DIR() when absent or empty), <old> being the program
// version of the last start (LAST_RUN_VERSION_KEY), with the data file's
// modification time, and returns the copy's path. A copy of that name is
// never replaced: the next free "_2", "_3", ... is taken. `report` is told
// from the start of the copy on (MSG_COPYING_BEFORE_UPGRADE, in MB).
//
// The copy is the way back from the upgrade, so it is kept: the data file
// notes it (PRE_UPGRADE_COPY_KEY) with the running version as the last
// start's. An attempt that does not end (killed, a full disk) starts again
// with the same note: while the noted copy stands in the folder as a copy of
// these books and no other start went through since (each notes its own
// version), the data have not changed, and that copy is returned, no other
// made. The pruning keeps GIU_LAI_BAN_TRUOC_NANG_CAP such copies, the one
// just made among them whatever its time.
//
// Runs for every role. No data file, one without the program's settings, and
// one of this version of stored data or a newer one give no value, whatever
// the program versions. A copy that cannot be made fails (AppError
// MSG_PRE_UPGRADE_COPY_FAILED, saying why): the upgrade must not go on
// without it.
std::optional<QString> backup_before_upgrade(const QString& db_path, const QString& current_version,
                                             const std::optional<QString>& dest_dir = std::nullopt,
                                             const db::ProgressReport& report = {});

// ---------------------------------------------------------------- crash leftovers

// Start-up, once the lock of the data file is taken: removes, directly inside
// each of `folders`, what a copy or a restore leaves when the program is
// killed during it: the copy's folder ".<name>.<pid>@<host>.<n>.tmp" with
// what the program makes in it (its one copy "<digits>.db" and the engine's
// journal files of it, each a regular file of this account), and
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
// begins, so that a copy killed half-way is found at the next start. An
// unreadable note gives none.
inline constexpr const char* MANUAL_BACKUP_DIRS_KEY = "manual_backup_dirs";
inline constexpr int MANUAL_BACKUP_FOLDERS_KEPT = 20;
QStringList manual_backup_folders(db::Connection& conn);

// Start-up, after the shared connection is open: stores the running version.
void remember_current_version(db::Connection& conn, const QString& current_version);

}  // namespace backup_restore
