#pragma once
// Bounds that every reader of XML from outside (e-invoices, the parts of a
// workbook) applies to the bytes before the XML reader sees them, in one
// pass linear in the bytes.
//
// What the scan reads must be what the reader reads: a document is taken
// only as UTF-8 (a byte-order mark of UTF-8 allowed), so a document in
// UTF-16 or UTF-32, or declaring another encoding, or holding a byte
// sequence that is no UTF-8 (a NUL byte included), is refused; so is a
// document type declaration (DOCTYPE), whose entities and attribute
// defaults the reader would expand. Then the reader checks each attribute of
// an element against the ones before it, so its time grows with the square
// of the attributes of one element: a document holding an element with more
// than MAX_ATTRIBUTES attributes, or a name or an attribute value longer than
// its bound, is refused before it is parsed.

#include <QByteArray>
#include <QString>

#include <optional>

namespace xml_bounds {

inline constexpr int MAX_ATTRIBUTES = 256;     // on one element
inline constexpr qsizetype MAX_NAME = 1024;    // bytes of an element's or an attribute's name
inline constexpr qsizetype MAX_VALUE = 65536;  // bytes of one attribute value

struct Excess {
    enum class Kind {
        dtd,       // a document type declaration
        encoding,  // not UTF-8
        bound,     // an element, a name or a value beyond its bound
    };
    Kind kind = Kind::bound;
    // In Vietnamese, with the line: "một phần tử XML có hơn 256 thuộc tính
    // (dòng 3)", "tài liệu XML không viết bằng mã UTF-8 (dòng 1)".
    QString description;
};

// The first fault of `data` among those above; no value when it has none.
// A document that is not well-formed otherwise is left to the XML reader to
// describe.
std::optional<Excess> excess(const QByteArray& data);

}  // namespace xml_bounds
