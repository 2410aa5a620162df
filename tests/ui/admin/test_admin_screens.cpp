// The administrator's screens driven through their widgets on a real database.
#include "admin/sample_data.h"
#include "books_support.h"
#include "core/app_clock.h"
#include "core/auth.h"
#include "core/db_company.h"
#include "core/db_numbering.h"
#include "core/vat_filing.h"
#include "currency/forex.h"
#include "ledger/voucher_approval.h"
#include "support.h"
#include "ui/admin/audit_log_tab.h"
#include "ui/admin/company_info_tab.h"
#include "ui/admin/data_check_tab.h"
#include "ui/admin/lock_tab.h"
#include "ui/admin/system_admin_tab.h"
#include "ui/admin/users_tab.h"
#include "ui/admin/voucher_params_tab.h"
#include "ui/reports/report_model.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include "ui/widgets/number_box.h"

namespace {

// Drives the administrator's tabs by filling their widgets and clicking buttons found by caption,
// then compares the messages, the widgets and the database. The fixture pins the day and the user
// name, and `prompts` takes the place of the dialogs: a test queues a yes or no before the click
// that asks, and reads the message afterwards. The audit log and data check screens read on a
// worker, so `finish_load` has to run before their results are compared. Captions and messages are
// matched as written, so rewording one in a screen means changing it here too.
QPushButton* button(QWidget* screen, const QString& text) {
    for (QPushButton* b : screen->findChildren<QPushButton*>())
        if (b->text() == text) return b;
    return nullptr;
}

// A missing button ends only this helper, because ASSERT returns from the function it stands in.
// The failure is recorded and the calling test carries on with its next line.
void click(QWidget* screen, const QString& text) {
    QPushButton* b = button(screen, text);
    ASSERT_TRUE(b) << text.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
}

class AdminScreens : public testing_support::DbTest {
protected:
    void SetUp() override {
        // Later expectations rest on this day: the lock screen's starting date, the numbering
        // period "2501" and the sample week that ends on 15/01/2025.
        app_clock::set_today(QDate(2025, 1, 15));
        db::set_current_username(conn, "admin");
    }
    // Books a small expense under the next free PKT number, so the date is the only thing that can
    // make the lock refuse it.
    void post(const QString& date) {
        voucher_approval::submit_or_post(conn, "PKT", db::next_voucher_no(conn, "PKT"), date, QString("Chi"),
                                         std::nullopt, {{"642", "111", 1000}}, QString("admin"));
    }
    // A question with no answer queued counts as declined, which the VAT register test relies on
    // for its first click.
    ui::ScriptedPrompts prompts;
};

TEST_F(AdminScreens, LockScreenMovesTheLockForwardOnlyAndPostingsFollowIt) {
    ui::LockTab screen(conn);
    EXPECT_EQ(screen.status_label->text(), "Trạng thái hiện tại: Chưa khóa sổ.");
    EXPECT_EQ(screen.date_input->date(), QDate(2025, 1, 15));

    // The date must be set before the click, since the button locks up to whatever day the input
    // holds.
    screen.date_input->setDate(QDate(2025, 3, 31));
    prompts.answer(true);
    click(&screen, "Khóa sổ đến ngày này");
    EXPECT_EQ(
        prompts.last("question")->text,
        "Bạn có chắc muốn khóa sổ đến hết ngày 31/03/2025? Sau khi khóa, sẽ không thể lập chứng từ trong kỳ này.");
    EXPECT_EQ(screen.status_label->text().toStdString(), "Trạng thái hiện tại: ĐÃ KHÓA SỔ đến hết ngày 31/03/2025.");
    // The lock includes its last day: 31/03 is refused and 01/04 goes through.
    EXPECT_EQ(testing_support::refusal_message([&] { post("2025-03-31"); }),
              "Ngày 31/03/2025 nằm trong kỳ đã khóa sổ.");
    EXPECT_NO_THROW(post("2025-04-01"));

    // An earlier day is refused without a question.
    screen.date_input->setDate(QDate(2025, 2, 28));
    click(&screen, "Khóa sổ đến ngày này");
    // Without a kind, `last` gives the newest prompt of whatever kind; with one, the newest of
    // that kind.
    EXPECT_EQ(prompts.last()->kind, "warning");
    EXPECT_EQ(prompts.last()->title, "Không hợp lệ");
    EXPECT_EQ(prompts.last()->text, "Sổ đã được khóa đến 31/03/2025. Không thể chọn ngày khóa sớm hơn.");
    // Still the one question from the first lock, which shows that the earlier day was turned down
    // before asking.
    EXPECT_EQ(prompts.count("question"), 1);

    // No keeps the lock; unlocking stores the empty text.
    prompts.answer(false);
    click(&screen, "Mở khóa toàn bộ (chỉ dùng khi cần sửa lại)");
    EXPECT_EQ(db::get_locked_until(conn), "2025-03-31");
    prompts.answer(true);
    click(&screen, "Mở khóa toàn bộ (chỉ dùng khi cần sửa lại)");
    // The empty text means no lock, and the status label goes back to its first wording.
    EXPECT_EQ(db::get_locked_until(conn), "");
    EXPECT_EQ(screen.status_label->text(), "Trạng thái hiện tại: Chưa khóa sổ.");
}

// A lock over a month filed before whose books now read otherwise names it,
// old against new, before it files the new figures as its supplement.
TEST_F(AdminScreens, TheLockNamesThePeriodsItFilesAgain) {
    testing_support::book(conn, "HDBH", "HDBH2412001", "2024-12-20",
                          {{"131", "511", 1000000}, {"131", "3331", 100000}});
    // Locking files December's figures as revision 1. Unlocking keeps that declaration but lets
    // another December voucher in, so the steps must stay in the order book, lock, unlock, book.
    db::set_locked_until(conn, "2024-12-31");
    db::set_locked_until(conn, "");
    // Adds 500,000 of sales and 50,000 of tax, so the question must show the tax going from
    // 100,000 to 150,000 and the sales from 1,000,000 to 1,500,000.
    testing_support::book(conn, "HDBH", "HDBH2412002", "2024-12-30", {{"131", "511", 500000}, {"131", "3331", 50000}});
    ui::LockTab screen(conn);
    screen.date_input->setDate(QDate(2024, 12, 31));
    prompts.answer(false);
    click(&screen, "Khóa sổ đến ngày này");
    EXPECT_EQ(prompts.last("question")->text,
              "Bạn có chắc muốn khóa sổ đến hết ngày 31/12/2024? Sau khi khóa, sẽ không thể lập chứng từ trong kỳ "
              "này.\n\nSổ sách hiện nay của các kỳ sau khác tờ khai thuế GTGT đã lưu khi khóa sổ trước đây (số đã lưu "
              "→ số hiện nay); khóa sổ sẽ lưu số liệu hiện nay làm tờ khai bổ sung, cần nộp tờ khai bổ sung cho các kỳ "
              "này:\n- 12/2024: [28] Thuế GTGT đầu ra 100,000 → 150,000; [40] Thuế GTGT còn phải nộp 100,000 → "
              "150,000; [32] Hàng hóa, dịch vụ bán ra chịu thuế suất 10% 1,000,000 → 1,500,000");
    EXPECT_EQ(db::get_locked_until(conn), "");
    // Declining files nothing: revision 1 is still the highest.
    EXPECT_EQ(db::scalar(conn, "SELECT MAX(revision) FROM vat_filed_declarations").toInt(), 1);
    prompts.answer(true);
    click(&screen, "Khóa sổ đến ngày này");
    EXPECT_EQ(db::get_locked_until(conn), "2024-12-31");
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vat_filed_declarations WHERE revision = 2").toInt(), 1);
}

TEST_F(AdminScreens, StartingNumbersAreSavedTogetherAndFloorTheNextNumber) {
    ui::SystemAdminTab section(conn, db::Row());
    ASSERT_EQ(section.sub_tabs->count(), 3);
    EXPECT_EQ(section.sub_tabs->tabText(0), "Tham số hệ thống");
    EXPECT_EQ(section.sub_tabs->tabText(1), "Tham số chứng từ");
    EXPECT_EQ(section.sub_tabs->tabText(2), "Tham số tìm kiếm");
    EXPECT_EQ(section.sub_tabs->currentIndex(), 0);
    // The cast gives null if the second tab is of another class, so the assert below stops the
    // test before the page is used.
    auto* page = dynamic_cast<ui::VoucherParamsTab*>(section.sub_tabs->widget(1));
    ASSERT_TRUE(page);
    // Year and month of the pinned day, and the middle part of numbers such as PT2501005.
    EXPECT_EQ(page->period, "2501");
    ASSERT_EQ(page->table->rowCount(), 23);
    EXPECT_EQ(page->table->item(0, 2)->text(), "(mặc định)");

    // Nothing was entered yet. A box at 0 stands for no change, so the page has nothing to save.
    click(page, "Lưu tham số chứng từ");
    EXPECT_EQ(prompts.last()->title, "Không có thay đổi");

    // `cellWidget` returns a plain QWidget, and the cast is unchecked: column 3 must hold a
    // NumberBox in the rows asked for.
    auto spin = [&](int row) { return static_cast<ui::NumberBox*>(page->table->cellWidget(row, 3)); };
    EXPECT_EQ(spin(0)->maximum(), 999);
    spin(0)->setValue(5);   // PT
    spin(1)->setValue(20);  // PC
    click(page, "Lưu tham số chứng từ");
    EXPECT_EQ(prompts.last()->text, "Đã cập nhật số bắt đầu cho 2 loại chứng từ.");
    // After a save the box returns to 0 and the stored number moves to column 2, so a second click
    // would not save it again.
    EXPECT_EQ(spin(0)->value(), 0);
    EXPECT_EQ(page->table->item(0, 2)->text(), "5");
    EXPECT_EQ(page->table->item(1, 2)->text(), "20");
    // No PT voucher has been booked, so the next number is the stored start itself: 5 becomes 005.
    EXPECT_EQ(db::next_voucher_no(conn, "PT"), "PT2501005");

    // A refused save (not an administrator) stores nothing and keeps the entries.
    tmp.login_as_role("user");
    spin(0)->setValue(7);
    spin(2)->setValue(9);
    click(page, "Lưu tham số chứng từ");
    EXPECT_EQ(prompts.last()->kind, "warning");
    // PT keeps the 5 from the administrator's save, not the 7 just entered, and BC still has no
    // start. The page saves all of its entries or none.
    EXPECT_EQ(db::get_voucher_number_override(conn, "PT", "2501"), 5);
    EXPECT_EQ(db::get_voucher_number_override(conn, "BC", "2501"), std::nullopt);
    EXPECT_EQ(spin(0)->value(), 7);
}

TEST_F(AdminScreens, SettingPagesStoreClampedValuesAndTheFontAppliesAtOnce) {
    // Stored directly, past the page's own input. The box then shows 20, its upper limit, instead
    // of 30.
    db::set_setting(conn, db::FONT_SIZE_KEY, QString("30"));
    ui::SystemParamsTab font(conn);
    EXPECT_EQ(font.font_size_input->value(), 20);
    // The font belongs to the whole application, not to this screen, so the old size is kept and
    // put back below. Otherwise later tests in the same process would run at 14 points.
    const int before = qApp->font().pointSize();
    font.font_size_input->setValue(14);
    click(&font, "Lưu tham số hệ thống");
    EXPECT_EQ(db::get_font_size(conn), 14);
    EXPECT_EQ(qApp->font().pointSize(), 14);
    EXPECT_EQ(prompts.last()->text, "Đã lưu cỡ chữ. Khởi động lại ứng dụng để áp dụng đầy đủ cho toàn bộ giao diện.");
    QFont restored = qApp->font();
    restored.setPointSize(before);
    qApp->setFont(restored);

    ui::SearchParamsTab limit(conn);
    EXPECT_EQ(limit.limit_input->value(), 50);
    limit.limit_input->setValue(1000);
    click(&limit, "Lưu tham số tìm kiếm");
    EXPECT_EQ(prompts.last()->text, "Đã lưu số dòng hiển thị mặc định: 1000.");
    EXPECT_EQ(db::get_search_recent_limit(conn), 1000);
}

TEST_F(AdminScreens, UsersAreCreatedWithTheirOwnPasswordLockedAndDeleted) {
    ui::UsersTab screen(conn);
    // Read before the user is created, because a successful creation puts a new proposal in the
    // box and this one is needed to log in.
    const QString proposed = screen.password_input->text();
    EXPECT_EQ(proposed.size(), 10);
    EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9]{10}$").match(proposed).hasMatch());

