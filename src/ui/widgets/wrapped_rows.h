#pragma once
// Rows that show a long text whole: each row of a list, or of a tree of one
// column, is the font's height plus `min_extra` pixels (its padding) high,
// and a line higher for each further line its text takes when wrapped to
// the width the style gives the text in that row (measured in bold, as the
// program's lists are). The rows are measured again whenever the view's width, font or
// style changes, so a new font size never cuts a page name.

class QAbstractItemView;
class QListWidget;
class QString;
class QTreeWidget;

namespace ui {

void keep_rows_wrapped(QListWidget* list, int min_extra);
void keep_rows_wrapped(QTreeWidget* tree, int min_extra);

// The width a row of `view` needs to show `text` on one line, as the style
// draws it (in bold): the text, the style's margins beside it and the style
// sheet's box of the row.
int one_line_row_width(const QAbstractItemView* view, const QString& text);

}  // namespace ui
