/*
 * Turns failures of the database engine, the file system and the operating system into messages
 * that tell the user what to do. An error code or errno value is first sorted into a
 * StorageFailure, whose text is then filled with the file's name and followed by the original
 * error text in brackets. Errors that are not about storage give no value, so that the caller can
 * go on to another explanation; describe() does so, ending at the exception's own text.
 */
#include "core/storage_errors.h"

#include <QDir>
#include <QFile>

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

namespace storage_errors {

namespace {

// The failures told apart by what the user has to do about them, not by their source: engine codes
// and errno values meet in the same kinds.
enum class StorageFailure { full, no_rights, read_only_medium, moved, not_database, damaged, busy, io, cannot_open };

// %1: the file.
QString failure_text(StorageFailure failure) {
    switch (failure) {
        case StorageFailure::full:
            return QStringLiteral(
                "Ổ đĩa chứa \"%1\" đã hết chỗ trống nên không ghi được. Hãy giải phóng dung lượng ổ đĩa "
                "(xóa bớt tệp không cần, chuyển các bản sao lưu cũ sang nơi khác) rồi thực hiện lại.");
        case StorageFailure::no_rights:
            return QStringLiteral(
                "Không có quyền ghi vào \"%1\". Hãy kiểm tra quyền của tệp và của thư mục chứa nó (tài khoản đang "
                "chạy phần mềm phải được đọc và ghi) rồi thực hiện lại.");
        case StorageFailure::read_only_medium:
            return QStringLiteral(
                "\"%1\" nằm trên ổ đĩa chỉ cho đọc (ví dụ đĩa CD hoặc USB đã khóa ghi) nên không ghi được. Hãy chọn "
                "một thư mục trên ổ đĩa ghi được, hoặc mở khóa ghi, rồi thực hiện lại.");
        case StorageFailure::moved:
            return QStringLiteral(
                "Tệp dữ liệu \"%1\" đã bị xóa, đổi tên hoặc thay bằng tệp khác trong khi phần mềm đang mở nên không "
                "ghi tiếp vào được. Hãy đóng phần mềm rồi mở lại; nếu tệp không còn, hãy phục hồi từ bản sao lưu "
                "mới nhất.");
        case StorageFailure::not_database:
            return QStringLiteral(
                "Tệp \"%1\" không phải là tệp dữ liệu của phần mềm (có thể đã bị ghi đè bằng nội dung khác). Hãy "
                "phục hồi từ bản sao lưu mới nhất (Sao lưu - Phục hồi).");
        case StorageFailure::damaged:
            return QStringLiteral(
                "Tệp dữ liệu \"%1\" bị hỏng. Hãy phục hồi từ bản sao lưu mới nhất (Sao lưu - Phục hồi); khi phục "
                "hồi, một bản nguyên trạng của tệp hỏng được giữ lại.");
        case StorageFailure::busy:
            return QStringLiteral(
                "Tệp dữ liệu \"%1\" đang được một thao tác khác ghi (một lần lưu khác, bản sao lưu hoặc phục hồi "
                "đang chạy) và đã chờ quá lâu mà thao tác đó chưa xong. Hãy đợi thao tác đó xong rồi thực hiện lại.");
        case StorageFailure::io:
            return QStringLiteral(
                "Lỗi đọc ghi ổ đĩa với \"%1\". Hãy kiểm tra ổ đĩa (ổ mạng hoặc USB còn kết nối) rồi thực hiện lại; "
                "nếu lỗi lặp lại, hãy phục hồi từ bản sao lưu mới nhất.");
        case StorageFailure::cannot_open:
            return QStringLiteral(
                "Không mở được \"%1\": tệp hoặc thư mục chứa nó không còn, hoặc không được phép truy cập. Hãy kiểm "
                "tra đường dẫn và quyền của thư mục rồi thực hiện lại.");
    }
    // Reached only by a value outside the enum. The switch has no default, so compiler warnings
    // can point out a new kind without a text.
    return QString();
}

// %1: the log; %2: its size in MB.
const QString LOG_FILLS_THE_DISK = QStringLiteral(
    "\nPhần lớn chỗ trống đã bị nhật ký ghi \"%1\" bên cạnh tệp dữ liệu chiếm (%2 MB): đó là những lần lưu đang chờ "
    "chép vào tệp dữ liệu, thường do một báo cáo dài hoặc một bản sao lưu đọc cùng lúc. Những lần lưu đã báo thành "
    "công vẫn được giữ. Hãy giải phóng ít nhất %2 MB trên ổ đĩa này; phần mềm tự chép rồi thu gọn nhật ký ghi khi "
    "đủ chỗ.");

// The sentence naming a large log beside `file`, or the empty text.
QString log_sentence(const QString& file) {
    // SQLite keeps the write-ahead log beside the database under the same name with "-wal"
    // appended.
    const QString log = file + QStringLiteral("-wal");
    struct stat st {};
    // A log that is missing, is not a regular file or is smaller than LARGE_LOG_BYTES does not
    // explain a full disk, so nothing is said of it.
    if (::stat(QFile::encodeName(log).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < LARGE_LOG_BYTES)
        return QString();
    // Rounded up, because the message asks the user to free at least this much: 104857600 bytes
    // give 100 MB, one byte more gives 101.
    const qint64 mb = (static_cast<qint64>(st.st_size) + 1024 * 1024 - 1) / (1024 * 1024);
    return LOG_FILLS_THE_DISK.arg(QDir::toNativeSeparators(log)).arg(mb);
}

QString storage_message(StorageFailure failure, const QString& file, const QString& original) {
    QString text = failure_text(failure).arg(QDir::toNativeSeparators(file));
    if (failure == StorageFailure::full && !file.isEmpty()) text += log_sentence(file);
    // Added after the file name was filled in, so a percent sign in the original text is not taken
    // for a placeholder.
    if (!original.isEmpty()) text += QStringLiteral("\n[%1]").arg(original);
    return text;
}

std::optional<StorageFailure> engine_failure(int code) {
    // Compared as a whole before the mask below: the code is 1032, and 1032 & 0xff is 8, plain
    // SQLITE_READONLY, which would send the user to check rights instead of reopening the program.
    if (code == SQLITE_READONLY_DBMOVED) return StorageFailure::moved;
    // Extended codes carry their primary code in the low byte: SQLITE_IOERR_WRITE is 778, and 778
    // & 0xff is 10, SQLITE_IOERR.
    switch (code & 0xff) {
        case SQLITE_FULL:
            return StorageFailure::full;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return StorageFailure::no_rights;
        case SQLITE_NOTADB:
            return StorageFailure::not_database;
        case SQLITE_CORRUPT:
            return StorageFailure::damaged;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return StorageFailure::busy;
        case SQLITE_IOERR:
            return StorageFailure::io;
        case SQLITE_CANTOPEN:
            return StorageFailure::cannot_open;
        default:
            // Other codes, such as a violated constraint, say nothing about the disk or the file.
            return std::nullopt;
    }
}

std::optional<StorageFailure> system_failure(int error_number) {
    switch (error_number) {
        case ENOSPC:
        // A used-up quota and a file over the size limit count as a full disk: in each case there
        // is no room for the write.
        case EDQUOT:
        case EFBIG:
            return StorageFailure::full;
        case EACCES:
        case EPERM:
            return StorageFailure::no_rights;
        // Kept apart from missing rights, since changing the file's permissions does not help on a
        // read-only medium.
        case EROFS:
            return StorageFailure::read_only_medium;
        case EIO:
            return StorageFailure::io;
        case ENOENT:
        case ENOTDIR:
            return StorageFailure::cannot_open;
        case EBUSY:
        case ETXTBSY:
            return StorageFailure::busy;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<QString> engine_message(int code, const QString& file, const QString& engine_text) {
    const std::optional<StorageFailure> failure = engine_failure(code);
    if (!failure) return std::nullopt;
    return storage_message(*failure, file, engine_text);
}

std::optional<QString> system_message(int error_number, const QString& file, const QString& system_text) {
    const std::optional<StorageFailure> failure = system_failure(error_number);
    if (!failure) return std::nullopt;
    return storage_message(*failure, file, system_text);
}

// For errors that reach the program only as text, without a number. The text must equal the
// system's wording for one of the listed numbers, or end with it after a colon and a space, as in
// "data.db: No space left on device".
std::optional<QString> system_text_message(const QString& system_text, const QString& file) {
    if (system_text.isEmpty()) return std::nullopt;
    // ENOENT, ENOTDIR, EBUSY and ETXTBSY are known to system_failure but not tried here, so their
    // texts give no value.
    for (const int error_number : {ENOSPC, EDQUOT, EFBIG, EACCES, EPERM, EROFS, EIO}) {
        const QString known = QString::fromLocal8Bit(std::strerror(error_number));
        if (system_text == known || system_text.endsWith(QStringLiteral(": ") + known))
            return system_message(error_number, file, system_text);
    }
    return std::nullopt;
}

std::optional<QString> translate(const std::exception& e, const QString& file, int system_errno) {
    if (const auto* engine = dynamic_cast<const SQLite::Exception*>(&e)) {
        const int extended = engine->getExtendedErrorCode();
        // SQLiteCpp sets the extended code to -1 where it has none; the plain code then stands in.
        // If that is -1 too, its low byte is 255, which matches no case of engine_failure.
        const int code = extended > 0 ? extended : engine->getErrorCode();
        // Behind an I/O error or a file that cannot be opened there may be a
        // full disk (the engine's index beside a log cannot grow), a
        // read-only disk or missing rights: the system's number says which.
        const int primary = code & 0xff;
        // SQLITE_CANTOPEN with ENOSPC is thus told as a full disk, not as a wrong path. EIO adds
        // nothing to the engine's code, and a number system_failure does not know falls through to
        // the engine's message as well.
        if ((primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) && system_errno != 0 && system_errno != EIO)
            if (std::optional<QString> message = system_message(system_errno, file, QString::fromUtf8(e.what())))
                return message;
        return engine_message(code, file, QString::fromUtf8(e.what()));
    }
    // Must come before the std::system_error branch: filesystem_error derives from it, and its
    // path would be lost there.
    if (const auto* fs_error = dynamic_cast<const std::filesystem::filesystem_error*>(&e)) {
        // The path the failing call named is more exact than the caller's `file`, which serves
        // only when the exception has none.
        const QString own = QString::fromStdString(fs_error->path1().string());
        // Only the values of these two categories are errno numbers; the same number in another
        // category means something else.
        if (fs_error->code().category() != std::generic_category() &&
            fs_error->code().category() != std::system_category())
            return std::nullopt;
        return system_message(fs_error->code().value(), own.isEmpty() ? file : own, QString::fromUtf8(e.what()));
    }
    if (const auto* system = dynamic_cast<const std::system_error*>(&e)) {
        if (system->code().category() != std::generic_category() && system->code().category() != std::system_category())
            return std::nullopt;
        return system_message(system->code().value(), file, QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

// The optional sentences are empty when they do not apply. The outer arg() fills its three places
// in one pass, so a percent sign in one inserted text is not taken for a place of the next.
QString log_moved_message(const QString& log_file, bool saves_written, const QString& set_aside_as) {
    return QStringLiteral(
               "Nhật ký ghi \"%1\" của tệp dữ liệu đã bị xóa, đổi tên hoặc thay bằng tệp khác trong khi phần mềm "
               "đang mở, nên phần mềm ngừng ghi để không mất các lần lưu.%2%3 Hãy đóng phần mềm rồi mở lại.")
        .arg(QDir::toNativeSeparators(log_file),
             saves_written ? QStringLiteral(" Những lần lưu trước đó đã được chép vào tệp dữ liệu.") : QString(),
             set_aside_as.isEmpty()
                 ? QString()
                 : QStringLiteral(" Tệp đang nằm ở tên của nhật ký không phải của phần mềm nên đã được chuyển sang "
                                  "\"%1\", để lần mở sau không dùng nhầm.")
                       .arg(QDir::toNativeSeparators(set_aside_as)));
}

// True for the two engine failures whose messages send the user to a backup; a busy file, a full
// disk or an exception from elsewhere gives false.
bool is_damaged_file(const std::exception& e) {
    const auto* engine = dynamic_cast<const SQLite::Exception*>(&e);
    if (!engine) return false;
    const int code = engine->getErrorCode() & 0xff;
    return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

// An AppError already carries a text meant for the user and is passed on unchanged, before
// translation is tried.
QString describe(const std::exception& e, const QString& file) {
    if (const auto* app_error = dynamic_cast<const AppError*>(&e)) return app_error->message();
    if (std::optional<QString> message = translate(e, file)) return *message;
    return QString::fromUtf8(e.what());
}

}  // namespace storage_errors
