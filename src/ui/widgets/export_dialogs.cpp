#include "ui/widgets/export_dialogs.h"

#include "core/app_clock.h"
#include "core/db_company.h"
#include "core/excel_export.h"
#include "core/pdf_export.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/table_printer.h"

#include <QAbstractItemModel>
#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProgressDialog>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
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
            // A cell the model holds as a number is a figure, whatever its
            // alignment on screen (a centred quantity): the files keep it a
            // number, the PDF aligns it with the figures.
            const bool figure = index.data(Qt::UserRole).typeId() == QMetaType::Double;
            row[static_cast<size_t>(c)] = {index.data(Qt::DisplayRole).toString(),
                                           figure || right_aligned(index.data(Qt::TextAlignmentRole))};
        }
        return row;
    };
    return source;
}

// The rows are read on the screen's thread ROWS_A_SLICE at a time.
constexpr int ROWS_A_SLICE = 2000;
// A small export shows its dialog only once it has run this long.
constexpr qint64 SHOW_AFTER_MS = 500;

// One export from the reading of the table to the written file. The table
// is read on the screen's thread in slices, with the events handled between
// them, and laid out and written on a worker thread, whatever its size. One
// progress dialog with "Hủy" stands meanwhile: from the start for a table of
// more than BACKGROUND_ROWS rows, else once the export has run
// SHOW_AFTER_MS (until then the window takes no input, as for a short wait).
// The dialog names the stage under way; the worker changes it through
// set_stage().
class ExportRun {
public:
    ExportRun(QWidget* parent, int rows) : parent_(parent) {
        dialog_ =
            std::make_unique<QProgressDialog>(QStringLiteral("Đang đọc bảng…"), QStringLiteral("Hủy"), 0, 1000, parent);
        dialog_->setWindowTitle(QStringLiteral("Đang xuất file"));
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        // Shown by show_dialog() alone, never by the dialog's own timer.
        dialog_->setMinimumDuration(std::numeric_limits<int>::max());
        dialog_->setValue(0);
        QObject::connect(dialog_.get(), &QProgressDialog::canceled, dialog_.get(), [this] { stop_ = true; });
        clock_.start();
        if (rows > BACKGROUND_ROWS) show_dialog();
    }
    ExportRun(const ExportRun&) = delete;
    ExportRun& operator=(const ExportRun&) = delete;
    ~ExportRun() { dialog_->hide(); }

    QWidget* parent() const { return parent_; }
    // Whether "Hủy" was pressed.
    bool cancelled() const { return stop_; }

    // From any thread: the stage under way; `busy` turns the bar into a
    // busy indicator (a stage whose length is not known).
    void set_stage(const QString& label, bool busy = false) {
        QMetaObject::invokeMethod(
            dialog_.get(),
            [this, label, busy] {
                if (dialog_->labelText() == label) return;
                dialog_->setLabelText(label);
                if (busy) dialog_->setRange(0, 0);
                if (dialog_->isVisible() && progress_hook()) progress_hook()(dialog_.get());
            },
            Qt::QueuedConnection);
    }

    using Rows = std::vector<std::vector<export_files::ExportCell>>;

