// The tax-portal download dialog and its review of the saved files.
#include "ui/einvoice/gdt_download_dialog.h"

#include "core/app_clock.h"
#include "core/date_utils.h"
#include "core/db_credentials.h"
#include "core/export_files.h"
#include "core/numtext.h"
#include "core/private_files.h"
#include "core/secure_storage.h"
#include "einvoice/einvoice_import.h"
#include "einvoice/einvoice_render.h"
#include "einvoice/gdt_portal.h"
#include "ui/einvoice/einvoice_reconcile_tab.h"
#include "ui/einvoice/invoice_copy_print.h"
#include "ui/widgets/export_dialogs.h"
#include "ui/widgets/file_opener.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/notice_label.h"
#include "ui/widgets/off_gui_thread.h"
#include "ui/widgets/prompts.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace ui {

namespace {

// Opens the tax portal in a browser that saves into a folder of this dialog's own, then lists each
// invoice file arriving there with its match in the books. open_portal makes and watches the
// folder; a change calls refresh_review, which gives the new files to a thread, and _end_read
// takes the results back on the window's thread, where the database is queried. confirm collects
// the ticked files, in the sold variant can book the missing ones, and leaves the paths in
// downloaded_xml_paths. One read runs at a time: a set _read_thread makes refresh_review postpone
// its work and confirm refuse.
const int PATH_ROLE = Qt::UserRole + 1;

// Only the exact text "sold" counts; any other type is handled as purchase invoices throughout
// this dialog.
bool sold(const QString& invoice_type) { return invoice_type == QLatin1String("sold"); }

// A folder of its own for this dialog's downloads, named by the time.
QString new_download_dir(const QString& invoice_type) {
    const QDir root(gdt_portal::download_root(invoice_type));
    const QString stamp = app_clock::now().toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString name = stamp;
    // Two dialogs opened within the same second would get the same stamp, so a taken name is tried
    // again with _2, then _3 and so on. This only chooses a name; the folder itself is made in
    // open_portal.
    for (int n = 2; root.exists(name); ++n) name = stamp + QStringLiteral("_%1").arg(n);
    return root.filePath(name);
}

// The first of `numbers` a message names, then how many more.
constexpr int NAMED_INVOICES = 10;
// With 12 numbers the text gives the first ten and then "và 2 hóa đơn khác"; with ten or fewer it
// gives them all and no tail.
QString named(const QStringList& numbers) {
    QString text = numbers.mid(0, NAMED_INVOICES).join(QStringLiteral(", "));
    if (numbers.size() > NAMED_INVOICES)
        text += QStringLiteral(" và %1 hóa đơn khác").arg(numbers.size() - NAMED_INVOICES);
    return text;
}

}  // namespace

