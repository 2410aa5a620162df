#include "core/db.h"

#include "core/app_branding.h"
#include "core/backup_restore.h"
#include "core/data_file_guard.h"
#include "core/db_company.h"
#include "core/db_log.h"
#include "core/db_seeds.h"
#include "core/errors.h"
#include "core/private_files.h"
#include "core/schema_objects.h"
#include "core/session.h"
#include "core/storage_errors.h"
#include "core/vat_invoices_repair.h"

#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSysInfo>

#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace db {
namespace fs = std::filesystem;

// ================================================================ paths

namespace {

QMutex path_mutex;
std::optional<QString> current_db_path;
QString legacy_override;

QString app_data_base() {
    const QByteArray appdata = qgetenv("APPDATA");
    if (!appdata.isEmpty()) return QString::fromLocal8Bit(appdata);
    const QByteArray xdg = qgetenv("XDG_DATA_HOME");
    if (!xdg.isEmpty()) return QString::fromLocal8Bit(xdg);
    return QDir::home().filePath(QStringLiteral(".local/share"));
}

}  // namespace

QString data_dir() {
    const QString dir = QDir(app_data_base()).filePath(app_branding::APP_NAME);
    // Only its owner may enter it; a folder made wider before is narrowed.
    private_files::make_private_dir(dir);  // throws on failure
    return dir;
}

QString default_db_path() { return QDir(data_dir()).filePath(QStringLiteral("ketoan.db")); }

QString legacy_db_path() {
    QMutexLocker lock(&path_mutex);
    if (!legacy_override.isEmpty()) return legacy_override;
    return QDir(app_branding::program_dir()).filePath(QStringLiteral("ketoan.db"));
}

void set_legacy_db_path(const QString& path) {
    QMutexLocker lock(&path_mutex);
    legacy_override = path;
}

QString db_path() {
    QMutexLocker lock(&path_mutex);
    if (!current_db_path) current_db_path = default_db_path();
    return *current_db_path;
}

void set_db_path(const QString& path) {
    QMutexLocker lock(&path_mutex);
    current_db_path = path;
}

// ================================================================ connection

namespace {

// True when `file` is the data file the process was pointed at (without
// working out the default one, which would make the data folder).
bool names_the_data_file(const QString& file) {
    QMutexLocker lock(&path_mutex);
    return current_db_path && *current_db_path == file;
}

// A path naming a file on disk (not ":memory:", a temporary database or a URI).
bool names_a_file(const QString& file) {
    return !file.isEmpty() && file != QLatin1String(":memory:") && !file.startsWith(QLatin1String("file:"));
}

// Write-ahead logging: readers (the report loads, the automatic backup, on
// connections of their own) and the writer never wait for each other. Each
// commit is synced to the disk (FULL): a saved voucher stays saved through a
// power cut. The log is cut back to a bounded size after each checkpoint.
// A file that cannot take the setting (read-only) keeps its journal: its
// first write fails and says why.
void use_write_ahead_log(Connection& conn) {
    try {
        conn.exec("PRAGMA journal_mode = WAL");
        conn.exec("PRAGMA synchronous = FULL");
        conn.exec("PRAGMA journal_size_limit = 67108864");
    } catch (const SQLite::Exception&) {
    }
}

}  // namespace

std::unique_ptr<Connection> get_connection(const std::optional<QString>& path) {
    const QString file = path.value_or(db_path());
    const bool on_disk = names_a_file(file);
    if (on_disk) {
        // A new database file is made private before the engine opens it; the
        // engine gives its journal the mode of the database file.
        try {
            private_files::create_private_file(file);
        } catch (const std::exception&) {
            // The engine reports what keeps the file from being made.
        }
    }
    // The data file keeps a write-ahead log, whose identity is noted as the
    // engine opens it; any other file (a copy being restored, a backup
    // opened to be read) stays a single file.
    const bool data_file = on_disk && (!path || names_the_data_file(file));
    auto conn = std::make_unique<Connection>(file.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, 5000,
                                             data_file ? log_watching_vfs() : "");
    // A file that others could read is narrowed to its owner.
    if (on_disk) private_files::restrict_to_owner(file);
    conn->exec("PRAGMA foreign_keys = ON");
    if (data_file) {
        use_write_ahead_log(*conn);
        watch_log(*conn);
    }
    return conn;
}

