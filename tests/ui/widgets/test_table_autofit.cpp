// Automatic column widths: the fit itself (shares, floors, wrapping), what
// starts a fit, the end of fitting once a column is dragged, and which tables
// the start-up installation attaches.
#include "ui/widgets/table_autofit.h"

#include "core/numtext.h"
#include "ui/widgets/table_items.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QVBoxLayout>

#include <numeric>
#include <vector>

namespace {

// Long enough to need several lines in the narrowed columns, so a row whose text is wrapped grows
// visibly taller than the default height.
const QString LONG_TEXT = QStringLiteral("Thu tiền bán hàng của khách lẻ theo hóa đơn số 0001234 ngày 05/03/2024");

// A table whose cells report fixed widths, so that each column's content
// width is exactly the number given; no frame, vertical header or scroll
// bars, so that the viewport is as wide as the table.
class SizedTable : public QTableWidget {
public:
    // The base class is built first and takes its column count from the parameter. In the body
    // `content` still means the parameter, which was copied into the member, not moved, so its
    // size is intact for the header labels.
    SizedTable(int rows, std::vector<int> content) : QTableWidget(rows, int(content.size())), content(content) {
        setFrameShape(QFrame::NoFrame);
        verticalHeader()->hide();
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QStringList labels;
        for (size_t c = 0; c < content.size(); ++c) labels << QString(QChar('A' + int(c)));
        setHorizontalHeaderLabels(labels);
        // Every cell gets the same long text. Its real width has no say in the column widths,
        // since the size hint below answers from `content`, but it does decide how tall a wrapped
        // row becomes.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columnCount(); ++c) setItem(r, c, new QTableWidgetItem(LONG_TEXT));
    }
    // The padding is taken off here because the fit adds it to the hint; a content of 100
    // therefore comes out as exactly 100. at() throws if a column beyond the list is asked for.
    int sizeHintForColumn(int column) const override { return content.at(size_t(column)) - ui::CONTENT_PADDING; }
    // Public so that a test can change the content widths in mid-run. The assignment sends no
    // signal, so the new numbers show up only once something else starts a fit.
    std::vector<int> content;
};

// A cell widget of a fixed preferred width.
class FixedHintWidget : public QWidget {
public:
    explicit FixedHintWidget(int width) : width_(width) {}
    QSize sizeHint() const override { return {width_, 20}; }

private:
    int width_;
};

// Three passes, since work handled in one pass, such as a resize, may queue more work for the
// next. Tests call this before reading widths that a queued fit should have set.
void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// Widths in the model's column order, whatever the order on screen. A hidden column is reported as
// 0.
std::vector<int> widths(const QTableView& t) {
    std::vector<int> out;
    for (int c = 0; c < t.model()->columnCount(); ++c) out.push_back(t.columnWidth(c));
    return out;
}

// Finds the helper through its parent, the table; the result is null when nothing was attached,
// and some tests rely on that.
ui::TableAutoFit* autofit_of(QTableView& t) { return t.findChild<ui::TableAutoFit*>(); }

// Shows the table at the given width, attached, and lets the first fit run.
void show_fitted(QTableView& t, int width, int height = 300) {
    // Attached before the first show, so widths that a test set earlier are already in place when
    // the helper arrives.
    ui::attach(&t);
    t.resize(width, height);
    t.show();
    // A failed ASSERT in a helper leaves only the helper; the calling test goes on with its own
    // checks.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t));
    settle();
    // The expected widths are worked out from the table's width, so they hold only if no frame,
    // row header or scroll bar takes pixels from the viewport. Callers must switch these off.
    ASSERT_EQ(t.viewport()->width(), width);
}

// Drags the right border of a column by `dx` pixels with the mouse.
void drag_border(QTableView& t, int column, int dx) {
    // The press lands on the last pixel of the column, inside the zone where the header takes a
    // drag as a resize. With column 0 at 167 pixels that is x = 166; a move by 40 ends at 206 and
    // the column becomes 207 wide.
    QHeaderView* h = t.horizontalHeader();
    QWidget* vp = h->viewport();
    const QPoint from(h->sectionViewportPosition(column) + h->sectionSize(column) - 1, h->height() / 2);
    const QPoint to = from + QPoint(dx, 0);
    QMouseEvent press(QEvent::MouseButtonPress, from, vp->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // sendEvent delivers at once, so the drag is complete when the function returns and no
    // settle() is needed before the widths are read.
    QApplication::sendEvent(vp, &press);
    // A move has no button of its own; the held left button is given in the button state, without
    // which the header would not see a drag.
    QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, vp->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(vp, &release);
}

}  // namespace

TEST(TableAutoFit, WorkedExamples) {
    struct Case {
        int viewport;
        std::vector<int> expected;
        bool rows_wrapped;
    };
    // At 1000 the spare 400 splits into 66.7, 133.3 and 200, giving 167, 333 and 500. At 400 each
    // floor is 90, so 10, 110 and 210 pixels lie above the floors; cutting 200 in that ratio takes
    // about 6, 67 and 127 and leaves 94, 133 and 173.
    const Case cases[] = {
        {1000, {167, 333, 500}, false},  // 400 spare pixels shared 1:2:3
        {400, {94, 133, 173}, true},     // 200 too many: cut in proportion to what lies above the floors
        {600, {100, 200, 300}, false},   // exact fit
        {601, {100, 200, 301}, false},   // a spare pixel goes to a column, none is lost
        {599, {100, 200, 299}, true},    // a pixel too many is cut, the table does not scroll by it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewport);
        SizedTable t(3, {100, 200, 300});
        // Switched off first, so that finding it on afterwards proves that the fit applied its
        // result. TablesLeftUnchanged uses the same sign the other way round.
        t.setWordWrap(false);
        const int default_height = t.verticalHeader()->defaultSectionSize();
        show_fitted(t, c.viewport);
        EXPECT_EQ(widths(t), c.expected);
        // The columns end at the table's edge.
        const std::vector<int> fitted = widths(t);
        EXPECT_EQ(std::accumulate(fitted.begin(), fitted.end(), 0), c.viewport);
        EXPECT_TRUE(t.wordWrap());
        // Rows grow only when a column ends up narrower than its content. At 600 pixels the long
        // text stays on one line, because the columns have the widths the table reports; at 599
        // one missing pixel is enough to wrap.
        EXPECT_EQ(t.rowHeight(0) > default_height, c.rows_wrapped);
        ASSERT_TRUE(autofit_of(t));
        EXPECT_FALSE(autofit_of(t)->user_adjusted);
    }
}

TEST(TableAutoFit, RowsFilledInALoopAreFittedOnceBackInTheEventLoop) {
    SizedTable t(0, {100, 100});
    show_fitted(t, 600);
    EXPECT_EQ(widths(t), (std::vector<int>{300, 300}));
    // Set before the loop, so a fit run by any of the inserts would already show the new 1:3
    // shares in the check that follows the loop.
    t.content = {100, 300};  // the rows about to come are wider in column B
    for (int r = 0; r < 50; ++r) {
        t.insertRow(r);
        t.setItem(r, 0, new QTableWidgetItem("x"));
    }
    EXPECT_EQ(widths(t), (std::vector<int>{300, 300}));  // nothing while the loop runs
    settle();
    // Content is 100 and 300, so the 200 spare pixels are shared 1:3: 100 + 50 and 300 + 150.
    EXPECT_EQ(widths(t), (std::vector<int>{150, 450}));
    EXPECT_FALSE(autofit_of(t)->user_adjusted);
}

TEST(TableAutoFit, TableWithoutRowsTakesItsWidthsFromTheHeader) {
    QTableWidget t(0, 3);
    t.setFrameShape(QFrame::NoFrame);
    t.verticalHeader()->hide();
    t.setHorizontalHeaderLabels({"Số", "Diễn giải của chứng từ kế toán rất dài để thử độ rộng tiêu đề", "Ngày"});
    show_fitted(t, 900);
    const std::vector<int> w = widths(t);
    int sum = 0;
    for (int c = 0; c < 3; ++c) {
        // Repeats the limits of the fit, 60 to 520, on the header's own hint. The comparison needs
        // these clamped hints to add up to no more than the 900 pixels of the table; otherwise the
        // columns could be cut below them.
        const int hint = std::clamp(t.horizontalHeader()->sectionSizeHint(c), 60, 520);
        sum += w[size_t(c)];
        EXPECT_GE(w[size_t(c)], hint);
    }
    EXPECT_GT(w[1], w[0]);
    EXPECT_EQ(sum, 900);  // no pixel left over
}

TEST(TableAutoFit, HiddenAndNonInteractiveColumns) {
    // A hidden column neither gets nor takes width; a fixed column's width is
    // taken off the space shared out.
    SizedTable t(2, {100, 200, 300, 50});
    // Set before hiding, because the header remembers the width of a hidden section and gives it
    // back when the section is shown.
    t.setColumnWidth(1, 77);
    t.setColumnHidden(1, true);
    t.horizontalHeader()->setSectionResizeMode(3, QHeaderView::Fixed);
    t.setColumnWidth(3, 150);
    show_fitted(t, 1000);
    // 850 pixels for the fitted columns 0 and 2 (content 100 and 300): 450 spare.
    EXPECT_EQ(t.columnWidth(0), 100 + 112);
    EXPECT_EQ(t.columnWidth(2), 300 + 338);
    EXPECT_EQ(t.columnWidth(3), 150);
    // Showing a section makes the header report a resize from 0 to 77, the same signal that a drag
    // sends; the helper has to tell the two apart.
    t.setColumnHidden(1, false);  // back with its own width; showing it is no drag
    EXPECT_EQ(t.columnWidth(1), 77);
    EXPECT_FALSE(autofit_of(t)->user_adjusted);
}

TEST(TableAutoFit, TablesLeftUnchanged) {
    {
        SCOPED_TRACE("no columns");
        SizedTable t(0, {});
        // With no columns there is no content to share by, so the fit has to stop before it works
        // out any proportion.
        show_fitted(t, 500);
        EXPECT_EQ(t.horizontalHeader()->count(), 0);
    }
    {
        SCOPED_TRACE("all hidden or not interactive");
        SizedTable t(2, {100, 100});
        t.setColumnWidth(0, 70);
        t.setColumnHidden(0, true);
        // Column 0 is hidden and column 1 is now fixed, which leaves the fit nothing to size.
        t.horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
        t.setColumnWidth(1, 80);
        t.setWordWrap(false);
        show_fitted(t, 500);
        EXPECT_EQ(t.columnWidth(1), 80);
        EXPECT_FALSE(t.wordWrap());  // the fit never reached its apply step
    }
    {
        SCOPED_TRACE("viewport under 120 pixels");
        SizedTable t(2, {100, 100});
        // Both widths lie under the lower limit of 60, so any fit that did run would change them.
        // 119 is the widest viewport still under the limit of 120.
        t.setColumnWidth(0, 40);
        t.setColumnWidth(1, 45);
        show_fitted(t, 119);
        EXPECT_EQ(widths(t), (std::vector<int>{40, 45}));
    }
}

TEST(TableAutoFit, OnlyWidthChangesOfMoreThanTwoPixelsRefit) {
    SizedTable t(2, {100, 100});
    show_fitted(t, 600);
    EXPECT_EQ(widths(t), (std::vector<int>{300, 300}));
    // A fit from here on would move the columns away from 300 and 300, so the unchanged widths
    // below show that none has run.
    t.content = {100, 300};  // a change of data alone starts no fit
    t.resize(602, 300);
    settle();
    EXPECT_EQ(widths(t), (std::vector<int>{300, 300}));
    t.resize(602, 500);  // height alone
    settle();
    EXPECT_EQ(widths(t), (std::vector<int>{300, 300}));
    // One pixel more than the last size but three more than the 600 of the last fit, so the change
    // is measured from the width last fitted. The 203 spare pixels are shared 1:3: 150.75 and
    // 452.25 become 151 and 452.
    t.resize(603, 500);
    settle();
    EXPECT_EQ(widths(t), (std::vector<int>{151, 452}));
}

TEST(TableAutoFit, UserDragEndsFittingForGood) {
    SizedTable t(2, {100, 200, 300});
    show_fitted(t, 1000);
    ASSERT_EQ(widths(t), (std::vector<int>{167, 333, 500}));
    drag_border(t, 0, 40);
    EXPECT_EQ(t.columnWidth(0), 207);
    EXPECT_TRUE(autofit_of(t)->user_adjusted);
    const std::vector<int> mine = widths(t);

    // Inserting, resizing and showing again are each a start for a fit on an untouched table. The
    // new content would give 480, 160 and 160 at 800 pixels, so a fit that slipped through would
    // be seen.
    t.insertRow(0);
    t.content = {300, 100, 100};
    t.resize(800, 300);
    t.hide();
    t.show();
    settle();
    EXPECT_EQ(widths(t), mine);
    // Calling fit() directly must respect the user's widths too, not just the events that lead to
    // it.
    autofit_of(t)->fit();
    EXPECT_EQ(widths(t), mine);
}

TEST(TableAutoFit, WidthSetByAScreen) {
    {
        SCOPED_TRACE("before the first show: replaced by the fit");
        SizedTable t(2, {100, 200, 300});
        // The helper is attached only later, in show_fitted(), so it never sees this change as a
        // resize by the user.
        t.setColumnWidth(0, 400);
        show_fitted(t, 1000);
        EXPECT_EQ(widths(t), (std::vector<int>{167, 333, 500}));
        EXPECT_FALSE(autofit_of(t)->user_adjusted);
    }
    {
        SCOPED_TRACE("while visible: the screen's width stays");
        SizedTable t(2, {100, 200, 300});
        show_fitted(t, 1000);
        // On a visible, attached table a width set by code counts like a drag: it marks the table
        // as adjusted, and the later change to 700 pixels starts no new fit.
        t.setColumnWidth(0, 400);
        t.resize(700, 300);
        settle();
        EXPECT_EQ(t.columnWidth(0), 400);
        EXPECT_TRUE(autofit_of(t)->user_adjusted);
    }
}

TEST(TableAutoFit, StretchedColumnsResizedByTheHeaderAreNoDrag) {
    SizedTable t(2, {100, 100, 100});
    // The header itself resizes a stretched section whenever the space left for it changes, both
    // on a window resize and when the fit sets the other columns. Taking that for a drag would end
    // fitting at the first show.
    t.horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    show_fitted(t, 600);
    t.content = {100, 300, 100};
    t.resize(700, 300);
    settle();
    EXPECT_FALSE(autofit_of(t)->user_adjusted);
    EXPECT_GT(t.columnWidth(1), t.columnWidth(0));  // still fitted to the new content
}

TEST(TableAutoFit, FloorsAndCellWidgets) {
    {
        SCOPED_TRACE("overflow brings every column to its floor");
        SizedTable t(2, {80, 400, 100});
        t.setCellWidget(0, 2, new FixedHintWidget(150));  // content 158
        show_fitted(t, 200);
        // The floors add up to 275, more than the 200 available, so the columns stop there and the
        // table is wider than its viewport. The column of content 80 is already under 90 and is
        // not cut at all.
        EXPECT_EQ(widths(t), (std::vector<int>{80, 90, 105}));
    }
    {
        SCOPED_TRACE("a cell widget widens its column");
        SizedTable t(2, {100, 100});
        // The table's size hint knows nothing of cell widgets, so the extra width can come only
        // from the fit measuring the widget itself: 150 plus the padding makes 158. A viewport of
        // 258 is then an exact fit and shows the content widths unchanged.
        t.setCellWidget(1, 1, new FixedHintWidget(150));
        show_fitted(t, 258);
        EXPECT_EQ(widths(t), (std::vector<int>{100, 158}));
    }
    {
        SCOPED_TRACE("content widths are kept between 60 and 520");
        SizedTable t(1, {20, 900});
        // 60 + 520 is exactly 580, so no sharing or cutting hides the two limits.
        show_fitted(t, 580);
        EXPECT_EQ(widths(t), (std::vector<int>{60, 520}));
    }
}

TEST(TableAutoFit, FiguresDatesAndVoucherNumbersKeepTheirWidthWhenTextColumnsNarrow) {
    // Short rows, then a 13-digit total after the rows the view measures:
    // the amount column keeps the width of the total, the voucher numbers
    // and dates theirs, the text columns take what is left down to their
    // floor, and the table scrolls sideways.
    struct Case {
        const char* name;
        int rows;
        int viewport;
    };
    const Case cases[] = {{"room to spare", 3, 1200}, {"narrow", 3, 250}, {"total after 400 rows", 400, 250}};
    const double total = 2498100611234.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTableWidget t(c.rows, 5);
        t.setFrameShape(QFrame::NoFrame);
        t.verticalHeader()->hide();
        // Needed for the width check in show_fitted(), since 400 rows would bring up a vertical
        // bar. The horizontal bar keeps its default policy because its range is read below.
        t.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        t.setHorizontalHeaderLabels({"Diễn giải", "Số tiền", "SL", "Số CT", "Ngày"});
        // Stops one row early to leave the last row for the total, which has only its first two
        // cells filled.
        for (int r = 0; r + 1 < c.rows; ++r) {
            t.setItem(r, 0, new QTableWidgetItem(LONG_TEXT));
            t.setItem(r, 1, ui::money_item(1500));
            t.setItem(r, 2, ui::qty_item(2));
            t.setItem(r, 3, new QTableWidgetItem("SDDK-MAU-H01"));
            t.setItem(r, 4, new QTableWidgetItem("05/03/2024"));
        }
        t.setItem(c.rows - 1, 0, new QTableWidgetItem("Cộng"));
        t.setItem(c.rows - 1, 1, ui::money_item(total));
        show_fitted(t, c.viewport);
        // Measured on the same text that the cell shows, so the check holds for whatever font the
        // test machine uses.
        const int figure = t.fontMetrics().horizontalAdvance(numtext::money(total));
        EXPECT_GE(t.columnWidth(1), figure + ui::CONTENT_PADDING);
        EXPECT_GE(t.columnWidth(2), t.horizontalHeader()->sectionSizeHint(2));
        for (const char* whole : {"SDDK-MAU-H01", "05/03/2024"}) {
            const int column = QString(whole).contains('/') ? 4 : 3;
            EXPECT_GE(t.columnWidth(column), t.fontMetrics().horizontalAdvance(whole) + ui::CONTENT_PADDING) << whole;
        }
        if (c.viewport < 1000) {
            EXPECT_EQ(t.columnWidth(0), ui::MIN_WRAP_WIDTH);
            // A maximum above 0 means that the columns together are wider than the viewport.
            EXPECT_GT(t.horizontalScrollBar()->maximum(), 0);
        }
    }
}

