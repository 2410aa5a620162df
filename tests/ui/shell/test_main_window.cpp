/*
 * Drives the main window against a test database and checks what each role is shown, where its
 * menus, sections and assistant actions lead, and what its year box, font entries, update switch,
 * automatic backup and restore store or leave behind. Most tests write the role into the users
 * row, build a window from that row, trigger a real action, and compare widgets, settings and
 * recorded prompts with the expected texts. Screens opened from menus are modal and hold up the
 * call that opens them, so a ModalWatcher set up beforehand inspects them while they are open. The
 * later fixtures also use the global restore hooks and lock the data file, so there the order of
 * steps decides what is tested.
 */
#include "core/app_branding.h"
#include "core/app_clock.h"
#include "core/auth.h"
#include "core/backup_restore.h"
#include "core/db_company.h"
#include "core/restore_backup.h"
#include "file_modes.h"
#include "modal_watcher.h"
#include "small_disk.h"
#include "support.h"
#include "ui/admin/audit_log_tab.h"
#include "ui/admin/backup_tab.h"
#include "ui/admin/branch_transfer_tab.h"
#include "ui/admin/company_info_tab.h"
#include "ui/admin/data_check_tab.h"
#include "ui/admin/feedback_dialog.h"
#include "ui/admin/import_excel_tab.h"
#include "ui/admin/lock_tab.h"
#include "ui/admin/system_admin_tab.h"
#include "ui/admin/users_tab.h"
#include "ui/catalogs/accounts_tab.h"
#include "ui/catalogs/simple_dictionary_tab.h"
#include "ui/ledger/closing_tab.h"
#include "ui/ledger/financial_statements_tab.h"
#include "ui/ledger/opening_balance_tab.h"
#include "ui/ledger/opening_screens.h"
#include "ui/microbooks/book_frame.h"
#include "ui/microbooks/dnssn_tab.h"
#include "ui/reports/debt_reports_tab.h"
#include "ui/shell/about_dialog.h"
#include "ui/shell/change_password_dialog.h"
#include "ui/shell/global_search_dialog.h"
#include "ui/shell/help_tab.h"
#include "ui/shell/home_screen.h"
#include "ui/shell/main_window.h"
#include "ui/tax/tax_reports_tab.h"
#include "ui/tax/vat_tab.h"
#include "ui/widgets/style.h"

#include <QDateEdit>
#include "ui/widgets/placeholder_screen.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/screen_protocol.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>

using testing_support::DbTest;
using testing_support::ModalWatcher;

namespace {

// The order is part of the expectation: the whole list is compared with the sidebar from top to
// bottom. A section that is moved, renamed or added in the window has to change here in the same
// way.
const QStringList USER_SECTIONS = {
    "Tổng quan",
    "Kế toán tiền mặt, tiền gửi",
    "Kế toán vật tư, hàng hóa",
    "Nhập chứng từ",
    "Sản xuất - giá thành",
    "Kế toán công trình",
    "Tài sản, công cụ, chi phí",
    "Nhân sự, tiền lương",
    "Kê khai hóa đơn GTGT",
    "Kế toán tổng hợp",
    "Quản lý kho",
    "Đa tiền tệ",
    "Kết chuyển cuối kỳ",
    "Khóa sổ",
};
// The two administrator sections come after the fourteen shared ones, sixteen in all, so a shared
// section has the same index for both roles. This list is built from USER_SECTIONS while the
// program starts, so it has to stay below it in the file.
const QStringList ADMIN_SECTIONS = USER_SECTIONS + QStringList{"Duyệt / Bỏ duyệt chứng từ", "Quản trị hệ thống"};
// The sections that take the working fiscal year.
const QStringList YEAR_SECTIONS = {"Tổng quan", "Kê khai hóa đơn GTGT", "Kết chuyển cuối kỳ",
                                   "Duyệt / Bỏ duyệt chứng từ"};
// The sections whose real screen is in place (tested with the screen).
const QStringList BUILT_SECTIONS = {"Tổng quan",
                                    "Kế toán tiền mặt, tiền gửi",
                                    "Nhập chứng từ",
                                    "Duyệt / Bỏ duyệt chứng từ",
                                    "Kê khai hóa đơn GTGT",
                                    "Kết chuyển cuối kỳ",
                                    "Kế toán vật tư, hàng hóa",
                                    "Quản lý kho",
                                    "Nhân sự, tiền lương",
                                    "Tài sản, công cụ, chi phí",
                                    "Đa tiền tệ",
                                    "Sản xuất - giá thành",
                                    "Kế toán tổng hợp",
                                    "Kế toán công trình",
                                    "Khóa sổ",
                                    "Quản trị hệ thống"};

const QString BANNER = QStringLiteral("PALVERO - PHẦN MỀM KẾ TOÁN THEO THÔNG TƯ 133/2016/TT-BTC");
// The leading space belongs to the text: the test joins BANNER and this note directly and compares
// the result with the whole label.
const QString VIEWER_NOTE = QStringLiteral(" (Tài khoản chỉ xem báo cáo — dùng menu 'Báo cáo' phía trên)");

// The entries of a menu: texts, "---" for a separator, a submenu by its title.
QStringList entries(const QMenu* menu) {
    // Separators are kept as entries of their own, so comparing the returned list checks the
    // grouping of a menu as well as its texts and their order.
    QStringList out;
    for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("---") : a->text());
    return out;
}

// Base of the window tests: a fixed day, a known user name, and helpers that find sections, menus
// and entries by their visible text. The helpers are static and read only the window they are
// given, so a test can have several windows for different roles. They return null for something
// that is not there, which tests use to tell a missing entry from a wrong one.
class MainWindowTest : public DbTest {
protected:
    void SetUp() override {
        // Expected values below depend on this day: the year box runs from 2021 to 2027 because
        // today is in 2026, and a backup made now is stored as 2026-03-10.
        app_clock::set_today(QDate(2026, 3, 10));
        db::set_current_username(conn, "admin");
    }

    // The main window for the administrator account with `stored_role` as
    // its stored role.
    std::unique_ptr<ui::MainWindow> open_as(const QString& stored_role) {
        // The role is stored exactly as given, while the session gets the effective role. "Admin"
        // therefore stays "Admin" in the table but logs in as a viewer. The update has to come
        // before the SELECT, because the window is built from the row read there.
        db::exec(conn, "UPDATE users SET role=? WHERE id=1", {stored_role});
        tmp.login_as_role(auth::effective_role(stored_role));
        const db::Row row = *db::query_one(conn, "SELECT * FROM users WHERE id=1");
        return std::make_unique<ui::MainWindow>(conn, row);
    }

    static QStringList section_labels(const ui::MainWindow& w) {
        QStringList out;
        for (int i = 0; i < w.home->nav_tree->topLevelItemCount(); ++i)
            out << w.home->nav_tree->topLevelItem(i)->text(0);
        return out;
    }
    // Relies on the sidebar items and nav_widgets being parallel: the index of the label is the
    // index of the screen. For the administrator "Khóa sổ" is item 13, so nav_widgets.at(13) is
    // returned. A label that is not in the sidebar gives null, and at() throws if there are fewer
    // screens than labels.
    static QWidget* section(const ui::MainWindow& w, const QString& label) {
        const int i = section_labels(w).indexOf(label);
        return i < 0 ? nullptr : w.nav_widgets.at(static_cast<size_t>(i));
    }
    static QStringList top_menus(const ui::MainWindow& w) {
        QStringList out;
        for (QAction* a : w.menuBar()->actions()) out << a->text();
        return out;
    }
    // Null has two meanings here: no entry has this title, or the entry is a plain action without
    // a menu, as "Nhập số dư đầu kỳ" is.
    static QMenu* menu(const ui::MainWindow& w, const QString& title) {
        for (QAction* a : w.menuBar()->actions())
            if (a->text() == title) return a->menu();
        return nullptr;
    }
    // The comparison uses the raw action text, so an ampersand has to be written doubled, as in
    // "Giới thiệu && Điều khoản". Callers use the result at once, so the text has to match to the
    // letter, trailing dots included.
    static QAction* action(const QMenu* m, const QString& text) {
        for (QAction* a : m->actions())
            if (a->text() == text) return a;
        return nullptr;
    }

    // Stands in for the message boxes and file choosers: answers are queued with answer() before
    // the action and used up in that order, and what was asked is kept for checking. GoogleTest
    // makes a new fixture for each test, so nothing is left over from the test before; a loop
    // inside one test has to call clear() itself.
    ui::ScriptedPrompts prompts;
};

// ================================================================ sidebar, title, banner

