// Bounds on the markup of XML from outside, checked in one pass over the bytes.
#include "core/xml_bounds.h"

#include "core/numtext.h"

#include <QList>

#include <algorithm>
#include <cstring>

#include <vector>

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

// What the XML declaration at the start says: the encoding it names (empty
// when there is no declaration or it names none), and a pseudo-attribute
// it gives twice, if any.
struct Declaration {
    QByteArray encoding;
    QByteArray repeated;
};

Declaration read_declaration(const QByteArray& data) {
    Declaration out;
    const qsizetype start = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (data.mid(start, 5) != "<?xml" || start + 5 >= data.size() || !is_blank(data[start + 5])) return out;
    const qsizetype end = data.indexOf("?>", start);
    const QByteArray declaration = data.mid(start + 5, end < 0 ? data.size() - start - 5 : end - start - 5);
    QList<QByteArray> names;
    for (qsizetype i = 0; i < declaration.size();) {
        while (i < declaration.size() && is_blank(declaration[i])) ++i;
        const qsizetype name_start = i;
        while (i < declaration.size() && !is_blank(declaration[i]) && declaration[i] != '=') ++i;
        const QByteArray name = declaration.mid(name_start, i - name_start);
        if (name.isEmpty()) break;
        while (i < declaration.size() && is_blank(declaration[i])) ++i;
        if (i >= declaration.size() || declaration[i] != '=') break;  // not well-formed: the reader says so
        ++i;
        while (i < declaration.size() && is_blank(declaration[i])) ++i;
        if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) break;
        const char quote = declaration[i];
        const qsizetype close = declaration.indexOf(quote, i + 1);
        const QByteArray value = declaration.mid(i + 1, (close < 0 ? declaration.size() : close) - i - 1);
        if (names.contains(name) && out.repeated.isEmpty()) out.repeated = name;
        names << name;
        if (name == "encoding" && out.encoding.isEmpty()) out.encoding = value;
        if (close < 0) break;
        i = close + 1;
    }
    return out;
}

// An attribute named "xmlns" or "xmlns:<prefix>" declares a namespace.
bool declares_namespace(const char* name, qsizetype length) {
    return length >= 5 && qstrncmp(name, "xmlns", 5) == 0 && (length == 5 || name[5] == ':');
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
    const Declaration declared = read_declaration(data);
    // Given twice, one value would be scanned and the other one read.
    if (!declared.repeated.isEmpty())
        return Excess{Excess::Kind::encoding, QStringLiteral("tài liệu XML ghi \"%1\" hai lần trong phần khai báo")
                                                      .arg(QString::fromUtf8(declared.repeated.left(40))) +
                                                  line_of(0)};
    if (const QByteArray& named = declared.encoding;
        !named.isEmpty() && named.toLower() != "utf-8" && named.toLower() != "utf8")
        return Excess{
            Excess::Kind::encoding,
            QStringLiteral("tài liệu XML khai báo mã \"%1\", không phải UTF-8").arg(QString::fromUtf8(named.left(40)))};
    // The namespace declarations of each open element, innermost last.
    std::vector<int> open;
    int namespaces_open = 0;
    qint64 namespaces = 0;
    // The position of `end` from `from` on, or the end of the data.
    const auto skip_past = [&](qsizetype from, const char* end) {
        const qsizetype found = data.indexOf(end, from);
        return found < 0 ? size : found + qsizetype(qstrlen(end));
    };
    while (i < size) {
        const qsizetype start = data.indexOf('<', i);
        if (start < 0) break;
        i = start + 1;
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
                return Excess{Excess::Kind::dtd, QStringLiteral("có khai báo DTD/DOCTYPE") + line_of(start)};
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
        const bool closing = begin[i] == '/';
        if (closing) ++i;
        // The element's name.
        const qsizetype name_start = i;
        while (i < size && !is_blank(begin[i]) && begin[i] != '>' && begin[i] != '/') ++i;
        if (i - name_start > MAX_NAME)
            return bound(QStringLiteral("một phần tử XML có tên dài hơn %1 byte").arg(numtext::money(MAX_NAME)) +
                         line_of(start));
        int attributes = 0;
        int declarations = 0;
        for (;;) {
            while (i < size && is_blank(begin[i])) ++i;
            if (i >= size || begin[i] == '>' || begin[i] == '/' || begin[i] == '<') break;
            const qsizetype attr_start = i;
            while (i < size && !is_blank(begin[i]) && begin[i] != '=' && begin[i] != '>' && begin[i] != '<') ++i;
            if (i - attr_start > MAX_NAME)
                return bound(QStringLiteral("một thuộc tính XML có tên dài hơn %1 byte").arg(numtext::money(MAX_NAME)) +
                             line_of(start));
            if (++attributes > MAX_ATTRIBUTES)
                return bound(QStringLiteral("một phần tử XML có hơn %1 thuộc tính").arg(MAX_ATTRIBUTES) +
                             line_of(start));
            if (declares_namespace(begin + attr_start, i - attr_start)) ++declarations;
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
                return bound(
                    QStringLiteral("một thuộc tính XML có giá trị dài hơn %1 byte").arg(numtext::money(MAX_VALUE)) +
                    line_of(start));
            i = value_end + 1;
        }
        if (closing) {
            if (!open.empty()) {
                namespaces_open -= open.back();
                open.pop_back();
            }
            continue;
        }
        if (open.size() >= static_cast<size_t>(MAX_DEPTH))
            return Excess{
                Excess::Kind::depth,
                QStringLiteral("có các phần tử XML lồng nhau quá sâu (trên %1 cấp)").arg(MAX_DEPTH) + line_of(start)};
        namespaces += declarations;
        if (namespaces_open + declarations > MAX_OPEN_NAMESPACES || namespaces > MAX_NAMESPACES)
            return bound(QStringLiteral("tài liệu XML khai báo quá nhiều không gian tên (xmlns: hơn %1 cùng lúc "
                                        "hoặc hơn %2 trong cả tài liệu)")
                             .arg(MAX_OPEN_NAMESPACES)
                             .arg(numtext::money(MAX_NAMESPACES)) +
                         line_of(start));
        const bool empty = i < size && begin[i] == '/';  // <a/> closes itself
        if (!empty) {
            open.push_back(declarations);
            namespaces_open += declarations;
        }
    }
    return std::nullopt;
}