    screen.username_input->setText("  thuquy  ");
    // The refusal for the missing email leaves the name in its box, so the second click needs only
    // the email and the role.
    click(&screen, "Tạo người dùng");
    EXPECT_EQ(prompts.last()->text, "Vui lòng nhập email của khách hàng - dùng để gửi mã khi quên mật khẩu.");
    screen.email_input->setText("thuquy@congty.vn");
    screen.role_input->setCurrentIndex(1);  // viewer
    click(&screen, "Tạo người dùng");
    EXPECT_EQ(prompts.last()->text, "Đã tạo người dùng thuquy.");
    // Logging in as "thuquy" shows that the blanks around the typed name were dropped and that the
    // proposed password was the one stored.
    EXPECT_EQ(auth::authenticate(conn, "thuquy", proposed).text("role"), "viewer");
    EXPECT_TRUE(screen.username_input->text().isEmpty());
    EXPECT_NE(screen.password_input->text(), proposed);
    // The chosen role stays for the next user, while the name is emptied and the password
    // replaced.
    EXPECT_EQ(screen.role_input->currentIndex(), 1);

    // Rows by user name: admin, thuquy.
    ASSERT_EQ(screen.table->rowCount(), 2);
    EXPECT_EQ(screen.table->item(1, 3)->text(), "Chỉ xem báo cáo (Viewer)");
    // Looks the button up again on each call instead of keeping a pointer, so it still works if a
    // click makes the screen refill its table.
    auto row_button = [&](int row, int column) {
        return static_cast<QPushButton*>(screen.table->cellWidget(row, column));
    };
    QTest::mouseClick(row_button(0, 5), Qt::LeftButton);  // the root administrator
    EXPECT_EQ(prompts.last()->title, "Không thể khóa");
    EXPECT_EQ(prompts.last()->text, "Không thể khóa tài khoản quản trị viên gốc (admin).");
    // No answer is queued because locking does not ask. The effect shows in three places: the
    // status, the button's new caption and the refused login.
    QTest::mouseClick(row_button(1, 5), Qt::LeftButton);
    EXPECT_EQ(screen.table->item(1, 4)->text(), "Đã khóa");
    EXPECT_EQ(row_button(1, 5)->text(), "Mở khóa");
    EXPECT_THROW(auth::authenticate(conn, "thuquy", proposed), auth::AuthError);

