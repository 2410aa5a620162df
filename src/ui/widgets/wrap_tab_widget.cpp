#include "ui/widgets/wrap_tab_widget.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QListWidget>
#include <QStackedWidget>

#include <algorithm>

namespace ui {

namespace {
constexpr int LIST_WIDTH = 240;
constexpr int ROW_EXTRA_HEIGHT = 18;
// What the row's text may not use of the list's width: the list's border,
// the row's padding and a vertical scroll bar.
constexpr int ROW_TEXT_MARGIN = 2 + 2 * 10 + 16;

QListWidget* make_list(QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(QStringLiteral("sidebarNav"));
    list->setFixedWidth(LIST_WIDTH);
    list->setWordWrap(true);
    return list;
}

// The number of lines `label` takes in a row of the list (rows are bold).
int line_count(const QListWidget* list, const QString& label) {
    QFont bold = list->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const QRect box = metrics.boundingRect(QRect(0, 0, LIST_WIDTH - ROW_TEXT_MARGIN, 1 << 20), Qt::TextWordWrap, label);
    return std::max(1, (box.height() + metrics.height() - 1) / metrics.height());
}
}  // namespace

void WrapTabWidget::TabBarProxy::setVisible(bool visible) { _list_widget->setVisible(visible); }

WrapTabWidget::WrapTabWidget(QWidget* parent)
    : QWidget(parent),
      _list(make_list(this)),
      _row_size(0, _list->fontMetrics().height() + ROW_EXTRA_HEIGHT),
      _stack(new QStackedWidget(this)),
      _tab_bar_proxy(_list) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(_list);
    layout->addWidget(_stack, 1);
    connect(_list, &QListWidget::currentRowChanged, this, &WrapTabWidget::_on_row_changed);
}

int WrapTabWidget::addTab(QWidget* widget, const QString& label) {
    const int index = _stack->addWidget(widget);
    auto* row = new QListWidgetItem(label);
    // A long title wraps onto more lines of the row, never cut.
    const int lines = line_count(_list, label);
    row->setSizeHint(QSize(_row_size.width(), _row_size.height() + (lines - 1) * _list->fontMetrics().height()));
    row->setToolTip(label);
    _list->addItem(row);
    _labels.append(label);
    if (index == 0) _list->setCurrentRow(0);
    return index;
}

int WrapTabWidget::count() const { return _stack->count(); }

int WrapTabWidget::currentIndex() const { return _stack->currentIndex(); }

void WrapTabWidget::setCurrentIndex(int index) {
    if (index >= 0 && index < count()) _list->setCurrentRow(index);
}

void WrapTabWidget::setCurrentWidget(QWidget* widget) {
    const int index = widget ? _stack->indexOf(widget) : -1;
    if (index >= 0) setCurrentIndex(index);
}

QWidget* WrapTabWidget::widget(int index) const { return _stack->widget(index); }

QString WrapTabWidget::tabText(int index) const {
    return (index >= 0 && index < _labels.size()) ? _labels.at(index) : QString();
}

void WrapTabWidget::_on_row_changed(int index) {
    if (index < 0) return;
    _stack->setCurrentIndex(index);
    emit currentChanged(index);
}

}  // namespace ui
