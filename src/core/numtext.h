#pragma once
// Number texts shown to the user and read back from what the user typed.
// Independent of the system locale: "," between thousands, "." before decimals.

#include <QString>
#include <optional>

namespace numtext {

// Thousands with "," and `decimals` decimals, ties to even on the exact binary
// value: money(1234567.5) == "1,234,568", money(2.5) == "2". A figure that
// shows as zero shows no sign: money(-0.0) == money(-0.4) == "0".
QString money(double value, int decimals = 0);
// Quantities: two decimals with thousands, money(value, 2).
inline QString qty(double value, int decimals = 2) { return money(value, decimals); }
// Fixed decimals without thousands separators (no sign on a zero shown).
QString fixed(double value, int decimals);
// The "%g" form: 6 significant digits, trailing zeros dropped.
QString g(double value);
// The shortest text that reads back as the same double, with ".0" for whole
// numbers ("1.0", "0.1", "1e+16", "1e-05").
QString repr(double value);
// Whole numbers as plain decimal text.
inline QString integer(long long value) { return QString::number(value); }

// The database engine's ROUND: halves away from zero.
double sql_round(double value, int digits = 0);

// Whether a typed number may carry an exponent ("2e6").
enum class Exponent { refused, accepted };

// Reads a typed number: blanks are allowed, "." is the decimal point, a
// leading "-" or "+" is allowed. A "," is read only as a thousands separator
// between full groups of three digits ("1,500,000"); any other comma makes
// the text unreadable ("1,5" is not 15). An exponent is read only when
// accepted. Empty or unreadable text, and a value too large for a double,
// give no value.
std::optional<double> parse_number(const QString& text, Exponent exponent = Exponent::refused);
// As parse_number, with 0 for empty or unreadable text.
double parse_number_or_zero(const QString& text);

// The largest amount an amount box takes: 10^12 đồng.
inline constexpr double MAX_AMOUNT = 1e12;

// Reads a whole-đồng amount as typed. There are no decimals, so a "." can
// only separate thousands, like a ",": "1.000.000" and "1,000,000" are both
// one million, "1000000" too. Separators stand only between full groups of
// three digits, all of one kind ("1.000,000" and "1.00.0" are unreadable);
// blanks and a leading "-" or "+" are allowed. Empty or unreadable text gives
// no value.
std::optional<double> parse_amount(const QString& text);
// The amount typed in a whole-đồng box: 0 for empty text. Refuses
// (RefusalError) an unreadable text, naming it, a negative amount and one
// above `maximum`.
double read_amount(const QString& text, double maximum = MAX_AMOUNT);

}  // namespace numtext
