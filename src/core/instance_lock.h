#pragma once
// One running program per data file.
//
// The logged-in user is kept in the data file itself (the settings row read
// by the audit triggers and the company information), so two instances on
// one file would record and print each other's user. The program therefore
// holds an operating-system lock (flock) on a lock file beside the data file
// ("ketoan.db.lock") for as long as it runs. The kernel releases it when the
// program ends in any way (a crash, a kill, a power cut), so a lock is never
// left behind: what the file holds (the process number, for the message)
// plays no part, and an empty or old lock file is simply taken.

#include <QString>

#include <memory>

namespace instance_lock {

// %1: the data file; %2: the lock file; %3: what is known of the holder.
inline const QString MSG_ALREADY_RUNNING = QStringLiteral(
    "Phần mềm đang được mở với tệp dữ liệu này ở một cửa sổ khác:\n%1\n\n"
    "Mỗi tệp dữ liệu chỉ được mở bởi một cửa sổ phần mềm. Hãy dùng cửa sổ đang mở, "
    "hoặc đóng nó rồi mở lại.\n\n"
    "Khóa được giữ qua tệp \"%2\"%3. Nếu không thấy cửa sổ nào, chương trình đó có thể đang treo: hãy kết thúc "
    "nó (trong trình quản lý tác vụ) hoặc khởi động lại máy; khóa tự được nhả khi chương trình kết thúc, "
    "không cần xóa tệp khóa.");
// %1: the process number of the holder, as the lock file gives it.
inline const QString MSG_HOLDER = QStringLiteral(" bởi chương trình số %1");

// The lock file of a data file: its path followed by ".lock".
QString lock_path(const QString& db_path);

// Holds the lock of one data file; released (and its file removed) when
// destroyed.
class Holder {
public:
    Holder(int fd, QString path);
    ~Holder();
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

private:
    int fd_;
    QString path_;
};

// Takes the lock of the data file at `db_path`. Refuses (RefusalError) with
// MSG_ALREADY_RUNNING, naming the data file, the lock file and the holder's
// process number, while another running program holds it; with the
// translated failure (storage_errors: no room, no rights, a read-only disk)
// when the lock file cannot be opened.
std::unique_ptr<Holder> acquire(const QString& db_path);

}  // namespace instance_lock
