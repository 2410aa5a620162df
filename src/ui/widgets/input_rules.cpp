#include "ui/widgets/input_rules.h"

#include "catalogs/partners.h"
#include "core/cell_text.h"
#include "core/numtext.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/app_event_filter.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/unsaved_work.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <cstdlib>

namespace ui {

namespace {

// What a text box or editable combo held when the cursor entered it.
const char* const TEXT_ON_ENTRY = "_text_on_entry";
const char* const INDEX_ON_ENTRY = "_index_on_entry";
// The cells a box refused last and still holds refused.
const char* const REFUSED_CELLS = "_refused_cells";
// A grid's editor put back from several cells.
const char* const PUT_BACK = "_put_back";

bool steps_by_wheel(const QObject* object) {
    return qobject_cast<const QAbstractSpinBox*>(object) || qobject_cast<const QComboBox*>(object);
}

// The line edit of a box of figures, which a double-click selects whole: an
// amount box, a figure box's own (a price, a quantity, a whole number), or a
// text box holding one figure, or one tax code ("0101234567-001", its dash
// and the dependent unit's digits with it), and nothing else.
bool figure_edit(const QObject* object) {
    const auto* edit = qobject_cast<const QLineEdit*>(object);
    if (!edit) return false;
    if (qobject_cast<const AmountBox*>(edit) || qobject_cast<const NumberBox*>(edit->parentWidget())) return true;
    if (qobject_cast<const QAbstractSpinBox*>(edit->parentWidget()) ||
        qobject_cast<const QComboBox*>(edit->parentWidget()))
        return false;
    const QString text = edit->text().trimmed();
    return !text.isEmpty() && (numtext::parse_figure(text).has_value() || partners::tax_code_form_ok(text));
}

// The figure box a double-click selected whole last, when and where: a press
// there soon after (the third click of a triple-click) keeps it whole, and
// the mouse moved with the button still down changes no selection.
struct WholeFigureClick {
    QPointer<QLineEdit> edit;
    QElapsedTimer since;
    QPoint at;
    bool held = false;
};

WholeFigureClick& whole_figure_click() {
    static WholeFigureClick click;
    return click;
}

// The double-click (or triple-click) on `edit` selects its whole figure.
void select_whole_figure(QLineEdit* edit, const QMouseEvent* event) {
    WholeFigureClick& click = whole_figure_click();
    click.edit = edit;
    click.since.start();
    click.at = event->position().toPoint();
    click.held = true;
    edit->selectAll();
}

// Whether `event`, a press on `edit`, is the third click after a double-click
// on it.
bool third_click(const QLineEdit* edit, const QMouseEvent* event) {
    const WholeFigureClick& click = whole_figure_click();
    return click.edit == edit && event->button() == Qt::LeftButton && click.since.isValid() &&
           click.since.elapsed() < QApplication::doubleClickInterval() &&
           (event->position().toPoint() - click.at).manhattanLength() <= QApplication::startDragDistance();
}

// The wheel over a box without the cursor: on to the nearest grid or form
// around it that can still scroll that way. False when none can.
bool scroll_around(QWidget* box, const QWheelEvent* event) {
    const QPoint delta = event->angleDelta();
    const bool vertical = std::abs(delta.y()) >= std::abs(delta.x());
    const int step = vertical ? delta.y() : delta.x();
    if (step == 0) return false;
    for (QWidget* up = box->parentWidget(); up; up = up->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(up);
        if (!area || !area->viewport()->isAncestorOf(box)) {
            if (up->isWindow()) break;
            continue;
        }
        QScrollBar* bar = vertical ? area->verticalScrollBar() : area->horizontalScrollBar();
        if (!bar || !bar->isEnabled() || bar->minimum() == bar->maximum()) continue;
        if ((step > 0 && bar->value() == bar->minimum()) || (step < 0 && bar->value() == bar->maximum())) continue;
        QWheelEvent turned(bar->mapFromGlobal(event->globalPosition()), event->globalPosition(), event->pixelDelta(),
                           event->angleDelta(), event->buttons(), event->modifiers(), event->phase(), event->inverted(),
                           event->source(), event->pointingDevice());
        QCoreApplication::sendEvent(bar, &turned);
        return true;
    }
    return false;
}

// The text box a rule of one cell watches: a plain line edit that takes
// typing, or an editable combo (whose line edit it returns); none for the
// boxes that read their cells themselves (figure and date boxes).
QLineEdit* cell_box_edit(QObject* object) {
    if (auto* combo = qobject_cast<QComboBox*>(object)) return combo->isEditable() ? combo->lineEdit() : nullptr;
    auto* edit = qobject_cast<QLineEdit*>(object);
    if (!edit || edit->isReadOnly()) return nullptr;
    QWidget* parent = edit->parentWidget();
    if (qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent)) return nullptr;
    return edit;
}

// The item view whose editor `edit` is, if any: an editor its delegate
// opened on an item, not a box the view holds in a cell.
QAbstractItemView* editing_view(const QLineEdit* edit) {
    QWidget* parent = edit->parentWidget();
    auto* view = parent ? qobject_cast<QAbstractItemView*>(parent->parentWidget()) : nullptr;
    if (!view || !editing_an_item(view)) return nullptr;
    return view;
}

// Marks the item `edit`, an editor of `view`, stands on (an empty `refused`
// clears the mark). The view gives an open editor its item's text again
// whenever the item changes: the editor keeps what it holds.
void mark_editor_item(QAbstractItemView* view, QLineEdit* edit, const QString& refused, const QString& tip) {
    const QString held = edit->text();
    mark_refused_item(view->model(), view->indexAt(edit->geometry().center()), refused, tip);
    if (edit->text() != held) edit->setText(held);
}

void remember_entry(QWidget* box, QLineEdit* edit) {
    box->setProperty(TEXT_ON_ENTRY, edit->text());
    if (auto* combo = qobject_cast<QComboBox*>(box)) box->setProperty(INDEX_ON_ENTRY, combo->currentIndex());
}

// `box` puts back what it held when it was entered.
void put_back(QWidget* box, QLineEdit* edit) {
    const QString before = box->property(TEXT_ON_ENTRY).toString();
    if (auto* combo = qobject_cast<QComboBox*>(box)) {
        const QVariant index = box->property(INDEX_ON_ENTRY);
        if (index.isValid() && index.toInt() < combo->count()) combo->setCurrentIndex(index.toInt());
        combo->setEditText(before);
        return;
    }
    edit->setText(before);
}

// Leaving a text box or an editable combo: one cell, its trailing break
// dropped; several put back, refused.
void check_cells(QWidget* box, QLineEdit* edit) {
    const QString text = edit->text();
    if (const std::optional<QString> cell = cell_text::one_cell(text)) {
        if (*cell != text) {
            if (auto* combo = qobject_cast<QComboBox*>(box))
                combo->setEditText(*cell);
            else
                edit->setText(*cell);
        }
        if (holds_refused_cells(box)) {
            box->setProperty(REFUSED_CELLS, QVariant());
            if (!cell_text::one_cell(refused_text(box))) mark_refused(box, QString(), QString());
        }
        // An item is typed again when its editor commits one cell, other
        // than the one it was put back to.
        if (QAbstractItemView* view = editing_view(edit);
            view && !(edit->property(PUT_BACK).toBool() && text == box->property(TEXT_ON_ENTRY).toString()))
            mark_editor_item(view, edit, QString(), QString());
        return;
    }
    const QString refusal = cell_text::several_cells_refusal(text);
    put_back(box, edit);
    if (QAbstractItemView* view = editing_view(edit)) {
        // The editor closes with the item as it was, marked: the grid says
        // why.
        mark_editor_item(view, edit, text, refusal);
        edit->setProperty(PUT_BACK, true);
        QToolTip::showText(view->viewport()->mapToGlobal(edit->geometry().bottomLeft()), refusal, view);
        return;
    }
    // Refused at once; the mark shows once the box's own reading of what it
    // holds again is done.
    box->setProperty(REFUSED_CELLS, text);
    QTimer::singleShot(0, box, [box = QPointer<QWidget>(box), text, refusal] {
        if (box && box->property(REFUSED_CELLS).toString() == text)
            mark_refused(box, text, refusal + QStringLiteral(" Ô vẫn giữ giá trị trước khi dán."));
    });
}

// A focus change made by the user or the program, not by a pop-up or a
// window coming and going.
bool own_focus_change(const QEvent* event) {
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

}  // namespace

bool wheel_steps(const QWidget* box) {
    // A figure or date box never steps by the wheel, the cursor in it or not:
    // the notch meant to scroll to the totals would change what was typed.
    // A list of choices neither (a pick moves other fields: the partner, the
    // item, the original voucher), unless it says it does.
    if (!box->property(WHEEL_STEPS_PROPERTY).toBool()) return false;
    const QWidget* focus = QApplication::focusWidget();
    return box->hasFocus() || (focus && box->isAncestorOf(focus));
}

bool put_back_editor_cells(QLineEdit* edit) {
    if (!editing_view(edit) || cell_text::one_cell(edit->text())) return false;
    check_cells(edit, edit);
    return true;
}

bool holds_refused_cells(const QWidget* box) { return !box->property(REFUSED_CELLS).toString().isEmpty(); }

QString refused_cells(const QWidget* box) { return box->property(REFUSED_CELLS).toString(); }

bool InputRules::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Polish:
            if (auto* widget = qobject_cast<QWidget*>(watched);
                widget && (widget->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus)
                widget->setFocusPolicy(Qt::StrongFocus);
            break;
        case QEvent::Wheel:
            if (steps_by_wheel(watched)) {
                auto* box = static_cast<QWidget*>(watched);
                note_input(box);
                if (wheel_steps(box)) break;
                auto* wheel = static_cast<QWheelEvent*>(event);
                if (scroll_around(box, wheel)) {
                    wheel->accept();
                } else {
                    wheel->ignore();
                }
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (watched->isWidgetType()) note_input(static_cast<QWidget*>(watched));
            // A grid's editor commits its text on these keys, before it is
            // left: several cells are put back first.
            if (const int key = static_cast<QKeyEvent*>(event)->key();
                key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter)
                if (QLineEdit* edit = cell_box_edit(watched); edit && editing_view(edit))
                    check_cells(static_cast<QWidget*>(watched), edit);
            break;
        case QEvent::MouseButtonDblClick:
            if (watched->isWidgetType()) note_input(static_cast<QWidget*>(watched));
            // A double-click in a box of figures selects the whole figure, not
            // the digits or the comma under the pointer.
            if (auto* mouse = static_cast<QMouseEvent*>(event);
                mouse->button() == Qt::LeftButton && figure_edit(watched)) {
                select_whole_figure(static_cast<QLineEdit*>(watched), mouse);
                mouse->accept();
                return true;
            }
            break;
        case QEvent::MouseButtonPress:
            if (watched->isWidgetType()) note_input(static_cast<QWidget*>(watched));
            if (auto* mouse = static_cast<QMouseEvent*>(event);
                figure_edit(watched) && third_click(static_cast<QLineEdit*>(watched), mouse)) {
                select_whole_figure(static_cast<QLineEdit*>(watched), mouse);
                mouse->accept();
                return true;
            }
            break;
        case QEvent::MouseMove:
            // The mouse moving while the button of a double-click is still
            // down leaves the whole figure selected.
            if (const WholeFigureClick& click = whole_figure_click();
                click.held && click.edit == watched && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton))
                return true;
            break;
        case QEvent::MouseButtonRelease:
            if (whole_figure_click().edit == watched) whole_figure_click().held = false;
            break;
        case QEvent::InputMethod:
        case QEvent::Drop:
        case QEvent::ContextMenu:
            if (watched->isWidgetType()) note_input(static_cast<QWidget*>(watched));
            break;
        case QEvent::FocusIn:
            if (!own_focus_change(event)) break;
            if (QLineEdit* edit = cell_box_edit(watched)) {
                auto* box = static_cast<QWidget*>(watched);
                remember_entry(box, edit);
                // A picker clicked into selects its text, as Tab does.
                if (qobject_cast<QComboBox*>(box))
                    select_all_on_entry(edit, static_cast<QFocusEvent*>(event)->reason());
            }
            break;
        case QEvent::FocusOut:
            if (QLineEdit* edit = cell_box_edit(watched)) {
                // A grid's editor commits what it holds whenever the cursor
                // leaves it, for a message or another window too: several
                // cells are put back first. A box keeps them while a message
                // shows, and is put back when the user leaves it.
                const bool popup = static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason;
                if (own_focus_change(event) || (editing_view(edit) && !popup))
                    check_cells(static_cast<QWidget*>(watched), edit);
            }
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void install_input_rules() { install_app_event_filter<InputRules>(); }

}  // namespace ui
