#pragma once
// A line that warns of something the user must put right on a form (a
// stored password that can no longer be read, a missing library): plain
// text, wrapped, in the warning colour; hidden while it has nothing to say.

#include <QLabel>
#include <QString>

namespace ui {

QLabel* notice_label(const QString& text = QString(), QWidget* parent = nullptr);
// Sets the text and shows the label, or hides it for an empty text.
void set_notice(QLabel* label, const QString& text);

}  // namespace ui
