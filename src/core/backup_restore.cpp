/*
 * Makes manual and automatic copies of the books' database, decides when an automatic one is due
 * and deletes the surplus automatic ones. An automatic run reads the stored settings into a job,
 * copies and prunes, then stores the job's date. run_auto_backup_if_due takes these steps on one
 * connection, while make_auto_backup does only the middle one, on a connection of its own, and
 * leaves the others to its caller. The stored settings are the state these steps share: the last
 * date is written after the copy exists, so a failed run stays due. Pruning goes by the time in a
 * copy's name, not by the file's own times.
 */
#include "core/backup_restore.h"

#include "core/app_clock.h"
#include "core/backup_restore_internal.h"
#include "core/db_log.h"
#include "core/errors.h"
#include "core/export_files.h"
#include "core/private_files.h"
#include "core/session.h"
#include "core/storage_errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>

#include <SQLiteCpp/Backup.h>
#include <sqlite3.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backup_restore {
namespace fs = std::filesystem;

using internal::backup_of_books;
using internal::books_identity;
using internal::from_path;
using internal::join;
using internal::make_backup_copy;
using internal::own_regular_file;
using internal::to_path;

namespace {

// Reads a date in the ISO 8601 calendar or week form, extended or basic:
// 2025-01-31, 20250131, 2025-W05, 2025-W05-5, 2025W05, 2025W055.
std::optional<QDate> parse_iso_date(const QString& text) {
    // Gives no value when the text ends too soon or holds anything but ASCII digits, so the
    // callers below need no bounds checks of their own.
    auto digits = [&](int from, int count) -> std::optional<int> {
        if (from + count > text.size()) return std::nullopt;
        int value = 0;
        for (int i = from; i < from + count; ++i) {
            const QChar c = text.at(i);
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
            value = value * 10 + (c.unicode() - '0');
        }
        return value;
    };
    const auto year = digits(0, 4);
    if (!year || *year < 1) return std::nullopt;
    const int n = static_cast<int>(text.size());

    // Week dates.
    const bool extended = n > 4 && text.at(4) == QLatin1Char('-');
    // The W stands at index 5 in "2025-W05" and at index 4 in "2025W05".
    const int w_at = extended ? 5 : 4;
    if (n > w_at && text.at(w_at) == QLatin1Char('W')) {
        const auto week = digits(w_at + 1, 2);
        if (!week) return std::nullopt;
        int day = 1;
        // The index just past the two week digits. A text that ends here names no day and means
        // the Monday. A mixed form such as "2025-W055" fits neither branch below and is refused.
        const int rest = w_at + 3;
        if (n == rest) {
        } else if (extended && n == rest + 2 && text.at(rest) == QLatin1Char('-')) {
            const auto d = digits(rest + 1, 1);
            if (!d) return std::nullopt;
            day = *d;
        } else if (!extended && n == rest + 1) {
            const auto d = digits(rest, 1);
            if (!d) return std::nullopt;
            day = *d;
        } else {
            return std::nullopt;
        }
        if (*week < 1 || *week > 53 || day < 1 || day > 7) return std::nullopt;
        // An ISO year has a week 53 only when it begins on a Thursday, or on a Wednesday in a leap
        // year. 2020 was a leap year that began on a Wednesday, so 2020-W53 passes; 2021 began on
        // a Friday, so 2021-W53 is refused.
        if (*week == 53) {
            const int jan1 = QDate(*year, 1, 1).dayOfWeek();  // 1 = Monday
            if (!(jan1 == 4 || (jan1 == 3 && QDate::isLeapYear(*year)))) return std::nullopt;
        }
        // 4 January always lies in ISO week 1, so stepping back to its Monday gives the start of
        // the week year. For 2025-W05-5, 4 January is a Saturday, week 1 starts on 30 December
        // 2024, and 28 + 4 days later is 31 January 2025.
        const QDate jan4(*year, 1, 4);
        const QDate week1_monday = jan4.addDays(1 - jan4.dayOfWeek());
        return week1_monday.addDays(static_cast<qint64>(*week - 1) * 7 + (day - 1));
    }

    // Calendar dates.
    std::optional<int> month, day;
    // The length tells the two forms apart. Any other length leaves month and day unset and ends
    // in no value.
    if (n == 10 && extended && text.at(7) == QLatin1Char('-')) {
        month = digits(5, 2);
        day = digits(8, 2);
    } else if (n == 8) {
        month = digits(4, 2);
        day = digits(6, 2);
    }
    if (!month || !day) return std::nullopt;
    // The digits may still name no real day: 20250230 is refused by the validity check.
    const QDate date(*year, *month, *day);
    if (!date.isValid()) return std::nullopt;
    return date;
}

// The fallback stands in for an absent key only; a key stored with empty text gives that empty
// text.
QString setting_or(db::Connection& conn, const char* key, const QString& fallback) {
    return db::get_setting(conn, QString::fromLatin1(key)).value_or(fallback);
}

}  // namespace

