#include "ui/widgets/export_dialogs.h"

#include "core/app_clock.h"
#include "core/db_company.h"
#include "core/excel_export.h"
#include "core/pdf_export.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/table_printer.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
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
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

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

// A table read row by row: what both the table widgets and the models give.
struct TableSource {
    QStringList headers;
    int rows = 0;
    std::function<std::vector<export_files::ExportCell>(int)> row;
    QString footer;
};

bool right_aligned(const QVariant& alignment) {
    const auto align = Qt::Alignment(alignment.toInt()) & Qt::AlignHorizontal_Mask;
    return align.testAnyFlags(Qt::AlignRight | Qt::AlignTrailing);
}

TableSource source_of(const QTableWidget* table_widget) {
    TableSource source;
    const int columns = table_widget->columnCount();
    for (int c = 0; c < columns; ++c) {
        const QTableWidgetItem* h = table_widget->horizontalHeaderItem(c);
        source.headers << (h ? h->text() : QString());
    }
    source.rows = table_widget->rowCount();
    source.row = [table_widget, columns](int r) {
        std::vector<export_files::ExportCell> row(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c)
            if (const QTableWidgetItem* item = table_widget->item(r, c))
                row[static_cast<size_t>(c)] = {item->text(), right_aligned(item->textAlignment())};
        return row;
    };
    return source;
}

TableSource source_of(const QAbstractItemModel* model) {
    TableSource source;
    const int columns = model->columnCount();
    for (int c = 0; c < columns; ++c) source.headers << model->headerData(c, Qt::Horizontal).toString();
    source.rows = model->rowCount();
    source.row = [model, columns](int r) {
        std::vector<export_files::ExportCell> row(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            const QModelIndex index = model->index(r, c);
            row[static_cast<size_t>(c)] = {index.data(Qt::DisplayRole).toString(),
                                           right_aligned(index.data(Qt::TextAlignmentRole))};
        }
        return row;
    };
    return source;
}

// The rows are read on the screen's thread ROWS_A_SLICE at a time.
constexpr int ROWS_A_SLICE = 2000;

// One export from the reading of the table to the written file. A large
// table is read in slices with the events handled between them, then laid
// out and written on a worker thread, while one progress dialog with "Hủy"
// stands; a small one is done at once, without a dialog.
class ExportRun {
public:
    ExportRun(QWidget* parent, int rows) : parent_(parent) {
        if (rows <= BACKGROUND_ROWS) return;
        dialog_ =
            std::make_unique<QProgressDialog>(QStringLiteral("Đang đọc bảng…"), QStringLiteral("Hủy"), 0, 1000, parent);
        dialog_->setWindowTitle(QStringLiteral("Đang xuất file"));
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->setMinimumDuration(0);
        dialog_->setValue(0);
        QObject::connect(dialog_.get(), &QProgressDialog::canceled, dialog_.get(), [this] { stop_ = true; });
        dialog_->show();
        if (progress_hook()) progress_hook()(dialog_.get());
    }
    ExportRun(const ExportRun&) = delete;
    ExportRun& operator=(const ExportRun&) = delete;

    QWidget* parent() const { return parent_; }

    using Rows = std::vector<std::vector<export_files::ExportCell>>;

