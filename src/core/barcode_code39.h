#pragma once
// Code 39 barcodes drawn as HTML for the printed barcode sheets.

#include <QString>

namespace barcode_code39 {

// Width of a narrow and of a wide element in the drawing, and bar height.
inline constexpr int NARROW_WIDTH = 2;
inline constexpr int WIDE_WIDTH = 5;

// The nine elements of one character, bar first, as 'N' (narrow) and 'W'
// (wide): "NWNNWNWNN" for "*". Letters are looked up in upper case; the
// empty text for a character that Code 39 does not encode.
QString pattern(QChar c);

// The elements of a whole barcode, "*" + code + "*", bars and spaces
// alternating from a bar, with one narrow space between characters.
// Characters that Code 39 does not encode are left out.
QString encode(const QString& code);

// One barcode block: the bars (cells of a borderless table coloured black
// and white, which the rich-text printer draws at their exact widths) with
// the label, or the code itself when the label is empty, centred under them
// in a monospace font. The label is composed (NFC) and escaped.
QString barcode_html(const QString& code, const QString& label = QString());

}  // namespace barcode_code39
