#include "ui/widgets/export_dialogs.h"

#include "core/app_clock.h"
#include "core/db_company.h"
#include "core/excel_export.h"
#include "core/pdf_export.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"

#include <QAbstractItemModel>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocument>

#include <functional>

namespace ui {

namespace {

// Asks for the target file; the empty text when the dialog was cancelled.
QString ask_target(QWidget* parent, const QString& caption, const QString& default_name, const QString& filter,
                   const QString& extension) {
    const QString chosen = prompts().save_file(parent, caption, export_files::safe_file_name(default_name), filter);
    if (chosen.isEmpty()) return QString();
    return export_files::with_extension(chosen, extension);
}

// Runs the writing and reports the outcome: the success box only when the
// file was written.
void write_and_report(QWidget* parent, const QString& path, const QString& done_text,
                      const std::function<void()>& write) {
    bool written = false;
    ui::guard(parent, QString::fromUtf8(EXPORT_ERROR_TITLE), [&] {
        try {
            write();
            written = true;
        } catch (const export_files::ExportWriteError& e) {
            prompts().critical(parent, QString::fromUtf8(EXPORT_ERROR_TITLE), e.message());
        }
    });
    if (written) prompts().information(parent, QStringLiteral("Thành công"), done_text + QChar('\n') + path);
}

db::CompanyInfo company_of(db::Connection* conn) { return conn ? db::get_company_info(*conn) : db::CompanyInfo{}; }

// The two exports of a table that `table` reads when the file is chosen.
void export_pdf_of(QWidget* parent, const std::function<export_files::ExportTable()>& table, const QString& title,
                   const QString& subtitle, const QString& default_name, db::Connection* conn, const QString& mau_so) {
    const QString path = ask_target(parent, QStringLiteral("Lưu file PDF"), default_name, QStringLiteral("PDF (*.pdf)"),
                                    QStringLiteral(".pdf"));
    if (path.isEmpty()) return;
    write_and_report(parent, path, QStringLiteral("Đã xuất file PDF:"), [&] {
        const QString html =
            pdf_export::table_html(table(), title, subtitle, company_of(conn), mau_so, app_clock::today());
        print_html_to_pdf(html, path);
    });
}

void export_excel_of(QWidget* parent, const std::function<export_files::ExportTable()>& table, const QString& title,
                     const QString& subtitle, const QString& default_name, db::Connection* conn,
                     const QString& mau_so) {
    const QString path = ask_target(parent, QStringLiteral("Lưu file Excel"), default_name,
                                    QStringLiteral("Excel (*.xlsx)"), QStringLiteral(".xlsx"));
    if (path.isEmpty()) return;
    write_and_report(parent, path, QStringLiteral("Đã xuất file Excel:"),
                     [&] { excel_export::write_table_xlsx(path, table(), title, subtitle, company_of(conn), mau_so); });
}

}  // namespace

export_files::ExportTable table_from_widget(const QTableWidget* table_widget) {
    export_files::ExportTable t;
    const int columns = table_widget->columnCount();
    for (int c = 0; c < columns; ++c) {
        const QTableWidgetItem* h = table_widget->horizontalHeaderItem(c);
        t.headers << (h ? h->text() : QString());
    }
    t.rows.reserve(static_cast<size_t>(table_widget->rowCount()));
    for (int r = 0; r < table_widget->rowCount(); ++r) {
        std::vector<export_files::ExportCell> row;
        row.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            const QTableWidgetItem* item = table_widget->item(r, c);
            export_files::ExportCell cell;
            if (item) {
                cell.text = item->text();
                const auto align = Qt::Alignment(item->textAlignment()) & Qt::AlignHorizontal_Mask;
                cell.right_aligned = align.testAnyFlags(Qt::AlignRight | Qt::AlignTrailing);
            }
            row.push_back(cell);
        }
        t.rows.push_back(std::move(row));
    }
    return t;
}

