#pragma once
// The "Xuất PDF" / "Xuất Excel" actions of the report screens and printed
// books: ask for the file, write it, and say how it went. A write that fails
// is reported in an error box naming the path, and then no success box
// follows. The proposed name is cleaned of characters that file systems
// refuse, so a name made from a voucher number can be proposed as it is.

#include "core/db.h"
#include "core/export_files.h"
#include "ui/widgets/table_printer.h"

#include <QPageSize>
#include <QString>

#include <functional>
#include <optional>

class QAbstractItemModel;
class QProgressDialog;
class QTableWidget;
class QWidget;

namespace ui {

// Title of the box that reports a failed write.
inline constexpr const char* EXPORT_ERROR_TITLE = "Lỗi xuất file";

// Every export is laid out and written on a worker thread under a progress
// dialog with "Hủy" that names its stage: shown at once for a table of more
// rows than this, after half a second for a smaller one (the window takes
// no input meanwhile). An export cancelled at any stage writes no file and
// says nothing.
inline constexpr int BACKGROUND_ROWS = 2000;
// A PDF of more pages than this is written only once the user agrees to the
// page count.
inline constexpr int ASK_PAGES = 500;

// The report table printed to PDF (ui/widgets/table_printer.h: company
// heading, regulation line, title, subtitle, the table with its header on
// every page, footer line, date line, three signature blocks). The company
// information is read through `conn` when one is given.
void export_table_to_pdf(QWidget* parent, const QTableWidget* table_widget, const QString& title,
                         const QString& subtitle = QString(),
                         const QString& default_name = QStringLiteral("bao_cao.pdf"), db::Connection* conn = nullptr,
                         const QString& mau_so = QString());

// The report table as an XLSX workbook with one sheet "Báo cáo".
void export_table_to_excel(QWidget* parent, const QTableWidget* table_widget, const QString& title,
                           const QString& subtitle = QString(),
                           const QString& default_name = QStringLiteral("bao_cao.xlsx"), db::Connection* conn = nullptr,
                           const QString& mau_so = QString());

// The same two exports of the table a model holds, with `footer` (the
// report's line under the table) printed below it.
void export_table_to_pdf(QWidget* parent, const QAbstractItemModel* model, const QString& title,
                         const QString& subtitle = QString(),
                         const QString& default_name = QStringLiteral("bao_cao.pdf"), db::Connection* conn = nullptr,
                         const QString& mau_so = QString(), const QString& footer = QString());
void export_table_to_excel(QWidget* parent, const QAbstractItemModel* model, const QString& title,
                           const QString& subtitle = QString(),
                           const QString& default_name = QStringLiteral("bao_cao.xlsx"), db::Connection* conn = nullptr,
                           const QString& mau_so = QString(), const QString& footer = QString());

// A printed book whose table the caller built (its rows may hold cells
// covering several columns, in bold or italic type), printed like the
// report tables on its own frame: the heading, the title and `subtitle`,
// the table, the signature blocks. The company information is read through
// `conn`.
void export_book_to_pdf(QWidget* parent, const export_files::ExportTable& table, const QString& title,
                        const QString& subtitle, const QString& default_name, db::Connection& conn,
                        const QString& mau_so, const PrintFrame& frame);

// A ready HTML page printed to PDF as it is, on a worker, with no heading
// of its own: the cash receipt and payment forms and the barcode sheet
// (which has "Trang n/N" at the foot of each page: `page_numbers`).
void export_html_to_pdf(QWidget* parent, const QString& html_content,
                        const QString& default_name = QStringLiteral("bao_cao.pdf"), bool page_numbers = false);

// Lays `html` out as a rich-text document on the pages of a PDF file at
// `path`, A4 whatever the machine's locale; across the page's length when
// what may not be broken (its one-line cells, its longest words) is wider
// than the upright page. A top-level table that fits on one page is never
// cut by a page break: it starts the next page (a barcode with its label, a
// form's signatures with their names). Any thread. The file is replaced
// only once the document is complete. Throws export_files::ExportWriteError naming the
// path when it cannot be written. `page_size` fixes the paper (the printer's
// default otherwise); `page_numbers` prints "Trang n/N" centred in the
// bottom margin of every page.
void print_html_to_pdf(const QString& html, const QString& path,
                       std::optional<QPageSize::PageSizeId> page_size = std::nullopt, bool page_numbers = false);

// For tests: called with the progress dialog of an export as soon as it
// shows, and again each time it enters another stage while shown.
void set_export_progress_hook(std::function<void(QProgressDialog*)> hook);

}  // namespace ui