// ================================================================ constants

QString DEFAULT_AUTO_BACKUP_DIR() { return join(db::data_dir(), QStringLiteral("backups")); }

// ================================================================ backup and restore

namespace {

// Notes `dir` first among the folders manual backups were written to. A
// note that cannot be written keeps no backup from being made.
void remember_backup_folder(db::Connection& conn, const QString& dir) {
    if (dir.isEmpty()) return;
    // Stored as an absolute path, so the note does not depend on the working directory of a later
    // run.
    const QString folder = QFileInfo(dir).absoluteFilePath();
    QStringList folders = manual_backup_folders(conn);
    // Removing before prepending moves a folder already noted to the front instead of listing it
    // twice. The loop below then drops the folders used longest ago.
    folders.removeAll(folder);
    folders.prepend(folder);
    while (folders.size() > MANUAL_BACKUP_FOLDERS_KEPT) folders.removeLast();
    try {
        const session::OwnWrite own;  // the program's note
        db::set_setting(
            conn, QString::fromLatin1(MANUAL_BACKUP_DIRS_KEY),
            QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(folders)).toJson(QJsonDocument::Compact)));
    } catch (const std::exception&) {
    }
}

}  // namespace

QString backup_database(db::Connection& conn, const QString& dest_dir) {
    // Checked first, so a refused caller does not even get the folder noted.
    session::require_role(BACKUP_ROLES, session::NO_RIGHT_MESSAGE);
    // Noted before the copy begins: a copy killed half-way leaves its
    // temporary file there, which the next start removes.
    remember_backup_folder(conn, dest_dir);
    return make_backup_copy(conn, dest_dir);
}

QStringList manual_backup_folders(db::Connection& conn) {
    QStringList folders;
    try {
        const std::optional<QString> stored = db::get_setting(conn, QString::fromLatin1(MANUAL_BACKUP_DIRS_KEY));
        // An oversized note counts as no note at all and is not parsed.
        if (!stored || stored->size() > 64 * 1024) return folders;
        // Text that is not valid JSON gives an empty array, so the loop simply does not run.
        const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
        for (const QJsonValue& value : doc.array()) {
            // An entry that is not a string reads as empty text and is skipped below.
            const QString folder = value.toString();
            if (!folder.isEmpty() && !folders.contains(folder)) folders << folder;
            if (folders.size() == MANUAL_BACKUP_FOLDERS_KEPT) break;
        }
    } catch (const std::exception&) {
    }
    return folders;
}

void _don_dep_ban_sao_luu_cu(db::Connection& books, const QString& dest_dir, const QString& just_made) {
    try {
        const QString identity = books_identity(books);
        // Brought to the same normal form as the paths found in the folder, because the two are
        // compared as text below.
        const QString kept = just_made.isEmpty() ? QString() : from_path(to_path(just_made).lexically_normal());
        const QString prefix = QString::fromLatin1(AUTO_BACKUP_PREFIX);
        std::vector<DatedCopy> backups;
        std::error_code ec;
        fs::directory_iterator it(to_path(dest_dir), ec);
        if (ec) return;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) return;
            const QString name = from_path(it->path().filename());
            const std::optional<QDateTime> made = time_in_name(name);
            if (!name.startsWith(prefix) || !made) continue;
            const QString path = from_path(it->path().lexically_normal());
            // The copy just made skips both checks. For the others ownership is tested first, so a
            // link or another account's file is never handed to backup_of_books.
            if (path != kept && (!own_regular_file(it->path()) || !backup_of_books(it->path(), identity))) continue;
            backups.push_back({path, *made});
        }
        newest_first(backups);
        // The copy just made is the newest of all, whatever its stamp says.
        std::stable_partition(backups.begin(), backups.end(), [&](const DatedCopy& b) { return b.path == kept; });
        // Index 0 is the copy just made, when it was found, so this loop cannot reach it. With 32
        // backups and 30 kept, indexes 30 and 31 are deleted. A file that is already gone makes
        // remove return false, which also ends the loop.
        for (size_t i = SO_BAN_SAO_LUU_GIU_LAI; i < backups.size(); ++i)
            if (!fs::remove(to_path(backups[i].path), ec) || ec) return;
    } catch (...) {
        // The pruning never fails its caller: what is left waits for the next one.
    }
}

