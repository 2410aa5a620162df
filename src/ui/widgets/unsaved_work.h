#pragma once
// The work typed into a form and not saved yet, and the question before it
// would be lost.
//
// A form that keeps track of its work calls track_unsaved_work(this, save)
// once it is built, and work_saved(this) whenever it shows what the books
// hold: emptied for a new voucher, a voucher loaded for editing, after a
// save. When the user first puts input into the form after that (a key, a
// click, a paste, a drop, an input method's text: ui/widgets/input_rules
// notes it before the widget takes it), the form's entries are noted as they
// stand: their texts, choices and checks, the rows of its grids and the
// items the user may edit in them (not those the program fills in). The
// form holds unsaved work while its entries differ from that note; what the
// program changes without input (a number proposed, a list reloaded) counts
// for nothing.
//
// Before a form's work is replaced (another voucher loaded), cleared ("Phiếu
// mới") or closed (its dialog, the main window), may_drop_work asks "Lưu /
// Không lưu / Hủy" (its buttons in that order) while it holds unsaved work: "Lưu" runs the form's save
// and goes on only when the save left no unsaved work (a refused save keeps
// the form as it was), "Không lưu" goes on, "Hủy" (the default, also Esc and
// closing the box) keeps the form as it is.

#include <QDialog>
#include <QString>

#include <functional>

namespace ui {

// Entries under a widget of a form carrying this property (true) are no work
// of it: a filter of a list, a choice of what to show.
inline constexpr const char* NOT_WORK_PROPERTY = "not_unsaved_work";

// What the question says the form is about to do.
enum class WorkLeaving { replace, clear, close, close_program, fill };

// `form` keeps track of its work; `save` is its save (showing its own
// messages).
void track_unsaved_work(QWidget* form, std::function<void()> save);
// The form shows what the books hold: no unsaved work until the next input.
void work_saved(QWidget* form);
// Whether `form` (or the form holding it) holds unsaved work.
bool has_unsaved_work(QWidget* form);
// True when the work of `form` may go (none, saved, or dropped by the user);
// false when the user keeps it.
bool may_drop_work(QWidget* form, WorkLeaving leaving);
// Before the program fills `form` with what comes from elsewhere (a voucher
// chosen to copy from, the work days of the attendance):
// may_drop_work(form, WorkLeaving::fill), and when it may go on, what it
// fills in counts as work not saved.
bool may_fill_work(QWidget* form);
// may_drop_work for every form under `root` holding unsaved work, in turn,
// each shown first (its pages chosen, then `reveal` called with it); false
// as soon as one is kept.
bool may_close_work(QWidget* root, WorkLeaving leaving, const std::function<void(QWidget*)>& reveal = {});

// Notes input reaching `receiver` (the input rules call it).
void note_input(QWidget* receiver);

// A dialog holding a form that keeps track of its work: closed over unsaved
// work (its close button, Esc, a button that rejects it), it asks first
// (may_close_work) and stays open when the work is kept.
class WorkDialog : public QDialog {
public:
    using QDialog::QDialog;
    void reject() override;
};

}  // namespace ui
