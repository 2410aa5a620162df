#pragma once
// Reading XLSX workbooks: the program's one reader of spreadsheets that users
// bring (the tax portal's invoice list, bank statements, catalogue imports).
//
// A workbook is a ZIP of XML parts, read through zip_archive (each part under
// a size cap) and QXmlStreamReader; no external entity is ever fetched. What
// is read of a sheet is its cell values, typed:
//   - a number, or a date-time when the cell's number format is a date or
//     time format (the built-in ones and any custom code with day, month,
//     year, hour or second fields outside quotes and brackets), in the
//     workbook's 1900 or 1904 date system;
//   - a text, from the shared strings (rich-text runs joined, phonetic runs
//     left out), an inline string or a formula's text result;
//   - a boolean;
//   - an error value ("#N/A", "#DIV/0!"), kept as its text;
//   - nothing.
// A formula cell gives the value cached in the file, never its formula
// (the sheet says when the file declares those values out of date); a cell
// covered by a merged range, other than the range's top-left cell, gives
// nothing. The cells of a hidden row, or of a row too low to show a
// character, are left out (the sheet counts the rows so left out); the
// hidden columns, and those too narrow to show one, are listed and a cell
// whose number format shows nothing of its value says so, and so does one
// whose value a conditional format's number format may show nothing of, for
// the readers to refuse what they would read of them; styles beyond number
// formats and comments are not read. The texts
// are composed (NFC), a text longer than MAX_CELL_TEXT refused as soon as it
// passes it.
//
// A sheet is held sparsely: only the cells that hold a value, row by row, so
// that the memory and the time of reading and walking a sheet follow the
// cells in the file, never the area of its used range. A sheet of more than
// MAX_CELLS cells is refused, and so is a part of more than
// MAX_PART_ELEMENTS elements, as it is unpacked. A read run under a
// read_stop::Scope ends with read_stop::Stopped once the user stops it.
//
// Positions count from 0: row 0 is the sheet's row 1, column 0 its column A.

#include "core/errors.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace xlsx_reader {

// The file cannot be read as a workbook (missing, no ZIP, a required part
// missing or not XML, a part too large); the message is the reader's own
// Vietnamese description of the failure.
PALVERO_REFUSAL_TYPE(XlsxError);

// The most one part of a workbook may unpack to.
inline constexpr qint64 PART_LIMIT = 256LL * 1024 * 1024;
// The largest sheet a spreadsheet program makes; a cell, row or merged range
// placed beyond it makes the sheet unreadable (XlsxError) rather than a
// sheet of billions of empty rows.
inline constexpr int MAX_ROWS = 1048576;
inline constexpr int MAX_COLUMNS = 16384;
// The most cells and merged ranges one sheet may hold, counted as written in
// the file (empty cells included), and likewise the most shared strings and
// formats of a workbook; past it the workbook is refused (XlsxError) before
// more of it is read. A sheet may hold no more row entries than MAX_ROWS.
inline constexpr int MAX_CELLS = 1000000;
// The most elements one part may hold (comments, CDATA sections and
// instructions counted with them): four for each cell of the largest sheet
// read, its value, its formula and its row. The elements a reader skips cost
// what those it reads do, so a part past it is refused before it is parsed.
inline constexpr int MAX_PART_ELEMENTS = 4 * MAX_CELLS;
// The most sheets a workbook may list, and relationships one part may have
// (a workbook's are its sheets' and a few of its own); past them the
// workbook is refused before more of the list is read.
inline constexpr int MAX_SHEETS = 4096;
inline constexpr int MAX_RELATIONSHIPS = 65536;
// The most characters a cell may hold, as in the spreadsheet programs: a
// longer text (a shared string or a cell's) refuses the workbook.
inline constexpr int MAX_CELL_TEXT = 32767;
// A row lower than this (in points, 4 pixels) or a column narrower than
// this (in the file's unit, the width of a digit with the cell's margins:
// under it less than two pixels are left for the text) shows no character:
// it is as hidden as one marked so.
inline constexpr double MIN_ROW_HEIGHT = 3;
inline constexpr double MIN_COLUMN_WIDTH = 1;

