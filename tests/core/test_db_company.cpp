/*
 * These tests check the company record kept in the columns of each account's row in users, reached
 * through the username currently set on the connection. One group saves and reads records through
 * db::set_company_info and db::get_company_info, including the saves that must be refused. The
 * other covers the one-time move of an older, global record from settings into the account with id
 * 1. That move depends on a marker setting, so those tests delete the marker first to make the
 * move possible again. All of them share the fixture's conn, and the order of steps within a test
 * matters.
 */
#include "core/db_company.h"
#include "core/errors.h"
#include "support.h"

namespace {

// Compared for equality with the thrown message, so any change of wording there must be made here
// too.
const QString BAD_UNIT_TYPE = QStringLiteral("Loại hình đơn vị không hợp lệ.");
const QString NO_CURRENT_USER = QStringLiteral("Không xác định được tài khoản đang đăng nhập để lưu thông tin đơn vị.");

class CompanyTest : public testing_support::DbTest {
protected:
    // Names no company columns, so a new account starts with whatever defaults the table gives
    // them. The hash and salt are fillers; these tests select accounts by username alone.
    qint64 add_user(const QString& name) {
        db::exec(conn, "INSERT INTO users (username, password_hash, salt, role) VALUES (?, 'h', 's', 'user')", {name});
        return db::last_insert_id(conn);
    }
    // The administrator account (id 1), whether or not the seeds made it.
    void ensure_admin() {
        if (!db::query_one(conn, "SELECT 1 FROM users WHERE id=1"))
            db::exec(conn,
                     "INSERT INTO users (id, username, password_hash, salt, role) "
                     "VALUES (1, 'admin', 'h', 's', 'admin')");
    }
    // Dereferences the result without a check, so a row with id 1 must exist: call ensure_admin
    // first. Each call queries again and so sees the latest update.
    db::Row admin() { return *db::query_one(conn, "SELECT * FROM users WHERE id=1"); }
    // Turns a refusal into its text so that a test can compare it. Any other exception passes
    // through, and a call that is not refused gives a text matching no expected message, so the
    // comparison fails.
    QString refusal(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const RefusalError& e) {
            return e.message();
        }
        return QStringLiteral("(no refusal)");
    }
    void set_legacy(const char* key, const QString& value) { db::set_setting(conn, QString::fromLatin1(key), value); }
    // The next start of the program on this database.
    void restart() { db::init_db(); }
};

// All nine fields are filled and all differ, so a column that is swapped or left out shows up when
// the record is read back.
const db::CompanyInfo FULL = {
    QStringLiteral("Công ty TNHH Hoa Sen"), QStringLiteral("12 Lê Lợi, Quận 1, TP.HCM"),
    QStringLiteral("0301234567"),           QStringLiteral("Nguyễn Văn An"),
    QStringLiteral("Trần Thị Bình"),        QStringLiteral("Lê Văn Cường"),
    QStringLiteral("Phạm Thị Dung"),        QStringLiteral("Hoàng Văn Em"),
    QStringLiteral("doanh_nghiep"),
};

TEST_F(CompanyTest, NoLoggedInUserReadsEmptyAndCannotSave) {
    EXPECT_EQ(db::get_company_info(conn), db::CompanyInfo{});
    EXPECT_EQ(refusal([&] { db::set_company_info(conn, FULL); }), NO_CURRENT_USER);
    // An empty username must count as nobody logged in, just like one that was never set.
    db::set_current_username(conn, QString());
    EXPECT_EQ(refusal([&] { db::set_company_info(conn, FULL); }), NO_CURRENT_USER);
    // The unit type is tested first.
    EXPECT_EQ(refusal([&] { db::set_company_info(conn, "A", "B", "C", "", "", "", "", "", "HKD"); }), BAD_UNIT_TYPE);
    // Counts over the whole table, since a refused save must not have written to any account.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM users WHERE company_name='Công ty TNHH Hoa Sen'").toInt(), 0);
    EXPECT_FALSE(db::in_open_transaction(conn));
}

