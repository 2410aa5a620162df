#pragma once
// The text a user typed in a field, as the books keep it, and the fields
// that only show what the books hold.

#include <QLineEdit>
#include <QString>

#include <optional>

namespace ui {

// The text trimmed; none when nothing but spaces is left.
inline std::optional<QString> trimmed_or_none(const QString& text) {
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}
inline std::optional<QString> trimmed_or_none(const QLineEdit* edit) { return trimmed_or_none(edit->text()); }

// Makes `edit` a box that shows and takes nothing typed: read-only, out of
// the Tab chain (Tab goes from one field that takes typing to the next), its
// text still selected and copied after a click. Returns `edit`.
inline QLineEdit* read_only_display(QLineEdit* edit) {
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::ClickFocus);
    return edit;
}

}  // namespace ui