    // Deleting does ask, so the yes must be queued before the click.
    prompts.answer(true);
    QTest::mouseClick(row_button(1, 6), Qt::LeftButton);
    EXPECT_EQ(prompts.last()->text, "Đã xóa tài khoản 'thuquy'.");
    EXPECT_EQ(screen.table->rowCount(), 1);
}

TEST_F(AdminScreens, CompanyInformationIsSavedTrimmedAndTheSampleWeekComesAndGoes) {
    {
        // The inner block destroys this screen, so the one built after it can only show what was
        // stored.
        ui::CompanyInfoTab screen(conn);
        EXPECT_EQ(screen.loai_hinh_combo->currentText(), "-- Chưa xác định --");
        screen.name_input->setText("  Công ty TNHH Sao Mai  ");
        screen.chief_accountant_input->setText("Nguyễn Văn A");
        screen.loai_hinh_combo->setCurrentIndex(2);
        click(&screen, "Lưu thông tin đơn vị");
        EXPECT_EQ(prompts.last()->title, "Thành công");
        // Saving leaves the typed text alone; the trimmed name appears only when a new screen
        // reads it back.
        EXPECT_EQ(screen.name_input->text(), "  Công ty TNHH Sao Mai  ");
    }
    ui::CompanyInfoTab screen(conn);
    EXPECT_EQ(screen.name_input->text(), "Công ty TNHH Sao Mai");
    EXPECT_EQ(screen.chief_accountant_input->text(), "Nguyễn Văn A");
    EXPECT_EQ(screen.loai_hinh_combo->currentText(), "Doanh nghiệp");
    // The database holds a code for the kind of organisation, not the caption shown in the list.
    EXPECT_EQ(db::get_company_info(conn).loai_hinh_don_vi, "doanh_nghiep");

    // The two buttons exclude each other: loading is offered only without sample data, and
    // removing only with it.
    EXPECT_TRUE(screen.load_sample_btn->isEnabled());
    EXPECT_FALSE(screen.remove_sample_btn->isEnabled());
    EXPECT_TRUE(screen.sample_status->text().startsWith("Nạp sẵn số dư đầu kỳ"));
    prompts.answer(false);
    click(&screen, "Nạp dữ liệu mẫu");
    EXPECT_FALSE(sample_data::has_sample_data(conn));
    prompts.answer(true);
    click(&screen, "Nạp dữ liệu mẫu");
    EXPECT_EQ(prompts.last()->title, "Đã nạp dữ liệu mẫu");
    // Seven days ending on the pinned day, so moving the fixture's date changes this text.
    EXPECT_TRUE(prompts.last()->text.contains("từ 09/01/2025 đến 15/01/2025.\n\nMở lại các màn hình báo cáo"));
    EXPECT_TRUE(screen.remove_sample_btn->isEnabled());
    EXPECT_TRUE(screen.sample_status->text().startsWith("Đang có dữ liệu mẫu trong hệ thống"));

    prompts.answer(true);
    click(&screen, "Xóa toàn bộ dữ liệu mẫu");
    EXPECT_EQ(prompts.last()->title, "Đã xóa dữ liệu mẫu");
    // The counts come from the sample set itself; adding or dropping a voucher, partner or item
    // there means changing them here.
    EXPECT_TRUE(prompts.last()->text.startsWith("Đã xóa 41 chứng từ mẫu, 8 đối tượng và 8 hàng hóa mẫu."));
    EXPECT_FALSE(sample_data::has_sample_data(conn));
    EXPECT_TRUE(screen.load_sample_btn->isEnabled());
}