// A value that does not read as a finite number ("1e400", "nan") is an
// error value holding the file's text; a number in a date format is a
// date-time from the date system's day 0 to 31 December 9999 and stays a
// number outside them.
struct Cell {
    enum class Type { empty, number, text, boolean, date_time, error };
    Type type = Type::empty;
    double number = 0;    // number (a boolean: 1 or 0)
    QString text;         // text; an error value's text
    QDateTime date_time;  // date_time, without time zone (Qt::UTC), to the millisecond
    // number: written in the file without a fractional part or an exponent
    // ("1500", not "1500.0" or "1.5E3").
    bool whole = false;
    // number: written with an exponent ("1.23457E+11").
    bool exponent = false;
    // The value is a formula's, as the file cached it.
    bool formula = false;
    // The cell's number format shows nothing of its value (";;;", or an
    // empty section for its sign or for texts).
    bool format_hides = false;
    // A conditional format over the cell has a number format that shows
    // nothing of its value, and its condition holds for the value or cannot
    // be told without working out a formula.
    bool condition_hides = false;

    bool is_empty() const { return type == Type::empty; }
    bool operator==(const Cell&) const = default;
};

// A cell of a row and its column.
struct RowCell {
    int column = 0;
    Cell cell;
};

// One row of a sheet: the cells of it that hold a value, by column.
struct Row {
    int index = 0;  // the row's position (0 is the sheet's row 1)
    std::vector<RowCell> cells;

    // The cell at `column`; an empty cell where the row holds none.
    const Cell& cell(int column) const;
};

struct Sheet {
    QString name;
    // The used range from A1: the last row and the last column holding a
    // cell (a value or only a style) or a merged range, anywhere in the
    // sheet. 0 and 0 for an empty sheet.
    int row_count = 0;
    int column_count = 0;
    // The rows that hold a value, by position; a row or a cell that is not
    // here is empty.
    std::vector<Row> rows;
    // The hidden rows holding a value (rows too low to show a character
    // too), left out of `rows`.
    int hidden_rows = 0;
    // The columns hidden or too narrow to show a character, as ranges of
    // positions (first, last), in order and apart; their cells stay in `rows`.
    std::vector<std::pair<int, int>> hidden_columns;
    // The file declares the cached values of its formulas out of date (it
    // asks for them to be worked out again when it is opened): a formula
    // cell's value is not what the user would see.
    bool stale_cached_values = false;

    bool column_hidden(int column) const;

    // The cell at (row, column); an empty cell anywhere outside what the
    // sheet holds.
    const Cell& cell(int row, int column) const;
};

class Workbook {
public:
    // Opens the workbook and reads its list of sheets, shared strings and
    // number formats; XlsxError when that fails. The file stays open until
    // the workbook is destroyed.
    explicit Workbook(const QString& path);
    ~Workbook();
    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;

    // The sheets' names in the workbook's order (hidden sheets included).
    QStringList sheet_names() const;
    // The sheet that was selected when the file was saved (0 when the file
    // does not say).
    int active_sheet() const;
    // Whether the sheet is hidden (or very hidden) in the workbook.
    bool is_hidden(int index) const;
    // The sheet a reader of the user's data takes: the active one when it is
    // visible, else the first visible one; XlsxError when every sheet is
    // hidden. A hidden sheet is never taken for the one the user sees.
    int visible_sheet() const;
    // XlsxError when the sheet's part is missing or damaged, places a cell
    // beyond MAX_ROWS or MAX_COLUMNS, or holds more than MAX_CELLS cells.
    Sheet read_sheet(int index) const;
    Sheet read_active_sheet() const { return read_sheet(active_sheet()); }
    Sheet read_visible_sheet() const { return read_sheet(visible_sheet()); }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The visible sheet (Workbook::visible_sheet) of the workbook at `path`, for
// a reader that names the file in its refusal: XlsxError "Không đọc được
// file Excel <file name>: " and the reader's own description when it cannot
// be read.
Sheet read_visible_sheet(const QString& path);

// Why a reader may not take the value of the cell at (row, column) as the
// user sees it: its column is hidden or too narrow to show it ("ô B5 nằm
// trong cột B đang ẩn"), its number format or a conditional format over it
// shows nothing of it, or it is a formula whose cached value the file
// declares out of date; no value when none of these.
std::optional<QString> unseen(const Sheet& sheet, int row, int column, const Cell& cell);

// The date-time of a serial day number of the workbook's date system, to
// the nearest millisecond.
QDateTime serial_to_date_time(double serial, bool date1904 = false);
// Whether a number format code shows a date or a time.
bool is_date_format(const QString& format_code);
// Which values a number format code shows nothing of.
struct HiddenValues {
    bool positive = false, negative = false, zero = false, text = false;
    bool operator==(const HiddenValues&) const = default;
};
HiddenValues hidden_values(const QString& format_code);
// "C" -> 2, "AA" -> 26; -1 for a text that is no column name.
int column_index(const QString& letters);
// 2 -> "C", 26 -> "AA": the inverse of column_index.
QString column_name(int column);

}  // namespace xlsx_reader