TEST(TableAutoFit, WrappedRowsGetTheDefaultHeightBack) {
    {
        SCOPED_TRACE("a wider window");
        SizedTable t(3, {100, 200, 300});
        const int default_height = t.verticalHeader()->defaultSectionSize();
        show_fitted(t, 400);
        ASSERT_GT(t.rowHeight(0), default_height);
        t.resize(1000, 300);
        settle();
        EXPECT_EQ(widths(t), (std::vector<int>{167, 333, 500}));
        for (int r = 0; r < 3; ++r) EXPECT_EQ(t.rowHeight(r), default_height);
    }
    {
        SCOPED_TRACE("more than 1500 rows");
        SizedTable t(3, {100, 200, 300});
        const int default_height = t.verticalHeader()->defaultSectionSize();
        show_fitted(t, 400);
        ASSERT_GT(t.rowHeight(0), default_height);
        // One row over the limit. The limit concerns row heights only: columns are still narrowed,
        // but row 0, wrapped a moment ago, has to be set back to the default.
        t.setRowCount(ui::MAX_ROWS_FOR_WRAP + 1);
        t.setItem(ui::MAX_ROWS_FOR_WRAP, 0, new QTableWidgetItem(LONG_TEXT));
        settle();
        EXPECT_EQ(widths(t), (std::vector<int>{94, 133, 173}));  // still narrowed
        EXPECT_EQ(t.rowHeight(0), default_height);
        EXPECT_EQ(t.rowHeight(ui::MAX_ROWS_FOR_WRAP), default_height);
    }
    {
        SCOPED_TRACE("word wrap switched off by a screen comes back on");
        SizedTable t(1, {100, 100});
        show_fitted(t, 600);
        t.setWordWrap(false);
        // Switching the wrap off starts no fit by itself; the inserted row does, and applying that
        // fit turns the wrap on again.
        t.insertRow(1);
        settle();
        EXPECT_TRUE(t.wordWrap());
    }
}

