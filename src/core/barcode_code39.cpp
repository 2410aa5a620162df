/*
 * Turns a text into a Code 39 barcode made of HTML table cells. A fixed table gives the nine
 * elements of each character; encode strings them together between two "*" and barcode_html makes
 * one cell of each element. Whether an element is a bar or a space is never stored: it follows
 * from the element's place in the string, so everything here must keep bars at even places.
 */
#include "core/barcode_code39.h"

#include <QHash>

namespace barcode_code39 {

namespace {

// Elements of each character: bar, space, bar, space, bar, space, bar,
// space, bar; three of the nine are wide.
const QHash<QChar, QString>& table() {
    // Built on the first call and shared by all later ones, which only read it.
    static const QHash<QChar, QString> t = [] {
        const struct {
            char c;
            const char* elements;
        } rows[] = {
            {'0', "NNNWWNWNN"}, {'1', "WNNWNNNNW"}, {'2', "NNWWNNNNW"}, {'3', "WNWWNNNNN"}, {'4', "NNNWWNNNW"},
            {'5', "WNNWWNNNN"}, {'6', "NNWWWNNNN"}, {'7', "NNNWNNWNW"}, {'8', "WNNWNNWNN"}, {'9', "NNWWNNWNN"},
            {'A', "WNNNNWNNW"}, {'B', "NNWNNWNNW"}, {'C', "WNWNNWNNN"}, {'D', "NNNNWWNNW"}, {'E', "WNNNWWNNN"},
            {'F', "NNWNWWNNN"}, {'G', "NNNNNWWNW"}, {'H', "WNNNNWWNN"}, {'I', "NNWNNWWNN"}, {'J', "NNNNWWWNN"},
            {'K', "WNNNNNNWW"}, {'L', "NNWNNNNWW"}, {'M', "WNWNNNNWN"}, {'N', "NNNNWNNWW"}, {'O', "WNNNWNNWN"},
            {'P', "NNWNWNNWN"}, {'Q', "NNNNNNWWW"}, {'R', "WNNNNNWWN"}, {'S', "NNWNNNWWN"}, {'T', "NNNNWNWWN"},
            {'U', "WWNNNNNNW"}, {'V', "NWWNNNNNW"}, {'W', "WWWNNNNNN"}, {'X', "NWNNWNNNW"}, {'Y', "WWNNWNNNN"},
            {'Z', "NWWNWNNNN"}, {'-', "NWNNNNWNW"}, {'.', "WWNNNNWNN"}, {' ', "NWWNNNWNN"}, {'$', "NWNWNWNNN"},
            {'/', "NWNWNNNWN"}, {'+', "NWNNNWNWN"}, {'%', "NNNWNWNWN"}, {'*', "NWNNWNWNN"},
        };
        QHash<QChar, QString> h;
        for (const auto& r : rows) h.insert(QChar::fromLatin1(r.c), QString::fromLatin1(r.elements));
        return h;
    }();
    return t;
}

}  // namespace

QString pattern(QChar c) {
    const QString upper = QString(c).toUpper();
    // Upper-casing can lengthen a text ("ß" becomes "SS"); such a character has no single entry to
    // look up and counts as not encoded.
    if (upper.size() != 1) return QString();
    return table().value(upper.at(0));
}

QString encode(const QString& code) {
    QStringList parts;
    parts << pattern(QChar('*'));
    for (const QChar c : code) {
        // A "*" inside the data would read as the end of the barcode, so "A*B" gives the same bars
        // as "AB".
        if (c == QChar('*')) continue;  // the start/stop character is not data
        const QString p = pattern(c);
        if (!p.isEmpty()) parts << p;
    }
    parts << pattern(QChar('*'));
    // The narrow gap makes each character take ten places, an even number, so the next one starts
    // on a bar again. "A" gives 9 + 1 + 9 + 1 + 9 = 29 elements.
    return parts.join(QChar('N'));
}

QString barcode_html(const QString& code, const QString& label) {
    const QString elements = encode(code);
    QString bars;
    for (int i = 0; i < elements.size(); ++i) {
        const bool bar = (i % 2) == 0;
        const int width = elements.at(i) == QChar('W') ? WIDE_WIDTH : NARROW_WIDTH;
        // The first cell's line breaks give the whole row its height.
        bars += QStringLiteral("<td width=\"%1\" bgcolor=\"%2\">%3</td>")
                    .arg(QString::number(width), bar ? QStringLiteral("#000000") : QStringLiteral("#ffffff"),
                         i == 0 ? QStringLiteral("<br><br><br>") : QString());
    }
    // Composed first: a monospace type places a combining accent after its
    // letter ("dâñ" for a decomposed "dẫn").
    const QString text = (label.isEmpty() ? code : label).normalized(QString::NormalizationForm_C);
    // Both texts go in through one arg call, so a "%1" inside the label is printed as it stands
    // and not taken for a place to fill.
    return QStringLiteral(
               "<table align=\"center\" cellspacing=\"0\" cellpadding=\"0\" border=\"0\" "
               "style=\"margin-top:8px; margin-bottom:8px\">"
               "<tr><td align=\"center\"><table cellspacing=\"0\" cellpadding=\"0\" "
               "border=\"0\"><tr>%1</tr></table></td></tr>"
               "<tr><td align=\"center\" style=\"font-family:monospace; font-size:10pt\">%2</td></tr>"
               "</table>")
        .arg(bars, text.toHtmlEscaped());
}

}  // namespace barcode_code39