namespace {

// The busy timeout of a connection, and the slices a stoppable one waits in.
constexpr int BUSY_TIMEOUT_MS = 5000;
constexpr int BUSY_SLICE_MS = 10;

// The engine's busy handler of a stoppable connection: waits for the lock of
// another connection as the busy timeout would, but gives up as soon as the
// flag `stop` is set.
int wait_for_lock_unless_stopped(void* stop, int tries) {
    if (static_cast<const std::atomic<bool>*>(stop)->load() || tries * BUSY_SLICE_MS >= BUSY_TIMEOUT_MS) return 0;
    sqlite3_sleep(BUSY_SLICE_MS);
    return 1;
}

}  // namespace

std::unique_ptr<Connection> get_read_only_connection(const QString& path, const std::atomic<bool>* stop) {
    // One thread uses it: the engine's own locking of each call is not needed.
    auto conn =
        std::make_unique<Connection>(path.toStdString(), SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX, BUSY_TIMEOUT_MS);
    if (stop)
        sqlite3_busy_handler(conn->getHandle(), wait_for_lock_unless_stopped,
                             const_cast<void*>(static_cast<const void*>(stop)));
    return conn;
}

namespace {

// The engine's progress handler of a stoppable writer: a statement ends,
// interrupted, once the flag `stop` is set.
int interrupt_when_stopped(void* stop) { return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0; }

// The engine's virtual machine steps between two looks at the flag: few, so
// that each statement of a posting (a few dozen steps) looks at it.
constexpr int STOP_CHECK_STEPS = 16;

// Below, with the transaction guard.
bool file_moved(Connection& conn);
void refuse_moved_file(Connection& conn);

}  // namespace

std::unique_ptr<Connection> get_worker_connection(Connection& conn, const std::atomic<bool>* stop) {
    const QString file = QString::fromStdString(conn.getFilename());
    if (file.isEmpty()) throw std::logic_error("a database held in memory has no second connection");
    // What a save on the program's connection checks first: its data file and
    // its log still the ones at their names.
    refuse_moved_file(conn);
    refuse_moved_log(conn);
    // The data file as the program's own connection opens it: its log watched.
    const QString canonical = QFileInfo(file).canonicalFilePath();
    auto worker = !canonical.isEmpty() && canonical == QFileInfo(db_path()).canonicalFilePath() ? get_connection()
                                                                                                : get_connection(file);
    // The very files the program's connection writes: another put at either
    // name in between is never written (the program's own save says why).
    worker->exec("PRAGMA schema_version");  // a first read opens the log
    if (file_moved(*worker) || !same_log(conn, *worker)) {
        worker.reset();
        refuse_moved_file(conn);
        refuse_moved_log(conn);
        throw storage_errors::StorageError(
            storage_errors::engine_message(SQLITE_READONLY_DBMOVED, file).value_or(QString()));
    }
    if (stop) {
        void* flag = const_cast<void*>(static_cast<const void*>(stop));
        sqlite3_busy_handler(worker->getHandle(), wait_for_lock_unless_stopped, flag);
        sqlite3_progress_handler(worker->getHandle(), STOP_CHECK_STEPS, interrupt_when_stopped, flag);
    }
    return worker;
}

// ================================================================ rows

namespace {
void check_guarded_transaction(Connection& conn);
}

const QStringList& Row::columns() const {
    static const QStringList none;
    return names_ ? *names_ : none;
}

bool Row::has(const QString& name) const { return names_ && names_->contains(name); }

const QVariant& Row::operator[](const QString& name) const {
    const int i = names_ ? names_->indexOf(name) : -1;
    if (i < 0) throw std::out_of_range("no column " + name.toStdString());
    return values_[static_cast<size_t>(i)];
}

QString Row::text(const QString& name) const {
    const QVariant& v = (*this)[name];
    return v.isNull() ? QString() : v.toString();
}

double Row::real(const QString& name) const {
    const QVariant& v = (*this)[name];
    return v.isNull() ? 0.0 : v.toDouble();
}

qint64 Row::integer(const QString& name) const {
    const QVariant& v = (*this)[name];
    return v.isNull() ? 0 : v.toLongLong();
}

std::optional<qint64> Row::opt_integer(const QString& name) const {
    const QVariant& v = (*this)[name];
    if (v.isNull()) return std::nullopt;
    return v.toLongLong();
}

std::optional<QString> Row::opt_text(const QString& name) const {
    const QVariant& v = (*this)[name];
    if (v.isNull()) return std::nullopt;
    return v.toString();
}

