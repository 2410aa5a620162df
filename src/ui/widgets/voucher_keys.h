#pragma once
// The keys of every voucher form: Ctrl+S saves the form on view, Ctrl+Return
// adds a line to its line grid and puts the cursor in the new line's first
// cell, and Enter in the last entry cell of a line moves on to the first cell
// of the next line (a new one after the last line).
//
// The shortcuts are the form's own (Qt::WidgetWithChildrenShortcut), so
// that of several forms built side by side only the one holding the focus
// saves.

#include <functional>

class QShortcut;
class QTableWidget;
class QWidget;

namespace ui {

// Ctrl+S on `form` runs `save`; returns the shortcut.
QShortcut* add_save_key(QWidget* form, const std::function<void()>& save);
// Ctrl+Return on `form` runs `add_line` and focuses the first cell of the row
// it returns; Enter in the last entry cell of a row of `grid` moves to the
// next row, adding one through `add_line` after the last.
void add_line_keys(QWidget* form, QTableWidget* grid, const std::function<int()>& add_line);
// Puts the cursor in the first entry cell of `row`, its text selected.
void focus_line(QTableWidget* grid, int row);
// How the cursor enters the cells of `grid` (every line grid has it): a cell
// entered by Tab, Shift+Tab, the grid's own moving on or the program selects
// its whole text, and so does one entered by a click once the click is
// released (a date box selects the section clicked), so that what is typed
// replaces what the cell showed, never joins it. Tab into the grid itself
// goes on into the first entry cell of its current line (Shift+Tab into the
// last cell of the last line), and a key typed while the grid itself holds
// the cursor goes to the cell it stands on.
void enter_cells_whole(QTableWidget* grid);

}  // namespace ui
