// Bounds on the markup of XML from outside, checked in one pass over the bytes.
#include "core/xml_bounds.h"

#include "core/numtext.h"

namespace xml_bounds {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::optional<QString> excess(const QByteArray& data) {
    const char* const begin = data.constData();
    const qsizetype size = data.size();
    qsizetype i = 0;
    const auto line_of = [&](qsizetype at) {
        long long line = 1;
        for (qsizetype k = 0; k < at && k < size; ++k)
            if (begin[k] == '\n') ++line;
        return QStringLiteral(" (dòng %1)").arg(line);
    };
    // The position of `end` from `from` on, or the end of the data.
    const auto skip_past = [&](qsizetype from, const char* end) {
        const qsizetype found = data.indexOf(end, from);
        return found < 0 ? size : found + qsizetype(qstrlen(end));
    };
    while (i < size) {
        const qsizetype open = data.indexOf('<', i);
        if (open < 0) break;
        i = open + 1;
        if (i >= size) break;
        if (data.mid(i, 3) == "!--") {
            i = skip_past(i + 3, "-->");
            continue;
        }
        if (data.mid(i, 8) == "![CDATA[") {
            i = skip_past(i + 8, "]]>");
            continue;
        }
        if (begin[i] == '?') {
            i = skip_past(i + 1, "?>");
            continue;
        }
        if (begin[i] == '!') {  // a declaration: up to its '>' outside quotes and brackets
            int depth = 0;
            char quote = 0;
            for (; i < size; ++i) {
                const char c = begin[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '<' && data.mid(i + 1, 3) == "!--") {  // a comment inside: its quotes say nothing
                    i = skip_past(i + 4, "-->") - 1;
                } else if (c == '<' && i + 1 < size && begin[i + 1] == '?') {
                    i = skip_past(i + 2, "?>") - 1;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    ++depth;
                } else if (c == ']') {
                    --depth;
                } else if (c == '>' && depth <= 0) {
                    break;
                }
            }
            continue;
        }
        if (begin[i] == '/') ++i;
        // The element's name.
        const qsizetype name_start = i;
        while (i < size && !is_blank(begin[i]) && begin[i] != '>' && begin[i] != '/') ++i;
        if (i - name_start > MAX_NAME)
            return QStringLiteral("một phần tử XML có tên dài hơn %1 byte").arg(numtext::money(MAX_NAME)) +
                   line_of(open);
        int attributes = 0;
        for (;;) {
            while (i < size && is_blank(begin[i])) ++i;
            if (i >= size || begin[i] == '>' || begin[i] == '/' || begin[i] == '<') break;
            const qsizetype attr_start = i;
            while (i < size && !is_blank(begin[i]) && begin[i] != '=' && begin[i] != '>' && begin[i] != '<') ++i;
            if (i - attr_start > MAX_NAME)
                return QStringLiteral("một thuộc tính XML có tên dài hơn %1 byte").arg(numtext::money(MAX_NAME)) +
                       line_of(open);
            if (++attributes > MAX_ATTRIBUTES)
                return QStringLiteral("một phần tử XML có hơn %1 thuộc tính").arg(MAX_ATTRIBUTES) + line_of(open);
            while (i < size && is_blank(begin[i])) ++i;
            if (i >= size || begin[i] != '=') break;  // not well-formed: the reader says so
            ++i;
            while (i < size && is_blank(begin[i])) ++i;
            if (i >= size || (begin[i] != '"' && begin[i] != '\'')) break;
            const char quote = begin[i];
            const qsizetype value_start = ++i;
            const qsizetype close = data.indexOf(quote, value_start);
            const qsizetype value_end = close < 0 ? size : close;
            if (value_end - value_start > MAX_VALUE)
                return QStringLiteral("một thuộc tính XML có giá trị dài hơn %1 byte").arg(numtext::money(MAX_VALUE)) +
                       line_of(open);
            i = value_end + 1;
        }
    }
    return std::nullopt;
}

}  // namespace xml_bounds
