#include "ui/shell/home_screen.h"

#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/screen_protocol.h"
#include "ui/widgets/wrap_tab_widget.h"
#include "ui/widgets/wrapped_rows.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ui {
namespace {

constexpr int SECTION_ROLE = Qt::UserRole;   // index of the section in nav_widgets
constexpr int PAGE_ROLE = Qt::UserRole + 1;  // index of the page in the section's sub_tabs (child entries)
// A row of the tree: the font's height and its padding.
constexpr int NAV_ROW_EXTRA_HEIGHT = 18;
// The handle between the tree and the page.
constexpr int NAV_HANDLE_WIDTH = 6;

}  // namespace

HomeScreen::HomeScreen(const std::vector<NavItem>& nav_items, const QString& banner_text, const QString& logo_path,
                       db::Connection* conn, QWidget* parent)
    : QWidget(parent), conn(conn) {
    // Banner: one line, the logo as high as the title's text, then the
    // title; the screens below get the rest of the height.
    auto* banner = new QFrame(this);
    banner->setObjectName(QStringLiteral("bannerTitle"));
    auto* banner_layout = new QHBoxLayout(banner);
    banner_layout->setContentsMargins(0, 0, 0, 0);
    if (!logo_path.isEmpty()) {
        QPixmap logo(logo_path);
        if (!logo.isNull()) {
            logo_label = new QLabel(banner);
            logo_label->setPixmap(logo.scaledToHeight(fontMetrics().height() + 4, Qt::SmoothTransformation));
            banner_layout->addWidget(logo_label);
        }
    }
    banner_label = new QLabel(banner_text, banner);
    banner_label->setAlignment(Qt::AlignCenter);
    banner_layout->addWidget(banner_label, 1);

    // Navigation tree and pages.
    auto* nav_header = new QLabel(QStringLiteral("PHẦN HÀNH"), this);
    nav_header->setObjectName(QStringLiteral("sidebarHeader"));
    nav_tree = new QTreeWidget(this);
    nav_tree->setObjectName(QStringLiteral("sidebarNav"));
    nav_tree->setHeaderHidden(true);
    nav_tree->setColumnCount(1);
    // Its one column is as wide as the tree, so a long name wraps in view.
    nav_tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    nav_tree->header()->setSectionResizeMode(QHeaderView::Stretch);
    page_stack = new QStackedWidget(this);

    for (int i = 0; i < static_cast<int>(nav_items.size()); ++i) {
        const auto& [label, widget] = nav_items[static_cast<size_t>(i)];
        nav_widgets.push_back(widget);
        page_stack->addWidget(widget);
        auto* item = new QTreeWidgetItem(nav_tree, QStringList{label});
        item->setToolTip(0, label);  // the whole title where the tree cuts it
        item->setData(0, SECTION_ROLE, i);
        if (WrapTabWidget* tabs = sub_tabs_of(widget)) {
            tabs->tabBar()->setVisible(false);  // the tree lists the pages instead
            // Its pages take the whole page area: the tree frames them.
            if (widget->layout()) widget->layout()->setContentsMargins(0, 0, 0, 0);
            for (int p = 0; p < tabs->count(); ++p) {
                auto* child = new QTreeWidgetItem(item, QStringList{tabs->tabText(p)});
                child->setToolTip(0, tabs->tabText(p));
                child->setData(0, SECTION_ROLE, i);
                child->setData(0, PAGE_ROLE, p);
            }
            // A section shown that turns its own page keeps the tree in step;
            // one not shown leaves the tree on what is shown.
            connect(tabs, &WrapTabWidget::currentChanged, this, [this, item, widget = widget](int page) {
                QTreeWidgetItem* child = item->child(page);
                if (!child || nav_tree->currentItem() == child || page_stack->currentWidget() != widget) return;
                const QSignalBlocker block(nav_tree);
                nav_tree->setCurrentItem(child);
            });
        }
    }
    // A long page name wraps onto more lines of its row, at every font size.
    keep_rows_wrapped(nav_tree, NAV_ROW_EXTRA_HEIGHT);
    connect(nav_tree, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) { _on_item_changed(current); });
    // A click on a section's label shows its pages, as its arrow does.
    connect(nav_tree, &QTreeWidget::itemClicked, this, [](QTreeWidgetItem* item) {
        if (item->childCount() > 0) item->setExpanded(true);
    });

    auto* nav_panel = new QWidget(this);
    // As wide as it opens, or folded away: a narrower tree would cut its names.
    nav_panel->setMinimumWidth(NAV_WIDTH);
    auto* nav_layout = new QVBoxLayout(nav_panel);
    nav_layout->setContentsMargins(0, 0, 0, 0);
    nav_layout->setSpacing(0);
    nav_layout->addWidget(nav_header);
    nav_layout->addWidget(nav_tree, 1);

    // The page takes what the window gains or loses; the tree keeps its width.
    nav_splitter = new QSplitter(Qt::Horizontal, this);
    nav_splitter->setChildrenCollapsible(false);
    nav_splitter->addWidget(nav_panel);
    nav_splitter->addWidget(page_stack);
    nav_splitter->setCollapsible(0, true);
    nav_splitter->setStretchFactor(0, 0);
    nav_splitter->setStretchFactor(1, 1);
    nav_splitter->setObjectName(QStringLiteral("navSplitter"));
    nav_splitter->setHandleWidth(NAV_HANDLE_WIDTH);
    nav_splitter->handle(1)->setToolTip(
        QStringLiteral("Kéo sang trái để thu gọn danh mục phần hành, kéo sang phải để mở lại."));
    // NAV_WIDTH for the tree once the splitter has its width (showEvent).

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    layout->addWidget(banner);
    layout->addWidget(nav_splitter, 1);

    // The first section is on view, on its first page when it has pages.
    if (QTreeWidgetItem* first = nav_tree->topLevelItem(0)) {
        if (first->childCount() > 0) {
            first->setExpanded(true);
            nav_tree->setCurrentItem(first->child(0));
        } else {
            nav_tree->setCurrentItem(first);
        }
    }
}

void HomeScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (nav_sized_ || nav_splitter->width() <= NAV_WIDTH) return;
    nav_sized_ = true;
    nav_splitter->setSizes({NAV_WIDTH, nav_splitter->width() - NAV_WIDTH - nav_splitter->handleWidth()});
}

bool HomeScreen::go_to(const QString& label, const std::optional<QString>& child_label) {
    for (int i = 0; i < nav_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = nav_tree->topLevelItem(i);
        if (item->text(0) != label) continue;
        if (!child_label) {
            nav_tree->setCurrentItem(item);
            return true;
        }
        for (int c = 0; c < item->childCount(); ++c) {
            if (item->child(c)->text(0) != *child_label) continue;
            item->setExpanded(true);
            nav_tree->setCurrentItem(item->child(c));
            return true;
        }
        return false;  // the first section of that label has no such page
    }
    return false;
}

void HomeScreen::refresh_current() {
    const int index = page_stack->currentIndex();
    if (index < 0 || index >= static_cast<int>(nav_widgets.size())) return;
    _refresh(nav_widgets[static_cast<size_t>(index)]);
}

void HomeScreen::show_section_of(const QWidget* widget) {
    for (int i = 0; i < nav_tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = nav_tree->topLevelItem(i);
        const QWidget* section = nav_widgets.at(static_cast<size_t>(item->data(0, SECTION_ROLE).toInt()));
        if (section != widget && !section->isAncestorOf(widget)) continue;
        QTreeWidgetItem* shown = item;
        if (const WrapTabWidget* tabs = sub_tabs_of(const_cast<QWidget*>(section))) {
            for (int c = 0; c < item->childCount(); ++c) {
                const QWidget* page = tabs->widget(item->child(c)->data(0, PAGE_ROLE).toInt());
                if (page && (page == widget || page->isAncestorOf(widget))) shown = item->child(c);
            }
        }
        if (shown != item) item->setExpanded(true);
        // The tree and the page shown agree, whatever turned the page before.
        if (nav_tree->currentItem() == shown)
            _on_item_changed(shown);
        else
            nav_tree->setCurrentItem(shown);
        return;
    }
}

void HomeScreen::_on_item_changed(QTreeWidgetItem* current) {
    if (!current) return;
    const int index = current->data(0, SECTION_ROLE).toInt();
    QWidget* section = nav_widgets.at(static_cast<size_t>(index));
    page_stack->setCurrentWidget(section);
    const QVariant page = current->data(0, PAGE_ROLE);
    if (page.isValid()) {
        if (WrapTabWidget* tabs = sub_tabs_of(section)) tabs->setCurrentIndex(page.toInt());
    }
    _refresh(section);
}

void HomeScreen::_refresh(QWidget* section) {
    // A failing catalogue read is told and the navigation goes on.
    if (conn) guard(this, QStringLiteral("Lỗi"), [&] { refresh_all_catalogs(section, *conn); });
    emit catalogs_refreshed(section);
}

}  // namespace ui
