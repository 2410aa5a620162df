#pragma once

#include <SQLiteCpp/Column.h>

#include <string_view>

namespace db {

// The text of a result column as a view into SQLite's own buffer, valid until the
// statement steps again: for readers that visit many rows without copying each text.
inline std::string_view column_text(const SQLite::Column& column) {
    return std::string_view(column.getText(), static_cast<size_t>(column.getBytes()));
}

}  // namespace db
