#pragma once
// The line grids of the voucher forms (goods lines, accounting lines):
// tables whose cells hold entry widgets.
//
// - Rows are as high as a compact entry widget needs (the style sheet keeps
//   the widgets of a table small), and the grid always has room for
//   LINE_GRID_ROWS rows in view: its minimum height follows the font, so a
//   form lays its other rows out around it.
// - Every column but the one that takes the rest of the width is as wide as
//   its header's text and its widgets need (a button its whole text, a date
//   box its date, a combo COMBO_WIDTH, an amount box ten billion đồng); the
//   rest goes to `fill_column` (the
//   item, the note). The automatic column fitting leaves these tables alone.
// - The cursor enters its cells as ui::enter_cells_whole has it: a cell
//   entered by Tab or a click shows its whole text selected.

class QFontMetrics;
class QTableWidget;

namespace ui {

inline constexpr int LINE_GRID_ROWS = 8;
// The property that marks a line grid (true).
inline constexpr const char* LINE_GRID_PROPERTY = "line_grid";
// The narrowest a column of the grid gets, and a column of combos.
inline constexpr int LINE_GRID_MIN_COLUMN = 60;
inline constexpr int LINE_GRID_COMBO_WIDTH = 105;

// The height of a row of a line grid in a font of `metrics`.
int line_grid_row_height(const QFontMetrics& metrics);

// Makes `table` a line grid with room for `rows` rows, the rest of its width
// to `fill_column`.
void make_line_grid(QTableWidget* table, int fill_column = 0, int rows = LINE_GRID_ROWS);

}  // namespace ui
