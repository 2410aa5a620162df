#pragma once
// Reads back what the exports wrote: the first sheet of an XLSX workbook
// (unzipped with `unzip`, read cell by cell with its style), and the text and
// page count of a PDF file (`pdftotext`, `pdfinfo`), its pages as pictures
// (`pdftoppm`), and a CSV file as python's csv module reads it.

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <vector>

namespace export_reader {

// Standard output of a program, or an empty array when it failed.
inline QByteArray run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return {};
    return p.readAllStandardOutput();
}

inline QByteArray unzip_entry(const QString& xlsx, const QString& entry) {
    return run(QStringLiteral("unzip"), {QStringLiteral("-p"), xlsx, entry});
}

inline QString pdf_text(const QString& pdf) {
    return QString::fromUtf8(run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}));
}

// The text in reading order (cell by cell) with all blanks joined, so a test
// can look for a phrase wherever it wrapped.
inline QString pdf_flat_text(const QString& pdf) {
    return QString::fromUtf8(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})).simplified();
}

// A CSV file as python's csv module reads it (UTF-8, the byte-order mark
// dropped): each record's fields, each its own characters.
inline std::vector<QStringList> python_csv(const QString& path) {
    const QByteArray json = run(QStringLiteral("python3"),
                                {QStringLiteral("-c"),
                                 QStringLiteral("import csv, json, sys\n"
                                                "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                                "    print(json.dumps(list(csv.reader(f))))"),
                                 path});
    std::vector<QStringList> rows;
    for (const QJsonValue& record : QJsonDocument::fromJson(json).array()) {
        QStringList fields;
        for (const QJsonValue& field : record.toArray()) fields << field.toString();
        rows.push_back(fields);
    }
    return rows;
}

inline int pdf_pages(const QString& pdf) {
    const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {pdf}));
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// One word of a PDF page with its box, in points from the page's top left.
struct Word {
    QString text;
    double x0, x1, y0, y1;
};
struct PageWords {
    double width = 0, height = 0;
    std::vector<Word> words;
    QString text() const {
        QStringList all;
        for (const Word& w : words) all << w.text;
        return all.join(' ');
    }
    int count(const QString& word) const {
        int n = 0;
        for (const Word& w : words) n += w.text == word;
        return n;
    }
};

// The words of each page (`pdftotext -bbox`).
inline std::vector<PageWords> pdf_words(const QString& pdf) {
    std::vector<PageWords> pages;
    QXmlStreamReader x(run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement()) continue;
        const auto a = x.attributes();
        if (x.name() == QLatin1String("page")) {
            pages.push_back({a.value("width").toDouble(), a.value("height").toDouble(), {}});
        } else if (x.name() == QLatin1String("word") && !pages.empty()) {
            Word w{QString(), a.value("xMin").toDouble(), a.value("xMax").toDouble(), a.value("yMin").toDouble(),
                   a.value("yMax").toDouble()};
            w.text = x.readElementText();
            pages.back().words.push_back(w);
        }
    }
    return pages;
}

// The dark pixels of one page rendered at `dpi` (`pdftoppm`, grey): in all,
// and those left of `left_pt` or right of `right_pt` (points from the page's
// left edge), the ink beyond the printable line.
struct Ink {
    qint64 all = 0, beyond = 0;
    double share() const { return all ? static_cast<double>(beyond) / all : 0; }
};
inline Ink page_ink(const QString& pdf, int page, double left_pt, double right_pt, int dpi = 100) {
    Ink ink;
    const QByteArray pgm =
        run(QStringLiteral("pdftoppm"),
            {QStringLiteral("-gray"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
             QString::number(page), QStringLiteral("-l"), QString::number(page), pdf});
    // "P5 <width> <height> <maxval>" and one byte a pixel.
    const auto m = QRegularExpression(QStringLiteral("^P5\\s+(\\d+)\\s+(\\d+)\\s+(\\d+)\\s"))
                       .match(QString::fromLatin1(pgm.left(64)));
    if (!m.hasMatch()) return {-1, -1};
    const int w = m.captured(1).toInt(), h = m.captured(2).toInt();
    const qsizetype start = m.capturedEnd(0);
    if (pgm.size() < start + static_cast<qsizetype>(w) * h) return {-1, -1};
    const double px = dpi / 72.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (static_cast<unsigned char>(pgm[start + static_cast<qsizetype>(y) * w + x]) >= 160) continue;
            ++ink.all;
            if (x + 1 < left_pt * px || x > right_pt * px) ++ink.beyond;
        }
    return ink;
}

struct Cell {
    QString value;  // the text, or the number as written in the sheet
    bool is_number = false;
    bool bold = false;
    double font_size = 0;
    QString align;  // horizontal alignment ("", "center", "right")
    bool wrap = false;
    QString num_format;  // format code of a custom number format
};

struct Sheet {
    QString name;
    QMap<QString, Cell> cells;  // "A1" -> cell
    QStringList merged;         // "A5:C5"
    QMap<int, double> widths;   // column index (0-based) -> width
    QMap<int, double> heights;  // row number (1-based) -> height in points, where set
    int frozen_rows = 0;        // rows above the frozen pane
    bool has(const QString& ref) const { return cells.contains(ref); }
    Cell at(const QString& ref) const { return cells.value(ref); }
};

