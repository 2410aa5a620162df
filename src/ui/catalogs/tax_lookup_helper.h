#pragma once
// The "Tra cứu MST" button of the partner forms: looks the typed tax code
// up and fills the form.

#include "catalogs/tax_lookup.h"
#include "core/db.h"

#include <optional>

class QLineEdit;
class QWidget;

namespace ui {

// The lookup options in force: the address template of the setting
// tax_lookup::LOOKUP_URL_SETTING, the public service when it is not set.
tax_lookup::Options tax_lookup_options(db::Connection& conn);

// Looks up the text of `tax_input` (wait cursor meanwhile). On success the
// tax field is rewritten normalised, the name and the address are filled
// only where they are empty (blanks count as empty), and an inactive
// business is warned about; the answer is returned. A failed lookup is a
// warning "Tra cứu mã số thuế" with its message, changes no field and
// returns no value.
std::optional<tax_lookup::TaxCodeInfo> fill_from_tax_code(db::Connection& conn, QWidget* parent, QLineEdit* tax_input,
                                                          QLineEdit* name_input, QLineEdit* address_input);

}  // namespace ui