TEST_F(MainWindowTest, SidebarTitleAndBannerFollowTheRole) {
    struct Case {
        QString stored_role;
        QStringList sections;
        QString label;
        bool viewer_note;
    };
    // Only the exact lower-case names count as roles. "Admin" and the empty text both end up with
    // no sections, the viewer's label in the title and the viewer's note in the banner.
    const Case cases[] = {
        {"admin", ADMIN_SECTIONS, "Quản trị viên", false},
        {"user", USER_SECTIONS, "Người dùng", false},
        {"viewer", {}, "Chỉ xem báo cáo (Viewer)", true},
        // An unknown or empty role acts as a viewer.
        {"Admin", {}, "Chỉ xem báo cáo (Viewer)", true},
        {"", {}, "Chỉ xem báo cáo (Viewer)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored_role.toStdString());
        auto w = open_as(c.stored_role);
        EXPECT_EQ(section_labels(*w), c.sections);
        EXPECT_EQ(static_cast<int>(w->nav_widgets.size()), c.sections.size());
        // Compares pointers: the home screen has to hold the very same screens as the window, in
        // the same order, not a second set of its own.
        EXPECT_EQ(w->home->nav_widgets, w->nav_widgets);
        EXPECT_EQ(w->windowTitle(),
                  "PALVERO - Phần mềm Kế toán theo Thông tư 133/2016/TT-BTC (Đăng nhập: admin - " + c.label + ")");
        EXPECT_EQ(w->home->banner_label->text(), c.viewer_note ? BANNER + VIEWER_NOTE : BANNER);
        EXPECT_EQ(w->centralWidget(), w->home);
        // Where a section's screen is not built yet, a page under its own label stands in.
        for (int i = 0; i < c.sections.size(); ++i) {
            if (BUILT_SECTIONS.contains(c.sections[i])) continue;
            auto* page = qobject_cast<ui::PlaceholderScreen*>(w->nav_widgets.at(static_cast<size_t>(i)));
            ASSERT_TRUE(page);
            EXPECT_EQ(page->title_label->text(), c.sections[i]);
        }
        // The first section is the one shown at the start. A viewer has none, and front() on an
        // empty vector is undefined, hence the condition.
        if (!c.sections.isEmpty()) {
            EXPECT_EQ(w->home->page_stack->currentWidget(), w->nav_widgets.front());
        }
        // The menus and the toolbar are built for every role.
        EXPECT_TRUE(w->year_combo);
        EXPECT_TRUE(w->search_input);
    }
}

TEST_F(MainWindowTest, TheStoredUserRowReplacesTheLoginRecord) {
    db::exec(conn, "UPDATE users SET role='user' WHERE id=1");
    // The login record is read before the company name changes, so it is out of date when the
    // window gets it. The window can only show "Công ty Thiên Long" by reading the row again.
    const db::Row login = *db::query_one(conn, "SELECT * FROM users WHERE id=1");
    db::exec(conn, "UPDATE users SET company_name='Công ty Thiên Long' WHERE id=1");
    ui::MainWindow w(conn, login);
    EXPECT_EQ(w.user.text("company_name"), "Công ty Thiên Long");
    EXPECT_FALSE(w.user.has("password_hash"));  // the window keeps no hash
    EXPECT_EQ(w.role(), "user");
}

TEST_F(MainWindowTest, WindowSizeIsLimitedByTheAvailableScreenArea) {
    // The whole width of a screen narrower than the goods lines need, 1250
    // on a wider one.
    EXPECT_EQ(ui::MainWindow::size_for(QRect(0, 0, 1366, 728)), QSize(1366, 728));
    // The switch lies between 1439 and 1440: one pixel less and the window takes the whole width,
    // from 1440 on it is 1250 wide. The height is handled separately as the smaller of the
    // available height and 760, so 900 gives 760 while 700 stays 700.
    EXPECT_EQ(ui::MainWindow::size_for(QRect(0, 0, 1439, 900)), QSize(1439, 760));
    EXPECT_EQ(ui::MainWindow::size_for(QRect(0, 0, 1440, 900)), QSize(1250, 760));
    EXPECT_EQ(ui::MainWindow::size_for(QRect(0, 0, 1920, 1040)), QSize(1250, 760));
    EXPECT_EQ(ui::MainWindow::size_for(QRect(0, 0, 1024, 700)), QSize(1024, 700));
    auto w = open_as("admin");
    EXPECT_EQ(w->size(), ui::MainWindow::size_for(QGuiApplication::primaryScreen()->availableGeometry()));
}

// With its title bar and frame the window stays on the screen: at 1366×768
// the status bar is never cut, nor its right edge.
TEST_F(MainWindowTest, TheWindowWithItsFrameFitsTheAvailableArea) {
    const QRect small(0, 0, 1366, 728);
    // The margins are left 4, top 30, right 4 and bottom 4, so the frame adds 8 to the width and
    // 34 to the height. Here 1250 + 8 fits into 1366 and the width stays, but 728 + 34 does not
    // fit into 728, so the height becomes 728 - 34 = 694. In the next line the width is cut in the
    // same way, 1366 - 8 = 1358.
    EXPECT_EQ(ui::MainWindow::frame_fit(QSize(1250, 728), QMargins(4, 30, 4, 4), small), QSize(1250, 694));
    EXPECT_EQ(ui::MainWindow::frame_fit(QSize(1366, 740), QMargins(4, 30, 4, 4), small), QSize(1358, 694));
    // A width of 1400 is more than the whole area of 1366 and is expected back unchanged; 600 + 34
    // fits, so the height stays as well.
    EXPECT_EQ(ui::MainWindow::frame_fit(QSize(1400, 600), QMargins(4, 30, 4, 4), small), QSize(1400, 600));
    EXPECT_EQ(ui::MainWindow::frame_fit(QSize(1250, 600), QMargins(4, 30, 4, 4), small), QSize(1250, 600));
    // Without a frame nothing is taken off: 728 fits exactly into 728.
    EXPECT_EQ(ui::MainWindow::frame_fit(QSize(1250, 728), QMargins(), small), QSize(1250, 728));
}

TEST_F(MainWindowTest, AnErrorWhileBuildingTheWindowIsShownAndGivesNoWindow) {
    // Has to be read while the table still has its name; after the rename this query would fail
    // itself, before the window is even tried.
    const db::Row user = *db::query_one(conn, "SELECT * FROM users WHERE id=1");
    db::exec(conn, "ALTER TABLE users RENAME TO users_moved");  // the menus cannot read the company
    EXPECT_EQ(ui::build_main_window(conn, user), nullptr);
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->kind, "critical");
    EXPECT_TRUE(prompts.last()->text.startsWith("Không thể mở cửa sổ chính:\n")) << prompts.last()->text.toStdString();
    EXPECT_TRUE(prompts.last()->text.contains("users")) << prompts.last()->text.toStdString();

    // With the table back under its name, the same user row gives a window, so the first failure
    // left nothing behind that stops a second attempt.
    db::exec(conn, "ALTER TABLE users_moved RENAME TO users");
    auto w = ui::build_main_window(conn, user);
    EXPECT_TRUE(w);
}

// ================================================================ menus

TEST_F(MainWindowTest, MenuBarPerRoleAndUnitType) {
    struct Case {
        QString role;
        QString unit_type;
        QStringList menus;
    };
    const QString hkd = "Hệ thống báo cáo HKD và DNSSN";
    // Two things decide the menu bar independently. The role removes "Nhập số dư đầu kỳ" and "Danh
    // mục" for viewers, and the unit type "doanh_nghiep" removes the household menu for any role
    // tried here. An empty unit type counts like "hkd". An administrator with an empty type thus
    // has five menus, a viewer with "doanh_nghiep" two.
    const Case cases[] = {
        {"admin", "", {"Nhập số dư đầu kỳ", "Danh mục", "Báo cáo", hkd, "Hệ thống"}},
        {"user", "hkd", {"Nhập số dư đầu kỳ", "Danh mục", "Báo cáo", hkd, "Hệ thống"}},
        {"viewer", "hkd", {"Báo cáo", hkd, "Hệ thống"}},
        {"admin", "doanh_nghiep", {"Nhập số dư đầu kỳ", "Danh mục", "Báo cáo", "Hệ thống"}},
        {"viewer", "doanh_nghiep", {"Báo cáo", "Hệ thống"}},
        {"ADMIN", "", {"Báo cáo", hkd, "Hệ thống"}},  // acts as a viewer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.role + "/" + c.unit_type).toStdString());
        // Written before open_as, because the menu bar is filled while the window is being built
        // and is read directly afterwards.
        db::exec(conn, "UPDATE users SET loai_hinh_don_vi=? WHERE id=1", {c.unit_type});
        auto w = open_as(c.role);
        EXPECT_EQ(top_menus(*w), c.menus);
        if (c.menus.first() == "Nhập số dư đầu kỳ") {
            EXPECT_FALSE(w->menuBar()->actions().first()->menu());  // a plain action
        }
    }
    // A current user name that no account has: the company reads empty, the menu is shown.
    tmp.login_as_role("admin");
    db::set_current_username(conn, "khong_co");
    EXPECT_TRUE(top_menus(*open_as("user")).contains(hkd));
}

TEST_F(MainWindowTest, CatalogueAndReportMenus) {
    auto w = open_as("user");
    EXPECT_EQ(entries(menu(*w, "Danh mục")), (QStringList{"Danh mục tài khoản",
                                                          "Đối tượng công nợ",
                                                          "Danh mục hàng hóa",
                                                          "Danh mục kho",
                                                          "Danh mục kệ hàng",
                                                          "---",
                                                          "Danh mục hợp đồng",
                                                          "Danh mục công trình",
                                                          "Định mức sản phẩm",
                                                          "Danh mục Bộ phận",
                                                          "Danh mục Nhóm vật tư, hàng hóa",
                                                          "Danh mục Nhóm tài sản",
                                                          "Danh mục Nguồn vốn",
                                                          "Danh mục Mục đích sử dụng",
                                                          "Danh mục Lý do tăng giảm tài sản",
                                                          "Danh mục Khoản mục chi phí",
                                                          "Danh mục Nhóm đối tượng",
                                                          "Danh mục Nhóm định mức",
                                                          "Danh mục Yếu tố chi phí",
                                                          "Danh mục Dạng nhập xuất"}));
    const QStringList reports = {"1. Sổ sách kế toán",
                                 "2. Báo cáo công nợ",
                                 "3. Báo cáo vật tư hàng hoá",
                                 "4. Báo cáo công trình",
                                 "5. Báo cáo giá thành",
                                 "6. Báo cáo tài sản, công cụ",
                                 "7. Báo cáo thuế",
                                 "8. Báo cáo tài chính",
                                 "9. Báo cáo kho hàng",
                                 "---",
                                 "BC Kế toán tiền mặt và ngân hàng",
                                 "BC Kế toán tổng hợp",
                                 "BC Nhân sự, tiền lương"};
    EXPECT_EQ(entries(menu(*w, "Báo cáo")), reports);
    // The window made inside this expression lives until the end of the statement. entries()
    // copies the texts into a list of its own, so nothing compared here points into a window that
    // is gone.
    for (const QString role : {"admin", "viewer"}) EXPECT_EQ(entries(menu(*open_as(role), "Báo cáo")), reports);
}

