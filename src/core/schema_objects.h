#pragma once
// The triggers, views, indexes and tables of a data file against the
// program's own.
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
// keeps them, are those of one of them. An object that is not the program's
// but one an earlier release made (core/release_objects.h: a statement the
// program has since changed, an object it no longer makes) is that
// release's own: a restore takes the file and the start replaces it without
// a word. Only what no release made is refused or reported. The engine's own
// automatic indexes and the temporary schema play no part.

#include "core/db.h"
#include "core/errors.h"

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
    "dữ liệu hiện tại được giữ nguyên.\n\nHãy phục hồi từ một bản sao lưu khác do phần mềm tạo ra, ví dụ một bản "
    "sao lưu tự động trong thư mục sao lưu tự động (xem \"Sao lưu - Phục hồi\").");
// %1: the objects, one a line.
inline const QString MSG_REBUILT_AT_START = QStringLiteral(
    "Tệp dữ liệu có trigger, view hoặc chỉ mục khác với thiết kế của phần mềm:\n%1\n\nPhần mềm đã xóa chúng và "
    "tạo lại theo đúng thiết kế của mình, để chúng không thay đổi số liệu khi ghi. Nếu tệp dữ liệu không do bạn "
    "sửa, hãy kiểm tra lại số liệu gần đây và nhật ký thao tác.");

// The program's own triggers, views and indexes, by name.
const std::vector<Object>& program_objects();

// The file's triggers, views and indexes that are not the program's: those
// no release made (made otherwise under one of its names, or of no name of
// its) and those an earlier release made; and the program's that the file
// lacks (type, name and the program's statement); each by name.
struct Differences {
    std::vector<Object> foreign;
    std::vector<Object> earlier;
    std::vector<Object> missing;
    bool empty() const { return foreign.empty() && earlier.empty() && missing.empty(); }
};
Differences compare(db::Connection& conn);

// The objects' kinds and names for a message, one a line ("trigger
// trg_x"), the names cut short and the list after 20.
QString listing(const std::vector<Object>& objects);

// Drops every object of the file that is not the program's and makes the
// program's own in place of it and of each it lacks, in one transaction.
// Returns what differed (empty: nothing changed). Fails when one of the
// program's statements cannot run on the file (a table it names lacks a
// column), which leaves the file as it was.
Differences rebuild(db::Connection& conn);

// The start's step, once the schema script and the migration have run and
// before the seeds write: rebuild(). For a file the program stamped that
// held objects no release made, the message saying what was made again
// (MSG_REBUILT_AT_START), and an audit row naming them (SCHEMA_AUDIT_ACTION,
// in the same transaction); the objects of an earlier release, and every
// object of a file of an older version (stamped 0), are brought to the
// program's own without a word. No value when nothing is to be said.
std::optional<QString> rebuild_at_start(db::Connection& conn);

// ---------------------------------------------------------------- tables
//
// The schema script makes a table only when missing too, so a file that
// arrives with one of the program's tables defined otherwise keeps it: a
// UNIQUE constraint of vouchers with ON CONFLICT REPLACE makes the second
// voucher of a day delete the first with its lines, one of audit_log with ON
// CONFLICT IGNORE leaves later vouchers without an audit row. A table cannot
// be made again without its rows, so a file whose tables differ from the
// program's is refused: by a restore (MSG_BACKUP_HAS_FOREIGN_TABLES) and by
// the start (ForeignTables), which offers the newest sound backup.
//
// Each table of the program's names is compared as core/schema_tables.h
// reads it (the pragmas, and the clauses they do not show). A column the
// migration adds may stand as the migration adds it (without the reference
// the schema script gives some) or be missing yet, and the order of the
// columns plays no part: a file of any earlier release compares equal before
// and after its upgrade. A table the file lacks is made by the schema
// script; tables of other names, and the engine's own, play no part.

// One of the program's tables that the file holds otherwise, and how, each
// difference as a text read from the file.
struct TableDifference {
    QString table;
    QStringList what;
};
std::vector<TableDifference> table_differences(db::Connection& conn);

// The tables and what differs for a message, one a line ("bảng vouchers:
// thêm UNIQUE (voucher_date, voucher_type)"), cleaned, cut short and the
// list bounded.
QString table_listing(const std::vector<TableDifference>& tables);

// %1: the tables, one a line.
inline const QString MSG_BACKUP_HAS_FOREIGN_TABLES = QStringLiteral(
    "File sao lưu có bảng dữ liệu mà cấu trúc (cột, ràng buộc, khóa) khác với thiết kế của phần mềm:\n%1\n\n"
    "Một bảng như vậy có thể tự xóa hoặc bỏ qua chứng từ, dòng bút toán hay nhật ký thao tác khi ghi, nên file "
    "này không được dùng để phục hồi. Tệp dữ liệu hiện tại được giữ nguyên.\n\nHãy phục hồi từ một bản sao lưu "
    "khác do phần mềm tạo ra, ví dụ một bản sao lưu tự động trong thư mục sao lưu tự động (xem \"Sao lưu - Phục "
    "hồi\").");
// %1: the data file; %2: the tables, one a line.
inline const QString MSG_FOREIGN_TABLES_AT_START = QStringLiteral(
    "Tệp dữ liệu \"%1\" có bảng dữ liệu mà cấu trúc (cột, ràng buộc, khóa) khác với thiết kế của phần mềm:\n%2"
    "\n\nMột bảng như vậy có thể tự xóa hoặc bỏ qua chứng từ, dòng bút toán hay nhật ký thao tác khi ghi, và không "
    "dựng lại được mà không mất dữ liệu, nên phần mềm không mở tệp này (tệp được giữ nguyên). Nếu tệp không do "
    "bạn sửa, hãy phục hồi từ một bản sao lưu trước đó.");

// The start's refusal of a data file whose tables differ.
PALVERO_ERROR_KIND(ForeignTables);

// Refuses (ForeignTables, MSG_FOREIGN_TABLES_AT_START) a file whose tables
// differ from the program's; only reads. The start runs it before the schema
// script writes anything.
void refuse_foreign_tables(db::Connection& conn);

}  // namespace schema_objects
