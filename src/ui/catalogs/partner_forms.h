#pragma once
// What the two partner forms (the catalogue and the quick-add dialog) share.

#include "core/db.h"

#include <QString>

class QComboBox;
class QWidget;

namespace ui {

// Fills `combo` with the partner type labels, the type key as item data.
void fill_partner_type_combo(QComboBox* combo);

// Asks "Có thể đã trùng lặp" when a partner other than `exclude_code` has
// the same name or tax code. True when saving may go on: nothing matched, or
// the user answered Yes.
bool _confirm_no_duplicate_partner(db::Connection& conn, QWidget* parent, const QString& name, const QString& tax_code,
                                   const QString& exclude_code = QString());

// The texts the two forms share.
inline constexpr const char* INDIVIDUAL_TEXT = "Cá nhân, không có MST";
inline constexpr const char* INDIVIDUAL_TOOLTIP =
    "Chỉ tích cho khách là cá nhân/khách lẻ không có mã số thuế. Địa chỉ vẫn bắt buộc.";
inline constexpr const char* LOOKUP_BUTTON_TEXT = "Tra cứu MST";
inline constexpr const char* LOOKUP_BUTTON_TOOLTIP = "Điền tên và địa chỉ từ mã số thuế (cần có mạng).";

}  // namespace ui
