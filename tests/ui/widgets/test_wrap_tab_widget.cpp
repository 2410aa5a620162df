// The wrapping tab widget: pages and list in step, currentChanged emitted
// exactly when the page changes, the hidden list, its width, row sizes.
#include "ui/widgets/wrap_tab_widget.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

namespace {

class WrapTabs : public ::testing::Test {
protected:
    QListWidget* list() { return tabs.findChild<QListWidget*>(); }
    QStackedWidget* stack() { return tabs.findChild<QStackedWidget*>(); }
    // The page on view (each stands in a scroll area of its own).
    QWidget* shown_page() { return static_cast<QScrollArea*>(stack()->currentWidget())->widget(); }
    // Adds three pages, with the spy watching from before the first.
    void add_three() {
        for (const char* name : {"Sổ quỹ", "Sổ tiền gửi", "Kiểm kê quỹ"}) {
            auto* page = new QLabel(QString::fromUtf8(name));
            pages << page;
            tabs.addTab(page, QString::fromUtf8(name));
        }
    }

    ui::WrapTabWidget tabs;
    QSignalSpy spy{&tabs, &ui::WrapTabWidget::currentChanged};
    QList<QWidget*> pages;
};

}  // namespace

TEST_F(WrapTabs, NewWidgetHasNoPage) {
    EXPECT_EQ(tabs.count(), 0);
    EXPECT_EQ(tabs.currentIndex(), -1);
    EXPECT_EQ(tabs.tabText(0), "");
    EXPECT_EQ(tabs.widget(0), nullptr);
    EXPECT_EQ(spy.count(), 0);
    ASSERT_TRUE(list());
    EXPECT_EQ(list()->objectName(), "sidebarNav");
    EXPECT_EQ(list()->count(), 0);
    EXPECT_FALSE(list()->isHidden());
}

TEST_F(WrapTabs, FirstPageBecomesCurrentLaterPagesDoNot) {
    auto* first = new QLabel("a");
    EXPECT_EQ(tabs.addTab(first, "Trang 1"), 0);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 0);
    EXPECT_EQ(tabs.currentIndex(), 0);
    EXPECT_EQ(list()->currentRow(), 0);
    EXPECT_TRUE(list()->item(0)->isSelected());
    EXPECT_EQ(shown_page(), first);

    EXPECT_EQ(tabs.addTab(new QLabel("b"), "Trang 2 có nhãn rất dài để thử"), 1);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(tabs.currentIndex(), 0);
    EXPECT_EQ(tabs.count(), 2);
    EXPECT_EQ(tabs.tabText(1), "Trang 2 có nhãn rất dài để thử");
    EXPECT_EQ(tabs.tabText(2), "");
    EXPECT_EQ(tabs.tabText(-1), "");
}

TEST_F(WrapTabs, SetCurrentIndexSwitchesOnceAndIgnoresOthers) {
    add_three();
    spy.clear();
    for (int bad : {-1, 3, 0}) tabs.setCurrentIndex(bad);  // out of range, then the current one
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(tabs.currentIndex(), 0);

    // Receivers already see the new page as current.
    int seen = -2;
    QObject::connect(&tabs, &ui::WrapTabWidget::currentChanged, [&](int) { seen = tabs.currentIndex(); });
    tabs.setCurrentIndex(2);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(shown_page(), pages[2]);
    EXPECT_EQ(list()->currentRow(), 2);
    EXPECT_TRUE(list()->item(2)->isSelected());
    EXPECT_EQ(tabs.widget(2), pages[2]);
}

TEST_F(WrapTabs, SetCurrentWidget) {
    add_three();
    spy.clear();
    tabs.setCurrentWidget(pages[1]);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(tabs.currentIndex(), 1);
    QLabel stranger("x");
    tabs.setCurrentWidget(&stranger);
    tabs.setCurrentWidget(nullptr);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(tabs.currentIndex(), 1);
}

