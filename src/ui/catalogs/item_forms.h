#pragma once
// What the two item forms (the catalogue and the quick-add dialog) share:
// the account combo, the code proposal that follows the account until the
// user edits the code, and the duplicate-name question.

#include "core/db.h"

#include <QString>

#include <optional>

class QComboBox;
class QLineEdit;
class QWidget;

namespace ui {

// Fills `combo` with one entry per inventory account, in their order: the
// label from the chart (or the bare code) as text, the account code as item
// data. The first entry, 152, is current afterwards.
void fill_inventory_account_combo(db::Connection& conn, QComboBox* combo);

// Puts the next free code of the prefix of the account chosen in
// `account_input` into `code_input` (signals blocked: the text counts as no
// edit of the user's). "VT" when no account is chosen.
void put_suggested_item_code(db::Connection& conn, QComboBox* account_input, QLineEdit* code_input);

// Asks "Có thể đã trùng lặp" over `parent` when an active record of `table`
// other than `exclude_code` bears the name (trimmed, A-Z without case).
// True when saving may go on: nothing matched, or the user answered Yes.
// `table` is one the name question serves ("items"); any other is refused.
bool _confirm_no_duplicate_name(QWidget* parent, db::Connection& conn, const QString& table, const QString& kind_label,
                                const QString& name, const std::optional<QString>& exclude_code = std::nullopt);

// The kind label the item forms give the question.
inline constexpr const char* ITEM_KIND_LABEL = "hàng hóa";

}  // namespace ui