// ================================================================ pieces of text

void PieceCutter::feed(const char* data, qsizetype size, QByteArray& out) {
    // The last byte gone through is remembered, whatever it was, so that an
    // LF knows it follows a CR, in this piece or at the end of the last one.
    for (qsizetype i = 0; i < size; after_cr_ = data[i] == '\r', ++i) {
        // Past the bound, the rest of the piece goes at once, up to the next
        // markup (the end of its section within a CDATA section).
        if (dropping_ && (state_ == State::text || (state_ == State::cdata && tail_ == 0))) {
            const char* next = static_cast<const char*>(
                std::memchr(data + i, state_ == State::text ? '<' : ']', static_cast<size_t>(size - i)));
            const qsizetype end = next ? next - data : size;
            if (end > i) {
                keeping_ = false;
                i = end - 1;
                continue;
            }
        }
        // A quoted value in a tag goes at once up to its closing quote.
        if (state_ == State::tag && quote_) {
            const char* close = static_cast<const char*>(std::memchr(data + i, quote_, static_cast<size_t>(size - i)));
            const qsizetype end = close ? close - data : size;
            if (end > i) {
                out.append(data + i, end - i);
                i = end - 1;
                continue;
            }
        }
        // A tag goes at once up to its end or a quote in it.
        if (state_ == State::tag && !quote_) {
            qsizetype end = i;
            while (end < size && data[end] != '>' && data[end] != '"' && data[end] != '\'') ++end;
            if (end > i) {
                out.append(data + i, end - i);
                i = end - 1;
                continue;
            }
        }
        // A run of plain text goes at once while the piece is within its
        // bound (an LF after a CR goes alone: the CR counted for both).
        if (state_ == State::text && !dropping_ && !(after_cr_ && data[i] == '\n')) {
            qsizetype end = i;
            while (end < size && chars_ < max_chars_) {
                const auto c = static_cast<unsigned char>(data[end]);
                if (c == '<' || c == '&' || c == '\r') break;
                if ((c & 0xC0) != 0x80) chars_ += c >= 0xF0 ? 2 : 1;
                ++end;
            }
            // Continuation bytes of the last character kept go with it.
            while (end < size && (static_cast<unsigned char>(data[end]) & 0xC0) == 0x80) ++end;
            if (end > i) {
                out.append(data + i, end - i);
                keeping_ = true;
                i = end - 1;
                continue;
            }
        }
        step(data[i], out);
    }
}

void PieceCutter::finish(QByteArray& out) {
    if (state_ == State::cdata && markup_kept_) out += QByteArray(tail_, ']');
    if (state_ == State::opening) out += '<';
    out += pending_;
    pending_.clear();
    tail_ = 0;
}

void PieceCutter::content(char c, QByteArray& out) {
    const auto u = static_cast<unsigned char>(c);
    if ((u & 0xC0) == 0x80) {  // a continuation byte: as its character
        if (keeping_) out += c;
        return;
    }
    // The reader makes CR LF one line break, and a lone CR one too: a CR
    // counts, the LF right after it does not (kept with it or dropped with it).
    if (c == '\n' && after_cr_) {
        if (keeping_) out += c;
        return;
    }
    take(QByteArrayView(&c, 1), u >= 0xF0 ? 2 : 1, out);
}

