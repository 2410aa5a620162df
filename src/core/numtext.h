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
// Reads a figure typed into a box (amounts, prices, quantities), whatever
// the machine's locale and whichever of "." and "," the user writes:
//   - a separator followed by a group of exactly three digits separates
//     thousands ("1.500.000", "1,500,000", "1.500" are 1,500,000 and 1,500);
//     the first group holds one to three digits, every later one three, and
//     all thousands separators are of one kind;
//   - the last separator followed by one, two or more than three digits,
//     or following a whole part of 0, is the decimal point ("2,5" and "2.5"
//     are 2.5, "1.500,5" and "1,500.5" are 1,500.5, "0.125" is 0.125); it
//     differs from the thousands separators;
//   - anything else ("1.500.5", "1.000,000", "1500.000", "12.", "abc") gives
//     no value, never a part of the text.
// Blanks and a leading "-" or "+" are allowed; no exponent. The text is one
// cell of a spreadsheet (cell_text::one_cell): the one line break or tab a
// copied cell ends with is dropped, and a tab or line break anywhere else
// (several cells pasted) gives no value, never the figures joined.
struct Figure {
    double value = 0;
    int decimals = 0;  // digits after the decimal point
};
std::optional<Figure> parse_figure(const QString& text);
// As parse_number, with 0 for empty or unreadable text.
double parse_number_or_zero(const QString& text);

// The largest amount an amount box takes: 10^12 đồng.
inline constexpr double MAX_AMOUNT = 1e12;

// What a figure box takes: at most `decimals` decimals, from `minimum` to
// `maximum`.
struct FigureLimits {
    int decimals = 0;
    double minimum = 0;
    double maximum = MAX_AMOUNT;
};
// The one checked reading of a figure typed into a box (prices, quantities,
// rates; amounts through read_amount): parse_figure's reading, 0 for empty
// text. Refuses (RefusalError, naming what was typed) a text that is no
// figure, one with more decimals than the box keeps, a negative figure where
// the box takes none ("không được âm"), one below the minimum or above the
// maximum ("vượt quá mức tối đa"), and several cells pasted
// (cell_text::several_cells_refusal).
double read_figure(const QString& text, const FigureLimits& limits);

// Reads a whole-đồng amount as typed: parse_figure's reading of a figure
// without decimal point ("1.000.000", "1,000,000" and "1000000" are one
// million); a figure with a decimal point ("12.5", "1.00"), and empty or
// unreadable text ("1.000,000", "1.00.0"), give no value.
std::optional<double> parse_amount(const QString& text);
// The amount typed in a whole-đồng box: read_figure without decimals, in
// words of money: 0 for empty text; refuses (RefusalError) an unreadable
// text, naming it, a negative amount and one above `maximum`.
double read_amount(const QString& text, double maximum = MAX_AMOUNT);

}  // namespace numtext
