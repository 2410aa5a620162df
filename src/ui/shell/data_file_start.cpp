/*
 * Decides at start-up whether the data file can be used, and puts a backup in its place when it
 * cannot and the user agrees. check_data_file_at_start first has a foreign log moved away, then
 * inspects the file and lets the start go on, stops it, or passes the problem to
 * offer_newest_backup. That function prepares the backup and the safety copy under a progress
 * window and only then swaps the file. A failed log move or restore is shown to the user and
 * returned as false. The sweep of leftovers is separate and only warns.
 */
#include "ui/shell/data_file_start.h"

#include "core/app_branding.h"
#include "core/backup_restore.h"
#include "core/crash_leftovers.h"
#include "core/data_file_check.h"
#include "core/db.h"
#include "core/db_log.h"
#include "core/restore_backup.h"
#include "core/session.h"
#include "core/storage_errors.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/work_progress.h"

#include <QDir>

namespace ui {

bool check_data_file_at_start(const QString& db_path, const QString& version, const QStringList& backup_folders) {
    using data_file_check::Problem;
    // A log beside the file that is not its own is moved aside before
    // anything opens the file (the engine would play it into the file).
    try {
        // For a file books.db the message names books.db-wal as the log, followed by its new
        // place. No value means nothing was moved, and the start goes on without a message.
        if (const std::optional<QString> aside = db::set_aside_foreign_log(db_path))
            prompts().warning(
                nullptr, app_branding::APP_NAME,
                db::MSG_FOREIGN_LOG_SET_ASIDE.arg(QDir::toNativeSeparators(db_path),
                                                  QDir::toNativeSeparators(db_path + QStringLiteral("-wal")),
                                                  QDir::toNativeSeparators(*aside)));
    } catch (const std::exception& e) {
        prompts().critical(nullptr, app_branding::APP_NAME, storage_errors::describe(e, db_path));
        return false;
    }
    const data_file_check::Finding finding = data_file_check::inspect(db_path, version);
    if (finding.problem == Problem::none) return true;
    // These two cases end the start without offering a backup, so the file is left as it is.
    if (finding.problem == Problem::unreadable || finding.problem == Problem::newer_version) {
        prompts().critical(nullptr, app_branding::APP_NAME, finding.message);
        return false;
    }
    return offer_newest_backup(db_path, finding.message, backup_folders, finding.problem == Problem::empty);
}

bool offer_newest_backup(const QString& db_path, const QString& problem, const QStringList& backup_folders,
                         bool may_begin_afresh) {
    const QString title = app_branding::APP_NAME;
    const std::optional<QString> backup = data_file_check::newest_backup(backup_folders);
    // The test keeps first() from being called on an empty list. The message names just the first
    // folder, although the whole list is passed to the search.
    const QString searched = backup_folders.isEmpty() ? QString() : QDir::toNativeSeparators(backup_folders.first());
    if (!backup) {
        if (!may_begin_afresh) {
            prompts().critical(nullptr, title, problem + MSG_NO_BACKUP.arg(searched));
            return false;
        }
        const int chosen =
            prompts().choose(nullptr, title, problem + MSG_NO_BACKUP.arg(searched) + MSG_EMPTY_FIRST_START,
                             {{START_EMPTY_BUTTON, ChoiceRole::action}, {START_QUIT_BUTTON, ChoiceRole::no}}, 1);
        // The answer is a position in the button list: 0 is starting empty, and any other value
        // ends the start. The file itself is not touched here.
        return chosen == 0;
    }

    const QString written = data_file_check::made_at(*backup).toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    const QString kept_in = QDir::toNativeSeparators(
        QDir(backup_restore::DEFAULT_AUTO_BACKUP_DIR()).filePath(QString::fromLatin1(backup_restore::SAFETY_SUBDIR)));
    const int chosen =
        prompts().choose(nullptr, title,
                         problem + MSG_OFFER_BACKUP.arg(QDir::toNativeSeparators(*backup), written, kept_in) +
                             backup_restore::ignored_beside_note(*backup),
                         {{START_RESTORE_BUTTON, ChoiceRole::action}, {START_QUIT_BUTTON, ChoiceRole::no}}, 1);
    if (chosen != 0) return false;

    // The program's own work before any login: the broken file has no users.
    session::SystemScope system;
    try {
        // The backup brought to the present schema off the GUI thread, with
        // the start-up's progress window.
        // The safety copy of the broken file too.
        std::optional<backup_restore::PreparedRestore> prepared;
        std::unique_ptr<db::Connection> broken = db::get_connection(db_path);
        std::optional<QString> kept;
        // prepared and kept are filled through references and read once this call returns.
        // Preparing comes first: if it throws, neither the safety copy nor the swap below is
        // reached.
        run_with_progress([&](const db::ProgressReport& report) {
            prepared.emplace(backup_restore::prepare_restore(*backup, report));
            // The user has chosen already: the raw copy of a damaged file is
            // kept and the restore goes on.
            kept = backup_restore::save_books_before_restore(
                *broken, *prepared, [](const QString&) { return true; }, report);
        });
        backup_restore::put_restored_in_place(broken, *prepared);
        prompts().information(nullptr, title,
                              MSG_RESTORED_AT_START.arg(QDir::toNativeSeparators(*backup),
                                                        QDir::toNativeSeparators(kept.value_or(QString()))) +
                                  backup_restore::ignored_beside_note(*backup));
        return true;
    } catch (const std::exception& e) {
        // A failure at any step of the restore, opening the present file included, is explained
        // here and ends the start.
        prompts().critical(nullptr, title, storage_errors::describe(e, db_path));
        return false;
    }
}

void sweep_crash_leftovers(const QStringList& folders) {
    // The removal happens inside this call; the result is used only for what was left behind.
    // Nothing is returned, so leftovers do not stop the start.
    const backup_restore::SweptLeftovers swept = backup_restore::remove_crash_leftovers(folders);
    if (!swept.left.isEmpty())
        prompts().warning(nullptr, app_branding::APP_NAME, backup_restore::leftovers_left_note(swept.left));
}

}  // namespace ui
