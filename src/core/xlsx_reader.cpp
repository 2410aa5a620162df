// Reading XLSX workbooks: sheets of typed cell values.
#include "core/xlsx_reader.h"

#include "core/bounded_read.h"
#include "core/numtext.h"
#include "core/outside_text.h"
#include "core/read_stop.h"
#include "core/xml_bounds.h"
#include "core/zip_archive.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <tuple>

namespace xlsx_reader {

namespace {

const QString WORKBOOK_DEFAULT = QStringLiteral("xl/workbook.xml");

// A part's path inside the archive for a relationship's target, which is
// relative to the folder of the part that names it, or absolute from the
// archive's root when it starts with "/".
QString resolve(const QString& source_part, const QString& target) {
    QString path;
    if (target.startsWith(QLatin1Char('/'))) {
        path = target.mid(1);
    } else {
        const qsizetype slash = source_part.lastIndexOf(QLatin1Char('/'));
        path = (slash >= 0 ? source_part.left(slash + 1) : QString()) + target;
    }
    QStringList out;
    for (const QString& piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (piece == QLatin1String(".")) continue;
        if (piece == QLatin1String("..")) {
            if (!out.isEmpty()) out.removeLast();
            continue;
        }
        out << piece;
    }
    return out.join(QLatin1Char('/'));
}

// The relationships part of a part: "xl/workbook.xml" ->
// "xl/_rels/workbook.xml.rels".
QString rels_of(const QString& part) {
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

struct Relationship {
    QString type;
    QString target;  // resolved
};

const std::set<int> BUILTIN_DATE_FORMATS = {14, 15, 16, 17, 18, 19, 20, 21, 22, 27, 28, 29, 30, 31, 32, 33,
                                            34, 35, 36, 45, 46, 47, 50, 51, 52, 53, 54, 55, 56, 57, 58};

// The XML reader of a part's bytes, decoding them a few KB at a time
// rather than all at once. Every so many tokens the read asks whether the
// user stopped it.
struct PartXml {
    explicit PartXml(const QByteArray& bytes) {
        device.setData(bytes);
        device.open(QIODevice::ReadOnly);
        xml.setDevice(&device);
    }
    QXmlStreamReader::TokenType next() {
        if ((++tokens & 4095) == 0) read_stop::check();
        return xml.readNext();
    }
    // Reads on to the end of the element the reader stands on the start of.
    void skip() {
        for (int depth = 1; depth > 0 && !xml.atEnd();) {
            next();
            if (xml.isStartElement()) ++depth;
            if (xml.isEndElement()) --depth;
        }
    }
    QBuffer device;
    QXmlStreamReader xml;
    unsigned tokens = 0;
};

// The text of the current element, <t> pieces of a string item joined: the
// reader stands on the start of an <si> or <is>; phonetic runs are skipped.
// No value once the pieces pass MAX_CELL_TEXT characters: the reading stops
// there, however many pieces follow.
std::optional<QString> string_item(PartXml& reader) {
    QXmlStreamReader& xml = reader.xml;
    QString text;
    const QString outer = xml.name().toString();
    int phonetic = 0;
    while (!xml.atEnd()) {
        reader.next();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0) {
                text += xml.readElementText();
                if (text.size() > MAX_CELL_TEXT) return std::nullopt;
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == outer)
                break;
        }
    }
    return text;
}

// A cell reference "C12" as (row 11, column 2); no value when malformed.
std::optional<std::pair<int, int>> parse_ref(const QString& ref) {
    qsizetype i = 0;
    while (i < ref.size() && ref[i].isLetter()) ++i;
    const int column = column_index(ref.left(i));
    bool ok = false;
    const int row = ref.mid(i).toInt(&ok);
    if (column < 0 || !ok || row < 1) return std::nullopt;
    return std::make_pair(row - 1, column);
}

struct Range {
    int top, left, bottom, right;
};

// A range as a conditional format names what it covers: cells ("C2",
// "C2:C40"), whole columns ("C:C", "A:D") or whole rows ("2:2"); no value
// when malformed.
std::optional<Range> parse_range(const QString& text) {
    const QStringList ends = text.split(QLatin1Char(':'));
    if (ends.size() > 2) return std::nullopt;
    // Each end as (row, column), -1 for the whole of a column or of a row.
    std::pair<int, int> at[2];
    for (int i = 0; i < 2; ++i) {
        const QString& end = ends[std::min<qsizetype>(i, ends.size() - 1)];
        bool ok = false;
        const int row = end.toInt(&ok);
        if (const auto ref = parse_ref(end))
            at[i] = *ref;
        else if (const int column = column_index(end); column >= 0)
            at[i] = {-1, column};
        else if (ok && row >= 1 && end.front().isDigit())
            at[i] = {row - 1, -1};
        else
            return std::nullopt;
    }
    // Both ends of one kind: "C:C" and "2:2", never "C:2".
    if ((at[0].first < 0) != (at[1].first < 0) || (at[0].second < 0) != (at[1].second < 0)) return std::nullopt;
    const auto span = [](int a, int b, int whole) {
        return a < 0 ? std::pair{0, whole - 1} : std::pair{std::min(a, b), std::max(a, b)};
    };
    const auto [top, bottom] = span(at[0].first, at[1].first, MAX_ROWS);
    const auto [left, right] = span(at[0].second, at[1].second, MAX_COLUMNS);
    return Range{top, left, bottom, right};
}

const Cell EMPTY_CELL;

// An attribute's truth value: "1" or "true" (any letter case).
bool is_true(QStringView value) {
    return value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// An attribute that reads as a number below `least` ("0", "0.1").
bool below(QStringView value, double least) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok && number < least;
}

// The serial of 1 January 10000 in the 1900 date system: no date-time at or
// past it (nor before day 0) is read from a number.
constexpr double SERIAL_YEAR_10000 = 2958466;

// Counts the elements of a part against a limit.
struct Budget {
    QString part;  // "trang tính 'Sheet1'"
    QString file;
    QString unit;  // what is counted: "ô"
    int limit = MAX_CELLS;
    int used = 0;