export_files::ExportTable table_from_model(const QAbstractItemModel* model) {
    export_files::ExportTable t;
    const int columns = model->columnCount();
    for (int c = 0; c < columns; ++c) t.headers << model->headerData(c, Qt::Horizontal).toString();
    const int rows = model->rowCount();
    t.rows.reserve(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        std::vector<export_files::ExportCell> row;
        row.reserve(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            const QModelIndex index = model->index(r, c);
            export_files::ExportCell cell;
            cell.text = index.data(Qt::DisplayRole).toString();
            const auto align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask;
            cell.right_aligned = align.testAnyFlags(Qt::AlignRight | Qt::AlignTrailing);
            row.push_back(cell);
        }
        t.rows.push_back(std::move(row));
    }
    return t;
}

void print_html_to_pdf(const QString& html, const QString& path, std::optional<QPageSize::PageSizeId> page_size) {
    QTemporaryDir temp;
    if (!temp.isValid())
        throw export_files::ExportWriteError(export_files::write_error_message(path, temp.errorString()));
    const QString temp_path = temp.filePath(QStringLiteral("bao_cao.pdf"));

    QTextDocument doc;
    doc.setHtml(html);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // A table whose dates, numbers and figures do not fit across the page
    // even with every text column broken down to its longest word is
    // printed across the page's length.
    doc.setTextWidth(1);
    if (doc.size().width() > printer.pageRect(QPrinter::Point).width())
        printer.setPageOrientation(QPageLayout::Landscape);
    doc.setTextWidth(-1);
    printer.setOutputFileName(temp_path);
    if (page_size) printer.setPageSize(QPageSize(*page_size));
    doc.print(&printer);
    if (printer.printerState() == QPrinter::Error)
        throw export_files::ExportWriteError(export_files::write_error_message(path, QString()));
    export_files::move_into_place(temp_path, path);
}

void export_table_to_pdf(QWidget* parent, const QTableWidget* table_widget, const QString& title,
                         const QString& subtitle, const QString& default_name, db::Connection* conn,
                         const QString& mau_so) {
    export_pdf_of(
        parent, [&] { return table_from_widget(table_widget); }, title, subtitle, default_name, conn, mau_so);
}

void export_table_to_excel(QWidget* parent, const QTableWidget* table_widget, const QString& title,
                           const QString& subtitle, const QString& default_name, db::Connection* conn,
                           const QString& mau_so) {
    export_excel_of(
        parent, [&] { return table_from_widget(table_widget); }, title, subtitle, default_name, conn, mau_so);
}

namespace {

export_files::ExportTable table_with_footer(const QAbstractItemModel* model, const QString& footer) {
    export_files::ExportTable table = table_from_model(model);
    table.footer = footer;
    return table;
}

}  // namespace

void export_table_to_pdf(QWidget* parent, const QAbstractItemModel* model, const QString& title,
                         const QString& subtitle, const QString& default_name, db::Connection* conn,
                         const QString& mau_so, const QString& footer) {
    export_pdf_of(
        parent, [&] { return table_with_footer(model, footer); }, title, subtitle, default_name, conn, mau_so);
}

void export_table_to_excel(QWidget* parent, const QAbstractItemModel* model, const QString& title,
                           const QString& subtitle, const QString& default_name, db::Connection* conn,
                           const QString& mau_so, const QString& footer) {
    export_excel_of(
        parent, [&] { return table_with_footer(model, footer); }, title, subtitle, default_name, conn, mau_so);
}

void export_html_to_pdf(QWidget* parent, const QString& html_content, const QString& default_name) {
    const QString path = ask_target(parent, QStringLiteral("Lưu file PDF"), default_name, QStringLiteral("PDF (*.pdf)"),
                                    QStringLiteral(".pdf"));
    if (path.isEmpty()) return;
    write_and_report(parent, path, QStringLiteral("Đã xuất file PDF:"), [&] { print_html_to_pdf(html_content, path); });
}

}  // namespace ui
