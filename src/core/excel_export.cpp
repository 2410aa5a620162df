#include "core/excel_export.h"

#include "core/errors.h"
#include "core/numtext.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <map>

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
    explicit Workbook(const QString& path) : wb_(workbook_new(path.toUtf8().constData())) {}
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

void write_table_xlsx(const QString& path, const export_files::ExportTable& table, const QString& title,
                      const QString& subtitle, const db::CompanyInfo& company, const QString& mau_so) {
    check_fits_sheet(table, subtitle, company);
    QTemporaryDir temp;
    if (!temp.isValid())
        throw export_files::ExportWriteError(export_files::write_error_message(path, temp.errorString()));
    const QString temp_path = temp.filePath(QStringLiteral("bao_cao.xlsx"));

    Workbook book(temp_path);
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
    format_set_text_wrap(header_fmt);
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

    lxw_row_t row = 0;
    if (!company.company_name.isEmpty()) write_text(row++, 0, company.company_name, bold);
    if (!company.address.isEmpty()) write_text(row++, 0, company.address, nullptr);
    if (!company.tax_code.isEmpty()) write_text(row++, 0, QStringLiteral("MST: ") + company.tax_code, nullptr);
    if (!mau_so.isEmpty()) {
        // With a one-column table the form code goes beside the company name,
        // never over it.
        const lxw_col_t col = (last_col == 0 && row > 0) ? 1 : last_col;
        write_text(0, col, mau_so, right);
    }
    row += 1;  // one empty row under the company rows

    write_merged(row++, title, title_fmt);
    if (!subtitle.isEmpty()) write_merged(row++, subtitle, centred);
    row += 1;  // one empty row above the header

    for (int c = 0; c < table.column_count(); ++c) {
        const QString& header = table.headers.at(c);
        write_text(row, static_cast<lxw_col_t>(c), header, header_fmt);
        const double width = std::max<double>(12, header.size() + 4);
        worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), width, nullptr);
    }
    row += 1;

    for (const auto& cells : table.rows) {
        for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
            const CellValue v =
                cell_value(cells[static_cast<size_t>(c)].text, cells[static_cast<size_t>(c)].right_aligned);
            if (v.is_number)
                check(worksheet_write_number(ws, row, static_cast<lxw_col_t>(c), v.number, number_fmt(v.decimals)),
                      path);
            else if (!v.text.isEmpty())
                write_text(row, static_cast<lxw_col_t>(c), v.text, nullptr);
        }
        row += 1;
    }
    if (!table.footer.isEmpty()) write_text(row + 1, 0, table.footer, nullptr);

    const lxw_error err = book.close();
    if (err != LXW_NO_ERROR)
        throw export_files::ExportWriteError(
            export_files::write_error_message(path, QString::fromUtf8(lxw_strerror(err))));
    export_files::move_into_place(temp_path, path);
}

}  // namespace excel_export
