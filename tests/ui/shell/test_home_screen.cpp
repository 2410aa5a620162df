/*
 * Exercises the home screen, which pairs a navigation tree with a stack of section widgets. The
 * fixture builds four sections, two of them with pages, and make() hands them to a new screen,
 * whose page stack then owns them. Navigation is driven from three sides: go_to, a click in the
 * tree, and a section turning its own page. After each, tree and stack must agree. Bringing a
 * section on view also refreshes its catalogue combos and emits catalogs_refreshed with that
 * section. TearDown deletes just the sections that no screen took over.
 */
#include "core/app_branding.h"
#include "support.h"
#include "ui/shell/home_screen.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/screen_protocol.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

using testing_support::DbTest;

namespace {

// A section with pages, as the section containers of the program are built.
class PagedSection : public QWidget, public ui::HasSubTabs {
public:
    // Pages are empty widgets, since the tree needs only their titles. Both the tab widget and the
    // pages are freed through their Qt parents.
    explicit PagedSection(const QStringList& pages) {
        sub_tabs = new ui::WrapTabWidget(this);
        for (const QString& page : pages) sub_tabs->addTab(new QWidget, page);
    }
    ui::WrapTabWidget* section_sub_tabs() const override { return sub_tabs; }
    ui::WrapTabWidget* sub_tabs;
};

class HomeScreenTest : public DbTest {
protected:
    // The sections start without a parent, which is how TearDown tells those never handed to a
    // screen.
    void SetUp() override {
        overview = new QWidget;
        cash = new PagedSection({"Phiếu thu", "Phiếu chi", "Giấy báo có"});
        goods = new PagedSection({"Phiếu nhập mua", "Hoá đơn bán hàng"});
        lock = new QWidget;
    }
    // Hands the fixture's own four sections to the screen, so a second call within a test takes
    // them away from the first screen.
    std::unique_ptr<ui::HomeScreen> make(const QString& logo = QString()) {
        return std::make_unique<ui::HomeScreen>(
            std::vector<ui::HomeScreen::NavItem>{{"Tổng quan", overview},
                                                 {"Kế toán tiền mặt, tiền gửi", cash},
                                                 {"Kế toán vật tư, hàng hóa", goods},
                                                 {"Khóa sổ", lock}},
            "PALVERO - BANNER", logo, &conn);
    }
    // An empty string stands for no current item, so a comparison fails instead of crashing.
    static QString current_text(const ui::HomeScreen& h) {
        return h.nav_tree->currentItem() ? h.nav_tree->currentItem()->text(0) : QString();
    }

    void TearDown() override {
        for (QWidget* w :
             {overview.data(), static_cast<QWidget*>(cash.data()), static_cast<QWidget*>(goods.data()), lock.data()})
            if (w && !w->parent()) delete w;  // not handed to a home screen
    }

    // QPointers turn null when a screen deletes its sections, so TearDown neither touches nor
    // deletes them twice.
    QPointer<QWidget> overview;
    QPointer<PagedSection> cash;
    QPointer<PagedSection> goods;
    QPointer<QWidget> lock;
};

TEST_F(HomeScreenTest, TreeListsSectionsAndTheirPagesAndShowsTheFirstSection) {
    auto home = make(app_branding::logo_path());
    ASSERT_EQ(home->nav_tree->topLevelItemCount(), 4);
    QStringList labels, cash_pages;
    for (int i = 0; i < 4; ++i) labels << home->nav_tree->topLevelItem(i)->text(0);
    EXPECT_EQ(labels, (QStringList{"Tổng quan", "Kế toán tiền mặt, tiền gửi", "Kế toán vật tư, hàng hóa", "Khóa sổ"}));
    QTreeWidgetItem* cash_item = home->nav_tree->topLevelItem(1);
    for (int c = 0; c < cash_item->childCount(); ++c) {
        cash_pages << cash_item->child(c)->text(0);
        EXPECT_EQ(cash_item->child(c)->toolTip(0), cash_item->child(c)->text(0));  // the whole title, however cut
    }
    EXPECT_EQ(cash_pages, (QStringList{"Phiếu thu", "Phiếu chi", "Giấy báo có"}));
    EXPECT_EQ(cash_item->toolTip(0), "Kế toán tiền mặt, tiền gửi");
    EXPECT_EQ(home->nav_tree->topLevelItem(0)->childCount(), 0);
    EXPECT_EQ(home->nav_tree->topLevelItem(3)->childCount(), 0);

    EXPECT_EQ(home->nav_widgets, (std::vector<QWidget*>{overview, cash.data(), goods.data(), lock}));
    EXPECT_EQ(overview->parentWidget(), home->page_stack);  // the stack owns the sections
    EXPECT_EQ(home->page_stack->currentWidget(), overview);
    EXPECT_EQ(current_text(*home), "Tổng quan");

    // The tree lists the pages: the sections' own page lists are hidden.
    home->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(home.get()));
    home->go_to("Kế toán tiền mặt, tiền gửi");
    // Checked with the window shown and this section current, because a widget on a hidden page
    // would count as not visible anyway.
    EXPECT_FALSE(cash->sub_tabs->findChild<QListWidget*>()->isVisible());

