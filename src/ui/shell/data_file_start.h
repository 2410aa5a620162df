#pragma once
// The start-up's look at the data file, once the program's lock on it is
// held and before anything else opens it (core/data_file_check.h).
//
// A file that is empty, no database of the program or damaged is never
// replaced without a word: the user is told which file it is and offered
// the newest backup of the backup folder (restored as the backup screen
// restores, keeping a copy of the file as it is) or to quit. Only an empty
// file with no backup anywhere may be started afresh, when the user says so.
// A file that cannot be read, and one written by a newer version (its stored
// data of a higher version than this program's), are told and nothing is
// opened.

#include <QString>
#include <QStringList>

namespace ui {

inline const QString START_RESTORE_BUTTON = QStringLiteral("Phục hồi từ bản sao lưu");
inline const QString START_EMPTY_BUTTON = QStringLiteral("Bắt đầu với dữ liệu trống");
inline const QString START_QUIT_BUTTON = QStringLiteral("Thoát");

// %1: the newest backup; %2: when it was written; %3: the folder where the
// copy of the present file is kept.
inline const QString MSG_OFFER_BACKUP = QStringLiteral(
    "\n\nBản sao lưu mới nhất tìm thấy:\n%1\n(lưu lúc %2)\n\nPhục hồi dữ liệu từ bản sao lưu này? Tệp dữ liệu "
    "hiện tại được giữ lại nguyên trạng trong thư mục \"%3\".");
// %1: the folder searched.
inline const QString MSG_NO_BACKUP = QStringLiteral(
    "\n\nKhông tìm thấy bản sao lưu nào trong \"%1\". Nếu có bản sao lưu ở nơi khác (USB, ổ mạng), hãy dùng "
    "chức năng Sao lưu - Phục hồi sau khi mở được phần mềm, hoặc nhờ người hỗ trợ chép bản sao lưu thành tệp "
    "dữ liệu.");
inline const QString MSG_EMPTY_FIRST_START = QStringLiteral(
    "\n\nNếu đây là lần mở đầu tiên bị ngắt giữa chừng (chưa có dữ liệu nào), có thể bắt đầu với dữ liệu trống.");
// %1: the backup restored; %2: the copy kept of the file it replaced.
inline const QString MSG_RESTORED_AT_START =
    QStringLiteral("Đã phục hồi dữ liệu từ bản sao lưu:\n%1\n\nBản của tệp dữ liệu cũ được giữ tại:\n%2");

// First of all, a log beside the file that is not the file's own is moved
// aside and named (db::set_aside_foreign_log, MSG_FOREIGN_LOG_SET_ASIDE);
// one that cannot be moved ends the start with the reason.
//
// Returns true when the start goes on (the file is sound or missing, was
// restored from the newest backup, or is empty and the user chose to begin
// afresh), false when the program must end. `backup_folders` are searched
// for the newest backup (the start-up gives the default backup folder and its
// safety sub-folder: the settings of a broken file cannot be read).
bool check_data_file_at_start(const QString& db_path, const QString& version, const QStringList& backup_folders);

// Tells `problem` (what is wrong with the data file `db_path`, which must be
// db::db_path()) and offers the newest sound backup in `backup_folders`,
// restored as the backup screen restores it (as the program's own work: a
// broken file has no user to log in; a copy of the file as it is is kept),
// or to quit. With no backup it says so, and offers to begin with empty data
// only when `may_begin_afresh`. Returns true when the start goes on: the
// backup was restored, or the user chose to begin afresh. The start-up also
// calls it when the file proves damaged while it is brought to the present
// schema.
bool offer_newest_backup(const QString& db_path, const QString& problem, const QStringList& backup_folders,
                         bool may_begin_afresh = false);

// The start's sweep of what a killed copy or restore left in `folders`
// (backup_restore::remove_crash_leftovers): what it leaves because it is not
// surely the program's is named in a warning (backup_restore::MSG_LEFTOVERS_LEFT).
void sweep_crash_leftovers(const QStringList& folders);

}  // namespace ui
