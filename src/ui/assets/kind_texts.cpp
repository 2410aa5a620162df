/*
 * Holds the wording of the asset and tool screens as two constant tables of one struct, and picks
 * one of them by kind. A screen calls texts() with its own kind and reads the captions, messages,
 * headers and month limits from the reference it gets, so its code has no branch for wording.
 * Messages with %1, %2 and so on are templates that the caller fills through QString::arg, while
 * those ending in a space are prefixes to which the caller adds a code or an amount. Both tables
 * must therefore keep the same fields, placeholders and trailing spaces.
 */
#include "ui/assets/kind_texts.h"

namespace ui::asset_kinds {

namespace {

// The values are matched to the fields of KindTexts by position alone, so a new field needs its
// value at the same place in both tables: two swapped strings still compile, and a value left off
// the end gives an empty text. The header order counts too, since the registration form takes its
// labels from headers 0 and 2. Some texts quote captions, such as preview_first naming the preview
// button and missing_purchase naming the "Chứng từ mua" field, and must change with them. The 600
// and 36 are the largest and the initial number of months offered at registration.
const KindTexts ASSET_TEXTS{
    {QStringLiteral("Mã TS"), QStringLiteral("Tên tài sản"), QStringLiteral("Nguyên giá"),
     QStringLiteral("Ngày bắt đầu KH"), QStringLiteral("Số tháng KH"), QStringLiteral("Đã khấu hao"),
     QStringLiteral("Còn lại")},
    QStringLiteral("Mã TS (vd: TS001)"),
    QStringLiteral("Tên tài sản"),
    600,
    36,
    QStringLiteral("Đăng ký TSCĐ"),
    QStringLiteral("Vui lòng nhập đầy đủ Mã TS, Tên tài sản, Nguyên giá."),
    QStringLiteral("Đã đăng ký tài sản "),
    QStringLiteral("Sửa tài sản đã chọn"),
    QStringLiteral("Thanh lý tài sản đã chọn"),
    QStringLiteral("Vui lòng chọn 1 tài sản trong danh sách."),
    QStringLiteral("Thanh lý tài sản %1? Tài sản sẽ được chuyển ra khỏi danh sách đang sử dụng và không thể hoàn "
                   "tác."),
    QStringLiteral("Tài sản đã thanh lý:"),
    QStringLiteral("Xóa chứng từ thanh lý"),
    QStringLiteral("Vui lòng chọn 1 tài sản đã thanh lý."),
    QStringLiteral("Xóa chứng từ thanh lý %1 của tài sản %2 (ngày %3)? Tài sản được đưa lại vào danh sách đang sử "
                   "dụng với nguyên giá và khấu hao đã trích như trước khi thanh lý; sau đó hãy trích khấu hao các kỳ "
                   "sau tháng %4 còn thiếu, hoặc thanh lý lại."),
    QStringLiteral("Đã xóa chứng từ thanh lý %1, tài sản %2 được đưa lại vào sử dụng."),
    QStringLiteral("Sửa tài sản: "),
    QStringLiteral("Tài sản đã khấu hao "),
    QStringLiteral("Tên tài sản:"),
    QStringLiteral("Ngày bắt đầu KH:"),
    QStringLiteral("Số tháng KH:"),
    QStringLiteral("Vui lòng nhập tên tài sản."),
    QStringLiteral("Đã cập nhật thông tin tài sản."),
    QStringLiteral("Thanh lý tài sản: "),
    QStringLiteral("    Đã khấu hao: "),
    QStringLiteral("Thanh lý tài sản - "),
    QStringLiteral("Kỳ tính khấu hao:"),
    QStringLiteral("Xem trước khấu hao"),
    QStringLiteral("Lập chứng từ khấu hao"),
    {QStringLiteral("Mã TS"), QStringLiteral("Tên tài sản"), QStringLiteral("Số tiền khấu hao")},
    QStringLiteral("Tổng khấu hao kỳ %1: %2"),
    QStringLiteral("Không có tài sản nào cần khấu hao trong kỳ %1."),
    QStringLiteral("Vui lòng bấm 'Xem trước khấu hao' trước."),
    QStringLiteral("Đã lập chứng từ khấu hao kỳ %1."),
    QStringLiteral("Xóa chứng từ khấu hao kỳ này"),
    QStringLiteral("Xóa chứng từ khấu hao kỳ %1 (chứng từ %2, %3 tài sản)? Khấu hao của mọi tài sản trong kỳ được xóa "
                   "cùng chứng từ; sau khi sửa hoặc thanh lý tài sản, hãy trích lại khấu hao kỳ này."),
    QStringLiteral("Đã xóa chứng từ khấu hao kỳ %1 (chứng từ %2)."),
    QStringLiteral("Đã khấu hao trước khi dùng chương trình"),
    QStringLiteral("Số tháng đã khấu hao:"),
    QStringLiteral("Vui lòng chọn chứng từ mua tài sản ở \"Chứng từ mua\" (tài sản có từ trước khi dùng chương trình: "
                   "chọn \"Có từ trước khi dùng chương trình (số dư đầu kỳ)\")."),
    QStringLiteral("Xóa tài sản khỏi sổ"),
    QStringLiteral("Xóa tài sản %1 khỏi sổ tài sản? Chỉ dùng cho tài sản công ty không có (mua nhầm, đã trả lại người "
                   "bán): tài sản chưa được trích khấu hao kỳ nào nên không chứng từ nào thay đổi; sau đó chứng từ mua "
                   "của nó có thể xóa hoặc hủy."),
    QStringLiteral("Đã xóa tài sản %1 khỏi sổ."),
    QStringLiteral(
        "Tài sản %1 chưa được trích khấu hao các kỳ %2. Thanh lý ngày %3 sẽ ghi phần nguyên giá của các kỳ đó "
        "vào TK %4 cùng giá trị còn lại, không vào chi phí khấu hao của từng kỳ. Muốn ghi vào chi phí, hãy "
        "chọn \"Không\", trích khấu hao các kỳ đó trước (Tài sản, công cụ, chi phí > Chứng từ phân bổ > "
        "Khấu hao TSCĐ) rồi thanh lý. Vẫn thanh lý?"),
};

// Same order of fields as the table above, with allocation wording in place of depreciation and a
// shorter range: up to 60 months, 12 at first. The maximum also bounds the months already charged
// before the books, as the registration form uses it for both boxes. A prefix is completed by the
// caller: "Đã đăng ký công cụ " with the code CC001 and a full stop reads "Đã đăng ký công cụ
// CC001.", so its last space has to stay. The menu path in the last text is plain wording that
// does not follow a renamed menu.
const KindTexts TOOL_TEXTS{
    {QStringLiteral("Mã CCDC"), QStringLiteral("Tên công cụ"), QStringLiteral("Nguyên giá"),
     QStringLiteral("Ngày bắt đầu PB"), QStringLiteral("Số tháng PB"), QStringLiteral("Đã phân bổ"),
     QStringLiteral("Còn lại")},
    QStringLiteral("Mã CCDC (vd: CC001)"),
    QStringLiteral("Tên công cụ, dụng cụ"),
    60,
    12,
    QStringLiteral("Đăng ký CCDC"),
    QStringLiteral("Vui lòng nhập đầy đủ Mã CCDC, Tên, Nguyên giá."),
    QStringLiteral("Đã đăng ký công cụ "),
    QStringLiteral("Sửa công cụ đã chọn"),
    QStringLiteral("Thanh lý công cụ đã chọn"),
    QStringLiteral("Vui lòng chọn 1 công cụ trong danh sách."),
    QStringLiteral("Thanh lý công cụ %1? Công cụ sẽ được chuyển ra khỏi danh sách đang sử dụng và không thể hoàn "
                   "tác."),
    QStringLiteral("Công cụ đã thanh lý:"),
    QStringLiteral("Xóa chứng từ thanh lý"),
    QStringLiteral("Vui lòng chọn 1 công cụ đã thanh lý."),
    QStringLiteral(
        "Xóa chứng từ thanh lý %1 của công cụ %2 (ngày %3)? Công cụ được đưa lại vào danh sách đang sử "
        "dụng với nguyên giá và số đã phân bổ như trước khi thanh lý; sau đó hãy phân bổ các kỳ sau tháng %4 "
        "còn thiếu, hoặc thanh lý lại."),
    QStringLiteral("Đã xóa chứng từ thanh lý %1, công cụ %2 được đưa lại vào sử dụng."),
    QStringLiteral("Sửa công cụ: "),
    QStringLiteral("Công cụ đã phân bổ "),
    QStringLiteral("Tên công cụ:"),
    QStringLiteral("Ngày bắt đầu PB:"),
    QStringLiteral("Số tháng PB:"),
    QStringLiteral("Vui lòng nhập tên công cụ."),
    QStringLiteral("Đã cập nhật thông tin công cụ."),
    QStringLiteral("Thanh lý công cụ: "),
    QStringLiteral("    Đã phân bổ: "),
    QStringLiteral("Thanh lý công cụ - "),
    QStringLiteral("Kỳ phân bổ:"),
    QStringLiteral("Xem trước phân bổ"),
    QStringLiteral("Lập chứng từ phân bổ"),
    {QStringLiteral("Mã CCDC"), QStringLiteral("Tên công cụ"), QStringLiteral("Số tiền phân bổ")},
    QStringLiteral("Tổng phân bổ kỳ %1: %2"),
    QStringLiteral("Không có công cụ nào cần phân bổ trong kỳ %1."),
    QStringLiteral("Vui lòng bấm 'Xem trước phân bổ' trước."),
    QStringLiteral("Đã lập chứng từ phân bổ CCDC kỳ %1."),
    QStringLiteral("Xóa chứng từ phân bổ kỳ này"),
    QStringLiteral("Xóa chứng từ phân bổ kỳ %1 (chứng từ %2, %3 công cụ)? Phân bổ của mọi công cụ trong kỳ được xóa "
                   "cùng chứng từ; sau khi sửa hoặc thanh lý công cụ, hãy phân bổ lại kỳ này."),
    QStringLiteral("Đã xóa chứng từ phân bổ kỳ %1 (chứng từ %2)."),
    QStringLiteral("Đã phân bổ trước khi dùng chương trình"),
    QStringLiteral("Số tháng đã phân bổ:"),
    QStringLiteral("Vui lòng chọn chứng từ mua công cụ ở \"Chứng từ mua\" (công cụ có từ trước khi dùng chương trình: "
                   "chọn \"Có từ trước khi dùng chương trình (số dư đầu kỳ)\")."),
    QStringLiteral("Xóa công cụ khỏi sổ"),
    QStringLiteral("Xóa công cụ %1 khỏi sổ công cụ? Chỉ dùng cho công cụ công ty không có (mua nhầm, đã trả lại người "
                   "bán): công cụ chưa được phân bổ kỳ nào nên không chứng từ nào thay đổi; sau đó chứng từ mua của nó "
                   "có thể xóa hoặc hủy."),
    QStringLiteral("Đã xóa công cụ %1 khỏi sổ."),
    QStringLiteral(
        "Công cụ %1 chưa được phân bổ các kỳ %2. Thanh lý ngày %3 sẽ ghi phần giá trị của các kỳ đó vào TK %4 "
        "cùng giá trị còn lại, không vào chi phí phân bổ của từng kỳ. Muốn ghi vào chi phí, hãy chọn "
        "\"Không\", phân bổ các kỳ đó trước (Tài sản, công cụ, chi phí > Chứng từ phân bổ > Phân bổ CCDC) "
        "rồi thanh lý. Vẫn thanh lý?"),
};

}  // namespace

// Returns a reference to one of the two tables without copying it, and since they live until the
// program ends a caller may keep it. Whatever is not Kind::asset gets the tool wording, so a third
// kind would compile and show tool texts until it has a branch here. The tables are filled during
// static initialisation, whose order between source files is not fixed, so a global object
// elsewhere must not call this from its constructor.
const KindTexts& texts(fixed_assets::Kind kind) { return kind == fixed_assets::Kind::asset ? ASSET_TEXTS : TOOL_TEXTS; }

}  // namespace ui::asset_kinds
