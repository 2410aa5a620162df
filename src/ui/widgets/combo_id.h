#pragma once
// The record id a combo box's current entry carries as its data.

#include <QComboBox>
#include <QVariant>

#include <optional>

namespace ui {

// The id held by the combo's current entry; no value for an empty combo or
// an entry without id.
inline std::optional<qint64> current_id(const QComboBox* combo) {
    const QVariant data = combo->currentData();
    if (!data.isValid() || data.isNull()) return std::nullopt;
    return data.toLongLong();
}

}  // namespace ui
