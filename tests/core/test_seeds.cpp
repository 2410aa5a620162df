// The rows every database starts with, and the first administrator.
#include "core/auth.h"
#include "core/db_seeds.h"
#include "core/errors.h"
#include "data/chart_of_accounts.h"
#include "support.h"

#include <QSet>

#include <cstring>

using testing_support::ADMIN_PASSWORD;
using testing_support::DbTest;

namespace {

// Fixture for comparing whole tables as text. The helpers query conn, the fixture's own database,
// while restart() works on whichever path was set last; a test that calls set_db_path must open
// its own connection to look at the new file.
class SeedTest : public DbTest {
protected:
    qint64 count(const QString& sql, const db::Params& p = {}) { return db::scalar(conn, sql, p).toLongLong(); }
    // Turns each row into one string with '|' between the fields, such as "1|KHO001|Kho Hàng
    // hóa|156". NULL becomes "<null>" so that it differs from an empty text. Lists compare
    // position by position, so a query returning several rows needs an ORDER BY.
    QStringList column(const QString& sql) {
        QStringList out;
        for (const db::Row& r : db::query(conn, sql)) {
            QStringList fields;
            for (int i = 0; i < r.size(); ++i) fields << (r[i].isNull() ? QStringLiteral("<null>") : r[i].toString());
            out << fields.join('|');
        }
        return out;
    }
    // Runs the start-up again on the same database.
    void restart() { db::init_db(); }
};

// Sets or clears the two administrator variables for one test and puts the
// previous values and the provider back afterwards.
class AdminSource {
public:
    // Both variables are saved before either is changed. A nullptr argument removes the variable,
    // which is not the same as setting it to an empty text.
    AdminSource(const char* password, const char* email) {
        for (const char* name : {db::ADMIN_PASSWORD_ENV, db::ADMIN_EMAIL_ENV})
            saved_.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        set(db::ADMIN_PASSWORD_ENV, password);
        set(db::ADMIN_EMAIL_ENV, email);
    }
    // Runs as well when an ASSERT or an exception ends the test early. The provider is emptied
    // because the tests' lambdas refer to local variables that do not outlive the test.
    ~AdminSource() {
        for (const Saved& s : saved_) s.was_set ? (void)qputenv(s.name, s.value) : (void)qunsetenv(s.name);
        db::set_initial_admin_provider({});
    }

private:
    // Both calls return a bool; the casts to void drop it and give the two branches one type.
    static void set(const char* name, const char* value) { value ? (void)qputenv(name, value) : (void)qunsetenv(name); }
    // was_set keeps a variable that was set but empty apart from one that did not exist, so the
    // destructor knows whether to write or to remove it.
    struct Saved {
        const char* name;
        bool was_set;
        QByteArray value;
    };
    std::vector<Saved> saved_;
};

// ---------------------------------------------------------------- a new database

TEST_F(SeedTest, NewDatabaseHoldsExactlyTheSeedRows) {
    struct Case {
        const char* table;
        qint64 rows;
    };
    // The 109 accounts are the 108 of the delivered chart plus the clearing account 000.
    for (const Case& c : {Case{"accounts", 109}, Case{"warehouses", 3}, Case{"currencies", 4}, Case{"cost_elements", 4},
                          Case{"transaction_types", 13}, Case{"users", 1}}) {
        SCOPED_TRACE(c.table);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(c.table)), c.rows);
        // The same number again with active=1 means that no seeded row starts out inactive.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE active=1").arg(c.table)), c.rows);
    }

    // The chart exactly as delivered, plus the clearing account.
    QStringList expected;
    // Built in list order and compared by rowid below, so the order of insertion is checked too:
    // the chart first, the clearing account last.
    for (const auto& a : chart_of_accounts::ACCOUNTS)
        expected << QStringLiteral("%1|%2|%3|%4")
                        .arg(QString::fromUtf8(a.code), QString::fromUtf8(a.name),
                             a.parent_code ? QString::fromUtf8(a.parent_code) : QStringLiteral("<null>"))
                        .arg(a.account_type);
    expected << "000|Số dư đầu kỳ (TK trung gian - không dùng hạch toán nghiệp vụ)|<null>|0";
    EXPECT_EQ(column("SELECT code, name, parent_code, account_type FROM accounts ORDER BY rowid"), expected);
    // Sorted as text: the clearing and off-balance accounts first, each detail after its parent.
    EXPECT_EQ(column("SELECT code FROM accounts ORDER BY code").mid(0, 9),
              QStringList({"000", "001", "002", "003", "004", "007", "009", "111", "1111"}));

    EXPECT_EQ(
        column("SELECT id, code, name, account_code FROM warehouses ORDER BY id"),
        QStringList({"1|KHO001|Kho Hàng hóa|156", "2|KHO002|Kho Nguyên Vật Liệu|152", "3|KHO003|Kho Thành Phẩm|155"}));
    EXPECT_EQ(column("SELECT code, name FROM currencies ORDER BY rowid"),
              QStringList({"USD|Đô la Mỹ", "EUR|Euro", "JPY|Yên Nhật", "CNY|Nhân dân tệ"}));
    EXPECT_EQ(column("SELECT id, code, name FROM cost_elements ORDER BY id"),
              QStringList({"1|material|Nguyên vật liệu trực tiếp", "2|labor|Nhân công trực tiếp",
                           "3|overhead|Chi phí sản xuất chung", "4|other|Chi phí khác"}));
    EXPECT_EQ(
        column("SELECT id, code, name FROM transaction_types ORDER BY id"),
        QStringList({"1|PNK|Phiếu nhập kho (mua hàng)", "2|PNM|Phiếu nhập kho thành phẩm", "3|PNNB|Phiếu nhập nội bộ",
                     "4|PXK|Phiếu xuất kho (bán hàng/sản xuất)", "5|PXDC|Phiếu xuất điều chuyển kho",
                     "6|XTL|Phiếu xuất thanh lý", "7|PT|Phiếu thu", "8|PC|Phiếu chi", "9|PKT|Phiếu kế toán",
                     "10|HDBH|Hóa đơn bán hàng", "11|NTP|Phiếu nhập thành phẩm sản xuất",
                     "12|SDDK|Chứng từ số dư đầu kỳ", "13|DGTG|Chứng từ đánh giá lại tỷ giá"}));

    // The fixture's administrator has no address, and the email is stored as NULL rather than as
    // an empty text.
    EXPECT_EQ(column("SELECT id, username, role, email FROM users"), QStringList({"1|admin|admin|<null>"}));
    EXPECT_NO_THROW(auth::authenticate(conn, "admin", ADMIN_PASSWORD));
}

