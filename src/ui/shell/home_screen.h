#pragma once
// The home screen, the main window's central widget: a banner (logo and
// title), a navigation tree headed "PHẦN HÀNH" with one entry per sidebar
// section and one child entry per page of a section that has sub-tabs, and
// the page of the chosen section. The tree and the page share the width
// through a splitter: the user may fold the tree away (and back) to give a
// voucher's lines more room.

#include "core/db.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QLabel;
class QSplitter;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace ui {

class HomeScreen : public QWidget {
    Q_OBJECT
public:
    // A sidebar section: its label and its screen.
    using NavItem = std::pair<QString, QWidget*>;

    // The widgets of `nav_items` become children of the page stack. A logo
    // that does not load is left out.
    explicit HomeScreen(const std::vector<NavItem>& nav_items, const QString& banner_text = QString(),
                        const QString& logo_path = QString(), db::Connection* conn = nullptr,
                        QWidget* parent = nullptr);

    // Shows the section labelled `label` and, when `child_label` is given, its
    // page of that text. False, and nothing changes, when there is no such
    // section or page.
    bool go_to(const QString& label, const std::optional<QString>& child_label = std::nullopt);

    // Brings the catalogue lists of the section on view up to date.
    void refresh_current();
    // Shows the section and page holding `widget`, as a click on its entry
    // in the navigation tree does; nothing when no section holds it.
    void show_section_of(const QWidget* widget);

    std::vector<QWidget*> nav_widgets;
    db::Connection* conn;

    QLabel* logo_label = nullptr;  // none when the logo did not load
    QLabel* banner_label = nullptr;
    QTreeWidget* nav_tree = nullptr;
    QStackedWidget* page_stack = nullptr;
    // The tree's panel (first, foldable) and the page stack (second).
    QSplitter* nav_splitter = nullptr;

    // The width of the tree's panel, unless folded away.
    static constexpr int NAV_WIDTH = 250;

signals:
    // After the catalogue lists of `section` were brought up to date.
    void catalogs_refreshed(QWidget* section);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool nav_sized_ = false;
    void _on_item_changed(QTreeWidgetItem* current);
    void _refresh(QWidget* section);
};

}  // namespace ui
