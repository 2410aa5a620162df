#pragma once
// What a box reads of a text pasted from a spreadsheet: one cell.
//
// A spreadsheet copies one cell with a line break after it (CRLF, LF or CR)
// and a row of cells with tabs between them; a block of rows has line breaks
// between its rows. A box takes one cell: the one line break or tab a copied
// cell ends with is dropped, and a text that still holds a tab or a line
// break is several cells, which no box takes: it is refused as such, never
// read as their figures (or dates, or codes) joined.

#include <QString>
#include <QStringList>

#include <optional>

namespace cell_text {

// Whether `c` separates cells or rows: a tab, a line break (LF, CR, VT, FF,
// NEL, the line and paragraph separators).
bool is_cell_break(QChar c);

// The one cell `text` holds, without the one line break (CRLF counts as
// one) or tab at its end; none when it holds several cells.
std::optional<QString> one_cell(const QString& text);

// The cells of `text` (its trailing break dropped), as a spreadsheet holds
// them.
QStringList cells_of(const QString& text);

// The refusal of a box holding several cells: how many, and what they are.
QString several_cells_refusal(const QString& text);

// `text` as a message quotes it: the cells of several joined by " | ", one
// cell as it is; a long text cut (outside_text::quoted).
QString shown(const QString& text);

}  // namespace cell_text