    void take() {
        if (++used <= limit) return;
        throw XlsxError(QStringLiteral("%1 của file %2 có hơn %3 %4, quá lớn để đọc.")
                            .arg(part, file, numtext::money(limit), unit));
    }
};

// A cell read out of the file's order, before it is put in its place.
struct Placed {
    int row, column;
    Cell cell;
};

// Puts the cells read out of order (`stray`, in file order) in their places
// among the rows: of two cells at one place the later one in the file
// stands, which is always the stray one.
void place_stray(std::vector<Row>& rows, std::vector<Placed>& stray) {
    std::vector<Placed> all;
    for (Row& r : rows)
        for (RowCell& c : r.cells) all.push_back({r.index, c.column, std::move(c.cell)});
    for (Placed& p : stray) all.push_back(std::move(p));
    stray.clear();
    const auto before = [](const Placed& x, const Placed& y) {
        return x.row != y.row ? x.row < y.row : x.column < y.column;
    };
    std::stable_sort(all.begin(), all.end(), before);
    rows.clear();
    for (size_t i = 0; i < all.size(); ++i) {
        if (i + 1 < all.size() && !before(all[i], all[i + 1])) continue;  // a later cell takes the place
        if (rows.empty() || rows.back().index != all[i].row) rows.push_back({all[i].row, {}});
        rows.back().cells.push_back({all[i].column, std::move(all[i].cell)});
    }
}

// Drops every cell that a merged range covers, other than the range's
// top-left cell. The ranges are swept down the rows with the columns they
// cover counted in a Fenwick tree, so the work follows the cells and ranges,
// not the area they span.
void clear_merged(std::vector<Row>& rows, const std::vector<Range>& merges) {
    if (merges.empty()) return;
    std::vector<int> tree(static_cast<size_t>(MAX_COLUMNS) + 2, 0);
    const auto add = [&](int column, int delta) {
        for (int i = column + 1; i < static_cast<int>(tree.size()); i += i & -i) tree[static_cast<size_t>(i)] += delta;
    };
    const auto covering = [&](int column) {
        int sum = 0;
        for (int i = column + 1; i > 0; i -= i & -i) sum += tree[static_cast<size_t>(i)];
        return sum;
    };
    const auto cover = [&](const Range& m, int delta) {
        add(m.left, delta);
        add(m.right + 1, -delta);
    };
    std::vector<Range> opening = merges, closing = merges;
    std::sort(opening.begin(), opening.end(), [](const Range& a, const Range& b) { return a.top < b.top; });
    std::sort(closing.begin(), closing.end(), [](const Range& a, const Range& b) { return a.bottom < b.bottom; });
    QHash<qint64, int> corners;  // ranges by their top-left cell
    for (const Range& m : merges) ++corners[qint64(m.top) * MAX_COLUMNS + m.left];
    size_t opened = 0, closed = 0;
    for (Row& row : rows) {
        for (; opened < opening.size() && opening[opened].top <= row.index; ++opened) cover(opening[opened], 1);
        for (; closed < closing.size() && closing[closed].bottom < row.index; ++closed) cover(closing[closed], -1);
        // A cell covered by more ranges than start at it goes.
        std::erase_if(row.cells, [&](const RowCell& c) {
            return covering(c.column) > corners.value(qint64(row.index) * MAX_COLUMNS + c.column);
        });
    }
    std::erase_if(rows, [](const Row& r) { return r.cells.empty(); });
}

// Ranges of positions sorted and joined where they touch or overlap.
void merge_ranges(std::vector<std::pair<int, int>>& ranges) {
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& range : ranges) {
        if (!merged.empty() && range.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    ranges = std::move(merged);
}

// Whether a section of a number format shows a character: a digit or text
// placeholder, a letter of a date or a time, a literal character that is no
// blank; not a colour, a condition, a locale, a space the width of a
// character ("_)") or a blank.
bool section_shows(QStringView section) {
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == QLatin1Char('"')) {
            const qsizetype end = section.indexOf(QLatin1Char('"'), i + 1);
            const QStringView quoted = section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1);
            if (!quoted.trimmed().isEmpty()) return true;
            if (end < 0) return false;
            i = end;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('*')) {
            if (i + 1 < section.size() && !section[i + 1].isSpace()) return true;
            ++i;
        } else if (c == QLatin1Char('_')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = section.indexOf(QLatin1Char(']'), i + 1);
            const QStringView inside = section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1);
            static const QRegularExpression elapsed(QStringLiteral("^(h+|m+|s+)$"),
                                                    QRegularExpression::CaseInsensitiveOption);
            if (elapsed.match(inside).hasMatch()) return true;
            // A currency: "[$₫-42A]" shows "₫".
            if (inside.startsWith(QLatin1Char('$'))) {
                const qsizetype dash = inside.indexOf(QLatin1Char('-'));
                if (!inside.mid(1, dash < 0 ? -1 : dash - 1).trimmed().isEmpty()) return true;
            }
            if (end < 0) return false;
            i = end;
        } else if (!c.isSpace()) {
            return true;
        }
    }
    return false;
}

// A section that chooses by a condition ("[>100]").
bool has_condition(QStringView section) {
    static const QRegularExpression condition(QStringLiteral("\\[\\s*[<>=]"));
    return condition.match(section).hasMatch();
}

}  // namespace

// ================================================================ helpers

HiddenValues hidden_values(const QString& format_code) {
    // The sections, split at the ";" outside quotes, escapes and brackets.
    QList<QStringView> sections;
    qsizetype start = 0;
    for (qsizetype i = 0; i < format_code.size(); ++i) {
        const QChar c = format_code[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('[')) {
            const qsizetype end =
                format_code.indexOf(c == QLatin1Char('"') ? QLatin1Char('"') : QLatin1Char(']'), i + 1);
            if (end < 0) break;
            i = end;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char(';')) {
            sections << QStringView(format_code).mid(start, i - start);
            start = i + 1;
        }
    }
    sections << QStringView(format_code).mid(start);
    std::vector<bool> shows;
    bool conditions = false;
    for (const QStringView section : sections) {
        shows.push_back(section_shows(section));
        conditions = conditions || has_condition(section);
    }
    HiddenValues hidden;
    const size_t n = shows.size();
    if (conditions) {
        // Which section a number takes depends on it: any hiding one may.
        const auto numbers = shows.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(n, 3));
        hidden.positive = hidden.negative = hidden.zero = std::find(shows.begin(), numbers, false) != numbers;
    } else {
        hidden.positive = !shows[0];
        hidden.negative = !shows[n >= 2 ? 1 : 0];
        hidden.zero = !shows[n >= 3 ? 2 : 0];
    }
    // A text shows as it is unless a fourth section, or a lone one holding
    // "@", is the texts'.
    if (n >= 4)
        hidden.text = !shows[3];
    else if (n == 1 && sections[0].contains(QLatin1Char('@')))
        hidden.text = !shows[0];
    return hidden;
}

