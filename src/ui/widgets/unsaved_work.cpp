/*
 * Decides whether leaving a form would lose typed work by comparing a text snapshot of its entries
 * with what they are now. The snapshot lives in a tracker object that is a child of the form,
 * reached upwards through a property on the form and downwards by object name. note_input takes
 * the snapshot, work_saved drops it, and may_drop_work and may_close_work compare and ask. Without
 * a snapshot a form counts as unchanged, so note_input has to run before the input alters the
 * widget, and work_saved after each load or save.
 */
#include "ui/widgets/unsaved_work.h"

#include "ui/widgets/prompts.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QTableWidget>
#include <QTextEdit>
#include <QVariant>

#include <optional>

namespace ui {

namespace {

// Used both as the property name that leads from a form to its tracker and as the tracker's object
// name, which findChildren searches for.
const char* const TRACKER = "_unsaved_work";

// The work of one form: its save, and its entries as they stood at the first
// input since it was last left clean.
class UnsavedWork : public QObject {
public:
    // The form is the QObject parent, so it owns the tracker and deletes it along with itself.
    UnsavedWork(QWidget* form, std::function<void()> save) : QObject(form), form_(form), save_(std::move(save)) {
        setObjectName(QString::fromLatin1(TRACKER));
    }

    QWidget* form() const { return form_; }
    void save() const {
        // Calling an empty std::function would throw. With no save given nothing happens, and
        // may_drop_work then still finds the form changed.
        if (save_) save_();
    }
    void clean() { noted_.reset(); }
    // Only the first input after clean() takes the snapshot. Replacing it on later input would
    // move the baseline and hide the earlier changes.
    void note() {
        if (!noted_) noted_ = entries();
    }
    bool changed() const {
        if (!noted_) return false;
        // Text in an open cell editor is not yet in the grid's items, and entries() skips such
        // editors, so it must be committed before the comparison.
        commit_open_editors(form_);
        return entries() != *noted_;
    }

private:
    // What the user can change in the form, as text: the entries in the
    // order the form holds them.
    QStringList entries() const {
        // One string per entry, led by a letter for its kind. Lists are compared whole, so an
        // entry added, removed or moved counts as a change as well.
        QStringList out;
        const auto no_work = [this](const QWidget* w) {
            // The walk stops short of the form, so the property has an effect on widgets inside it
            // but not on the form itself.
            for (; w && w != form_; w = w->parentWidget())
                if (w->property(NOT_WORK_PROPERTY).toBool()) return true;
            return false;
        };
        for (const QWidget* w : form_->findChildren<QWidget*>()) {
            if (no_work(w)) continue;
            const QWidget* parent = w->parentWidget();
            if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(w)) {
                out << QStringLiteral("s") + spin->text();
            } else if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
                // Both the shown text and the data count, so two choices that read alike but carry
                // different data are told apart.
                out << QStringLiteral("c") + combo->currentText() + QChar(0x1F) + combo->currentData().toString();
            } else if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
                // A box's own line edit counts through its box; the editor a
                // grid opened through the grid's items.
                if (edit->isReadOnly() || qobject_cast<const QAbstractSpinBox*>(parent) ||
                    qobject_cast<const QComboBox*>(parent) ||
                    (parent && qobject_cast<const QAbstractItemView*>(parent->parentWidget())))
                    continue;
                out << QStringLiteral("e") + edit->text();
            } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
                if (button->isCheckable()) out << QStringLiteral("b%1").arg(button->isChecked());
            } else if (const auto* text = qobject_cast<const QPlainTextEdit*>(w)) {
                if (!text->isReadOnly()) out << QStringLiteral("p") + text->toPlainText();
            } else if (const auto* rich = qobject_cast<const QTextEdit*>(w)) {
                if (!rich->isReadOnly()) out << QStringLiteral("t") + rich->toPlainText();
            } else if (const auto* table = qobject_cast<const QTableWidget*>(w)) {
                // A list only shows; a grid the user edits counts its rows
                // and the items it edits itself, not those the program
                // fills in (figures it computes, what the books hold).
                if (table->editTriggers() == QAbstractItemView::NoEditTriggers) continue;
                // The row count makes an added or removed row count even when none of its cells is
                // editable.
                out << QStringLiteral("g%1").arg(table->rowCount());
                // An unchecked editable item in row 2, column 1 holding "5" gives "i2,1:05":
                // position, check state 0, then the text.
                for (int r = 0; r < table->rowCount(); ++r)
                    for (int c = 0; c < table->columnCount(); ++c)
                        if (const QTableWidgetItem* item = table->item(r, c);
                            item && (item->flags() & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
                            out << QStringLiteral("i%1,%2:%3").arg(r).arg(c).arg(item->checkState()) + item->text();
            }
        }
        return out;
    }

    QWidget* form_;
    std::function<void()> save_;
    // Empty means no input since the form was last clean, which is not the same as a snapshot of a
    // form without entries.
    std::optional<QStringList> noted_;
};

UnsavedWork* work_of(const QWidget* widget) {
    // UnsavedWork declares no Q_OBJECT, so qobject_cast cannot be used on it. An unset property
    // yields a null pointer, which the cast passes on.
    return dynamic_cast<UnsavedWork*>(widget->property(TRACKER).value<QObject*>());
}

