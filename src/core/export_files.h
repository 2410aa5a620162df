#pragma once
// What the PDF and XLSX exports share: the table handed over by a screen
// (header texts and cell texts, no widgets), the file-name rules of the save
// dialogs, and the safe write of a finished file into its place.

#include "core/errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace export_files {

// A write that failed (the file is open in another program, the folder
// takes no new files, the disk is full ...). The message names the path.
PALVERO_ERROR_KIND(ExportWriteError);

// One table cell as the screen shows it. `right_aligned` is true for cells
// the screen aligns to the right, which is how it shows amounts (the money
// cells and the amount columns of the reports). The printed books also say
// how a cell is printed (the files ignore it): `span` columns covered by the
// cell, the cells it covers after it left empty in the row; bold or italic
// type.
struct ExportCell {
    // Not an aggregate, so that a cell is written {text, right_aligned} and
    // a row of such braces never reads as one cell.
    ExportCell(QString text = QString(), bool right_aligned = false)
        : text(std::move(text)), right_aligned(right_aligned) {}
    QString text;
    bool right_aligned = false;
    int span = 1;
    bool bold = false;
    bool italic = false;
};

// Whether a cell text is kept on one line, on screen and on paper: a short
// text without blanks (a date, a voucher number, an account code, a figure)
// is never broken inside; longer texts and texts of several words wrap.
bool keeps_one_line(const QString& text);

struct ExportTable {
    QStringList headers;                        // one per column
    std::vector<std::vector<ExportCell>> rows;  // each row as long as headers
    QString footer;                             // the line under the table (a report's totals); none when empty
    int column_count() const { return static_cast<int>(headers.size()); }
};

// Told (done, total) as a long export goes on; answering false stops it.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// `path` with `extension` (".pdf", ".xlsx") appended unless it already ends
// with it in any letter case.
QString with_extension(const QString& path, const QString& extension);

// One part of a file name (no folders) with the characters that file
// systems refuse (\ / : * ? " < > | and control characters) replaced by "_",
// and the dots and blanks at its end, which Windows drops, removed.
QString file_name_part(const QString& part);

// A proposed file name cleaned as file_name_part does; only the last part is
// cleaned when `name` is an absolute path in an existing folder.
QString safe_file_name(const QString& name);

// %1: the file; %2: the link on its path.
inline const QString MSG_FOREIGN_LINK_IN_PATH = QStringLiteral(
    "Không ghi được file:\n%1\n\nThư mục \"%2\" trên đường dẫn là một liên kết (symbolic link) do tài khoản khác "
    "trên máy đặt trong thư mục mà nhiều tài khoản cùng ghi được: nó có thể dẫn tới một thư mục khác của bạn và "
    "ghi đè lên file ở đó, nên phần mềm không ghi qua nó. Hãy chọn thư mục khác.");
// %1: the file; %2: the folder on its path.
inline const QString MSG_FOREIGN_FOLDER_IN_PATH = QStringLiteral(
    "Không ghi được file:\n%1\n\nThư mục \"%2\" trên đường dẫn thuộc một tài khoản khác trên máy và nằm trong thư "
    "mục mà nhiều tài khoản cùng ghi được (có thể tài khoản ấy đã đặt nó vào chỗ thư mục của bạn): tài khoản ấy đọc "
    "được, thay được và xóa được file ghi vào đó, nên phần mềm không ghi vào nó. Hãy chọn thư mục của bạn hoặc thư mục "
    "khác.");
// The refusal of a write of `file` whose path holds what open_folder refused.
QString refused_path_message(const QString& file, const QString& refused, bool link);
// %1: the file; %2: one of the temporary names in the way.
inline const QString MSG_TEMPORARY_NAMES_TAKEN = QStringLiteral(
    "Không ghi được file:\n%1\n\nCác tên tạm bên cạnh nó đều đã có file khác chiếm chỗ (ví dụ \"%2\"), có thể do "
    "một tài khoản khác trên máy đặt sẵn. Hãy xóa các file đó hoặc chọn thư mục khác.");

// Writes `bytes` to `path` all at once: into a new file beside it (created
// here, never opened through a link, under a name nobody can make ahead),
// which is then renamed over `path`, so a failed write leaves an existing
// file as it was, and a symbolic link at `path` (one another account put in
// a shared folder) is replaced by the file, never its target written. The
// folders of the path are opened name by name: a link of another account in
// a folder others can write is refused (MSG_FOREIGN_LINK_IN_PATH), and so is
// a folder of another account there (MSG_FOREIGN_FOLDER_IN_PATH). The file
// is readable as the umask allows (the colleague of an office's group folder
// the report is for) and never writable by another account, whatever the
// mode of a file it replaces. Throws ExportWriteError naming the path on
// failure (also where the folder does not let this account replace what is
// at `path`, and MSG_TEMPORARY_NAMES_TAKEN when no temporary name is free).
void save_bytes(const QString& path, const QByteArray& bytes);

// Reads a finished file from the temporary folder and saves it to `path`
// as save_bytes does.
void move_into_place(const QString& temp_path, const QString& path);

// The message of a failed write of `path`; a reason that is the system's
// text of a full disk, missing rights or a read-only disk, or a disk left
// with under 1 MB free, gives the translated message of storage_errors.
QString write_error_message(const QString& path, const QString& reason);

}  // namespace export_files