int column_index(const QString& letters) {
    if (letters.isEmpty() || letters.size() > 3) return -1;
    int n = 0;
    for (const QChar c : letters) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z') return -1;
        n = n * 26 + (u - u'A' + 1);
    }
    return n - 1;
}

QString column_name(int column) {
    QString letters;
    for (int n = column + 1; n > 0; n = (n - 1) / 26) letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

std::optional<QString> unseen(const Sheet& sheet, int row, int column, const Cell& cell) {
    const QString place = column_name(column) + QString::number(row + 1);
    if (sheet.column_hidden(column))
        return QStringLiteral(
                   "ô %1 nằm trong cột %2 đang ẩn (hoặc hẹp đến mức không hiện được chữ nào), người dùng "
                   "không nhìn thấy")
            .arg(place, column_name(column));
    if (cell.format_hides)
        return QStringLiteral(
                   "ô %1 có định dạng số không hiện giá trị (như \";;;\"), người dùng không nhìn thấy giá "
                   "trị trong ô")
            .arg(place);
    if (cell.condition_hides)
        return QStringLiteral(
                   "ô %1 có định dạng có điều kiện (Conditional Formatting) với định dạng số không hiện giá trị "
                   "(như \";;;\"), người dùng không nhìn thấy giá trị trong ô")
            .arg(place);
    if (cell.formula && sheet.stale_cached_values)
        return QStringLiteral(
                   "ô %1 là công thức mà file ghi rằng giá trị lưu sẵn đã cũ, phải tính lại khi mở; hãy "
                   "mở file bằng chương trình bảng tính, lưu lại rồi chọn lại")
            .arg(place);
    return std::nullopt;
}

QDateTime serial_to_date_time(double serial, bool date1904) {
    // The 1900 system counts 29 February 1900, which never was: serials
    // before 1 March 1900 count from one day later.
    QDate base = date1904 ? QDate(1904, 1, 1) : (serial < 61 ? QDate(1899, 12, 31) : QDate(1899, 12, 30));
    if (!date1904 && serial >= 60 && serial < 61) serial = 59 + (serial - 60);  // the day that never was
    const double days = std::floor(serial);
    // To the nearest millisecond: a serial written from a date through
    // floating point that lands a hair below midnight is that midnight.
    qint64 ms = std::llround((serial - days) * 86400000.0);
    QDate date = base.addDays(static_cast<qint64>(days));
    if (ms >= 86400000) {
        date = date.addDays(1);
        ms -= 86400000;
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), Qt::UTC);
}

bool is_date_format(const QString& format_code) {
    QString code;
    // Quoted texts, escaped and padding characters, and bracketed parts
    // (colours, conditions, locales) say nothing of the kind; an elapsed
    // time ([h], [mm], [ss]) does.
    for (qsizetype i = 0; i < format_code.size(); ++i) {
        const QChar c = format_code[i];
        if (c == QLatin1Char('"')) {
            const qsizetype end = format_code.indexOf(QLatin1Char('"'), i + 1);
            if (end < 0) break;
            i = end;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = format_code.indexOf(QLatin1Char(']'), i + 1);
            if (end < 0) break;
            static const QRegularExpression elapsed(QStringLiteral("^(h+|m+|s+)$"),
                                                    QRegularExpression::CaseInsensitiveOption);
            if (elapsed.match(format_code.mid(i + 1, end - i - 1)).hasMatch()) return true;
            i = end;
        } else {
            code += c.toLower();
        }
    }
    if (code.trimmed() == QLatin1String("general")) return false;
    for (const QChar c : code)
        if (c == QLatin1Char('d') || c == QLatin1Char('m') || c == QLatin1Char('y') || c == QLatin1Char('h') ||
            c == QLatin1Char('s'))
            return true;
    return false;
}

const Cell& Row::cell(int column) const {
    const auto found = std::lower_bound(cells.begin(), cells.end(), column,
                                        [](const RowCell& c, int wanted) { return c.column < wanted; });
    return found != cells.end() && found->column == column ? found->cell : EMPTY_CELL;
}

bool Sheet::column_hidden(int column) const {
    // The ranges are in order and apart: the last one starting at or before
    // the column is the only one that may hold it.
    const auto after = std::upper_bound(hidden_columns.begin(), hidden_columns.end(), column,
                                        [](int c, const std::pair<int, int>& range) { return c < range.first; });
    return after != hidden_columns.begin() && std::prev(after)->second >= column;
}

const Cell& Sheet::cell(int row, int column) const {
    const auto found =
        std::lower_bound(rows.begin(), rows.end(), row, [](const Row& r, int wanted) { return r.index < wanted; });
    return found != rows.end() && found->index == row ? found->cell(column) : EMPTY_CELL;
}

// ================================================================ conditional formats

namespace {

// A rule of a conditional format whose number format shows nothing of some
// values: which values, and for which its condition holds.
struct HidingRule {
    HiddenValues hidden;
    // A comparison of the value with numbers ("cellIs"); empty when the
    // condition cannot be told without working out a formula (an
    // expression, a comparison with a cell or a text, any other kind): it
    // may hold for any value.
    QString op;
    double first = 0, second = 0;