TEST_F(MainWindowTest, SystemMenuPerRole) {
    const QStringList common = {"Đổi mật khẩu",
                                "Đăng xuất",
                                "---",
                                "Tăng cỡ chữ",
                                "Giảm cỡ chữ",
                                "Cỡ chữ mặc định",
                                "---",
                                "Hướng dẫn sử dụng",
                                "Gửi góp ý / báo lỗi...",
                                "Kiểm tra bản cập nhật...",
                                "Tự động kiểm tra bản mới và gửi tín hiệu ẩn danh",
                                "Giới thiệu && Điều khoản"};
    // The three lists build on each other: a viewer sees the common part, a user has one more
    // group with "Thông tin đơn vị", and the administrator's entries continue that same group
    // without another separator.
    const QStringList user = common + QStringList{"---", "Thông tin đơn vị"};
    const QStringList admin =
        user + QStringList{"Hóa đơn điện tử Viettel",      "Quản lý người dùng", "Sao lưu - Phục hồi",
                           "Cập nhật danh mục từ Excel",   "Nhật ký thao tác",   "Kiểm tra dữ liệu",
                           "Truyền/nhận dữ liệu chi nhánh"};
    EXPECT_EQ(entries(menu(*open_as("viewer"), "Hệ thống")), common);
    EXPECT_EQ(entries(menu(*open_as("user"), "Hệ thống")), user);
    auto w = open_as("admin");
    QMenu* system = menu(*w, "Hệ thống");
    EXPECT_EQ(entries(system), admin);
    // The list has 21 rows, 3 of them separators: 10 common entries, 1 added for the user and 7
    // for the administrator make 18. The count guards the expected list itself against an entry
    // dropped by accident.
    EXPECT_EQ(admin.count() - admin.count("---"), 18);

    // The about entry shows one ampersand and has no mnemonic.
    EXPECT_EQ(QAction(QStringLiteral("Giới thiệu && Điều khoản")).iconText(), "Giới thiệu & Điều khoản");
    const std::pair<const char*, const char*> shortcuts[] = {{"Tăng cỡ chữ", "Ctrl+="},
                                                             {"Giảm cỡ chữ", "Ctrl+-"},
                                                             {"Cỡ chữ mặc định", "Ctrl+0"},
                                                             {"Hướng dẫn sử dụng", "F1"}};
    for (const auto& [text, keys] : shortcuts) EXPECT_EQ(action(system, text)->shortcut(), QKeySequence(keys)) << text;
    EXPECT_EQ(action(system, "Đổi mật khẩu")->shortcut(), QKeySequence());
}

TEST_F(MainWindowTest, HouseholdBusinessMenuPerRole) {
    const QString dieu5 = "Điều 5: GTGT + TNDN theo % doanh thu";
    const QString dieu6 = "Điều 6: GTGT theo %, TNDN theo thu nhập tính thuế";
    const QString calculator = "Công cụ tính thuế TNCN/GTGT (Luật 109/2025)...";
    // Finds a submenu by its title inside a menu, where the fixture's menu() looks only at the
    // menu bar.
    auto submenu = [](QMenu* m, const QString& title) {
        for (QAction* a : m->actions())
            if (a->text() == title) return a->menu();
        // The cast keeps both return statements of the lambda at the same type. A bare nullptr has
        // a type of its own, and the return type could not be deduced.
        return static_cast<QMenu*>(nullptr);
    };
    {
        auto w = open_as("user");
        QMenu* m = menu(*w, "Hệ thống báo cáo HKD và DNSSN");
        EXPECT_EQ(entries(m), (QStringList{dieu5, dieu6, "---", calculator}));
        EXPECT_EQ(entries(submenu(m, dieu5)),
                  (QStringList{"Nhóm hàng hóa, dịch vụ, ngành nghề...", "Nhập doanh thu (Sổ S1-DNSN)...", "---",
                               "Sổ doanh thu bán hàng hóa, dịch vụ (Mẫu S1-DNSN)"}));
        EXPECT_EQ(entries(submenu(m, dieu6)),
                  (QStringList{"Nhóm hàng hóa, dịch vụ theo % GTGT...", "---",
                               "Sổ doanh thu bán hàng hóa, dịch vụ (Mẫu S2a-DNSN)",
                               "Sổ chi tiết doanh thu, chi phí (Mẫu S2b-DNSN)", "---",
                               "Danh mục vật liệu, dụng cụ, sản phẩm, hàng hóa...",
                               "Sổ chi tiết vật liệu, dụng cụ, sản phẩm, hàng hóa (Mẫu S2c-DNSN)", "---",
                               "Danh mục tiền mặt, ngân hàng...", "Sổ chi tiết tiền (Mẫu S2d-DNSN)"}));
    }
    auto w = open_as("viewer");
    QMenu* m = menu(*w, "Hệ thống báo cáo HKD và DNSSN");
    // The top level is the same as for a user; the difference lies in the submenus. There the
    // viewer loses the entries for groups, revenue input and catalogues, and with them the
    // separators that set them apart, so only the books remain.
    EXPECT_EQ(entries(m), (QStringList{dieu5, dieu6, "---", calculator}));
    EXPECT_EQ(entries(submenu(m, dieu5)), (QStringList{"Sổ doanh thu bán hàng hóa, dịch vụ (Mẫu S1-DNSN)"}));
    EXPECT_EQ(
        entries(submenu(m, dieu6)),
        (QStringList{
            "Sổ doanh thu bán hàng hóa, dịch vụ (Mẫu S2a-DNSN)", "Sổ chi tiết doanh thu, chi phí (Mẫu S2b-DNSN)",
            "Sổ chi tiết vật liệu, dụng cụ, sản phẩm, hàng hóa (Mẫu S2c-DNSN)", "Sổ chi tiết tiền (Mẫu S2d-DNSN)"}));

    // Every entry opens its real screen; a viewer's books are read-only, and
    // the S1 book opens on the working year (held at the box's lowest).
    {
        // The window opened above left a viewer's session. The scope object covers just this write
        // and ends with the block, so the entries triggered below run as the viewer again. 2019 is
        // chosen below the lowest year the S1 book offers, which shows up as 2020 in the check
        // inside open_all.
        const session::SystemScope setup;
        db::set_fiscal_year(conn, 2019);
    }
    // Triggers each entry of the menu and of its submenus in order and returns one word for each
    // screen that opened: "read-only" for a book with that flag set, "screen" for anything else.
    // Each trigger returns after its dialog has closed, so the words are in menu order.
    auto open_all = [&](QMenu* top) {
        QStringList seen;
        std::optional<int> s1_year;
        ModalWatcher watcher([&](QWidget* dialog) {
            QWidget* screen = nullptr;
            // Keeps the last direct child of the dialog, which is taken as the screen. Only direct
            // children are searched, because a screen has many widgets of its own that would
            // otherwise be found.
            for (QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) screen = child;
            if (auto* page = qobject_cast<QScrollArea*>(screen)) screen = page->widget();  // scrolled in the dialog
            // A dialog without a screen, or with a placeholder in it, adds no word. The list then
            // comes out too short and the comparison with the expected one fails.
            if (!screen || dynamic_cast<ui::PlaceholderScreen*>(screen)) return;
            auto* book = dynamic_cast<ui::BookScreen*>(screen);
            seen << (book && book->read_only ? QStringLiteral("read-only") : QStringLiteral("screen"));
            if (auto* s1 = dynamic_cast<ui::DnssnS1ReportTab*>(screen)) s1_year = s1->year_input->whole();
        });
        for (QAction* a : top->actions()) {
            if (a->menu()) {
                for (QAction* entry : a->menu()->actions())
                    if (!entry->isSeparator()) entry->trigger();
            } else if (!a->isSeparator()) {
                a->trigger();
            }
        }
        // An optional that was not set is unequal to 2020, so this also fails when the S1 book was
        // not opened at all. It is checked on both calls, for the viewer and for the user.
        EXPECT_EQ(s1_year, 2020);
        return seen;
    };
    // Six entries for the viewer: the S1 book, the four S2 books and the calculator. S1 and the
    // calculator count as "screen", since neither is a book screen with the read-only flag. A user
    // gets 3 entries under Điều 5, 7 under Điều 6 and the calculator, 11 in all, and none of them
    // read-only.
    EXPECT_EQ(open_all(m), (QStringList{"screen", "read-only", "read-only", "read-only", "read-only", "screen"}));
    EXPECT_EQ(open_all(menu(*open_as("user"), "Hệ thống báo cáo HKD và DNSSN")), QStringList(11, "screen"));
}

// ================================================================ screen dialog

