#include "ui/widgets/typed_entries.h"

#include "core/cell_text.h"
#include "core/errors.h"
#include "ui/widgets/catalog_refresh.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/input_rules.h"
#include "ui/widgets/line_grid.h"
#include "ui/widgets/number_box.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QToolTip>
#include <QVariant>
#include <QWidget>

namespace ui {

namespace {

const char* const REFUSED = "refused_text";
const char* const TIP_BEFORE = "_tip_before_refusal";

// Whether `widget` is a cell of a line grid.
bool in_line_grid(const QWidget* widget) {
    for (const QObject* up = widget->parent(); up; up = up->parent())
        if (up->property(LINE_GRID_PROPERTY).toBool()) return true;
    return false;
}

}  // namespace

QString refused_frame_style(const QWidget* box) {
    // A style sheet names a class of a namespace with "--" for "::"
    // ("ui--DateBox"); "ui::DateBox" would read as a sub-control and never
    // apply.
    const QString type =
        QString::fromLatin1(box->metaObject()->className()).replace(QStringLiteral("::"), QStringLiteral("--"));
    return QStringLiteral("%1 { border: 2px solid %2; }").arg(type, QLatin1String(REFUSED_FRAME_COLOR));
}

void mark_refused(QWidget* box, const QString& refused, const QString& tip) {
    if (refused == refused_text(box) && (refused.isEmpty() || box->toolTip() == tip)) return;
    if (refused.isEmpty()) {
        box->setProperty(REFUSED, QVariant());
        box->setStyleSheet(QString());
        box->setToolTip(box->property(TIP_BEFORE).toString());
        box->setProperty(TIP_BEFORE, QVariant());
        return;
    }
    if (refused_text(box).isEmpty()) box->setProperty(TIP_BEFORE, box->toolTip());
    box->setProperty(REFUSED, refused);
    box->setStyleSheet(refused_frame_style(box));
    box->setToolTip(tip);
    if (box->isVisible()) QToolTip::showText(box->mapToGlobal(QPoint(0, box->height())), tip, box);
}

namespace {

// The roles of a refused item: what it refused, and its tooltip and
// background before the mark.
constexpr int REFUSED_ITEM_ROLE = Qt::UserRole + 0x5201;
constexpr int TIP_BEFORE_ROLE = Qt::UserRole + 0x5202;
constexpr int BACKGROUND_BEFORE_ROLE = Qt::UserRole + 0x5203;
// The background of a refused item: the refused frame's colour, light.
constexpr const char* REFUSED_ITEM_BACKGROUND = "#fde3e3";

}  // namespace

void mark_refused_item(QAbstractItemModel* model, const QModelIndex& index, const QString& refused,
                       const QString& tip) {
    if (!model || !index.isValid()) return;
    const bool marked = !refused_item_text(index).isEmpty();
    if (refused.isEmpty()) {
        if (!marked) return;
        model->setData(index, index.data(TIP_BEFORE_ROLE), Qt::ToolTipRole);
        model->setData(index, index.data(BACKGROUND_BEFORE_ROLE), Qt::BackgroundRole);
        model->setData(index, QVariant(), REFUSED_ITEM_ROLE);
        return;
    }
    if (!marked) {
        model->setData(index, index.data(Qt::ToolTipRole), TIP_BEFORE_ROLE);
        model->setData(index, index.data(Qt::BackgroundRole), BACKGROUND_BEFORE_ROLE);
    }
    model->setData(index, refused, REFUSED_ITEM_ROLE);
    model->setData(index, tip, Qt::ToolTipRole);
    model->setData(index, QColor(QLatin1String(REFUSED_ITEM_BACKGROUND)), Qt::BackgroundRole);
}

QString refused_item_text(const QModelIndex& index) { return index.data(REFUSED_ITEM_ROLE).toString(); }

void select_all_on_entry(QLineEdit* edit, Qt::FocusReason reason) {
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason) return;
    edit->selectAll();
    if (reason == Qt::MouseFocusReason) QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
}

QString refused_text(const QWidget* box) { return box->property(REFUSED).toString(); }

namespace {

// Whether `view` is editing an item in an editor of its delegate (a cell
// widget is no such editor). The view's state is its own; the pointer to the
// member, named through a class of its own, reads it.
class EditingState : public QAbstractItemView {
public:
    static bool of(const QAbstractItemView* view) {
        const auto state = &EditingState::state;
        return (view->*state)() == QAbstractItemView::EditingState;
    }
};

}  // namespace