    // The rows of `source` handed over slice by slice to one worker that
    // writes each (`write`) and then ends the file (`finish`, true when it
    // put the file in place): the screen's thread reads the next slices
    // while the worker writes, at most a few slices ahead, so that no copy of
    // the whole table is held. True when the file was finished (a "Hủy"
    // pressed meanwhile is then the caller's to honour), false after "Hủy"
    // stopped it (then `abandon` runs on the worker); what the worker throws
    // is thrown here.
    bool stream(const QString& label, const TableSource& source, const std::function<void(const Rows&)>& write,
                const std::function<bool()>& finish, const std::function<void()>& abandon = {}) {
        auto read_slice = [&](int first) {
            Rows rows;
            const int end = std::min(source.rows, first + ROWS_A_SLICE);
            rows.reserve(static_cast<size_t>(std::max(0, end - first)));
            for (int r = first; r < end; ++r) rows.push_back(source.row(r));
            return rows;
        };
        if (stop_) return false;
        const bool new_stage = dialog_->labelText() != label;
        dialog_->setLabelText(label);
        dialog_->setRange(0, 1000);
        dialog_->setValue(0);
        if (new_stage && dialog_->isVisible() && progress_hook()) progress_hook()(dialog_.get());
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
                if (!stop_) finished = finish();
                if (!finished && abandon) abandon();  // on the thread that wrote
            } catch (...) {
                error = std::current_exception();
                if (abandon) abandon();
                std::lock_guard lock(mutex);
                stop_ = true;  // nothing more is read
            }
            changed.notify_all();
        }));
        QEventLoop loop;
        // Queued to this thread: the loop ends even when the work is over before it waits.
        QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        thread->start();
        auto show_progress = [&] {
            if (source.rows > 0 && dialog_->maximum() > 0)
                dialog_->setValue(static_cast<int>(written.load() * 1000 / source.rows));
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
                handle_events();
            }
            Rows rows = read_slice(first);
            {
                std::lock_guard lock(mutex);
                queue.push_back(std::move(rows));
            }
            changed.notify_all();
            show_progress();
            handle_events();
        }
        {
            std::lock_guard lock(mutex);
            all_read = true;
        }
        changed.notify_all();
        QTimer timer;
        timer.setInterval(50);
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            show_progress();
            // Input is taken again once the dialog stands.
            if (!dialog_->isVisible() && clock_.elapsed() >= SHOW_AFTER_MS) {
                show_dialog();
                loop.quit();
            }
        });
        QObject::connect(dialog_.get(), &QProgressDialog::canceled, &loop, [&] { changed.notify_all(); });
        timer.start();
        while (!thread->isFinished()) loop.exec(flags());
        thread->wait();
        QCoreApplication::sendPostedEvents(dialog_.get());  // the last stage shown before the end is told
        if (error) std::rethrow_exception(error);
        return finished;
    }

    // Runs `work` on a worker as stream() runs its writing: the events
    // handled meanwhile, the dialog shown after SHOW_AFTER_MS. What `work`
    // throws is thrown here; false when "Hủy" came first.
    bool run(const QString& label, const std::function<void()>& work) {
        TableSource none;
        return stream(
            label, none, [](const Rows&) {},
            [&] {
                work();
                return true;
            });
    }

private:
    QEventLoop::ProcessEventsFlags flags() const {
        return dialog_->isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    }
    void handle_events() {
        if (!dialog_->isVisible() && clock_.elapsed() >= SHOW_AFTER_MS) show_dialog();
        QCoreApplication::processEvents(flags());
    }
    void show_dialog() {
        dialog_->show();
        if (progress_hook()) progress_hook()(dialog_.get());
    }

    QWidget* parent_;
    std::unique_ptr<QProgressDialog> dialog_;
    QElapsedTimer clock_;
    std::atomic<bool> stop_{false};
};

// `written` once the run is over: a file put in place while "Hủy" was
// pressed is removed again, so that a cancelled export leaves no file.
bool kept_unless_cancelled(const ExportRun& run, const QString& path, bool written) {
    if (written && run.cancelled()) {
        QFile::remove(path);
        return false;
    }
    return written;
}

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
                [] { return true; }))
            return false;
        if (!run.stream(
                laying, source,
                [&](const ExportRun::Rows& rows) {
                    for (const auto& row : rows) print.place(row);
                },
                [&] {
                    print.end_placing();
                    return true;
                }))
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
        return kept_unless_cancelled(run, path,
                                     run.stream(
                                         QStringLiteral("Đang ghi file PDF…"), source,
                                         [&](const ExportRun::Rows& rows) {
                                             begin();
                                             for (const auto& row : rows) print.draw(row);
                                         },
                                         [&] {
                                             begin();
                                             return print.end_write([&] { return !run.cancelled(); });
                                         },
                                         [&] { print.abandon(); }));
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
        // whole table is held. The closing compresses the file, a stage of
        // its own that "Hủy" still stops.
        excel_export::SheetWriter sheet(path, source.headers, source.rows, title, subtitle, company, mau_so,
                                        source.footer);
        return kept_unless_cancelled(run, path,
                                     run.stream(
                                         QStringLiteral("Đang ghi file Excel…"), source,
                                         [&](const ExportRun::Rows& rows) {
                                             for (const auto& cells : rows) sheet.add_row(cells);
                                         },
                                         [&] {
                                             run.set_stage(QStringLiteral("Đang nén file…"), true);
                                             return sheet.finish([&] { return !run.cancelled(); });
                                         }));
    });
}

TableSource with_footer(TableSource source, const QString& footer) {
    source.footer = footer;
    return source;
}

}  // namespace