void bind_all(SQLite::Statement& stmt, const Params& params) {
    int index = 1;
    for (const QVariant& v : params) {
        if (!v.isValid() || v.isNull()) {
            stmt.bind(index);
        } else {
            switch (v.typeId()) {
                case QMetaType::Bool:
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::Long:
                case QMetaType::LongLong:
                case QMetaType::ULongLong:
                case QMetaType::Short:
                case QMetaType::UShort:
                    stmt.bind(index, static_cast<int64_t>(v.toLongLong()));
                    break;
                case QMetaType::Double:
                case QMetaType::Float:
                    stmt.bind(index, v.toDouble());
                    break;
                case QMetaType::QByteArray: {
                    const QByteArray b = v.toByteArray();
                    stmt.bind(index, b.constData(), static_cast<int>(b.size()));
                    break;
                }
                default:
                    stmt.bind(index, v.toString().toStdString());
                    break;
            }
        }
        ++index;
    }
}

QString placeholders(qsizetype n, int width) {
    const QString row = width > 1 ? QLatin1Char('(') + placeholders(width) + QLatin1Char(')') : QStringLiteral("?");
    QStringList rows;
    for (qsizetype i = 0; i < n; ++i) rows << row;
    return rows.join(QLatin1Char(','));
}

QVariant column_value(const SQLite::Column& col) {
    switch (col.getType()) {
        case SQLITE_INTEGER:
            return QVariant::fromValue<qlonglong>(col.getInt64());
        case SQLITE_FLOAT:
            return QVariant(col.getDouble());
        case SQLITE_TEXT:
            return QVariant(QString::fromUtf8(col.getText(), col.getBytes()));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char*>(col.getBlob()), col.getBytes()));
        default:
            return QVariant();
    }
}

namespace {

qint64 visit_rows(SQLite::Statement& stmt, const RowVisitor& on_row) {
    std::shared_ptr<QStringList> names;
    qint64 count = 0;
    while (stmt.executeStep()) {
        const int n = stmt.getColumnCount();
        if (!names) {
            names = std::make_shared<QStringList>();
            for (int i = 0; i < n; ++i) names->append(QString::fromUtf8(stmt.getColumnName(i)));
        }
        std::vector<QVariant> values;
        values.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) values.push_back(column_value(stmt.getColumn(i)));
        ++count;
        Row row(names, std::move(values));
        if (!on_row(row)) break;
    }
    return count;
}

}  // namespace

qint64 query_each_row(Connection& conn, const QString& sql, const Params& params, const RowVisitor& on_row) {
    SQLite::Statement stmt(conn, sql.toStdString());
    bind_all(stmt, params);
    return visit_rows(stmt, on_row);
}

std::vector<Row> query(Connection& conn, const QString& sql, const Params& params) {
    std::vector<Row> rows;
    query_each(conn, sql, params, [&rows](Row& row) { rows.push_back(std::move(row)); });
    return rows;
}

std::optional<Row> query_one(Connection& conn, const QString& sql, const Params& params) {
    SQLite::Statement stmt(conn, sql.toStdString());
    bind_all(stmt, params);
    if (!stmt.executeStep()) return std::nullopt;
    const int n = stmt.getColumnCount();
    auto names = std::make_shared<QStringList>();
    std::vector<QVariant> values;
    for (int i = 0; i < n; ++i) {
        names->append(QString::fromUtf8(stmt.getColumnName(i)));
        values.push_back(column_value(stmt.getColumn(i)));
    }
    return Row(names, std::move(values));
}

QVariant scalar(Connection& conn, const QString& sql, const Params& params) {
    SQLite::Statement stmt(conn, sql.toStdString());
    bind_all(stmt, params);
    if (!stmt.executeStep()) return QVariant();
    return column_value(stmt.getColumn(0));
}

int exec(Connection& conn, const QString& sql, const Params& params) {
    check_guarded_transaction(conn);
    SQLite::Statement stmt(conn, sql.toStdString());
    bind_all(stmt, params);
    return stmt.exec();
}

int exec_prepared(Connection& conn, SQLite::Statement& stmt, const Params& params) {
    check_guarded_transaction(conn);
    stmt.reset();
    bind_all(stmt, params);
    return stmt.exec();
}

void exec_script(Connection& conn, const QString& sql) {
    check_guarded_transaction(conn);
    conn.exec(sql.toStdString());
}