TEST_F(MainWindowTest, MenuScreensOpenInTheScreenDialogAndTheHomeScreenRefreshesAfter) {
    // Stored before the window is built and different from the current year 2026, so a screen that
    // opens on 2025 must have got the stored year and not today's.
    db::set_fiscal_year(conn, 2025);
    auto w = open_as("admin");
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QSignalSpy refreshed(w->home, &ui::HomeScreen::catalogs_refreshed);

    // What is known about one dialog, copied into plain values while it is open. The checks run
    // after the trigger has returned, when the dialog has closed and its widgets can no longer be
    // relied on.
    struct Seen {
        QString title;
        QSize size;
        bool modal = false;
        bool min_max = false;
        QString page_label;
        std::optional<int> year;
        bool blocks_main_window = false;
    };
    std::vector<Seen> seen;
    // The watcher's callback holds this flag by reference, so setting it later changes how the
    // following dialogs are closed, without a second watcher.
    bool escape = false;
    ModalWatcher watcher([&](QWidget* dialog) {
        Seen s;
        s.title = dialog->windowTitle();
        s.size = dialog->size();
        s.modal = dialog->isModal();
        s.min_max = dialog->windowFlags().testFlags(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
        // Both conditions are needed: the dialog is the active modal widget, and its parent is
        // this main window. Together they show that it opened over the window and keeps input from
        // it.
        s.blocks_main_window = QApplication::activeModalWidget() == dialog && dialog->parentWidget() == w.get();
        if (auto* page = dialog->findChild<ui::PlaceholderScreen*>()) s.page_label = page->title_label->text();
        if (auto* page = dialog->findChild<ui::YearPlaceholderScreen*>()) s.year = page->fiscal_year;
        if (auto* page = dialog->findChild<ui::SimpleDictionaryTab*>()) s.page_label = page->table_name;
        if (dialog->findChild<ui::AccountsTab*>()) s.page_label = "AccountsTab";
        if (dialog->findChild<ui::DebtReportsTab*>()) {
            s.page_label = "DebtReportsTab";
            if (auto* summary = dialog->findChild<ui::DebtSummaryReport*>()) s.year = summary->from_date->date().year();
        }
        if (auto* host = dialog->findChild<ui::OpeningBalanceTab*>()) {
            // Every opening screen is dated the day before the year.
            const QDate first = host->account_tab->opening_date->date();
            // For the working year 2025 the opening date is 31 December 2024, and 2024 + 1 gives
            // the year back. One date field that differs from the others, or another day, leaves
            // the year empty, and the comparison with 2025 fails.
            bool same = first.month() == 12 && first.day() == 31;
            for (QDateEdit* date : host->findChildren<QDateEdit*>()) same = same && date->date() == first;
            if (same) s.year = first.year() + 1;
        }
        seen.push_back(s);
        if (escape) QTest::keyClick(dialog, Qt::Key_Escape);
    });

    // trigger() comes back only when the dialog has closed, so the callback has already added its
    // entry when the size is checked on the next line.
    action(menu(*w, "Báo cáo"), "2. Báo cáo công nợ")->trigger();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Báo cáo công nợ");
    // Nearly the whole screen, until the user sizes it.
    EXPECT_EQ(seen[0].size, ui::MainWindow::screen_dialog_size(w->screen()->availableGeometry(), std::nullopt));
    EXPECT_TRUE(seen[0].modal);
    EXPECT_TRUE(seen[0].min_max);
    EXPECT_TRUE(seen[0].blocks_main_window);
    EXPECT_EQ(seen[0].page_label, "DebtReportsTab");
    EXPECT_EQ(seen[0].year, 2025);  // report hosts get the stored year
    ASSERT_EQ(refreshed.count(), 1);
    // The signal carries the page now shown in the stack as its argument, so the visible page is
    // the one named for the refresh.
    EXPECT_EQ(refreshed.at(0).at(0).value<QWidget*>(), w->home->page_stack->currentWidget());

    escape = true;  // closed with Escape: refreshed all the same
    action(menu(*w, "Danh mục"), "Danh mục Nguồn vốn")->trigger();
    w->menuBar()->actions().first()->trigger();  // "Nhập số dư đầu kỳ", straight from the menu bar
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].title, "Danh mục Nguồn vốn");
    EXPECT_EQ(seen[1].page_label, "capital_sources");  // the dictionary screen of that table
    EXPECT_FALSE(seen[1].year);                        // a catalogue gets no year
    EXPECT_EQ(seen[2].title, "Nhập số dư đầu kỳ");
    EXPECT_EQ(seen[2].year, 2025);
    EXPECT_EQ(refreshed.count(), 3);

    action(menu(*w, "Danh mục"), "Danh mục tài khoản")->trigger();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3].title, "Danh mục tài khoản");
    EXPECT_EQ(seen[3].page_label, "AccountsTab");
}

TEST_F(MainWindowTest, SystemEntriesOpenTheirDialogs) {
    auto w = open_as("admin");
    QMenu* system = menu(*w, "Hệ thống");
    QStringList kinds;
    // Adds a word for each kind of screen found in the dialog. A placeholder adds a word of its
    // own, so an entry that leads to a placeholder instead of its real screen breaks the
    // comparison.
    ModalWatcher watcher([&](QWidget* dialog) {
        if (qobject_cast<ui::ChangePasswordDialog*>(dialog)) kinds << "password";
        if (qobject_cast<ui::AboutDialog*>(dialog)) kinds << "about";
        if (dialog->findChild<ui::HelpTab*>()) kinds << "help";
        if (dialog->findChild<ui::PlaceholderScreen*>()) kinds << "placeholder";
        // dynamic_cast goes by the C++ type alone, while findChild and qobject_cast need the class
        // to carry Q_OBJECT to tell it from its base. Walking over all descendants also finds a
        // screen that sits inside a scroll area.
        for (QWidget* child : dialog->findChildren<QWidget*>()) {
            if (dynamic_cast<ui::CompanyInfoTab*>(child)) kinds << "company";
            if (dynamic_cast<ui::UsersTab*>(child)) kinds << "users";
            if (dynamic_cast<ui::BackupTab*>(child)) kinds << "backup";
            if (dynamic_cast<ui::AuditLogTab*>(child)) kinds << "audit";
            if (dynamic_cast<ui::DataCheckTab*>(child)) kinds << "checks";
            if (dynamic_cast<ui::ImportExcelTab*>(child)) kinds << "import";
            if (dynamic_cast<ui::BranchTransferTab*>(child)) kinds << "branch";
        }
        if (dynamic_cast<ui::FeedbackDialog*>(dialog)) kinds << "feedback";
    });
    for (const QString text :
         {"Đổi mật khẩu", "Hướng dẫn sử dụng", "Giới thiệu && Điều khoản", "Thông tin đơn vị", "Quản lý người dùng",
          "Sao lưu - Phục hồi", "Cập nhật danh mục từ Excel", "Nhật ký thao tác", "Kiểm tra dữ liệu",
          "Truyền/nhận dữ liệu chi nhánh", "Gửi góp ý / báo lỗi..."})
        action(system, text)->trigger();
    // The titles are not simply the menu texts: the about dialog is called "Giới thiệu", and the
    // feedback dialog drops the three dots of its entry. The order is that of the triggers above.
    EXPECT_EQ(watcher.titles,
              (QStringList{"Đổi mật khẩu", "Hướng dẫn sử dụng", "Giới thiệu", "Thông tin đơn vị", "Quản lý người dùng",
                           "Sao lưu - Phục hồi", "Cập nhật danh mục từ Excel", "Nhật ký thao tác", "Kiểm tra dữ liệu",
                           "Truyền/nhận dữ liệu chi nhánh", "Gửi góp ý / báo lỗi"}));
    EXPECT_EQ(kinds, (QStringList{"password", "help", "about", "company", "users", "backup", "import", "audit",
                                  "checks", "branch", "feedback"}));
    EXPECT_TRUE(dynamic_cast<ui::LockTab*>(section(*w, "Khóa sổ")));
    EXPECT_TRUE(dynamic_cast<ui::SystemAdminTab*>(section(*w, "Quản trị hệ thống")));
}

TEST_F(MainWindowTest, AssistantActionsRouteToDialogsAndSections) {
    for (const QString role : {"admin", "user"}) {
        SCOPED_TRACE(role.toStdString());
        auto w = open_as(role);
        const bool admin = role == "admin";
        QStringList opened;
        {
            // The watcher lives only in this block, so the titles have to be copied out before it
            // ends. The later actions switch sections and open no dialog.
            ModalWatcher watcher;
            for (const QString key : {"debt_reports", "cash_reports", "warehouse_reports", "tax_reports",
                                      "financial_statements", "backup", "data_check", "", "no_such_key"})
                w->handle_assistant_action(key);
            opened = watcher.titles;
        }
        // Nine keys are sent and five open a report for both roles. "backup" and "data_check" open
        // a dialog only for the administrator, and the empty and the unknown key are passed over
        // without one. The administrator ends with seven titles, the user with five.
        QStringList expected = {"Báo cáo công nợ", "BC Kế toán tiền mặt và ngân hàng", "BC Quản lý kho", "Báo cáo thuế",
                                "Báo cáo tài chính"};
        if (admin)
            expected << "Sao lưu - Phục hồi"
                     << "Kiểm tra dữ liệu";
        EXPECT_EQ(opened, expected);

        auto shown = [&] { return w->home->page_stack->currentWidget(); };
        w->handle_assistant_action("closing");
        EXPECT_EQ(shown(), section(*w, "Kết chuyển cuối kỳ"));
        w->handle_assistant_action("approval");  // the user has no such section
        // The administrator moves on to the approval section. For the user the key leads nowhere,
        // and the page from the step before stays in place instead of the stack going blank or
        // back to the first page.
        EXPECT_EQ(shown(), admin ? section(*w, "Duyệt / Bỏ duyệt chứng từ") : section(*w, "Kết chuyển cuối kỳ"));
        w->handle_assistant_action("sales_invoice");
        EXPECT_EQ(shown(), section(*w, "Kế toán vật tư, hàng hóa"));
        // The action picks the section and also a sub-tab inside it. The index counts from zero,
        // so 10 is the eleventh tab, and inserting a tab before it means this number has to
        // change.
        EXPECT_EQ(ui::sub_tabs_of(shown())->currentIndex(), 10);
    }
}

// ================================================================ fiscal year

TEST_F(MainWindowTest, YearBoxListsTheYearsAroundTodayAndTheStoredOne) {
    struct Case {
        std::optional<int> stored;
        QStringList items;
        QString current;
    };
    // The base list reaches from five years before today to one year after: 2026 - 5 = 2021 up to
    // 2027. A stored year outside it is added at its sorted place, 2015 in front and 2030 at the
    // end, and the years between are not filled in. Without a stored year the box stands on the
    // current one.
    const Case cases[] = {
        {std::nullopt, {"2021", "2022", "2023", "2024", "2025", "2026", "2027"}, "2026"},
        {2026, {"2021", "2022", "2023", "2024", "2025", "2026", "2027"}, "2026"},
        {2015, {"2015", "2021", "2022", "2023", "2024", "2025", "2026", "2027"}, "2015"},
        {2030, {"2021", "2022", "2023", "2024", "2025", "2026", "2027", "2030"}, "2030"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current.toStdString());
        // Removes the row itself, so that a case without a stored year starts with no setting at
        // all. The check further down compares whether the setting exists with whether the case
        // stored one, so a leftover row would spoil it.
        db::exec(conn, "DELETE FROM settings WHERE key='fiscal_year'");
        if (c.stored) db::set_fiscal_year(conn, *c.stored);
        auto w = open_as("admin");
        QStringList items;
        for (int i = 0; i < w->year_combo->count(); ++i) {
            items << w->year_combo->itemText(i);
            // The year is kept as item data besides the visible text, and the two have to agree,
            // since one is read by code and the other by the user.
            EXPECT_EQ(w->year_combo->itemData(i).toInt(), w->year_combo->itemText(i).toInt());
        }
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(w->year_combo->currentText(), c.current);
        // Building the box stores nothing and tells no section.
        EXPECT_EQ(db::has_setting(conn, "fiscal_year"), c.stored.has_value());
        for (QWidget* s : w->nav_widgets)
            if (auto* page = dynamic_cast<ui::YearPlaceholderScreen*>(s)) {
                EXPECT_FALSE(page->fiscal_year);
            }
    }
}