    EXPECT_EQ(home->banner_label->text(), "PALVERO - BANNER");
    ASSERT_TRUE(home->logo_label);
    // With a font height of 16, say, the logo must be 20 pixels high.
    EXPECT_EQ(home->logo_label->pixmap().height(), home->fontMetrics().height() + 4);  // a line of the title
    // A logo file that does not exist leaves logo_label null. This stays the last line: the
    // temporary screen takes over the same sections and deletes them when the statement ends.
    EXPECT_FALSE(make(tmp.path("khong_co.png"))->logo_label);
}

// With pages in the first section, the start selection is its first page and not the section's own
// entry, and the section is expanded so that the page can be seen.
TEST_F(HomeScreenTest, AFirstSectionWithPagesStartsOnItsFirstPage) {
    QWidget* other = new QWidget;
    ui::HomeScreen home({{"Kế toán tiền mặt, tiền gửi", cash}, {"Khóa sổ", other}});
    EXPECT_EQ(current_text(home), "Phiếu thu");
    EXPECT_EQ(home.page_stack->currentWidget(), cash);
    EXPECT_TRUE(home.nav_tree->topLevelItem(0)->isExpanded());
}

// With no sections there is nothing on view, so a refresh emits no signal and go_to reports
// failure.
TEST_F(HomeScreenTest, AnEmptyListLeavesTreeAndPagesEmpty) {
    ui::HomeScreen home({}, "PALVERO", QString(), &conn);
    EXPECT_EQ(home.nav_tree->topLevelItemCount(), 0);
    EXPECT_EQ(home.page_stack->count(), 0);
    QSignalSpy refreshed(&home, &ui::HomeScreen::catalogs_refreshed);
    home.refresh_current();
    EXPECT_EQ(refreshed.count(), 0);
    EXPECT_FALSE(home.go_to("Tổng quan"));
}

TEST_F(HomeScreenTest, GoToShowsASectionOrOneOfItsPages) {
    auto home = make();
    EXPECT_TRUE(home->go_to("Khóa sổ"));
    EXPECT_EQ(home->page_stack->currentWidget(), lock);

    EXPECT_TRUE(home->go_to("Kế toán vật tư, hàng hóa", QString("Hoá đơn bán hàng")));
    EXPECT_EQ(home->page_stack->currentWidget(), goods);
    EXPECT_EQ(goods->sub_tabs->currentIndex(), 1);
    EXPECT_EQ(current_text(*home), "Hoá đơn bán hàng");
    EXPECT_TRUE(home->nav_tree->topLevelItem(2)->isExpanded());

    EXPECT_TRUE(home->go_to("Kế toán tiền mặt, tiền gửi", QString("Phiếu chi")));
    EXPECT_EQ(cash->sub_tabs->currentIndex(), 1);

    // Nothing changes for a section or a page that is not there.
    const struct {
        // No child means the section itself is asked for.
        QString label;
        std::optional<QString> child;
    } missing[] = {{"Không có", std::nullopt},
                   {"Kế toán tiền mặt, tiền gửi", QString("Không có")},
                   {"Khóa sổ", QString("Phiếu thu")},
                   {"Kế toán vật tư, hàng hóa", QString("Hóa đơn bán hàng")}};  // the accent sits elsewhere
    // The last good go_to left the cash section on its page "Phiếu chi". Each failed call must
    // leave both stack and tree there, even where the section exists and just the page is missing.
    for (const auto& m : missing) {
        EXPECT_FALSE(home->go_to(m.label, m.child)) << m.label.toStdString();
        EXPECT_EQ(home->page_stack->currentWidget(), cash);
        EXPECT_EQ(current_text(*home), "Phiếu chi");
    }
}

