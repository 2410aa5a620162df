#include "ui/widgets/wrapped_rows.h"

#include <QEvent>
#include <QFontMetrics>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace ui {

namespace {

// The size of a row measured for where its text goes: any will do, the
// style's box around the text does not depend on it.
constexpr int PROBE_HEIGHT = 200;
constexpr int PROBE_WIDTH = 400;

// Where the style draws the text of a row of `view` that begins at `x` and
// ends at the viewport's edge: the row's content (inside the style sheet's
// margin, border and padding), and within it the width the text is wrapped
// to (less the style's own margins beside the text). Measured as the style
// lays a row out for painting; an option whose decoration shows as selected
// gets the whole content as its text's box, whatever its text.
struct TextBox {
    QRect content;
    int line_width = 0;
};

TextBox text_box(const QAbstractItemView* view, const QFont& font, int x, int row_width) {
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = font;
    option.fontMetrics = QFontMetrics(font);
    option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::WrapText;
    option.showDecorationSelected = true;
    option.rect = QRect(x, 0, std::max(row_width, 1), PROBE_HEIGHT);
    TextBox box;
    box.content = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, &option, view) + 1;
    box.line_width = std::max(box.content.width() - 2 * margin, 1);
    return box;
}

// The bold font of `view`: every entry is bold or as wide as bold at most.
QFont bold_font(const QAbstractItemView* view) {
    QFont font = view->font();
    font.setBold(true);
    return font;
}

class WrappedRows : public QObject {
public:
    // `each_row` calls its argument with every row's text, the x at which the
    // row begins and a setter of its height.
    using Setter = std::function<void(int height)>;
    using Visit = std::function<void(const std::function<void(const QString&, int, const Setter&)>&)>;

    WrappedRows(QAbstractItemView* view, int min_extra, Visit each_row)
        : QObject(view), _view(view), _min_extra(min_extra), _each_row(std::move(each_row)) {
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((watched == _view && (type == QEvent::FontChange || type == QEvent::StyleChange || type == QEvent::Polish ||
                                  type == QEvent::Show)) ||
            (watched == _view->viewport() && type == QEvent::Resize))
            update();
        return false;
    }

    void update() {
        if (_updating) return;
        _updating = true;
        const QFont font = bold_font(_view);
        const QFontMetrics metrics(font);
        const int viewport_width = _view->viewport()->width();
        _each_row([&](const QString& text, int x, const Setter& set_height) {
            const TextBox box = text_box(_view, font, x, viewport_width - x);
            // The text laid out as the style lays it out to paint it: lines
            // of the box's width, one under the other; the style shortens
            // the last line it shows when the next does not fit the row.
            int lines = 0;
            qreal text_height = 0;
            QTextLayout layout(text, font);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(box.line_width);
                text_height += line.height();
                ++lines;
            }
            layout.endLayout();
            lines = std::max(lines, 1);
            // The row: its text and the style's box around it, and at least
            // the caller's padding around the font's lines.
            const int around = PROBE_HEIGHT - box.content.height();
            const int whole = around + static_cast<int>(std::ceil(text_height));
            set_height(std::max(metrics.height() + _min_extra + (lines - 1) * metrics.lineSpacing(), whole));
        });
        _updating = false;
    }

private:
    QAbstractItemView* _view;
    int _min_extra;
    Visit _each_row;
    bool _updating = false;
};

}  // namespace

int one_line_row_width(const QAbstractItemView* view, const QString& text) {
    const QFont font = bold_font(view);
    const TextBox box = text_box(view, font, 0, PROBE_WIDTH);
    // The text's width on one line as the style lays it out, which may be a
    // pixel more than the font's advance of it.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) line.setLineWidth(std::numeric_limits<int>::max() / 2);
    layout.endLayout();
    const qreal width = line.isValid() ? line.naturalTextWidth() : 0;
    return PROBE_WIDTH - box.line_width + static_cast<int>(std::ceil(width));
}

void keep_rows_wrapped(QListWidget* list, int min_extra) {
    list->setWordWrap(true);
    auto* rows = new WrappedRows(list, min_extra, [list](const auto& visit) {
        for (int r = 0; r < list->count(); ++r) {
            QListWidgetItem* item = list->item(r);
            visit(item->text(), 0, [item](int height) {
                if (item->sizeHint().height() != height) item->setSizeHint(QSize(0, height));
            });
        }
    });
    // Rows added later are measured with the others.
    QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, rows, [rows] { rows->update(); });
    rows->update();
}

void keep_rows_wrapped(QTreeWidget* tree, int min_extra) {
    tree->setWordWrap(true);
    auto* rows = new WrappedRows(tree, min_extra, [tree](const auto& visit) {
        const int root = tree->rootIsDecorated() ? tree->indentation() : 0;
        std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
            visit(item->text(0), root + depth * tree->indentation(), [item](int height) {
                if (item->sizeHint(0).height() != height) item->setSizeHint(0, QSize(0, height));
            });
            for (int c = 0; c < item->childCount(); ++c) walk(item->child(c), depth + 1);
        };
        for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i), 0);
    });
    QObject::connect(tree->model(), &QAbstractItemModel::rowsInserted, rows, [rows] { rows->update(); });
    rows->update();
}

}  // namespace ui