TEST_F(MainWindowTest, ChoosingAYearStoresItAndPassesItToTheSectionsThatTakeIt) {
    auto w = open_as("admin");
    QStringList took;
    // Changing the index from code sends the same change signal as a choice by the user, so
    // storing the year and passing it on happen before this call returns.
    w->year_combo->setCurrentIndex(w->year_combo->findText("2024"));
    EXPECT_EQ(db::get_setting(conn, "fiscal_year"), "2024");
    for (QWidget* s : w->nav_widgets) {
        if (auto* page = dynamic_cast<ui::YearPlaceholderScreen*>(s)) {
            EXPECT_EQ(page->fiscal_year, 2024);
            took << page->label;
        }
    }
    // The expected list is the year sections less those with a real screen. All four are also in
    // BUILT_SECTIONS, so it comes out empty, and a year placeholder still in the sidebar would
    // make the comparison fail.
    QStringList placeholders = YEAR_SECTIONS;
    for (const QString& built : BUILT_SECTIONS) placeholders.removeAll(built);
    EXPECT_EQ(took, placeholders);
    EXPECT_EQ(prompts.asked.size(), 0u);

    // A viewer has no sections: only the setting changes.
    auto viewer = open_as("viewer");
    viewer->year_combo->setCurrentIndex(viewer->year_combo->findText("2022"));
    EXPECT_EQ(db::get_setting(conn, "fiscal_year"), "2022");
}

TEST_F(MainWindowTest, TheWheelChangesTheYearOnlyWhileTheBoxHasTheFocus) {
    auto w = open_as("admin");
    w->show();
    w->activateWindow();
    // A widget has the keyboard focus only while its window is the active one, so the hasFocus
    // checks below mean something only after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    ui::ComboKhongCuonNham* box = w->year_combo;
    // StrongFocus takes the focus by Tab and by click but not by the wheel. With WheelFocus,
    // turning the wheel over the box would first give it the focus and then change the year.
    EXPECT_EQ(box->focusPolicy(), Qt::StrongFocus);
    // Sends one notch downwards (-120) straight to the box and reports whether the box accepted
    // it. An event that is not accepted can go on to the parent, so the page beneath may scroll
    // instead of the year changing.
    auto wheel = [box] {
        const QPointF at(box->width() / 2.0, box->height() / 2.0);
        QWheelEvent e(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &e);
        return e.isAccepted();
    };
    w->search_input->setFocus();
    ASSERT_FALSE(box->hasFocus());
    EXPECT_FALSE(wheel());
    EXPECT_EQ(box->currentText(), "2026");
    EXPECT_FALSE(db::has_setting(conn, "fiscal_year"));

    box->setFocus();
    ASSERT_TRUE(box->hasFocus());
    // One notch down moves to the next item, from 2026 to 2027. The change counts as a real
    // choice: it is stored, and the closing section then ends on 31 December 2027.
    wheel();
    EXPECT_EQ(box->currentText(), "2027");
    EXPECT_EQ(db::get_setting(conn, "fiscal_year"), "2027");
    EXPECT_EQ(dynamic_cast<ui::YearPlaceholderScreen*>(section(*w, "Khóa sổ")), nullptr);
    EXPECT_EQ(dynamic_cast<ui::ClosingTab*>(section(*w, "Kết chuyển cuối kỳ"))->to_date->date(), QDate(2027, 12, 31));
}

TEST_F(MainWindowTest, PeriodEndSectionsAreTheRealScreensAndFollowTheYear) {
    auto w = open_as("user");
    auto* vat = dynamic_cast<ui::VatTab*>(section(*w, "Kê khai hóa đơn GTGT"));
    ASSERT_TRUE(vat);
    // The year is chosen first and the reports are opened afterwards. The two sections already
    // exist and have to be told of the change, while the report hosts are made on opening and have
    // to pick up the year then.
    w->year_combo->setCurrentIndex(w->year_combo->findText("2024"));
    EXPECT_EQ(vat->from_date->date(), QDate(2024, 1, 1));
    EXPECT_EQ(vat->to_date->date(), QDate(2024, 12, 31));
    auto* closing = dynamic_cast<ui::ClosingTab*>(section(*w, "Kết chuyển cuối kỳ"));
    ASSERT_TRUE(closing);
    EXPECT_EQ(closing->from_date->date(), QDate(2024, 1, 1));
    EXPECT_EQ(closing->to_date->date(), QDate(2024, 12, 31));

    // The tax and financial report hosts open from the menu on the working year.
    QStringList seen;
    // Reads one date from each host: the start of the period in the first tax report, and the day
    // the balance sheet is drawn up for. For 2024 these are 2024-01-01 and 2024-12-31, the two
    // ends of the same year.
    ModalWatcher watcher([&](QWidget* dialog) {
        if (auto* tax = dialog->findChild<ui::TaxReportsTab*>()) {
            auto* listing = dynamic_cast<ui::ReportFrame*>(tax->sub_widgets.front());
            seen << "tax " + listing->period().first;
        }
        if (auto* statements = dialog->findChild<ui::FinancialStatementsTab*>())
            seen << "statements " + statements->balance_report->as_of();
    });
    action(menu(*w, "Báo cáo"), "7. Báo cáo thuế")->trigger();
    action(menu(*w, "Báo cáo"), "8. Báo cáo tài chính")->trigger();
    EXPECT_EQ(watcher.titles, (QStringList{"Báo cáo thuế", "Báo cáo tài chính"}));
    EXPECT_EQ(seen, (QStringList{"tax 2024-01-01", "statements 2024-12-31"}));
}

// ================================================================ search

TEST_F(MainWindowTest, CtrlFFocusesTheSearchBoxWithoutSearching) {
    auto w = open_as("user");
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->search_input->setText("PT2403");
    // Puts the focus somewhere else first, so that only the shortcut can bring it to the search
    // box. The old text has to be selected afterwards, which lets the next typing replace it.
    w->year_combo->setFocus();
    ModalWatcher watcher;
    QTest::keyClick(w.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(w->search_input->hasFocus());
    EXPECT_EQ(w->search_input->selectedText(), "PT2403");
    // Lets the event loop run for a moment. A search started through a queued call would open its
    // dialog here and be caught, where a check made at once would miss it.
    QTest::qWait(50);
    EXPECT_TRUE(watcher.titles.isEmpty());
}

TEST_F(MainWindowTest, TheSearchBoxOpensTheGlobalSearchWithItsText) {
    db::exec(conn, "INSERT INTO partners (code, name) VALUES ('KH001', 'Công ty Thiên Long')");
    for (const QString role : {"user", "viewer"}) {
        SCOPED_TRACE(role.toStdString());
        auto w = open_as(role);
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        prompts.clear();
        QStringList searched;
        // The callback also runs for a dialog opened from within another. Opening row 0 of the
        // results can bring up the partner catalogue while the search dialog is still open, and
        // that second dialog is left alone by the check on its type.
        ModalWatcher watcher([&](QWidget* dialog) {
            auto* search = qobject_cast<ui::GlobalSearchDialog*>(dialog);
            if (!search) return;  // the catalogue opened from a result
            searched << search->search_input->text() + ":" + QString::number(search->results_table->rowCount());
            if (search->results_table->rowCount() > 0) search->open_row(0);
        });
        // The blanks around the text have to be gone when the search dialog gets it: "  KH001 "
        // arrives as "KH001" and finds one partner, giving "KH001:1". It is searched twice, by the
        // Return key and by the button, so the pair appears twice.
        w->search_input->setText("  KH001 ");
        QTest::keyClick(w->search_input, Qt::Key_Return);
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text() == "Tìm") QTest::mouseClick(b, Qt::LeftButton);
        EXPECT_EQ(searched, (QStringList{"KH001:1", "KH001:1"}));
        if (role == "viewer") {
            // The partner catalogue is not for viewers.
            EXPECT_EQ(watcher.titles, (QStringList{"Tìm kiếm", "Tìm kiếm"}));
            // One refusal for each of the two searches. The viewer does find the partner, but
            // opening the result ends in a message instead of the catalogue, so only the search
            // titles are listed.
            EXPECT_EQ(prompts.count("information"), 2);
            EXPECT_EQ(prompts.last()->title, "Không đủ quyền");
        } else {
            EXPECT_EQ(watcher.titles, (QStringList{"Tìm kiếm", "Đối tượng công nợ", "Tìm kiếm", "Đối tượng công nợ"}));
            EXPECT_EQ(prompts.asked.size(), 0u);
        }
    }
}

// ================================================================ font size, update switch, log-out

