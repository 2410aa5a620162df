#include "core/excel_export.h"

#include "core/cell_wrap.h"
#include "core/errors.h"
#include "core/numtext.h"

#include <QDate>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

namespace excel_export {

CellValue cell_value(const QString& text, bool right_aligned) {
    CellValue v;
    v.text = text.trimmed();
    if (v.text.isEmpty()) return v;

    // An optional "-", then digits with "," between thousands (a first group
    // of one to three digits, then groups of three) or plain digits, then
    // optionally "." and digits.
    const QString& t = v.text;
    const qsizetype n = t.size();
    auto digit = [&](qsizetype i) { return i < n && t[i].unicode() >= u'0' && t[i].unicode() <= u'9'; };
    qsizetype i = 0;
    const bool negative = t[0] == QChar('-');
    if (negative) ++i;
    const qsizetype first = i;
    while (digit(i)) ++i;
    const qsizetype first_group = i - first;
    if (first_group == 0) return v;
    qsizetype whole_digits = first_group;
    bool grouped = false;
    if (i < n && t[i] == QChar(',')) {
        if (first_group > 3) return v;
        while (i < n && t[i] == QChar(',')) {
            if (!(digit(i + 1) && digit(i + 2) && digit(i + 3)) || digit(i + 4)) return v;
            i += 4;
            whole_digits += 3;
        }
        grouped = true;
    }
    qsizetype decimals = 0;
    if (i < n && t[i] == QChar('.')) {
        ++i;
        while (digit(i)) {
            ++i;
            ++decimals;
        }
        if (decimals == 0) return v;
    }
    if (i != n) return v;

    if (whole_digits > 1 && t[first] == QChar('0')) return v;  // a code such as "000" or "0101234567"
    if (whole_digits + decimals > 15) return v;                // beyond what a number cell holds exactly

    const bool shown_as_amount = negative || grouped || decimals > 0;
    if (!shown_as_amount && !right_aligned) return v;

    QString plain = v.text;
    plain.remove(QChar(','));
    bool ok = false;
    const double number = plain.toDouble(&ok);
    if (!ok) return v;
    v.is_number = true;
    v.number = number == 0 ? 0.0 : number;  // a sheet shows a written -0 as "-0"
    v.decimals = static_cast<int>(decimals);
    return v;
}

QString number_format(int decimals) {
    QString f = QStringLiteral("#,##0");
    if (decimals > 0) f += QChar('.') + QString(decimals, QChar('0'));
    return f;
}

namespace {

// The longest text a sheet cell takes.
constexpr int MAX_CELL_TEXT = 32767;
// Column widths, in characters.
constexpr int MIN_COLUMN_WIDTH = 8;
constexpr int MAX_COLUMN_WIDTH = 60;
// Past this many rows the sheet is streamed to the file.
constexpr qint64 CONSTANT_MEMORY_ROWS = 5000;
constexpr const char* DATE_FORMAT = "dd/mm/yyyy";
// Printing: A4 (paper code 9 of the format), upright while the columns are
// at most this many characters wide in all, across the page beyond; always
// fitted to one page wide.
constexpr uint8_t PAPER_A4 = 9;
constexpr int UPRIGHT_WIDTH = 100;
// A bold company name takes about this many column units a character.
constexpr double BOLD_CHAR_UNITS = 1.15;
constexpr double LINE_POINTS = 15;

// Every write of the sheet is checked: a cell the writer refuses (a row or a
// column past the sheet's limits) fails the export instead of leaving a
// shorter table behind a success message.
void check(lxw_error err, const QString& path) {
    if (err != LXW_NO_ERROR)
        throw export_files::ExportWriteError(
            export_files::write_error_message(path, QString::fromUtf8(lxw_strerror(err))));
}

QByteArray utf8(const QString& text) { return text.left(MAX_CELL_TEXT).toUtf8(); }

}  // namespace

namespace {

// The subtitle's lines, each a row of its own under the title.
QStringList subtitle_lines(const QString& subtitle) {
    return subtitle.isEmpty() ? QStringList() : subtitle.split(QChar('\n'));
}

// The width a column starts from before its rows: its header's longest word.
int header_width(const QString& header) {
    int longest = 0;
    for (const QString& word : header.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        longest = std::max(longest, int(word.size()));
    return longest;
}

// The lines a bold header takes wrapped in a column `width` characters wide
// (a bold character counted BOLD_CHAR_UNITS, a word never broken), so that
// its row is made tall enough for every line of it.
int header_lines(const QString& header, double width) {
    const auto bold = [](const QString& piece) { return piece.size() * BOLD_CHAR_UNITS; };
    const double room = std::max(width - 2, header_width(header) * BOLD_CHAR_UNITS);
    return static_cast<int>(cell_wrap::wrap(header.trimmed(), room, bold).size());
}

void check_fits(qint64 rows, int columns, bool footer, const QString& subtitle, const db::CompanyInfo& company) {
    // The rows above the table: company name, address and tax code when
    // given, one empty row, the title, the subtitle when given, one empty
    // row and the header row.
    const qint64 above = (company.company_name.isEmpty() ? 0 : 1) + (company.address.isEmpty() ? 0 : 1) +
                         (company.tax_code.isEmpty() ? 0 : 1) + 1 + 1 + subtitle_lines(subtitle).size() + 1 + 1;
    // The footer goes one empty row below the table.
    const qint64 below = footer ? 2 : 0;
    if (above + rows + below > qint64(LXW_ROW_MAX))
        throw RefusalError(
            QStringLiteral("Bảng có %1 dòng, vượt quá %2 dòng mà một trang tính Excel chứa được. "
                           "Hãy thu hẹp điều kiện lọc (ví dụ theo từng kỳ) rồi xuất lại.")
                .arg(numtext::money(double(rows)), numtext::money(double(qint64(LXW_ROW_MAX) - above - below))));
    if (columns > int(LXW_COL_MAX))
        throw RefusalError(QStringLiteral("Bảng có %1 cột, vượt quá %2 cột mà một trang tính Excel chứa được.")
                               .arg(numtext::money(columns), numtext::money(LXW_COL_MAX)));
}

// Whether a cell's text is written wrapped: longer than a column may be, or
// of several lines.
bool wraps(const QString& text) { return text.size() + 2 > MAX_COLUMN_WIDTH || text.contains(QChar('\n')); }

// The length of a text's longest line.
int longest_line(const QString& text) {
    if (!text.contains(QChar('\n'))) return static_cast<int>(text.size());
    int most = 0;
    for (const QString& line : text.split(QChar('\n'))) most = std::max(most, static_cast<int>(line.size()));
    return most;
}

// The lines a wrapped text takes in its column, wrapped as on paper with
// one unit a character: the column is at least as wide as the text's
// longest line (up to MAX_COLUMN_WIDTH) and grows only with later rows, so
// this many lines always hold it.
int wrapped_lines(const QString& text) {
    const double room = std::clamp(longest_line(text) + 2, MIN_COLUMN_WIDTH, MAX_COLUMN_WIDTH) - 2;
    return static_cast<int>(
        cell_wrap::wrap(text, room, [](const QString& piece) { return static_cast<double>(piece.size()); }).size());
}

}  // namespace

void check_fits_sheet(const export_files::ExportTable& table, const QString& subtitle, const db::CompanyInfo& company) {
    check_fits(static_cast<qint64>(table.rows.size()), table.column_count(), !table.footer.isEmpty(), subtitle,
               company);
}

std::optional<QDate> cell_date(const QString& text) {
    const QString t = text.trimmed();
    if (t.size() != 10 || t[2] != QChar('/') || t[5] != QChar('/')) return std::nullopt;
    auto number = [&](int from, int length) {
        int n = 0;
        for (int i = from; i < from + length; ++i) {
            const char16_t c = t[i].unicode();
            if (c < u'0' || c > u'9') return -1;
            n = n * 10 + (c - u'0');
        }
        return n;
    };
    const int day = number(0, 2), month = number(3, 2), year = number(6, 4);
    if (day < 0 || month < 0 || year < 0) return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid()) return std::nullopt;
    return date;
}

// The workbook being written; closed (and so released) however the writing ends.
class Workbook {
public:
    Workbook(const QString& path, lxw_workbook_options* options)
        : wb_(workbook_new_opt(path.toUtf8().constData(), options)) {}
    ~Workbook() {
        if (wb_) workbook_close(wb_);  // only reached when an error cut the writing short
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_workbook* get() const { return wb_; }
    lxw_error close() {
        lxw_workbook* wb = wb_;
        wb_ = nullptr;
        return workbook_close(wb);
    }

private:
    lxw_workbook* wb_;
};

struct SheetWriter::Impl {
    QString path;
    QTemporaryDir temp;
    QString temp_path;
    QByteArray temp_dir;
    lxw_workbook_options options{};
    std::unique_ptr<Workbook> book;
    lxw_worksheet* ws = nullptr;
    lxw_format *bold = nullptr, *right = nullptr, *title_fmt = nullptr, *centred = nullptr, *header_fmt = nullptr,
               *wrap_fmt = nullptr, *date_fmt = nullptr, *name_fmt = nullptr;
    std::map<int, lxw_format*> number_formats;
    lxw_row_t row = 0;
    std::vector<int> longest;
    QString footer;

