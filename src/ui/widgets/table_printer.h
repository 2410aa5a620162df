#pragma once
// The printed form of a report table, laid out page by page and drawn on a
// PDF writer: the company heading beside the regulation line and the title
// on the first page; the column header on top of every page; rows kept
// whole on one page unless a row alone is taller than a page (it then runs
// on at a line boundary); the footer line, the date line and the three
// signature blocks with their names kept together on one page, never on a
// page of their own while the table has rows to carry over; "Trang n/N" at
// the foot of every page.
//
// A cell may cover several columns (ExportCell::span; it then always wraps
// within them and sets no column's width) and be printed in bold or italic
// type.
//
// Column widths come from the content: a column whose cells are all kept on
// one line (dates, voucher numbers, account codes, figures:
// export_files::keeps_one_line, and every right-aligned cell) is as wide as
// its widest cell and never wraps; the text columns share the rest of the
// line as much to each as the text it holds, each keeping a fair share (a
// fifth of the line, or what it needs when less; a column holding under a
// tenth of the fullest one's text, such as a notes column of a few notes,
// only its longest word) and wrapping at word boundaries. A column with no
// text at all is as wide as its header's longest word. A table whose one-line columns and
// fair shares do not fit an upright A4 page is printed across its length, and
// one that does not fit across either is printed in a smaller type.
//
// Two passes: lay_out() measures every row and fixes the pages (it keeps one
// height per row, no drawing); write() draws page after page onto the file,
// so that memory stays bounded whatever the row count. Both may run on a
// worker thread; both report progress and stop when it answers false.

#include "core/db_company.h"
#include "core/export_files.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace ui {

using ExportProgress = export_files::Progress;

// One signature block: the title, the hint under it, and the name printed
// under the space left for the signature (none when empty).
struct PrintSigner {
    QString role, hint, name;
};

// A line of text printed around the table, wrapped to the page.
struct PrintLine {
    QString text;
    bool bold = false;
    bool italic = false;
    Qt::Alignment align = Qt::AlignLeft;
};

// What frames the table, where a book differs from the reports: the
// regulation lines under the form code, whether the tax code follows the
// address, whether the column header is printed (a book of figure rows has
// none), the date line, and the signature blocks left to right (the
// reports': the preparer, the chief accountant and the director with their
// names from the company information).
struct PrintFrame {
    QStringList regulation = {QStringLiteral("Ban hành theo Thông tư 133/2016/TT-BTC"),
                              QStringLiteral("ngày 26/8/2016 của Bộ Tài chính")};
    bool tax_code = true;
    bool column_header = true;
    bool date_line = true;
    std::vector<PrintSigner> signers;  // empty: the reports' three
    // A page that is not the company's (an e-invoice copy): no company
    // heading, form code or regulation lines, no signatures.
    bool company_heading = true;
    bool signatures = true;
    // Lines under the title, before the table (the parties of an invoice).
    std::vector<PrintLine> intro;
    // Lines after the table and its footer, kept together with them on one
    // page (an invoice's totals, amount in words and note).
    std::vector<PrintLine> closing;
    // Shares of the line, one a column (adding up to 1), for the columns
    // that wrap: a column of figures (every cell right-aligned) is still as
    // wide as its widest figure and never breaks one; the other columns
    // share the rest in proportion to their shares and wrap within them.
    // The page stands upright.
    std::vector<double> shares;
};

class TablePrint {
public:
    // The whole table at once: lay_out() and write() read `table`, which is
    // not copied and must outlive the print.
    TablePrint(const export_files::ExportTable& table, const QString& title, const QString& subtitle,
               const db::CompanyInfo& company, const QString& mau_so, const QDate& today, const PrintFrame& frame = {});
    // The rows streamed, given three times in their order: each to measure(),
    // then each to place() and end_placing(), then begin_write(), each to
    // draw() and end_write(). No row is kept between the calls, only one
    // height a row. Each pass runs on one thread (the writing from
    // begin_write() to end_write() on the same one); destroyed before
    // end_write(), the print writes no file.
    TablePrint(const QStringList& headers, const QString& footer, const QString& title, const QString& subtitle,
               const db::CompanyInfo& company, const QString& mau_so, const QDate& today, const PrintFrame& frame = {});
    ~TablePrint();
    TablePrint(const TablePrint&) = delete;
    TablePrint& operator=(const TablePrint&) = delete;

    void measure(const std::vector<export_files::ExportCell>& row);
    void place(const std::vector<export_files::ExportCell>& row);
    void end_placing();
    // Throws export_files::ExportWriteError naming the path when it cannot
    // be written.
    void begin_write(const QString& path);
    void draw(const std::vector<export_files::ExportCell>& row);
    int pages_drawn() const;
    // Ends the file, then puts it in place unless `go_on` then answers false
    // (no file is written). True when the file was put in place.
    bool end_write(const std::function<bool()>& go_on = {});
    // Stops the writing begun, on its thread: no file is written.
    void abandon();

    // The whole table: measures the rows and fixes the pages; false when
    // stopped.
    bool lay_out(const ExportProgress& progress = {});
    // After lay_out(): the number of pages and whether they lie across.
    int page_count() const;
    bool landscape() const;

    // The whole table: draws the pages into `path` (replaced only once
    // complete); false when stopped, and then no file is written. Lays out
    // first when lay_out() was not called. Throws export_files::ExportWriteError naming the path
    // when it cannot be written.
    bool write(const QString& path, const ExportProgress& progress = {});

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace ui