// Needs no database: it walks the compiled-in list and checks the rules that codes, parents and
// types follow.
TEST(ChartOfAccounts, ListIsWellFormed) {
    QSet<QString> seen;
    int main_accounts = 0;
    for (const auto& a : chart_of_accounts::ACCOUNTS) {
        const QString code = QString::fromUtf8(a.code);
        SCOPED_TRACE(code.toStdString());
        EXPECT_FALSE(seen.contains(code));
        // Three digits make a main account without a parent. The others have four digits, and the
        // first three name the parent: 4112 belongs to 411.
        if (code.size() == 3) {
            ++main_accounts;
            EXPECT_EQ(a.parent_code, nullptr);
        } else {
            ASSERT_EQ(code.size(), 4);
            ASSERT_NE(a.parent_code, nullptr);
            EXPECT_EQ(QString::fromUtf8(a.parent_code), code.left(3));
            EXPECT_TRUE(seen.contains(code.left(3)));  // the parent stands earlier
        }
        // The type is the leading digit, so 111 gives 1 and 4112 gives 4, while codes starting
        // with "00" give 0.
        EXPECT_EQ(a.account_type, code.startsWith("00") ? 0 : code.left(1).toInt());
        seen.insert(code);
    }
    EXPECT_EQ(main_accounts, 54);
    // A set holds each code once, so this is 108 different codes: 54 main accounts and 54 details.
    // The clearing account 000 is not in this list.
    EXPECT_EQ(seen.size(), 108);
}

