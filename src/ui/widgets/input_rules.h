#pragma once
// The rules every entry widget of the program follows, whatever screen made
// it: one event filter on the application, installed at start-up (and by the
// screen tests' start), so that no screen has to remember them.
//
// - The wheel. It never steps a box of figures or dates (a figure box of a
//   price or a quantity, a date box), the cursor in it or not: the wheel over
//   it scrolls what it stands in instead (the grid, else the form, else
//   nothing), as it does over an amount box, so that the notch turned to
//   reach the totals leaves the figure typed as typed; the arrow keys step
//   it. A list of choices (any combo) never steps by the wheel either, since
//   a pick moves other fields (the partner's address, the item's price, the
//   original voucher's rates): the wheel scrolls around it, and a pick is
//   made from its open list or by the keys. Only a combo carrying
//   WHEEL_STEPS_PROPERTY (the fiscal-year box) steps while it holds the
//   cursor. No widget takes the cursor from the wheel (a widget asking for
//   Qt::WheelFocus gets Qt::StrongFocus when it is polished).
// - A click into a picker (an editable combo) selects its whole text, as Tab
//   does, so that what is typed replaces the entry shown, never joins it.
// - A double-click (or a triple-click) in a box of figures (an amount box, a
//   figure box of a price, a quantity or a whole number, a text box holding
//   one figure or one tax code) selects the whole figure, never the digits
//   or the comma under the pointer, nor the part of a tax code before its
//   dash: what is typed then replaces the figure.
// - One cell. A text box or editable combo left holding several cells of a
//   spreadsheet (tabs or line breaks between them, cell_text::one_cell) goes
//   back to what it held when it was entered, marked (ui::mark_refused) with
//   the refusal until it is left holding one cell; an editor a grid opened on
//   one of its items goes back before it commits, however it is left (a key,
//   a click, a message or another window taking the cursor), and the item is
//   marked (ui::mark_refused_item) until an editor commits one cell into it.
//   The one line break or tab a copied cell ends with is dropped on leaving.
//   Figure and date boxes read their cells themselves (numtext::parse_figure,
//   ui::DateBox). ui::refuse_unread_entries refuses a save while a box holds
//   several cells or that mark.
// - The first input into a form that keeps track of its unsaved work
//   (ui/widgets/unsaved_work.h) is noted there before the widget takes it.

#include <QObject>

class QEvent;
class QLineEdit;
class QWidget;

namespace ui {

class InputRules : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Installs the rules on the application; later calls do nothing.
void install_input_rules();

// The property (true) of a combo whose value the wheel steps while it holds
// the cursor.
inline constexpr const char* WHEEL_STEPS_PROPERTY = "wheel_steps";

// Whether the wheel over `box` steps its value: only a combo with
// WHEEL_STEPS_PROPERTY, and only while the cursor is in it.
bool wheel_steps(const QWidget* box);

// When `edit`, an editor a grid opened on one of its items, holds several
// cells: puts back what it held and marks the item, as leaving it does; true
// when it did.
bool put_back_editor_cells(QLineEdit* edit);

// Whether `box` (a text box, an editable combo) holds refused the several
// cells it was left with, and which.
bool holds_refused_cells(const QWidget* box);
QString refused_cells(const QWidget* box);

}  // namespace ui
