#include "ui/widgets/input_rules.h"

#include "core/cell_text.h"
#include "ui/widgets/app_event_filter.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/unsaved_work.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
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

bool steps_by_wheel(const QObject* object) {
    return qobject_cast<const QAbstractSpinBox*>(object) || qobject_cast<const QComboBox*>(object);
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

// The item view whose editor `edit` is, if any.
QAbstractItemView* editing_view(const QLineEdit* edit) {
    QWidget* parent = edit->parentWidget();
    return parent ? qobject_cast<QAbstractItemView*>(parent->parentWidget()) : nullptr;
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
        return;
    }
    const QString refusal = cell_text::several_cells_refusal(text);
    put_back(box, edit);
    if (QAbstractItemView* view = editing_view(edit)) {
        // The editor closes with the item as it was: the grid says why.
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
    const QWidget* focus = QApplication::focusWidget();
    return box->hasFocus() || (focus && box->isAncestorOf(focus));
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
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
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
            if (!own_focus_change(event)) break;
            if (QLineEdit* edit = cell_box_edit(watched)) check_cells(static_cast<QWidget*>(watched), edit);
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void install_input_rules() { install_app_event_filter<InputRules>(); }

}  // namespace ui