// The model is set before the view is attached and is declared first, so it outlives the view.
TEST(TableAutoFit, PlainViewFollowsTheModelItHadWhenAttached) {
    QStandardItemModel model(0, 2);
    model.setHorizontalHeaderLabels({"Mã", "Tên"});
    QTableView view;
    view.setModel(&model);
    view.setFrameShape(QFrame::NoFrame);
    view.verticalHeader()->hide();
    show_fitted(view, 600);
    const std::vector<int> before = widths(view);
    model.appendRow({new QStandardItem("KH001"), new QStandardItem(LONG_TEXT + LONG_TEXT)});
    settle();
    EXPECT_GT(view.columnWidth(1), before[1]);
    EXPECT_FALSE(autofit_of(view)->user_adjusted);
}

TEST(TableAutoFit, AttachOnce) {
    QTableWidget t(1, 1);
    ui::attach(&t);
    ui::attach(&t);
    EXPECT_EQ(t.findChildren<ui::TableAutoFit*>().size(), 1);
    EXPECT_TRUE(t.property("_autofit_attached").toBool());

    QTableWidget marked(1, 1);
    // The property alone is the mark: attach() leaves a table that carries it untouched even when
    // no helper exists.
    marked.setProperty("_autofit_attached", true);
    ui::attach(&marked);
    EXPECT_EQ(marked.findChild<ui::TableAutoFit*>(), nullptr);
}

