#pragma once
// The one wrapping of a cell's text into lines, for the printed table and
// the workbook alike: greedy at blanks, a line feed starts a line, runs of
// blanks inside a line kept, and a word wider than the line broken between
// its characters only because no blank can serve. The widths come from the
// caller: a font's advances on paper, characters in a sheet's column.

#include <QString>
#include <QStringList>

#include <functional>

namespace cell_wrap {

// The width of a piece of text (a word, a character, a blank).
using Advance = std::function<double(const QString&)>;

QStringList wrap(const QString& text, double width, const Advance& advance);

}  // namespace cell_wrap