inline Sheet read_sheet(const QString& xlsx) {
    Sheet sheet;
    {
        QXmlStreamReader x(unzip_entry(xlsx, QStringLiteral("xl/workbook.xml")));
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("sheet")) {
                sheet.name = x.attributes().value("name").toString();
                break;
            }
        }
    }
    QStringList shared;
    {
        QXmlStreamReader x(unzip_entry(xlsx, QStringLiteral("xl/sharedStrings.xml")));
        QString current;
        bool in_si = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("si")) {
                in_si = true;
                current.clear();
            } else if (x.isStartElement() && x.name() == QLatin1String("t") && in_si)
                current += x.readElementText();
            else if (x.isEndElement() && x.name() == QLatin1String("si")) {
                shared << current;
                in_si = false;
            }
        }
    }
    struct Font {
        bool bold = false;
        double size = 0;
    };
    struct Xf {
        int font = 0;
        int numfmt = 0;
        QString align;
        bool wrap = false;
    };
    std::vector<Font> fonts;
    std::vector<Xf> xfs;
    QMap<int, QString> formats;
    {
        QXmlStreamReader x(unzip_entry(xlsx, QStringLiteral("xl/styles.xml")));
        QString section;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                const auto n = x.name();
                if (n == QLatin1String("fonts") || n == QLatin1String("cellXfs") || n == QLatin1String("cellStyleXfs"))
                    section = n.toString();
                else if (n == QLatin1String("numFmt"))
                    formats.insert(x.attributes().value("numFmtId").toInt(),
                                   x.attributes().value("formatCode").toString());
                else if (n == QLatin1String("font") && section == QLatin1String("fonts"))
                    fonts.push_back({});
                else if (n == QLatin1String("b") && section == QLatin1String("fonts"))
                    fonts.back().bold = true;
                else if (n == QLatin1String("sz") && section == QLatin1String("fonts"))
                    fonts.back().size = x.attributes().value("val").toDouble();
                else if (n == QLatin1String("xf") && section == QLatin1String("cellXfs"))
                    xfs.push_back(
                        {x.attributes().value("fontId").toInt(), x.attributes().value("numFmtId").toInt(), {}, false});
                else if (n == QLatin1String("alignment") && section == QLatin1String("cellXfs")) {
                    xfs.back().align = x.attributes().value("horizontal").toString();
                    xfs.back().wrap = x.attributes().value("wrapText") == QLatin1String("1");
                }
            } else if (x.isEndElement()) {
                const auto n = x.name();
                if (n == QLatin1String("fonts") || n == QLatin1String("cellXfs") || n == QLatin1String("cellStyleXfs"))
                    section.clear();
            }
        }
    }
    {
        QXmlStreamReader x(unzip_entry(xlsx, QStringLiteral("xl/worksheets/sheet1.xml")));
        QString ref, type;
        int style = 0;
        while (!x.atEnd()) {
            x.readNext();
            if (!x.isStartElement()) continue;
            const auto n = x.name();
            if (n == QLatin1String("c")) {
                ref = x.attributes().value("r").toString();
                type = x.attributes().value("t").toString();
                style = x.attributes().value("s").toInt();
                Cell cell;
                if (style > 0 && style < static_cast<int>(xfs.size())) {
                    const Xf& xf = xfs[static_cast<size_t>(style)];
                    if (xf.font < static_cast<int>(fonts.size())) {
                        cell.bold = fonts[static_cast<size_t>(xf.font)].bold;
                        cell.font_size = fonts[static_cast<size_t>(xf.font)].size;
                    }
                    cell.align = xf.align;
                    cell.wrap = xf.wrap;
                    cell.num_format = formats.value(xf.numfmt);
                }
                sheet.cells.insert(ref, cell);
            } else if (n == QLatin1String("v")) {
                const QString v = x.readElementText();
                Cell& cell = sheet.cells[ref];
                if (type == QLatin1String("s"))
                    cell.value = shared.value(v.toInt());
                else if (type == QLatin1String("str") || type == QLatin1String("inlineStr"))
                    cell.value = v;
                else {
                    cell.value = v;
                    cell.is_number = true;
                }
            } else if (n == QLatin1String("t") && type == QLatin1String("inlineStr")) {
                sheet.cells[ref].value = x.readElementText();  // a streamed sheet's texts
            } else if (n == QLatin1String("row") && x.attributes().hasAttribute("ht")) {
                sheet.heights.insert(x.attributes().value("r").toInt(), x.attributes().value("ht").toDouble());
            } else if (n == QLatin1String("mergeCell")) {
                sheet.merged << x.attributes().value("ref").toString();
            } else if (n == QLatin1String("pane") && x.attributes().value("state") == QLatin1String("frozen")) {
                sheet.frozen_rows = x.attributes().value("ySplit").toInt();
            } else if (n == QLatin1String("col")) {
                const int min = x.attributes().value("min").toInt(), max = x.attributes().value("max").toInt();
                for (int c = min; c <= max; ++c) sheet.widths.insert(c - 1, x.attributes().value("width").toDouble());
            }
        }
    }
    return sheet;
}

// The values of every cell of the first sheet, in the order of their references.
inline QStringList sheet_values(const QString& xlsx) {
    QStringList values;
    for (const Cell& cell : read_sheet(xlsx).cells) values << cell.value;
    return values;
}

}  // namespace export_reader
