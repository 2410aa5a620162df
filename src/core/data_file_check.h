#pragma once
// What the start-up finds at the data file before it does anything to it.
//
// An existing data file that is empty, is no database of this program, is
// damaged or cannot be read is never replaced by a new, empty company: the
// start-up says so, names the file and offers the newest backup. A file
// written by a newer version of the program (its stored data of a version
// above db::schema_version()) is not opened at all, so that this version
// neither changes its schema nor sets its stored version back.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace data_file_check {

enum class Problem { none, empty, not_database, damaged, unreadable, newer_version };

struct Finding {
    Problem problem = Problem::none;
    QString message;  // what is wrong and with which file; empty for none
};

// %1: the data file.
inline const QString MSG_EMPTY = QStringLiteral(
    "Tệp dữ liệu \"%1\" trống (0 byte): có thể nó đã bị cắt ngắn khi máy mất điện hoặc ổ đĩa đầy. Phần mềm không "
    "tạo dữ liệu mới đè lên tệp này.");
inline const QString MSG_NOT_DATABASE = QStringLiteral(
    "Tệp dữ liệu \"%1\" không phải là cơ sở dữ liệu của phần mềm (có thể đã bị ghi đè bằng nội dung khác). Phần "
    "mềm không mở và không thay thế tệp này.");
inline const QString MSG_DAMAGED =
    QStringLiteral("Tệp dữ liệu \"%1\" bị hỏng, không đọc được. Phần mềm không mở và không thay thế tệp này.");
// %1: the data file; %2: the version that last opened it; %3: this version.
// (A file of a newer version that does not say a newer program version is
// told with db::MSG_NEWER_SCHEMA.)
inline const QString MSG_NEWER_VERSION = QStringLiteral(
    "Tệp dữ liệu \"%1\" đã được mở bởi phiên bản %2 của phần mềm, mới hơn phiên bản đang chạy (%3). Phiên bản "
    "này không mở tệp, để không làm sai lệch dữ liệu do phiên bản mới ghi. Hãy cài phiên bản %2 hoặc mới hơn "
    "rồi mở lại.");

// Looks at the file at `db_path` without changing it (a log or journal left
// by a crash is taken in, as the engine does on any opening). No file there,
// a sound file of the program, and an empty database (a first start that was
// cut short before anything was stored) give Problem::none.
Finding inspect(const QString& db_path, const QString& current_version);

// Compares two version texts number by number ("1.10.0" after "1.9.2"; a
// missing number counts as 0, what is not a number as 0): <0, 0 or >0.
int compare_versions(const QString& a, const QString& b);

// The newest file directly inside one of `folders` that is a backup of the
// program ("ketoan_*.db", the raw copies of damaged files excepted) and
// passes backup_restore::validate_backup_file; no value when there is none.
// Newest by the time stamped in its name (its modification time for a copy
// made before a version change), as backup_restore::newest_first orders.
std::optional<QString> newest_backup(const QStringList& folders);

// When the backup at `backup` was made: the time stamped in its name, else
// its modification time.
QDateTime made_at(const QString& backup);

}  // namespace data_file_check
