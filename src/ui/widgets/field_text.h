#pragma once
// The text a user typed in a field, as the books keep it.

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

}  // namespace ui
