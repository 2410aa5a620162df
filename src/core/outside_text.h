#pragma once
// Texts that come from outside (files, servers): the bounds a screen would
// allow, the characters no code or name may hold, and how much of such a
// text a message quotes.

#include <QString>

namespace outside_text {

// The most characters of a free text (a description, a name, an address).
inline constexpr qsizetype MAX_TEXT = 4000;
// The most characters of a code or a number (a voucher number, an account,
// partner or item code, a tax code, an invoice number).
inline constexpr qsizetype MAX_CODE = 100;
// The most characters of an outside text quoted in a message.
inline constexpr qsizetype QUOTED = 300;

// Whether the text holds a control character (NUL, BEL, TAB, line feed...),
// a line or paragraph separator, or a format character (zero-width space,
// right-to-left override, byte-order mark...): none is in a code or number.
bool has_control_or_format(const QString& text);
// Whether a free text (a description, a note) holds a control character
// other than a tab or a line break.
bool has_control_in_text(const QString& text);

// The text composed (NFC), its control and format characters removed
// (line breaks and tabs become blanks) and blanks at its ends trimmed.
QString cleaned(const QString& text);

// At most `most` characters of the text (a pair of surrogates is one).
QString first_chars(const QString& text, qsizetype most);
// first_chars(text, most), and "…" when the text was longer.
QString quoted(const QString& text, qsizetype most = QUOTED);

}  // namespace outside_text
