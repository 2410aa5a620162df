/*
 * Pairs a list of titles with a stack of pages and keeps them in step by index: addTab appends to
 * the stack, the list, _pages and _labels together, so one number means the same page in each of
 * them. A choice travels one way, from the setters or a click to the list's current row, then
 * through currentRowChanged to _on_row_changed, which turns the stack. Width is handled apart from
 * that, measured from _labels after each addition and each font or style event.
 */
#include "ui/widgets/wrap_tab_widget.h"

#include "ui/widgets/wrapped_rows.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QListWidget>
#include <QScrollArea>
#include <QStackedWidget>

#include <algorithm>

namespace ui {

namespace {
// The widest the page list gets; longer titles wrap.
constexpr int MAX_LIST_WIDTH = 240;
// Passed on as the least padding: a bold font 20 pixels high gives rows of at least 38.
constexpr int ROW_EXTRA_HEIGHT = 18;

QListWidget* make_list(QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QStringLiteral("sidebarNav"));
    list->setFixedWidth(MAX_LIST_WIDTH);
    // A long title wraps onto more lines of its row, never cut, at every
    // font size.
    keep_rows_wrapped(list, ROW_EXTRA_HEIGHT);
    return list;
}
}  // namespace

void WrapTabWidget::TabBarProxy::setVisible(bool visible) { _list_widget->setVisible(visible); }

// _tab_bar_proxy copies the pointer in _list, so _list must stay declared before it in the class.
WrapTabWidget::WrapTabWidget(QWidget* parent)
    : QWidget(parent), _list(make_list(this)), _stack(new QStackedWidget(this)), _tab_bar_proxy(_list) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(_list);
    layout->addWidget(_stack, 1);
    connect(_list, &QListWidget::currentRowChanged, this, &WrapTabWidget::_on_row_changed);
    _list->installEventFilter(this);
}

bool WrapTabWidget::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched == _list && (type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::Polish))
        _fit_list_width();
    return QWidget::eventFilter(watched, event);
}

void WrapTabWidget::_fit_list_width() {
    if (_labels.isEmpty()) return;
    int needed = 0;
    // A longest title needing 150 pixels with a frame of 1 gives 152; one needing 300 is held at
    // 240 and wraps.
    for (const QString& label : _labels) needed = std::max(needed, one_line_row_width(_list, label));
    _list->setFixedWidth(std::min(MAX_LIST_WIDTH, needed + 2 * _list->frameWidth()));
}

int WrapTabWidget::addTab(QWidget* widget, const QString& label) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(widget);
    const int index = _stack->addWidget(scroll);
    // The stack holds the scroll areas, so the page itself is kept here for widget() and
    // setCurrentWidget().
    _pages.append(widget);
    auto* row = new QListWidgetItem(label);
    row->setToolTip(label);
    _list->addItem(row);
    _labels.append(label);
    _fit_list_width();
    // Comes last because the slot runs at once: whoever hears currentChanged(0) already finds the
    // page and its title.
    if (index == 0) _list->setCurrentRow(0);
    return index;
}

int WrapTabWidget::count() const { return _stack->count(); }

int WrapTabWidget::currentIndex() const { return _stack->currentIndex(); }

void WrapTabWidget::setCurrentIndex(int index) {
    if (index >= 0 && index < count()) _list->setCurrentRow(index);
}

void WrapTabWidget::setCurrentWidget(QWidget* widget) {
    const int index = widget ? static_cast<int>(_pages.indexOf(widget)) : -1;
    if (index >= 0) setCurrentIndex(index);
}

QWidget* WrapTabWidget::widget(int index) const { return _pages.value(index); }

QString WrapTabWidget::tabText(int index) const {
    return (index >= 0 && index < _labels.size()) ? _labels.at(index) : QString();
}

void WrapTabWidget::_on_row_changed(int index) {
    // The list reports -1 when no row is current; the stack then keeps its page and nothing is
    // emitted.
    if (index < 0) return;
    _stack->setCurrentIndex(index);
    emit currentChanged(index);
}

}  // namespace ui
