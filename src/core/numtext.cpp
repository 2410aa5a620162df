/*
 * Writes doubles as text and reads typed text back, mostly through to_chars and from_chars, so the
 * process locale has no say. On the way out, money and fixed share printf_fixed and unsigned_zero.
 * On the way in, compact drops the blanks; parse_number then takes "." and "," in fixed roles,
 * while parse_figure works out from the digit groups which separator is the decimal point.
 * read_figure and read_amount wrap parse_figure for input boxes and turn what it cannot read, or
 * what breaks the limits, into a RefusalError with a message for the user.
 */
#include "core/numtext.h"

#include "core/cell_text.h"
#include "core/errors.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace numtext {
namespace {

QString special(double value) {
    // Tested first because NaN fails every comparison and would otherwise come out as "inf".
    if (std::isnan(value)) return QStringLiteral("nan");
    return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A typed number without its blanks: spaces of every kind anywhere (the
// no-break, thin and narrow no-break spaces that spreadsheets and word
// processors put between groups of thousands among them).
std::string compact(const QString& text) {
    QString t;
    t.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace() && c != QChar(0x200B) && c != QChar(0xFEFF)) t += c;
    return t.toStdString();
}

// "%.*f" of the C locale, whatever LC_NUMERIC the process runs under (the
// application sets it from the environment, and Vietnamese writes "," there).
std::string printf_fixed(double value, int decimals) {
    // The largest double has 309 digits before the point, so 330 plus the decimals leaves room for
    // sign and point, and to_chars cannot run out of space.
    std::string buf(330 + static_cast<size_t>(std::max(decimals, 0)), '\0');
    const auto r =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, std::max(decimals, 0));
    buf.resize(static_cast<size_t>(r.ptr - buf.data()));
    return buf;
}

// A figure that shows as zero carries no sign: "-0" and "-0.00" (from -0.0
// or from a small negative value rounded away) become "0" and "0.00".
std::string unsigned_zero(std::string text) {
    // Any digit from 1 to 9 keeps the sign: "-0.05" stays as it is, "-0.00" becomes "0.00".
    if (!text.empty() && text[0] == '-' && text.find_first_of("123456789", 1) == std::string::npos) text.erase(0, 1);
    return text;
}

}  // namespace

QString money(double value, int decimals) {
    if (!std::isfinite(value)) return special(value);
    const std::string s = unsigned_zero(printf_fixed(value, decimals));
    size_t start = (s[0] == '-') ? 1 : 0;
    size_t dot = s.find('.');
    size_t int_end = dot == std::string::npos ? s.size() : dot;
    std::string out = s.substr(0, start);
    const size_t digits = int_end - start;
    for (size_t i = 0; i < digits; ++i) {
        // A comma goes in where the digits still to come are a multiple of three: 1234567 has
        // seven, so commas fall before the second and the fifth, giving 1,234,567. The test on i
        // keeps one from leading 123456.
        if (i > 0 && (digits - i) % 3 == 0) out += ',';
        out += s[start + i];
    }
    out += s.substr(int_end);
    return QString::fromLatin1(out.c_str());
}

QString fixed(double value, int decimals) {
    if (!std::isfinite(value)) return special(value);
    return QString::fromLatin1(unsigned_zero(printf_fixed(value, decimals)).c_str());
}

QString g(double value) {
    if (!std::isfinite(value)) return special(value);
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);  // "%g"
    return QString::fromLatin1(unsigned_zero(std::string(buf, r.ptr)).c_str());
}

QString repr(double value) {
    if (!std::isfinite(value)) return special(value);
    char sci[64];
    // The shortest scientific form comes first because its exponent decides the layout: 0.1 gives
    // 1e-01 and goes on to the fixed form, while 1e+16 is returned as it stands.
    auto r = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    std::string s(sci, r.ptr);
    const auto epos = s.find('e');
    const int exponent = std::atoi(s.c_str() + epos + 1);
    if (exponent < -4 || exponent >= 16) return QString::fromLatin1(s.c_str());
    char fix[512];
    r = std::to_chars(fix, fix + sizeof fix, value, std::chars_format::fixed);
    std::string f(fix, r.ptr);
    if (f.find('.') == std::string::npos) f += ".0";
    return QString::fromLatin1(f.c_str());
}

