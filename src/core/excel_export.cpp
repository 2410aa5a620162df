#include "core/excel_export.h"

#include "core/errors.h"
#include "core/numtext.h"

#include <QDate>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <map>
#include <optional>

namespace excel_export {

CellValue cell_value(const QString& text, bool right_aligned) {
    CellValue v;
    v.text = text.trimmed();
    if (v.text.isEmpty()) return v;

    static const QRegularExpression amount(QStringLiteral("^(-?)(\\d{1,3}(?:,\\d{3})+|\\d+)(?:\\.(\\d+))?$"));
    const auto m = amount.match(v.text);
    if (!m.hasMatch()) return v;

    QString whole = m.captured(2);
    whole.remove(QChar(','));
    if (whole.size() > 1 && whole.startsWith(QChar('0'))) return v;  // a code such as "000" or "0101234567"
    if (whole.size() + m.captured(3).size() > 15) return v;          // beyond what a number cell holds exactly

    const bool shown_as_amount =
        !m.captured(1).isEmpty() || m.captured(2).contains(QChar(',')) || m.capturedLength(3) > 0;
    if (!shown_as_amount && !right_aligned) return v;

    QString plain = v.text;
    plain.remove(QChar(','));
    bool ok = false;
    const double number = plain.toDouble(&ok);
    if (!ok) return v;
    v.is_number = true;
    v.number = number == 0 ? 0.0 : number;  // a sheet shows a written -0 as "-0"
    v.decimals = m.capturedLength(3);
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
constexpr size_t CONSTANT_MEMORY_ROWS = 5000;
constexpr const char* DATE_FORMAT = "dd/mm/yyyy";

// Every write of the sheet is checked: a cell the writer refuses (a row or a
// column past the sheet's limits) fails the export instead of leaving a
// shorter table behind a success message.
void check(lxw_error err, const QString& path) {
    if (err != LXW_NO_ERROR)
        throw export_files::ExportWriteError(
            export_files::write_error_message(path, QString::fromUtf8(lxw_strerror(err))));
}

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

QByteArray utf8(const QString& text) { return text.left(MAX_CELL_TEXT).toUtf8(); }

}  // namespace

void check_fits_sheet(const export_files::ExportTable& table, const QString& subtitle, const db::CompanyInfo& company) {
    // The rows above the table: company name, address and tax code when
    // given, one empty row, the title, the subtitle when given, one empty
    // row and the header row.
    const qint64 above = (company.company_name.isEmpty() ? 0 : 1) + (company.address.isEmpty() ? 0 : 1) +
                         (company.tax_code.isEmpty() ? 0 : 1) + 1 + 1 + (subtitle.isEmpty() ? 0 : 1) + 1 + 1;
    // The footer goes one empty row below the table.
    const qint64 below = table.footer.isEmpty() ? 0 : 2;
    const qint64 rows = static_cast<qint64>(table.rows.size());
    if (above + rows + below > qint64(LXW_ROW_MAX))
        throw RefusalError(
            QStringLiteral("Bảng có %1 dòng, vượt quá %2 dòng mà một trang tính Excel chứa được. "
                           "Hãy thu hẹp điều kiện lọc (ví dụ theo từng kỳ) rồi xuất lại.")
                .arg(numtext::money(double(rows)), numtext::money(double(qint64(LXW_ROW_MAX) - above - below))));
    if (table.column_count() > int(LXW_COL_MAX))
        throw RefusalError(QStringLiteral("Bảng có %1 cột, vượt quá %2 cột mà một trang tính Excel chứa được.")
                               .arg(numtext::money(table.column_count()), numtext::money(LXW_COL_MAX)));
}

std::optional<QDate> cell_date(const QString& text) {
    static const QRegularExpression date(QStringLiteral("^(\\d{2})/(\\d{2})/(\\d{4})$"));
    const auto m = date.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate day(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!day.isValid()) return std::nullopt;
    return day;
}

bool write_table_xlsx(const QString& path, const export_files::ExportTable& table, const QString& title,
                      const QString& subtitle, const db::CompanyInfo& company, const QString& mau_so,
                      const export_files::Progress& progress) {
    check_fits_sheet(table, subtitle, company);
    QTemporaryDir temp;
    if (!temp.isValid())
        throw export_files::ExportWriteError(export_files::write_error_message(path, temp.errorString()));
    const QString temp_path = temp.filePath(QStringLiteral("bao_cao.xlsx"));

    // A large sheet is written row by row straight to the file, so that the
    // memory stays flat whatever its length.
    lxw_workbook_options options{};
    const QByteArray temp_dir = temp.path().toUtf8();
    options.constant_memory = table.rows.size() > CONSTANT_MEMORY_ROWS ? LXW_TRUE : LXW_FALSE;
    options.tmpdir = const_cast<char*>(temp_dir.constData());
    Workbook book(temp_path, &options);
    if (!book.get()) throw export_files::ExportWriteError(export_files::write_error_message(path, QString()));
    lxw_workbook* wb = book.get();
    lxw_worksheet* ws = workbook_add_worksheet(wb, SHEET_NAME);

    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* right = workbook_add_format(wb);
    format_set_align(right, LXW_ALIGN_RIGHT);
    lxw_format* title_fmt = workbook_add_format(wb);
    format_set_bold(title_fmt);
    format_set_font_size(title_fmt, 13);
    format_set_align(title_fmt, LXW_ALIGN_CENTER);
    lxw_format* centred = workbook_add_format(wb);
    format_set_align(centred, LXW_ALIGN_CENTER);
    lxw_format* header_fmt = workbook_add_format(wb);
    format_set_bold(header_fmt);
    format_set_align(header_fmt, LXW_ALIGN_CENTER);
    format_set_align(header_fmt, LXW_ALIGN_VERTICAL_CENTER);
    format_set_text_wrap(header_fmt);
    lxw_format* wrap_fmt = workbook_add_format(wb);
    format_set_text_wrap(wrap_fmt);
    format_set_align(wrap_fmt, LXW_ALIGN_VERTICAL_TOP);
    lxw_format* date_fmt = workbook_add_format(wb);
    format_set_num_format(date_fmt, DATE_FORMAT);
    format_set_align(date_fmt, LXW_ALIGN_CENTER);
    std::map<int, lxw_format*> number_formats;
    auto number_fmt = [&](int decimals) {
        auto it = number_formats.find(decimals);
        if (it != number_formats.end()) return it->second;
        lxw_format* f = workbook_add_format(wb);
        format_set_align(f, LXW_ALIGN_RIGHT);
        format_set_num_format(f, number_format(decimals).toUtf8().constData());
        number_formats.emplace(decimals, f);
        return f;
    };

    const int columns = std::max(1, table.column_count());
    const auto last_col = static_cast<lxw_col_t>(columns - 1);
    auto write_text = [&](lxw_row_t r, lxw_col_t c, const QString& text, lxw_format* f) {
        check(worksheet_write_string(ws, r, c, utf8(text).constData(), f), path);
    };
    auto write_merged = [&](lxw_row_t r, const QString& text, lxw_format* f) {
        if (last_col == 0)
            write_text(r, 0, text, f);
        else
            check(worksheet_merge_range(ws, r, 0, r, last_col, utf8(text).constData(), f), path);
    };

    // Each column as wide as its longest value (its header's longest word at
    // least), within MAX_COLUMN_WIDTH; what is longer wraps.
    std::vector<int> longest(static_cast<size_t>(table.column_count()), 0);
    for (int c = 0; c < table.column_count(); ++c)
        for (const QString& word : table.headers.at(c).split(QChar(' '), Qt::SkipEmptyParts))
            longest[static_cast<size_t>(c)] = std::max(longest[static_cast<size_t>(c)], int(word.size()));
    for (const auto& cells : table.rows)
        for (size_t c = 0; c < cells.size() && c < longest.size(); ++c)
            for (const QString& line : cells[c].text.trimmed().split(QChar('\n')))
                longest[c] = std::max(longest[c], int(line.size()));
    for (int c = 0; c < table.column_count(); ++c) {
        const double width = std::clamp(longest[static_cast<size_t>(c)] + 2, MIN_COLUMN_WIDTH, MAX_COLUMN_WIDTH);
        worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, nullptr);
    }

