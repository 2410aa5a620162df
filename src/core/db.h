#pragma once
// The database unit: data folder, database file, the one connection, the
// transaction guard, small query helpers, the start-up routine, settings,
// the period lock and the audit log reader.

#include "core/errors.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <atomic>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace db {

using Connection = SQLite::Database;

// ---------------------------------------------------------------- paths

// The per-user data folder, created when missing. Only its owner may enter
// it (0700): a folder that others could reach is narrowed at each call.
QString data_dir();
// The database file used by the whole process. Defaults to data_dir()/ketoan.db.
QString db_path();
// Points the process at another database file (tests, custom location).
void set_db_path(const QString& path);
// The default database path and the legacy path beside the program.
QString default_db_path();
QString legacy_db_path();
// Points the legacy path elsewhere (tests); the empty text restores it.
void set_legacy_db_path(const QString& path);

// ---------------------------------------------------------------- connection

// Opens a new connection to db_path() (or `path` when given): foreign keys
// on, 5 s busy timeout. Creates an empty file when none exists. The file is
// its owner's alone (0600, and so are the engine's journal files): a new one
// is made so, an existing one that others could read is narrowed. The data
// file (db_path()) keeps a write-ahead log, each commit synced to the disk;
// any other file stays a single file with a rollback journal.
std::unique_ptr<Connection> get_connection(const std::optional<QString>& path = std::nullopt);
// Opens a read-only connection to the existing file `path`, 5 s busy
// timeout: a worker thread's own, beside the program's, used by that thread
// alone. With `stop`, its wait for a lock that another connection holds ends
// as soon as `*stop` turns true (the statement then fails as busy), so that
// a cancelled worker never waits out the timeout.
std::unique_ptr<Connection> get_read_only_connection(const QString& path, const std::atomic<bool>* stop = nullptr);
// Opens a writing connection to the file `conn` is open on, as
// get_connection does: a worker thread's own, so that a posting that may take
// seconds runs off the GUI thread (whose connection the program's is). It
// writes only where `conn` writes: what a save on `conn` refuses (its data
// file or its log deleted, renamed or replaced) is refused first, with the
// same message (storage_errors::StorageError), and so is a file put at
// either name before the new connection opened it. With `stop`, a statement
// under way fails as interrupted as soon as `*stop` turns true, and so does
// its wait for a lock another connection holds: the transaction under way is
// then rolled back whole.
std::unique_ptr<Connection> get_worker_connection(Connection& conn, const std::atomic<bool>* stop = nullptr);

// ---------------------------------------------------------------- rows

// One result row, readable by position and by column name.
class Row {
public:
    Row() = default;
    Row(std::shared_ptr<const QStringList> names, std::vector<QVariant> values)
        : names_(std::move(names)), values_(std::move(values)) {}

    const QStringList& columns() const;
    int size() const { return static_cast<int>(values_.size()); }
    bool has(const QString& name) const;

    // Throws std::out_of_range for an unknown column.
    const QVariant& operator[](const QString& name) const;
    const QVariant& operator[](int index) const { return values_.at(static_cast<size_t>(index)); }

    bool is_null(const QString& name) const { return (*this)[name].isNull(); }
    // Text of the value; the empty text for no value.
    QString text(const QString& name) const;
    // Number of the value; 0 for no value.
    double real(const QString& name) const;
    qint64 integer(const QString& name) const;
    std::optional<qint64> opt_integer(const QString& name) const;
    std::optional<QString> opt_text(const QString& name) const;

private:
    std::shared_ptr<const QStringList> names_;
    std::vector<QVariant> values_;
};

using Params = std::vector<QVariant>;

// A text or no value, as a parameter.
inline QVariant opt_value(const std::optional<QString>& value) { return value ? QVariant(*value) : QVariant(); }

// Binds `params` in order to the statement's placeholders. A null QVariant
// binds no value; strings bind as UTF-8 text; integers, doubles and bools as
// numbers; QByteArray as a blob.
void bind_all(SQLite::Statement& stmt, const Params& params);
QVariant column_value(const SQLite::Column& col);

// The placeholders of a list bound by position: "?,?,?" for n values, as in
// "code IN (%1)"; with a `width` above 1, n rows of that many,
// "(?,?),(?,?)", as in "VALUES %1". Only marks enter the statement text;
// the values go to the parameters.
QString placeholders(qsizetype n, int width = 1);
// placeholders() for each of `values`, which are appended to `params` in
// order.
template <class Values>
QString placeholders(const Values& values, Params& params) {
    qsizetype n = 0;
    for (const auto& value : values) {
        params.emplace_back(value);
        ++n;
    }
    return placeholders(n);
}