// "Kỳ kê khai thuế GTGT": monthly unless a year is stated quarterly, kept
// once a declaration of the year was filed with the lock.
TEST_F(AdminScreens, TheFilingPeriodIsStatedYearByYear) {
    ui::CompanyInfoTab screen(conn);
    EXPECT_EQ(screen.filing_year_input->whole(), 2025);
    EXPECT_EQ(screen.filing_kind_combo->currentText(), "Theo tháng");
    EXPECT_EQ(screen.filing_status->text(), "Mọi năm đều kê khai theo tháng.");
    screen.filing_year_input->setValue(2026);
    // Chosen by caption, so the order of the entries in the list does not matter.
    screen.filing_kind_combo->setCurrentIndex(screen.filing_kind_combo->findText("Theo quý"));
    click(&screen, "Lưu kỳ kê khai");
    EXPECT_EQ(prompts.last()->title, "Thành công");
    EXPECT_EQ(prompts.last()->text, "Năm 2026 kê khai thuế GTGT theo quý.");
    EXPECT_EQ(screen.filing_status->text(), "Các năm kê khai theo quý: 2026; các năm khác kê khai theo tháng.");
    // Changing the year is enough to show that year's own setting: 2025 is still monthly although
    // 2026 was just saved as quarterly.
    screen.filing_year_input->setValue(2025);
    EXPECT_EQ(screen.filing_kind_combo->currentText(), "Theo tháng");

    testing_support::book(conn, "HDBH", "HDBH2501001", "2025-01-20",
                          {{"131", "511", 1000000}, {"131", "3331", 100000}});
    db::set_locked_until(conn, "2025-01-31");  // January's declaration filed
    screen.filing_kind_combo->setCurrentIndex(screen.filing_kind_combo->findText("Theo quý"));
    click(&screen, "Lưu kỳ kê khai");
    EXPECT_EQ(prompts.last()->kind, "warning");
    EXPECT_EQ(prompts.last()->title, "Không thể lưu");
    EXPECT_TRUE(prompts.last()->text.startsWith("Năm 2025 đã khóa sổ (khóa đến hết ngày 31/01/2025)"));
    // The refused choice does not stay on screen: the list goes back to what is stored for the
    // year.
    EXPECT_EQ(screen.filing_kind_combo->currentText(), "Theo tháng");
    EXPECT_FALSE(vat_filing::quarterly(conn, 2025));
}

