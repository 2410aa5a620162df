#pragma once
// The triggers, views and indexes of a data file against the program's own.
//
// The schema script and the migration make each of them only when missing
// ("IF NOT EXISTS"), so a file that arrives with an object of the program's
// name made otherwise keeps it: a trigger that alters every cash receipt, or
// makes a viewer an administrator when he changes his font size, would run
// in every write. A restore refuses a file of the program holding any such
// object; the start makes the program's own again in place of what differs.
//
// The program's own objects are those the schema script and the migration
// make in a new database (worked out once per process, in memory); an
// object is the program's when its kind, name and statement, as the engine
// keeps them, are those of one of them. The engine's own automatic indexes
// and the temporary schema play no part. A later version that changes an
// object's statement drops the old one in its migration.

#include "core/db.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace schema_objects {

// One trigger, view or index as "sqlite_schema" keeps it.
struct Object {
    QString type;  // "trigger", "view" or "index"
    QString name;
    QString sql;
};

// %1: the objects, one a line.
inline const QString MSG_BACKUP_HAS_FOREIGN_OBJECTS = QStringLiteral(
    "File sao lưu có trigger, view hoặc chỉ mục không thuộc thiết kế của phần mềm:\n%1\n\nChúng có thể tự "
    "thay đổi số liệu hoặc quyền của người dùng mỗi khi ghi, nên file này không được dùng để phục hồi. Tệp "
    "dữ liệu hiện tại được giữ nguyên.");
// %1: the objects, one a line.
inline const QString MSG_REBUILT_AT_START = QStringLiteral(
    "Tệp dữ liệu có trigger, view hoặc chỉ mục khác với thiết kế của phần mềm:\n%1\n\nPhần mềm đã xóa chúng và "
    "tạo lại theo đúng thiết kế của mình, để chúng không thay đổi số liệu khi ghi. Nếu tệp dữ liệu không do bạn "
    "sửa, hãy kiểm tra lại số liệu gần đây và nhật ký thao tác.");

// The program's own triggers, views and indexes, by name.
const std::vector<Object>& program_objects();

// The file's triggers, views and indexes that are not the program's (made
// otherwise under one of its names, or of no name of its), and the
// program's that the file lacks (type, name and the program's statement),
// in this order, each by name.
struct Differences {
    std::vector<Object> foreign;
    std::vector<Object> missing;
    bool empty() const { return foreign.empty() && missing.empty(); }
};
Differences compare(db::Connection& conn);

// The objects' kinds and names for a message, one a line ("trigger
// trg_x"), the names cut short and the list after 20.
QString listing(const std::vector<Object>& objects);

// Drops every object of the file that is not the program's and makes the
// program's own in place of it and of each it lacks, in one transaction.
// Returns what was dropped (empty: nothing changed). Fails when one of the
// program's statements cannot run on the file (a table it names lacks a
// column), which leaves the file as it was.
std::vector<Object> rebuild(db::Connection& conn);

// The start's step, once the schema script and the migration have run and
// before the seeds write: rebuild(). For a file the program stamped, the
// message saying what was made again (MSG_REBUILT_AT_START); a file of an
// older version (stamped 0), whose objects were made by that version, is
// brought to the program's own without a word. No value when nothing
// differed.
std::optional<QString> rebuild_at_start(db::Connection& conn);

}  // namespace schema_objects
