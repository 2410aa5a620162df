/*
 * Splits pasted text into spreadsheet cells and words the refusal when there are several. one_cell
 * and cells_of both drop the end break through without_end_break first, so they agree on what
 * counts as a single cell.
 */
#include "core/cell_text.h"

#include "core/outside_text.h"

#include <QRegularExpression>

namespace cell_text {

bool is_cell_break(QChar c) {
    switch (c.unicode()) {
        case 0x09:  // tab
        case 0x0A:  // LF
        case 0x0B:  // VT
        case 0x0C:  // FF
        case 0x0D:  // CR
        case 0x85:  // NEL
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return false;
    }
}

namespace {

// `text` without the one break a copied cell ends with (and the blanks
// after it).
QString without_end_break(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace() && !is_cell_break(text.at(end - 1))) --end;
    // CRLF is tested before the single breaks: taking only the LF off "5\r\n" would leave "5\r",
    // which one_cell would refuse as several cells.
    if (end >= 2 && text.at(end - 2) == QLatin1Char('\r') && text.at(end - 1) == QLatin1Char('\n'))
        return text.left(end - 2);
    if (end >= 1 && is_cell_break(text.at(end - 1))) return text.left(end - 1);
    return text;
}

}  // namespace

std::optional<QString> one_cell(const QString& text) {
    QString cell = without_end_break(text);
    for (const QChar c : cell)
        if (is_cell_break(c)) return std::nullopt;
    return cell;
}

QStringList cells_of(const QString& text) {
    // CRLF stands first so that it splits once: "a\r\nb" is two cells, not three. The single
    // characters must stay the same as in is_cell_break. Empty cells count, so "1\t\t3" gives
    // three.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\t\\n\\x0B\\f\\r\\x{85}\\x{2028}\\x{2029}]"));
    return without_end_break(text).split(breaks);
}

QString shown(const QString& text) {
    if (one_cell(text)) return outside_text::quoted(text.trimmed());
    QStringList cells = cells_of(text);
    for (QString& cell : cells) cell = cell.trimmed();
    return outside_text::quoted(cells.join(QStringLiteral(" | ")));
}

QString several_cells_refusal(const QString& text) {
    return QStringLiteral(
               "Đã dán %1 ô của bảng tính (\"%2\") vào một ô. Mỗi ô chỉ nhận một giá trị: hãy sao chép "
               "và dán từng ô một.")
        .arg(cells_of(text).size())
        .arg(shown(text));
}

}  // namespace cell_text
