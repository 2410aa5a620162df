// The application style sheet: applied to the application, its rules, and
// what it does to the widgets the program builds.
#include "ui/widgets/style.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Applies the sheet for one test and takes it off again.
class Styled : public ::testing::Test {
protected:
    // The sheet belongs to the whole application, not to one widget, so it has to be taken off in
    // TearDown() or later tests in the same process would run styled.
    void SetUp() override { ui::apply_style(*qApp); }
    void TearDown() override { qApp->setStyleSheet(QString()); }

    // The point is in the widget's own coordinates, so a place inside a table's viewport must be
    // mapped to the table first. Image pixels and widget coordinates agree at a device pixel ratio
    // of 1.
    static QColor pixel(QWidget* w, QPoint at) { return w->grab().toImage().pixelColor(at); }
    // The tests aim at pixels by height(), width() and item rectangles, which are final only once
    // the window has been shown and laid out.
    static void show(QWidget* w) {
        w->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    }
};

}  // namespace

// The rule texts and pixel colours below repeat these values as literals, so a change of palette
// has to be made there too. EXPECT_STREQ compares characters, so COLOR_TEXT need only spell the
// same colour as COLOR_HEADER_DARK.
TEST(Style, PaletteConstants) {
    EXPECT_STREQ(ui::COLOR_BG, "#eaf3fb");
    EXPECT_STREQ(ui::COLOR_SIDEBAR_ITEM, "#cfe0f5");
    EXPECT_STREQ(ui::COLOR_SIDEBAR_ITEM_HOVER, "#b8d4f0");
    EXPECT_STREQ(ui::COLOR_SELECTED, "#f5a623");
    EXPECT_STREQ(ui::COLOR_SELECTED_TEXT, "#3b2100");
    EXPECT_STREQ(ui::COLOR_HEADER, "#2f6fb0");
    EXPECT_STREQ(ui::COLOR_HEADER_DARK, "#1a3c6e");
    EXPECT_STREQ(ui::COLOR_TEXT, ui::COLOR_HEADER_DARK);
    EXPECT_STREQ(ui::COLOR_WHITE, "#ffffff");
}

TEST_F(Styled, AppliedToTheApplicationWithItsRulesInOrder) {
    const QString sheet = qApp->styleSheet();
    ASSERT_FALSE(sheet.isEmpty());
    EXPECT_EQ(sheet, ui::STYLESHEET);
    // A selection of the rules, in the order they must appear; order matters because the later of
    // two equally specific rules wins. The two branch entries stop at url(" so that the path of
    // the picture stays open.
    const char* rules[] = {
        "* { font-weight: bold; }",
        "QMainWindow, QWidget { background-color: #eaf3fb; color: #1a3c6e; }",
        "QMenu::item:selected { background-color: #f5a623; color: #3b2100; }",
        "#bannerTitle { background-color: #2f6fb0; color: #ffffff; font-weight: bold; padding: 2px 10px; "
        "border-radius: 4px; }",
        "QSplitter#navSplitter::handle { background-color: #a9c6e8; }",
        "QListWidget#sidebarNav::item { background-color: #cfe0f5; color: #1a3c6e; padding: 10px 10px; "
        "margin: 1px 0; border-bottom: 1px solid #ffffff; font-weight: bold; }",
        "QTreeWidget#sidebarNav::item:!has-children { font-weight: normal; background-color: #ffffff; }",
        "QTreeWidget#sidebarNav::branch:has-children:closed { image: url(\"",  // the program's arrows
        "QTreeWidget#sidebarNav::branch:has-children:open { image: url(\"",
        "QTabBar::tab:selected { background: #2f6fb0; color: #ffffff; font-weight: bold; }",
        "QPushButton:disabled { background-color: #a9c6e8; color: #e5edf6; }",
        "QPushButton:flat { background-color: transparent; color: #2f6fb0; text-decoration: underline; }",
        "QLineEdit:focus, QComboBox:focus, QDateEdit:focus { border: 1px solid #2f6fb0; }",
        "QComboBox { combobox-popup: 0; }",
        "QTableView QLineEdit, QTableView QComboBox, QTableView QAbstractSpinBox { padding: 0px 2px; "
        "border-radius: 0px; }",
        "QTableView QPushButton { padding: 1px 6px; border-radius: 0px; }",
        "QTableWidget, QTableView { background-color: #ffffff; gridline-color: #cfe0f5; selection-background-color: "
        "#f5a623; selection-color: #3b2100; border: 1px solid #a9c6e8; }",
        "QTableView::item:selected { background-color: #f5a623; color: #3b2100; font-weight: bold; }",
        "QTableView::item:selected:!active { background-color: #f7c46b; color: #3b2100; font-weight: bold; }",
        "QHeaderView::section { background-color: #2f6fb0; color: #ffffff; padding: 5px; border: 1px solid "
        "#1a3c6e; font-weight: bold; }",
        "QCheckBox, QLabel { color: #1a3c6e; }",
    };
    // indexOf() gives -1 for a rule that is not found, and -1 is not above this start value, so
    // the one comparison below catches both a missing rule and one out of order.
    qsizetype last = -1;
    for (const char* rule : rules) {
        const qsizetype at = sheet.indexOf(QString::fromUtf8(rule));
        EXPECT_GT(at, last) << rule;
        // The maximum keeps a failed rule from loosening the next check: if last is 500 and a rule
        // is missing, last stays 500 instead of falling to -1.
        last = std::max(last, at);
    }
    // The total also catches a rule added or removed that the list above does not name; whoever
    // changes the number of rules must change this figure.
    EXPECT_EQ(sheet.count('{'), 46);  // one block per rule
    EXPECT_FALSE(sheet.contains("font-family"));
    EXPECT_FALSE(sheet.contains("font-size"));
}

