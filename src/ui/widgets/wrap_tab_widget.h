#pragma once
// The page container of section containers and report hubs: the page labels
// as a vertical list on the left (styled like the home screen's navigation,
// object name "sidebarNav"), the chosen page on the right. The list is as
// wide as its longest title needs on one line, up to 240 pixels, so that a
// host of short titles leaves the rest to its pages. A row is the
// font's height plus 18 pixels high, and higher where a long title wraps
// onto more lines, at whatever font size (ui::keep_rows_wrapped); its
// tooltip is the title. It offers the part
// of the tab-widget interface the screens use, under the same names.
//
// Each page stands in a scroll area of its own: a page that needs more room
// than the window leaves it scrolls, the list of pages staying in view, so
// that no page makes its window larger than a small screen. widget(i) is the
// page itself.
//
// The list is the one place where the current page changes: every way of
// choosing a page ends in a change of the list's current row, and only that
// change switches the page and emits currentChanged, so choosing the page
// already shown emits nothing.

#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

class QListWidget;
class QStackedWidget;

namespace ui {

class WrapTabWidget : public QWidget {
    Q_OBJECT
public:
    // What tabBar() gives: shows or hides the page list, nothing else.
    class TabBarProxy {
    public:
        explicit TabBarProxy(QListWidget* list_widget) : _list_widget(list_widget) {}
        void setVisible(bool visible);

    private:
        QListWidget* _list_widget;  // owned by the WrapTabWidget
    };

    explicit WrapTabWidget(QWidget* parent = nullptr);

    // Appends a page; the first page becomes current. Returns its index.
    int addTab(QWidget* widget, const QString& label);
    int count() const;
    // -1 while there is no page.
    int currentIndex() const;
    // Indexes outside 0..count()-1 are ignored.
    void setCurrentIndex(int index);
    // A widget that is not a page is ignored.
    void setCurrentWidget(QWidget* widget);
    // No widget / the empty text outside 0..count()-1.
    QWidget* widget(int index) const;
    QString tabText(int index) const;
    // Always the same object.
    TabBarProxy* tabBar() { return &_tab_bar_proxy; }

signals:
    void currentChanged(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void _on_row_changed(int index);

private:
    // The list as wide as its longest title needs on one line, at most 240
    // pixels: measured again with every page and every change of its font
    // or style.
    void _fit_list_width();

    QListWidget* _list;
    QStackedWidget* _stack;  // the scroll area of each page
    QList<QWidget*> _pages;
    QStringList _labels;
    TabBarProxy _tab_bar_proxy;
};

}  // namespace ui