std::vector<Row> query(Connection& conn, const QString& sql, const Params& params = {});

// The streaming form, for reads that grow with the books: hands each row to
// `on_row` as it is read, keeping none. `on_row` returns nothing, or false to
// stop reading (the rest of the statement is never run). Returns the number
// of rows handed over.
//
//   db::query_each(conn, "SELECT voucher_no FROM vouchers", {}, [&](const db::Row& row) {
//       ...
//       return found < wanted;  // stop once enough was found
//   });
using RowVisitor = std::function<bool(Row&)>;
qint64 query_each_row(Connection& conn, const QString& sql, const Params& params, const RowVisitor& on_row);
// `on_row` as a RowVisitor: one that returns nothing reads on.
template <class F>
RowVisitor row_visitor(F& on_row) {
    if constexpr (std::is_void_v<std::invoke_result_t<F&, Row&>>)
        return [&on_row](Row& row) {
            on_row(row);
            return true;
        };
    else
        return [&on_row](Row& row) { return static_cast<bool>(on_row(row)); };
}
template <class F>
qint64 query_each(Connection& conn, const QString& sql, const Params& params, F&& on_row) {
    return query_each_row(conn, sql, params, row_visitor(on_row));
}
std::optional<Row> query_one(Connection& conn, const QString& sql, const Params& params = {});
// The first column of the first row; a null QVariant when there is no row.
QVariant scalar(Connection& conn, const QString& sql, const Params& params = {});
// Runs one statement; returns the number of rows it changed.
int exec(Connection& conn, const QString& sql, const Params& params = {});
// Runs a statement prepared once for many rows (the inserts of an import)
// with `params`, under the same guard as exec; returns the number of rows it
// changed.
int exec_prepared(Connection& conn, SQLite::Statement& stmt, const Params& params);
// Runs a script of several statements without parameters.
void exec_script(Connection& conn, const QString& sql);
qint64 last_insert_id(Connection& conn);
bool table_exists(Connection& conn, const QString& table);
QStringList table_columns(Connection& conn, const QString& table);

// ---------------------------------------------------------------- transactions

// Raised by a write, a commit or a new guard of an operation whose
// transaction the engine rolled back by itself (a full disk, an I/O error,
// an interrupted write): nothing of the operation is stored, and nothing more
// may be until its outermost guard ends.
PALVERO_ERROR_KIND(TransactionLostError);

// The transaction guard. Begins a write transaction (BEGIN IMMEDIATE, so that
// a second writing connection waits for the first) when none is open, or a
// savepoint inside an open one. A data file deleted, renamed or replaced
// since the connection opened it is refused first
// (storage_errors::StorageError). On the data file, a transaction that
// changed rows, or that follows commits which changed the file without
// marking a save, marks a save in the file's mark as it commits
// (db::commit_write). commit() commits (or releases the savepoint)
// once; destruction without commit() rolls back everything done since the
// guard began. Every logic function that writes holds one, so that a failed
// operation leaves nothing behind and an operation built from others is one
// unit.
//
// When the engine rolls the transaction back by itself under an open guard,
// the connection is marked: every later exec, exec_script, new guard and
// commit on it raises TransactionLostError until the outermost guard ends.
class Tx {
public:
    explicit Tx(Connection& conn);
    ~Tx();
    Tx(const Tx&) = delete;
    Tx& operator=(const Tx&) = delete;
    void commit();
    bool nested() const { return !savepoint_.isEmpty(); }

private:
    void end_guard();

    Connection& conn_;
    QString savepoint_;
    bool done_ = false;
    // The rows changed on the connection when the transaction began: one
    // that changed any raises the data file's count of saves as it commits.
    qint64 changes_at_begin_ = 0;
};

// Runs `fn` inside a Tx and commits when it returns normally.
template <class F>
auto in_transaction(Connection& conn, F&& fn) -> decltype(fn()) {
    Tx tx(conn);
    if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        tx.commit();
    } else {
        auto result = fn();
        tx.commit();
        return result;
    }
}

// Runs `fn` inside a Tx that is rolled back when it returns or throws, and
// returns what it returns: a check that does the work itself to learn what
// the work would refuse or change (a deletion checked before its question),
// keeping nothing. Inside an open transaction only `fn`'s own changes go.
template <class F>
auto rolled_back(Connection& conn, F&& fn) -> decltype(fn()) {
    Tx tx(conn);
    return fn();
}

