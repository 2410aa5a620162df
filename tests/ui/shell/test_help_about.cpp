/*
 * Checks the help tab, the about box and the patch that gives dialogs minimise and maximise
 * buttons. The help pages are searched as plain text for labels and keys, so they fail when a
 * listed section or shortcut is dropped from the help. The patch is installed once for the whole
 * process and acts when a dialog is shown, so its test compares window flags before and after
 * showing, for a plain dialog, a modal one and a window that is no dialog.
 */
#include "core/app_branding.h"
#include "modal_watcher.h"
#include "ui/shell/about_dialog.h"
#include "ui/widgets/dialog_buttons.h"
#include "ui/shell/help_tab.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <gtest/gtest.h>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

using testing_support::ModalWatcher;

namespace {

TEST(HelpTab, PagesListTheSectionsAndTheShortcuts) {
    ui::HelpTab help;
    QStringList pages;
    for (int i = 0; i < help.sub_tabs->count(); ++i) pages << help.sub_tabs->tabText(i);
    EXPECT_EQ(pages, (QStringList{"Bắt đầu", "Các phần hành", "Thanh menu", "Phím tắt"}));

    const QString sections = help.sections_page->toPlainText();
    for (const QString label :
         {"Tổng quan", "Kế toán tiền mặt, tiền gửi", "Kế toán vật tư, hàng hóa", "Nhập chứng từ",
          "Sản xuất - giá thành", "Kế toán công trình", "Tài sản, công cụ, chi phí", "Nhân sự, tiền lương",
          "Kê khai hóa đơn GTGT", "Kế toán tổng hợp", "Quản lý kho", "Đa tiền tệ", "Kết chuyển cuối kỳ", "Khóa sổ",
          "Duyệt / Bỏ duyệt chứng từ", "Quản trị hệ thống"})
        EXPECT_TRUE(sections.contains(label)) << label.toStdString();

    const QString shortcuts = help.shortcuts_page->toPlainText();
    for (const QString key : {"Ctrl+F", "Ctrl+=", "Ctrl+-", "Ctrl+0", "F1"})
        EXPECT_TRUE(shortcuts.contains(key)) << key.toStdString();
}

TEST(AboutDialog, ShowsNameVersionAndCopyrightAndCloses) {
    QWidget parent;
    ui::AboutDialog about(&parent);
    EXPECT_EQ(about.parentWidget(), &parent);
    EXPECT_EQ(about.name_label->text(), "PALVERO");
    EXPECT_EQ(about.tagline_label->text(), app_branding::APP_TAGLINE);
    EXPECT_EQ(about.version_label->text(), "Phiên bản " + app_branding::APP_VERSION);
    EXPECT_EQ(about.copyright_label->text(), app_branding::COPYRIGHT_TEXT);
    about.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
    QTest::mouseClick(about.close_button, Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
    // The close button accepts the dialog; Escape or the window frame would reject it.
    EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST(DialogButtonsPatch, EveryDialogGetsMinimiseAndMaximiseButtons) {
    ui::install_dialog_buttons_patch();
    ui::install_dialog_buttons_patch();  // a second call adds nothing
    const Qt::WindowFlags wanted = Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;

    QWidget owner;
    QDialog shown(&owner);
    // The buttons are still absent here although the patch is installed, which proves that showing
    // adds them and not construction.
    EXPECT_FALSE(shown.windowFlags().testFlags(wanted));
    shown.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown));
    // Changing window flags in Qt can hide a window or alter its type, so visibility, the dialog
    // flag and the owner are checked along with the new buttons.
    EXPECT_TRUE(shown.windowFlags().testFlags(wanted));
    EXPECT_TRUE(shown.isVisible());  // the patch does not stop the showing
    EXPECT_TRUE(shown.windowFlags().testFlag(Qt::Dialog));
    EXPECT_EQ(shown.parentWidget(), &owner);

    // A dialog run modally gets them before it runs.
    QDialog modal;
    bool had_buttons = false, was_visible = false;
    // Set up before exec, which blocks. The flags are copied out while the dialog is on view, as
    // they stand during the modal run.
    ModalWatcher watcher([&](QWidget* d) {
        had_buttons = d->windowFlags().testFlags(wanted);
        was_visible = d->isVisible();
    });
    modal.exec();
    EXPECT_TRUE(had_buttons);
    EXPECT_TRUE(was_visible);
    EXPECT_EQ(watcher.titles.size(), 1);

    // Widgets that are not dialogs are left alone.
    QWidget window;
    // Only a title bar is asked for, so a button hint added by the patch would change the flags
    // and show up below.
    window.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    const Qt::WindowFlags before = window.windowFlags();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.windowFlags(), before);
}

}  // namespace