qint64 last_insert_id(Connection& conn) { return conn.getLastInsertRowid(); }

bool table_exists(Connection& conn, const QString& table) {
    return !scalar(conn, QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=?"), {table})
                .isNull();
}

QStringList table_columns(Connection& conn, const QString& table) {
    QStringList out;
    // PRAGMA table_info cannot take a bound table name; the function form can.
    for (const Row& r : query(conn, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}))
        out.append(r.text(QStringLiteral("name")));
    return out;
}

// ================================================================ transactions

namespace {

std::atomic<unsigned> savepoint_counter{0};

// What the guards know of each open connection: how many guards are open on
// it, and whether the transaction they hold was lost under them. Worker
// threads hold connections of their own, so the table is shared under a
// mutex.
struct GuardState {
    int depth = 0;
    bool lost = false;
    // Statements prepared once for the whole outermost guard (see
    // KeptStatement), finalized when it ends.
    std::map<std::string, std::shared_ptr<SQLite::Statement>> statements;
    // The kept statements in use (query_each_kept, exec_kept).
    std::set<std::string> busy;
};
QMutex guard_mutex;
QHash<const void*, GuardState> guard_states;

const QString MSG_TRANSACTION_LOST = QStringLiteral(
    "Cơ sở dữ liệu đã tự hủy thao tác đang làm do một lỗi ghi (ví dụ ổ đĩa đầy hoặc lỗi đọc ghi), nên không có "
    "gì của thao tác này được lưu. Hãy kiểm tra ổ đĩa rồi thực hiện lại.");

// The engine rolls a whole transaction back by itself after some errors (a
// full disk, an I/O error, an interrupted write). A guard that is open while
// no transaction is any more has lost its transaction: the operation is
// marked, and every later write and commit of it fails until the outermost
// guard ends, so that its second half is never stored on its own.
// A data file deleted, renamed or replaced while the program has it open
// would take the writes into a file nobody opens again: they are refused.
bool file_moved(Connection& conn) {
    int moved = 0;
    return sqlite3_file_control(conn.getHandle(), "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved;
}

void refuse_moved_file(Connection& conn) {
    if (file_moved(conn))
        throw storage_errors::StorageError(
            storage_errors::engine_message(SQLITE_READONLY_DBMOVED, QString::fromStdString(conn.getFilename()))
                .value_or(QString()));
}

void check_guarded_transaction(Connection& conn) {
    QMutexLocker lock(&guard_mutex);
    const auto it = guard_states.find(conn.getHandle());
    if (it == guard_states.end() || it->depth == 0) return;
    if (!it->lost && !in_open_transaction(conn)) it->lost = true;
    if (it->lost) throw TransactionLostError(MSG_TRANSACTION_LOST);
}

}  // namespace

bool in_open_transaction(Connection& conn) { return sqlite3_get_autocommit(conn.getHandle()) == 0; }

bool transaction_lost(Connection& conn) {
    QMutexLocker lock(&guard_mutex);
    const auto it = guard_states.constFind(conn.getHandle());
    return it != guard_states.constEnd() && it->lost;
}

KeptStatement::KeptStatement(Connection& conn, const QString& sql) : conn_(conn), sql_(sql.toStdString()) {
    {
        QMutexLocker lock(&guard_mutex);
        const auto it = guard_states.find(conn.getHandle());
        if (it != guard_states.end() && it->depth > 0 && !it->busy.count(sql_)) {
            auto& kept = it->statements[sql_];
            if (!kept) kept = std::make_shared<SQLite::Statement>(conn, sql_);
            kept->tryReset();  // a failed last use leaves its error behind; it is over
            kept->clearBindings();
            it->busy.insert(sql_);
            stmt_ = kept;
            kept_ = true;
        }
    }
    if (!stmt_) stmt_ = std::make_shared<SQLite::Statement>(conn, sql_);
}

KeptStatement::~KeptStatement() {
    if (!kept_) return;
    stmt_->tryReset();
    QMutexLocker lock(&guard_mutex);
    const auto it = guard_states.find(conn_.getHandle());
    if (it != guard_states.end()) it->busy.erase(sql_);
}

qint64 query_each_row_kept(Connection& conn, const QString& sql, const Params& params, const RowVisitor& on_row) {
    KeptStatement stmt(conn, sql);
    bind_all(*stmt, params);
    return visit_rows(*stmt, on_row);
}

int exec_kept(Connection& conn, const QString& sql, const Params& params) {
    check_guarded_transaction(conn);
    KeptStatement stmt(conn, sql);
    bind_all(*stmt, params);
    return stmt->exec();
}

Tx::Tx(Connection& conn) : conn_(conn) {
    check_guarded_transaction(conn_);
    if (in_open_transaction(conn_)) {
        savepoint_ = QStringLiteral("palvero_sp_%1").arg(++savepoint_counter);
        conn_.exec(("SAVEPOINT " + savepoint_).toStdString());
    } else {
        // A write begins here, and only a session that may write begins one.
        session::require_writer();
        refuse_moved_file(conn_);
        // And a file copied over it, which keeps its identity.
        refuse_changed_file(conn_);
        // The log too (a log opened by this transaction is the one at its name).
        refuse_moved_log(conn_);
        // A write transaction takes the write lock at once: a second writer
        // (another connection of this program) waits for it within the busy
        // timeout instead of failing when it upgrades its read, and then
        // reads what the first one stored (the next voucher number).
        conn_.exec("BEGIN IMMEDIATE");
        changes_at_begin_ = sqlite3_total_changes64(conn_.getHandle());
    }
    QMutexLocker lock(&guard_mutex);
    ++guard_states[conn_.getHandle()].depth;
}

void Tx::commit() {
    if (done_) return;
    check_guarded_transaction(conn_);
    if (savepoint_.isEmpty()) {
        commit_write(conn_, sqlite3_total_changes64(conn_.getHandle()) != changes_at_begin_);
    } else {
        conn_.exec(("RELEASE " + savepoint_).toStdString());
    }
    done_ = true;
    end_guard();
}

void Tx::end_guard() {
    QMutexLocker lock(&guard_mutex);
    const auto it = guard_states.find(conn_.getHandle());
    if (it == guard_states.end()) return;
    if (--it->depth <= 0) guard_states.erase(it);  // the outermost guard ends the mark
}

Tx::~Tx() {
    if (done_) return;
    try {
        if (!transaction_lost(conn_)) {
            if (savepoint_.isEmpty()) {
                if (in_open_transaction(conn_)) conn_.exec("ROLLBACK");
            } else if (in_open_transaction(conn_)) {
                conn_.exec(("ROLLBACK TO " + savepoint_).toStdString());
                conn_.exec(("RELEASE " + savepoint_).toStdString());
            }
        }
    } catch (...) {
        // The engine may already have rolled back on its own (a full disk, an
        // interrupted statement); there is nothing left to undo then.
    }
    end_guard();
}

// ================================================================ start-up

namespace {

// Copies the database at `from` into the new private file `to` through the
// engine's online backup, with `from`'s modification time: a journal a crash
// left beside `from` is played back first, where a copy of the bytes would
// keep the half-written pages without the journal that undoes them.
void copy_through_engine(const fs::path& from, const fs::path& to) {
    const auto modified = fs::last_write_time(from);
    if (!private_files::create_private_file(QString::fromStdString(to.string())))
        throw fs::filesystem_error("copy", to, std::make_error_code(std::errc::file_exists));
    {
        SQLite::Database source(from.string(), SQLite::OPEN_READWRITE);
        SQLite::Database dest(to.string(), SQLite::OPEN_READWRITE);
        SQLite::Backup backup(dest, "main", source, "main");
        const int rc = backup.executeStep(-1);
        if (rc != SQLITE_DONE) throw SQLite::Exception(sqlite3_errstr(rc), rc);
        dest.exec("PRAGMA journal_mode = DELETE");
    }
    fs::last_write_time(to, modified);
}

}  // namespace

void _migrate_legacy_db_location() {
    const QString target = db_path();
    // The default file, its folder reached with or without the links on the
    // way (the start takes the data file without them).
    const auto place = [](const QString& file) {
        const QFileInfo info(file);
        const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
        return QDir(folder.isEmpty() ? info.absolutePath() : folder).filePath(info.fileName());
    };
    if (target != default_db_path() && place(target) != place(default_db_path())) return;
    const fs::path to(target.toStdString());
    const fs::path from(legacy_db_path().toStdString());
    std::error_code ec;
    if (fs::exists(to, ec)) return;
    if (!fs::exists(from, ec)) return;
    // Only a file this account (or the installation) put there becomes the
    // company: one another account could write is never taken.
    if (fs::is_regular_file(from, ec) && !private_files::is_trusted_file(QString::fromStdString(from.string())))
        throw RefusalError(MSG_LEGACY_DB_NOT_OURS.arg(QString::fromStdString(from.string()), target));
    // Copy beside the target first and rename, so that a failed copy never
    // leaves a half file that the next start would take for a database.
    const fs::path tmp = to.string() + ".copying";
    for (const char* suffix : {"", "-journal"}) fs::remove(tmp.string() + suffix, ec);
    ec.clear();
    QString reason;
    try {
        // Only a regular file is handed to the engine (a named pipe would
        // hold the start for ever).
        if (!fs::is_regular_file(from))
            throw fs::filesystem_error("copy", from, std::make_error_code(std::errc::invalid_argument));
        copy_through_engine(from, tmp);
        fs::rename(tmp, to);
    } catch (const fs::filesystem_error& e) {
        reason = QString::fromLocal8Bit(e.code().message().c_str());
    } catch (const std::exception& e) {
        reason = QString::fromUtf8(e.what());
    }
    if (!reason.isEmpty()) {
        std::error_code ignore;
        for (const char* suffix : {"", "-journal"}) fs::remove(tmp.string() + suffix, ignore);
        throw RefusalError(
            QStringLiteral("Không thể chép cơ sở dữ liệu cũ từ \"%1\" sang \"%2\": %3.\n"
                           "Hai tệp được giữ nguyên; hãy kiểm tra quyền truy cập rồi mở lại chương trình.")
                .arg(QString::fromStdString(from.string()), target, reason));
    }
}

namespace {

// refuse_newer_schema on the existing file at `file`, read on a connection
// that writes nothing (no journal is played, no mode switched).
void refuse_newer_file(const QString& file) {
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(file.toStdString()), ec)) return;
    std::unique_ptr<Connection> reading;
    try {
        reading = get_read_only_connection(file);
        file_schema_version(*reading);
    } catch (const SQLite::Exception&) {
        return;  // the connection that writes tells what is wrong
    }
    refuse_newer_schema(*reading);
}

}  // namespace