TEST_F(SeedTest, SecondStartAddsNothing) {
    // Takes full rows, so a changed password hash or setting would show as well as a new row.
    // sqlite_sequence holds SQLite's AUTOINCREMENT counters, which would reveal rows that were
    // inserted and removed again.
    auto state = [&] {
        QStringList out;
        for (const char* table : {"accounts", "warehouses", "currencies", "cost_elements", "transaction_types", "users",
                                  "settings", "sqlite_sequence"})
            out << column(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(table));
        return out;
    };
    const QStringList before = state();
    restart();
    EXPECT_EQ(state(), before);
}

// ---------------------------------------------------------------- databases in use

TEST_F(SeedTest, OlderChartGainsExactlyTheEquityDetails) {
    // Makes a chart that lacks two of the equity details and has been edited by its users: 4111 is
    // renamed and inactive, 111 is renamed.
    db::exec(conn, "DELETE FROM accounts WHERE code IN ('4112', '4118')");
    db::exec(conn, "UPDATE accounts SET name='Vốn góp (đổi tên)', active=0 WHERE code='4111'");
    db::exec(conn, "UPDATE accounts SET name='Tiền mặt tại quỹ' WHERE code='111'");
    restart();
    // Two rows were deleted and two come back, giving 109 again. The renamed accounts keep their
    // names, and 4111 stays inactive.
    EXPECT_EQ(count("SELECT COUNT(*) FROM accounts"), 109);
    EXPECT_EQ(column("SELECT code, name, parent_code, account_type, active FROM accounts "
                     "WHERE code IN ('111', '4111', '4112', '4118') ORDER BY code"),
              QStringList({"111|Tiền mặt tại quỹ|<null>|1|1", "4111|Vốn góp (đổi tên)|411|4|0",
                           "4112|Thặng dư vốn cổ phần|411|4|1", "4118|Vốn khác|411|4|1"}));
}

TEST_F(SeedTest, OneAccountKeepsTheChartOut) {
    // A single remaining account is enough for the chart to count as present. The details 4111,
    // 4112 and 4118 are checked separately by code, so they return although 411 itself does not.
    db::exec(conn, "DELETE FROM accounts WHERE code <> '111'");
    restart();
    // The chart is not copied again; the equity details and the clearing account are.
    EXPECT_EQ(column("SELECT code FROM accounts ORDER BY code"), QStringList({"000", "111", "4111", "4112", "4118"}));
}

TEST_F(SeedTest, ClearingAccountDeactivatedStaysDeletedComesBack) {
    // The account is looked for by code, whatever its state. Users can therefore switch it off for
    // good, but deleting it brings it back active and with its original name.
    db::exec(conn, "UPDATE accounts SET active=0 WHERE code='000'");
    restart();
    EXPECT_EQ(count("SELECT active FROM accounts WHERE code='000'"), 0);

    db::exec(conn, "DELETE FROM accounts WHERE code='000'");
    restart();
    EXPECT_EQ(column("SELECT name, parent_code, account_type, active FROM accounts WHERE code='000'"),
              QStringList({"Số dư đầu kỳ (TK trung gian - không dùng hạch toán nghiệp vụ)|<null>|0|1"}));
}

TEST_F(SeedTest, DictionariesAreRefilledOnlyWhenEmpty) {
    struct Case {
        const char* table;
        const char* key;
        qint64 seeded;
    };
    for (const Case& c : {Case{"warehouses", "code", 3}, Case{"currencies", "code", 4},
                          Case{"cost_elements", "code", 4}, Case{"transaction_types", "code", 13}}) {
        SCOPED_TRACE(c.table);
        const QString table = QString::fromLatin1(c.table);
        // One row left, and that one deactivated: nothing is re-added.
        db::exec(conn, QStringLiteral("DELETE FROM %1 WHERE rowid <> (SELECT MIN(rowid) FROM %1)").arg(table));
        db::exec(conn, QStringLiteral("UPDATE %1 SET active=0").arg(table));
        restart();
        // Whether a dictionary is empty is decided by its rows, not by its active rows; otherwise
        // a user who switched everything off would get the defaults back.
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)), 1);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE active=1").arg(table)), 0);
        // No row at all: filled again.
        db::exec(conn, QStringLiteral("DELETE FROM %1").arg(table));
        restart();
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE active=1").arg(table)), c.seeded);
    }
}