bool editing_an_item(const QAbstractItemView* view) { return EditingState::of(view); }

void commit_open_editors(QWidget* form) {
    // An editor that lost the focus has committed what it holds; the one
    // that keeps it (Ctrl+S typed in it, a button that takes no focus) has
    // not.
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return;
    for (QAbstractItemView* view : form->findChildren<QAbstractItemView*>()) {
        if (!view->viewport()->isAncestorOf(focus) || !EditingState::of(view)) continue;
        QWidget* editor = focus;
        while (editor->parentWidget() != view->viewport()) editor = editor->parentWidget();
        QMetaObject::invokeMethod(view, "commitData", Qt::DirectConnection, Q_ARG(QWidget*, editor));
    }
}

namespace {

// The refusal of `box`, the cursor put in it first, so that the user finds
// the box the message names when the message is closed.
[[noreturn]] void refuse_at(QWidget* box, const QString& message) {
    if (box->isVisible() && box->isEnabled()) box->setFocus(Qt::OtherFocusReason);
    throw RefusalError(message);
}

}  // namespace

void refuse_unread_entries(QWidget* form) {
    // Several cells of a spreadsheet in one box, still being typed or put
    // back refused.
    for (QLineEdit* edit : form->findChildren<QLineEdit*>()) {
        if (!edit->isEnabled() || !edit->isVisibleTo(form) || edit->isReadOnly() || cell_text::one_cell(edit->text()))
            continue;
        const QString refusal = cell_text::several_cells_refusal(edit->text());
        // A grid's editor commits what it holds as soon as the message takes
        // the cursor: its item goes back first, marked.
        if (put_back_editor_cells(edit)) throw RefusalError(refusal);
        QWidget* box = edit;
        if (QWidget* parent = edit->parentWidget();
            qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent))
            box = parent;
        refuse_at(box, refusal);
    }
    for (QWidget* box : form->findChildren<QWidget*>())
        if (box->isEnabled() && box->isVisibleTo(form) && holds_refused_cells(box))
            refuse_at(box, cell_text::several_cells_refusal(refused_cells(box)));
    // An item of a grid put back from several cells and not typed again.
    for (QAbstractItemView* view : form->findChildren<QAbstractItemView*>()) {
        const QAbstractItemModel* model = view->model();
        if (!model || !view->isEnabled() || !view->isVisibleTo(form)) continue;
        for (int r = 0; r < model->rowCount(); ++r)
            for (int c = 0; c < model->columnCount(); ++c) {
                const QModelIndex index = model->index(r, c);
                const QString refused = refused_item_text(index);
                if (refused.isEmpty()) continue;
                view->setCurrentIndex(index);
                refuse_at(view, cell_text::several_cells_refusal(refused) +
                                    QStringLiteral(" Ô vẫn giữ giá trị trước khi dán: hãy nhập lại ô đó."));
            }
    }
    commit_open_editors(form);
    for (DateBox* box : form->findChildren<DateBox*>()) {
        if (!box->isEnabled() || !box->isVisibleTo(form)) continue;
        if (box->holds_unread_text() || !box->refused_text().isEmpty())
            refuse_at(box, box->refusal_message(box->refused_text().isEmpty() ? box->text() : box->refused_text()));
    }
    for (NumberBox* box : form->findChildren<NumberBox*>()) {
        if (!box->isEnabled() || !box->isVisibleTo(form)) continue;
        const QString refused = refused_text(box);
        if (box->holds_unread_text() || !refused.isEmpty())
            refuse_at(box, box->refusal(refused.isEmpty() ? box->text() : refused)
                               .value_or(QStringLiteral("Số \"%1\" không đọc được.").arg(refused)));
    }
    for (QComboBox* combo : form->findChildren<QComboBox*>()) {
        if (!combo->isEnabled() || !combo->isVisibleTo(form) || !is_searchable(combo)) continue;
        const std::optional<QString> refusal = take_typed_entry(combo);
        // A line grid names its lines without an entry itself, by their numbers.
        if (refusal && !in_line_grid(combo)) refuse_at(combo, *refusal);
    }
}

}  // namespace ui
