/*
 * Breaks a list of layout items into rows with one routine, _place(), that both measures and
 * moves. heightForWidth() runs it without moving anything, and setGeometry() runs it again to set
 * the positions, so both break rows by the same rule. Empty items, such as hidden widgets, take
 * neither room nor a gap.
 */
#include "ui/widgets/flow_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

#include <algorithm>

namespace ui {

FlowLayout::FlowLayout(QWidget* parent, int spacing) : QLayout(parent) { setSpacing(spacing); }

// The layout owns its items; takeAt(0) gives nullptr once the list is empty, which ends the loop.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { _items.append(item); }

int FlowLayout::count() const { return static_cast<int>(_items.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < _items.size() ? _items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return _place(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : _items) {
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    }
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
    // All on one row.
    int width = 0, height = 0, shown = 0;
    for (const QLayoutItem* item : _items) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++shown;
    }
    const QMargins m = contentsMargins();
    // Gaps stand only between shown items: three of 50 with spacing 6 take 150 + 12 = 162 before
    // margins. With none shown, std::max keeps the gaps at 0.
    return {width + std::max(shown - 1, 0) * spacing() + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    _place(rect, true);
}

int FlowLayout::_place(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = spacing();
    // Rows of items, each placed once its row is complete, so that the
    // items of a row are centred in its height.
    QList<QLayoutItem*> row;
    int y = area.y(), row_width = 0, row_height = 0;
    auto flush = [&] {
        if (apply) {
            int x = area.x();
            for (QLayoutItem* item : row) {
                QSize size = item->sizeHint();
                // An item wider than the area shrinks to it, but not below its minimum: hint 300
                // and minimum 120 give 200 in an area of 200, and 120 in one of 100.
                size.setWidth(std::max(item->minimumSize().width(), std::min(size.width(), area.width())));
                item->setGeometry(QRect(QPoint(x, y + (row_height - size.height()) / 2), size));
                x += size.width() + gap;
            }
        }
        if (!row.isEmpty()) y += row_height + gap;
        row.clear();
        row_width = row_height = 0;
    };
    for (QLayoutItem* item : _items) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // With width 200 and gap 6, hints 90 and 90 fill 186; a further 50 would make 242, so it
        // starts a new row. An item too wide for any row still gets one, since an empty row is
        // never flushed here.
        if (!row.isEmpty() && row_width + gap + hint.width() > area.width()) flush();
        row_width += (row.isEmpty() ? 0 : gap) + hint.width();
        row_height = std::max(row_height, hint.height());
        row.append(item);
    }
    flush();
    // Each flush leaves a gap below its row, so the last one comes off: rows of 20 and 30 with gap
    // 6 move y by 62 and use 56.
    const int used = y == area.y() ? 0 : y - gap - area.y();
    const QMargins m = contentsMargins();
    return used + m.top() + m.bottom();
}

QWidget* labelled(const QString& text, QWidget* field) {
    auto* piece = new QWidget;
    auto* layout = new QHBoxLayout(piece);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(text));
    layout->addWidget(field);
    return piece;
}

}  // namespace ui