TEST_F(AdminScreens, AuditLogLabelsEachActionFiltersAndShowsLocalTime) {
    // The log times are stored in UTC and shown in local time. With this zone, 01:30 appears as
    // 08:30, whatever zone the test machine uses; `tzset` makes the C library read the new value.
    qputenv("TZ", "Asia/Ho_Chi_Minh");
    tzset();
    for (const auto& [action, user, at] :
         std::vector<std::tuple<QString, QVariant, QString>>{{"INSERT", "ketoan", "2025-01-10 01:30:00"},
                                                             {"DELETE", "ketoan", "2025-01-10 02:00:00"},
                                                             {"UNAPPROVE", "admin", "2025-01-10 03:00:00"},
                                                             {"REJECT", QVariant(), "2025-01-10 04:00:00"},
                                                             {"EXPORT", "admin", "2025-01-10 05:00:00"}})
        db::exec(conn,
                 "INSERT INTO audit_log (action, table_name, summary, username, logged_at) VALUES (?, 'vouchers', "
                 "?, ?, ?)",
                 {action, "Nội dung " + action, user, at});
    ui::AuditLogTab screen(conn);
    // Both reads run on their loaders' workers, then show.
    EXPECT_EQ(screen.table->rowCount(), 0);
    EXPECT_EQ(screen.username_combo->count(), 0);
    screen.finish_load();
    ASSERT_EQ(screen.table->rowCount(), 5);
    QStringList actions;
    for (int r = 0; r < 5; ++r) actions << screen.table->item(r, 2)->text();
    // Newest first, the reverse of the order of insertion. EXPORT has no label of its own and is
    // shown as stored.
    EXPECT_EQ(actions, (QStringList{"EXPORT", "Từ chối", "Bỏ duyệt", "Xóa", "Tạo mới"}));
    EXPECT_EQ(screen.table->item(4, 0)->text(), "10/01/2025 08:30:00");
    // The REJECT row has a null user name. It shows as an empty cell and adds no entry to the user
    // list.
    EXPECT_EQ(screen.table->item(1, 1)->text(), "");
    EXPECT_EQ(screen.username_combo->count(), 3);  // all, admin, ketoan

    screen.username_combo->setCurrentText("ketoan");
    screen.action_combo->setCurrentText("Xóa");
    EXPECT_EQ(screen.table->rowCount(), 5);  // waits for "Tải lại"
    click(&screen, "Tải lại");
    screen.finish_load();
    ASSERT_EQ(screen.table->rowCount(), 1);
    EXPECT_EQ(screen.table->item(0, 3)->text(), "Nội dung DELETE");
    // The first entry stands for all users. It has to be chosen again, since UNAPPROVE was logged
    // by admin and the filter still says ketoan.
    screen.username_combo->setCurrentIndex(0);
    screen.action_combo->setCurrentText("Bỏ duyệt");
    click(&screen, "Tải lại");
    screen.finish_load();
    ASSERT_EQ(screen.table->rowCount(), 1);
    EXPECT_EQ(screen.table->item(0, 3)->text(), "Nội dung UNAPPROVE");
    // The variable belongs to the process, so it is removed again for the tests that follow.
    qunsetenv("TZ");
    tzset();
}

