#pragma once
// Company information of the logged-in user account (unit name, address, tax
// code, the five signers and the unit type), and the one-time move of the
// single company record that older databases kept in the settings.

#include "core/db.h"

#include <array>
#include <utility>

namespace db {

// The unit types a company record may hold.
inline constexpr const char* UNIT_TYPE_NOT_SET = "";
inline constexpr const char* UNIT_TYPE_HKD = "hkd";
inline constexpr const char* UNIT_TYPE_DOANH_NGHIEP = "doanh_nghiep";

// True for exactly "", "hkd" and "doanh_nghiep".
bool is_valid_unit_type(const QString& loai_hinh_don_vi);

struct CompanyInfo {
    QString company_name;
    QString address;
    QString tax_code;
    QString director;
    QString chief_accountant;
    QString accountant;
    QString cashier;
    QString warehouse_keeper;
    QString loai_hinh_don_vi;

    bool operator==(const CompanyInfo&) const = default;
};

// The field names, in record order; each is also the column of `users`.
inline constexpr std::array<const char*, 9> COMPANY_INFO_FIELDS = {
    "company_name", "address", "tax_code",         "director",         "chief_accountant",
    "accountant",   "cashier", "warehouse_keeper", "loai_hinh_don_vi",
};

// Field -> settings key of the record kept by older versions (no unit type).
inline constexpr std::array<std::pair<const char*, const char*>, 8> _LEGACY_COMPANY_INFO_SETTINGS_KEYS = {{
    {"company_name", "company_name"},
    {"address", "company_address"},
    {"tax_code", "company_tax_code"},
    {"director", "company_director"},
    {"chief_accountant", "company_chief_accountant"},
    {"accountant", "company_accountant"},
    {"cashier", "company_cashier"},
    {"warehouse_keeper", "company_warehouse_keeper"},
}};

// Settings flag: the old record has been dealt with (moved, or found not to
// be needed); its presence alone counts.
inline constexpr const char* LEGACY_COMPANY_INFO_MOVED_KEY = "legacy_company_info_moved";

// The record of the current user (settings "current_username"); nine empty
// texts when no user is logged in or the account does not exist. Reads only.
CompanyInfo get_company_info(Connection& conn);

// Writes all nine fields, as passed, to the current user's account.
// Refuses an unknown unit type, a missing current user and an account that
// no longer exists; nothing is written then.
void set_company_info(Connection& conn, const QString& company_name, const QString& address, const QString& tax_code,
                      const QString& director = {}, const QString& chief_accountant = {},
                      const QString& accountant = {}, const QString& cashier = {}, const QString& warehouse_keeper = {},
                      const QString& loai_hinh_don_vi = {});
void set_company_info(Connection& conn, const CompanyInfo& info);

// Moves the old settings record onto the administrator account (id 1), once
// in the life of the database, and only while that account has no company
// name. Called by migrate().
void _migrate_legacy_global_company_info_to_admin(Connection& conn);

}  // namespace db
