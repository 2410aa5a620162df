#pragma once
// Shared test fixtures: a fresh data folder and database per test.

#include "core/app_clock.h"
#include "core/db.h"
#include "core/errors.h"
#include "core/session.h"
#include "core/voucher_types.h"
#include "ledger/partner_accounts.h"
#include "ledger/voucher_approval.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

// The password of the administrator "admin" of every test database.
inline constexpr const char* ADMIN_PASSWORD = "matkhau123";
// Set for the whole test process, so that a test calling init_db on a
// database of its own gets the administrator as well.
inline const bool admin_password_in_environment = qputenv("PALVERO_ADMIN_PASSWORD", ADMIN_PASSWORD);

// A new database made by init_db costs the schema work and one password hash.
// The first test of a build makes one and keeps a copy in the temporary
// folder, named after the test program's identity (so a rebuilt program never
// sees an older copy); later tests start from that copy.
inline QString template_db_path() {
    struct stat st {};
    if (::stat("/proc/self/exe", &st) != 0) return QString();
    char exe[4096] = {0};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    const QString name = n > 0 ? QFileInfo(QString::fromLocal8Bit(exe, n)).fileName() : QStringLiteral("tests");
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("palvero-template-%1-%2-%3-%4.db")
                      .arg(name)
                      .arg(static_cast<qulonglong>(st.st_ino))
                      .arg(static_cast<qlonglong>(st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec))
                      .arg(static_cast<qlonglong>(st.st_size)));
}

inline void make_fresh_database(const QString& path) {
    const QString tpl = template_db_path();
    if (!tpl.isEmpty() && QFile::copy(tpl, path)) return;
    db::init_db();
    if (tpl.isEmpty()) return;
    // Publish the copy atomically: copy aside, then rename into place.
    const QString aside = tpl + QStringLiteral(".%1").arg(::getpid());
    if (QFile::copy(path, aside) && ::rename(aside.toLocal8Bit().constData(), tpl.toLocal8Bit().constData()) != 0)
        QFile::remove(aside);
}

// The data file as a version before the month totals of the journal left it:
// its lines, and neither the totals' tables nor their triggers.
inline void forget_month_totals(db::Connection& conn) {
    for (const db::Row& r :
         db::query(conn, "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE '%totals%'"))
        db::exec_script(conn, "DROP TRIGGER " + r.text("name"));
    db::exec_script(conn,
                    "DROP TABLE account_month_totals; DROP TABLE partner_month_totals;"
                    "DELETE FROM settings WHERE key = 'period_totals_built';");
}

// The partner of a test posting on an account the books keep per partner
// (331, 131) when the test names no particular one: "DT-TEST", added at its
// first use.
inline qint64 any_partner(db::Connection& conn) {
    const QVariant id = db::scalar(conn, QStringLiteral("SELECT id FROM partners WHERE code='DT-TEST'"));
    if (!id.isNull()) return id.toLongLong();
    db::exec(conn, QStringLiteral("INSERT INTO partners (code, name, partner_type) VALUES ('DT-TEST', 'Đối tác thử', "
                                  "'other')"));
    return db::last_insert_id(conn);
}

// The partner a test posting of `lines` needs when the test names none:
// any_partner when a line is on an account kept per partner, else none.
inline std::optional<qint64> partner_for(db::Connection& conn,
                                         const std::vector<voucher_approval::PostingLine>& lines) {
    for (const auto& line : lines)
        if (partner_accounts::is_partner_account(line.debit_account) ||
            partner_accounts::is_partner_account(line.credit_account))
            return any_partner(conn);
    return std::nullopt;
}

// One id of the rows `sql` gives (in a stated order), drawn by a seeded
// walk's own `pick(n)` (0 to n - 1), none when it gives none: the engine's
// random() would make the walk differ from run to run.
template <typename Pick>
std::optional<qint64> any_row(db::Connection& conn, const QString& sql, Pick&& pick) {
    const int count = db::scalar(conn, QStringLiteral("SELECT COUNT(*) FROM (%1)").arg(sql)).toInt();
    if (count == 0) return std::nullopt;
    return db::scalar(conn, QStringLiteral("%1 LIMIT 1 OFFSET ?").arg(sql), {pick(count)}).toLongLong();
}

