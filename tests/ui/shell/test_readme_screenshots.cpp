// The README's screenshots, taken from the sample company on a 1366×768
// screen. Not a test: it runs only when asked for, under a virtual display,
// and writes the pictures into the folder PALVERO_SCREENSHOT_DIR:
//
//   PALVERO_SCREENSHOT_DIR=docs QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1366x768x24"
//     build/palvero_ui_tests --gtest_also_run_disabled_tests --gtest_filter='ReadmeScreenshots.*'
#include "admin/sample_data.h"
#include "core/app_clock.h"
#include "modal_watcher.h"
#include "support.h"
#include "ui/insights/dashboard_tab.h"
#include "ui/reports/report_frame.h"
#include "ui/shell/home_screen.h"
#include "ui/shell/main_window.h"
#include "ui/trading/purchase_in_tab.h"
#include "ui/widgets/combo_fit.h"
#include "ui/widgets/dialog_buttons.h"
#include "ui/widgets/style.h"
#include "ui/widgets/table_autofit.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QScreen>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

class ReadmeScreenshots : public testing_support::DbTest {
protected:
    void SetUp() override {
        ui::apply_style(*qApp);
        ui::apply_font_size(*qApp, db::DEFAULT_FONT_SIZE);
        ui::install_dialog_buttons_patch();
        ui::install_global_autofit();
        ui::install_combo_fit();
        app_clock::set_today(QDate(2026, 3, 10));
        db::set_current_username(conn, "admin");
        sample_data::load_sample_data(conn, QDate(2026, 3, 8));
        folder = qEnvironmentVariable("PALVERO_SCREENSHOT_DIR", QStringLiteral("."));
    }

    // Lets whatever is under way be painted: the reports on view load, the
    // tables fit.
    static void settle(QWidget* root) {
        for (ui::ReportFrame* report : root->findChildren<ui::ReportFrame*>())
            if (report->isVisible()) report->finish_load();
        for (int i = 0; i < 10; ++i) {
            QApplication::processEvents();
            QTest::qWait(20);
        }
    }

    // The whole screen, as the user sees it; or a window of its own (a menu
    // screen's dialog), as it shows on the screen, without what lies behind
    // it (the virtual display has no window manager to frame or place it).
    void shoot(const QString& name, QWidget* window = nullptr) {
        QApplication::processEvents();
        const QPixmap picture = window ? QGuiApplication::primaryScreen()->grabWindow(0, window->x(), window->y(),
                                                                                      window->width(), window->height())
                                       : QGuiApplication::primaryScreen()->grabWindow(0);
        ASSERT_TRUE(picture.save(QDir(folder).filePath(name))) << name.toStdString();
    }

    QString folder;
};

qint64 id_of(db::Connection& conn, const char* table, const QString& code) {
    return db::scalar(conn, QStringLiteral("SELECT id FROM %1 WHERE code=?").arg(QLatin1String(table)), {code})
        .toLongLong();
}

void choose(QComboBox* combo, const QVariant& data) {
    const int index = combo->findData(data);
    ASSERT_GE(index, 0) << data.toString().toStdString();
    combo->setCurrentIndex(index);
}

}  // namespace

TEST_F(ReadmeScreenshots, DISABLED_TakeThem) {
    const db::Row admin = *db::query_one(conn, "SELECT * FROM users WHERE id=1");
    ui::MainWindow window(conn, admin);
    window.move(0, 0);
    QSignalSpy backup_done(&window, &ui::MainWindow::auto_backup_finished);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    backup_done.wait(5000);
    auto* dashboard = dynamic_cast<ui::DashboardTab*>(window.nav_widgets.front());
    ASSERT_TRUE(dashboard);
    dashboard->finish_load();
    // The backup's note names the test's temporary folder: not what a user
    // sees.
    window.statusBar()->clearMessage();
    settle(&window);
    shoot(QStringLiteral("main_window.png"), &window);

    // A purchase receipt of three lines, before it is saved.
    ASSERT_TRUE(window.home->go_to(QStringLiteral("Kế toán vật tư, hàng hóa"), QStringLiteral("Phiếu nhập mua")));
    auto* form = window.findChild<ui::PurchaseInTab*>();
    ASSERT_TRUE(form);
    settle(&window);
    choose(form->partner_combo, id_of(conn, "partners", QStringLiteral("MAU-NCC01")));
    const struct {
        const char* item;
        double quantity, price;
    } lines[] = {{"MAU-H01", 20, 105000}, {"MAU-H02", 24, 60000}, {"MAU-H05", 10, 300000}};
    for (int row = 0; row < 3; ++row) {
        while (form->lines_table->rowCount() <= row) form->add_line();
        choose(qobject_cast<QComboBox*>(form->lines_table->cellWidget(row, 0)),
               id_of(conn, "items", QString::fromLatin1(lines[row].item)));
        qobject_cast<QDoubleSpinBox*>(form->lines_table->cellWidget(row, 2))->setValue(lines[row].quantity);
        qobject_cast<QDoubleSpinBox*>(form->lines_table->cellWidget(row, 3))->setValue(lines[row].price);
        qobject_cast<QComboBox*>(form->lines_table->cellWidget(row, 4))->setCurrentIndex(3);
    }
    form->description_input->setText(QStringLiteral("Nhập hàng tạp hóa tuần 2"));
    settle(&window);
    shoot(QStringLiteral("purchase_receipt.png"), &window);

    // The books host from the menu "Báo cáo": the general journal of the
    // sample week, then the financial statements on the income statement.
    {
        testing_support::ModalWatcher watcher([&](QWidget* dialog) {
            settle(dialog);
            shoot(QStringLiteral("books_host.png"), dialog);
        });
        window.open_reports();
    }
    {
        testing_support::ModalWatcher watcher([&](QWidget* dialog) {
            auto* tabs = dialog->findChild<ui::WrapTabWidget*>();
            ASSERT_TRUE(tabs);
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->tabText(i) == QStringLiteral("Báo cáo kết quả hoạt động kinh doanh"))
                    tabs->setCurrentIndex(i);
            settle(dialog);
            shoot(QStringLiteral("income_statement.png"), dialog);
        });
        window.open_financial_statements();
    }
}

// The main window on a 1024×600 screen with the voucher forms a clerk uses
// most, to be looked at by a person: what a form holds beyond the screen
// must be reached by a scroll bar. Run as above with "-screen 0 1024x600x24".
TEST_F(ReadmeScreenshots, DISABLED_OnASmallScreen) {
    const db::Row admin = *db::query_one(conn, "SELECT * FROM users WHERE id=1");
    ui::MainWindow window(conn, admin);
    window.move(0, 0);
    window.resize(QGuiApplication::primaryScreen()->availableSize());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.statusBar()->clearMessage();
    settle(&window);
    shoot(QStringLiteral("small_main_window.png"));
    const struct {
        const char *section, *page, *file;
    } forms[] = {
        {"Kế toán vật tư, hàng hóa", "Phiếu nhập mua", "small_purchase_receipt.png"},
        {"Kế toán vật tư, hàng hóa", "Hoá đơn bán hàng", "small_sales_invoice.png"},
        {"Nhập chứng từ", "Phiếu kế toán (nghiệp vụ khác)", "small_accounting_voucher.png"},
        {"Kế toán tiền mặt, tiền gửi", "Phiếu chi", "small_cash_payment.png"},
    };
    for (const auto& f : forms) {
        ASSERT_TRUE(window.home->go_to(QString::fromUtf8(f.section), QString::fromUtf8(f.page))) << f.page;
        settle(&window);
        shoot(QString::fromLatin1(f.file));
    }
}
