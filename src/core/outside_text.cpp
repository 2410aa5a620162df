// Texts from outside: bounds, forbidden characters, quoting.
#include "core/outside_text.h"

#include <algorithm>

namespace outside_text {

namespace {

// Judges a single UTF-16 unit, so either half of a surrogate pair has the category Other_Surrogate
// and is not matched.
bool control_or_format(QChar c) {
    const QChar::Category kind = c.category();
    return kind == QChar::Other_Control || kind == QChar::Other_Format || kind == QChar::Separator_Line ||
           kind == QChar::Separator_Paragraph;
}

}  // namespace

bool has_control_or_format(const QString& text) { return std::any_of(text.begin(), text.end(), control_or_format); }

bool has_control_in_text(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        // Line and paragraph separators and format characters pass here, unlike in
        // control_or_format.
        return c.category() == QChar::Other_Control && c != QLatin1Char('\t') && c != QLatin1Char('\n') &&
               c != QLatin1Char('\r');
    });
}

QString cleaned(const QString& text) {
    const QString composed = text.normalized(QString::NormalizationForm_C);
    QString out;
    out.reserve(composed.size());
    for (const QChar c : composed) {
        // Comes before the control_or_format test, which matches these characters too and would
        // drop them: "a\nb" must become "a b", not "ab".
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r') ||
            c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            out += QLatin1Char(' ');
        else if (!control_or_format(c))
            out += c;
    }
    return out.trimmed();
}

QString first_chars(const QString& text, qsizetype most) {
    qsizetype end = 0;
    // `end` counts UTF-16 units, `count` characters: with `most` 2, "a😀b" takes `end` to 1, then
    // 3. A high surrogate in last place counts 1, keeping `end` within the text.
    for (qsizetype count = 0; end < text.size() && count < most; ++count)
        end += (text[end].isHighSurrogate() && end + 1 < text.size()) ? 2 : 1;
    return text.left(end);
}

QString quoted(const QString& text, qsizetype most) {
    const QString first = first_chars(text, most);
    return first.size() == text.size() ? text : first + QStringLiteral("…");
}

}  // namespace outside_text