TEST_F(AdminScreens, DataCheckScreenRunsOffTheGuiThreadListsTheFindingsAndCountsThem) {
    using testing_support::book;
    // Two vouchers without lines give the two information findings. The opening balance entered on
    // one side only, 10 against 000, accounts for the warning, which is listed first.
    book(conn, "PKT", "E1", "2025-01-06", {});
    book(conn, "PKT", "E2", "2025-01-07", {});
    book(conn, "SDDK", "O1", "2025-01-01", {{"111", "000", 10}});
    ui::DataCheckTab screen(conn);
    // The run is under way on its worker: nothing shown yet but how far it is.
    ASSERT_TRUE(screen.is_loading());
    EXPECT_EQ(screen.model->rowCount(), 0);
    EXPECT_TRUE(screen.progress_label->text().startsWith("Đang kiểm tra… "))
        << screen.progress_label->text().toStdString();
    EXPECT_TRUE(screen.summary_label->text().isEmpty());
    screen.finish_load();
    EXPECT_TRUE(screen.progress_label->isHidden());
    ASSERT_EQ(screen.model->rowCount(), 3);
    // The severity's word with the program's icon beside it.
    EXPECT_EQ(screen.model->text(0, 0), "Cảnh báo");
    EXPECT_EQ(screen.model->text(1, 0), "Thông tin");
    for (int row : {0, 1})
        EXPECT_FALSE(screen.table->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(screen.model->text(2, 2), "Chứng từ E2 (PKT, ngày 07/01/2025) không có định khoản hoặc dòng kho nào.");
    EXPECT_EQ(screen.summary_label->text(), "Tìm thấy 3 mục: 0 lỗi, 1 cảnh báo, 2 thông tin.");

    // A run replaced by a newer one shows only the newer.
    db::exec(conn, "DELETE FROM vouchers");
    // Starts a run, and the click starts another with no `finish_load` between them. The vouchers
    // are gone by then, so no finding may be left from the run before the deletion.
    screen.run_check();
    click(&screen, "Chạy kiểm tra");
    screen.finish_load();
    EXPECT_EQ(screen.model->rowCount(), 0);
    EXPECT_EQ(screen.summary_label->text(), "✔ Không phát hiện lỗi nào.");
}

TEST_F(AdminScreens, DataCheckScreenFindsAlteredMonthTotalsAndItsRepairSumsThemAgain) {
    testing_support::book(conn, "PKT", "T1", "2025-03-06", {{"642", "1111", 250000}});
    // A totals row changed behind the program's back.
    db::exec(conn, "UPDATE account_month_totals SET debit = 1 WHERE account = '642' AND month = '2025-03'");
    // Built after the totals were changed, because the check starts when the screen is
    // constructed.
    ui::DataCheckTab screen(conn);
    screen.finish_load();
    ASSERT_EQ(screen.model->rowCount(), 1);
    EXPECT_EQ(screen.model->text(0, 0), "Lỗi");
    EXPECT_TRUE(screen.model->text(0, 2).startsWith("Số tổng tháng 03/2025 của TK 642 khác các dòng bút toán"))
        << screen.model->text(0, 2).toStdString();

    // The repair runs without a question and is followed by a new check, so one `finish_load` is
    // enough to see the empty list.
    click(&screen, "Dựng lại số tổng theo tháng");
    screen.finish_load();
    EXPECT_EQ(screen.model->rowCount(), 0);
    EXPECT_EQ(screen.summary_label->text(), "✔ Không phát hiện lỗi nào.");
    // The total is summed again from the entry's 250,000, replacing the 1 written above.
    EXPECT_DOUBLE_EQ(
        db::scalar(conn, "SELECT debit FROM account_month_totals WHERE account = '642' AND month = '2025-03'")
            .toDouble(),
        250000);
}

// A foreign receipt removed from under its revaluation by an older version:
// the screen names the revaluation the books no longer agree with.
TEST_F(AdminScreens, DataCheckScreenNamesARevaluationTheBooksNoLongerAgreeWith) {
    const qint64 receipt = testing_support::book(conn, "PKT", "NT01", "2025-06-10", {{"1122", "411", 25000000}});
    // Revalues 1,000 USD at 25,500 to 25,500,000 against the 25,000,000 booked, which adds 500,000
    // to the account.
    forex::revalue_account(conn, "1122", "USD", "2025-06", 1000, 25500, "2025-06-30", "DGTG01", "Tháng 6");
    // A check before the deletion finds nothing, so the later finding can only come from the
    // missing receipt.
    ui::DataCheckTab sound(conn);
    sound.finish_load();
    EXPECT_EQ(sound.model->rowCount(), 0);
    // Deleted by SQL, past the posting engine. Only the revaluation's own 500,000 is left on the
    // account, and that is the balance the message must name.
    db::exec(conn, "DELETE FROM vouchers WHERE id = ?", {receipt});
    ui::DataCheckTab screen(conn);
    screen.finish_load();
    ASSERT_EQ(screen.model->rowCount(), 1);
    EXPECT_EQ(screen.model->text(0, 0), "Lỗi");
    EXPECT_EQ(screen.model->text(0, 1), "Đánh giá lại ngoại tệ");
    EXPECT_TRUE(screen.model->text(0, 2).startsWith(
        "Đánh giá lại tỷ giá TK 1122 kỳ 06/2025 (chứng từ DGTG01) đã tính số dư ngoại tệ 1,000.00 × tỷ giá "
        "25,500.00 = 25,500,000 đồng, nhưng số dư TK 1122 đến ngày 30/06/2025 trên sổ nay là 500,000"))
        << screen.model->text(0, 2).toStdString();
}

// The register's repair asks first, then mends the voucher named from its
// lines and says what it rebuilt.
TEST_F(AdminScreens, DataCheckScreenMendsTheVatRegisterOnceAskedAndSaysWhatItRebuilt) {
    testing_support::book(conn, "PKT", "PKT001", "2025-03-06", {{"131", "511", 1000000}, {"131", "3331", 100000}});
    db::exec(conn, "UPDATE vouchers SET invoice_no = '0000001'");  // an invoice the listing can name
    // The register now says 90,000 while the entries still say 100,000. Both figures must appear
    // in the finding.
    db::exec(conn, "UPDATE vat_invoices SET vat = 90000");
    // TOTAL gives 0 instead of null when there are no rows, so an emptied register would show up
    // as a wrong figure.
    const auto vat = [&] { return db::scalar(conn, "SELECT TOTAL(vat) FROM vat_invoices").toDouble(); };
    ui::DataCheckTab screen(conn);
    screen.finish_load();
    ASSERT_EQ(screen.model->rowCount(), 1);
    EXPECT_TRUE(screen.model->text(0, 2).contains("PKT001 (sổ hóa đơn 90,000, bút toán 100,000)"));

    click(&screen, "Lập lại sổ hóa đơn GTGT từ bút toán");  // declined
    screen.finish_load();
    ASSERT_EQ(prompts.count("question"), 1);
    EXPECT_TRUE(prompts.last("question")->text.contains("Các hóa đơn khác giữ nguyên như lúc ghi sổ."));
    // After the No there is no report and the register still holds 90,000, so declining changes
    // nothing.
    EXPECT_EQ(prompts.count("information"), 0);
    EXPECT_DOUBLE_EQ(vat(), 90000);

    prompts.answer(true);
    click(&screen, "Lập lại sổ hóa đơn GTGT từ bút toán");
    screen.finish_load();
    ASSERT_EQ(prompts.count("information"), 1);
    EXPECT_EQ(prompts.last("information")->text,
              "Đã lập lại sổ hóa đơn GTGT của 1 chứng từ từ bút toán: PKT001. Các hóa đơn khác giữ nguyên như lúc "
              "ghi sổ. Hãy xem lại thuế suất của các chứng từ này trên bảng kê.");
    // The tax comes from the voucher's 3331 line again, and the check that follows the repair has
    // nothing left to list.
    EXPECT_DOUBLE_EQ(vat(), 100000);
    EXPECT_EQ(screen.model->rowCount(), 0);
    EXPECT_EQ(screen.summary_label->text(), "✔ Không phát hiện lỗi nào.");
}

}  // namespace