void stamp_application_id(Connection& conn) {
    // A pragma takes no bound value; the number is the program's constant.
    if (scalar(conn, QStringLiteral("PRAGMA application_id")).toLongLong() != APPLICATION_ID)
        exec_script(conn, QStringLiteral("PRAGMA application_id = %1").arg(APPLICATION_ID));
}

QStringList init_db(const ProgressReport& report) {
    // Start-up work before anyone logs in (the first administrator).
    session::SystemScope system;
    QStringList notes;
    _migrate_legacy_db_location();
    // A file of a newer program is not touched, not even by the switch to the
    // log that the connection makes: its version is read first.
    refuse_newer_file(db_path());
    auto conn = get_connection();
    refuse_newer_schema(*conn);
    // Nor is one whose tables are not the program's: none can be made again.
    schema_objects::refuse_foreign_tables(*conn);
    // A file of an earlier version was last written by an earlier program,
    // whatever the last start's version says: the copy before the upgrade
    // notes the running one as soon as it is made.
    const bool upgraded = file_schema_version(*conn) < schema_version();
    exec_script(*conn, QString::fromUtf8(SCHEMA));
    ensure_file_mark(*conn);
    migrate(*conn, report);
    // A mark of an earlier version gets its key.
    ensure_file_mark(*conn);
    // What follows the steps of an upgrade is named in its window too (a
    // start with nothing to upgrade shows none).
    const bool telling = upgraded && report && has_books(*conn);
    const auto tell = [&](const QString& what) {
        if (telling) report({what, 0, 0, QString()});
    };
    // The file's triggers, views and indexes are the program's own before
    // anything more is written.
    tell(MSG_UPGRADE_OBJECTS);
    if (std::optional<QString> rebuilt = schema_objects::rebuild_at_start(*conn)) notes << *rebuilt;
    // Vouchers a program of before the register wrote (with VAT lines and no
    // row of it): those since the last start, every one where another version
    // opened the file last (or it was of an earlier version); their rows, and
    // a word about them.
    const bool other_version =
        upgraded ||
        get_setting(*conn, QString::fromLatin1(backup_restore::LAST_RUN_VERSION_KEY)) != app_branding::APP_VERSION;
    tell(MSG_UPGRADE_UNRECORDED);
    if (std::optional<QString> written = vat_invoices::record_unrecorded(*conn, other_version)) notes << *written;
    stamp_application_id(*conn);
    // The seeds, in this order: the chart is copied only into an empty table,
    // so nothing may write an account before seed_accounts.
    seed_accounts(*conn);
    ensure_equity_detail_accounts(*conn);
    seed_clearing_account(*conn);
    seed_default_warehouse(*conn);
    seed_currencies(*conn);
    seed_cost_elements(*conn);
    seed_transaction_types(*conn);
    seed_admin(*conn);
    // The move of the old company record waits for the administrator; on a
    // database that got its administrator just now it is decided at once, so
    // that the next start finds nothing left to do.
    _migrate_legacy_global_company_info_to_admin(*conn);
    tell(MSG_UPGRADE_STATISTICS);
    refresh_statistics(*conn);
    // What the start wrote outside a save (the schema, the statistics) gets a
    // key of its own in the mark.
    mark_unmarked_writes(*conn);
    return notes;
}