std::optional<QDateTime> time_in_name(const QString& file_name) {
    // The optional number runs from 2 to 9999 without leading zeros, so "_1" and "_02" do not
    // match.
    static const QRegularExpression STAMPED(
        QStringLiteral("^ketoan_[a-z_]+_(\\d{8}_\\d{6})(?:_([2-9]|[1-9]\\d{1,3}))?\\.db$"));
    const QRegularExpressionMatch match = STAMPED.match(file_name);
    if (!match.hasMatch()) return std::nullopt;
    // The pattern accepts any lower-case word after "ketoan_", so the text before the stamp must
    // still equal one of the three known prefixes.
    const QString prefix = file_name.left(match.capturedStart(1));
    if (prefix != QLatin1String(BACKUP_PREFIX) && prefix != QLatin1String(AUTO_BACKUP_PREFIX) &&
        prefix != QLatin1String(DAMAGED_PREFIX))
        return std::nullopt;
    // The pattern checks only the count of digits; a stamp with month 13 fails here.
    const QDateTime made = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd_HHmmss"));
    if (!made.isValid()) return std::nullopt;
    // The n-th copy of one second ("_2", "_3"), made after the first.
    return match.hasCaptured(2) ? made.addMSecs(match.captured(2).toInt() - 1) : made;
}

void newest_first(std::vector<DatedCopy>& copies) {
    // The comparison is strict because the sort requires it to give false for equal times.
    std::stable_sort(copies.begin(), copies.end(),
                     [](const DatedCopy& a, const DatedCopy& b) { return a.made > b.made; });
}

// ================================================================ automatic backup

AutoBackupSettings get_auto_backup_settings(db::Connection& conn, BadInterval bad) {
    AutoBackupSettings s;
    // Only the exact text "1" means on; any other stored text reads as off.
    s.enabled = setting_or(conn, AUTO_BACKUP_ENABLED_KEY, QStringLiteral("1")) == QStringLiteral("1");
    s.dir = setting_or(conn, AUTO_BACKUP_DIR_KEY, DEFAULT_AUTO_BACKUP_DIR());
    const QString interval = setting_or(conn, AUTO_BACKUP_INTERVAL_KEY, QString::number(DEFAULT_INTERVAL_DAYS));
    s.last_date = setting_or(conn, AUTO_BACKUP_LAST_KEY, QString());

    bool ok = false;
    // Spaces around the number are tolerated. A number too large for an int fails just as text
    // does.
    const int days = interval.trimmed().toInt(&ok, 10);
    if (!ok && bad == BadInterval::as_one) {
        s.interval_days = 1;
        return s;
    }
    if (!ok)
        throw AppError(
            QStringLiteral("Số ngày giữa các lần sao lưu tự động trong cài đặt không hợp lệ: \"%1\".").arg(interval));
    s.interval_days = days;
    return s;
}

void set_auto_backup_settings(db::Connection& conn, bool enabled, const QString& dest_dir, int interval_days) {
    session::require_role(BACKUP_ROLES, session::NO_RIGHT_MESSAGE);
    if (interval_days < 1) throw RefusalError(MSG_INTERVAL_TOO_SMALL);
    if (dest_dir.isEmpty()) throw RefusalError(MSG_DIR_REQUIRED);
    // Opened after the checks, so a refused call writes nothing.
    db::Tx tx(conn);
    db::set_setting(conn, QString::fromLatin1(AUTO_BACKUP_ENABLED_KEY),
                    enabled ? QStringLiteral("1") : QStringLiteral("0"));
    db::set_setting(conn, QString::fromLatin1(AUTO_BACKUP_DIR_KEY), dest_dir);
    db::set_setting(conn, QString::fromLatin1(AUTO_BACKUP_INTERVAL_KEY), QString::number(interval_days));
    tx.commit();
}