double sql_round(double value, int digits) {
    // Mirrors the engine's own ROUND so that figures computed here agree with
    // figures rounded by the database triggers.
    if (digits < 0) digits = 0;
    if (digits > 30) digits = 30;
    if (!std::isfinite(value)) return value;
    constexpr double big = 9223372036854775807.0 - 1;
    // Adding a half and cutting off the fraction rounds 2.5 to 3; the next line does the same on
    // the magnitude, so -2.5 becomes -3. The bound keeps the cast within long long, as converting
    // a larger double would be undefined.
    if (digits == 0 && value >= 0 && value < big) return static_cast<double>(static_cast<long long>(value + 0.5));
    if (digits == 0 && value < 0 && (-value) < big) return -static_cast<double>(static_cast<long long>((-value) + 0.5));
    // Other cases are rounded by SQLite's own formatter and read back. Its text must be released
    // with sqlite3_free, and when memory runs out the value is returned unrounded.
    char* text = sqlite3_mprintf("%.*f", digits, value);
    if (!text) return value;
    double out = value;
    const std::string_view digits_text(text);
    std::from_chars(digits_text.data(), digits_text.data() + digits_text.size(), out);
    sqlite3_free(text);
    return out;
}

std::optional<double> parse_number(const QString& text, Exponent exponent) {
    const std::string s = compact(text);
    std::string plain;  // the text without its sign and separators
    size_t i = 0;
    bool negative = false;
    // The sign is kept apart from the digits because from_chars does not accept a leading "+"; it
    // is applied at the end.
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // Whole part: digits, grouped by threes when it holds a comma.
    int digits = 0, group = 0;
    bool grouped = false;
    for (; i < s.size() && (is_digit(s[i]) || s[i] == ','); ++i) {
        if (s[i] == ',') {
            // The group before the first comma holds one to three digits, and every group between
            // commas exactly three: "1,500,000" passes, while ",500" and "1500,000" are refused.
            if (group == 0 || (grouped ? group != 3 : group > 3)) return std::nullopt;
            grouped = true;
            group = 0;
            continue;
        }
        plain += s[i];
        ++digits;
        ++group;
    }
    // The last group has no comma after it to trigger the check in the loop, so it is checked
    // here; this is what refuses "1,5" and "1,500,".
    if (grouped && group != 3) return std::nullopt;
    if (i < s.size() && s[i] == '.') {
        plain += s[i++];
        for (; i < s.size() && is_digit(s[i]); ++i, ++digits) plain += s[i];
    }
    // Digits on both sides of the point count, so ".5" is a number but a lone "." or sign is not.
    if (digits == 0) return std::nullopt;
    if (exponent == Exponent::accepted && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        plain += s[i++];
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) plain += s[i++];
        const size_t first = i;
        for (; i < s.size() && is_digit(s[i]); ++i) plain += s[i];
        // An "e" needs at least one digit after it, so "2e" and "2e+" are refused.
        if (i == first) return std::nullopt;
    }
    // Whatever is left over makes the whole text unreadable: a letter, a second point, or an
    // exponent when the caller does not accept one.
    if (i != s.size()) return std::nullopt;
    // from_chars reads "." whatever the process locale says (strtod would
    // follow LC_NUMERIC, which the application sets from the environment).
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // A value beyond the range of a double, such as 1e400 with exponents accepted, is reported as
    // an error by from_chars and gives no value.
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

double parse_number_or_zero(const QString& text) { return parse_number(text).value_or(0.0); }

std::optional<Figure> parse_figure(const QString& text) {
    // One cell of a spreadsheet, never the figures of several joined.
    const std::optional<QString> cell = cell_text::one_cell(text);
    if (!cell) return std::nullopt;
    const std::string s = compact(*cell);
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    // The digit groups and the separators between them.
    std::vector<std::string> groups(1);
    // Always one shorter than groups: separators[g - 1] stands just before groups[g]. "1.500,5"
    // gives the groups 1, 500 and 5 with the separators "." and ",".
    std::string separators;
    for (; i < s.size(); ++i) {
        const char c = s[i];
        if (is_digit(c)) {
            groups.back() += c;
        } else if (c == '.' || c == ',') {
            // A separator needs a digit before it, which refuses ",5" and "1..5".
            if (groups.back().empty()) return std::nullopt;
            separators += c;
            groups.emplace_back();
        } else {
            return std::nullopt;
        }
    }
    const size_t last = groups.size() - 1;
    // Refuses empty text, a lone sign and a trailing separator, as in "12.".
    if (groups[last].empty()) return std::nullopt;
    // The last separator is the decimal point unless three digits follow it
    // after a whole part that may hold thousands.
    bool has_point = false;
    if (!separators.empty()) {
        // A whole part of 0 cannot be followed by thousands, so "0.125" is read as 0.125 although
        // three digits follow the separator.
        const bool zero_whole = last == 1 && groups[0] == "0";
        has_point = groups[last].size() != 3 || zero_whole;
    }
    // The number of groups before the decimal point: 2 for "1.500,5", where the last group holds
    // decimals, and 3 for "1.500.000", where there is no point.
    const size_t whole_groups = has_point ? last : last + 1;
    if (groups[0].empty()) return std::nullopt;
    if (whole_groups > 1) {
        const char thousands = separators[0];
        // A first group of four digits or more, or one with a leading zero, is no start of a
        // grouped number: "1500.000" and "01.500" are refused.
        if (groups[0].size() > 3 || (groups[0].size() > 1 && groups[0][0] == '0')) return std::nullopt;
        // Every later whole group must have three digits and the same separator as the first.
        // "1.000,000" fails here: its last group has three digits, so the comma counts as a
        // thousands separator and differs from the ".".
        for (size_t g = 1; g < whole_groups; ++g)
            if (groups[g].size() != 3 || separators[g - 1] != thousands) return std::nullopt;
        // The decimal point must differ from the thousands separator, which refuses "1.500.5".
        if (has_point && separators.back() == thousands) return std::nullopt;
    }
    std::string plain;
    for (size_t g = 0; g < whole_groups; ++g) plain += groups[g];
    Figure figure;
    if (has_point) {
        plain += '.';
        plain += groups[last];
        // Counts the digits as typed, trailing zeros included, so "1.50" has two decimals; the
        // callers hold this count against what they accept.
        figure.decimals = static_cast<int>(groups[last].size());
    }
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value)) return std::nullopt;
    // Leaves the sign off a zero, so that "-0" does not become -0.0.
    figure.value = negative && value != 0 ? -value : value;
    return figure;
}

