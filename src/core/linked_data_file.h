#pragma once
// A data file that is a symbolic link to the real file elsewhere (on
// another disk, a larger one): the program works on the real file the link
// names.
//
// The engine itself opens the real file and keeps its log and its index
// beside it; so the start's look at a log left beside the file, the lock of
// one program per data file, the checkpoint's watch of the file and the
// restore (which renames a copy over the data file) all take the real file's
// path, given once at start (main sets it as db::db_path()): a log beside the
// real file is checked before anything opens it, two data folders linking one
// file take one lock, and a restore replaces the real file, the link staying
// as it was. A folder on the way that is a link (the data folder itself
// one) is taken as the folder it names too: the engine's opening of the
// copies the program makes beside the data file (a restore's) refuses a
// path with a link in it. A link that is not this account's, one
// that names nothing or no regular file, a real file of another account or
// in a folder another account may write is refused at start, saying what to
// do.

#include <QString>

#include <optional>

namespace db {

// %1: the data file; %2: what the link names; %3: why it is refused.
inline const QString MSG_LINKED_DATA_FILE_REFUSED = QStringLiteral(
    "Tệp dữ liệu \"%1\" là một liên kết tới \"%2\", nhưng %3, nên phần mềm không mở dữ liệu qua liên kết này "
    "(chưa có gì thay đổi). Hãy sửa liên kết cho đúng tệp dữ liệu của bạn, hoặc xóa liên kết và chép tệp dữ liệu "
    "thật vào chỗ của nó, rồi mở lại phần mềm.");
inline const QString LINK_NAMES_NOTHING = QStringLiteral("tệp ấy không tồn tại (có thể ổ đĩa chứa nó chưa được gắn)");
inline const QString LINK_NAMES_NO_FILE = QStringLiteral("đó không phải là một tệp dữ liệu thông thường");
inline const QString LINK_OF_ANOTHER = QStringLiteral("liên kết này do một tài khoản khác trên máy tạo ra");
inline const QString LINKED_FILE_OF_ANOTHER = QStringLiteral("tệp ấy thuộc một tài khoản khác trên máy");
inline const QString LINKED_FILE_IN_SHARED_FOLDER =
    QStringLiteral("thư mục chứa tệp ấy cho phép tài khoản khác trên máy ghi vào");

// The data file the program works on for `path`, as an absolute path
// without links: the file itself (or nothing there yet) in the folder its
// folder names, or, when it is a symbolic link, the real file it names.
// Refuses (RefusalError,
// MSG_LINKED_DATA_FILE_REFUSED) a link of another account, one that names
// nothing or what is no regular file, a real file of another account, and
// one in a folder another account may write.
QString real_data_file(const QString& path);

// The absolute path of `path` without links (every link on the way taken as
// what it names); no value when it cannot be worked out (nothing there).
std::optional<QString> without_links(const QString& path);

}  // namespace db
