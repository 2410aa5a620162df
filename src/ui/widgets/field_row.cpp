#include "ui/widgets/field_row.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace ui {

namespace {

// An item of a flowed row: a widget or a nested layout, its stretch factor.
struct Part {
    QLayoutItem* item;
    int stretch;
    bool label;   // starts a piece: a label, a check box, a radio button
    bool button;  // joins the piece before it: a push button
};

// The items of `row` but its spacing and stretches, grouped into pieces.
std::vector<std::vector<Part>> pieces_of(const QHBoxLayout& row) {
    std::vector<std::vector<Part>> pieces;
    bool piece_has_field = false;
    for (int i = 0; i < row.count(); ++i) {
        QLayoutItem* item = row.itemAt(i);
        if (item->spacerItem() || item->isEmpty()) continue;
        const QWidget* w = item->widget();
        const bool label = w && (qobject_cast<const QLabel*>(w) || qobject_cast<const QCheckBox*>(w) ||
                                 qobject_cast<const QRadioButton*>(w));
        const bool button = !label && w && qobject_cast<const QAbstractButton*>(w);
        // A button goes with the field before it ("+ NCC mới..."), not with
        // another button.
        const bool after_field = !pieces.empty() && !pieces.back().back().label && !pieces.back().back().button;
        if (pieces.empty() || label || (piece_has_field && !(button && after_field))) {
            pieces.emplace_back();
            piece_has_field = false;
        }
        pieces.back().push_back({item, row.stretch(i), label, button});
        piece_has_field = piece_has_field || !label;
    }
    return pieces;
}

int hint_width(const std::vector<Part>& piece, int gap) {
    int width = 0;
    for (const Part& part : piece) width += part.item->sizeHint().width();
    return width + gap * static_cast<int>(piece.size() - 1);
}

int min_width(const std::vector<Part>& piece, int gap) {
    int width = 0;
    for (const Part& part : piece) width += part.item->minimumSize().width();
    return width + gap * static_cast<int>(piece.size() - 1);
}

// The widths of `parts` on a row `width` wide: each its size hint within
// its minimum and maximum, the room left to the stretching ones (by their
// stretch factors, else those that expand), a lack taken from those above
// their minimum.
std::vector<int> widths_on(const std::vector<Part>& parts, int width, int gap) {
    std::vector<int> widths;
    int used = gap * static_cast<int>(parts.size() - 1);
    for (const Part& part : parts) {
        const int w = std::clamp(part.item->sizeHint().width(), part.item->minimumSize().width(),
                                 part.item->maximumSize().width());
        widths.push_back(w);
        used += w;
    }
    bool any_stretch = false;
    for (const Part& part : parts) any_stretch = any_stretch || part.stretch > 0;
    const auto weight = [&](const Part& part) {
        if (any_stretch) return part.stretch;
        return part.item->expandingDirections() & Qt::Horizontal ? 1 : 0;
    };
    // A few rounds, as maximums and minimums stop some of them.
    for (int round = 0; round < 4 && used != width; ++round) {
        const bool grow = used < width;
        int weights = 0;
        for (size_t i = 0; i < parts.size(); ++i) {
            const int room = grow ? parts[i].item->maximumSize().width() - widths[i]
                                  : widths[i] - parts[i].item->minimumSize().width();
            if (room > 0) weights += grow ? weight(parts[i]) : 1;
        }
        if (weights == 0) break;
        const int share = width - used;
        for (size_t i = 0; i < parts.size(); ++i) {
            const int room = grow ? parts[i].item->maximumSize().width() - widths[i]
                                  : widths[i] - parts[i].item->minimumSize().width();
            const int w = grow ? weight(parts[i]) : 1;
            if (room <= 0 || w == 0) continue;
            const int step = grow ? std::min(room, share * w / weights) : -std::min(room, -share * w / weights);
            widths[i] += step;
            used += step;
        }
    }
    return widths;
}

int height_at(const Part& part, int width) {
    return part.item->hasHeightForWidth() ? part.item->heightForWidth(width) : part.item->sizeHint().height();
}

}  // namespace

bool FieldRow::_flows(int width) const { return width < QHBoxLayout::minimumSize().width(); }

QSize FieldRow::minimumSize() const {
    // The widest piece, on a row of its own.
    int widest = 0;
    for (const auto& piece : pieces_of(*this)) widest = std::max(widest, min_width(piece, spacing()));
    const QMargins m = contentsMargins();
    const QSize one_row = QHBoxLayout::minimumSize();
    return {std::min(one_row.width(), widest + m.left() + m.right()), one_row.height()};
}

bool FieldRow::hasHeightForWidth() const { return true; }

int FieldRow::heightForWidth(int width) const {
    if (!_flows(width))
        return QHBoxLayout::hasHeightForWidth() ? QHBoxLayout::heightForWidth(width) : QHBoxLayout::sizeHint().height();
    return _flow(QRect(0, 0, width, 0), false);
}

int FieldRow::minimumHeightForWidth(int width) const {
    if (!_flows(width))
        return QHBoxLayout::hasHeightForWidth() ? QHBoxLayout::minimumHeightForWidth(width)
                                                : QHBoxLayout::minimumSize().height();
    return _flow(QRect(0, 0, width, 0), false);
}

void FieldRow::setGeometry(const QRect& rect) {
    if (!_flows(rect.width())) {
        QHBoxLayout::setGeometry(rect);
        return;
    }
    QLayout::setGeometry(rect);
    _flow(rect, true);
}

int FieldRow::_flow(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const int gap = spacing() >= 0 ? spacing() : 6;
    const auto pieces = pieces_of(*this);
    int y = area.y();
    bool first_row = true;
    for (size_t i = 0; i < pieces.size();) {
        // The pieces that fit one row at the widths they ask for.
        std::vector<Part> row = pieces[i];
        int row_width = hint_width(pieces[i], gap);
        for (++i; i < pieces.size() && row_width + gap + hint_width(pieces[i], gap) <= area.width(); ++i) {
            row_width += gap + hint_width(pieces[i], gap);
            row.insert(row.end(), pieces[i].begin(), pieces[i].end());
        }
        const std::vector<int> widths = widths_on(row, area.width(), gap);
        int height = 0;
        for (size_t p = 0; p < row.size(); ++p) height = std::max(height, height_at(row[p], widths[p]));
        if (!first_row) y += gap;
        first_row = false;
        if (apply) {
            int x = area.x();
            for (size_t p = 0; p < row.size(); ++p) {
                const int h = std::min(height, height_at(row[p], widths[p]));
                row[p].item->setGeometry(QRect(x, y + (height - h) / 2, widths[p], h));
                x += widths[p] + gap;
            }
        }
        y += height;
    }
    return y - area.y() + m.top() + m.bottom();
}

}  // namespace ui