namespace {

// Q_OBJECT gives the class its own meta-object name, so the installation meets a table that is not
// plainly a QTableWidget. The .moc include at the end of the file is needed for it.
class ProgramTable : public QTableWidget {
    Q_OBJECT
public:
    using QTableWidget::QTableWidget;
};

}  // namespace

TEST(TableAutoFit, StartUpInstallationAttachesProgramTablesOnly) {
    // Installed twice on purpose of the count below: every table must still have exactly one
    // helper. Nothing in this test takes the installation back.
    ui::install_global_autofit();
    ui::install_global_autofit();

    QWidget screen;
    auto* layout = new QVBoxLayout(&screen);
    auto* lines = new QTableWidget(0, 3);
    auto* own = new ProgramTable(0, 2);
    auto* view = new QTableView;
    auto* calendar = new QCalendarWidget;
    auto* combo = new QComboBox;
    auto* combo_table = new QTableView;
    combo->setView(combo_table);
    auto* tabs = new QTabWidget;  // program tables inside Qt's own parts
    auto* in_tab = new QTableWidget(0, 2);
    tabs->addTab(in_tab, "Trang");
    auto* scroll = new QScrollArea;
    auto* in_scroll = new QTableWidget(0, 2);
    scroll->setWidget(in_scroll);
    scroll->setWidgetResizable(true);
    for (QWidget* w : std::initializer_list<QWidget*>{lines, own, view, calendar, combo, tabs, scroll})
        layout->addWidget(w);
    lines->setHorizontalHeaderLabels({"Tài khoản", "Số tiền", "Diễn giải"});
    EXPECT_EQ(lines->findChild<ui::TableAutoFit*>(), nullptr);  // nothing before the first show

    screen.resize(800, 900);
    screen.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    settle();
    // Two of these tables sit inside a tab widget and a scroll area, so having a Qt widget among
    // the parents must not be enough to count as one of Qt's internal tables.
    for (QTableView* t : std::initializer_list<QTableView*>{lines, own, view, in_tab, in_scroll}) {
        EXPECT_EQ(t->findChildren<ui::TableAutoFit*>().size(), 1) << t->metaObject()->className();
    }
    auto* calendar_grid = calendar->findChild<QTableView*>();
    ASSERT_TRUE(calendar_grid);
    EXPECT_TRUE(ui::is_qt_internal_table(calendar_grid));
    EXPECT_FALSE(calendar_grid->property("_autofit_attached").toBool());
    EXPECT_EQ(calendar_grid->findChild<ui::TableAutoFit*>(), nullptr);
    // The popup is never opened here, so is_qt_internal_table() is also asked directly.
    EXPECT_TRUE(ui::is_qt_internal_table(combo_table));
    EXPECT_EQ(combo_table->findChild<ui::TableAutoFit*>(), nullptr);

    // The attached table is fitted: its columns fill the viewport.
    int sum = 0;
    for (int c = 0; c < 3; ++c) sum += lines->columnWidth(c);
    // A few pixels of play, because a late width change of up to two pixels starts no new fit.
    EXPECT_GE(sum, lines->viewport()->width() - 3);
    EXPECT_LE(sum, lines->viewport()->width());
}

#include "test_table_autofit.moc"