void refresh_statistics(Connection& conn) {
    try {
        // Taken again when missing, or when the journal has grown or shrunk
        // by a tenth (and a thousand lines) since they were taken: unchanged
        // statistics cost a start nothing and write nothing.
        const bool kept =
            scalar(conn, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sqlite_stat1'")).toInt() > 0;
        const std::optional<Row> taken =
            kept ? query_one(conn, QStringLiteral("SELECT CAST(stat AS INTEGER) AS n FROM sqlite_stat1 "
                                                  "WHERE tbl = 'journal_lines' LIMIT 1"))
                 : std::nullopt;
        if (taken) {
            const qint64 then = taken->integer(QStringLiteral("n"));
            const qint64 now =
                scalar(conn, QStringLiteral("SELECT COALESCE(MAX(rowid), 0) FROM journal_lines")).toLongLong();
            if (std::llabs(now - then) <= then / 10 + 1000) return;
        }
        // Sampled: a full analysis reads every index whole (seconds at scale).
        exec_script(conn, QStringLiteral("PRAGMA analysis_limit = 400; ANALYZE;"));
    } catch (const std::exception& e) {
        qWarning("Không cập nhật được thống kê truy vấn: %s", e.what());
    }
}

// ================================================================ audit log

void add_program_audit_row(Connection& conn, const char* action, const QString& table, const QString& summary) {
    const passwd* account = ::getpwuid(::geteuid());
    const QString who = QStringLiteral(" (tài khoản máy \"%1\" trên máy \"%2\")")
                            .arg(account ? QString::fromLocal8Bit(account->pw_name) : QString::number(::geteuid()),
                                 QSysInfo::machineHostName());
    const QString user = session::username();
    exec(conn,
         QStringLiteral("INSERT INTO audit_log (action, table_name, record_id, summary, username) "
                        "VALUES (?, ?, NULL, ?, ?)"),
         {QString::fromLatin1(action), table, summary + who, user.isEmpty() ? QVariant() : QVariant(user)});
}

std::vector<Row> get_audit_log(Connection& conn, const AuditLogFilter& filter) {
    session::require_admin();
    QString sql = QStringLiteral("SELECT * FROM audit_log WHERE 1=1");
    Params params;
    if (filter.username && !filter.username->isEmpty()) {
        sql += QStringLiteral(" AND username=?");
        params.push_back(*filter.username);
    }
    if (filter.action && !filter.action->isEmpty()) {
        sql += QStringLiteral(" AND action=?");
        params.push_back(*filter.action);
    }
    sql += QStringLiteral(" ORDER BY id DESC LIMIT ?");
    params.push_back(filter.limit);
    return query(conn, sql, params);
}

std::vector<QString> get_audit_log_usernames(Connection& conn) {
    session::require_admin();
    std::vector<QString> names;
    // From one name to the next along the index on the names: what it costs
    // is the number of users, not of the rows of the log.
    query_each(conn,
               QStringLiteral("WITH RECURSIVE u(name) AS ("
                              " SELECT (SELECT MIN(username) FROM audit_log WHERE username IS NOT NULL)"
                              " UNION ALL SELECT (SELECT MIN(username) FROM audit_log WHERE username > u.name)"
                              " FROM u WHERE u.name IS NOT NULL) "
                              "SELECT name AS username FROM u WHERE name IS NOT NULL"),
               {}, [&names](const Row& r) {
                   names.push_back(r.text(QStringLiteral("username")));
                   return true;
               });
    return names;
}

}  // namespace db
