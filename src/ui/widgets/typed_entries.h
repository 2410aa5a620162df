#pragma once
// What the user typed and a box could not read, shown where it was typed and
// refused at save.
//
// A box that cannot read what was typed (a date box, a figure box) marks
// itself on leaving: a red frame, the refused text in its tooltip (shown at
// once), and the text under the property "refused_text"; the mark goes when
// the box reads a text again. A searchable catalogue combo whose typed text
// names no entry, or several, is marked the same way.
//
// refuse_unread_entries(form) is the first step of every voucher save: it
// refuses (RefusalError, the text named) while a box under `form` is marked
// or still shows a text it has not read, so that what is saved is always
// what the form shows; it first commits the cell editors left open in the
// form's grids, and puts the cursor in the box it refuses.

#include <QString>
#include <Qt>

class QAbstractItemModel;
class QAbstractItemView;
class QLineEdit;
class QModelIndex;
class QWidget;

namespace ui {

// The colour of the frame of a refused box.
inline constexpr const char* REFUSED_FRAME_COLOR = "#c62828";
// Marks `box` as refusing `refused` with the explanation `tip`; an empty
// `refused` clears the mark.
void mark_refused(QWidget* box, const QString& refused, const QString& tip);
// The text `box` refused last; empty when it holds none.
QString refused_text(const QWidget* box);

// Marks the item at `index` of `model` (a cell of a grid) as refusing
// `refused` with the explanation `tip`: a red background, the tip as its
// tooltip; an empty `refused` clears the mark. refuse_unread_entries refuses
// a save while an item of a grid of the form is marked.
void mark_refused_item(QAbstractItemModel* model, const QModelIndex& index, const QString& refused, const QString& tip);
// The text the item at `index` refused last; empty when it holds none.
QString refused_item_text(const QModelIndex& index);

// Selects the whole text of `edit`, entered for `reason`: what is typed then
// replaces it. After a click the selection is made once the click has placed
// the cursor. A pop-up closing (its list, a menu) leaves the cursor alone.
void select_all_on_entry(QLineEdit* edit, Qt::FocusReason reason);

// The style sheet that frames `box` in red: its class by the name a style
// sheet knows it by (a namespace's "::" written "--").
QString refused_frame_style(const QWidget* box);

// Whether `view` has an editor of its delegate open on an item (a box set
// into a cell is no such editor).
bool editing_an_item(const QAbstractItemView* view);

// Commits the editor every item view under `form` has open on an item, so
// that what is typed in a cell and not yet left counts.
void commit_open_editors(QWidget* form);

// Refuses while a box under `form` holds several cells of a spreadsheet (a
// tab or line break between them, still typed or put back refused by the
// input rules; a grid's editor holding them puts them back at once, its item
// marked) or an item of its grids is marked so; commits the open editors of the form's grids
// (commit_open_editors), then refuses while a date box, figure box or
// searchable catalogue combo under `form` is marked or shows a text it has
// not read, the cursor put in that box. A combo of a line grid
// takes what is typed in it as its entry, or is left without one (the grid's
// own reading names its lines without an entry).
void refuse_unread_entries(QWidget* form);

}  // namespace ui