TEST_F(HomeScreenTest, RefreshesTheSectionOnViewWhenAskedAndWhenSelected) {
    auto home = make();
    QSignalSpy refreshed(home.get(), &ui::HomeScreen::catalogs_refreshed);
    home->refresh_current();
    ASSERT_EQ(refreshed.count(), 1);
    // takeFirst empties the spy, so the next count starts from zero.
    EXPECT_EQ(refreshed.takeFirst().at(0).value<QWidget*>(), overview);

    // A click in the tree, on a section or on a page, refreshes that section.
    home->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(home.get()));
    // Items under a collapsed parent have no rectangle to click, and one outside the viewport
    // cannot be hit, so the tree is expanded and scrolled first.
    home->nav_tree->expandAll();
    QTreeWidgetItem* page = home->nav_tree->topLevelItem(2)->child(1);
    home->nav_tree->scrollToItem(page);
    QTest::mouseClick(home->nav_tree->viewport(), Qt::LeftButton, {}, home->nav_tree->visualItemRect(page).center());
    EXPECT_EQ(goods->sub_tabs->currentIndex(), 1);
    EXPECT_EQ(home->page_stack->currentWidget(), goods);
    // One click changes both section and page but must refresh once.
    ASSERT_EQ(refreshed.count(), 1);
    EXPECT_EQ(refreshed.takeFirst().at(0).value<QWidget*>(), goods);
    home->refresh_current();
    EXPECT_EQ(refreshed.takeFirst().at(0).value<QWidget*>(), goods);
}

TEST_F(HomeScreenTest, TheRefreshBringsTheCatalogueCombosOfTheSectionOnViewUpToDate) {
    // Both combos carry the same tag but sit in different sections, so a refresh that reached
    // beyond the section on view would fill the second one too.
    auto* on_page = ui::tag_combo(new QComboBox(goods->sub_tabs->widget(1)), "warehouse");
    auto* elsewhere = ui::tag_combo(new QComboBox(lock), "warehouse");
    auto home = make();
    home->go_to("Kế toán vật tư, hàng hóa", QStringLiteral("Hoá đơn bán hàng"));
    EXPECT_EQ(on_page->count(), 3);  // KHO001 to KHO003
    db::exec(conn, "INSERT INTO warehouses (code, name) VALUES ('KHO004', 'Kho bốn')");
    home->refresh_current();
    EXPECT_EQ(on_page->count(), 4);
    EXPECT_EQ(on_page->itemText(3), "KHO004 - Kho bốn");
    EXPECT_EQ(elsewhere->count(), 0);  // not on view
    home->go_to("Khóa sổ");
    // Coming on view is enough to load the combo, including the warehouse added while this section
    // was hidden.
    EXPECT_EQ(elsewhere->count(), 4);
}

TEST_F(HomeScreenTest, ASectionTurningItsOwnPageMovesTheTreeAlong) {
    auto home = make();
    home->go_to("Kế toán tiền mặt, tiền gửi", QString("Phiếu thu"));
    // Turned on the section itself, without go_to: index 2 is "Giấy báo có", and the tree must
    // follow.
    cash->sub_tabs->setCurrentIndex(2);
    EXPECT_EQ(current_text(*home), "Giấy báo có");
    EXPECT_EQ(home->page_stack->currentWidget(), cash);
}

}  // namespace