    // Rows are written in their order (the streaming mode takes no other):
    // the form code goes on the first row with the first company line, in the
    // last column, or beside that line when the table has one column.
    std::vector<std::pair<QString, lxw_format*>> company_lines;
    if (!company.company_name.isEmpty()) company_lines.emplace_back(company.company_name, bold);
    if (!company.address.isEmpty()) company_lines.emplace_back(company.address, nullptr);
    if (!company.tax_code.isEmpty()) company_lines.emplace_back(QStringLiteral("MST: ") + company.tax_code, nullptr);
    const lxw_col_t mau_so_col = (last_col == 0 && !company_lines.empty()) ? 1 : last_col;
    lxw_row_t row = 0;
    for (const auto& [text, format] : company_lines) {
        write_text(row, 0, text, format);
        if (row == 0 && !mau_so.isEmpty()) write_text(0, mau_so_col, mau_so, right);
        ++row;
    }
    if (company_lines.empty() && !mau_so.isEmpty()) write_text(0, mau_so_col, mau_so, right);
    row += 1;  // one empty row under the company rows

    write_merged(row++, title, title_fmt);
    if (!subtitle.isEmpty()) write_merged(row++, subtitle, centred);
    row += 1;  // one empty row above the header

    for (int c = 0; c < table.column_count(); ++c)
        write_text(row, static_cast<lxw_col_t>(c), table.headers.at(c), header_fmt);
    worksheet_freeze_panes(ws, row + 1, 0);
    row += 1;

    const qint64 total = static_cast<qint64>(table.rows.size());
    qint64 done = 0;
    for (const auto& cells : table.rows) {
        for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
            const auto& cell = cells[static_cast<size_t>(c)];
            const CellValue v = cell_value(cell.text, cell.right_aligned);
            const auto col = static_cast<lxw_col_t>(c);
            if (v.is_number) {
                check(worksheet_write_number(ws, row, col, v.number, number_fmt(v.decimals)), path);
            } else if (const auto day = cell_date(v.text)) {
                lxw_datetime when{day->year(), day->month(), day->day(), 0, 0, 0};
                check(worksheet_write_datetime(ws, row, col, &when, date_fmt), path);
            } else if (!v.text.isEmpty()) {
                const bool long_text = v.text.size() + 2 > MAX_COLUMN_WIDTH || v.text.contains(QChar('\n'));
                write_text(row, col, v.text, long_text ? wrap_fmt : nullptr);
            }
        }
        row += 1;
        if (progress && (++done & 1023) == 0 && !progress(done, total)) return false;
    }
    if (!table.footer.isEmpty()) write_text(row + 1, 0, table.footer, nullptr);
    if (progress && !progress(total, total)) return false;

    const lxw_error err = book.close();
    if (err != LXW_NO_ERROR)
        throw export_files::ExportWriteError(
            export_files::write_error_message(path, QString::fromUtf8(lxw_strerror(err))));
    export_files::move_into_place(temp_path, path);
    return true;
}

}  // namespace excel_export
