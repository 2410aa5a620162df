#include "ui/widgets/wrapped_rows.h"

#include <QEvent>
#include <QFontMetrics>
#include <QListWidget>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTextLayout>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

namespace ui {

namespace {

// The height of the row measured for where its text goes: any will do, the
// style's margins around the text do not depend on it.
constexpr int PROBE_HEIGHT = 200;
// Room a row of several lines keeps above its padding for the style sheet's
// margin and border and the style's own margins around the text.
constexpr int ITEM_BOX_AIR = 8;
// Words of a text that fills any row.
constexpr int FILLING_WORDS = 400;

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
        QFont font = _view->font();
        font.setBold(true);
        const QFontMetrics metrics(font);
        const int viewport_width = _view->viewport()->width();
        _each_row([&](const QString& text, int x, const Setter& set_height) {
            // Where the style draws the text of a row of this width.
            QStyleOptionViewItem option;
            option.initFrom(_view);
            option.font = font;
            // The width the style gives the text of this row: that of a text
            // long enough to fill it.
            option.text = QStringLiteral("x ").repeated(FILLING_WORDS);
            option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::WrapText;
            option.rect = QRect(x, 0, std::max(viewport_width - x, 1), PROBE_HEIGHT);
            const QRect box = _view->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, _view);
            int lines = 0;
            QTextLayout layout(text, font);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(std::max(box.width(), 1));
                ++lines;
            }
            layout.endLayout();
            lines = std::max(lines, 1);
            // What the style puts around the text (the row's padding,
            // margin and border): the filling text takes all the height the
            // row gives it.
            // The style sheet's box of a row (padding, margin, border) is
            // not always in what the style reports: a row of several lines
            // keeps ITEM_BOX_AIR more.
            const int around = std::max(PROBE_HEIGHT - box.height(), _min_extra + ITEM_BOX_AIR);
            const int wrapped = lines > 1 ? around + lines * metrics.lineSpacing() : 0;
            const int first_line = metrics.height();
            set_height(std::max(first_line + _min_extra + (lines - 1) * metrics.lineSpacing(), wrapped));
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
