// The attachments panel: binding, attaching, listing and opening, with the
// store's refusals.
#include "../ledger/voucher_form_support.h"
#include "core/db_voucher_delete.h"
#include "stock/stock_guard.h"
#include "ui/widgets/file_opener.h"
#include "ui/widgets/voucher_attachments_widget.h"

#include <QDir>
#include <QHeaderView>
#include <QPushButton>

namespace {

// The base class is constructed before the members, so conn is there when w takes it. The opener
// is not handed to w, yet the paths the panel opens arrive in opener.opened, which lets a test
// check them without starting another program.
class AttachmentsPanel : public testing_support::VoucherFormTest {
protected:
    // The button is a cell widget of column 3, not an item, so table->item() would not find it. It
    // is fetched again for each use, because a pointer kept across a reload could be stale.
    QPushButton* open_button(int row) { return qobject_cast<QPushButton*>(w.table->cellWidget(row, 3)); }
    ui::VoucherAttachmentsWidget w{conn};
    ui::RecordingFileOpener opener;
};

TEST_F(AttachmentsPanel, UnboundThenBoundThenUnbound) {
    EXPECT_FALSE(w.attach_btn->isEnabled());
    EXPECT_EQ(w.attach_btn->text(), "Đính kèm file...");
    EXPECT_EQ(w.table->columnCount(), 4);
    EXPECT_EQ(w.table->horizontalHeaderItem(0)->text(), "Tên file");
    EXPECT_EQ(w.table->horizontalHeaderItem(2)->text(), "Ngày tải lên");
    EXPECT_EQ(w.table->maximumHeight(), 140);
    EXPECT_EQ(w.table->rowCount(), 0);

    // Called directly, since a click on the disabled button would do nothing; the method has its
    // own check for a missing voucher.
    w.attach_file();
    expect_prompt("warning", "Chưa có chứng từ", "Vui lòng lưu chứng từ trước khi đính kèm file.");

    const qint64 v = post("PKT2405001", "2024-05-02", {{"642", "111", 5, {}, {}}});
    w.set_voucher(v);
    EXPECT_TRUE(w.attach_btn->isEnabled());
    EXPECT_EQ(w.table->rowCount(), 0);
    // Attached through the store, behind the panel's back: the row appears only once reload() has
    // read the database again.
    attachments::attach_file(conn, v, source_file("x.pdf"), std::nullopt);
    w.reload();
    EXPECT_EQ(w.table->rowCount(), 1);
    // Unbinding empties the list although the attachment is still recorded for the voucher.
    w.set_voucher(std::nullopt);
    EXPECT_FALSE(w.attach_btn->isEnabled());
    EXPECT_EQ(w.table->rowCount(), 0);
}

TEST_F(AttachmentsPanel, AttachListOpenAndTheRefusals) {
    const qint64 v = post("PKT2405001", "2024-05-02", {{"642", "111", 5, {}, {}}});
    w.set_voucher(v);

    // No answer is queued, so the dialog counts as cancelled and no record may be written.
    w.attach_file();  // the file dialog cancelled
    EXPECT_EQ(prompts.last()->kind, "open_file");
    EXPECT_EQ(prompts.last()->title, "Chọn file chứng từ gốc");
    EXPECT_EQ(count("SELECT COUNT(*) FROM voucher_attachments"), 0);

    // The answer has to be queued before the click, because the dialog asks for it while the click
    // is being handled.
    prompts.answer(source_file("hoa don.pdf"));
    w.attach_btn->click();
    ASSERT_EQ(w.table->rowCount(), 1);
    EXPECT_EQ(w.table->item(0, 0)->text(), "hoa don.pdf");
    EXPECT_EQ(w.table->item(0, 1)->text(), "ketoan1");
    EXPECT_EQ(w.table->item(0, 2)->text().size(), 19);  // yyyy-MM-dd hh:mm:ss
    // The path comes from the store's own list, so the checks below compare with what was
    // recorded, not with the name of the source file.
    const QString stored = attachments::list_attachments(conn, v)[0].text("file_path");
    ASSERT_TRUE(open_button(0));
    EXPECT_EQ(open_button(0)->text(), "Mở");
    open_button(0)->click();
    EXPECT_EQ(opener.opened, QStringList({stored}));

    // Without an uploader the cell is empty.
    db::exec(conn, "DELETE FROM settings WHERE key='current_username'");
    prompts.answer(source_file("b.pdf"));
    w.attach_file();
    ASSERT_EQ(w.table->rowCount(), 2);
    EXPECT_EQ(w.table->item(1, 1)->text(), "");

    // This path lies in the test folder but no file was made there, so the refusal comes from the
    // missing source.
    prompts.answer(tmp.path("khong-co.pdf"));
    w.attach_file();
    expect_prompt("warning", "Không thể đính kèm", "File không tồn tại.");

    // A stored copy removed by hand: the warning names it, the row stays.
    QFile::remove(stored);
    // No reload since the file was removed, so the panel finds out only when the button is
    // clicked.
    open_button(0)->click();
    expect_prompt("warning", "Không tìm thấy file", "File không còn tồn tại:\n" + stored);
    EXPECT_EQ(w.table->rowCount(), 2);

    // A record pointing outside the attachments folder is never opened.
    const QString outside = source_file("ngoai.pdf");
    // Only the record of b.pdf, shown in row 1, is redirected. The refusal has another title than
    // the one for a missing file, so the two cases stay apart.
    db::exec(conn, "UPDATE voucher_attachments SET file_path=? WHERE file_name='b.pdf'", {outside});
    w.reload();
    open_button(1)->click();
    EXPECT_EQ(prompts.last()->title, "Không thể mở file");
    // Still the one path from the first click: neither the removed file nor the outside one
    // reached the opener.
    EXPECT_EQ(opener.opened.size(), 1);

    // The bound voucher deleted meanwhile: the rows stay until the next
    // refresh, and attaching is refused.
    stock_guard::delete_voucher(conn, v);
    EXPECT_EQ(w.table->rowCount(), 2);
    prompts.answer(source_file("c.pdf"));
    w.attach_file();
    expect_prompt("warning", "Không thể đính kèm", "Không tìm thấy chứng từ.");
    EXPECT_EQ(w.table->rowCount(), 2);
}

}  // namespace