    bool holds(double v) const {
        const double low = std::min(first, second), high = std::max(first, second);
        if (op == QLatin1String("lessThan")) return v < first;
        if (op == QLatin1String("lessThanOrEqual")) return v <= first;
        if (op == QLatin1String("greaterThan")) return v > first;
        if (op == QLatin1String("greaterThanOrEqual")) return v >= first;
        if (op == QLatin1String("equal")) return v == first;
        if (op == QLatin1String("notEqual")) return v != first;
        if (op == QLatin1String("between")) return v >= low && v <= high;
        if (op == QLatin1String("notBetween")) return v < low || v > high;
        return true;
    }

    bool hides(const Cell& cell) const {
        if (cell.type == Cell::Type::text) return hidden.text;
        if (cell.type != Cell::Type::number && cell.type != Cell::Type::date_time) return false;
        const double v = cell.number;
        return (v > 0 ? hidden.positive : v < 0 ? hidden.negative : hidden.zero) && holds(v);
    }
};

// The rule of a cfRule element, of its kind, operator and formulas; no value
// when its number format hides nothing.
std::optional<HidingRule> hiding_rule(const HiddenValues& hidden, QStringView type, QStringView op,
                                      const QStringList& formulas) {
    if (hidden == HiddenValues{}) return std::nullopt;
    HidingRule rule{hidden};
    const bool two = op == QLatin1String("between") || op == QLatin1String("notBetween");
    if (type != QLatin1String("cellIs") || formulas.size() != (two ? 2 : 1)) return rule;
    double numbers[2] = {0, 0};
    for (qsizetype i = 0; i < formulas.size(); ++i) {
        bool ok = false;
        numbers[i] = formulas[i].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(numbers[i])) return rule;
    }
    static const QStringList known = {"lessThan", "lessThanOrEqual", "greaterThan", "greaterThanOrEqual",
                                      "equal",    "notEqual",        "between",     "notBetween"};
    if (!known.contains(op)) return rule;
    rule.op = op.toString();
    rule.first = numbers[0];
    rule.second = two ? numbers[1] : numbers[0];
    return rule;
}

// A conditional format that may hide values: its ranges, each kept once,
// and its hiding rules beside them (never a pair of each rule and range).
struct HidingFormat {
    std::vector<Range> ranges;
    std::vector<HidingRule> rules;
};

// The most cells (and rows) the hiding formats of a sheet may cover, and the
// rules tried on them, counted once per range and rule: ranges over each
// other, or one cell under many rules, cost each their own.
constexpr qint64 MAX_CONDITIONAL_VISITS = 8LL * MAX_CELLS;

// Marks each held cell whose value a hiding rule over it may show nothing
// of. Only the rows and cells held within each range are walked.
void mark_conditional(std::vector<Row>& rows, const std::vector<HidingFormat>& formats, const QString& sheet_name) {
    qint64 visits = 0;
    const auto visit = [&] {
        if (++visits <= MAX_CONDITIONAL_VISITS) return;
        throw XlsxError(QStringLiteral("trang tính '%1' có định dạng có điều kiện phủ lên nhau quá nhiều lần, quá lớn "
                                       "để đọc.")
                            .arg(outside_text::quoted(sheet_name)));
    };
    for (const HidingFormat& format : formats)
        for (const Range& range : format.ranges) {
            auto row = std::lower_bound(rows.begin(), rows.end(), range.top,
                                        [](const Row& r, int wanted) { return r.index < wanted; });
            for (; row != rows.end() && row->index <= range.bottom; ++row) {
                visit();
                auto c = std::lower_bound(row->cells.begin(), row->cells.end(), range.left,
                                          [](const RowCell& x, int wanted) { return x.column < wanted; });
                for (; c != row->cells.end() && c->column <= range.right; ++c) {
                    visit();
                    for (auto rule = format.rules.begin(); !c->cell.condition_hides && rule != format.rules.end();
                         ++rule) {
                        visit();
                        c->cell.condition_hides = rule->hides(c->cell);
                    }
                }
            }
        }
}

}  // namespace

// ================================================================ the workbook

struct Workbook::Impl {
    QString path;
    std::unique_ptr<zip_archive::Reader> zip;
    bool date1904 = false;
    bool recalculate_on_load = false;  // the file asks for its formulas to be worked out again when opened
    int active = 0;
    QStringList names;
    std::vector<bool> hidden;  // by sheet: hidden or very hidden
    QStringList sheet_parts;   // resolved, one per sheet; empty when the relationship is missing
    QStringList shared_strings;
    struct Style {
        bool date = false;
        HiddenValues hidden;
    };
    std::vector<Style> styles;  // by cell style index
    // What the number format of each conditional format's style (by its
    // index, dxfId) shows nothing of; nothing for a style without one.
    std::vector<HiddenValues> dxf_hidden;

    // A part's bytes; no value when the archive has no such part. No piece
    // of text is kept past MAX_CELL_TEXT + 1 characters, as the part is
    // unpacked: a cell's text that long is refused as too long for a cell,
    // naming it, and what a reader skips (a formula) costs nothing. A part of
    // more than MAX_PART_ELEMENTS elements is refused as it is unpacked.
    std::optional<QByteArray> part(const QString& name) const {
        const std::optional<int> index = zip->index_of(name, Qt::CaseInsensitive);
        if (!index) return std::nullopt;
        try {
            QByteArray data;
            xml_bounds::PieceCutter cutter(MAX_CELL_TEXT + 1);
            zip->read_pieces(*index, PART_LIMIT, [&](const char* piece, qsizetype size) {
                cutter.feed(piece, size, data);
                // Counted as the bytes come: what passes the bound is never
                // unpacked, let alone parsed.
                if (cutter.nodes() > MAX_PART_ELEMENTS)
                    throw XlsxError(QStringLiteral("phần %1 của file %2 có hơn %3 phần tử XML, quá lớn để đọc.")
                                        .arg(outside_text::quoted(name), QFileInfo(path).fileName(),
                                             numtext::money(MAX_PART_ELEMENTS)));
            });
            cutter.finish(data);
            // A workbook's parts are UTF-8 and declare no DTD, so no entity
            // or attribute default is ever expanded.
            if (const std::optional<xml_bounds::Excess> excess = xml_bounds::excess(data))
                throw XlsxError(QStringLiteral("phần ") + outside_text::quoted(name) + QStringLiteral(" của file: ") +
                                excess->description + QStringLiteral(", không đọc được."));
            return data;
        } catch (const zip_archive::MemberTooLarge&) {
            throw XlsxError(QStringLiteral("phần ") + outside_text::quoted(name) +
                            QStringLiteral(" của file quá lớn, không đọc được."));
        } catch (const zip_archive::ZipError& e) {
            throw XlsxError(QStringLiteral("không đọc được phần ") + outside_text::quoted(name) +
                            QStringLiteral(" của file (") + e.message() + QStringLiteral(")."));
        }
    }

