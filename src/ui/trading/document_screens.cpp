// The texts of the purchase order and quotation screens.
#include "trading/purchase_orders.h"
#include "trading/sales_quotes.h"
#include "ui/trading/purchase_orders_tab.h"
#include "ui/trading/sales_quotes_tab.h"

namespace ui {

// The texts fill DocumentScreen by position, so their order here is the order of its fields.
// Neighbouring entries are all strings, so two swapped ones still compile and only show up as
// wrong words on the screen. Some texts end in a space and one holds the %1 marker of
// QString::arg; keep both when rewording.
const DocumentScreen& purchase_order_screen() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference. It also means purchase_orders::kind() is asked at first use, not during
    // static initialisation, where the order between source files is not fixed. Only the address
    // of the kind is stored.
    static const DocumentScreen screen{
        &purchase_orders::kind(),
        QStringLiteral("Lập đơn mua hàng gửi nhà cung cấp trước khi hàng về. Khi nhận hàng, chọn dòng trong danh "
                       "sách bên dưới rồi bấm 'Nhập kho' - không cần nhập lại hàng hóa."),
        QStringLiteral("Nhà cung cấp:"),
        QStringLiteral("supplier"),
        QStringLiteral("+ NCC mới..."),
        QStringLiteral("Nhà cung cấp"),
        QStringLiteral("Vui lòng chọn nhà cung cấp."),
        QStringLiteral("Lập đơn mua hàng"),
        QStringLiteral("Cập nhật đơn mua hàng "),
        QStringLiteral("Đã cập nhật đơn mua hàng."),
        QStringLiteral("Đã lập đơn mua hàng "),
        QStringLiteral("Danh sách đơn mua hàng:"),
        QStringLiteral("Xem/Nhập kho"),
        QStringLiteral("Xóa hẳn đơn mua hàng này?"),
        QStringLiteral("Chi tiết đơn mua hàng"),
        QStringLiteral("Đã nhập kho (voucher #%1)."),
        QStringLiteral("Xem phiếu nhập mua đã lập"),
        QStringLiteral("Ngày nhập kho:"),
        QStringLiteral("Nhập kho (lập Phiếu nhập mua)"),
        QStringLiteral("PNM"),
        QStringLiteral("Không thể nhập kho"),
        QStringLiteral("Đã lập phiếu nhập mua "),
    };
    return screen;
}

// Fills the same fields in the same order as purchase_order_screen, with "customer" where that has
// "supplier" and "HDBH" where that has "PNM". A field added to DocumentScreen needs its text at
// the same place in both functions.
const DocumentScreen& sales_quote_screen() {
    static const DocumentScreen screen{
        &sales_quotes::kind(),
        QStringLiteral("Lập báo giá/đơn đặt hàng cho khách trước khi xuất hóa đơn. Khi khách đồng ý và đã giao "
                       "hàng, chọn dòng trong danh sách bên dưới rồi bấm 'Xuất hóa đơn bán hàng' - không cần nhập "
                       "lại hàng hóa."),
        QStringLiteral("Khách hàng:"),
        QStringLiteral("customer"),
        QStringLiteral("+ KH mới..."),
        QStringLiteral("Khách hàng"),
        QStringLiteral("Vui lòng chọn khách hàng."),
        QStringLiteral("Lập báo giá/đơn hàng"),
        QStringLiteral("Cập nhật báo giá/đơn hàng "),
        QStringLiteral("Đã cập nhật báo giá/đơn hàng."),
        QStringLiteral("Đã lập báo giá/đơn hàng "),
        QStringLiteral("Danh sách báo giá/đơn hàng:"),
        QStringLiteral("Xem/Xuất HĐ"),
        QStringLiteral("Xóa hẳn báo giá/đơn hàng này?"),
        QStringLiteral("Chi tiết báo giá/đơn hàng"),
        QStringLiteral("Đã xuất hóa đơn bán hàng (voucher #%1)."),
        QStringLiteral("Xem hóa đơn đã xuất"),
        QStringLiteral("Ngày hóa đơn:"),
        QStringLiteral("Xuất hóa đơn bán hàng"),
        QStringLiteral("HDBH"),
        QStringLiteral("Không thể xuất hóa đơn"),
        QStringLiteral("Đã xuất hóa đơn bán hàng "),
    };
    return screen;
}

}  // namespace ui