TEST_F(Styled, Buttons) {
    QWidget w;
    auto* layout = new QVBoxLayout(&w);
    auto* normal = new QPushButton("Lưu");
    auto* disabled = new QPushButton("Xóa");
    disabled->setEnabled(false);
    auto* flat = new QPushButton("Xem chi tiết");
    flat->setFlat(true);
    for (auto* b : {normal, disabled, flat}) layout->addWidget(b);
    show(&w);
    // Four pixels in at half height is meant to hit the button's fill, between its border and its
    // caption.
    EXPECT_EQ(pixel(normal, {4, normal->height() / 2}), QColor("#2f6fb0"));
    EXPECT_EQ(pixel(disabled, {4, disabled->height() / 2}), QColor("#a9c6e8"));
    // The text colour is read from the palette, since the smoothed edges of letters give no
    // dependable pixel of the pure colour.
    EXPECT_EQ(disabled->palette().color(QPalette::Disabled, QPalette::ButtonText), QColor("#e5edf6"));
    // A flat button is an underlined link: no filled background (the window
    // shows through), and a row under the text in one long run of the link
    // colour.
    const QImage link = w.grab(flat->geometry()).toImage();
    const QColor blue("#2f6fb0");
    int filled = 0, longest_run = 0;
    // Each row is walked from the left: run counts neighbouring blue pixels and falls to 0 at any
    // other colour. A row of blue, blue, other, blue adds 3 to filled and gives a longest run of
    // 2.
    for (int y = 0; y < link.height(); ++y) {
        int run = 0;
        for (int x = 0; x < link.width(); ++x) {
            const bool is_blue = link.pixelColor(x, y) == blue;
            filled += is_blue;
            run = is_blue ? run + 1 : 0;
            longest_run = std::max(longest_run, run);
        }
    }
    EXPECT_EQ(link.pixelColor(1, 1), QColor("#eaf3fb"));
    // For a button of 100 by 24 pixels, fewer than 600 may be blue, which a filled background
    // would exceed, and some row needs more than 33 in sequence, which takes an underline rather
    // than the strokes of letters.
    EXPECT_LT(filled, link.width() * link.height() / 4);
    EXPECT_GT(longest_run, link.width() / 3);
    EXPECT_TRUE(normal->font().bold());
}

// The report frame's tables are views over a model: white with the light
// grid and border of the table widgets.
TEST_F(Styled, TableViewsAreWhiteAsTableWidgets) {
    QWidget w;
    auto* layout = new QVBoxLayout(&w);
    QStandardItemModel model(3, 2);
    auto* view = new QTableView;
    view->setModel(&model);
    auto* widget = new QTableWidget(3, 2);
    layout->addWidget(view);
    layout->addWidget(widget);
    show(&w);
    // Both pointers are cast to the common base because a braced list in a range-for needs
    // elements of one type.
    for (QAbstractItemView* table : {static_cast<QAbstractItemView*>(view), static_cast<QAbstractItemView*>(widget)}) {
        // visualRect() answers in viewport coordinates while pixel() grabs the whole table with
        // its frame and headers, hence the mapping. The cells are empty, so their centre shows
        // plain background.
        const QPoint in_cell = table->viewport()->mapTo(table, table->visualRect(table->model()->index(1, 1)).center());
        // This point, near the viewport's bottom right corner, is meant for the area past the last
        // row and column, which must be white as well.
        const QPoint below = table->viewport()->mapTo(table, table->viewport()->rect().bottomRight() - QPoint(4, 4));
        EXPECT_EQ(pixel(table, in_cell), QColor("#ffffff"));
        EXPECT_EQ(pixel(table, below), QColor("#ffffff"));
        const QRect cell = table->visualRect(table->model()->index(1, 0));
        // The cell's rectangle leaves out the grid line, and QRect::right() is the last pixel
        // inside it. For a column 100 wide starting at 0, right() is 98 and the line is at 99.
        const QPoint grid = table->viewport()->mapTo(table, QPoint(cell.right() + 1, cell.center().y()));
        EXPECT_EQ(pixel(table, grid), QColor("#cfe0f5"));                                       // the grid
        EXPECT_EQ(pixel(table, {table->width() - 1, table->height() / 2}), QColor("#a9c6e8"));  // the border
    }
}