// The statement of `sql` kept for the whole outermost open guard on the
// connection, for the reads and writes one operation repeats per item or per
// line (the lines of a bulk posting), which are then compiled once with their
// triggers: reset and its bindings cleared when taken, reset again when
// handed back, so that no read stays open on the tables, and finalized when
// the outermost guard ends. Where no guard is open, or the kept one is in use
// (a read inside the rows of the same read), a statement of its own.
class KeptStatement {
public:
    KeptStatement(Connection& conn, const QString& sql);
    ~KeptStatement();
    KeptStatement(const KeptStatement&) = delete;
    KeptStatement& operator=(const KeptStatement&) = delete;
    SQLite::Statement& operator*() { return *stmt_; }
    SQLite::Statement* operator->() { return stmt_.get(); }

private:
    Connection& conn_;
    std::string sql_;
    std::shared_ptr<SQLite::Statement> stmt_;
    bool kept_ = false;
};

// query_each and exec on a KeptStatement.
qint64 query_each_row_kept(Connection& conn, const QString& sql, const Params& params, const RowVisitor& on_row);
template <class F>
qint64 query_each_kept(Connection& conn, const QString& sql, const Params& params, F&& on_row) {
    return query_each_row_kept(conn, sql, params, row_visitor(on_row));
}
int exec_kept(Connection& conn, const QString& sql, const Params& params = {});

// True while a transaction is open on the connection.
bool in_open_transaction(Connection& conn);
// True while the connection is marked: the engine rolled back the
// transaction of the guards still open on it.
bool transaction_lost(Connection& conn);

// ---------------------------------------------------------------- start-up

// The schema script: every table, trigger and index, create-if-missing.
extern const char* const SCHEMA;

// How far a long piece of work has come: what it does (a ready text), and
// `done` of `total` `unit`s.
struct Progress {
    QString what;
    qint64 done = 0;
    qint64 total = 0;
    QString unit;
};
// Told, on the thread doing the work, when a long step begins, every so many
// units and when it ends. A step with nothing to go through tells nothing.
using ProgressReport = std::function<void(const Progress&)>;

// Brings the database file at db_path() to the current schema and seeds,
// on a connection of its own that it closes at the end. Its long steps (the
// one-time work over every journal line of a file of an earlier version)
// tell `report` how far they are. Returns the ready messages the start must
// show (the triggers, views and indexes made again as the program's own,
// see schema_objects::rebuild_at_start); none on most starts.
QStringList init_db(const ProgressReport& report = {});
// Adds missing columns and runs the one-time data fixes.
void migrate(Connection& conn, const ProgressReport& report = {});
// Refreshes the statistics the query planner chooses its indexes by, from a
// sample of each index (a tenth of a second on a million journal lines),
// when they are missing or the journal has grown or shrunk by a tenth since.
// Without them the planner guesses, and on a large file some reports scan
// the journal where an index would do. Best effort: a file that cannot be
// written keeps its old statistics.
void refresh_statistics(Connection& conn);
// The columns that migrate() adds to older databases, as "table.column":
// the columns of the schema that a database of an older version may lack.
QSet<QString> columns_added_by_migration();
// The same columns with the definition each is added with ("INTEGER", "TEXT
// NOT NULL DEFAULT ''"): a file of an older version holds them as added so,
// without the references the schema script gives some of them.
struct AddedColumn {
    QString table;
    QString name;
    QString definition;
};
std::vector<AddedColumn> added_column_definitions();

// ---------------------------------------------------------------- schema version
//
// A data file carries the version of its stored data ("PRAGMA
// user_version"): 0 for a file of before the versions, then the number of
// the last step of the migration that changed its stored data. Each such
// step is registered once, with its number, in db_migrate.cpp (the steps'
// list), and raises the version in the transaction of its change, so that
// a step is done exactly once whatever stops the program. The program's
// version is the last step's. The copy before an upgrade is made when a
// file's version is below it; a file above it was written by a newer
// program and is neither opened nor changed.

// The version of the files this program writes: the number of its last step.
int schema_version();
// The version the open file carries.
int file_schema_version(Connection& conn);
// %1: the data file; %2: its version; %3: this program's version.
inline const QString MSG_NEWER_SCHEMA = QStringLiteral(
    "Tệp dữ liệu \"%1\" được ghi bởi một phiên bản mới hơn của phần mềm (cấu trúc dữ liệu số %2, phiên bản đang "
    "chạy chỉ hiểu đến số %3). Phiên bản này không mở tệp, để không làm sai lệch dữ liệu do phiên bản mới ghi. "
    "Hãy cài phiên bản mới nhất của phần mềm rồi mở lại.");