    lxw_format* number_fmt(int decimals) {
        auto it = number_formats.find(decimals);
        if (it != number_formats.end()) return it->second;
        lxw_format* f = workbook_add_format(book->get());
        format_set_align(f, LXW_ALIGN_RIGHT);
        format_set_num_format(f, number_format(decimals).toUtf8().constData());
        number_formats.emplace(decimals, f);
        return f;
    }
    QStringList headers;
    lxw_row_t header_row = 0;
    bool streamed = false;
    // The header row's height from the columns' widths as they now stand.
    void set_header_height() {
        int lines = 1;
        for (int c = 0; c < static_cast<int>(headers.size()); ++c)
            lines = std::max(lines, header_lines(headers.at(c), column_width(static_cast<size_t>(c))));
        check(worksheet_set_row(ws, header_row, lines > 1 ? LINE_POINTS * lines : LXW_DEF_ROW_HEIGHT, nullptr), path);
    }
    double column_width(size_t c) const { return std::clamp(longest[c] + 2, MIN_COLUMN_WIDTH, MAX_COLUMN_WIDTH); }
    void write_text(lxw_row_t r, lxw_col_t c, const QString& text, lxw_format* f) {
        check(worksheet_write_string(ws, r, c, utf8(text).constData(), f), path);
    }
    // The company name on the first row, over the columns up to `last`
    // (those left of the form code), wrapped within them: the row is made
    // tall enough for the columns at their narrowest (their widths only grow
    // with the rows), so that the name is never cut.
    void write_company_name(const QString& name, lxw_col_t last, const QStringList& headers) {
        double room = 0;
        for (lxw_col_t c = 0; c <= last; ++c)
            room += std::clamp(header_width(c < headers.size() ? headers.at(c) : QString()) + 2, MIN_COLUMN_WIDTH,
                               MAX_COLUMN_WIDTH);
        if (last == 0)
            write_text(0, 0, name, name_fmt);
        else
            check(worksheet_merge_range(ws, 0, 0, 0, last, utf8(name).constData(), name_fmt), path);
        const int lines = static_cast<int>(std::ceil(name.size() * BOLD_CHAR_UNITS / room));
        if (lines > 1) check(worksheet_set_row(ws, 0, LINE_POINTS * lines, nullptr), path);
    }
};

SheetWriter::SheetWriter(const QString& path, const QStringList& headers, qint64 rows, const QString& title,
                         const QString& subtitle, const db::CompanyInfo& company, const QString& mau_so,
                         const QString& footer)
    : d(std::make_unique<Impl>()) {
    check_fits(rows, static_cast<int>(headers.size()), !footer.isEmpty(), subtitle, company);
    d->path = path;
    d->footer = footer;
    if (!d->temp.isValid())
        throw export_files::ExportWriteError(export_files::write_error_message(path, d->temp.errorString()));
    d->temp_path = d->temp.filePath(QStringLiteral("bao_cao.xlsx"));

    // A large sheet is written row by row straight to the file, so that the
    // memory stays flat whatever its length.
    d->temp_dir = d->temp.path().toUtf8();
    d->options.constant_memory = rows > CONSTANT_MEMORY_ROWS ? LXW_TRUE : LXW_FALSE;
    d->options.tmpdir = d->temp_dir.data();
    d->book = std::make_unique<Workbook>(d->temp_path, &d->options);
    if (!d->book->get()) throw export_files::ExportWriteError(export_files::write_error_message(path, QString()));
    lxw_workbook* wb = d->book->get();
    d->ws = workbook_add_worksheet(wb, SHEET_NAME);
    lxw_worksheet* ws = d->ws;

    d->bold = workbook_add_format(wb);
    format_set_bold(d->bold);
    d->right = workbook_add_format(wb);
    format_set_align(d->right, LXW_ALIGN_RIGHT);
    d->title_fmt = workbook_add_format(wb);
    format_set_bold(d->title_fmt);
    format_set_font_size(d->title_fmt, 13);
    format_set_align(d->title_fmt, LXW_ALIGN_CENTER);
    d->centred = workbook_add_format(wb);
    format_set_align(d->centred, LXW_ALIGN_CENTER);
    d->header_fmt = workbook_add_format(wb);
    format_set_bold(d->header_fmt);
    format_set_align(d->header_fmt, LXW_ALIGN_CENTER);
    format_set_align(d->header_fmt, LXW_ALIGN_VERTICAL_CENTER);
    format_set_text_wrap(d->header_fmt);
    d->wrap_fmt = workbook_add_format(wb);
    format_set_text_wrap(d->wrap_fmt);
    format_set_align(d->wrap_fmt, LXW_ALIGN_VERTICAL_TOP);
    d->name_fmt = workbook_add_format(wb);
    format_set_bold(d->name_fmt);
    format_set_text_wrap(d->name_fmt);
    format_set_align(d->name_fmt, LXW_ALIGN_VERTICAL_TOP);
    d->date_fmt = workbook_add_format(wb);
    format_set_num_format(d->date_fmt, DATE_FORMAT);
    format_set_align(d->date_fmt, LXW_ALIGN_CENTER);

    const int columns = std::max(1, static_cast<int>(headers.size()));
    const auto last_col = static_cast<lxw_col_t>(columns - 1);
    auto write_merged = [&](lxw_row_t r, const QString& text, lxw_format* f) {
        if (last_col == 0)
            d->write_text(r, 0, text, f);
        else
            check(worksheet_merge_range(ws, r, 0, r, last_col, utf8(text).constData(), f), path);
    };

    // Rows are written in their order (the streaming mode takes no other):
    // the form code goes on the first row with the first company line, in the
    // last column, or beside that line when the table has one column.
    std::vector<std::pair<QString, lxw_format*>> company_lines;
    if (!company.company_name.isEmpty()) company_lines.emplace_back(company.company_name, d->bold);
    if (!company.address.isEmpty()) company_lines.emplace_back(company.address, nullptr);
    if (!company.tax_code.isEmpty()) company_lines.emplace_back(QStringLiteral("MST: ") + company.tax_code, nullptr);
    const lxw_col_t mau_so_col = (last_col == 0 && !company_lines.empty()) ? 1 : last_col;
    lxw_row_t& row = d->row;
    for (const auto& [text, format] : company_lines) {
        if (row == 0 && !company.company_name.isEmpty()) {
            d->write_company_name(company.company_name, mau_so.isEmpty() ? last_col : mau_so_col - 1, headers);
        } else {
            d->write_text(row, 0, text, format);
        }
        if (row == 0 && !mau_so.isEmpty()) d->write_text(0, mau_so_col, mau_so, d->right);
        ++row;
    }
    if (company_lines.empty() && !mau_so.isEmpty()) d->write_text(0, mau_so_col, mau_so, d->right);
    row += 1;  // one empty row under the company rows

    write_merged(row++, title, d->title_fmt);
    for (const QString& line : subtitle_lines(subtitle)) write_merged(row++, line, d->centred);
    row += 1;  // one empty row above the header

    // Each column as wide as its longest value (its header's longest word at
    // least), within MAX_COLUMN_WIDTH; what is longer wraps.
    d->longest.assign(headers.size(), 0);
    for (int c = 0; c < static_cast<int>(headers.size()); ++c) {
        d->write_text(row, static_cast<lxw_col_t>(c), headers.at(c), d->header_fmt);
        d->longest[static_cast<size_t>(c)] = header_width(headers.at(c));
    }
    // The header row as tall as its most lines: at the columns' narrowest
    // here (a streamed sheet writes the row before the widths are known),
    // at their final widths when the sheet is finished otherwise.
    d->headers = headers;
    d->header_row = row;
    d->streamed = d->options.constant_memory == LXW_TRUE;
    d->set_header_height();
    worksheet_freeze_panes(ws, row + 1, 0);
    // Printed on A4, one page wide, the header on every page.
    worksheet_set_paper(ws, PAPER_A4);
    worksheet_fit_to_pages(ws, 1, 0);
    check(worksheet_repeat_rows(ws, row, row), path);
    row += 1;
}

SheetWriter::~SheetWriter() = default;

void SheetWriter::add_row(const std::vector<export_files::ExportCell>& cells) {
    // A row of wrapped cells is as tall as its most lines, so that a
    // spreadsheet shows and prints each text whole instead of one line high.
    int lines = 1;
    for (const auto& cell : cells)
        if (const QString text = cell.text.trimmed(); wraps(text)) lines = std::max(lines, wrapped_lines(text));
    if (lines > 1) check(worksheet_set_row(d->ws, d->row, LINE_POINTS * lines, nullptr), d->path);
    for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
        const auto& cell = cells[static_cast<size_t>(c)];
        const CellValue v = cell_value(cell.text, cell.right_aligned);
        const auto col = static_cast<lxw_col_t>(c);
        if (static_cast<size_t>(c) < d->longest.size())
            d->longest[static_cast<size_t>(c)] =
                std::max(d->longest[static_cast<size_t>(c)], longest_line(v.is_number ? cell.text.trimmed() : v.text));
        if (v.is_number) {
            check(worksheet_write_number(d->ws, d->row, col, v.number, d->number_fmt(v.decimals)), d->path);
        } else if (const auto day = cell_date(v.text)) {
            lxw_datetime when{day->year(), day->month(), day->day(), 0, 0, 0};
            check(worksheet_write_datetime(d->ws, d->row, col, &when, d->date_fmt), d->path);
        } else if (!v.text.isEmpty()) {
            d->write_text(d->row, col, v.text, wraps(v.text) ? d->wrap_fmt : nullptr);
        }
    }
    d->row += 1;
}

bool SheetWriter::finish(const std::function<bool()>& go_on) {
    if (!d->footer.isEmpty()) d->write_text(d->row + 1, 0, d->footer, nullptr);
    if (!d->streamed) d->set_header_height();
    double all = 0;
    for (size_t c = 0; c < d->longest.size(); ++c) {
        const double width = d->column_width(c);
        worksheet_set_column(d->ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, nullptr);
        all += width;
    }
    if (all > UPRIGHT_WIDTH) worksheet_set_landscape(d->ws);
    const lxw_error err = d->book->close();
    if (err != LXW_NO_ERROR)
        throw export_files::ExportWriteError(
            export_files::write_error_message(d->path, QString::fromUtf8(lxw_strerror(err))));
    if (go_on && !go_on()) return false;
    export_files::move_into_place(d->temp_path, d->path);
    return true;
}

bool write_table_xlsx(const QString& path, const export_files::ExportTable& table, const QString& title,
                      const QString& subtitle, const db::CompanyInfo& company, const QString& mau_so,
                      const export_files::Progress& progress) {
    SheetWriter sheet(path, table.headers, static_cast<qint64>(table.rows.size()), title, subtitle, company, mau_so,
                      table.footer);
    const qint64 total = static_cast<qint64>(table.rows.size());
    qint64 done = 0;
    for (const auto& cells : table.rows) {
        sheet.add_row(cells);
        if (progress && (++done & 1023) == 0 && !progress(done, total)) return false;
    }
    if (progress && !progress(total, total)) return false;
    sheet.finish();
    return true;
}

void write_template_xlsx(const QString& path, const QStringList& headers, const std::vector<bool>& text_columns) {
    QTemporaryDir temp;
    if (!temp.isValid())
        throw export_files::ExportWriteError(export_files::write_error_message(path, temp.errorString()));
    const QString temp_path = temp.filePath(QStringLiteral("mau.xlsx"));
    QByteArray temp_dir = temp.path().toUtf8();
    lxw_workbook_options options{};
    options.tmpdir = temp_dir.data();
    Workbook book(temp_path, &options);
    if (!book.get()) throw export_files::ExportWriteError(export_files::write_error_message(path, QString()));
    lxw_worksheet* ws = workbook_add_worksheet(book.get(), "Mẫu nhập");
    lxw_format* header = workbook_add_format(book.get());
    format_set_bold(header);
    lxw_format* text = workbook_add_format(book.get());
    format_set_num_format_index(text, 49);  // the built-in text format, "@"
    for (int c = 0; c < static_cast<int>(headers.size()); ++c) {
        const auto col = static_cast<lxw_col_t>(c);
        const bool code = static_cast<size_t>(c) < text_columns.size() && text_columns[static_cast<size_t>(c)];
        const double width = std::clamp(static_cast<int>(headers.at(c).size()) + 2, MIN_COLUMN_WIDTH, MAX_COLUMN_WIDTH);
        check(worksheet_set_column(ws, col, col, width, code ? text : nullptr), path);
        check(worksheet_write_string(ws, 0, col, utf8(headers.at(c)).constData(), header), path);
    }
    worksheet_freeze_panes(ws, 1, 0);
    const lxw_error err = book.close();
    if (err != LXW_NO_ERROR)
        throw export_files::ExportWriteError(
            export_files::write_error_message(path, QString::fromUtf8(lxw_strerror(err))));
    export_files::move_into_place(temp_path, path);
}

}  // namespace excel_export