TEST_F(SeedTest, AccountsWithoutAdministratorGetNoNewOne) {
    // Created before the administrator is deleted, so the users table is not empty at the restart.
    // One account of another name is enough: the start neither adds "admin" nor refuses to go on.
    auth::create_user(conn, "ketoan", "matkhau456");
    db::exec(conn, "DELETE FROM users WHERE username='admin'");
    restart();
    EXPECT_EQ(column("SELECT username FROM users"), QStringList({"ketoan"}));
}

// ---------------------------------------------------------------- the first administrator

TEST_F(SeedTest, AdministratorFromTheEnvironment) {
    // The blanks around the address are deliberate: the stored email is expected without them.
    AdminSource source("mat-khau-cai-dat", " quantri@congty.vn ");
    bool asked = false;
    // Would stop the start if it were asked, since an empty answer counts as a cancelled set-up.
    // The flag shows that the environment's password comes before the provider.
    db::set_initial_admin_provider([&] {
        asked = true;
        return std::optional<db::InitialAdmin>();
    });
    // The fixture's database already has its administrator, so a path with no file yet is needed
    // for the first-start branch to run.
    db::set_db_path(tmp.path("moi.db"));
    db::init_db();
    auto c = db::get_connection();
    EXPECT_FALSE(asked);
    const db::Row admin = auth::authenticate(*c, "admin", "mat-khau-cai-dat");
    EXPECT_EQ(admin.integer("id"), 1);
    EXPECT_EQ(admin.text("email"), "quantri@congty.vn");
    // A password from the environment counts as an initial one until it is changed, unlike a
    // password given by the provider.
    EXPECT_TRUE(auth::uses_default_password(*c, admin));
    // Reset codes of the administrator go to that address.
    EXPECT_EQ(auth::generate_reset_code(*c, "quantri@congty.vn").first.integer("id"), 1);
    // Taken out of the environment once read: no program started from here
    // on inherits the password.
    EXPECT_FALSE(qEnvironmentVariableIsSet(db::ADMIN_PASSWORD_ENV));
    EXPECT_FALSE(qEnvironmentVariableIsSet(db::ADMIN_EMAIL_ENV));
}

// The start takes the variables first, before any thread: the seeds still
// make the administrator from them; on a file with accounts they are only
// dropped.
TEST_F(SeedTest, TheEnvironmentsPasswordIsTakenOutFirstAndUsedOnce) {
    AdminSource source("mat-khau-cai-dat", nullptr);
    // Moves the values out of the environment into the program. The init_db below finds the
    // variables gone and still makes the administrator from the values taken here.
    db::take_initial_admin_from_environment();
    EXPECT_FALSE(qEnvironmentVariableIsSet(db::ADMIN_PASSWORD_ENV));
    db::set_db_path(tmp.path("moi.db"));
    db::init_db();
    EXPECT_NO_THROW(auth::authenticate(*db::get_connection(), "admin", "mat-khau-cai-dat"));

    // Kept for no later file: a new one asks the provider.
    int asked = 0;
    db::set_initial_admin_provider([&] {
        ++asked;
        return std::optional<db::InitialAdmin>(db::InitialAdmin{"mật khẩu đầu", std::nullopt});
    });
    // Set again while the current file already has its administrator. The restart must remove the
    // variable without keeping its value for a later file.
    qputenv(db::ADMIN_PASSWORD_ENV, "khong-dung-den");
    restart();  // the accounts exist: dropped
    EXPECT_FALSE(qEnvironmentVariableIsSet(db::ADMIN_PASSWORD_ENV));
    // A third file without accounts. Neither the password used for moi.db nor the dropped one may
    // serve here, so the provider is asked exactly once.
    db::set_db_path(tmp.path("khac.db"));
    db::init_db();
    EXPECT_EQ(asked, 1);
}