TEST_F(CompanyTest, EachAccountKeepsItsOwnRecord) {
    add_user(QStringLiteral("ketoan1"));
    add_user(QStringLiteral("ketoan2"));

    db::set_current_username(conn, QStringLiteral("ketoan1"));
    // A fresh account: every field empty text.
    EXPECT_EQ(db::get_company_info(conn), db::CompanyInfo{});

    db::set_company_info(conn, FULL);
    EXPECT_FALSE(db::in_open_transaction(conn));
    EXPECT_EQ(db::get_company_info(conn), FULL);

    db::set_current_username(conn, QStringLiteral("ketoan2"));
    EXPECT_EQ(db::get_company_info(conn), db::CompanyInfo{});
    // Only three fields are passed; the others fall back to their defaults and must read back as
    // empty text.
    db::set_company_info(conn, QStringLiteral("Hộ kinh doanh Minh Tâm"), QStringLiteral("Chợ Bến Thành"),
                         QStringLiteral("8000123456"));
    const db::CompanyInfo second = db::get_company_info(conn);
    EXPECT_EQ(second.company_name, QStringLiteral("Hộ kinh doanh Minh Tâm"));
    EXPECT_EQ(second.tax_code, QStringLiteral("8000123456"));
    EXPECT_EQ(second.director, QString(""));
    EXPECT_EQ(second.loai_hinh_don_vi, QString(""));

    // Back on the first account, the full record must be unchanged by the save made under the
    // second.
    db::set_current_username(conn, QStringLiteral("ketoan1"));
    EXPECT_EQ(db::get_company_info(conn), FULL);

    // Values are stored as passed, not trimmed; a saved empty field clears it.
    db::set_company_info(conn, QStringLiteral("  Tên có khoảng trắng "), QString(), QString(), QString(), QString(),
                         QString(), QString(), QString(), QStringLiteral("hkd"));
    // The account held FULL until this save, so an empty director proves that the old value was
    // overwritten, not kept.
    const db::CompanyInfo cleared = db::get_company_info(conn);
    EXPECT_EQ(cleared.company_name, QStringLiteral("  Tên có khoảng trắng "));
    EXPECT_EQ(cleared.director, QString(""));
    EXPECT_EQ(cleared.loai_hinh_don_vi, QStringLiteral("hkd"));

    // A column holding no value reads as empty text.
    db::exec(conn, "UPDATE users SET director=NULL, company_name=NULL WHERE username='ketoan1'");
    const db::CompanyInfo nulls = db::get_company_info(conn);
    EXPECT_EQ(nulls.director, QString(""));
    EXPECT_EQ(nulls.company_name, QString(""));
}

TEST_F(CompanyTest, UnitTypeMustBeOneOfTheThree) {
    add_user(QStringLiteral("ketoan1"));
    db::set_current_username(conn, QStringLiteral("ketoan1"));
    for (const QString& ok : {QString(""), QStringLiteral("hkd"), QStringLiteral("doanh_nghiep")}) {
        db::set_company_info(conn, "A", "B", "C", "", "", "", "", "", ok);
        EXPECT_EQ(db::get_company_info(conn).loai_hinh_don_vi, ok);
    }
    // The match is exact: a difference in letter case or a space at either end is enough for a
    // refusal.
    for (const QString& bad : {QStringLiteral("HKD"), QStringLiteral("Doanh_nghiep"), QStringLiteral(" hkd"),
                               QStringLiteral("hkd "), QStringLiteral("dnsn")}) {
        EXPECT_EQ(refusal([&] { db::set_company_info(conn, "X", "Y", "Z", "", "", "", "", "", bad); }), BAD_UNIT_TYPE)
            << bad.toStdString();
        // "A" comes from the last accepted save in the loop above; "X" here would mean that a
        // refused save had still been written.
        EXPECT_EQ(db::get_company_info(conn).company_name, QStringLiteral("A"));
    }
}