// Refuses (AppError MSG_NEWER_SCHEMA) a file of a version above
// schema_version(), before anything is written to it.
void refuse_newer_schema(Connection& conn);

// What the upgrade's window says (ui::init_db_with_progress, the restore's
// preparation) as each step that changes stored data begins: %1 the step,
// with the steps done of those to run, in UPGRADE_STEP_UNIT.
inline const QString MSG_UPGRADE_STEP = QStringLiteral("Đang nâng cấp dữ liệu: %1…");
inline const QString UPGRADE_STEP_UNIT = QStringLiteral("bước");
// What it says as the start of an upgraded file goes on after the steps.
inline const QString MSG_UPGRADE_OBJECTS =
    QStringLiteral("Đang nâng cấp dữ liệu: dựng trigger, view và chỉ mục theo phiên bản này…");
inline const QString MSG_UPGRADE_UNRECORDED =
    QStringLiteral("Đang nâng cấp dữ liệu: ghi vào sổ hóa đơn GTGT các chứng từ phiên bản trước chưa ghi…");
inline const QString MSG_UPGRADE_STATISTICS = QStringLiteral("Đang nâng cấp dữ liệu: cập nhật thống kê truy vấn…");
// True when the file holds books to upgrade (a voucher); a new file holds
// none, and its start shows no window.
bool has_books(Connection& conn);

// What the steps of the migration tell the administrator once: kept in the
// settings (UPGRADE_NOTES_KEY) until an administrator has logged in and read
// it (ui::show_upgrade_notes). Each note is a ready Vietnamese text; a later
// note joins the earlier ones after a blank line.
inline constexpr const char* UPGRADE_NOTES_KEY = "upgrade_notes";
void add_upgrade_note(Connection& conn, const QString& text);
// The audit log's action of a row a step of the migration writes.
inline constexpr const char* UPGRADE_AUDIT_ACTION = "UPGRADE";
// The audit log's actions of a restore (written into the restored file) and
// of the start's rebuild of triggers, views or indexes not the program's.
inline constexpr const char* RESTORE_AUDIT_ACTION = "RESTORE";
inline constexpr const char* SCHEMA_AUDIT_ACTION = "SCHEMA";
// Writes one audit row of the program's own work (`action`, `summary`),
// under the logged-in user's name (no name before a login), with the account
// and the computer the program runs on at the end of the summary.
void add_program_audit_row(Connection& conn, const char* action, const QString& table, const QString& summary);

// The mark of this program's database files ("PRAGMA application_id"),
// stamped by init_db. Files of older versions carry 0 and are known by their
// schema.
inline constexpr int APPLICATION_ID = 0x50414C56;
// Stamps the open database with APPLICATION_ID.
void stamp_application_id(Connection& conn);
void _round_legacy_journal_amounts(Connection& conn);
// %1: the old data file beside the program; %2: the data file.
inline const QString MSG_LEGACY_DB_NOT_OURS = QStringLiteral(
    "Tệp dữ liệu cũ \"%1\" bên cạnh chương trình không được chuyển vào làm dữ liệu của công ty: tệp này (hoặc "
    "thư mục chứa nó) không thuộc tài khoản đang chạy chương trình, hoặc một tài khoản khác trên máy có thể "
    "ghi vào đó.\n\nNếu đây đúng là dữ liệu của bạn, hãy chép nó thành \"%2\"; nếu không, hãy xóa hoặc đổi "
    "tên nó. Sau đó mở lại chương trình.");
// The first step of init_db: copies a database kept beside the program into
// the data folder once. Throws when a legacy file exists but cannot be copied,
// and (MSG_LEGACY_DB_NOT_OURS, copying nothing) when it, a link at its name
// or its folder could have been written by another account
// (private_files::is_trusted_file).
void _migrate_legacy_db_location();

// ---------------------------------------------------------------- audit log

struct AuditLogFilter {
    int limit = 500;
    std::optional<QString> username;
    std::optional<QString> action;
};
// The newest rows of the audit log, and the names of the users it holds:
// the administrator's to read (refused to any other role, RefusalError).
std::vector<Row> get_audit_log(Connection& conn, const AuditLogFilter& filter = {});
std::vector<QString> get_audit_log_usernames(Connection& conn);

// ---------------------------------------------------------------- settings