TEST_F(MainWindowTest, FontSizeEntriesStoreApplyAndConfirmTheSize) {
    // The font belongs to the whole application and outlives the window, so it is kept here and
    // put back at the end for the tests that run later in the same process.
    const QFont original = QApplication::font();
    auto w = open_as("user");
    QMenu* system = menu(*w, "Hệ thống");
    struct Step {
        int stored_before;
        const char* entry;
        int expected;
    };
    // Sizes change by one point and are held between 8 and 20: 20 enlarged stays 20, and 8 reduced
    // stays 8. The last step goes back to 10 from whatever was stored.
    const Step steps[] = {
        {10, "Tăng cỡ chữ", 11}, {20, "Tăng cỡ chữ", 20},     {8, "Giảm cỡ chữ", 8},
        {12, "Giảm cỡ chữ", 11}, {17, "Cỡ chữ mặc định", 10},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.entry);
        // The size is stored without the window taking part, so an entry has to read the setting
        // at the moment it is used. A size remembered from when the window was built would give
        // the wrong result from the second step on.
        db::set_font_size(conn, s.stored_before);
        action(system, s.entry)->trigger();
        EXPECT_EQ(db::get_font_size(conn), s.expected);
        EXPECT_EQ(QApplication::font().pointSize(), s.expected);
        ASSERT_TRUE(prompts.last());
        EXPECT_EQ(prompts.last()->title, "Cỡ chữ");
        EXPECT_EQ(prompts.last()->text,
                  QString("Đã đặt cỡ chữ: %1pt. Khởi động lại ứng dụng để áp dụng đầy đủ cho toàn bộ giao diện.")
                      .arg(s.expected));
    }
    // The shortcuts work while the main window is the active window.
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    db::set_font_size(conn, 15);
    // The stored 15 becomes the default 10, and Ctrl+= then makes it 11. The second key therefore
    // works on what the first one stored.
    QTest::keyClick(w.get(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(db::get_font_size(conn), 10);
    QTest::keyClick(w.get(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(db::get_font_size(conn), 11);
    QApplication::setFont(original);
}

TEST_F(MainWindowTest, ApplyFontSizeChangesOnlyThePointSize) {
    const QFont original = QApplication::font();
    ui::apply_font_size(*qApp, 14);
    QFont expected = original;
    expected.setPointSize(14);
    // Comparing whole fonts covers the family, weight and style too, so a change that builds a new
    // font from the size alone would be noticed.
    EXPECT_EQ(QApplication::font(), expected);
    QApplication::setFont(original);
}

TEST_F(MainWindowTest, AutomaticUpdateSwitchMirrorsAndStoresTheSetting) {
    {
        auto w = open_as("viewer");
        EXPECT_TRUE(w->auto_update_action->isCheckable());
        EXPECT_TRUE(w->auto_update_action->isChecked());
        EXPECT_FALSE(db::has_setting(conn, "update_check_enabled"));  // building writes nothing
        // The switch counts as on when nothing is stored. Triggering a checkable action flips it
        // first, so what gets stored is the new state: "0" after the first trigger.
        w->auto_update_action->trigger();
        EXPECT_EQ(db::get_setting(conn, "update_check_enabled"), "0");
    }
    auto w = open_as("admin");
    // The second window reads the "0" stored by the first and starts with the switch off. The
    // setting is shared by all accounts: a viewer turned it off, and the administrator finds it
    // off.
    EXPECT_FALSE(w->auto_update_action->isChecked());
    w->auto_update_action->trigger();
    EXPECT_EQ(db::get_setting(conn, "update_check_enabled"), "1");
}

TEST_F(MainWindowTest, LogoutSaysToStartAgainAndClosesTheWindow) {
    auto w = open_as("user");
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    action(menu(*w, "Hệ thống"), "Đăng xuất")->trigger();
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->kind, "information");
    EXPECT_EQ(prompts.last()->title, "Đăng xuất");
    EXPECT_EQ(prompts.last()->text, "Vui lòng khởi động lại ứng dụng để đăng nhập tài khoản khác.");
    EXPECT_FALSE(w->isVisible());
}

// ================================================================ status bar, automatic backup

// Shows the window and waits for the automatic backup it starts, when one starts.
void show_and_wait_for_backup(ui::MainWindow& w) {
    // The spy is connected before show(), because a backup that ends very quickly could send its
    // signal while the window is still being shown.
    QSignalSpy finished(&w, &ui::MainWindow::auto_backup_finished);
    w.show();
    // Three situations are possible after show(): nothing was due, the backup has already ended,
    // or it is still running. Only the last one is waited for, up to a minute; in the other two a
    // wait would just run into the time limit.
    if (finished.isEmpty() && w.auto_backup_running()) {
        EXPECT_EQ(w.statusBar()->currentMessage(), ui::MainWindow::AUTO_BACKUP_RUNNING_TEXT);
        ASSERT_TRUE(finished.wait(60000));
    }
    EXPECT_FALSE(w.auto_backup_running());
}

TEST_F(MainWindowTest, StatusBarShowsTheCopyrightAndWhatTheAutomaticBackupDid) {
    // The folder used when no other one is set. The blocks below build on each other: the first
    // leaves today's date behind as the last backup, and that is why the second has nothing to do.
    const QString folder = QDir(db::data_dir()).filePath("backups");
    {
        // A new database is due: the backup is made and named in the status bar.
        auto w = open_as("viewer");                       // runs for every role
        EXPECT_EQ(w->statusBar()->currentMessage(), "");  // nothing before the window shows
        EXPECT_FALSE(w->auto_backup_running());
        show_and_wait_for_backup(*w);
        EXPECT_EQ(w->copyright_label->text(), app_branding::COPYRIGHT_TEXT);
        const QString message = w->statusBar()->currentMessage();
        const QString prefix = "Đã tự động sao lưu dữ liệu: ";
        ASSERT_TRUE(message.startsWith(prefix)) << message.toStdString();
        // What follows the prefix is the full path of the file, so the message itself can be
        // checked against the disk: the file exists and lies directly in the backup folder.
        const QString path = message.mid(prefix.size());
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
        EXPECT_EQ(db::get_setting(conn, "auto_backup_last_date"), app_clock::today().toString(Qt::ISODate));
    }
    {
        // The same day again: not due, nothing said.
        auto w = open_as("admin");
        show_and_wait_for_backup(*w);
        EXPECT_EQ(w->statusBar()->currentMessage(), "");
        EXPECT_EQ(w->copyright_label->text(), app_branding::COPYRIGHT_TEXT);
    }
    {
        // Due, but the folder cannot be made (a file stands in its way): a failure, said so.
        QFile blocker(tmp.path("blocker"));
        // Opening for writing creates an empty file. A folder below a path that is a file cannot
        // be made, whatever rights the account has, so the failure comes about on any machine.
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        db::set_setting(conn, "auto_backup_dir", tmp.path("blocker/sao_luu"));
        // Nine days before the fixed day, which makes the backup due again. The date has to stay
        // as it is after the failure; moving it on would put off the next attempt.
        db::set_setting(conn, "auto_backup_last_date", "2026-03-01");
        auto w = open_as("user");
        show_and_wait_for_backup(*w);
        const QString message = w->statusBar()->currentMessage();
        const QString prefix = "Tự động sao lưu dữ liệu không thành công: ";
        ASSERT_TRUE(message.startsWith(prefix)) << message.toStdString();
        EXPECT_GT(message.size(), prefix.size());                                 // names the error
        EXPECT_EQ(db::get_setting(conn, "auto_backup_last_date"), "2026-03-01");  // tried again next start
    }
    {
        // Settings that cannot be read are a failure too, not a window that cannot open.
        db::set_setting(conn, "auto_backup_interval_days", "abc");
        // build_main_window gives null when building fails, so a window here shows that the
        // unreadable number did not stop the construction. It appears later, as the failure
        // message of the backup.
        auto w = ui::build_main_window(conn, *db::query_one(conn, "SELECT * FROM users WHERE id=1"));
        ASSERT_TRUE(w);
        show_and_wait_for_backup(*w);
        EXPECT_TRUE(w->statusBar()->currentMessage().startsWith("Tự động sao lưu dữ liệu không thành công: "));
    }
}

// The clock set back behind the last backup: the backup is made all the
// same, and the window says once that the clock is earlier.
TEST_F(MainWindowTest, AClockEarlierThanTheLastBackupIsSaidOnceAndTheBackupIsMade) {
    // Nearly a year after the fixed day of 10 March 2026, as if the clock had been right at the
    // last backup and was set back since.
    db::set_setting(conn, "auto_backup_last_date", "2027-03-09");
    for (int start = 0; start < 2; ++start) {
        auto w = open_as("user");
        show_and_wait_for_backup(*w);
        // Runs the event loop once more, so that a warning queued behind the end of the backup is
        // counted with the start it belongs to.
        QTest::qWait(0);
        if (start == 0)
            EXPECT_TRUE(w->statusBar()->currentMessage().startsWith("Đã tự động sao lưu dữ liệu: "))
                << w->statusBar()->currentMessage().toStdString();
    }
    // The first start makes the backup and replaces the later date with 2026-03-10. The second
    // start finds today's date, so neither a backup nor a warning is due, and the count over both
    // starts stays at one.
    EXPECT_EQ(prompts.count("warning"), 1);
    ASSERT_TRUE(prompts.last("warning"));
    // The first date in the message is today's, the second that of the last backup, both written
    // day first.
    EXPECT_EQ(prompts.last("warning")->text, backup_restore::MSG_CLOCK_BEHIND.arg("10/03/2026", "09/03/2027"));
    EXPECT_EQ(db::get_setting(conn, "auto_backup_last_date"), "2026-03-10");
}

// A restore refused with the program's connection unused (the safety
// folder another account's, "no" to the question about the damaged data
// file, a full disk at the safety copy) hands the connection back: the
// idle checkpoint makes the file whole again after the next saves, and the
// window refreshes as before.
// The administrator's window, owning the program's connection as main gives
// it; a backup of the books; the end of the program after a restore counted.
class RestoreWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        w = open_as("admin");
        // Gives the window the address of the fixture's owning pointer and not just the
        // connection. A restore can then take the connection away: tmp.conn is empty after a
        // finished restore and set again after a refused one.
        w->connection_owner = &tmp.conn;
        // The hook is global and takes the place of ending the program, which would end the whole
        // test run. Counting the calls lets the tests tell a finished restore (1) from a refused
        // one (0).
        ui::restore_hooks().quit = [this] { ++quits; };
        // Made before a test changes anything, so the file chosen for the restore holds the books
        // as they were at the start.
        backup = backup_restore::backup_database(conn, tmp.path("saves"));
    }
    // The hook holds a pointer to this fixture, which is about to be destroyed. Clearing it also
    // matters to AFinishedRestoreEndsTheProgram, which requires that no hook is set.
    void TearDown() override { ui::restore_hooks().quit = nullptr; }

    // As a member of the derived fixture the window is destroyed before the members of its base
    // classes, so the database is still there when the window does its last work on closing.
    std::unique_ptr<ui::MainWindow> w;
    int quits = 0;
    QString backup;
};

