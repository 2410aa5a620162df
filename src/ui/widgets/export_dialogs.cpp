#include "ui/widgets/export_dialogs.h"

#include "core/app_clock.h"
#include "core/db_company.h"
#include "core/excel_export.h"
#include "core/pdf_export.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/table_printer.h"

#include <QAbstractItemModel>
#include <QEventLoop>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProgressDialog>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <exception>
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
// file was written (not when the export was cancelled).
void write_and_report(QWidget* parent, const QString& path, const QString& done_text,
                      const std::function<bool()>& write) {
    bool written = false;
    ui::guard(parent, QString::fromUtf8(EXPORT_ERROR_TITLE), [&] {
        try {
            written = write();
        } catch (const export_files::ExportWriteError& e) {
            prompts().critical(parent, QString::fromUtf8(EXPORT_ERROR_TITLE), e.message());
        }
    });
    if (written) prompts().information(parent, QStringLiteral("Thành công"), done_text + QChar('\n') + path);
}

db::CompanyInfo company_of(db::Connection* conn) { return conn ? db::get_company_info(*conn) : db::CompanyInfo{}; }

std::function<void(QProgressDialog*)>& progress_hook() {
    static std::function<void(QProgressDialog*)> hook;
    return hook;
}

using Work = std::function<bool(const ExportProgress&)>;

// Runs `work` on a worker thread while a progress dialog with "Hủy" stands;
// true when it ran to its end. What it throws is thrown here.
bool run_with_progress(QWidget* parent, const QString& label, const Work& work) {
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> stop{false};
    std::exception_ptr error;
    bool finished = false;

    QProgressDialog dialog(label, QStringLiteral("Hủy"), 0, 1000, parent);
    dialog.setWindowTitle(QStringLiteral("Đang xuất file"));
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(0);
    dialog.setValue(0);
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] { stop = true; });
    dialog.show();
    if (progress_hook()) progress_hook()(&dialog);

    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            finished = work([&](qint64 d, qint64 t) {
                done = d;
                total = t;
                return !stop.load();
            });
        } catch (...) {
            error = std::current_exception();
        }
    }));
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setInterval(100);
    QObject::connect(&timer, &QTimer::timeout, &dialog, [&] {
        const qint64 t = total.load();
        if (t > 0) dialog.setValue(static_cast<int>(std::min<qint64>(1000, done.load() * 1000 / t)));
    });
    thread->start();
    timer.start();
    loop.exec();
    thread->wait();
    timer.stop();
    dialog.hide();
    if (error) std::rethrow_exception(error);
    return finished && !stop.load();
}

// `work` on a worker with its progress dialog for a large table, at once
// for a small one.
bool run_export(QWidget* parent, const export_files::ExportTable& table, const QString& label, const Work& work) {
    if (static_cast<qint64>(table.rows.size()) > BACKGROUND_ROWS) return run_with_progress(parent, label, work);
    return work({});
}

// The two exports of a table that `table` reads when the file is chosen.
void export_pdf_of(QWidget* parent, const std::function<export_files::ExportTable()>& table, const QString& title,
                   const QString& subtitle, const QString& default_name, db::Connection* conn, const QString& mau_so) {
    const QString path = ask_target(parent, QStringLiteral("Lưu file PDF"), default_name, QStringLiteral("PDF (*.pdf)"),
                                    QStringLiteral(".pdf"));
    if (path.isEmpty()) return;
    write_and_report(parent, path, QStringLiteral("Đã xuất file PDF:"), [&] {
        const export_files::ExportTable rows = table();
        TablePrint print(rows, title, subtitle, company_of(conn), mau_so, app_clock::today());
        if (!run_export(parent, rows, QStringLiteral("Đang dàn trang…"),
                        [&](const ExportProgress& progress) { return print.lay_out(progress); }))
            return false;
        if (print.page_count() > ASK_PAGES &&
            !prompts().question(parent, QStringLiteral("Xuất PDF"),
                                QStringLiteral("File PDF sẽ có %1 trang. Vẫn xuất?").arg(print.page_count())))
            return false;
        return run_export(parent, rows, QStringLiteral("Đang ghi file PDF…"),
                          [&](const ExportProgress& progress) { return print.write(path, progress); });
    });
}

void export_excel_of(QWidget* parent, const std::function<export_files::ExportTable()>& table, const QString& title,
                     const QString& subtitle, const QString& default_name, db::Connection* conn,
                     const QString& mau_so) {
    const QString path = ask_target(parent, QStringLiteral("Lưu file Excel"), default_name,
                                    QStringLiteral("Excel (*.xlsx)"), QStringLiteral(".xlsx"));
    if (path.isEmpty()) return;
    write_and_report(parent, path, QStringLiteral("Đã xuất file Excel:"), [&] {
        const export_files::ExportTable rows = table();
        const db::CompanyInfo company = company_of(conn);
        return run_export(parent, rows, QStringLiteral("Đang ghi file Excel…"), [&](const ExportProgress& progress) {
            return excel_export::write_table_xlsx(path, rows, title, subtitle, company, mau_so, progress);
        });
    });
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
    write_and_report(parent, path, QStringLiteral("Đã xuất file PDF:"), [&] {
        print_html_to_pdf(html_content, path);
        return true;
    });
}

void set_export_progress_hook(std::function<void(QProgressDialog*)> hook) { progress_hook() = std::move(hook); }

}  // namespace ui
