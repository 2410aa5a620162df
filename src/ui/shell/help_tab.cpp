/*
 * Builds the user guide as four pages of HTML from texts compiled into the program. The first page
 * is ready markup, while the other three are lists of pairs that table() turns into two-column
 * tables. page() puts each finished string into a browser widget, and the constructor hands the
 * four browsers to the tabs. Nothing is reloaded later, so a change of text takes effect only in a
 * new build.
 */
#include "ui/shell/help_tab.h"

#include "ui/widgets/wrap_tab_widget.h"

#include <QTextBrowser>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace ui {
namespace {

using Rows = std::vector<std::pair<const char*, const char*>>;

// A two-column table of (term, explanation), the texts written as UTF-8.
QString table(const char* first_header, const char* second_header, const Rows& rows) {
    // The headers go in unescaped, unlike the cells below, so they must hold no markup characters.
    // The percent sign in the width attribute is left alone because no digit follows it.
    QString html = QStringLiteral(
                       "<table border='1' cellspacing='0' cellpadding='6' width='100%'>"
                       "<tr><th align='left'>%1</th><th align='left'>%2</th></tr>")
                       .arg(QString::fromUtf8(first_header), QString::fromUtf8(second_header));
    // Cells are escaped, so an ampersand or angle bracket in a pair shows as written and markup in
    // it would appear as plain text. Passing both strings to one arg() call fills both places in
    // one pass, so a text that itself contains a place marker is not filled in again.
    for (const auto& [term, text] : rows)
        html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                    .arg(QString::fromUtf8(term).toHtmlEscaped(), QString::fromUtf8(text).toHtmlEscaped());
    return html + QStringLiteral("</table>");
}

// The browser is created without a parent, so the caller must hand it to an owner; the constructor
// does this through addTab.
QTextBrowser* page(const QString& html) {
    auto* browser = new QTextBrowser;
    // A click on a link must not replace the page, whose only content is the string set here.
    browser->setOpenLinks(false);
    browser->setHtml(html);
    return browser;
}

// This text is inserted as it stands, so quotes and other special characters must be written as
// entities. The adjacent literals join into one string, which is why a piece that breaks between
// words ends with a space.
const char* const START_HTML =
    "<h2>Bắt đầu làm việc</h2>"
    "<p>Sau khi đăng nhập, cửa sổ chính hiện các phần hành ở cột bên trái. Chọn một phần hành (hoặc một trang "
    "con của nó) để làm việc; các danh mục, báo cáo và công cụ hệ thống nằm trên thanh menu.</p>"
    "<p><b>Năm tài chính:</b> chọn năm làm việc ở ô &quot;Năm tài chính&quot; trên thanh công cụ. Năm được lưu "
    "ngay và áp dụng cho các phần hành và báo cáo.</p>"
    "<p><b>Tìm kiếm:</b> gõ số chứng từ, đối tượng, tài khoản, hàng hóa hoặc hợp đồng vào ô &quot;Tìm "
    "kiếm&quot; rồi nhấn Enter hoặc nút &quot;Tìm&quot;.</p>"
    "<p><b>Quyền:</b> tài khoản quản trị viên thấy thêm phần duyệt chứng từ và quản trị hệ thống; tài khoản chỉ "
    "xem báo cáo làm việc qua menu &quot;Báo cáo&quot;.</p>";

// Plain text only, shown in this order. The names are not linked to the real sections, so a
// renamed section has to be changed here by hand.
const Rows SECTIONS = {
    {"Tổng quan", "Số liệu chính, thao tác nhanh, nhắc việc của trợ lý và biểu đồ."},
    {"Kế toán tiền mặt, tiền gửi", "Phiếu thu, phiếu chi, giấy báo có, giấy báo nợ, kiểm kê quỹ, đối chiếu ngân hàng."},
    {"Kế toán vật tư, hàng hóa", "Phiếu nhập mua, hóa đơn bán hàng, hàng trả lại, giảm giá, phiếu nhập xuất kho."},
    {"Nhập chứng từ", "Chứng từ kế toán nhiều dòng định khoản."},
    {"Sản xuất - giá thành", "Lệnh sản xuất, xuất vật tư, nhập thành phẩm, phân bổ chi phí, giá thành."},
    {"Kế toán công trình", "Tập hợp và phân bổ chi phí theo công trình."},
    {"Tài sản, công cụ, chi phí", "Tài sản cố định, công cụ dụng cụ, khấu hao và phân bổ hằng tháng."},
    {"Nhân sự, tiền lương", "Nhân viên, chấm công, bảng lương, bảo hiểm và thuế TNCN."},
    {"Kê khai hóa đơn GTGT", "Bảng kê hóa đơn đầu ra, đầu vào và xuất file kê khai."},
    {"Kế toán tổng hợp", "Bút toán tổng hợp, công nợ, phân bổ chi phí."},
    {"Quản lý kho", "Chứng từ kho và báo cáo kho."},
    {"Đa tiền tệ", "Tiền tệ, tỷ giá và đánh giá lại cuối kỳ."},
    {"Kết chuyển cuối kỳ", "Kết chuyển doanh thu, chi phí, bù trừ thuế GTGT, thuế TNDN."},
    {"Khóa sổ", "Khóa sổ đến một ngày; chứng từ trong kỳ đã khóa không sửa được."},
    {"Duyệt / Bỏ duyệt chứng từ", "Duyệt chứng từ chờ duyệt, bỏ duyệt chứng từ đã ghi sổ (quản trị viên)."},
    {"Quản trị hệ thống", "Tham số hệ thống, tham số chứng từ, tham số tìm kiếm (quản trị viên)."},
};

// Two literals without a comma between them form one explanation, as in the second entry.
const Rows MENUS = {
    {"Nhập số dư đầu kỳ", "Số dư đầu kỳ của tài khoản, đối tượng, vật tư, tài sản."},
    {"Danh mục",
     "Tài khoản, đối tượng công nợ, hàng hóa, kho, kệ hàng, hợp đồng, công trình, định mức và các "
     "danh mục mã - tên."},
    {"Báo cáo", "Sổ sách kế toán, công nợ, vật tư, công trình, giá thành, tài sản, thuế, báo cáo tài chính, kho."},
    {"Hệ thống báo cáo HKD và DNSSN", "Sổ sách của hộ kinh doanh, doanh nghiệp siêu nhỏ và công cụ tính thuế."},
    {"Hệ thống", "Đổi mật khẩu, đăng xuất, cỡ chữ, hướng dẫn, thông tin đơn vị và các công cụ quản trị."},
};

// This list only describes the keys and binds none of them; a changed shortcut needs its row
// edited as well.
const Rows SHORTCUTS = {
    {"Ctrl+F", "Đưa con trỏ vào ô tìm kiếm."},
    {"Enter (trong ô tìm kiếm)", "Mở cửa sổ tìm kiếm với nội dung đã gõ."},
    {"Ctrl+=", "Tăng cỡ chữ."},
    {"Ctrl+-", "Giảm cỡ chữ."},
    {"Ctrl+0", "Cỡ chữ mặc định."},
    {"F1", "Mở hướng dẫn sử dụng."},
    {"Esc", "Đóng cửa sổ đang mở."},
};

}  // namespace

HelpTab::HelpTab(QWidget* parent) : QWidget(parent) {
    start_page = page(QString::fromUtf8(START_HTML));
    sections_page = page(QStringLiteral("<h2>Các phần hành</h2>") + table("Phần hành", "Nội dung", SECTIONS));
    menus_page = page(QStringLiteral("<h2>Thanh menu</h2>") + table("Menu", "Nội dung", MENUS));
    shortcuts_page = page(QStringLiteral("<h2>Phím tắt</h2>") + table("Phím", "Tác dụng", SHORTCUTS));

    sub_tabs = new WrapTabWidget(this);
    sub_tabs->addTab(start_page, QStringLiteral("Bắt đầu"));
    sub_tabs->addTab(sections_page, QStringLiteral("Các phần hành"));
    sub_tabs->addTab(menus_page, QStringLiteral("Thanh menu"));
    sub_tabs->addTab(shortcuts_page, QStringLiteral("Phím tắt"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(sub_tabs);
}

}  // namespace ui
