#pragma once
// One running program per data file.
//
// The logged-in user is kept in the data file itself (the settings row read
// by the audit triggers and the company information), so two instances on
// one file would record and print each other's user. The program therefore
// holds a lock file beside the data file ("ketoan.db.lock") for as long as
// it runs. A lock left by a program that no longer runs (a crash, a power
// cut) is stale and is taken over.

#include <QString>

#include <memory>

class QLockFile;

namespace instance_lock {

inline const QString MSG_ALREADY_RUNNING = QStringLiteral(
    "Phần mềm đang được mở với tệp dữ liệu này ở một cửa sổ khác:\n%1\n\n"
    "Mỗi tệp dữ liệu chỉ được mở bởi một cửa sổ phần mềm. Hãy dùng cửa sổ đang mở, "
    "hoặc đóng nó rồi mở lại.");

// The lock file of a data file: its path followed by ".lock".
QString lock_path(const QString& db_path);

// Holds the lock of one data file; released when destroyed.
class Holder {
public:
    explicit Holder(std::unique_ptr<QLockFile> lock);
    ~Holder();
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

private:
    std::unique_ptr<QLockFile> lock_;
};

// Takes the lock of the data file at `db_path`, taking over a stale one.
// Refuses (RefusalError) with MSG_ALREADY_RUNNING, naming the data file,
// while another running program holds it, and with a message of its own when
// the lock file cannot be written.
std::unique_ptr<Holder> acquire(const QString& db_path);

}  // namespace instance_lock
