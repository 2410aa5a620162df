#pragma once
// The chart of accounts: listing, adding or overwriting by code, and taking
// an account out of use. An account is never deleted: journal lines keep
// their reference to it.

#include "core/db.h"

#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace chart_of_accounts {

// The classes of account (`account_type`) and their labels, in order.
inline constexpr std::array<std::pair<int, const char*>, 10> ACCOUNT_TYPE_NAMES{{
    {0, "Ngoài bảng"},
    {1, "Tài sản ngắn hạn"},
    {2, "Tài sản dài hạn"},
    {3, "Nợ phải trả"},
    {4, "Vốn chủ sở hữu"},
    {5, "Doanh thu"},
    {6, "Chi phí SXKD"},
    {7, "Thu nhập khác"},
    {8, "Chi phí khác"},
    {9, "Xác định KQKD"},
}};

// The label of a class; the empty text for a number without one.
QString account_type_name(qint64 account_type);

// Active accounts ordered by code as text; a non-empty `search` keeps those
// whose code or name contains it (LIKE: ASCII letters in any case).
std::vector<db::Row> list_accounts(db::Connection& conn, const QString& search = QString());

// Adds the account, or overwrites name, parent and class of the account of
// that code (active or not; its active flag stays as it was).
void upsert_account(db::Connection& conn, const QString& code, const QString& name,
                    const std::optional<QString>& parent_code, int account_type);

// code, name, parent_code, account_type, active of the account of that code
// (active or not); no value when the chart has none.
std::optional<db::Row> find_account(db::Connection& conn, const QString& code);

// Takes the account out of use; its row stays.
void deactivate_account(db::Connection& conn, const QString& code);

}  // namespace chart_of_accounts