TEST_F(WrapTabs, ClickOnListRowSwitchesPage) {
    add_three();
    tabs.resize(800, 500);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    spy.clear();
    const QRect row = list()->visualItemRect(list()->item(1));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
    EXPECT_EQ(shown_page(), pages[1]);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(spy.count(), 1);
    QTest::keyClick(list(), Qt::Key_Down);
    EXPECT_EQ(tabs.currentIndex(), 2);
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(WrapTabs, HiddenListStillSwitchesPages) {
    add_three();
    tabs.resize(800, 500);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    // Short titles: the list is as wide as they need on one line, the rest
    // is the pages'.
    EXPECT_LT(list()->width(), 240);
    for (int i = 0; i < list()->count(); ++i)
        EXPECT_EQ(list()->item(i)->sizeHint().height(), list()->fontMetrics().height() + 18);
    EXPECT_EQ(stack()->x(), list()->width() + 6);
    EXPECT_EQ(tabs.tabBar(), tabs.tabBar());

    tabs.setCurrentIndex(1);
    spy.clear();
    tabs.tabBar()->setVisible(false);
    QApplication::processEvents();
    EXPECT_FALSE(list()->isVisible());
    EXPECT_EQ(stack()->geometry(), tabs.rect());
    tabs.setCurrentIndex(2);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(shown_page(), pages[2]);

    tabs.tabBar()->setVisible(true);
    QApplication::processEvents();
    EXPECT_TRUE(list()->isVisible());
    EXPECT_EQ(list()->currentRow(), 2);
}

TEST_F(WrapTabs, RowsAreFontHeightPlus18) {
    add_three();
    const int height = list()->fontMetrics().height() + 18;
    for (int i = 0; i < list()->count(); ++i) EXPECT_EQ(list()->item(i)->sizeHint(), QSize(0, height));
}

TEST_F(WrapTabs, LongTitlesWrapInFullAndAreTheirRowsTooltip) {
    // The style sheet's rows: bold, 10 pixels of padding all round.
    tabs.setStyleSheet("QListWidget::item { padding: 10px 10px; font-weight: bold; }");
    const QStringList titles = {"Sổ quỹ", "Báo cáo tình hình tài chính (B01a-DNN)",
                                "Báo cáo kết quả hoạt động kinh doanh theo thời gian và theo bộ phận"};
    for (const QString& title : titles) tabs.addTab(new QLabel(title), title);
    for (int i = 0; i < 30; ++i) tabs.addTab(new QLabel("x"), "Trang");  // the list scrolls
    tabs.resize(800, 300);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    EXPECT_EQ(list()->width(), 240);  // the widest it gets
    QFont bold = list()->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int text_width = list()->viewport()->width() - 20;
    for (int i = 0; i < titles.size(); ++i) {
        SCOPED_TRACE(titles[i].toStdString());
        const QRect needed = metrics.boundingRect(QRect(0, 0, text_width, 10000), Qt::TextWordWrap, titles[i]);
        // Every line of it has room: a row is 18 pixels more than its lines.
        EXPECT_GE(list()->visualItemRect(list()->item(i)).height(), needed.height() + 18);
        EXPECT_EQ(list()->item(i)->toolTip(), titles[i]);
    }
    EXPECT_GT(list()->item(2)->sizeHint().height(), list()->item(0)->sizeHint().height());
}

TEST_F(WrapTabs, ShortTitlesShowOnOneLineInANarrowList) {
    tabs.setStyleSheet("QListWidget::item { padding: 10px 10px; font-weight: bold; }");
    // The books host's titles: the longest decides the width, to the pixel
    // of the text as the style lays it out.
    const QStringList titles = {"Sổ Nhật ký chung", "Sổ Cái", "Bảng cân đối TK", "Sổ chi tiết công nợ"};
    for (const QString& title : titles) tabs.addTab(new QLabel(title), title);
    tabs.resize(800, 500);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    EXPECT_LT(list()->width(), 240);
    for (int i = 0; i < list()->count(); ++i)
        EXPECT_EQ(list()->visualItemRect(list()->item(i)).height(), list()->visualItemRect(list()->item(1)).height())
            << titles[i].toStdString();
}

// A page that needs more room than the widget has scrolls, the list of pages
// staying in view: the widget asks for no more than the list and a little.
TEST_F(WrapTabs, APageLargerThanTheWidgetScrollsTheListStaying) {
    add_three();
    auto* large = new QLabel(QStringLiteral("Một trang rộng"));
    large->setMinimumSize(1500, 900);
    tabs.addTab(large, QStringLiteral("Trang rộng"));
    EXPECT_EQ(tabs.widget(3), large);
    EXPECT_LT(tabs.minimumSizeHint().width(), 600);
    EXPECT_LT(tabs.minimumSizeHint().height(), 300);
    tabs.resize(800, 500);
    tabs.setCurrentWidget(large);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    EXPECT_EQ(shown_page(), large);
    EXPECT_TRUE(list()->isVisible());
    auto* area = static_cast<QScrollArea*>(stack()->currentWidget());
    EXPECT_GT(area->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
}