TEST_F(RestoreWindowTest, ARestoreRefusedWithTheConnectionUnusedHandsItBack) {
    // Size of SQLite's write-ahead log beside the data file. A missing file counts as 0 too, so 0
    // means there are no saves waiting outside the data file.
    const auto log_size = [] { return QFileInfo(db::db_path() + "-wal").size(); };
    // An index that does not hold its table's rows: the file fails its check.
    qint64 index_page = 0;
    // Points the index hong_a_x at another root page by editing SQLite's schema table. That table
    // can be written only while writable_schema is on. The schema version is raised by one so that
    // connections drop the schema they have read and use the changed entry.
    const auto point_index_at = [&](qint64 page) {
        const qint64 version = db::scalar(conn, "PRAGMA schema_version").toLongLong();
        db::exec_script(conn, QStringLiteral("PRAGMA writable_schema = ON;"
                                             "UPDATE sqlite_master SET rootpage = %1 WHERE name = 'hong_a_x';"
                                             "PRAGMA writable_schema = OFF; PRAGMA schema_version = %2;")
                                  .arg(page)
                                  .arg(version + 1));
    };
    // Makes two tables, each with an index, fills only hong_a, and points its index at the empty
    // index of hong_b. The table then has two rows and its index none, which an integrity check
    // reports, while the pages themselves stay readable.
    const auto damage = [&] {
        db::exec_script(conn,
                        "CREATE TABLE hong_a (x); CREATE INDEX hong_a_x ON hong_a (x);"
                        "CREATE TABLE hong_b (x); CREATE INDEX hong_b_x ON hong_b (x);"
                        "INSERT INTO hong_a VALUES (1), (2);");
        // The true root page has to be noted before it is overwritten; repair has no other way to
        // find it again.
        index_page = db::scalar(conn, "SELECT rootpage FROM sqlite_master WHERE name = 'hong_a_x'").toLongLong();
        point_index_at(db::scalar(conn, "SELECT rootpage FROM sqlite_master WHERE name = 'hong_b_x'").toLongLong());
    };
    const auto repair = [&] {
        // The index gets its own page back before the tables are dropped. DROP frees the pages the
        // schema names, and with both indexes on the same page one would be freed twice and the
        // true one lost.
        point_index_at(index_page);
        db::exec_script(conn, "DROP TABLE hong_a; DROP TABLE hong_b;");
        ASSERT_EQ(db::scalar(conn, "PRAGMA integrity_check").toString(), "ok");
    };
    testing_support::SmallDisk disk(tmp.path("small"), 64);
    // A second account and a small disk cannot be had on every machine. Their cases carry
    // available() and mounted() as a flag and are left out when that is false.
    const testing_support::OtherAccount other;
    struct Case {
        const char* label;
        bool available;
        // before brings about the reason for the refusal, and after takes it away again, so that
        // the next case starts from a sound file and the normal backup folder.
        std::function<void()> before, after;
        bool asked_about_the_damage;
        QString told;
        QString left_empty;  // a folder the refused copy leaves nothing in
    };
    const std::vector<Case> cases = {
        {"another account's safety folder", other.available(),
         [&] {
             db::set_setting(conn, backup_restore::AUTO_BACKUP_DIR_KEY, tmp.path("chung"));
             QDir().mkpath(tmp.path("chung/pre_restore_safety"));
             other.give(tmp.path("chung/pre_restore_safety"));
         },
         [&] { db::set_setting(conn, backup_restore::AUTO_BACKUP_DIR_KEY, std::nullopt); }, false,
         backup_restore::MSG_SAFETY_DIR_NOT_OURS.arg(tmp.path("chung/pre_restore_safety")), QString()},
        {"no to the damaged data file", true, damage, repair, true, "Đã hủy phục hồi, tệp dữ liệu được giữ nguyên.",
         QString()},
        {"a full disk at the safety copy", disk.mounted(),
         [&] { db::set_setting(conn, backup_restore::AUTO_BACKUP_DIR_KEY, disk.path("auto")); },
         [&] { db::set_setting(conn, backup_restore::AUTO_BACKUP_DIR_KEY, std::nullopt); }, false, "đã hết chỗ trống",
         disk.path("auto/pre_restore_safety")},
    };
    // Runs on across the cases: each one that is tried adds twenty partners, so the next expects
    // the 20 or 40 rows saved before it. A refused restore that had put the backup in place would
    // lose them.
    int saved = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (!c.available) continue;
        c.before();
        prompts.clear();
        // The answers in the order they are asked for: the file to restore, yes to the restore,
        // and, for the damaged file only, no to going on. That is why the count of questions below
        // is 2 in that case and 1 in the others.
        prompts.answer(backup);
        prompts.answer(true);
        if (c.asked_about_the_damage) prompts.answer(false);
        {
            ui::BackupTab screen(conn);
            screen.do_restore();
        }
        // The fixture's pointer is filled again, so the connection taken for the restore has come
        // back to its owner. The statements below go on using conn for the same connection.
        ASSERT_TRUE(tmp.conn);
        EXPECT_EQ(quits, 0);
        ASSERT_TRUE(prompts.last("critical"));
        EXPECT_EQ(prompts.last("critical")->title, "Lỗi phục hồi");
        EXPECT_TRUE(prompts.last("critical")->text.contains(c.told)) << prompts.last("critical")->text.toStdString();
        EXPECT_EQ(prompts.count("question"), c.asked_about_the_damage ? 2 : 1);
        EXPECT_FALSE(w->connection_handed_over());
        if (!c.left_empty.isEmpty())
            EXPECT_EQ(QDir(c.left_empty).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList());
        c.after();
        // The books as they were, on the connection handed back.
        EXPECT_EQ(db::scalar(conn, "PRAGMA quick_check").toString(), "ok");
        EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM partners WHERE code LIKE 'SAU%'").toInt(), saved);
        // Twenty separate transactions, each a save of its own, so the log grows again after the
        // refusal. The codes come from the running counter and stay unique over all cases.
        for (int i = 0; i < 20; ++i, ++saved)
            db::in_transaction(conn, [&] {
                db::exec(conn, "INSERT INTO partners (code, name) VALUES (?, 'x')",
                         {QStringLiteral("SAU%1").arg(saved)});
            });
        // Waits for the idle checkpoint to move the saves into the data file and empty the log. It
        // would stay at its size if the checkpoint had not been started again, or if another
        // connection still held the log.
        EXPECT_TRUE(QTest::qWaitFor([&] { return log_size() == 0; }, 60000)) << log_size();
    }
}

// A change of the data file that marked no save (the schema) is marked as
// the window closes, before its last checkpoint: the file copied afterwards
// is a state of its own.
TEST_F(MainWindowTest, AChangeOfTheFileOutsideASaveIsMarkedAsTheWindowCloses) {
    auto w = open_as("admin");
    // Joins the counter and the key of the last save into one text, so a change in either of them
    // shows.
    const auto mark = [&] {
        return db::scalar(conn, "SELECT saves || ' ' || save_key FROM data_file_mark").toString();
    };
    const QString before = mark();
    db::exec_script(conn, "CREATE INDEX thu_idx ON partners (name)");
    EXPECT_EQ(mark(), before);
    // Destroying the window is what does the marking. The connection belongs to the fixture and
    // stays open, so the mark can be read again afterwards.
    w.reset();
    EXPECT_NE(mark(), before);
}

// The windows closed while a restore runs on its workers: neither the main
// window nor the screen's dialog nor the progress window (modal to the whole
// program) closes under it. A restore undone (the safety folder cannot be
// made) says so and that the program closes now, then the program closes as
// it was asked; a finished one says "Phục hồi thành công" and ends it.
TEST_F(RestoreWindowTest, NothingClosesUnderARestoreWhichSaysHowItEnded) {
    ASSERT_TRUE(QDir().mkpath(tmp.path("tu_dong")));
    {
        QFile in_the_way(tmp.path("tu_dong/pre_restore_safety"));
        ASSERT_TRUE(in_the_way.open(QIODevice::WriteOnly));
    }
    // The undone restore has to come first: it gives the connection back, and the same window is
    // shown again for the second round. The finished one uses the connection up, and nothing could
    // be tried on it afterwards.
    for (const bool finished : {false, true}) {
        SCOPED_TRACE(finished ? "finished" : "undone");
        // The folder with the file in the way makes the safety copy fail, and with it the restore.
        // Clearing the setting for the second round brings back the default folder, where the copy
        // can be made.
        db::set_setting(conn, backup_restore::AUTO_BACKUP_DIR_KEY,
                        finished ? std::nullopt : std::optional<QString>(tmp.path("tu_dong")));
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        prompts.clear();
        prompts.answer(backup);
        prompts.answer(true);
        // Every window asked to close as often as the work lets the GUI
        // thread run (the close the system sends, which the modal progress
        // window otherwise keeps from the others).
        int tried = 0, closed = 0;
        bool modal = true;
        QTimer closer;
        // A timer without delay fires each time the event loop gets to run, so the windows are
        // asked to close again and again while the restore is working. Ticks outside the restore
        // are passed over and not counted.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (!ui::restore_under_way()) return;
            ++tried;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (!top->isVisible()) continue;
                if (top->objectName() == "start_up_work")
                    modal = modal && top->windowModality() == Qt::ApplicationModal;
                // A close event starts out accepted, so a window that refuses has to ignore it.
                // Sending the event directly gets past the modal block and does not hide the
                // window by itself; the flag read afterwards is the answer.
                QCloseEvent close;
                QApplication::sendEvent(top, &close);
                if (close.isAccepted()) ++closed;
            }
        });
        bool open_after = false;
        auto* screen = new ui::BackupTab(conn);
        // Queued before the dialog opens, because open_widget_dialog does not return until the
        // dialog has closed. The restore thus runs inside the dialog's event loop, as it does when
        // a user starts it.
        QTimer::singleShot(0, [&] {
            closer.start(0);
            screen->do_restore();
            closer.stop();
            // Read as soon as the restore returns. After a finished one both windows are still
            // open, since only the hook was called; after an undone one the close requests made
            // meanwhile have already been carried out.
            open_after = w->isVisible() && screen->window()->isVisible();
            // A finished restore ends the program (the hook counts it here).
            if (finished) screen->window()->close();
        });
        w->open_widget_dialog(screen, "Sao lưu - Phục hồi");
        // Makes sure the timer got its turn during the restore. Without it, the count of zero
        // closed windows would also hold if nothing had ever been asked to close.
        EXPECT_GT(tried, 0);
        EXPECT_EQ(closed, 0);
        EXPECT_TRUE(modal);
        ASSERT_TRUE(prompts.last());
        if (finished) {
            EXPECT_TRUE(open_after);
            EXPECT_EQ(prompts.last()->title, "Phục hồi thành công");
            EXPECT_EQ(quits, 1);
            EXPECT_FALSE(tmp.conn);
        } else {
            EXPECT_FALSE(open_after);  // the dialog closed as it was asked, once the restore was undone
            EXPECT_EQ(prompts.last()->title, "Lỗi phục hồi");
            EXPECT_TRUE(prompts.last()->text.endsWith(ui::MSG_RESTORE_UNDONE + ui::MSG_CLOSING_AS_ASKED))
                << prompts.last()->text.toStdString();
            EXPECT_FALSE(w->isVisible());
            EXPECT_EQ(quits, 0);
            ASSERT_TRUE(tmp.conn);
            EXPECT_FALSE(w->connection_handed_over());
        }
    }
}

