#pragma once
// General ledger extras: what the books follow beside the double-entry chart.

#include <array>
#include <utility>

namespace general_ledger_extras {

// The off-balance-sheet accounts the program follows, in their fixed order:
// (account code, account name). They are recorded by single entry in
// `off_balance_entries`, never by journal lines.
inline constexpr std::array<std::pair<const char*, const char*>, 6> OFF_BALANCE_ACCOUNTS{{
    {"001", "Tài sản thuê ngoài"},
    {"002", "Vật tư, hàng hóa nhận giữ hộ, nhận gia công"},
    {"003", "Hàng hóa nhận bán hộ, nhận ký gửi, ký cược"},
    {"004", "Nợ khó đòi đã xử lý"},
    {"007", "Ngoại tệ các loại"},
    {"009", "Nguồn vốn khấu hao cơ bản"},
}};

}  // namespace general_ledger_extras
