#include "ui/widgets/combo_fit.h"

#include "ui/widgets/app_event_filter.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace ui {
namespace {

// Entries measured for the width of a pop-up: a long catalogue costs no more
// than this at each opening.
constexpr int MAX_ENTRIES_MEASURED = 2000;
constexpr int ENTRY_MARGIN = 8;

// Gives the pop-up `window` (which shows `view`) at least the width of the
// widest entry, within the screen, moving it left where it would leave it.
void widen(QWidget* window, const QAbstractItemView* view) {
    int needed = popup_width_for(view, window);
    QScreen* screen = window->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    if (area.isValid()) needed = std::min(needed, area.width());
    if (window->minimumWidth() != needed) window->setMinimumWidth(needed);
    if (window->width() < needed) window->resize(needed, window->height());
    if (area.isValid() && window->geometry().right() > area.right())
        window->move(std::max(area.left(), area.right() - window->width() + 1), window->y());
}

bool is_combo_popup(const QObject* object) { return object->inherits("QComboBoxPrivateContainer"); }

bool is_list_popup(const QObject* object) {
    const auto* view = qobject_cast<const QAbstractItemView*>(object);
    return view && view->isWindow() && view->windowType() == Qt::Popup;
}

}  // namespace

int popup_width_for(const QAbstractItemView* view, const QWidget* window) {
    const QAbstractItemModel* model = view->model();
    if (!model) return 0;
    const QModelIndex root = view->rootIndex();
    const auto* combo = qobject_cast<const QComboBox*>(window->parentWidget());
    const int column = combo ? combo->modelColumn() : 0;
    const int rows = std::min(model->rowCount(root), MAX_ENTRIES_MEASURED);
    int widest = 0;
    for (int r = 0; r < rows; ++r)
        widest = std::max(widest, view->sizeHintForIndex(model->index(r, column, root)).width());
    // What lies around the entries: the frames of the view and of the
    // window holding it, and a vertical scroll bar.
    int frames = 2 * view->frameWidth();
    if (window != view) {
        const auto* frame = qobject_cast<const QFrame*>(window);
        frames += 2 * (frame ? frame->frameWidth() : 0) + window->contentsMargins().left() +
                  window->contentsMargins().right();
    }
    const int scroll_bar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    return widest + frames + scroll_bar + ENTRY_MARGIN;
}

bool ComboFit::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Polish:
            if (auto* combo = qobject_cast<QComboBox*>(watched)) {
                const auto policy = combo->sizeAdjustPolicy();
                if (combo->minimumContentsLength() == 0 && policy != QComboBox::AdjustToMinimumContentsLengthWithIcon)
                    combo->setMinimumContentsLength(COMBO_MIN_CHARS);
            }
            break;
        case QEvent::Show:
            if (is_combo_popup(watched)) {
                auto* container = static_cast<QWidget*>(watched);
                if (auto* combo = qobject_cast<QComboBox*>(container->parentWidget())) widen(container, combo->view());
                break;
            }
            [[fallthrough]];
        case QEvent::Resize:
            // A completer sets its pop-up's geometry again at every key.
            if (is_list_popup(watched)) {
                auto* view = static_cast<QAbstractItemView*>(watched);
                widen(view, view);
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void install_combo_fit() { install_app_event_filter<ComboFit>(); }

}  // namespace ui