// A finished restore ends the program as it says, in the program's own
// event loop and without a hook of the tests: the screen's dialog and the
// program's loop end at once, nothing more runs on the closed connection.
TEST_F(MainWindowTest, AFinishedRestoreEndsTheProgram) {
    // With a hook set, the restore would call that instead of ending the event loop, and exec()
    // below would run on until the time limit.
    ASSERT_FALSE(ui::restore_hooks().quit);
    auto w = open_as("admin");
    w->connection_owner = &tmp.conn;
    const QString backup = backup_restore::backup_database(conn, tmp.path("saves"));
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    prompts.answer(backup);
    prompts.answer(true);
    bool dialog_ended = false, timed_out = false;
    // Runs once exec() has started, so the dialog's loop lies inside the program's loop. The inner
    // timer then starts the restore within the dialog, and dialog_ended is set only if the
    // dialog's loop really ends as well.
    QTimer::singleShot(0, [&] {
        auto* screen = new ui::BackupTab(conn);
        QTimer::singleShot(0, screen, [screen] { screen->do_restore(); });
        w->open_widget_dialog(screen, "Sao lưu - Phục hồi");
        dialog_ended = true;
    });
    // Stops the program's loop after 30 seconds with code 2, so a restore that does not end the
    // program fails the test instead of blocking it. The expected way out gives code 0.
    QTimer::singleShot(30000, [&] {
        timed_out = true;
        QCoreApplication::exit(2);
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timed_out);
    EXPECT_TRUE(dialog_ended);
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Phục hồi thành công");
    EXPECT_FALSE(tmp.conn);
    EXPECT_TRUE(w->connection_handed_over());
    // The old connection is closed, so the restored file is opened anew. The backup was made
    // before the restore, so the one RESTORE entry has to have been written into the restored
    // file.
    auto restored = db::get_connection();
    EXPECT_EQ(db::scalar(*restored, "SELECT COUNT(*) FROM audit_log WHERE action = 'RESTORE'").toInt(), 1);
}

// The automatic backup runs on a worker thread once the window is shown.
// Here the program's connection holds the data file locked while the window
// shows, so the copy is under way for as long as the test needs.
class AutoBackupWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // Some megabytes, so that the copy and its check take a moment.
        db::exec_script(conn,
                        "CREATE TABLE filler (b BLOB); WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                        "FROM c WHERE i < 16) INSERT INTO filler SELECT randomblob(500000) FROM c;");
        // The folder is made in advance because a test puts a QFileSystemWatcher on it, and a path
        // that does not exist cannot be watched.
        QDir().mkpath(folder);
    }
    // The backups in the folder, each checked; any other entry (a temporary
    // copy) is reported as such.
    QStringList folder_entries() const {
        // Hidden entries are listed too, so a temporary copy counts as something left behind
        // whatever its name looks like.
        QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        for (QString& name : names) {
            // An entry that does not have the name of a finished backup is returned as it is and
            // not opened. Finished ones are opened and checked for a sound file and all 16 filler
            // rows; a fault is added to the name, so a plain name in the result stands for a whole
            // backup.
            if (!name.startsWith("ketoan_tu_dong_") || !name.endsWith(".db")) continue;
            auto c = db::get_connection(QDir(folder).filePath(name));
            if (db::scalar(*c, "PRAGMA integrity_check").toString() != "ok")
                name += " (damaged)";
            else if (db::scalar(*c, "SELECT COUNT(*) FROM filler").toInt() != 16)
                name += " (incomplete)";
        }
        return names;
    }
    const QString folder = QDir(db::data_dir()).filePath("backups");
};

TEST_F(AutoBackupWindowTest, WindowShowsWhileTheBackupRunsAndTheResultFollows) {
    auto w = open_as("admin");
    QSignalSpy finished(w.get(), &ui::MainWindow::auto_backup_finished);
    // The lock has to be taken before show(), which starts the worker. The copy cannot finish
    // while it is held, so the running state and the message can be checked without depending on
    // the speed of the machine.
    testing_support::shut_others_out(conn);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    EXPECT_TRUE(w->auto_backup_running());
    EXPECT_EQ(w->statusBar()->currentMessage(), "đang sao lưu");
    EXPECT_TRUE(finished.isEmpty());
    // From here on the worker can read the data file. The wait for the signal has to come after
    // this, or it would run into its time limit.
    testing_support::let_others_in(conn);

    ASSERT_TRUE(finished.wait(60000));
    const QStringList entries = folder_entries();
    ASSERT_EQ(entries.size(), 1) << entries.join(", ").toStdString();
    EXPECT_EQ(w->statusBar()->currentMessage(), "Đã tự động sao lưu dữ liệu: " + QDir(folder).filePath(entries[0]));
    EXPECT_EQ(db::get_setting(conn, "auto_backup_last_date"), "2026-03-10");
}

// The connection handed over for a restore stops the backup under way; given
// back unused, the backup, still due, starts again and is made.
TEST_F(AutoBackupWindowTest, AConnectionGivenBackStartsTheBackupAgain) {
    auto w = open_as("admin");
    w->connection_owner = &tmp.conn;
    QSignalSpy finished(w.get(), &ui::MainWindow::auto_backup_finished);
    testing_support::shut_others_out(conn);
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    ASSERT_TRUE(w->auto_backup_running());
    // Called the way a restore does it. The hook returns the owning pointer set above, and the
    // backup has to have stopped by the time it returns, because a restore wants the data file to
    // itself.
    ASSERT_EQ(ui::restore_hooks().take_connection(), &tmp.conn);
    EXPECT_FALSE(w->auto_backup_running());
    ui::restore_hooks().give_back_connection();
    EXPECT_TRUE(w->auto_backup_running());
    EXPECT_EQ(w->statusBar()->currentMessage(), "đang sao lưu");
    testing_support::let_others_in(conn);
    ASSERT_TRUE(finished.wait(60000));
    // The lock was held over both starts, so the first run could not end by itself. One signal and
    // one file show that the stopped run reported no result and left no copy behind.
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(folder_entries().size(), 1) << folder_entries().join(", ").toStdString();
    EXPECT_EQ(db::get_setting(conn, "auto_backup_last_date"), "2026-03-10");
}

TEST_F(AutoBackupWindowTest, ClosingDuringTheBackupLeavesNoUnfinishedFile) {
    auto w = open_as("admin");
    // Set up before the window is shown, so that the appearance of the first file is noticed. That
    // change is the sign that the worker has begun to write.
    QFileSystemWatcher watcher({folder});
    QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);
    testing_support::shut_others_out(conn);
    w->show();
    // The copy has begun: its temporary file is in the folder.
    ASSERT_TRUE(changed.wait(60000));
    EXPECT_FALSE(folder_entries().isEmpty());
    w->close();
    // The lock is still held, so the copy cannot come to its end. Destroying the window has to
    // stop the worker and remove its temporary file, not wait for the backup to succeed; the lock
    // is released only afterwards.
    w.reset();  // as the program does when its window closes
    testing_support::let_others_in(conn);
    EXPECT_EQ(folder_entries(), QStringList{});
    // No date is stored for a backup that was broken off, so it is still due at the next start.
    EXPECT_EQ(db::get_setting(conn, "auto_backup_last_date"), std::nullopt);

    // Closed at once, wherever the copy has got to: nothing, or one whole
    // backup under its name.
    auto again = open_as("admin");
    again->show();
    // No lock is held this time, so the worker may be at any point, even finished. Both outcomes
    // are allowed, but not a partial file: a temporary name does not match the pattern, and
    // neither does a name with a fault added by folder_entries, because the pattern has to end in
    // ".db".
    again.reset();
    const QStringList entries = folder_entries();
    EXPECT_TRUE(
        entries.isEmpty() ||
        (entries.size() == 1 && QRegularExpression("^ketoan_tu_dong_\\d{8}_\\d{6}\\.db$").match(entries[0]).hasMatch()))
        << entries.join(", ").toStdString();
}

}  // namespace