    // The rows of `source` handed over slice by slice to one worker that
    // writes each (`write`) and then ends the file (`finish`): the screen's
    // thread reads the next slices while the worker writes, at most a few
    // slices ahead, so that no copy of the whole table is held. True when the
    // file was finished, false after "Hủy" (then `abandon` runs on the
    // worker); what the worker throws is thrown here.
    bool stream(const QString& label, const TableSource& source, const std::function<void(const Rows&)>& write,
                const std::function<void()>& finish, const std::function<void()>& abandon = {}) {
        auto read_slice = [&](int first) {
            Rows rows;
            const int end = std::min(source.rows, first + ROWS_A_SLICE);
            rows.reserve(static_cast<size_t>(std::max(0, end - first)));
            for (int r = first; r < end; ++r) rows.push_back(source.row(r));
            return rows;
        };
        if (!dialog_) {
            for (int first = 0; first < source.rows; first += ROWS_A_SLICE) write(read_slice(first));
            finish();
            return true;
        }
        if (stop_) return false;
        dialog_->setLabelText(label);
        dialog_->setValue(0);
        constexpr size_t AHEAD = 4;
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<Rows> queue;
        bool all_read = false;
        std::atomic<qint64> written{0};
        std::exception_ptr error;
        bool finished = false;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            try {
                for (;;) {
                    Rows rows;
                    {
                        std::unique_lock lock(mutex);
                        changed.wait(lock, [&] { return !queue.empty() || all_read || stop_.load(); });
                        if (stop_ || queue.empty()) break;
                        rows = std::move(queue.front());
                        queue.pop_front();
                    }
                    changed.notify_all();
                    write(rows);
                    written += static_cast<qint64>(rows.size());
                }
                if (!stop_) {
                    finish();
                    finished = true;
                } else if (abandon) {
                    abandon();  // on the thread that wrote
                }
            } catch (...) {
                error = std::current_exception();
                if (abandon) abandon();
                std::lock_guard lock(mutex);
                stop_ = true;  // nothing more is read
            }
            changed.notify_all();
        }));
        thread->start();
        auto show_progress = [&] {
            if (source.rows > 0) dialog_->setValue(static_cast<int>(written.load() * 1000 / source.rows));
        };
        for (int first = 0; first < source.rows && !stop_; first += ROWS_A_SLICE) {
            // Wait for room, the events handled meanwhile.
            for (;;) {
                {
                    std::unique_lock lock(mutex);
                    if (queue.size() < AHEAD || stop_) break;
                    changed.wait_for(lock, std::chrono::milliseconds(20));
                    if (queue.size() < AHEAD || stop_) break;
                }
                show_progress();
                QCoreApplication::processEvents();
            }
            Rows rows = read_slice(first);
            {
                std::lock_guard lock(mutex);
                queue.push_back(std::move(rows));
            }
            changed.notify_all();
            show_progress();
            QCoreApplication::processEvents();
        }
        {
            std::lock_guard lock(mutex);
            all_read = true;
        }
        changed.notify_all();
        QEventLoop loop;
        QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
        QTimer timer;
        timer.setInterval(100);
        QObject::connect(&timer, &QTimer::timeout, dialog_.get(), show_progress);
        QObject::connect(dialog_.get(), &QProgressDialog::canceled, &loop, [&] { changed.notify_all(); });
        timer.start();
        if (thread->isRunning()) loop.exec();
        thread->wait();
        if (error) std::rethrow_exception(error);
        return finished;
    }

private:
    QWidget* parent_;
    std::unique_ptr<QProgressDialog> dialog_;
    std::atomic<bool> stop_{false};
};

