#include "core/csv_writer.h"

#include "core/numtext.h"

#include <cmath>

namespace csv_writer {

namespace {

// A text a spreadsheet would take for a formula: after any blanks, "=",
// "+", "-" or "@", or a tab or a carriage return.
bool formula_like(std::string_view utf8) {
    size_t i = 0;
    while (i < utf8.size() && utf8[i] == ' ') ++i;
    if (i == utf8.size()) return false;
    const char c = utf8[i];
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

// What marks a field as text for a spreadsheet: a leading "'" on a text it
// would run as a formula. A code (a tax code, an invoice number, an account)
// is written as it is, so that every reader receives its own characters.
bool needs_text_mark(std::string_view utf8) { return formula_like(utf8); }

// A field holding one of these is put in double quotes.
bool needs_quotes(std::string_view utf8) { return utf8.find_first_of(",\"\r\n") != std::string_view::npos; }

// Appends the field as written: quoted, its quotes doubled, when it must be.
void append_field(QByteArray& out, std::string_view utf8) {
    if (!needs_quotes(utf8)) {
        out.append(utf8.data(), static_cast<qsizetype>(utf8.size()));
        return;
    }
    out.append('"');
    for (const char c : utf8) {
        if (c == '"') out.append('"');
        out.append(c);
    }
    out.append('"');
}

std::string_view view_of(const QByteArray& bytes) { return {bytes.constData(), static_cast<size_t>(bytes.size())}; }

}  // namespace

Cell Cell::text(const QString& text) {
    if (needs_text_mark(view_of(text.toUtf8()))) return {QLatin1Char('\'') + text};
    return {text};
}

// A zero is written without a sign whatever its sign bit; a whole number in
// plain digits, whatever its size (a double holds whole numbers exactly up
// to 2^53, and the digits of a larger one are those of its value).
Cell Cell::real(double value) {
    if (value == 0) return {QStringLiteral("0")};
    if (std::isfinite(value) && value == std::trunc(value)) return {QString::number(value, 'f', 0)};
    return {numtext::repr(value)};
}

Cell Cell::whole(long long value) { return {QString::number(value)}; }

QString field(const QString& value) {
    QByteArray out;
    append_field(out, view_of(value.toUtf8()));
    return QString::fromUtf8(out);
}

Writer::Writer(const QStringList& header) : out_("\xEF\xBB\xBF") {
    for (const QString& h : header) cell(Cell::text(h));
    end_record();
}

void Writer::start_field() {
    if (!first_field_) out_.append(',');
    first_field_ = false;
}

Writer& Writer::text(std::string_view utf8) {
    start_field();
    if (needs_text_mark(utf8)) {
        // The leading "'" never needs quotes itself: quote the whole field
        // as it will read.
        QByteArray guarded("'");
        guarded.append(utf8.data(), static_cast<qsizetype>(utf8.size()));
        append_field(out_, view_of(guarded));
    } else {
        append_field(out_, utf8);
    }
    return *this;
}

Writer& Writer::cell(const Cell& cell) {
    start_field();
    append_field(out_, view_of(cell.value.toUtf8()));
    return *this;
}

Writer& Writer::end_record() {
    out_.append("\r\n");
    first_field_ = true;
    return *this;
}

QByteArray document(const QStringList& header, const std::vector<Record>& records) {
    Writer writer(header);
    for (const Record& record : records) {
        for (const Cell& cell : record) writer.cell(cell);
        writer.end_record();
    }
    return writer.bytes();
}

}  // namespace csv_writer
