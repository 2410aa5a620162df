// Bounds on the markup of XML from outside, checked in one pass over the bytes.
#include "core/xml_bounds.h"

#include "core/numtext.h"

namespace xml_bounds {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The position of the first byte that does not belong to a UTF-8 sequence
// of a character XML may hold (no NUL, no overlong form, no surrogate,
// nothing past U+10FFFF); -1 when every byte does.
qsizetype first_non_utf8(const QByteArray& data) {
    const auto* const bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const qsizetype size = data.size();
    for (qsizetype i = 0; i < size;) {
        const unsigned char c = bytes[i];
        if (c >= 0x01 && c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        char32_t least = 0, value = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2, least = 0x80, value = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, least = 0x800, value = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, least = 0x10000, value = c & 0x07;
        } else {
            return i;  // NUL, a continuation byte alone, or no lead byte at all
        }
        if (i + length > size) return i;
        for (int k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return i;
            value = (value << 6) | (bytes[i + k] & 0x3F);
        }
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return i;
        i += length;
    }
    return -1;
}

// The encoding an XML declaration at the start names; empty when there is
// no declaration or it names none.
QByteArray declared_encoding(const QByteArray& data) {
    const qsizetype start = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (data.mid(start, 5) != "<?xml" || start + 5 >= data.size() || !is_blank(data[start + 5])) return {};
    const qsizetype end = data.indexOf("?>", start);
    const QByteArray declaration = data.mid(start, end < 0 ? data.size() - start : end - start);
    const qsizetype key = declaration.indexOf("encoding");
    if (key < 0) return {};
    qsizetype i = key + 8;
    while (i < declaration.size() && is_blank(declaration[i])) ++i;
    if (i >= declaration.size() || declaration[i] != '=') return {};
    ++i;
    while (i < declaration.size() && is_blank(declaration[i])) ++i;
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return {};
    const char quote = declaration[i];
    const qsizetype close = declaration.indexOf(quote, i + 1);
    return declaration.mid(i + 1, (close < 0 ? declaration.size() : close) - i - 1);
}

}  // namespace

std::optional<Excess> excess(const QByteArray& data) {
    const char* const begin = data.constData();
    const qsizetype size = data.size();
    qsizetype i = 0;
    const auto line_of = [&](qsizetype at) {
        long long line = 1;
        for (qsizetype k = 0; k < at && k < size; ++k)
            if (begin[k] == '\n') ++line;
        return QStringLiteral(" (dòng %1)").arg(line);
    };
    const auto bound = [](const QString& description) { return Excess{Excess::Kind::bound, description}; };
    // The reader decodes what the document declares, or UTF-16 by its first
    // bytes: anything but UTF-8 would be read otherwise than scanned here.
    if (const qsizetype bad = first_non_utf8(data); bad >= 0)
        return Excess{Excess::Kind::encoding, QStringLiteral("tài liệu XML không viết bằng mã UTF-8") + line_of(bad)};
    if (const QByteArray named = declared_encoding(data);
        !named.isEmpty() && named.toLower() != "utf-8" && named.toLower() != "utf8")
        return Excess{Excess::Kind::encoding, QStringLiteral("tài liệu XML khai báo mã \"%1\", không phải UTF-8")
                                                  .arg(QString::fromUtf8(named.left(40)))};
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
            if (data.mid(i + 1, 7).toUpper() == "DOCTYPE")
                return Excess{Excess::Kind::dtd, QStringLiteral("có khai báo DTD/DOCTYPE") + line_of(open)};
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
            return bound(QStringLiteral("một phần tử XML có tên dài hơn %1 byte").arg(numtext::money(MAX_NAME)) +
                         line_of(open));
        int attributes = 0;
        for (;;) {
            while (i < size && is_blank(begin[i])) ++i;
            if (i >= size || begin[i] == '>' || begin[i] == '/' || begin[i] == '<') break;
            const qsizetype attr_start = i;
            while (i < size && !is_blank(begin[i]) && begin[i] != '=' && begin[i] != '>' && begin[i] != '<') ++i;
            if (i - attr_start > MAX_NAME)
                return bound(QStringLiteral("một thuộc tính XML có tên dài hơn %1 byte")
                                 .arg(numtext::money(MAX_NAME)) +
                             line_of(open));
            if (++attributes > MAX_ATTRIBUTES)
                return bound(QStringLiteral("một phần tử XML có hơn %1 thuộc tính").arg(MAX_ATTRIBUTES) +
                             line_of(open));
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
                return bound(QStringLiteral("một thuộc tính XML có giá trị dài hơn %1 byte")
                                 .arg(numtext::money(MAX_VALUE)) +
                             line_of(open));
            i = value_end + 1;
        }
    }
    return std::nullopt;
}

}  // namespace xml_bounds