    static void check(const QXmlStreamReader& xml, const QString& name) {
        if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
            throw XlsxError(QStringLiteral("phần ") + outside_text::quoted(name) +
                            QStringLiteral(" của file bị hỏng (") + xml.errorString() +
                            QStringLiteral(", dòng %1).").arg(xml.lineNumber()));
        if (xml.hasError())
            throw XlsxError(QStringLiteral("phần ") + outside_text::quoted(name) +
                            QStringLiteral(" của file bị cắt cụt."));
    }

    QMap<QString, Relationship> relationships(const QString& source) const {
        QMap<QString, Relationship> out;
        const QString name = rels_of(source);
        const auto data = part(name);
        if (!data) return out;
        Budget budget{QStringLiteral("phần ") + outside_text::quoted(name), QFileInfo(path).fileName(),
                      QStringLiteral("liên kết"), MAX_RELATIONSHIPS};
        PartXml reader(*data);
        QXmlStreamReader& xml = reader.xml;
        while (!xml.atEnd()) {
            reader.next();
            if (!xml.isStartElement() || xml.name() != QLatin1String("Relationship")) continue;
            budget.take();
            const auto a = xml.attributes();
            // A link outside the file is never followed.
            if (a.value(QLatin1String("TargetMode")).compare(QLatin1String("External"), Qt::CaseInsensitive) == 0)
                continue;
            out.insert(a.value(QLatin1String("Id")).toString(),
                       {a.value(QLatin1String("Type")).toString(),
                        resolve(source, a.value(QLatin1String("Target")).toString())});
        }
        check(xml, name);
        return out;
    }

    QString workbook_part() const {
        const auto root = relationships(QString());  // "_rels/.rels"
        for (const Relationship& r : root)
            if (r.type.endsWith(QLatin1String("/officeDocument"))) return r.target;
        return WORKBOOK_DEFAULT;
    }

    void read_workbook(const QString& name) {
        const auto data = part(name);
        if (!data)
            throw XlsxError(QStringLiteral("thiếu phần ") + outside_text::quoted(name) +
                            QStringLiteral(" - đây không phải file Excel .xlsx (bảng tính)."));
        QStringList ids;
        Budget budget{QStringLiteral("danh sách trang tính"), QFileInfo(path).fileName(), QStringLiteral("trang tính"),
                      MAX_SHEETS};
        PartXml reader(*data);
        QXmlStreamReader& xml = reader.xml;
        bool have_active = false;
        while (!xml.atEnd()) {
            reader.next();
            if (!xml.isStartElement()) continue;
            const auto a = xml.attributes();
            if (xml.name() == QLatin1String("workbookPr")) {
                const QString d = a.value(QLatin1String("date1904")).toString().toLower();
                date1904 = d == QLatin1String("1") || d == QLatin1String("true");
            } else if (xml.name() == QLatin1String("calcPr")) {
                recalculate_on_load = is_true(a.value(QLatin1String("fullCalcOnLoad")));
            } else if (xml.name() == QLatin1String("workbookView") && !have_active) {
                have_active = true;
                active = a.value(QLatin1String("activeTab")).toInt();
            } else if (xml.name() == QLatin1String("sheet")) {
                budget.take();
                names << a.value(QLatin1String("name")).toString();
                const auto state = a.value(QLatin1String("state"));
                hidden.push_back(state.compare(QLatin1String("hidden"), Qt::CaseInsensitive) == 0 ||
                                 state.compare(QLatin1String("veryHidden"), Qt::CaseInsensitive) == 0);
                QString id;
                for (const QXmlStreamAttribute& attr : a)
                    if (attr.name() == QLatin1String("id")) id = attr.value().toString();
                ids << id;
            }
        }
        check(xml, name);
        if (names.isEmpty())
            throw XlsxError(QStringLiteral("file không có trang tính (sheet) nào - đây không phải file Excel .xlsx."));
        if (active < 0 || active >= names.size()) active = 0;

        const auto rels = relationships(name);
        QString strings_part, styles_part;
        for (const Relationship& r : rels) {
            if (r.type.endsWith(QLatin1String("/sharedStrings"))) strings_part = r.target;
            if (r.type.endsWith(QLatin1String("/styles"))) styles_part = r.target;
        }
        for (const QString& id : ids) sheet_parts << (rels.contains(id) ? rels.value(id).target : QString());
        if (!strings_part.isEmpty()) read_shared_strings(strings_part);
        if (!styles_part.isEmpty()) read_styles(styles_part);
    }