// Sets up the form and an empty review table; no browser, folder or thread is started here.
// auto_create_check is made for sold invoices only, which is why confirm tests the pointer before
// using it.
GdtInvoiceDownloadDialog::GdtInvoiceDownloadDialog(db::Connection& conn, const QString& invoice_type, QWidget* parent)
    : QDialog(parent), conn(conn), invoice_type(invoice_type) {
    const bool sold_mode = sold(invoice_type);
    setWindowTitle(sold_mode ? QStringLiteral("Tải hóa đơn bán ra từ GDT")
                             : QStringLiteral("Tải hóa đơn mua vào từ GDT"));
    resize(900, 560);
    // Until open_portal creates this folder, refresh_review finds nothing there and returns.
    download_dir = new_download_dir(invoice_type);

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("1. Nhập tài khoản đăng nhập trang hóa đơn điện tử của Tổng cục Thuế rồi bấm \"Mở trang hóa đơn "
                       "điện tử\": trình duyệt sẽ mở trang và điền sẵn tên đăng nhập, mật khẩu - bạn chỉ cần gõ mã xác "
                       "nhận (captcha).\n2. Trong trình duyệt, tìm các hóa đơn ") +
        (sold_mode ? QStringLiteral("bán ra") : QStringLiteral("mua vào")) +
        QStringLiteral(" và tải file XML/ZIP về: các file tải xong sẽ hiện trong danh sách dưới đây.\n3. Chọn các file "
                       "cần dùng rồi bấm \"Xác nhận\"."));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* form = new QFormLayout;
    username_input = new QLineEdit;
    password_input = new QLineEdit;
    password_input->setEchoMode(QLineEdit::Password);
    remember_check = new QCheckBox(QStringLiteral("Ghi nhớ tài khoản trên máy này"));
    const db::CredentialPair kept = db::get_gdt_credentials(conn);
    // The fields are filled only when both halves of the login are there. The box is ticked along
    // with them because open_portal forgets the stored login when it finds the box unticked.
    if (kept.username && kept.password) {
        username_input->setText(*kept.username);
        password_input->setText(*kept.password);
        remember_check->setChecked(true);
    }
    form->addRow(QStringLiteral("Tên đăng nhập (MST):"), username_input);
    form->addRow(QStringLiteral("Mật khẩu:"), password_input);
    // When the stored login is reported as lost, the label says so next to the empty fields;
    // otherwise its text is empty.
    lost_label =
        notice_label(kept.lost ? secure_storage::lost_message(QStringLiteral("cổng hóa đơn điện tử")) : QString());
    form->addRow(QString(), lost_label);
    form->addRow(QString(), remember_check);
    layout->addLayout(form);

    auto* portal_row = new QHBoxLayout;
    open_portal_btn = new QPushButton(QStringLiteral("Mở trang hóa đơn điện tử và đăng nhập"));
    connect(open_portal_btn, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không mở được trình duyệt"), [this] { open_portal(); }); });
    portal_row->addWidget(open_portal_btn);
    status_label = new QLabel(QString());
    status_label->setTextFormat(Qt::PlainText);  // the browser's and the portal's messages
    status_label->setWordWrap(true);
    portal_row->addWidget(status_label, 1);
    layout->addLayout(portal_row);

    folder_label = new QLabel(QStringLiteral("Thư mục lưu file: ") + QDir::toNativeSeparators(download_dir));
    folder_label->setWordWrap(true);
    folder_label->setTextFormat(Qt::PlainText);
    folder_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(folder_label);

    // The eight headings stand in the order of the column constants the cells are set by: KEEP,
    // FILE, NUMBER, DATE, PARTY, TOTAL, MATCH, VIEW. Moving one means moving the other.
    review_table = new QTableWidget(0, 8);
    review_table->setHorizontalHeaderLabels(
        {QStringLiteral("Giữ lại"), QStringLiteral("File"), QStringLiteral("Số hóa đơn"),
         QStringLiteral("Ngày hóa đơn"), sold_mode ? QStringLiteral("Người mua") : QStringLiteral("Người bán"),
         QStringLiteral("Tổng tiền"), QStringLiteral("Đối chiếu sổ sách"), QString()});
    // Stops typing into the cells; the boxes of the first column can still be ticked, since that
    // depends on the item's flags and not on the edit triggers.
    review_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    review_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(review_table, 1);

    if (sold_mode) {
        auto_create_check = new QCheckBox(
            QStringLiteral("Tự động lập Hóa đơn bán hàng cho hóa đơn CHƯA CÓ trong hệ thống (dùng khi bổ sung hóa đơn "
                           "cũ lập trước khi dùng phần mềm) - hóa đơn đã có sẵn vẫn được bỏ qua như bình thường, không "
                           "tạo trùng"));
        layout->addWidget(auto_create_check);
    }

    auto* buttons = new QHBoxLayout;
    refresh_btn = new QPushButton(QStringLiteral("Làm mới danh sách"));
    connect(refresh_btn, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không đọc được thư mục"), [this] { refresh_review(); }); });
    confirm_btn = new QPushButton(QStringLiteral("Xác nhận, dùng các file đã chọn"));
    connect(confirm_btn, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không lập được hóa đơn"), [this] { confirm(); }); });
    close_btn = new QPushButton(QStringLiteral("Đóng"));
    connect(close_btn, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(refresh_btn);
    buttons->addStretch(1);
    buttons->addWidget(confirm_btn);
    buttons->addWidget(close_btn);
    layout->addLayout(buttons);
}

// The browser is stopped first, so that no more files arrive while the rest is taken down. rmdir
// removes only an empty folder, so a folder holding downloads stays on disk.
GdtInvoiceDownloadDialog::~GdtInvoiceDownloadDialog() {
    _stop_browser();
    // A read still running reads files only: it is let end, its result dropped.
    if (_read_thread) {
        // Deleting a QThread that is still running aborts the program, hence the wait. The
        // thread's function works on its shared ReviewRead and not on the dialog, and a queued
        // _end_read is dropped together with its receiver.
        _read_thread->wait();
        delete _read_thread;
    }
    // A folder that received nothing is not kept.
    QDir().rmdir(download_dir);
}

// accept and reject both end here, so the browser is closed whichever way the user leaves. The
// destructor repeats the call for a dialog destroyed without being closed.
void GdtInvoiceDownloadDialog::done(int result) {
    _stop_browser();
    QDialog::done(result);
}

// May be called repeatedly: the pointer is cleared after the first time, and later calls do
// nothing.
void GdtInvoiceDownloadDialog::_stop_browser() {
    if (_worker) {
        _worker->stop();
        delete _worker;
        _worker = nullptr;
    }
}

// Works in order: keep or forget the login, check the address, find a browser, make the folder,
// watch it, start the worker. Each failed check throws a RefusalError before the browser is
// launched, but the change to the stored login has been made by then.
void GdtInvoiceDownloadDialog::open_portal() {
    // The login is kept or forgotten as the box says, whatever follows.
    const QString username = username_input->text().trimmed();
    // Taken exactly as typed, unlike the user name: spaces at either end may be part of a
    // password.
    const QString password = password_input->text();
    QString note;
    // A ticked box with an empty user name takes the else branch too, so it clears what was
    // stored.
    if (remember_check->isChecked() && !username.isEmpty()) {
        if (!db::set_gdt_credentials(conn, username, password))
            note = QStringLiteral(" (Không ghi nhớ được mật khẩu trên máy này.)");
    } else {
        db::clear_gdt_credentials(conn);
    }

    // The address in the settings goes before the built-in one, which is used only when the
    // setting is absent.
    const QString address = db::get_setting(conn, QLatin1String(gdt_portal::PORTAL_URL_SETTING))
                                .value_or(QLatin1String(gdt_portal::PORTAL_URL))
                                .trimmed();
    // The worker receives the user name and password together with this address, so the address
    // has to pass the check before anything is launched.
    if (!gdt_portal::allowed_portal_address(address))
        throw RefusalError(QStringLiteral("Địa chỉ trang hóa đơn điện tử không hợp lệ (cần https): ") + address);
    const auto browser = webdriver::find_program(webdriver::BROWSER_PROGRAMS);
    if (!browser)
        throw RefusalError(
            QStringLiteral("Không tìm thấy trình duyệt Chromium trên máy. Vui lòng cài đặt rồi thử lại."));
    if (!_profile.isValid()) throw RefusalError(QStringLiteral("Không tạo được thư mục tạm cho trình duyệt."));
    // The invoices the browser saves there are the owner's alone (0700).
    try {
        private_files::make_private_dir(download_dir);
    } catch (const std::exception&) {
        throw RefusalError(QStringLiteral("Không tạo được thư mục lưu file: ") + download_dir);
    }

    // Made and connected once, then kept for later presses of the button. It comes after the
    // folder is created because QFileSystemWatcher cannot add a path that does not exist.
    if (!_watcher) {
        _watcher = new QFileSystemWatcher(this);
        connect(_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { refresh_review(); });
    }
    // The test avoids adding the folder twice, and adds it again if it was deleted in the
    // meantime, since the watcher drops a path that disappears.
    if (!_watcher->directories().contains(download_dir)) _watcher->addPath(download_dir);

    // One worker serves repeated presses of the button. Its signals are connected only when it is
    // made; connecting them at each press would show a failure message several times over.
    if (!_worker) {
        _worker = new gdt_portal::BrowserWorker;
        connect(_worker, &gdt_portal::BrowserWorker::portal_opened, this, [this, note] {
            status_label->setText(QStringLiteral("Đã mở trang hóa đơn điện tử trong trình duyệt.") + note);
        });
        connect(_worker, &gdt_portal::BrowserWorker::login_filled, this, [this, note] {
            status_label->setText(QStringLiteral("Đã điền tên đăng nhập và mật khẩu: hãy nhập mã xác nhận trong trình "
                                                 "duyệt, đăng nhập và tải các hóa đơn về.") +
                                  note);
        });
        connect(_worker, &gdt_portal::BrowserWorker::failed, this, [this](const QString& message) {
            status_label->setText(message);
            prompts().warning(this, QStringLiteral("Trình duyệt"), message);
        });
    }
    webdriver::Launch launch;
    launch.browser = *browser;
    launch.profile_dir = _profile.path();
    // The browser is a process of its own, so it gets an absolute path that does not depend on a
    // working directory.
    launch.download_dir = QDir(download_dir).absolutePath();
    launch.headless = headless_browser;
    // Set before the worker is called, so that the text set by one of its signals replaces this
    // one and not the other way round.
    status_label->setText(QStringLiteral("Đang mở trình duyệt..."));
    _worker->open_portal(launch, address, username, password);
}

// The cell shows only the file name; the full path is kept beside it under PATH_ROLE. A row
// without a file item gives an empty string.
QString GdtInvoiceDownloadDialog::path_of(int row) const {
    const QTableWidgetItem* item = review_table->item(row, FILE);
    return item ? item->data(PATH_ROLE).toString() : QString();
}

// What a read of arrived files gives back: each file's invoice or why it
// could not be read, and the rows matched with the books.
struct GdtInvoiceDownloadDialog::ReviewRead {
    // paths and hook are set before the thread starts. The members below them are written by the
    // thread and read only after _end_read has waited for it, so no lock is needed.
    QStringList paths;
    std::function<void()> hook;
    // Holds readable files only, while invoices and errors have one entry per path. If the second
    // of three files fails, rows has 2 entries, invoices has 3 with the middle one empty, and
    // errors has 3 with only the middle one set.
    std::vector<einvoice_reconcile::InvoiceListRow> rows;
    std::vector<std::optional<einvoice_import::ParsedInvoice>> invoices;
    std::vector<std::exception_ptr> errors;
    // An exception from outside the reading of a single file, such as one thrown by the hook.
    std::exception_ptr failure;
};

// Runs on the button, on each change the watcher reports and after a read that was overtaken by
// changes. It returns at once in all cases; the rows appear later, through _end_read.
void GdtInvoiceDownloadDialog::refresh_review() {
    if (_read_thread) {
        // However many changes come in during a read, they set one flag and lead to one further
        // pass, which picks up all the files that arrived meanwhile.
        _read_again = true;
        return;
    }
    const QDir dir(download_dir);
    if (!dir.exists()) return;
    // Files not seen yet, oldest first; the browser gives a download its
    // final name only once it is complete.
    QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
    QStringList arrived;
    for (const QFileInfo& info : files) {
        const QString path = info.absoluteFilePath();
        // view_file writes its PDF and HTML copies into this same folder, so the changes it causes
        // pass through this test as well.
        if (!gdt_portal::is_invoice_file(info.fileName()) || _reviewed.contains(path)) continue;
        // Marked before the file is read, so a file gets one row at most. One that could not be
        // read keeps its error row and is not tried again by a refresh.
        _reviewed << path;
        arrived << path;
    }
    if (arrived.isEmpty()) return;
    // Shared by the thread's function and the finished handler, so the data lives until the last
    // of them is gone, even if the dialog is destroyed first.
    auto read = std::make_shared<ReviewRead>();
    read->paths = arrived;
    read->hook = read_hook;
    // The read touches files only; its result comes back to this thread by a
    // queued call, so nothing waits here.
    _read_thread = QThread::create([read] {
        // An exception leaving a thread's function would end the program, so everything is caught
        // here and carried over as an exception_ptr.
        try {
            if (read->hook) read->hook();
            // Each file read once: its invoice gives its row for the books.
            for (const QString& path : read->paths) {
                // A try for each file, so that one unreadable file costs only its own row and the
                // others are still read.
                try {
                    einvoice_import::ParsedInvoice inv = einvoice_import::parse_invoice_file(path);
                    read->rows.push_back(einvoice_reconcile::row_of_invoice(inv, path));
                    // The move comes after row_of_invoice, which still needs the whole invoice.
                    read->invoices.push_back(std::move(inv));
                    read->errors.push_back(nullptr);
                } catch (...) {
                    read->invoices.push_back(std::nullopt);
                    read->errors.push_back(std::current_exception());
                }
            }
        } catch (...) {
            read->failure = std::current_exception();
        }
    });
    // With the dialog as context and a queued connection, _end_read runs on the window's thread,
    // where it may touch widgets and conn.
    connect(
        _read_thread, &QThread::finished, this, [this, read] { _end_read(read); }, Qt::QueuedConnection);
    // Disabled before the thread starts and enabled again in _end_read, so the list cannot be
    // confirmed while rows are still to come.
    confirm_btn->setEnabled(false);
    _read_thread->start();
}

void GdtInvoiceDownloadDialog::_end_read(const std::shared_ptr<ReviewRead>& read) {
    // finished is emitted shortly before the thread has really ended, so it is waited for before
    // the object is deleted.
    _read_thread->wait();
    delete _read_thread;
    // Cleared before anything else happens, because refresh_review and confirm take a set pointer
    // as a read in progress.
    _read_thread = nullptr;
    confirm_btn->setEnabled(true);
    guard(this, QStringLiteral("Không đọc được thư mục"), [&] {
        if (read->failure) std::rethrow_exception(read->failure);
        // The new files matched with the books in one pass.
        const auto matched = sold(invoice_type) ? einvoice_reconcile::reconcile_sold_invoices(conn, read->rows)
                                                : einvoice_reconcile::reconcile_purchase_invoices(conn, read->rows);
        // These are the rows as read, without the result of the matching. confirm books from this
        // map, by path, and so needs no second read of the files.
        for (const auto& row : read->rows)
            if (row._file_path) _rows_of.insert_or_assign(*row._file_path, row);
        for (qsizetype i = 0; i < read->paths.size(); ++i) {
            const QString& path = read->paths[i];
            std::optional<einvoice_reconcile::InvoiceListRow> match;
            // Looked up by path and not by index, because unreadable files have no row: with the
            // second of three files unreadable, the third path belongs to the second row.
            for (const auto& row : matched)
                if (row._file_path == path) match = row;
            QString error;
            // The text of a stored exception can only be reached by throwing it again. One not
            // derived from std::exception leaves the error text empty.
            if (read->errors[i]) try {
                    std::rethrow_exception(read->errors[i]);
                } catch (const std::exception& e) {
                    error = error_text(e);
                } catch (...) {
                }
            _add_review_row(path, read->invoices[i], error, match);
        }
    });
    if (_read_again) {
        // Cleared before the new pass starts; left set, it would cause one more pass after that
        // one.
        _read_again = false;
        guard(this, QStringLiteral("Không đọc được thư mục"), [this] { refresh_review(); });
    }
    // Sent once for each finished read. When changes came in meanwhile, the next read may already
    // be running at this point.
    emit review_read();
}

// Appends one row for one file. parsed is empty for an unreadable file, whose row then shows the
// error in the party column and has no number, date, total or match.
void GdtInvoiceDownloadDialog::_add_review_row(const QString& path,
                                               const std::optional<einvoice_import::ParsedInvoice>& parsed,
                                               const QString& error,
                                               const std::optional<einvoice_reconcile::InvoiceListRow>& match) {
    const int row = review_table->rowCount();
    review_table->insertRow(row);
    auto* keep = new QTableWidgetItem;
    keep->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    auto* file = new QTableWidgetItem(QFileInfo(path).fileName());
    file->setData(PATH_ROLE, path);
    review_table->setItem(row, FILE, file);
    if (parsed) {
        const einvoice_import::ParsedInvoice& inv = *parsed;
        double total = inv.total_payable.value_or(0);
        // An invoice without a payable total, or with a total of 0, gets the sum of its lines with
        // tax. vat_rate is in percent: lines of 200 at 10 and 100 at 5 give 220 + 105 = 325.
        if (total == 0)
            for (const auto& line : inv.lines)
                total += einvoice_import::signed_amount(line) * (1 + line.vat_rate / 100);
        review_table->setItem(row, NUMBER, new QTableWidgetItem(inv.invoice_no.value_or(QString())));
        // A date that cannot be normalized leaves the cell blank and does not keep the invoice out
        // of the list.
        const auto date = einvoice_import::normalize_invoice_date(inv.invoice_date);
        review_table->setItem(row, DATE, new QTableWidgetItem(date ? date_utils::format_date_vn(*date) : QString()));
        review_table->setItem(
            row, PARTY,
            new QTableWidgetItem((sold(invoice_type) ? inv.buyer_name : inv.seller_name).value_or(QString())));
        auto* money = new QTableWidgetItem(numtext::money(total));
        money->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        review_table->setItem(row, TOTAL, money);
        // An invoice for which the matching gave back no row leaves this cell without an item.
        // Otherwise it shows the label, followed by the voucher number in brackets if there is
        // one.
        if (match) {
            const QString status = match->status.value_or(QString());
            QString text = EInvoiceReconcileTab::STATUS_LABELS().value(status, status);
            if (match->voucher_no) text += QStringLiteral(" (") + *match->voucher_no + QStringLiteral(")");
            review_table->setItem(row, MATCH, new QTableWidgetItem(text));
        }
        // Readable invoices start out ticked, so the user only has to untick what is not wanted.
        keep->setCheckState(Qt::Checked);
    } else {
        review_table->setItem(row, PARTY, new QTableWidgetItem(QStringLiteral("Không đọc được: ") + error));
        keep->setCheckState(Qt::Unchecked);
    }
    // Each row needs this item, readable or not: confirm uses the KEEP item of every row without
    // testing it for null.
    review_table->setItem(row, KEEP, keep);
    auto* view = new QPushButton(QStringLiteral("Xem"));
    // The row is searched for at the click, by the button itself, so the right file opens whatever
    // the row's position is by then. The button is the only thing captured besides the dialog.
    connect(view, &QPushButton::clicked, this, [this, view] {
        for (int r = 0; r < review_table->rowCount(); ++r)
            if (review_table->cellWidget(r, VIEW) == view)
                guard(this, QStringLiteral("Không xem được hóa đơn"), [this, r] { view_file(r); });
    });
    review_table->setCellWidget(row, VIEW, view);
}

// Reads the file again, makes a PDF copy and opens it; if making or opening it fails, an HTML copy
// is tried. A failure to read the invoice itself is thrown to the caller, as there is nothing to
// show.
void GdtInvoiceDownloadDialog::view_file(int row) {
    const QString path = path_of(row);
    if (path.isEmpty()) return;
    const einvoice_import::ParsedInvoice parsed = einvoice_import::parse_invoice_file(path);
    // The ending is added to the full name, so "a.xml" gives "a.xml.pdf" and the copies of "a.xml"
    // and "a.zip" do not overwrite each other.
    const QString pdf = path + QStringLiteral(".pdf");
    bool shown = false;
    try {
        read_off_gui_thread([&] {
            print_invoice_copy(parsed, pdf);
            return true;
        });
        // Reached only when the printing did not throw. A refusal to open the PDF and an exception
        // from the printing both leave shown false and lead to the HTML copy.
        shown = file_opener().open(pdf);
    } catch (const std::exception&) {
        shown = false;
    }
    if (shown) return;
    // The HTML copy opens where the PDF cannot.
    const QString html = einvoice_render::render_invoice_html(parsed);
    const QString html_path = path + QStringLiteral(".html");
    try {
        export_files::save_bytes(html_path, html.toUtf8());
    } catch (const export_files::ExportWriteError&) {
        // Turned into a refusal that names the file. By now the PDF has failed as well, so this
        // error has to reach the user.
        throw RefusalError(QStringLiteral("Không ghi được file: ") + html_path);
    }
    if (!file_opener().open(html_path)) throw RefusalError(QStringLiteral("Không mở được file: ") + html_path);
}

// Ends with the dialog accepted, except when the user stops the booking, which leaves it open with
// its rows. In the purchase variant it only collects the ticked paths.
void GdtInvoiceDownloadDialog::confirm() {
    // The rows of files being read are not in the table yet, so confirming now would leave them
    // out without a word.
    if (_read_thread)
        throw RefusalError(QStringLiteral("Đang đọc các file vừa tải về, vui lòng đợi đọc xong rồi xác nhận."));
    QStringList kept;
    for (int r = 0; r < review_table->rowCount(); ++r)
        if (review_table->item(r, KEEP)->checkState() == Qt::Checked) kept << path_of(r);
    // Null in the purchase variant, hence the test of the pointer before the box.
    if (auto_create_check && auto_create_check->isChecked()) {
        // The kept invoices as the review read them: no file is read again here.
        std::vector<einvoice_reconcile::InvoiceListRow> rows;
        // A ticked file that could not be read has no entry in the map and is passed over for the
        // booking, though its path stays in kept.
        for (const QString& path : kept)
            if (const auto it = _rows_of.find(path); it != _rows_of.end()) rows.push_back(it->second);
        // Off the window's thread: a month of invoices takes seconds. "Dừng
        // ghi sổ" ends it between two invoices, each committed on its own.
        const einvoice_reconcile::SoldBooking booking =
            write_steps_off_gui_thread(conn, [&](db::Connection& own, const std::atomic<bool>& stop) {
                return einvoice_reconcile::book_missing_sold_invoices(own, rows, &stop);
            });
        // Appended, not assigned: after a stop the user can press the button again, and the ids of
        // both runs are then kept.
        booked_voucher_ids.insert(booked_voucher_ids.end(), booking.voucher_ids.begin(), booking.voucher_ids.end());
        // A run counts as stopped only if it left invoices unreached; a stop that comes too late
        // to leave any is reported as a normal end.
        const bool stopped = !booking.not_reached.isEmpty();
        QString text = stopped ? QStringLiteral("Đã dừng theo yêu cầu. Đã tự động lập %1 hóa đơn bán hàng")
                                     .arg(booking.voucher_ids.size())
                               : QStringLiteral(
                                     "Đã tự động lập %1 hóa đơn bán hàng cho các hóa đơn chưa có trong "
                                     "hệ thống.")
                                     .arg(booking.voucher_ids.size());
        // For a stopped run the message names the invoices already booked and those not reached,
        // each list cut by named, and repeats the button's own text so the user knows what to
        // press to go on.
        if (stopped) {
            if (!booking.booked.isEmpty()) text += QStringLiteral(": ") + named(booking.booked);
            text += QStringLiteral(
                        ".\n\nChưa xét %1 hóa đơn: %2. Bấm \"%3\" lần nữa để lập tiếp, các hóa đơn đã "
                        "lập không bị lập lại.")
                        .arg(booking.not_reached.size())
                        .arg(named(booking.not_reached), confirm_btn->text());
        }
        if (!booking.warnings.isEmpty()) text += QStringLiteral("\n\n") + booking.warnings.join(QLatin1Char('\n'));
        if (!booking.refused.isEmpty())
            text += QStringLiteral("\n\nCác hóa đơn sau chưa lập được, cần nhập tay:\n- ") +
                    booking.refused.join(QStringLiteral("\n- "));
        // A stop or a refused invoice leaves work for the user, so it is shown as a warning; notes
        // in booking.warnings alone do not change the kind of message.
        if (stopped || !booking.refused.isEmpty())
            prompts().warning(this, QStringLiteral("Tự động lập hóa đơn"), text);
        else
            prompts().information(this, QStringLiteral("Tự động lập hóa đơn"), text);
        // Stopped: the dialog stays, for the rest to be booked.
        if (stopped) return;
    }
    // Set just before accept, so a stopped booking does not touch it. Refused invoices stay in the
    // list, since kept holds every ticked path.
    downloaded_xml_paths = kept;
    accept();
}

}  // namespace ui
