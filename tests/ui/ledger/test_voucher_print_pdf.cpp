// The printed receipt and payment forms as they come out of the PDF export.
#include "export_file_reader.h"
#include "ledger/voucher_print.h"
#include "support.h"
#include "ui/widgets/export_dialogs.h"
#include "ui/widgets/prompts.h"

#include <QWidget>

namespace {

class VoucherPrintPdfTest : public testing_support::DbTest {
protected:
    void SetUp() override {
        db::exec(conn,
                 "INSERT OR IGNORE INTO accounts (code, name, parent_code, account_type) "
                 "VALUES ('5111', 'Doanh thu bán hàng hóa', '511', 5)");
    }
    qint64 voucher(const QString& type, const QString& no, const QString& description, const QString& debit,
                   const QString& credit, double amount) {
        db::exec(conn,
                 "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, description) "
                 "VALUES (?, '2024-05-10', ?, ?)",
                 {no, type, description});
        const qint64 id = db::last_insert_id(conn);
        db::exec(conn,
                 "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?, ?, ?, ?)",
                 {id, debit, credit, amount});
        return id;
    }
    // Prints through the export the cash screens use and reads the file back.
    QString print(const QString& html, const QString& name) {
        prompts.answer(tmp.path(name));
        ui::export_html_to_pdf(&parent, html, name);
        return tmp.path(name);
    }

    ui::ScriptedPrompts prompts;
    QWidget parent;
};

TEST_F(VoucherPrintPdfTest, BatchPrintsOneFormPerPageWithItsTextIntact) {
    const qint64 pt = voucher("PT", "PT2405001", "Thu <b>tiền</b> & hàng", "111", "5111", 1250000);
    const qint64 pc = voucher("PC", "PC2405001", "Chi tạm ứng", "6422", "111", 3050070);
    const QString path = print(voucher_print::build_batch_voucher_print_html(conn, {pt, pc}), "phieu_thu_chi.pdf");

    ASSERT_EQ(prompts.last()->kind, "information");
    EXPECT_EQ(export_reader::pdf_pages(path), 2);
    const QString text = export_reader::pdf_flat_text(path);
    for (const char* part : {
             "(Chưa cấu hình tên đơn vị - vào Hệ thống > Thông tin đơn vị để điền)",
             "PHIẾU THU",
             "Mẫu số 01-TT",
             "Ngày 2024-05-10",
             "Số: PT2405001",
             "Lý do thu: Thu <b>tiền</b> & hàng",
             "Số tiền: 1,250,000 đồng",
             "Bằng chữ: Một triệu hai trăm năm mươi nghìn đồng",
             "Tài khoản đối ứng: 5111",
             "HỌ TÊN NGƯỜI NỘP TIỀN",
             "PHIẾU CHI",
             "Mẫu số 02-TT",
             "Bằng chữ: Ba triệu năm mươi nghìn bảy mươi đồng",
             "Tài khoản đối ứng: 6422",
             "HỌ TÊN NGƯỜI NHẬN TIỀN",
         })
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part;
}

TEST_F(VoucherPrintPdfTest, SingleFormFillsOnePage) {
    const qint64 pt = voucher("PT", "PT2405002", "Thu nợ", "111", "5111", 10);
    const auto printed = voucher_print::build_voucher_print_html(conn, pt);
    const QString path = print(printed.html, printed.voucher_no + ".pdf");
    EXPECT_EQ(export_reader::pdf_pages(path), 1);
    EXPECT_TRUE(export_reader::pdf_flat_text(path).contains("Bằng chữ: Mười đồng"));
}

}  // namespace
