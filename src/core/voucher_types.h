// The voucher types the program writes: every voucher in the books carries
// one of these codes. A writer that starts a new type adds it here; files from
// outside (branch exchange) are refused on a type not in the list.
#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace voucher_types {

struct VoucherType {
    const char* code;
    const char* name;
    bool own_numbering;  // its starting number can be set on the numbering screen
};

// (code, Vietnamese name, own_numbering), in the order of the numbering screen.
inline constexpr VoucherType ALL[] = {
    {"PT", "Phiếu thu", true},
    {"PC", "Phiếu chi", true},
    {"BC", "Báo có", true},
    {"BN", "Báo nợ", true},
    {"PNK", "Phiếu nhập kho", true},
    {"PXK", "Phiếu xuất kho", true},
    {"PNNB", "Phiếu nhập nội bộ", true},
    {"PXDC", "Phiếu xuất điều chuyển", true},
    {"PNM", "Phiếu nhập mua", true},
    {"HDBH", "Hóa đơn bán hàng", true},
    {"HBTL", "Hàng bán bị trả lại", true},
    {"XTL", "Xuất trả lại NCC", true},
    {"NLNVL", "Nhập lại NVL", true},
    {"NTP", "Nhập thành phẩm", true},
    {"LR", "Lắp ráp", true},
    {"TD", "Tháo dỡ", true},
    {"CPCT", "Chi phí công trình", true},
    {"PBCP", "Phân bổ chi phí công trình", true},
    {"KCCT", "Kết chuyển giá thành công trình", true},
    {"PKT", "Phiếu kế toán", true},
    {"HDH", "Hóa đơn hủy", true},
    {"HDBS", "Hóa đơn bổ sung", true},
    {"CTNB", "Chứng từ ngoài bảng", true},
    {"GGHB", "Giảm giá hàng bán", false},
    {"GGHM", "Giảm giá hàng mua", false},
    {"PCPM", "Phân bổ chi phí mua hàng", false},
    {"CPSX", "Chi phí sản xuất", false},
    {"PBCPSX", "Phân bổ chi phí sản xuất", false},
    {"KH", "Khấu hao TSCĐ", false},
    {"PBCC", "Phân bổ công cụ, dụng cụ", false},
    {"TLTS", "Thanh lý TSCĐ", false},
    {"TLCC", "Thanh lý CCDC", false},
    {"BL", "Bảng lương", false},
    {"KC", "Kết chuyển cuối kỳ", false},
    {"KTGT", "Khấu trừ thuế GTGT", false},
    {"TNDN", "Tạm tính thuế TNDN", false},
    {"SDDK", "Chứng từ số dư đầu kỳ", false},
    {"DGTG", "Chứng từ đánh giá lại tỷ giá", false},
};

// Whether `code` is one of the program's voucher types.
inline bool known(const QString& code) {
    for (const VoucherType& t : ALL)
        if (code == QLatin1String(t.code)) return true;
    return false;
}

}  // namespace voucher_types