TEST_F(SeedTest, AdministratorFromTheProvider) {
    // An address without a password is no source for the administrator. The provider is asked
    // instead, and the address from the environment is not mixed into its answer.
    AdminSource source(nullptr, "bo-qua@congty.vn");
    int asked = 0;
    db::set_initial_admin_provider([&] {
        ++asked;
        return std::optional<db::InitialAdmin>(db::InitialAdmin{"mật khẩu đầu", QString("  ")});
    });
    db::set_db_path(tmp.path("moi.db"));
    db::init_db();
    // By the second start the account exists, so the provider is not asked again and the count
    // stays at 1.
    db::init_db();
    auto c = db::get_connection();
    EXPECT_EQ(asked, 1);
    const db::Row admin = auth::authenticate(*c, "admin", "mật khẩu đầu");
    EXPECT_TRUE(admin.is_null("email"));  // a blank address is no address
    EXPECT_EQ(admin.text("role"), "admin");
    // The administrator chose this password: it is not an initial one.
    EXPECT_FALSE(auth::uses_default_password(*c, admin));
    // Without this setting there is no initial password on record to compare with.
    EXPECT_FALSE(db::has_setting(*c, auth::INITIAL_ADMIN_HASH_KEY));
}

TEST_F(SeedTest, NoAdministratorStopsTheStart) {
    struct Case {
        const char* label;
        const char* env_password;
        bool provider;
        QString message;
    };
    // No provider and a provider that returns nothing lead to different messages: the first tells
    // the user to set the variable, the second to finish the set-up. "12345" has five characters,
    // one below the minimum of six.
    const Case cases[] = {
        {"no source at all", nullptr, false,
         "Chưa có tài khoản quản trị và chưa có mật khẩu ban đầu cho tài khoản \"admin\".\n"
         "Hãy đặt biến môi trường PALVERO_ADMIN_PASSWORD (ít nhất 6 ký tự, có thể kèm PALVERO_ADMIN_EMAIL) "
         "rồi mở lại chương trình."},
        {"set-up cancelled", nullptr, true,
         "Chưa tạo tài khoản quản trị nên chương trình không thể tiếp tục.\n"
         "Hãy mở lại chương trình và tạo tài khoản quản trị."},
        {"short password in the environment", "12345", false,
         "Không thể tạo tài khoản quản trị \"admin\" từ biến môi trường PALVERO_ADMIN_PASSWORD: "
         "Mật khẩu cần ít nhất 6 ký tự."},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Made anew in each round, so its destructor clears the provider of the cancelled case
        // before the next case runs.
        AdminSource source(c.env_password, nullptr);
        if (c.provider) db::set_initial_admin_provider([] { return std::optional<db::InitialAdmin>(); });
        // The counter gives each case its own file, moi1.db to moi3.db, so no case finds tables
        // left by the one before.
        const QString path = tmp.path(QStringLiteral("moi%1.db").arg(++n));
        db::set_db_path(path);
        // Stays empty if init_db does not throw, and then the comparison below fails. Only
        // RefusalError is caught; another exception fails the test by itself.
        QString message;
        try {
            db::init_db();
        } catch (const RefusalError& e) {
            message = e.message();
        }
        EXPECT_EQ(message, c.message);
        // The refused start leaves a usable file: no user and no initial hash, but all 109
        // accounts, so the seeds are not rolled back with the failed administrator step.
        auto db_conn = db::get_connection(path);
        EXPECT_EQ(db::scalar(*db_conn, "SELECT COUNT(*) FROM users").toInt(), 0);
        EXPECT_FALSE(db::has_setting(*db_conn, auth::INITIAL_ADMIN_HASH_KEY));
        // The seeds before it stay; the next start only adds the administrator.
        EXPECT_EQ(db::scalar(*db_conn, "SELECT COUNT(*) FROM accounts").toInt(), 109);
    }
}

}  // namespace
