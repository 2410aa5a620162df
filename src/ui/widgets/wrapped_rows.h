#pragma once
// Rows that show a long text whole: each row of a list, or of a tree of one
// column, is as high as its text needs when wrapped to the width the view
// gives it (measured where the style draws the text, in bold, as the
// program's lists are), and at least `min_extra` pixels above the font's
// height. The rows are measured again whenever the view's width, font or
// style changes, so a new font size never cuts a page name.

class QListWidget;
class QTreeWidget;

namespace ui {

void keep_rows_wrapped(QListWidget* list, int min_extra);
void keep_rows_wrapped(QTreeWidget* tree, int min_extra);

}  // namespace ui