std::optional<double> parse_amount(const QString& text) {
    const std::optional<Figure> figure = parse_figure(text);
    if (!figure || figure->decimals > 0) return std::nullopt;
    return figure->value;
}

namespace {

// The figure of a box after its reading: a refusal naming what was typed when
// it is no figure of the box.
double checked_figure(const QString& typed, const std::optional<Figure>& figure, const FigureLimits& limits,
                      const QString& noun, const QString& unreadable) {
    if (!figure) throw RefusalError(unreadable);
    // Goes by the decimals typed, not by the value. A box that takes none answers with its general
    // message on how to write a number instead of a count of decimals.
    if (figure->decimals > limits.decimals)
        throw RefusalError(
            limits.decimals == 0
                ? unreadable
                : QStringLiteral("%1 \"%2\" có quá %3 chữ số thập phân.").arg(noun, typed).arg(limits.decimals));
    const double value = figure->value;
    // Comes before the minimum check so that a negative figure gets the plainer message. The next
    // check is then left with figures below a positive minimum, or below a negative one in a box
    // that takes negative figures.
    if (value < 0 && limits.minimum >= 0)
        throw RefusalError(QStringLiteral("%1 \"%2\" không được âm.").arg(noun, typed));
    if (value < limits.minimum)
        throw RefusalError(QStringLiteral("%1 %2 nhỏ hơn mức tối thiểu %3.")
                               .arg(noun, money(value, figure->decimals), money(limits.minimum, limits.decimals)));
    if (value > limits.maximum)
        throw RefusalError(QStringLiteral("%1 %2 vượt quá mức tối đa %3.")
                               .arg(noun, money(value, figure->decimals), money(limits.maximum, 0)));
    return value;
}

}  // namespace

double read_figure(const QString& text, const FigureLimits& limits) {
    // Tested on the untrimmed text, because trimming removes tabs and line breaks at the ends,
    // which one_cell needs to see to tell several cells from one.
    if (!cell_text::one_cell(text)) throw RefusalError(cell_text::several_cells_refusal(text));
    const QString typed = text.trimmed();
    // An empty box returns 0 before any limit is looked at, so even a minimum above zero does not
    // refuse it.
    if (compact(typed).empty()) return 0;
    return checked_figure(
        typed, parse_figure(typed), limits, QStringLiteral("Số"),
        QStringLiteral("Số \"%1\" không đọc được. Hàng nghìn ngăn bằng dấu chấm hoặc dấu phẩy trước đúng ba chữ số "
                       "(1.500.000 hoặc 1,500,000); dấu cuối cùng trước một, hai hoặc hơn ba chữ số là dấu thập phân "
                       "(2,5 hoặc 2.5).")
            .arg(typed));
}

double read_amount(const QString& text, double maximum) {
    if (!cell_text::one_cell(text)) throw RefusalError(cell_text::several_cells_refusal(text));
    const QString typed = text.trimmed();
    if (compact(typed).empty()) return 0;
    // With no decimals allowed, "12,5" is refused with the same message as unreadable text, and
    // the minimum of 0 refuses negative amounts.
    return checked_figure(typed, parse_figure(typed), {.decimals = 0, .minimum = 0, .maximum = maximum},
                          QStringLiteral("Số tiền"),
                          QStringLiteral("Số tiền \"%1\" không hợp lệ. Hãy nhập số đồng, không có phần lẻ; có thể "
                                         "ngăn cách hàng nghìn bằng dấu chấm hoặc dấu phẩy (ví dụ 1.000.000 hoặc "
                                         "1,000,000).")
                              .arg(typed));
}

}  // namespace numtext
