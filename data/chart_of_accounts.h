#pragma once
// The chart of accounts of Circular 133/2016/TT-BTC as delivered with the
// program. It is copied, in this order, into the empty `accounts` table of a
// new database and never read again: from then on the table is the chart.

#include <array>

namespace chart_of_accounts {

struct Account {
    const char* code;         // 3 digits for a main account, 4 for a detail account
    const char* name;         // UTF-8
    const char* parent_code;  // the main account of a detail account; nullptr for a main account
    int account_type;         // the class: the first digit of the code, 0 for off-balance accounts
};

inline constexpr int ACCOUNT_COUNT = 108;

// Classes 1 to 9 in the text order of their codes (each detail account right
// after its main account), then the off-balance accounts 001 to 009.
extern const std::array<Account, ACCOUNT_COUNT> ACCOUNTS;

}  // namespace chart_of_accounts