    void read_shared_strings(const QString& name) {
        const auto data = part(name);
        if (!data) return;
        Budget budget{QStringLiteral("bảng chuỗi dùng chung"), QFileInfo(path).fileName(), QStringLiteral("chuỗi")};
        PartXml reader(*data);
        QXmlStreamReader& xml = reader.xml;
        while (!xml.atEnd()) {
            reader.next();
            if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
                budget.take();
                const std::optional<QString> item = string_item(reader);
                if (item) shared_strings << item->normalized(QString::NormalizationForm_C);
                if (!item || shared_strings.back().size() > MAX_CELL_TEXT)
                    throw XlsxError(QStringLiteral("bảng chuỗi dùng chung của file có chuỗi dài hơn %1 ký tự, quá "
                                                   "dài cho một ô.")
                                        .arg(numtext::money(MAX_CELL_TEXT)));
            }
        }
        check(xml, name);
    }

    void read_styles(const QString& name) {
        const auto data = part(name);
        if (!data) return;
        QHash<int, Style> custom;  // what each custom format shows
        Budget budget{QStringLiteral("bảng định dạng"), QFileInfo(path).fileName(), QStringLiteral("định dạng")};
        PartXml reader(*data);
        QXmlStreamReader& xml = reader.xml;
        bool in_cell_xfs = false;
        bool in_dxfs = false, in_dxf = false;  // the formats of the conditional formats
        while (!xml.atEnd()) {
            reader.next();
            if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) in_cell_xfs = false;
            if (xml.isEndElement() && xml.name() == QLatin1String("dxfs")) in_dxfs = false;
            if (xml.isEndElement() && xml.name() == QLatin1String("dxf")) in_dxf = false;
            if (!xml.isStartElement()) continue;
            const auto a = xml.attributes();
            if (xml.name() == QLatin1String("numFmt")) {
                budget.take();
                const QString code = a.value(QLatin1String("formatCode")).toString();
                const int id = a.value(QLatin1String("numFmtId")).toInt();
                if (in_dxf)  // the number format a conditional format puts on its cells
                    dxf_hidden.back() =
                        a.hasAttribute(QLatin1String("formatCode")) ? hidden_values(code) : custom.value(id).hidden;
                else
                    custom.insert(id, {is_date_format(code), hidden_values(code)});
            } else if (xml.name() == QLatin1String("dxfs")) {
                in_dxfs = true;
            } else if (xml.name() == QLatin1String("dxf") && in_dxfs) {
                budget.take();
                in_dxf = true;
                dxf_hidden.emplace_back();
            } else if (xml.name() == QLatin1String("cellXfs")) {
                in_cell_xfs = true;
            } else if (xml.name() == QLatin1String("xf") && in_cell_xfs) {
                budget.take();
                const int id = a.value(QLatin1String("numFmtId")).toInt();
                styles.push_back(custom.contains(id) ? custom.value(id)
                                                     : Style{BUILTIN_DATE_FORMATS.count(id) > 0, {}});
            }
        }
        check(xml, name);
    }

    Style style_of(int style) const {
        return style >= 0 && style < static_cast<int>(styles.size()) ? styles[static_cast<size_t>(style)] : Style{};
    }

    // The value with what its style's number format shows of it.
    Cell value_of(const QString& type, int style, const std::optional<QString>& v,
                  const std::optional<QString>& inline_text) const {
        Cell cell = typed_value(type, style, v, inline_text);
        const HiddenValues hidden = style_of(style).hidden;
        if (cell.type == Cell::Type::text)
            cell.format_hides = hidden.text;
        else if (cell.type == Cell::Type::number || cell.type == Cell::Type::date_time)
            cell.format_hides = cell.number > 0 ? hidden.positive : cell.number < 0 ? hidden.negative : hidden.zero;
        return cell;
    }

    Cell typed_value(const QString& type, int style, const std::optional<QString>& v,
                     const std::optional<QString>& inline_text) const {
        Cell cell;
        if (type == QLatin1String("inlineStr")) {
            cell.type = Cell::Type::text;
            cell.text = inline_text.value_or(QString()).normalized(QString::NormalizationForm_C);
            return cell;
        }
        if (!v) return cell;
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int index = v->trimmed().toInt(&ok);
            if (!ok || index < 0 || index >= shared_strings.size()) return cell;
            cell.type = Cell::Type::text;
            cell.text = shared_strings[index];
        } else if (type == QLatin1String("str")) {
            cell.type = Cell::Type::text;
            cell.text = v->normalized(QString::NormalizationForm_C);
        } else if (type == QLatin1String("b")) {
            cell.type = Cell::Type::boolean;
            cell.number = v->trimmed() == QLatin1String("1") || v->trimmed().toLower() == QLatin1String("true");
        } else if (type == QLatin1String("e")) {
            cell.type = Cell::Type::error;
            cell.text = *v;
        } else if (type == QLatin1String("d")) {
            QDateTime when = QDateTime::fromString(v->trimmed(), Qt::ISODateWithMs);
            if (!when.isValid()) {
                const QDate day = QDate::fromString(v->trimmed(), Qt::ISODate);
                if (day.isValid()) when = QDateTime(day, QTime(0, 0));
            }
            if (!when.isValid()) return cell;
            cell.type = Cell::Type::date_time;
            cell.date_time = QDateTime(when.date(), when.time(), Qt::UTC);
        } else {
            if (v->trimmed().isEmpty()) return cell;
            bool ok = false;
            const double number = v->trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(number)) {
                cell.type = Cell::Type::error;
                cell.text = *v;
                return cell;
            }
            cell.number = number;
            if (style_of(style).date && number >= 0 && number < SERIAL_YEAR_10000) {
                cell.date_time = serial_to_date_time(number, date1904);
                if (cell.date_time.date().year() <= 9999) {
                    cell.type = Cell::Type::date_time;
                    return cell;
                }
                cell.date_time = QDateTime();
            }
            static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
            cell.type = Cell::Type::number;
            cell.whole = whole.match(*v).hasMatch();
            cell.exponent = v->contains(QLatin1Char('e'), Qt::CaseInsensitive);
        }
        return cell;
    }

    // A conditional format, the reader on its start: its ranges (the sqref
    // attribute, or the element of the later kind kept in extLst) and its
    // rules whose number format (of the styles' dxfs, or of the rule's own
    // dxf) hides values, each counted in the sheet's budget as it is read.
    void read_conditional(PartXml& reader, Budget& budget, std::vector<HidingFormat>& formats) const {
        QXmlStreamReader& xml = reader.xml;
        HidingFormat format;
        // The ranges are read as each list of them comes (the sqref
        // attribute, and each element of the later kind, which may be many):
        // never a text of them all, and never more than a sheet holds cells.
        Budget pieces{budget.part, budget.file, QStringLiteral("vùng định dạng có điều kiện")};
        const auto take_ranges = [&](QStringView list) {
            qsizetype start = 0;
            for (qsizetype i = 0; i <= list.size(); ++i) {
                if (i < list.size() && !list[i].isSpace()) continue;
                if (i > start) {
                    pieces.take();
                    if (const std::optional<Range> range = parse_range(list.sliced(start, i - start).toString()))
                        format.ranges.push_back(*range);
                }
                start = i + 1;
            }
        };
        take_ranges(xml.attributes().value(QLatin1String("sqref")));
        bool in_rule = false;
        QString type, op;
        QStringList formulas;
        HiddenValues hidden;
        while (!xml.atEnd()) {
            reader.next();
            if (xml.isEndElement()) {
                if (xml.name() == QLatin1String("conditionalFormatting")) break;
                if (xml.name() == QLatin1String("cfRule") && in_rule) {
                    in_rule = false;
                    if (const auto rule = hiding_rule(hidden, type, op, formulas)) format.rules.push_back(*rule);
                }
                continue;
            }
            if (!xml.isStartElement()) continue;
            const auto a = xml.attributes();
            if (xml.name() == QLatin1String("cfRule")) {
                budget.take();
                in_rule = true;
                type = a.value(QLatin1String("type")).toString();
                op = a.value(QLatin1String("operator")).toString();
                formulas.clear();
                bool ok = false;
                const int dxf = a.value(QLatin1String("dxfId")).toInt(&ok);
                hidden = ok && dxf >= 0 && dxf < static_cast<int>(dxf_hidden.size())
                             ? dxf_hidden[static_cast<size_t>(dxf)]
                             : HiddenValues{};
            } else if (in_rule && (xml.name() == QLatin1String("formula") || xml.name() == QLatin1String("f"))) {
                formulas << xml.readElementText();
            } else if (in_rule && xml.name() == QLatin1String("numFmt")) {
                hidden = hidden_values(a.value(QLatin1String("formatCode")).toString());
            } else if (xml.name() == QLatin1String("sqref")) {
                take_ranges(xml.readElementText());
            }
        }
        if (format.rules.empty()) return;
        // A format that may hide values: each of its ranges in the sheet's budget.
        for (int i = 0; i < pieces.used; ++i) budget.take();
        if (!format.ranges.empty()) formats.push_back(std::move(format));
    }

    Sheet read_sheet(int index) const {
        if (index < 0 || index >= names.size())
            throw XlsxError(QStringLiteral("file không có trang tính số %1.").arg(index + 1));
        Sheet sheet;
        sheet.name = names[index];
        sheet.stale_cached_values = recalculate_on_load;
        const QString name = sheet_parts[index];
        const auto data = name.isEmpty() ? std::nullopt : part(name);
        if (!data)
            throw XlsxError(QStringLiteral("thiếu dữ liệu của trang tính '") + outside_text::quoted(sheet.name) +
                            QStringLiteral("' trong file."));

        std::vector<Range> merges;
        std::vector<Placed> stray;
        std::vector<HidingFormat> hiding_formats;
        Budget budget{QStringLiteral("trang tính '%1'").arg(outside_text::quoted(sheet.name)),
                      QFileInfo(path).fileName(), QStringLiteral("ô")};
        Budget row_budget{budget.part, budget.file, QStringLiteral("dòng"), MAX_ROWS};
        int next_row = 0;
        int row = 0;
        int next_column = 0;
        Budget column_budget{budget.part, budget.file, QStringLiteral("khai báo cột"), MAX_COLUMNS};
        bool rows_low = false;                           // rows without a height of their own show nothing
        bool columns_narrow = false;                     // columns without a width of their own show nothing
        std::vector<std::pair<int, int>> sized_columns;  // the columns given a width
        bool row_hidden = false;                         // the current row is hidden: its cells are left out
        int last_hidden_counted = -1;                    // the last hidden row counted in sheet.hidden_rows
        PartXml reader(*data);
        QXmlStreamReader& xml = reader.xml;
        const auto beyond = [&](int r, int c) {
            if (r < MAX_ROWS && c < MAX_COLUMNS) return;
            throw XlsxError(QStringLiteral("trang tính '") + outside_text::quoted(sheet.name) +
                            QStringLiteral("' có ô nằm ngoài giới hạn %1 dòng, %2 cột của bảng tính.")
                                .arg(MAX_ROWS)
                                .arg(MAX_COLUMNS));
        };
        const auto extend = [&](int r, int c) {
            sheet.row_count = std::max(sheet.row_count, r + 1);
            sheet.column_count = std::max(sheet.column_count, c + 1);
        };
        while (!xml.atEnd()) {
            reader.next();
            if (!xml.isStartElement()) continue;
            const auto a = xml.attributes();
            if (xml.name() == QLatin1String("row")) {
                row_budget.take();
                bool ok = false;
                const int r = a.value(QLatin1String("r")).toInt(&ok);
                row = ok && r >= 1 ? r - 1 : next_row;
                next_row = row + 1;
                next_column = 0;
                // A row too low to show a character is as hidden as one
                // marked so; a row without a height of its own has the sheet's.
                row_hidden = is_true(a.value(QLatin1String("hidden"))) ||
                             (a.hasAttribute(QLatin1String("ht")) ? below(a.value(QLatin1String("ht")), MIN_ROW_HEIGHT)
                                                                  : rows_low);
            } else if (xml.name() == QLatin1String("sheetFormatPr")) {
                // The rows and columns without a size of their own.
                rows_low = is_true(a.value(QLatin1String("zeroHeight"))) ||
                           below(a.value(QLatin1String("defaultRowHeight")), MIN_ROW_HEIGHT);
                columns_narrow =
                    below(a.value(QLatin1String(a.hasAttribute(QLatin1String("defaultColWidth")) ? "defaultColWidth"
                                                                                                 : "baseColWidth")),
                          MIN_COLUMN_WIDTH);
            } else if (xml.name() == QLatin1String("col")) {
                // Columns hidden, or too narrow to show a character, by ranges
                // of positions from 1.
                column_budget.take();
                bool min_ok = false, max_ok = false;
                const int first = a.value(QLatin1String("min")).toInt(&min_ok);
                const int last = a.value(QLatin1String("max")).toInt(&max_ok);
                if (!min_ok || !max_ok || first < 1 || last < first || first > MAX_COLUMNS) continue;
                const std::pair<int, int> range{first - 1, std::min(last, MAX_COLUMNS) - 1};
                sized_columns.push_back(range);
                if (is_true(a.value(QLatin1String("hidden"))) ||
                    (a.hasAttribute(QLatin1String("width")) ? below(a.value(QLatin1String("width")), MIN_COLUMN_WIDTH)
                                                            : columns_narrow))
                    sheet.hidden_columns.push_back(range);
            } else if (xml.name() == QLatin1String("sheetCalcPr")) {
                sheet.stale_cached_values =
                    sheet.stale_cached_values || is_true(a.value(QLatin1String("fullCalcOnLoad")));
            } else if (xml.name() == QLatin1String("c")) {
                budget.take();
                int r = row, c = next_column;
                if (const auto ref = parse_ref(a.value(QLatin1String("r")).toString())) std::tie(r, c) = *ref;
                beyond(r, c);
                next_column = c + 1;
                const QString type = a.value(QLatin1String("t")).toString();
                const int style = a.hasAttribute(QLatin1String("s")) ? a.value(QLatin1String("s")).toInt() : 0;
                std::optional<QString> v, inline_text;
                bool formula = false;
                const auto too_long = [&] {
                    return XlsxError(QStringLiteral("trang tính '%1' có ô ở dòng %2, cột %3 dài hơn %4 ký tự, quá dài "
                                                    "cho một ô.")
                                         .arg(outside_text::quoted(sheet.name))
                                         .arg(r + 1)
                                         .arg(c + 1)
                                         .arg(numtext::money(MAX_CELL_TEXT)));
                };
                while (!xml.atEnd()) {
                    reader.next();
                    if (xml.isStartElement() && xml.name() == QLatin1String("v")) {
                        v = xml.readElementText();
                        if (v->size() > MAX_CELL_TEXT) throw too_long();
                    } else if (xml.isStartElement() && xml.name() == QLatin1String("is")) {
                        inline_text = string_item(reader);
                        if (!inline_text) throw too_long();
                    } else if (xml.isStartElement()) {
                        formula = formula || xml.name() == QLatin1String("f");
                        reader.skip();  // the formula and the rest
                    } else if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                        break;
                }
                extend(r, c);
                Cell cell = value_of(type, style, v, inline_text);
                if (cell.is_empty()) continue;
                if (cell.text.size() > MAX_CELL_TEXT) throw too_long();
                cell.formula = formula;
                if (row_hidden) {
                    if (last_hidden_counted != row) ++sheet.hidden_rows;
                    last_hidden_counted = row;
                    continue;
                }
                // Cells come row by row, left to right, as every spreadsheet
                // program writes them; any other goes aside and into its
                // place at the end.
                if (!sheet.rows.empty() && sheet.rows.back().index == r && sheet.rows.back().cells.back().column < c)
                    sheet.rows.back().cells.push_back({c, std::move(cell)});
                else if (sheet.rows.empty() || sheet.rows.back().index < r)
                    sheet.rows.push_back({r, {{c, std::move(cell)}}});
                else
                    stray.push_back({r, c, std::move(cell)});
            } else if (xml.name() == QLatin1String("conditionalFormatting")) {
                read_conditional(reader, budget, hiding_formats);
            } else if (xml.name() == QLatin1String("mergeCell")) {
                budget.take();
                const QStringList ends = a.value(QLatin1String("ref")).toString().split(QLatin1Char(':'));
                const auto first = parse_ref(ends.value(0));
                const auto last = ends.size() == 2 ? parse_ref(ends[1]) : first;
                if (!first || !last) continue;
                const Range m{std::min(first->first, last->first), std::min(first->second, last->second),
                              std::max(first->first, last->first), std::max(first->second, last->second)};
                beyond(m.bottom, m.right);
                extend(m.bottom, m.right);
                merges.push_back(m);
            }
        }
        check(xml, name);

        if (!stray.empty()) place_stray(sheet.rows, stray);
        clear_merged(sheet.rows, merges);
        mark_conditional(sheet.rows, hiding_formats, sheet.name);
        if (columns_narrow) {  // every column without a width of its own
            std::sort(sized_columns.begin(), sized_columns.end());
            int next = 0;
            for (const auto& [first, last] : sized_columns) {
                if (first > next) sheet.hidden_columns.push_back({next, first - 1});
                next = std::max(next, last + 1);
            }
            if (next < MAX_COLUMNS) sheet.hidden_columns.push_back({next, MAX_COLUMNS - 1});
        }
        merge_ranges(sheet.hidden_columns);
        return sheet;
    }
};

