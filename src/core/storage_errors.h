#pragma once
// One translation of the failures of the database engine and of the file
// system into the Vietnamese message the user sees: what happened, to which
// file, and what to do. The slot guard, the start-up and every writer of
// files use it, so that a full disk, a file without write rights, a file
// that is not a database or is damaged, a lock held too long and an I/O
// error read the same wherever they happen. The engine's or the system's own
// text follows in brackets, for support.

#include "core/errors.h"

#include <QString>

#include <exception>
#include <optional>

namespace storage_errors {

// A failure of the disk or of the data file, carrying the translated message.
PALVERO_ERROR_KIND(StorageError);

// The message for the engine's result code `code` (primary or extended) met
// on `file`; no value for a code that is no storage failure (a constraint, a
// misuse, a syntax error).
std::optional<QString> engine_message(int code, const QString& file, const QString& engine_text = QString());
// The same for an operating-system error number (ENOSPC, EACCES, EROFS, ...).
std::optional<QString> system_message(int error_number, const QString& file, const QString& system_text = QString());

// The same for a failure of the disk known only by the system's text of its
// error (what Qt's file classes report: the text of strerror): no room, no
// rights, a read-only disk, an I/O error; no value for any other text.
std::optional<QString> system_text_message(const QString& system_text, const QString& file);

// The message of an engine exception (SQLite::Exception) or a file-system
// or system error (std::filesystem::filesystem_error names its own path,
// which then wins over `file`); no value for any other error and for codes
// that are no storage failure. For an engine error of the disk (an I/O error,
// a file that cannot be opened), `system_errno` is the system's error number
// behind it (sqlite3_system_errno of the connection, read before the
// connection goes): a full disk, a read-only disk or missing rights are said
// as such, not as an I/O error.
std::optional<QString> translate(const std::exception& e, const QString& file, int system_errno = 0);

// The message for the data file's log (`log_file`, "<data file>-wal")
// deleted or replaced while the program has it open; `saves_written` when
// what it held is in the data file now; `set_aside_as`, where the file that
// stood at the log's name was moved (db::set_aside), when it was.
QString log_moved_message(const QString& log_file, bool saves_written, const QString& set_aside_as = QString());

// A log beside a database file from this size on is named in the message of
// a full disk: an idle program never leaves one so large.
inline constexpr qint64 LARGE_LOG_BYTES = 4 * 1024 * 1024;

// True for an engine failure that says the file is damaged or no database
// (SQLITE_CORRUPT, SQLITE_NOTADB): a backup is what helps.
bool is_damaged_file(const std::exception& e);

// The text to show for any error: the ready message of an AppError, the
// translation where there is one, else what the error says of itself.
QString describe(const std::exception& e, const QString& file);

// Runs `fn`; an engine or file-system failure it raises comes out as a
// StorageError with the translated message naming `file`. Anything else
// passes unchanged.
template <class F>
auto translating(const QString& file, F&& fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (const AppError&) {
        throw;
    } catch (const std::exception& e) {
        if (std::optional<QString> message = translate(e, file)) throw StorageError(*message);
        throw;
    }
}

}  // namespace storage_errors