TEST_F(Styled, SelectedRowStaysMarkedWhenTheTableLosesFocus) {
    QWidget w;
    auto* layout = new QVBoxLayout(&w);
    auto* table = new QTableWidget(3, 2);
    auto* other = new QLineEdit;
    layout->addWidget(table);
    layout->addWidget(other);
    // Every cell gets an item because visualItemRect() needs one; the texts are empty so that no
    // letter falls on the pixel read.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) table->setItem(r, c, new QTableWidgetItem(""));
    show(&w);
    w.activateWindow();
    // Without an active window the table could not hold the focus, and the first colour read would
    // already be that of the :!active rule.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    table->setFocus();
    table->selectRow(1);
    QApplication::processEvents();
    const QRect cell = table->visualItemRect(table->item(1, 1));
    const QPoint in_cell = table->viewport()->mapTo(table, cell.center());
    EXPECT_EQ(pixel(table, in_cell), QColor("#f5a623"));

    // The focus moves within the same window, which stays active; that alone must bring the paler
    // colour of the :selected:!active rule, not the plain background.
    other->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(table->hasFocus());
    EXPECT_EQ(pixel(table, in_cell), QColor("#f7c46b"));
}

TEST_F(Styled, FocusedInputsGetTheDarkBorderSpinBoxesDoNot) {
    QWidget w;
    auto* layout = new QVBoxLayout(&w);
    auto* edit = new QLineEdit;
    auto* spin = new QSpinBox;
    layout->addWidget(edit);
    layout->addWidget(spin);
    show(&w);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Column 0 at half height lies on the left border, clear of the corners.
    auto left_border = [](QWidget* x) { return pixel(x, {0, x->height() / 2}); };
    // The focus is put on the spin box first, so that the edit is known to be without it when its
    // light border is read.
    spin->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(left_border(edit), QColor("#a9c6e8"));
    edit->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(left_border(edit), QColor("#2f6fb0"));
    spin->setFocus();
    QApplication::processEvents();
    // The focus rule names QLineEdit, QComboBox and QDateEdit but no spin box, so this border
    // stays light even with the focus, and the edit's must have gone back to light.
    EXPECT_EQ(left_border(spin), QColor("#a9c6e8"));
    EXPECT_EQ(left_border(edit), QColor("#a9c6e8"));
}

TEST_F(Styled, NavigationTreeEntries) {
    QTreeWidget tree;
    // The navigation rules select by this object name; without it the tree would get only the
    // general colours.
    tree.setObjectName("sidebarNav");
    tree.setHeaderHidden(true);
    auto* section = new QTreeWidgetItem(&tree, {"Tiền mặt"});
    auto* leaf = new QTreeWidgetItem(section, {"Phiếu thu"});
    // An entry under a closed parent has an empty rectangle, so the leaf must be unfolded before
    // its colour can be read.
    tree.expandAll();
    // The fixed size leaves room below the two entries, so that the point the mouse is moved to
    // next is free of them.
    tree.resize(300, 200);
    show(&tree);
    QTest::mouseMove(&tree, QPoint(290, 190));  // nothing under the mouse
    // The viewport itself is grabbed here, so the item's rectangle needs no mapping. The point
    // lies near the right end of the row, past these short texts.
    auto colour_of = [&](QTreeWidgetItem* item) {
        const QRect r = tree.visualItemRect(item);
        return tree.viewport()->grab().toImage().pixelColor(r.right() - 3, r.center().y());
    };
    // The section has a child and keeps the colour of the general item rule; the leaf has none, so
    // the :!has-children rule makes it white.
    EXPECT_EQ(colour_of(section), QColor("#cfe0f5"));
    EXPECT_EQ(colour_of(leaf), QColor("#ffffff"));
    // Making an entry current also selects it, and the selection colour must win over both
    // backgrounds, first on the leaf and then on the section.
    tree.setCurrentItem(leaf);
    QApplication::processEvents();
    EXPECT_EQ(colour_of(leaf), QColor("#f5a623"));
    tree.setCurrentItem(section);
    QApplication::processEvents();
    EXPECT_EQ(colour_of(section), QColor("#f5a623"));
}
