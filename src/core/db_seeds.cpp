#include "core/db_seeds.h"

#include "core/auth.h"
#include "core/errors.h"
#include "data/chart_of_accounts.h"

#include <QMutex>

#include <cstring>
#include <utility>

namespace db {
namespace {

QMutex provider_mutex;
InitialAdminProvider admin_provider;

struct CodeName {
    const char* code;
    const char* name;
};

const CodeName CURRENCIES[] = {
    {"USD", "Đô la Mỹ"},
    {"EUR", "Euro"},
    {"JPY", "Yên Nhật"},
    {"CNY", "Nhân dân tệ"},
};

const CodeName COST_ELEMENTS[] = {
    {"material", "Nguyên vật liệu trực tiếp"},
    {"labor", "Nhân công trực tiếp"},
    {"overhead", "Chi phí sản xuất chung"},
    {"other", "Chi phí khác"},
};

const CodeName TRANSACTION_TYPES[] = {
    {"PNK", "Phiếu nhập kho (mua hàng)"},
    {"PNM", "Phiếu nhập kho thành phẩm"},
    {"PNNB", "Phiếu nhập nội bộ"},
    {"PXK", "Phiếu xuất kho (bán hàng/sản xuất)"},
    {"PXDC", "Phiếu xuất điều chuyển kho"},
    {"XTL", "Phiếu xuất thanh lý"},
    {"PT", "Phiếu thu"},
    {"PC", "Phiếu chi"},
    {"PKT", "Phiếu kế toán"},
    {"HDBH", "Hóa đơn bán hàng"},
    {"NTP", "Phiếu nhập thành phẩm sản xuất"},
    {"SDDK", "Chứng từ số dư đầu kỳ"},
    {"DGTG", "Chứng từ đánh giá lại tỷ giá"},
};

struct Warehouse {
    const char* code;
    const char* name;
    const char* account_code;
};

// Each bound to the inventory account of the stock it holds.
const Warehouse WAREHOUSES[] = {
    {"KHO001", "Kho Hàng hóa", "156"},
    {"KHO002", "Kho Nguyên Vật Liệu", "152"},
    {"KHO003", "Kho Thành Phẩm", "155"},
};

// The detail accounts of owner's capital, which charts filled by older
// versions lack.
const char* const EQUITY_DETAIL_CODES[] = {"4111", "4112", "4118"};

// The counter-account of every opening-balance entry.
const char* const CLEARING_ACCOUNT = "000";
const char* const CLEARING_ACCOUNT_NAME = "Số dư đầu kỳ (TK trung gian - không dùng hạch toán nghiệp vụ)";

QString u8(const char* text) { return QString::fromUtf8(text); }

QVariant opt_text(const char* text) { return text ? QVariant(QString::fromUtf8(text)) : QVariant(); }

// Table names below are constants of this file, never input.
bool has_any_row(Connection& conn, const char* table) {
    return db::query_one(conn, QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(QLatin1String(table))).has_value();
}

template <size_t N>
void seed_code_names(Connection& conn, const char* table, const CodeName (&rows)[N]) {
    if (has_any_row(conn, table)) return;
    Tx tx(conn);
    const QString sql = QStringLiteral("INSERT INTO %1 (code, name) VALUES (?, ?)").arg(QLatin1String(table));
    for (const CodeName& row : rows) db::exec(conn, sql, {u8(row.code), u8(row.name)});
    tx.commit();
}

const chart_of_accounts::Account& chart_account(const char* code) {
    for (const auto& account : chart_of_accounts::ACCOUNTS)
        if (std::strcmp(account.code, code) == 0) return account;
    throw std::logic_error(std::string("account missing from the chart: ") + code);
}

// The two variables once taken out of the environment, until the seed uses
// or drops them.
QMutex taken_mutex;
QString taken_password;
QString taken_email;

// The values taken (and taken out of the environment), handed over once.
std::pair<QString, QString> use_taken() {
    take_initial_admin_from_environment();
    QMutexLocker lock(&taken_mutex);
    return {std::exchange(taken_password, QString()), std::exchange(taken_email, QString())};
}

// The administrator's password and address: from the environment when its
// password variable is set, else from the installed provider.
InitialAdmin initial_admin_or_refuse(bool& from_environment) {
    const auto [env_password, env_email] = use_taken();
    if (!env_password.isEmpty()) {
        from_environment = true;
        InitialAdmin admin{env_password, std::nullopt};
        const QString email = env_email.trimmed();
        if (!email.isEmpty()) admin.email = email;
        return admin;
    }
    from_environment = false;
    InitialAdminProvider provider;
    {
        QMutexLocker lock(&provider_mutex);
        provider = admin_provider;
    }
    if (!provider)
        throw RefusalError(QStringLiteral("Chưa có tài khoản quản trị và chưa có mật khẩu ban đầu cho tài khoản "
                                          "\"admin\".\nHãy đặt biến môi trường %1 (ít nhất %2 ký tự, có thể kèm %3) "
                                          "rồi mở lại chương trình.")
                               .arg(QLatin1String(ADMIN_PASSWORD_ENV))
                               .arg(auth::MIN_PASSWORD_LENGTH)
                               .arg(QLatin1String(ADMIN_EMAIL_ENV)));
    std::optional<InitialAdmin> given = provider();
    if (!given)
        throw RefusalError(
            QStringLiteral("Chưa tạo tài khoản quản trị nên chương trình không thể tiếp tục.\n"
                           "Hãy mở lại chương trình và tạo tài khoản quản trị."));
    if (given->email) {
        given->email = given->email->trimmed();
        if (given->email->isEmpty()) given->email.reset();
    }
    return *given;
}

}  // namespace

void take_initial_admin_from_environment() {
    QMutexLocker lock(&taken_mutex);
    for (auto [name, value] : {std::pair{ADMIN_PASSWORD_ENV, &taken_password}, std::pair{ADMIN_EMAIL_ENV, &taken_email}}) {
        if (!qEnvironmentVariableIsSet(name)) continue;
        *value = qEnvironmentVariable(name);
        qunsetenv(name);
    }
}

void set_initial_admin_provider(InitialAdminProvider provider) {
    QMutexLocker lock(&provider_mutex);
    admin_provider = std::move(provider);
}

void seed_accounts(Connection& conn) {
    if (db::scalar(conn, QStringLiteral("SELECT COUNT(*) FROM accounts")).toLongLong() > 0) return;
    Tx tx(conn);
    const QString sql =
        QStringLiteral("INSERT INTO accounts (code, name, parent_code, account_type) VALUES (?, ?, ?, ?)");
    for (const auto& account : chart_of_accounts::ACCOUNTS)
        db::exec(conn, sql, {u8(account.code), u8(account.name), opt_text(account.parent_code), account.account_type});
    tx.commit();
}

void ensure_equity_detail_accounts(Connection& conn) {
    // A code already present keeps its row exactly as it is.
    Tx tx(conn);
    const QString sql =
        QStringLiteral("INSERT OR IGNORE INTO accounts (code, name, parent_code, account_type) VALUES (?, ?, ?, ?)");
    for (const char* code : EQUITY_DETAIL_CODES) {
        const auto& account = chart_account(code);
        db::exec(conn, sql, {u8(account.code), u8(account.name), opt_text(account.parent_code), account.account_type});
    }
    tx.commit();
}

void seed_clearing_account(Connection& conn) {
    // Present, active or not: a deactivated one stays deactivated.
    if (db::query_one(conn, QStringLiteral("SELECT 1 FROM accounts WHERE code=?"), {u8(CLEARING_ACCOUNT)})) return;
    Tx tx(conn);
    db::exec(conn,
             QStringLiteral("INSERT INTO accounts (code, name, parent_code, account_type) VALUES (?, ?, NULL, 0)"),
             {u8(CLEARING_ACCOUNT), u8(CLEARING_ACCOUNT_NAME)});
    tx.commit();
}

void seed_default_warehouse(Connection& conn) {
    if (has_any_row(conn, "warehouses")) return;
    Tx tx(conn);
    for (const Warehouse& w : WAREHOUSES)
        db::exec(conn, QStringLiteral("INSERT INTO warehouses (code, name, account_code) VALUES (?, ?, ?)"),
                 {u8(w.code), u8(w.name), u8(w.account_code)});
    tx.commit();
}

void seed_currencies(Connection& conn) { seed_code_names(conn, "currencies", CURRENCIES); }

void seed_cost_elements(Connection& conn) { seed_code_names(conn, "cost_elements", COST_ELEMENTS); }

void seed_transaction_types(Connection& conn) { seed_code_names(conn, "transaction_types", TRANSACTION_TYPES); }

void seed_admin(Connection& conn) {
    // An existing database never gets a second administrator, whatever its
    // accounts are.
    if (db::scalar(conn, QStringLiteral("SELECT COUNT(*) FROM users")).toLongLong() > 0) {
        use_taken();  // not needed: dropped, and out of the environment
        return;
    }

    // Asked before the transaction begins: the provider may show a dialog.
    bool from_environment = false;
    const InitialAdmin admin = initial_admin_or_refuse(from_environment);

    Tx tx(conn);
    if (db::scalar(conn, QStringLiteral("SELECT COUNT(*) FROM users")).toLongLong() > 0) return;
    auth::NewUserOptions options;
    options.email = admin.email;
    options.role = QStringLiteral("admin");
    try {
        auth::create_user(conn, QString::fromLatin1(auth::ADMIN_USERNAME), admin.password, options);
    } catch (const RefusalError& e) {
        if (!from_environment) throw;
        throw RefusalError(QStringLiteral("Không thể tạo tài khoản quản trị \"admin\" từ biến môi trường %1: %2")
                               .arg(QLatin1String(ADMIN_PASSWORD_ENV), e.message()));
    }
    // A password from the environment was set by whoever installed the
    // program, not chosen by the administrator: its hash is kept, so that the
    // login warns until it is changed. A password chosen in the set-up dialog
    // is the administrator's own and gives no warning.
    if (from_environment) {
        const QString hash = db::scalar(conn, QStringLiteral("SELECT password_hash FROM users WHERE username=?"),
                                        {QString::fromLatin1(auth::ADMIN_USERNAME)})
                                 .toString();
        db::set_setting(conn, QString::fromLatin1(auth::INITIAL_ADMIN_HASH_KEY), hash);
    }
    tx.commit();
}

}  // namespace db