inline constexpr const char* FONT_SIZE_KEY = "font_size";
inline constexpr int DEFAULT_FONT_SIZE = 10;
inline constexpr int MIN_FONT_SIZE = 8;
inline constexpr int MAX_FONT_SIZE = 20;
inline constexpr const char* FISCAL_YEAR_KEY = "fiscal_year";
inline constexpr const char* SEARCH_RECENT_LIMIT_KEY = "search_recent_limit";
inline constexpr int DEFAULT_SEARCH_RECENT_LIMIT = 50;
inline constexpr const char* LOCKED_UNTIL_KEY = "locked_until";

// Raw key/value access. get_setting gives no value when the key has no row
// (and when the stored value is no value); it never writes.
std::optional<QString> get_setting(Connection& conn, const QString& key);
bool has_setting(Connection& conn, const QString& key);
// Upserts the key and commits (through the transaction guard).
void set_setting(Connection& conn, const QString& key, const std::optional<QString>& value);

int get_font_size(Connection& conn);
int set_font_size(Connection& conn, int size);
int get_fiscal_year(Connection& conn);
void set_fiscal_year(Connection& conn, int year);
int get_search_recent_limit(Connection& conn);
// Clamps to 10..1000 and returns what it stored. An administrator's setting:
// refuses (RefusalError session::NO_RIGHT_MESSAGE) any other session.
int set_search_recent_limit(Connection& conn, int limit);
void set_current_username(Connection& conn, const QString& username);
std::optional<QString> get_current_username(Connection& conn);

// ---------------------------------------------------------------- period lock

std::optional<QString> get_locked_until(Connection& conn);
// Stores the lock date "yyyy-MM-dd", or the empty text to lift the lock.
// Refuses (RefusalError) any other text, and a date that does not exist. In
// the same transaction it files the VAT declaration of every period the
// company files (each year's months or quarters, core/vat_filing.h) that the
// lock newly covers (vat_invoices::file_locked_periods).
void set_locked_until(Connection& conn, const QString& date_str);
bool is_date_locked(Connection& conn, const QString& date_str);
// Refuses (RefusalError "Ngày <date as dd/MM/yyyy> nằm trong kỳ đã khóa sổ.")
// a date on or before the lock date.
void refuse_locked_date(Connection& conn, const QString& date_str);

// ---------------------------------------------------------------- posting checks
//
// What every posting refuses before it writes, whichever screen, import or
// unit it comes from. The writers of vouchers, journal lines and stock moves
// (voucher_approval::_post_directly, db::write_stock_move and the postings
// that write their own rows) call them, and each posting checks its own
// figures (quantities, prices, rates, unit costs) at its entry, so that no
// impossible date or figure is ever stored.

// True for the text of a real day written yyyy-MM-dd ("2025-03-05"); false
// for "2025-3-5", "2025-02-30", "05/03/2025", "" and any other text.
bool is_iso_day(const QString& text);
// Refuses (RefusalError "Ngày không hợp lệ: <text>.") a text that is not.
void refuse_invalid_date(const QString& text);
// The date of a new posting: refuse_invalid_date, then refuse_locked_date.
void refuse_posting_date(Connection& conn, const QString& date_str);
// Refuses a figure (a rate, a price, a unit cost) that is not a finite
// number: "<label> không hợp lệ: giá trị không xác định hoặc vô hạn.".
void refuse_invalid_figure(double value, const QString& label);
// An amount in đồng: refuse_invalid_figure, then an amount beyond
// numtext::MAX_AMOUNT either way: "<label> (<amount>) vượt quá mức tối đa
// 1,000,000,000,000 đồng.".
void refuse_invalid_amount(double amount, const QString& label);
// A quantity of goods: refuse_invalid_figure, then a quantity not above 0:
// "<label> phải lớn hơn 0.".
void refuse_invalid_quantity(double quantity, const QString& label);
// A journal line moving `debit` or `credit` on `date` (no value: the date of
// the voucher `voucher_id`, which the line repeats) inside a revaluation of
// that account (fx_revaluations): dated on or before the revaluation's date,
// or in its month or an earlier one. The revaluation restated the account's
// balance of that day, so a line under it would leave the foreign amount it
// recorded and its difference on 413 wrong: "Ngày 20/06/2025 nằm trong kỳ đã
// đánh giá lại tỷ giá TK 1122 (kỳ 06/2025, chứng từ DGTG2506001): ...",
// naming the way round (that revaluation and the later ones of the account
// deleted first, the voucher posted, the months revalued again). Every
// writer of journal lines calls it before it writes, inside its db::Tx.
void refuse_inside_revaluation(Connection& conn, const std::optional<QString>& date, qint64 voucher_id,
                               const QString& debit, const QString& credit);

}  // namespace db
