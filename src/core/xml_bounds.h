#pragma once
// Bounds that every reader of XML from outside (e-invoices, the parts of a
// workbook) applies to the bytes before the XML reader sees them. The
// reader checks each attribute of an element against the ones before it,
// so its time grows with the square of the attributes of one element; a
// scan of the markup, linear in the bytes, refuses a document holding an
// element with more than MAX_ATTRIBUTES attributes, or a name or an
// attribute value longer than its bound, before it is parsed.

#include <QByteArray>
#include <QString>

#include <optional>

namespace xml_bounds {

inline constexpr int MAX_ATTRIBUTES = 256;     // on one element
inline constexpr qsizetype MAX_NAME = 1024;    // bytes of an element's or an attribute's name
inline constexpr qsizetype MAX_VALUE = 65536;  // bytes of one attribute value

// The Vietnamese description of the first bound `data` goes beyond ("một
// phần tử XML có hơn 256 thuộc tính (dòng 3)"); no value within them. A
// document that is not well-formed is left to the XML reader to describe.
std::optional<QString> excess(const QByteArray& data);

}  // namespace xml_bounds