void PieceCutter::take(QByteArrayView character, int units, QByteArray& out) {
    keeping_ = !dropping_ && chars_ < max_chars_;
    if (keeping_) {
        out += character;
        chars_ += units;
    } else {
        dropping_ = true;
    }
}

void PieceCutter::reference_done(QByteArray& out) {
    // One character, two for one outside the BMP ("&#x1F600;").
    int units = 1;
    if (pending_.startsWith("&#")) {
        bool ok = false;
        const bool hex = pending_.size() > 2 && (pending_[2] == 'x' || pending_[2] == 'X');
        const QByteArray digits = pending_.mid(hex ? 3 : 2).chopped(pending_.endsWith(';') ? 1 : 0);
        if (digits.toUInt(&ok, hex ? 16 : 10) > 0xFFFF && ok) units = 2;
    }
    take(pending_, units, out);
    pending_.clear();
    state_ = State::text;
}

// A comment, a CDATA section or an instruction begins: copied unless the
// piece around it is already past its bound (nothing of it is text then).
void PieceCutter::opened(State markup, QByteArray& out) {
    ++nodes_;
    markup_kept_ = !dropping_;
    if (markup_kept_) out += pending_;
    pending_.clear();
    tail_ = 0;
    state_ = markup;
}

void PieceCutter::step(char c, QByteArray& out) {
    switch (state_) {
        case State::text:
            if (c == '<') {
                state_ = State::opening;
            } else if (c == '&') {
                pending_ = QByteArray(1, c);
                state_ = State::reference;
            } else {
                content(c, out);
            }
            return;
        case State::reference:
            if (c == '<') {  // no ';': the reader refuses it, the scan goes on
                reference_done(out);
                step(c, out);
                return;
            }
            pending_ += c;
            if (c == ';' || pending_.size() > 40) reference_done(out);
            return;
        case State::opening:
            // Most markup is a tag, told by its first character.
            if (c != '!' && c != '?') {
                if (c != '/') ++nodes_;
                out += '<';
                state_ = State::tag;
                quote_ = 0;
                step(c, out);
                return;
            }
            pending_ = c == '!' ? QByteArray("<!") : QByteArray("<?");
            if (c == '?')
                opened(State::processing, out);
            else
                state_ = State::bang;
            return;
        case State::bang: {
            pending_ += c;
            static const QByteArray COMMENT = "<!--", CDATA = "<![CDATA[";
            if (pending_ == COMMENT) {
                opened(State::comment, out);
            } else if (pending_ == CDATA) {
                opened(State::cdata, out);
            } else if (COMMENT.startsWith(pending_) || CDATA.startsWith(pending_)) {
                // not yet told
            } else {
                // Another declaration: markup, copied whole.
                const QByteArray rest = pending_.mid(2);
                out += "<!";
                pending_.clear();
                ++nodes_;
                state_ = State::declaration;
                quote_ = 0;
                brackets_ = 0;
                for (const char r : rest) step(r, out);
            }
            return;
        }
        case State::tag:
        case State::declaration:
            out += c;
            if (quote_) {
                if (c == quote_) quote_ = 0;
            } else if (c == '"' || c == '\'') {
                quote_ = c;
            } else if (state_ == State::declaration && (c == '[' || c == ']')) {
                brackets_ += c == '[' ? 1 : -1;
            } else if (c == '>' && (state_ == State::tag || brackets_ <= 0)) {
                // A new piece begins after every tag.
                state_ = State::text;
                chars_ = 0;
                dropping_ = false;
            }
            return;
        case State::comment:
        case State::processing:
            if (markup_kept_) out += c;
            if (state_ == State::comment) {
                if (c == '-')
                    tail_ = std::min(tail_ + 1, 2);
                else
                    tail_ = c == '>' && tail_ == 2 ? 3 : 0;
            } else {
                tail_ = c == '?' ? 1 : c == '>' && tail_ == 1 ? 3 : 0;
            }
            if (tail_ == 3) {
                tail_ = 0;
                state_ = State::text;
            }
            return;
        case State::cdata:
            if (c == ']') {
                ++tail_;
                return;
            }
            if (c == '>' && tail_ >= 2) {
                for (int k = 0; k < tail_ - 2; ++k) content(']', out);
                if (markup_kept_) out += "]]>";
                tail_ = 0;
                state_ = State::text;
                return;
            }
            for (int k = 0; k < tail_; ++k) content(']', out);
            tail_ = 0;
            content(c, out);
            return;
    }
}

}  // namespace xml_bounds