namespace {

// The margins of an HTML page, in the 96-dots-an-inch pixels of HTML.
constexpr qreal HTML_MARGIN_PX = 2 / 2.54 * 96;
constexpr int HTML_RESOLUTION = 1200;
constexpr qreal PAGE_NUMBER_PT = 8;

// Moves each top-level table that a page break would cut, and that fits on
// one page, to the top of the next page, from the first to the last: a
// barcode with its label, a form's row of signatures with its names.
void keep_tables_whole(QTextDocument& doc, qreal body_height) {
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    const qreal page = doc.pageSize().height();
    for (bool moved = true; moved;) {
        moved = false;
        for (QTextFrame* frame : doc.rootFrame()->childFrames()) {
            auto* table = qobject_cast<QTextTable*>(frame);
            if (!table) continue;
            const QRectF box = layout->frameBoundingRect(table);
            const auto first = static_cast<int>(box.top() / page);
            const auto last = static_cast<int>((box.bottom() - 1) / page);
            QTextTableFormat format = table->format();
            if (first == last || box.height() > body_height ||
                format.pageBreakPolicy().testFlag(QTextFormat::PageBreak_AlwaysBefore))
                continue;
            format.setPageBreakPolicy(format.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
            table->setFormat(format);
            moved = true;  // the tables below have moved too: look again from the top
            break;
        }
    }
}

}  // namespace

void print_html_to_pdf(const QString& html, const QString& path, std::optional<QPageSize::PageSizeId> page_size,
                       bool page_numbers) {
    QTemporaryDir temp;
    if (!temp.isValid())
        throw export_files::ExportWriteError(export_files::write_error_message(path, temp.errorString()));
    const QString temp_path = temp.filePath(QStringLiteral("bao_cao.pdf"));

    QTextDocument doc;
    doc.setHtml(html);
    const QPageSize paper(page_size.value_or(QPageSize::A4));
    // A table whose dates, numbers and figures do not fit across the page
    // even with every text column broken down to its longest word is
    // printed across the page's length.
    doc.setTextWidth(1);
    const qreal margin_pt = HTML_MARGIN_PX * 72 / 96;
    const bool across = doc.size().width() > paper.sizePoints().width() - 2 * margin_pt;
    doc.setTextWidth(-1);

    QPdfWriter writer(temp_path);
    writer.setResolution(HTML_RESOLUTION);
    writer.setCreator(QStringLiteral("PALVERO"));
    if (!writer.setPageLayout(
            QPageLayout(paper, across ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0))))
        throw export_files::ExportWriteError(export_files::write_error_message(path, QString()));
    // Laid out on the page as it is printed: lengths in HTML pixels are
    // scaled to the writer's dots.
    doc.documentLayout()->setPaintDevice(&writer);
    QTextFrameFormat root = doc.rootFrame()->frameFormat();
    root.setMargin(HTML_MARGIN_PX);
    doc.rootFrame()->setFrameFormat(root);
    doc.setPageSize(QSizeF(writer.width(), writer.height()));
    const qreal margin_dots = HTML_MARGIN_PX * writer.logicalDpiY() / 96.0;
    keep_tables_whole(doc, writer.height() - 2 * margin_dots);
    {
        QPainter painter;
        if (!painter.begin(&writer))
            throw export_files::ExportWriteError(export_files::write_error_message(path, QString()));
        const int pages = doc.pageCount();
        const QSizeF page = doc.pageSize();
        for (int i = 0; i < pages; ++i) {
            if (i > 0) writer.newPage();
            painter.save();
            painter.translate(0, -i * page.height());
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = QRectF(0, i * page.height(), page.width(), page.height());
            painter.setClipRect(context.clip);
            doc.documentLayout()->draw(&painter, context);
            painter.restore();
            if (page_numbers) {
                // "Trang n/N" centred in the bottom margin, as the report tables print it.
                painter.save();
                QFont font = painter.font();
                font.setPointSizeF(PAGE_NUMBER_PT);
                painter.setFont(font);
                painter.setPen(Qt::black);
                const QRectF foot(0, page.height() - margin_dots, page.width(), margin_dots / 2);
                painter.drawText(foot, Qt::AlignHCenter | Qt::AlignBottom,
                                 QStringLiteral("Trang %1/%2").arg(i + 1).arg(pages));
                painter.restore();
            }
        }
        if (!painter.end()) throw export_files::ExportWriteError(export_files::write_error_message(path, QString()));
    }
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

void export_html_to_pdf(QWidget* parent, const QString& html_content, const QString& default_name, bool page_numbers) {
    const QString path = ask_target(parent, QStringLiteral("Lưu file PDF"), default_name, QStringLiteral("PDF (*.pdf)"),
                                    QStringLiteral(".pdf"));
    if (path.isEmpty()) return;
    write_and_report(parent, path, QStringLiteral("Đã xuất file PDF:"), [&] {
        ExportRun run(parent, 0);
        return kept_unless_cancelled(run, path, run.run(QStringLiteral("Đang ghi file PDF…"), [&] {
            print_html_to_pdf(html_content, path, std::nullopt, page_numbers);
        }));
    });
}

void set_export_progress_hook(std::function<void(QProgressDialog*)> hook) { progress_hook() = std::move(hook); }

}  // namespace ui