// The work kept by `widget` or by the form holding it.
UnsavedWork* work_above(const QWidget* widget) {
    for (; widget; widget = widget->parentWidget())
        if (UnsavedWork* work = work_of(widget)) return work;
    return nullptr;
}

// The work of `form`: its own, that of the form holding it, or that of the
// one form it holds.
UnsavedWork* work_for(const QWidget* form) {
    if (UnsavedWork* work = work_above(form)) return work;
    // Reached when neither `form` nor a parent is tracked, as for a dialog wrapped around the
    // tracked form; the first tracker found below is taken.
    for (QObject* child : form->findChildren<QObject*>(QString::fromLatin1(TRACKER)))
        if (auto* work = dynamic_cast<UnsavedWork*>(child)) return work;
    return nullptr;
}

QString question_text(WorkLeaving leaving) {
    switch (leaving) {
        case WorkLeaving::replace:
            return QStringLiteral("Form đang có thay đổi chưa lưu. Lưu lại trước khi mở chứng từ khác?");
        case WorkLeaving::clear:
            return QStringLiteral("Form đang có thay đổi chưa lưu. Lưu lại trước khi làm trống form để lập phiếu mới?");
        case WorkLeaving::close:
            return QStringLiteral("Form đang có thay đổi chưa lưu. Lưu lại trước khi đóng?");
        case WorkLeaving::fill:
            return QStringLiteral("Form đang có thay đổi chưa lưu. Lưu lại trước khi nạp dữ liệu khác vào form?");
        case WorkLeaving::close_program:
            return QStringLiteral("Form đang có thay đổi chưa lưu. Lưu lại trước khi thoát chương trình?");
    }
    return {};
}

// Shows the pages holding `widget`.
void show_pages_of(QWidget* widget) {
    // Climbs through all enclosing tab widgets, so a form on a page nested inside another page has
    // both pages brought to the front.
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
        if (auto* tabs = qobject_cast<WrapTabWidget*>(up))
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->widget(i) == widget || tabs->widget(i)->isAncestorOf(widget)) tabs->setCurrentIndex(i);
}

}  // namespace

// Call once per form: a second tracker would take over the property while the first stayed a
// child, still found by name in may_close_work.
void track_unsaved_work(QWidget* form, std::function<void()> save) {
    auto* work = new UnsavedWork(form, std::move(save));
    form->setProperty(TRACKER, QVariant::fromValue<QObject*>(work));
}

void work_saved(QWidget* form) {
    if (UnsavedWork* work = work_for(form)) work->clean();
}

bool has_unsaved_work(QWidget* form) {
    const UnsavedWork* work = work_for(form);
    return work && work->changed();
}

bool may_drop_work(QWidget* form, WorkLeaving leaving) {
    UnsavedWork* work = work_for(form);
    if (!work || !work->changed()) return true;
    ChoiceBox box;
    box.title = QStringLiteral("Thay đổi chưa lưu");
    box.text = question_text(leaving);
    box.informative = QStringLiteral(
        "Lưu: lưu những gì đã nhập rồi tiếp tục. Không lưu: bỏ các thay đổi. Hủy: quay lại form, giữ nguyên những gì "
        "đã nhập.");
    box.buttons = {{QStringLiteral("Lưu"), ChoiceRole::yes},
                   {QStringLiteral("Không lưu"), ChoiceRole::action},
                   {QStringLiteral("Hủy"), ChoiceRole::no}};
    // Index 2 is "Hủy", so accepting the default loses nothing.
    box.default_index = 2;
    switch (prompts().choose(work->form(), box)) {
        case 0:
            work->save();
            // Whether the save worked is read from the form, not from the save itself: the save
            // must have called work_saved, or the entries must equal the snapshot again.
            return !work->changed();
        case 1:
            // Forgetting the snapshot leaves the entries in place but keeps a later check from
            // asking about the same changes again.
            work->clean();
            return true;
        default:
            return false;
    }
}

bool may_fill_work(QWidget* form) {
    if (!may_drop_work(form, WorkLeaving::fill)) return false;
    // Takes the snapshot before the caller fills the form, so that the filled entries differ from
    // it. The caller must therefore fill only after this returns true.
    note_input(form);
    return true;
}

bool may_close_work(QWidget* root, WorkLeaving leaving, const std::function<void(QWidget*)>& reveal) {
    // Saving one form may destroy another in the list. QPointer then turns null and the loop
    // passes over it.
    QList<QPointer<QWidget>> forms;
    for (QObject* child : root->findChildren<QObject*>(QString::fromLatin1(TRACKER)))
        if (auto* work = dynamic_cast<UnsavedWork*>(child); work && work->changed()) forms << work->form();
    for (const QPointer<QWidget>& form : forms) {
        if (!form) continue;
        show_pages_of(form);
        if (reveal) reveal(form);
        if (!may_drop_work(form, leaving)) return false;
    }
    return true;
}

void note_input(QWidget* receiver) {
    if (UnsavedWork* work = work_above(receiver)) work->note();
}

void WorkDialog::reject() {
    // Clears an Accepted left from before this call, which the check below would otherwise take
    // for a save that has just accepted the dialog.
    setResult(QDialog::Rejected);
    if (!may_close_work(this, WorkLeaving::close)) return;
    // "Lưu" saved the work and accepted the dialog: it stays accepted.
    if (result() == QDialog::Accepted) return;
    QDialog::reject();
}

}  // namespace ui