TEST_F(CompanyTest, SavingForAnAccountThatNoLongerExistsIsRefused) {
    add_user(QStringLiteral("ketoan1"));
    // The username set here has no row in users. Reading then gives an empty record, but saving
    // must fail visibly, or the user would believe the data was stored.
    db::set_current_username(conn, QStringLiteral("nguoi_da_xoa"));
    EXPECT_EQ(db::get_company_info(conn), db::CompanyInfo{});
    const QString message = refusal([&] { db::set_company_info(conn, FULL); });
    EXPECT_TRUE(message.contains(QStringLiteral("nguoi_da_xoa"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("chưa được lưu"))) << message.toStdString();
    EXPECT_FALSE(db::in_open_transaction(conn));
    // ketoan1 is still in the table, so this also shows that the save did not land on another
    // account.
    EXPECT_EQ(
        db::scalar(conn, "SELECT COUNT(*) FROM users WHERE company_name IS NOT NULL AND company_name<>''").toInt(), 0);
}

TEST_F(CompanyTest, LegacyRecordMovesToTheAdministratorOnlyOnce) {
    ensure_admin();
    // The empty name lets the move go ahead. The director and the unit type are filled to show
    // what it does with values already there.
    db::exec(conn, "UPDATE users SET company_name='', loai_hinh_don_vi='hkd', director='Cũ' WHERE id=1");
    // The first start of a new database already sets the marker; while it is there, the move would
    // be skipped.
    db::exec(conn, "DELETE FROM settings WHERE key=?", {QString::fromLatin1(db::LEGACY_COMPANY_INFO_MOVED_KEY)});
    set_legacy("company_name", QStringLiteral("Công ty Cổ phần Sông Hồng"));
    set_legacy("company_tax_code", QStringLiteral("0109876543"));
    set_legacy("company_address", QString());  // empty: not kept

    restart();
    db::Row a = admin();
    EXPECT_EQ(a.text("company_name"), QStringLiteral("Công ty Cổ phần Sông Hồng"));
    EXPECT_EQ(a.text("tax_code"), QStringLiteral("0109876543"));
    // The director was 'Cũ' and has no old key set here, yet it ends up empty: the move replaces
    // these fields as a set, while the unit type below keeps its value.
    for (const char* col : {"address", "director", "chief_accountant", "accountant", "cashier", "warehouse_keeper"})
        EXPECT_EQ(a.opt_text(col), QString("")) << col;
    EXPECT_EQ(a.text("loai_hinh_don_vi"), QStringLiteral("hkd"));
    EXPECT_TRUE(db::has_setting(conn, db::LEGACY_COMPANY_INFO_MOVED_KEY));
    // The old keys stay as they were.
    EXPECT_EQ(db::get_setting(conn, "company_name"), QStringLiteral("Công ty Cổ phần Sông Hồng"));

    // The administrator clears the company name; the old record, even changed,
    // never comes back at a later start.
    db::exec(conn, "UPDATE users SET company_name='', tax_code='' WHERE id=1");
    // The name is empty again and the old keys hold values, so only the marker now prevents a
    // second move.
    set_legacy("company_name", QStringLiteral("Tên khác"));
    set_legacy("company_director", QStringLiteral("Giám đốc khác"));
    restart();
    restart();
    a = admin();
    EXPECT_EQ(a.text("company_name"), QString());
    EXPECT_EQ(a.text("tax_code"), QString());
    EXPECT_EQ(a.text("director"), QString());
}

TEST_F(CompanyTest, LegacyMoveNeverTouchesANamedAdministrator) {
    ensure_admin();
    // A name that is not empty is what protects the account; the address must then stay as well,
    // with no mixing of old and current fields.
    db::exec(conn, "UPDATE users SET company_name='Công ty Hiện Tại', address='Địa chỉ hiện tại' WHERE id=1");
    db::exec(conn, "DELETE FROM settings WHERE key=?", {QString::fromLatin1(db::LEGACY_COMPANY_INFO_MOVED_KEY)});
    set_legacy("company_name", QStringLiteral("Công ty Cũ"));
    set_legacy("company_address", QStringLiteral("Địa chỉ cũ"));

    db::_migrate_legacy_global_company_info_to_admin(conn);
    EXPECT_EQ(admin().text("company_name"), QStringLiteral("Công ty Hiện Tại"));
    EXPECT_EQ(admin().text("address"), QStringLiteral("Địa chỉ hiện tại"));
    // Decided once: clearing the name later does not bring the old record in.
    EXPECT_TRUE(db::has_setting(conn, db::LEGACY_COMPANY_INFO_MOVED_KEY));
    db::exec(conn, "UPDATE users SET company_name='' WHERE id=1");
    db::_migrate_legacy_global_company_info_to_admin(conn);
    EXPECT_EQ(admin().text("company_name"), QString());
}

TEST_F(CompanyTest, LegacyMoveWithNothingToMoveOrNoAdministratorYet) {
    // A new database has no old record: settled at its first start.
    EXPECT_TRUE(db::has_setting(conn, db::LEGACY_COMPANY_INFO_MOVED_KEY));

    // Old keys absent or empty: the account is left as it is.
    ensure_admin();
    // NULL instead of empty text, so that even a write of empty strings by the move would be
    // noticed.
    db::exec(conn, "UPDATE users SET company_name=NULL, address=NULL WHERE id=1");
    db::exec(conn, "DELETE FROM settings WHERE key=?", {QString::fromLatin1(db::LEGACY_COMPANY_INFO_MOVED_KEY)});
    set_legacy("company_name", QString());
    db::_migrate_legacy_global_company_info_to_admin(conn);
    EXPECT_TRUE(admin().is_null("company_name"));
    EXPECT_TRUE(admin().is_null("address"));
    EXPECT_FALSE(db::in_open_transaction(conn));

    // A database from before user accounts: the administrator does not exist
    // at the move, so it waits; once the account exists the next start moves
    // the record.
    db::exec(conn, "DELETE FROM settings WHERE key=?", {QString::fromLatin1(db::LEGACY_COMPANY_INFO_MOVED_KEY)});
    db::exec(conn, "DELETE FROM users");
    set_legacy("company_name", QStringLiteral("Công ty Rất Cũ"));
    db::_migrate_legacy_global_company_info_to_admin(conn);
    // Setting the marker here would lose the old record for good, because the later call would
    // skip the move.
    EXPECT_FALSE(db::has_setting(conn, db::LEGACY_COMPANY_INFO_MOVED_KEY));
    ensure_admin();
    db::_migrate_legacy_global_company_info_to_admin(conn);
    EXPECT_EQ(admin().text("company_name"), QStringLiteral("Công ty Rất Cũ"));
    EXPECT_TRUE(db::has_setting(conn, db::LEGACY_COMPANY_INFO_MOVED_KEY));
}

}  // namespace