// The two exports of a table read when the file is chosen.
void export_pdf_of(QWidget* parent, const TableSource& source, const QString& title, const QString& subtitle,
                   const QString& default_name, db::Connection* conn, const QString& mau_so,
                   const PrintFrame& frame = {}) {
    const QString path = ask_target(parent, QStringLiteral("Lưu file PDF"), default_name, QStringLiteral("PDF (*.pdf)"),
                                    QStringLiteral(".pdf"));
    if (path.isEmpty()) return;
    write_and_report(parent, path, QStringLiteral("Đã xuất file PDF:"), [&] {
        // The rows go through the printer three times (widths, pages,
        // drawing), read from the table each time: no copy of it is held.
        ExportRun run(parent, source.rows);
        TablePrint print(source.headers, source.footer, title, subtitle, company_of(conn), mau_so, app_clock::today(),
                         frame);
        const QString laying = QStringLiteral("Đang dàn trang…");
        if (!run.stream(
                laying, source,
                [&](const ExportRun::Rows& rows) {
                    for (const auto& row : rows) print.measure(row);
                },
                [] {}))
            return false;
        if (!run.stream(
                laying, source,
                [&](const ExportRun::Rows& rows) {
                    for (const auto& row : rows) print.place(row);
                },
                [&] { print.end_placing(); }))
            return false;
        if (print.page_count() > ASK_PAGES &&
            !prompts().question(parent, QStringLiteral("Xuất PDF"),
                                QStringLiteral("File PDF sẽ có %1 trang. Vẫn xuất?").arg(print.page_count())))
            return false;
        bool begun = false;
        auto begin = [&] {
            if (!begun) print.begin_write(path);
            begun = true;
        };
        return run.stream(
            QStringLiteral("Đang ghi file PDF…"), source,
            [&](const ExportRun::Rows& rows) {
                begin();
                for (const auto& row : rows) print.draw(row);
            },
            [&] {
                begin();
                print.end_write();
            },
            [&] { print.abandon(); });
    });
}

void export_excel_of(QWidget* parent, const TableSource& source, const QString& title, const QString& subtitle,
                     const QString& default_name, db::Connection* conn, const QString& mau_so) {
    const QString path = ask_target(parent, QStringLiteral("Lưu file Excel"), default_name,
                                    QStringLiteral("Excel (*.xlsx)"), QStringLiteral(".xlsx"));
    if (path.isEmpty()) return;
    write_and_report(parent, path, QStringLiteral("Đã xuất file Excel:"), [&] {
        ExportRun run(parent, source.rows);
        const db::CompanyInfo company = company_of(conn);
        // The sheet goes to the file as the table is read: no copy of the
        // whole table is held.
        excel_export::SheetWriter sheet(path, source.headers, source.rows, title, subtitle, company, mau_so,
                                        source.footer);
        return run.stream(
            QStringLiteral("Đang ghi file Excel…"), source,
            [&](const ExportRun::Rows& rows) {
                for (const auto& cells : rows) sheet.add_row(cells);
            },
            [&] { sheet.finish(); });
    });
}

TableSource with_footer(TableSource source, const QString& footer) {
    source.footer = footer;
    return source;
}

}  // namespace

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
    export_pdf_of(parent, source_of(table_widget), title, subtitle, default_name, conn, mau_so);
}

void export_table_to_excel(QWidget* parent, const QTableWidget* table_widget, const QString& title,
                           const QString& subtitle, const QString& default_name, db::Connection* conn,
                           const QString& mau_so) {
    export_excel_of(parent, source_of(table_widget), title, subtitle, default_name, conn, mau_so);
}

void export_table_to_pdf(QWidget* parent, const QAbstractItemModel* model, const QString& title,
                         const QString& subtitle, const QString& default_name, db::Connection* conn,
                         const QString& mau_so, const QString& footer) {
    export_pdf_of(parent, with_footer(source_of(model), footer), title, subtitle, default_name, conn, mau_so);
}

void export_table_to_excel(QWidget* parent, const QAbstractItemModel* model, const QString& title,
                           const QString& subtitle, const QString& default_name, db::Connection* conn,
                           const QString& mau_so, const QString& footer) {
    export_excel_of(parent, with_footer(source_of(model), footer), title, subtitle, default_name, conn, mau_so);
}

void export_book_to_pdf(QWidget* parent, const export_files::ExportTable& table, const QString& title,
                        const QString& subtitle, const QString& default_name, db::Connection& conn,
                        const QString& mau_so, const PrintFrame& frame) {
    TableSource source;
    source.headers = table.headers;
    source.footer = table.footer;
    source.rows = static_cast<int>(table.rows.size());
    source.row = [&table](int r) { return table.rows[static_cast<size_t>(r)]; };
    export_pdf_of(parent, source, title, subtitle, default_name, &conn, mau_so, frame);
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