std::optional<AutoBackupJob> auto_backup_job(db::Connection& conn) {
    const AutoBackupSettings settings = get_auto_backup_settings(conn);
    if (!settings.enabled) return std::nullopt;
    const QDate today = app_clock::today();
    std::optional<QDate> last_after_today;
    if (!settings.last_date.isEmpty()) {
        // A stored text that is no date gives no value, passes both tests below and so leaves the
        // backup due.
        const std::optional<QDate> last = parse_iso_date(settings.last_date);
        // Tested before the interval: a later date gives a negative day count, which would
        // otherwise look recent enough. With an interval of 7 and a last date of 1 January, 7
        // January is 6 days on and not due, while 8 January is due.
        if (last && *last > today)
            last_after_today = last;
        else if (last && last->daysTo(today) < settings.interval_days)
            return std::nullopt;
    }
    return AutoBackupJob{settings.dir, today, last_after_today};
}

QString clock_note(const AutoBackupJob& job) {
    if (!job.last_after_today) return QString();
    const QString format = QStringLiteral("dd/MM/yyyy");
    return MSG_CLOCK_BEHIND.arg(job.today.toString(format), job.last_after_today->toString(format));
}

namespace {

QString copy_and_prune(db::Connection& source, const AutoBackupJob& job, const std::atomic<bool>* cancel) {
    // The rule of its safety folder: never a folder of another account.
    if (!job.dir.isEmpty() &&
        !storage_errors::translating(job.dir, [&] { return private_files::make_trusted_dir(job.dir); }))
        throw RefusalError(MSG_AUTO_DIR_NOT_OURS.arg(QDir::toNativeSeparators(job.dir)));
    // The copy comes before the pruning: when it fails or is cancelled, the exception leaves here
    // and no older backup has been deleted.
    const QString path = make_backup_copy(source, job.dir, AUTO_BACKUP_PREFIX, cancel);
    _don_dep_ban_sao_luu_cu(source, job.dir, path);
    return path;
}

}  // namespace

QString make_auto_backup(const QString& db_file, const AutoBackupJob& job, const std::atomic<bool>& cancel) {
    // No busy wait in the engine: the copy waits between its slices itself,
    // where it also sees a cancel.
    SQLite::Database source(db_file.toStdString(), SQLite::OPEN_READONLY);
    return copy_and_prune(source, job, &cancel);
}

void record_auto_backup(db::Connection& conn, const AutoBackupJob& job) {
    const session::OwnWrite own;  // the program's note, whoever is logged in
    // Takes the job's day rather than asking the clock again, so a copy that runs past midnight
    // counts for the day it began. The ISO form is one that parse_iso_date reads back.
    db::set_setting(conn, QString::fromLatin1(AUTO_BACKUP_LAST_KEY), job.today.toString(Qt::ISODate));
}

AutoBackupResult run_auto_backup_if_due(db::Connection& conn) {
    AutoBackupResult result;
    // Fills in the shared result, so a clock note or path set before the failure still reaches the
    // caller.
    auto failed = [&](const std::exception& e) {
        result.status = AutoBackupResult::Status::Failed;
        result.error = storage_errors::describe(e, db::db_path());
        return result;
    };

    std::optional<AutoBackupJob> job;
    try {
        job = auto_backup_job(conn);
    } catch (const std::exception& e) {
        return failed(e);
    }
    // The result still has its default status here, NotDue.
    if (!job) return result;
    // Set before the copy, so the user hears of a wrong clock even when the backup then fails.
    result.clock_note = clock_note(*job);

    try {
        result.path = copy_and_prune(conn, *job, nullptr);
    } catch (const std::exception& e) {
        return failed(e);
    }

    // A failure here reports Failed although the copy exists: its path stays in the result, and
    // the unchanged last date leaves the backup due at the next check.
    try {
        record_auto_backup(conn, *job);
    } catch (const std::exception& e) {
        return failed(e);
    }
    result.status = AutoBackupResult::Status::Made;
    return result;
}

}  // namespace backup_restore