// One voucher on the 15th of each month of 2024 (131/511, 1,000 each), for
// the customer "KH01" made here; returns the customer's id.
inline qint64 post_a_voucher_each_month(db::Connection& conn) {
    db::exec(conn, "INSERT INTO partners (code, name, partner_type) VALUES ('KH01', 'Khách 1', 'customer')");
    const qint64 partner = db::last_insert_id(conn);
    for (int month = 1; month <= 12; ++month)
        voucher_approval::submit_or_post(conn, "PKT", QStringLiteral("PKT%1").arg(month),
                                         QStringLiteral("2024-%1-15").arg(month, 2, 10, QLatin1Char('0')), "Sinh thử",
                                         partner, {{"131", "511", 1000, std::nullopt, std::nullopt}}, std::nullopt);
    return partner;
}

// A temporary data folder (APPDATA points at it, and the per-user key folder
// of the protected storage too) with a database as init_db makes it (its
// administrator "admin" has ADMIN_PASSWORD and no e-mail) and one open
// connection, logged in as the administrator.
class TempDb {
public:
    TempDb() {
        qputenv("APPDATA", dir.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("PALVERO_ADMIN_PASSWORD", ADMIN_PASSWORD);
        qunsetenv("PALVERO_ADMIN_EMAIL");
        db::set_db_path(dir.filePath(QStringLiteral("ketoan.db")));
        make_fresh_database(db::db_path());
        // The seeds take the password out of the environment once read: put
        // back for the files a test makes afresh.
        qputenv("PALVERO_ADMIN_PASSWORD", ADMIN_PASSWORD);
        conn = db::get_connection();
        // Logged in as the administrator, as after a normal start.
        session::set_user(*db::query_one(*conn, QStringLiteral("SELECT * FROM users WHERE id=1")));
    }
    ~TempDb() {
        app_clock::reset();
        session::clear();
    }
    // Logs in as another role (tests of rights).
    void login_as_role(const QString& role) {
        auto row =
            *db::query_one(*conn, QStringLiteral("SELECT id, username, ? AS role FROM users WHERE id=1"), {role});
        session::set_user(row);
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;
};

// Every voucher in the books carries one of the program's voucher types.
inline void expect_program_voucher_types(db::Connection& conn) {
    for (const auto& r : db::query(conn, QStringLiteral("SELECT DISTINCT voucher_type FROM vouchers")))
        EXPECT_TRUE(voucher_types::known(r.text(QStringLiteral("voucher_type"))))
            << r.text(QStringLiteral("voucher_type")).toStdString();
}

// The message of the AppError (a refusal, a lookup failure, ...) that `fn`
// raises; the empty text when it raises none.
template <class F>
QString refusal_message(F&& fn) {
    try {
        fn();
    } catch (const AppError& e) {
        return e.message();
    }
    return QString();
}

// Keeps every other connection out of the data file, readers too (the data
// file keeps a write-ahead log, through which readers never wait for an
// ordinary write), until let_others_in. `conn` must be the only connection
// open on the file.
inline void shut_others_out(db::Connection& conn) {
    conn.exec("PRAGMA locking_mode = EXCLUSIVE");
    conn.exec("BEGIN EXCLUSIVE");
}
inline void let_others_in(db::Connection& conn) {
    conn.exec("COMMIT");
    conn.exec("PRAGMA locking_mode = NORMAL");
    conn.exec("SELECT COUNT(*) FROM sqlite_master");  // the next read gives the lock up
}

class DbTest : public ::testing::Test {
protected:
    TempDb tmp;
    db::Connection& conn = *tmp.conn;
};

}  // namespace testing_support
