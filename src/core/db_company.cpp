// Company information of the user account.
#include "core/db_company.h"

#include "core/errors.h"

namespace db {
namespace {

QString field_text(const Row& row, const char* field) {
    const QString name = QString::fromLatin1(field);
    return row.has(name) ? row.text(name) : QString();
}

}  // namespace

bool is_valid_unit_type(const QString& loai_hinh_don_vi) {
    return loai_hinh_don_vi == QLatin1String(UNIT_TYPE_NOT_SET) || loai_hinh_don_vi == QLatin1String(UNIT_TYPE_HKD) ||
           loai_hinh_don_vi == QLatin1String(UNIT_TYPE_DOANH_NGHIEP);
}

CompanyInfo get_company_info(Connection& conn) {
    const auto username = get_current_username(conn);
    if (!username || username->isEmpty()) return {};
    const auto row = query_one(conn, QStringLiteral("SELECT * FROM users WHERE username=?"), {*username});
    if (!row) return {};
    CompanyInfo info;
    QString* const fields[] = {&info.company_name, &info.address,          &info.tax_code,
                               &info.director,     &info.chief_accountant, &info.accountant,
                               &info.cashier,      &info.warehouse_keeper, &info.loai_hinh_don_vi};
    for (size_t i = 0; i < COMPANY_INFO_FIELDS.size(); ++i) *fields[i] = field_text(*row, COMPANY_INFO_FIELDS[i]);
    return info;
}

void set_company_info(Connection& conn, const QString& company_name, const QString& address, const QString& tax_code,
                      const QString& director, const QString& chief_accountant, const QString& accountant,
                      const QString& cashier, const QString& warehouse_keeper, const QString& loai_hinh_don_vi) {
    if (!is_valid_unit_type(loai_hinh_don_vi)) throw RefusalError(QStringLiteral("Loại hình đơn vị không hợp lệ."));
    const auto username = get_current_username(conn);
    if (!username || username->isEmpty())
        throw RefusalError(QStringLiteral("Không xác định được tài khoản đang đăng nhập để lưu thông tin đơn vị."));

    Tx tx(conn);
    const int changed =
        exec(conn,
             QStringLiteral("UPDATE users SET company_name=?, address=?, tax_code=?, director=?, chief_accountant=?, "
                            "accountant=?, cashier=?, warehouse_keeper=?, loai_hinh_don_vi=? WHERE username=?"),
             {company_name, address, tax_code, director, chief_accountant, accountant, cashier, warehouse_keeper,
              loai_hinh_don_vi, *username});
    // The account was deleted or renamed since the login: say so rather than
    // let the user believe the details were saved.
    if (changed == 0)
        throw RefusalError(QStringLiteral("Không tìm thấy tài khoản \"%1\" để lưu thông tin đơn vị. "
                                          "Thông tin chưa được lưu; hãy đăng nhập lại.")
                               .arg(*username));
    tx.commit();
}

void set_company_info(Connection& conn, const CompanyInfo& info) {
    set_company_info(conn, info.company_name, info.address, info.tax_code, info.director, info.chief_accountant,
                     info.accountant, info.cashier, info.warehouse_keeper, info.loai_hinh_don_vi);
}

// Older versions kept one company record in the settings. It goes to the
// administrator account (id 1) the first time that account is found without
// a company name; the flag then stops every later start, so details the
// administrator cleared or changed are never overwritten by the old record.
// Nothing writes the old keys any more: when they hold nothing the matter is
// settled at once. When they do hold a record but the administrator does not
// exist yet (a database from before user accounts gets it from the seeds,
// after this step), the move waits for the next start.
void _migrate_legacy_global_company_info_to_admin(Connection& conn) {
    if (has_setting(conn, LEGACY_COMPANY_INFO_MOVED_KEY)) return;
    const auto admin = query_one(conn, QStringLiteral("SELECT company_name FROM users WHERE id=1"));
    const bool admin_named = admin && !admin->text(QStringLiteral("company_name")).isEmpty();

    Params values;
    bool any = false;
    if (!admin_named) {
        for (const auto& [field, key] : _LEGACY_COMPANY_INFO_SETTINGS_KEYS) {
            const auto value = get_setting(conn, QString::fromLatin1(key));
            const bool kept = value && !value->isEmpty();
            any = any || kept;
            values.push_back(kept ? *value : QString());
        }
        if (any && !admin) return;
    }

    Tx tx(conn);
    if (any) {
        exec(conn,
             QStringLiteral("UPDATE users SET company_name=?, address=?, tax_code=?, director=?, "
                            "chief_accountant=?, accountant=?, cashier=?, warehouse_keeper=? WHERE id=1"),
             values);
    }
    set_setting(conn, QString::fromLatin1(LEGACY_COMPANY_INFO_MOVED_KEY), QStringLiteral("1"));
    tx.commit();
}

}  // namespace db
