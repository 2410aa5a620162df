#pragma once
// The copy of the data file made at start-up before the migration changes
// its stored data, kept as the way back from the upgrade.

#include "core/backup_restore.h"
#include "core/db.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace backup_restore {

// %1: the running version; %2: why the copy failed.
inline const QString MSG_PRE_UPGRADE_COPY_FAILED = QStringLiteral(
    "Chưa tạo được bản sao của tệp dữ liệu trước khi chuyển sang phiên bản %1, nên phần mềm dừng lại và chưa "
    "thay đổi gì trong tệp dữ liệu.\n\n%2");

// The data file's note of the copy made before the first attempt of an
// upgrade: {"file": its name in the folder, "for": the running version}.
inline constexpr const char* PRE_UPGRADE_COPY_KEY = "pre_upgrade_copy";
// What the window says while the copy is made.
inline const QString MSG_COPYING_BEFORE_UPGRADE = QStringLiteral("Đang sao chép tệp dữ liệu trước khi nâng cấp…");

// Start-up, before init_db and before any connection to `db_path` is open:
// when the version of the file's stored data is below db::schema_version()
// (the migration will change it), copies the database (through the engine,
// so that a log left by a crash is in the copy) to
// "ketoan_truoc_nang_cap_<old or cu>_den_<current_version>.db" in `dest_dir`
// (DEFAULT_AUTO_BACKUP_DIR() when absent or empty), <old> being the program
// version of the last start (LAST_RUN_VERSION_KEY), with the data file's
// modification time, and returns the copy's path. A copy of that name is
// never replaced: the next free "_2", "_3", ... is taken. `report` is told
// from the start of the copy on (MSG_COPYING_BEFORE_UPGRADE, in MB).
//
// The copy is the way back from the upgrade, so it is kept: the data file
// notes it (PRE_UPGRADE_COPY_KEY) with the running version as the last
// start's. An attempt that does not end (killed, a full disk) starts again
// with the same note: while the noted copy stands in the folder as a copy of
// these books and no other start went through since (each notes its own
// version), the data have not changed, and that copy is returned, no other
// made. The pruning keeps GIU_LAI_BAN_TRUOC_NANG_CAP such copies, the one
// just made among them whatever its time.
//
// Runs for every role. No data file, one without the program's settings, and
// one of this version of stored data or a newer one give no value, whatever
// the program versions. A copy that cannot be made fails (AppError
// MSG_PRE_UPGRADE_COPY_FAILED, saying why): the upgrade must not go on
// without it.
std::optional<QString> backup_before_upgrade(const QString& db_path, const QString& current_version,
                                             const std::optional<QString>& dest_dir = std::nullopt,
                                             const db::ProgressReport& report = {});

// Start-up, after the shared connection is open: stores the running version.
void remember_current_version(db::Connection& conn, const QString& current_version);

}  // namespace backup_restore
