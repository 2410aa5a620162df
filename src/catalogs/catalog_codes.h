#pragma once
// The one rule of the codes a catalogue gives its partners and items: a code
// never begins with "=", "+", "-" or "@", which a spreadsheet reading an
// exported file takes for the start of a formula. A code so written would
// need the CSV's text mark ("'-KH9") and then no longer be found by its
// code; refused where a new code is typed or imported, no code needs it.
// Codes stored before the rule keep working and can still be edited.

#include <QString>

namespace catalog_codes {

// The title of the refusal on a form.
inline constexpr const char* TITLE = "Mã không hợp lệ";

// Whether `code` (its blanks around it aside) begins with none of them.
bool plain(const QString& code);

// Refuses a code that is not plain, naming the rule and, where given, where
// it stands ("ô A5"). Raises RefusalError.
void require_plain(const QString& code, const QString& where = QString());

}  // namespace catalog_codes
