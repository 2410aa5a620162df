#include "core/instance_lock.h"

#include "core/errors.h"

#include <QDir>
#include <QLockFile>

namespace instance_lock {

QString lock_path(const QString& db_path) { return db_path + QStringLiteral(".lock"); }

Holder::Holder(std::unique_ptr<QLockFile> lock) : lock_(std::move(lock)) {}

Holder::~Holder() = default;  // QLockFile removes its file when destroyed

std::unique_ptr<Holder> acquire(const QString& db_path) {
    auto lock = std::make_unique<QLockFile>(lock_path(db_path));
    // A lock is stale only when the program that wrote it no longer runs: a
    // program left open for days keeps its lock.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0)) return std::make_unique<Holder>(std::move(lock));
    if (lock->error() == QLockFile::LockFailedError)
        throw RefusalError(MSG_ALREADY_RUNNING.arg(QDir::toNativeSeparators(db_path)));
    throw RefusalError(QStringLiteral("Không tạo được tệp khóa \"%1\" bên cạnh tệp dữ liệu. "
                                      "Hãy kiểm tra quyền ghi vào thư mục dữ liệu rồi mở lại phần mềm.")
                           .arg(QDir::toNativeSeparators(lock_path(db_path))));
}

}  // namespace instance_lock