Workbook::Workbook(const QString& path) : impl_(std::make_unique<Impl>()) {
    impl_->path = path;
    const QFileInfo info(path);
    if (!info.exists()) throw XlsxError(QStringLiteral("không tìm thấy file ") + path + QStringLiteral("."));
    if (!info.isFile()) throw XlsxError(bounded_read::not_regular_message(path));
    if (!info.isReadable()) throw XlsxError(QStringLiteral("không mở được file ") + path + QStringLiteral("."));
    try {
        impl_->zip = std::make_unique<zip_archive::Reader>(path);
    } catch (const zip_archive::ZipError& e) {
        throw XlsxError(QStringLiteral("file không đúng định dạng .xlsx (") + e.message() + QStringLiteral(")."));
    }
    impl_->read_workbook(impl_->workbook_part());
}

Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

QStringList Workbook::sheet_names() const { return impl_->names; }
int Workbook::active_sheet() const { return impl_->active; }
bool Workbook::is_hidden(int index) const {
    return index >= 0 && static_cast<size_t>(index) < impl_->hidden.size() && impl_->hidden[static_cast<size_t>(index)];
}
int Workbook::visible_sheet() const {
    if (!is_hidden(impl_->active)) return impl_->active;
    for (int i = 0; i < impl_->names.size(); ++i)
        if (!is_hidden(i)) return i;
    throw XlsxError(QStringLiteral("file không có trang tính (sheet) nào đang hiện để đọc."));
}
Sheet Workbook::read_sheet(int index) const { return impl_->read_sheet(index); }

Sheet read_visible_sheet(const QString& path) {
    try {
        return Workbook(path).read_visible_sheet();
    } catch (const XlsxError& e) {
        throw XlsxError(
            QStringLiteral("Không đọc được file Excel %1: %2").arg(QFileInfo(path).fileName(), e.message()));
    }
}

}  // namespace xlsx_reader
