#pragma once
// Writes a report table as an XLSX workbook: one sheet "Báo cáo" with the
// company rows, the form code, the title, the subtitle, the header row, the
// table's rows and, one row below them, its footer line. Amounts are stored as numbers so that the sheet can
// compute with them, dates as dates; codes made of digits stay texts.

#include "core/db_company.h"
#include "core/export_files.h"

#include <QDate>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace excel_export {

inline constexpr const char* SHEET_NAME = "Báo cáo";

// What one cell of the sheet receives.
struct CellValue {
    bool is_number = false;
    double number = 0;
    int decimals = 0;  // decimals shown in the text, for the number format
    QString text;      // the trimmed text when it is not a number
};

// The value stored for a cell text. Blanks around the text are dropped.
// A text is stored as a number only when it is written as an amount:
// digits with "," between thousands and/or "." before decimals, an optional
// leading "-", and
//   - it carries a "," or a "." or a "-" (the way amounts are shown), or
//   - it is plain digits in a right-aligned cell (the amount cells).
// So "1,855,556", "-1,500" and "12.50" become numbers, a right-aligned "500"
// too, while "1111", "3331" (account codes), "000", "001", "0101234567"
// (a digit text with a leading zero is never a number), dates, voucher
// numbers and texts of more than 15 digits stay texts.
CellValue cell_value(const QString& text, bool right_aligned);

// The number format of a number cell: "#,##0", with as many decimals as the
// text showed ("#,##0.00" for "12.50").
QString number_format(int decimals);

// Refuses (RefusalError) a table that does not fit one sheet with the rows
// written above it: more than 1,048,576 rows in all, or more than 16,384
// columns.
void check_fits_sheet(const export_files::ExportTable& table, const QString& subtitle, const db::CompanyInfo& company);

// A cell text shown as a date ("31/01/2025", a real day): the day, written
// as a date cell with the format "dd/mm/yyyy".
std::optional<QDate> cell_date(const QString& text);

// The workbook written row by row: the company rows, title, subtitle and
// header at once, then each row as it comes; finish() writes the footer and
// the column widths and puts the file in place (destroyed before, it leaves
// no file). Refuses what check_fits_sheet refuses for `rows` rows before
// anything is written; throws export_files::ExportWriteError naming the path.
// It may be used from one thread after another, never from two at once.
class SheetWriter {
public:
    SheetWriter(const QString& path, const QStringList& headers, qint64 rows, const QString& title,
                const QString& subtitle, const db::CompanyInfo& company, const QString& mau_so, const QString& footer);
    ~SheetWriter();
    SheetWriter(const SheetWriter&) = delete;
    SheetWriter& operator=(const SheetWriter&) = delete;

    void add_row(const std::vector<export_files::ExportCell>& cells);
    // Closes the workbook (its compression, the longest part of a large
    // sheet), then puts it in place unless `go_on` then answers false (no
    // file is written). True when the file was put in place.
    bool finish(const std::function<bool()>& go_on = {});

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Writes the workbook to `path` (replacing it only once complete). Refuses
// what check_fits_sheet refuses before anything is written. Throws
// export_files::ExportWriteError naming the path when it cannot be written.
// Each column is as wide as its longest value (within a cap; longer texts
// wrap); the panes are frozen below the header row; a sheet of many rows is
// streamed to the file with flat memory. False, and no file written, when
// `progress` stopped it.
bool write_table_xlsx(const QString& path, const export_files::ExportTable& table, const QString& title,
                      const QString& subtitle, const db::CompanyInfo& company, const QString& mau_so,
                      const export_files::Progress& progress = {});

// An import template: the header row alone (bold), on a sheet "Mẫu nhập",
// each column as wide as its header; the columns `text_columns` flags are
// formatted as text ("@"), so that a code typed there ("0012", a tax code)
// stays the text typed. Replaces `path` only once complete; throws
// export_files::ExportWriteError naming the path when it cannot be written.
void write_template_xlsx(const QString& path, const QStringList& headers, const std::vector<bool>& text_columns);

}  // namespace excel_export
