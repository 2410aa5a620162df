/*
 * Breaks a text into lines no wider than a given width, measuring only through the caller's
 * function. Each paragraph is filled word by word into one open line, whose text and running width
 * change together; end_line stores it and starts afresh.
 */
#include "core/cell_wrap.h"

namespace cell_wrap {

QStringList wrap(const QString& text, double width, const Advance& advance) {
    QStringList lines;
    const double space = advance(QStringLiteral(" "));
    for (const QString& paragraph : text.split(QChar('\n'))) {
        QString line;
        double line_w = 0;
        auto end_line = [&] {
            while (line.endsWith(QChar(' '))) line.chop(1);
            lines << line;
            line.clear();
            line_w = 0;
        };
        // A word that opens a line; wider than the line, it is broken
        // between its characters.
        auto open_line = [&](const QString& word, double w) {
            if (w <= width) {
                line = word;
                line_w = w;
                return;
            }
            for (const QChar c : word) {
                const double cw = advance(QString(c));
                // A character wider than the whole line still gets a line, since an empty line is
                // never ended here. The last piece stays open: at width 5, one per character,
                // "cdefghi" stores "cdefg" and leaves "hi" for the next word to join.
                if (!line.isEmpty() && line_w + cw > width) end_line();
                line += c;
                line_w += cw;
            }
        };
        for (const QString& word : paragraph.split(QChar(' '))) {
            // Splitting "a  b" gives "a", "" and "b": the empty piece adds one blank and "b"
            // brings the other. Blanks before a line's first word are dropped.
            if (word.isEmpty()) {  // one more blank of a run, kept inside a line
                if (!line.isEmpty()) {
                    line += QChar(' ');
                    line_w += space;
                }
                continue;
            }
            const double w = advance(word);
            if (line.isEmpty()) {
                open_line(word, w);
            } else if (line_w + space + w <= width) {
                line += QChar(' ') + word;
                line_w += space + w;
            } else {
                end_line();
                open_line(word, w);
            }
        }
        // Runs for an empty paragraph too, so a blank line in the text stays a blank line.
        end_line();
    }
    return lines;
}

}  // namespace cell_wrap
