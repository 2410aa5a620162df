// The tax-portal download dialog: headless Chromium driven against a portal
// the test serves on 127.0.0.1, and the review of the saved files.
#include "core/app_clock.h"
#include "core/db_credentials.h"
#include "einvoice/gdt_portal.h"
#include "einvoice/webdriver.h"
#include "einvoice_files.h"
#include "file_modes.h"
#include "modal_watcher.h"
#include "support.h"
#include "trading/trading_vouchers.h"
#include "ui/einvoice/einvoice_import_dialog.h"
#include "ui/einvoice/gdt_download_dialog.h"
#include "ui/trading/sales_invoice_tab.h"
#include "ui/widgets/file_opener.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/off_gui_thread.h"
#include "ui/widgets/prompts.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QLabel>
#include <QLineEdit>
#include <QPdfDocument>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QThread>
#include <QUrlQuery>

#include <atomic>
#include <map>
#include <optional>
#include <vector>

#include <csignal>

#include <unistd.h>

namespace {

using ui::GdtInvoiceDownloadDialog;

// The portal: a login form whose captcha field, once it gets the cursor,
// posts what was typed to /filled and goes on to /list, which downloads
// every file it links.
class Portal {
public:
    // The server works on the event loop of the thread that made it. A test must therefore wait
    // with QTest::qWaitFor, which keeps events running; a blocking wait would leave the browser
    // without answers.
    Portal() {
        server.route("/", [] { return page(LOGIN_PAGE); });
        server.route("/filled", QHttpServerRequest::Method::Post, [this](const QHttpServerRequest& request) {
            filled = QUrlQuery(QString::fromUtf8(request.body()));
            return QHttpServerResponse("text/plain", "ok");
        });
        server.route("/list", [this] {
            QByteArray links;
            // The links are built when the page is requested, so a test may fill `files` after
            // constructing the portal. The page's script clicks each link as soon as it loads.
            for (const QString& name : files.keys()) links += "<a href=\"/files/" + name.toUtf8() + "\" download>x</a>";
            return page(R"(<!doctype html><html><body>)" + links +
                        R"(<script>for (const a of document.querySelectorAll('a')) a.click();</script></body></html>)");
        });
        server.route("/files/<arg>", [this](const QString& name) {
            QHttpServerResponse response("application/octet-stream", files.value(name));
            response.addHeader("Content-Disposition", "attachment; filename=\"" + name.toUtf8() + "\"");
            return response;
        });
        // Port 0 lets the system choose a free one, which listen() returns. A result of 0 means
        // that listening failed, and the tests check for it before using the address.
        port = server.listen(QHostAddress::LocalHost, 0);
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port); }

    QHttpServer server;
    quint16 port = 0;
    QMap<QString, QByteArray> files;
    // Empty until the form is posted, so a test can tell a form that never arrived from one that
    // arrived with blank fields.
    std::optional<QUrlQuery> filled;

private:
    static QHttpServerResponse page(const QByteArray& html) { return QHttpServerResponse("text/html", html); }
    // The script reaches the inputs through their ids. It posts at the moment the captcha gets the
    // focus, so the name and password must be in place before that, or they arrive empty. It moves
    // to /list after the post is answered, so `filled` is set before any download begins.
    static constexpr const char* LOGIN_PAGE = R"(<!doctype html><html><body><form>
<label>Tên đăng nhập</label><input id="user" name="username">
<label>Mật khẩu</label><input id="pass" name="password" type="password">
<label>Mã captcha</label><input id="captcha" name="cvalue" type="text">
</form><script>
document.getElementById('captcha').addEventListener('focus', () => {
  const body = new URLSearchParams({u: user.value, p: pass.value, c: captcha.value});
  fetch('/filled', {method: 'POST', body}).then(() => { location.href = '/list'; });
});
</script></body></html>)";
};

// The amounts agree with each other: 10 x 5,000 = 50,000, and 10% tax on it makes 55,000, the
// total the review is expected to show.
QByteArray invoice(const QString& number) {
    einvoice_files::Invoice inv;
    inv.number = number;
    inv.lines = {{"Bút bi", "Cái", "10", "5000", "10%", "50000"}};
    inv.total = "55000";
    return einvoice_files::xml(inv);
}

// Whether any process of this machine carries `text` on its command line.
bool on_a_command_line(const QByteArray& text) {
    // Arguments in cmdline are separated by NUL bytes, so a text is found when it lies within one
    // argument. Entries without a readable cmdline are skipped, among them processes that end
    // during the walk.
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        QFile cmdline("/proc/" + entry + "/cmdline");
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(text)) return true;
    }
    return false;
}

// The running processes below `root`, its children's children included.
std::vector<int> descendants_of(int root) {
    // Maps each live process to its parent. It is a snapshot: processes started after the walk are
    // not in it.
    std::map<int, int> parent;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        QFile stat("/proc/" + entry + "/stat");
        if (!number || !stat.open(QIODevice::ReadOnly)) continue;
        // "pid (name) state ppid ...": the name may hold blanks and brackets.
        const QByteArray line = stat.readAll();
        // Cutting after the last bracket keeps the name out of the split. For "42 (a b) S 7 1" the
        // rest is "S 7 1", so index 0 is the state and index 1 the parent, 7.
        const QList<QByteArray> after = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after[0] != "Z") parent[pid] = after[1].toInt();  // an ended one left unreaped is none
    }
    std::vector<int> found;
    for (const auto& [pid, up] : parent) {
        // Climbs from the parent upwards until it meets `root`, or process 1, or a parent not in
        // the map, which counts as 0. With root 100, 110 below it and 120 below 110, the climb for
        // 120 goes 110, 100 and is a hit. `root` itself is not included, since its climb starts at
        // its own parent. A process handed over to process 1 is no longer found.
        for (int p = up; p > 1; p = parent.count(p) ? parent[p] : 0)
            if (p == root) {
                found.push_back(pid);
                break;
            }
    }
    return found;
}

// The sockets of `pids` that listen: TCP ports of any address, and local
// sockets bound to a name.
QStringList listening_sockets(const std::vector<int>& pids) {
    // The kernel's socket tables name no process, just an inode. The inodes held by `pids` are
    // collected first, and the tables are then filtered by them.
    QSet<QByteArray> inodes;
    for (int pid : pids) {
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        // A socket's entry is a link to "socket:[...]", which is no existing path. Qt treats it as
        // a broken link and lists it under QDir::System.
        for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char link[256] = {};
            // readlink adds no ending NUL and returns -1 on failure, for instance when the
            // descriptor was closed meanwhile. The length is therefore taken from n, and a failure
            // gives an empty text that matches nothing.
            const ssize_t n = ::readlink(QFile::encodeName(fds + "/" + fd).constData(), link, sizeof link - 1);
            const QByteArray text(link, n > 0 ? n : 0);
            // From "socket:[12345]", mid(8) leaves "12345]" and chopped(1) leaves "12345", the
            // form used in the tables.
            if (text.startsWith("socket:[")) inodes << text.mid(8).chopped(1);
        }
    }
    QStringList listening;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(table);
        if (!f.open(QIODevice::ReadOnly)) continue;
        // Files under /proc report a size of 0, so a loop that runs until atEnd() could stop at
        // once. Reading everything avoids that.
        for (const QByteArray& line : f.readAll().split('\n')) {
            // simplified() folds the padding between columns, so that the indexes hold. The
            // heading line drops out by itself, since its fourth word is not "0A".
            const QList<QByteArray> cols = line.simplified().split(' ');
            // local address, remote address, state (0A: listening) ... inode
            if (cols.size() > 9 && cols[3] == "0A" && inodes.contains(cols[9]))
                listening << QString::fromLatin1(table) + " " + QString::fromLatin1(cols[1]);
        }
    }
    QFile unix_table("/proc/net/unix");
    if (unix_table.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : unix_table.readAll().split('\n')) {
            // A socket without a name has no eighth column, so the size check also guards the
            // reading of cols[7].
            const QList<QByteArray> cols = line.simplified().split(' ');
            // flags 00010000: accepting connections, at a path in a folder
            // that another account may enter
            if (cols.size() > 7 && cols[3] == "00010000" && inodes.contains(cols[6]) && cols[7].startsWith('/')) {
                const QString path = QString::fromLocal8Bit(cols[7]);
                // The mask keeps the rights of group and others on the folder. For 0700 it gives
                // 0, and the socket is not reported; for 0755 it gives 055, and it is.
                if (testing_support::mode_of(QFileInfo(path).absolutePath()) & 077) listening << path;
            }
        }
    }
    return listening;
}

class GdtDownload : public testing_support::DbTest {
protected:
    ui::ScriptedPrompts prompts;
};

// Reads the files that arrived and waits for them to join the review.
void review(GdtInvoiceDownloadDialog& g) {
    g.refresh_review();
    // The wait runs the event loop, which delivers the other thread's result. A failed ASSERT
    // leaves just this helper and not the test, so callers check the row count themselves.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !g.reading(); }, 60000));
}

TEST_F(GdtDownload, FillsTheLoginAndHandsTheConfirmedFilesToTheImport) {
    ASSERT_TRUE(webdriver::find_program(webdriver::BROWSER_PROGRAMS)) << "Chromium is not installed: run scripts/setup";
    Portal portal;
    ASSERT_NE(portal.port, 0);
    // Three files are offered and two may reach the review: the text file is no invoice. The zip's
    // bytes are filled in below, once it has been written to disk.
    portal.files = {{"hd1.xml", invoice("0000101")}, {"hd2.zip", QByteArray()}, {"ghi_chu.txt", "x"}};
    const QString zip = tmp.path("hd2.zip");
    einvoice_files::write_zip(zip, {{"invoice.xml", invoice("0000102")}});
    QFile zip_file(zip);
    ASSERT_TRUE(zip_file.open(QIODevice::ReadOnly));
    portal.files["hd2.zip"] = zip_file.readAll();
    // The import dialog creates the download dialog itself, so the portal's address and the login
    // have to be stored before its button is clicked.
    db::set_setting(conn, gdt_portal::PORTAL_URL_SETTING, portal.address());
    // on_a_command_line searches every process of the machine, so this must be a text that no
    // other program is likely to carry.
    const QByteArray password = "mK-b1_mat!9";
    ASSERT_TRUE(db::set_gdt_credentials(conn, "0101234567", password));

    ui::EInvoiceImportDialog import(conn);
    QStringList kept;
    // Starts as true, so the check after the dialog fails if the lambda stops before it has
    // searched the command lines.
    bool password_seen = true;
    // Runs while download_btn's click is still waiting for the modal dialog. An ASSERT that fails
    // here leaves just the lambda; the checks after the click then catch what was not reached.
    testing_support::ModalWatcher watcher([&](QWidget* w) {
        auto* g = qobject_cast<GdtInvoiceDownloadDialog*>(w);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->windowTitle(), "Tải hóa đơn mua vào từ GDT");
        EXPECT_EQ(g->username_input->text(), "0101234567");
        EXPECT_EQ(g->password_input->text(), QString(password));
        EXPECT_TRUE(g->remember_check->isChecked());
        EXPECT_TRUE(g->download_dir.startsWith(QDir(db::data_dir()).filePath("hoa_don_mua_vao_gdt/")));
        // Has to be set before the click that starts the browser.
        g->headless_browser = true;
        g->open_portal_btn->click();
        (void)QTest::qWaitFor([&] { return portal.filled || prompts.count("warning") > 0; }, 90000);
        // The wait also ends at a warning, so a browser that did not start is reported with its
        // message instead of after 90 seconds of silence.
        ASSERT_TRUE(portal.filled) << (prompts.last() ? prompts.last()->text.toStdString() : "no answer");
        EXPECT_EQ(portal.filled->queryItemValue("u", QUrl::FullyDecoded), "0101234567");
        // URLSearchParams percent-encodes punctuation such as "!", and FullyDecoded turns it back
        // before the comparison.
        EXPECT_EQ(portal.filled->queryItemValue("p", QUrl::FullyDecoded), QString(password));
        // The captcha arrives blank: the dialog moves the cursor there and leaves the typing to
        // the user.
        EXPECT_EQ(portal.filled->queryItemValue("c", QUrl::FullyDecoded), "");
        // Must be looked at while the browser runs; once it has ended, there would be no command
        // line left to search.
        password_seen = on_a_command_line(password);
        // While the user works in the page, nothing of the browser listens
        // where another account could reach it.
        const std::vector<int> browser = descendants_of(::getpid());
        // Without this, the next check would pass for an empty list of processes, having looked at
        // nothing.
        EXPECT_FALSE(browser.empty());
        EXPECT_EQ(listening_sockets(browser), QStringList());
        EXPECT_EQ(testing_support::mode_of(g->download_dir), 0700u);

        (void)QTest::qWaitFor([&] { return g->review_table->rowCount() == 2 || prompts.count("warning") > 0; }, 60000);
        ASSERT_EQ(g->review_table->rowCount(), 2);
        QStringList numbers;
        for (int r = 0; r < 2; ++r) {
            EXPECT_EQ(g->review_table->item(r, GdtInvoiceDownloadDialog::KEEP)->checkState(), Qt::Checked);
            numbers << g->review_table->item(r, GdtInvoiceDownloadDialog::NUMBER)->text();
        }
        // The order in which the downloads arrive is not fixed, so the numbers are sorted before
        // they are compared.
        numbers.sort();
        EXPECT_EQ(numbers, (QStringList{"0000101", "0000102"}));
        // The zip is left out; the xml is kept.
        for (int r = 0; r < 2; ++r)
            if (g->path_of(r).endsWith(".zip"))
                g->review_table->item(r, GdtInvoiceDownloadDialog::KEEP)->setCheckState(Qt::Unchecked);
            else
                kept << g->path_of(r);
        g->confirm_btn->click();
        EXPECT_EQ(g->result(), QDialog::Accepted);
        EXPECT_EQ(g->downloaded_xml_paths, kept);
    });
    import.download_btn->click();
    EXPECT_FALSE(password_seen);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept[0].endsWith("/hd1.xml"));
    // Just the ticked path goes on to the import, which loads the first of its queue at once; the
    // label and the parsed invoice below show this.
    EXPECT_EQ(import.file_queue, kept);
    EXPECT_EQ(import.file_label->text(), kept[0]);
    ASSERT_TRUE(import.parsed);
    EXPECT_EQ(import.parsed->invoice_no, "0000101");
}

TEST_F(GdtDownload, TheSalesFormOpensItForSoldInvoices) {
    ui::SalesInvoiceTab form(conn);
    QPushButton* button = nullptr;
    for (QPushButton* b : form.findChildren<QPushButton*>())
        if (b->text() == "Tải hóa đơn bán ra từ GDT (lưu file)...") button = b;
    ASSERT_TRUE(button);
    // Shows that the dialog really opened. The checks inside the lambda would otherwise be skipped
    // without a failure.
    bool seen = false;
    testing_support::ModalWatcher watcher([&](QWidget* w) {
        auto* g = qobject_cast<GdtInvoiceDownloadDialog*>(w);
        ASSERT_TRUE(g);
        seen = true;
        EXPECT_EQ(g->invoice_type, "sold");
        EXPECT_EQ(g->windowTitle(), "Tải hóa đơn bán ra từ GDT");
        EXPECT_TRUE(g->download_dir.startsWith(QDir(db::data_dir()).filePath("hoa_don_ban_ra_gdt/")));
        EXPECT_EQ(g->review_table->horizontalHeaderItem(GdtInvoiceDownloadDialog::PARTY)->text(), "Người mua");
    });
    button->click();
    EXPECT_TRUE(seen);
}

TEST_F(GdtDownload, ReviewsViewsAndConfirmsTheSavedFiles) {
    GdtInvoiceDownloadDialog g(conn);
    // The files are placed by hand, with no browser run, so the folder is made here. mkpath also
    // succeeds where it already exists.
    ASSERT_TRUE(QDir().mkpath(g.download_dir));
    const QDir dir(g.download_dir);
    einvoice_files::write(dir.filePath("a.xml"), invoice("0000201"));
    // An element that is never closed: the file counts as an invoice by its ending, but cannot be
    // parsed. It must get a row with the reason instead of being dropped.
    einvoice_files::write(dir.filePath("b.xml"), "<HDon>");
    einvoice_files::write(dir.filePath("c.txt"), "x");
    // The files are read on another thread: the GUI thread is back before
    // anything is read, and the review is "reading" until the result comes.
    std::atomic<QThread*> reader = nullptr;
    // The hook writes on the reading thread and the test reads on the GUI thread, hence the
    // atomic.
    g.read_hook = [&] { reader = QThread::currentThread(); };
    g.refresh_review();
    // No events have run since refresh_review, so the result cannot have been delivered yet. The
    // three checks hold however fast the read is.
    EXPECT_TRUE(g.reading());
    EXPECT_EQ(g.review_table->rowCount(), 0);
    EXPECT_FALSE(g.confirm_btn->isEnabled());
    // Confirming during the read is refused; a file arriving then is read
    // once the read is over.
    EXPECT_FALSE(ui::guard(&g, "x", [&] { g.confirm(); }));
    EXPECT_EQ(g.result(), QDialog::Rejected);
    einvoice_files::write(dir.filePath("d.xml"), invoice("0000202"));
    g.refresh_review();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !g.reading(); }, 60000));
    // A null pointer would also differ from the current thread, so the hook is first shown to have
    // run at all.
    EXPECT_NE(reader.load(), nullptr);
    EXPECT_NE(reader.load(), QThread::currentThread());
    EXPECT_TRUE(g.confirm_btn->isEnabled());
    ASSERT_EQ(g.review_table->rowCount(), 3);  // invoice files only
    // d.xml came during the first read and was read after it, so its row is the last.
    EXPECT_TRUE(g.path_of(2).endsWith("d.xml"));
    EXPECT_EQ(g.review_table->item(2, GdtInvoiceDownloadDialog::NUMBER)->text(), "0000202");
    // a.xml and b.xml belong to the same read, and their order is left open. `good` is the row of
    // a.xml and 1 - good that of b.xml.
    const int good = g.path_of(0).endsWith("a.xml") ? 0 : 1;
    EXPECT_EQ(g.review_table->item(good, GdtInvoiceDownloadDialog::TOTAL)->text(), "55,000");
    EXPECT_EQ(g.review_table->item(good, GdtInvoiceDownloadDialog::DATE)->text(), "05/03/2025");
    EXPECT_EQ(g.review_table->item(1 - good, GdtInvoiceDownloadDialog::KEEP)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(g.review_table->item(1 - good, GdtInvoiceDownloadDialog::PARTY)->text().startsWith("Không đọc được: "));
    review(g);
    EXPECT_EQ(g.review_table->rowCount(), 3);  // nothing twice

    // The view prints an A4 copy beside the file and opens it; where the
    // PDF cannot be opened, the HTML copy is.
    ui::RecordingFileOpener opener;
    g.view_file(good);
    const QString pdf = dir.filePath("a.xml.pdf");
    EXPECT_EQ(opener.opened, QStringList{pdf});
    QPdfDocument doc;
    ASSERT_EQ(doc.load(pdf), QPdfDocument::Error::None);
    // A4 is 210 x 297 mm, which at 72 points to the inch is about 595 x 842 points.
    EXPECT_NEAR(doc.pagePointSize(0).width(), 595, 2);
    EXPECT_NEAR(doc.pagePointSize(0).height(), 842, 2);
    // Extracting the number shows that the page holds real text of this invoice and is not blank.
    EXPECT_TRUE(doc.getAllText(0).text().contains("0000201"));
    // From here the opener reports failure for whatever it is given. The view tries the PDF, then
    // the HTML copy, and as both fail the guard returns false.
    opener.succeed = false;
    opener.opened.clear();
    EXPECT_FALSE(ui::guard(&g, "x", [&] { g.view_file(good); }));
    EXPECT_EQ(opener.opened, (QStringList{pdf, dir.filePath("a.xml.html")}));
    QFile html(dir.filePath("a.xml.html"));
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_TRUE(html.readAll().startsWith("<!doctype html>"));

    g.confirm_btn->click();
    EXPECT_EQ(g.result(), QDialog::Accepted);
    // b.xml is missing from the result because an unreadable file comes in without a tick.
    EXPECT_EQ(g.downloaded_xml_paths, (QStringList{dir.filePath("a.xml"), dir.filePath("d.xml")}));
}

// Sold invoices: the review shows each file's match with the books, and the
// option books the kept invoices the books lack.
TEST_F(GdtDownload, TheSoldReviewMatchesAndBooksTheMissingInvoices) {
    // A fixed day keeps the result independent of when the test runs.
    app_clock::set_today(QDate(2025, 6, 10));
    db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES ('HH01', 'Bút bi', 'Cái', '156')");
    const qint64 pen = db::last_insert_id(conn);
    db::exec(conn,
             "INSERT INTO partners (code, name, partner_type, tax_code) VALUES ('KH001', 'An Bình', 'customer', "
             "'0309876543')");
    const qint64 customer = db::last_insert_id(conn);
    // The purchase comes before the sales and brings in 100 pens. The sales of this test take 20
    // of them.
    trading_vouchers::purchase_in_multi(conn, {{.item_id = pen, .quantity = 100, .unit_price = 4000}},
                                        testing_support::any_partner(conn), "2025-01-02", "PNM1",
                                        QStringLiteral("Nhập"));
    // Number 301 and a total of 10 x 5,000 plus 10%, or 55,000, make this voucher the counterpart
    // of a.xml. The file has "0000301", so the match again ignores leading zeros.
    trading_vouchers::SalesHeader booked;
    booked.invoice_no = "301";
    booked.invoice_serial = "C25TAA";
    trading_vouchers::sales_invoice_multi(conn, {{.item_id = pen, .quantity = 10, .unit_price = 5000, .vat_rate = 10}},
                                          customer, "2025-03-01", "HDBH2503001", QStringLiteral("Bán"),
                                          QStringLiteral("131"), booked);

    GdtInvoiceDownloadDialog g(conn, "sold");
    ASSERT_TRUE(g.auto_create_check);
    // Booking writes to the books, so it takes a deliberate tick.
    EXPECT_FALSE(g.auto_create_check->isChecked());
    EXPECT_TRUE(g.auto_create_check->text().startsWith("Tự động lập Hóa đơn bán hàng cho hóa đơn CHƯA CÓ"));
    // The purchase variant has no such option; its pointer is null.
    EXPECT_FALSE(GdtInvoiceDownloadDialog(conn).auto_create_check);
    EXPECT_LE(g.minimumSizeHint().width(), 1366);  // the long option still fits the screen
    ASSERT_TRUE(QDir().mkpath(g.download_dir));
    const QDir dir(g.download_dir);
    const auto write = [&](const char* name, const QString& number, const QString& item) {
        einvoice_files::Invoice inv;
        inv.number = number;
        inv.lines = {{item, "Cái", "10", "5000", "10%", "50000"}};
        einvoice_files::write(dir.filePath(name), einvoice_files::xml(inv));
    };
    write("a.xml", "0000301", "Bút bi");  // booked
    write("b.xml", "0000302", "Bút bi");  // missing
    write("c.xml", "0000302", "Bút bi");  // the same invoice again
    write("d.xml", "0000303", "Sổ tay");  // missing, no such item
    review(g);
    ASSERT_EQ(g.review_table->rowCount(), 4);
    // Keyed by file name, so the checks don't depend on the order of the rows.
    QMap<QString, QString> match;
    for (int r = 0; r < 4; ++r)
        match[QFileInfo(g.path_of(r)).fileName()] = g.review_table->item(r, GdtInvoiceDownloadDialog::MATCH)->text();
    EXPECT_EQ(match["a.xml"], "✓ Đã nhập, khớp (HDBH2503001)");
    EXPECT_EQ(match["b.xml"], "✗ CHƯA NHẬP");
    EXPECT_EQ(match["d.xml"], "✗ CHƯA NHẬP");

    g.auto_create_check->setChecked(true);
    g.confirm_btn->click();
    EXPECT_EQ(g.result(), QDialog::Accepted);
    // All four files are still ticked, yet one voucher results: a.xml is already booked, b.xml and
    // c.xml are the same invoice, and d.xml has no line that matches an item.
    ASSERT_EQ(g.booked_voucher_ids.size(), 1u);
    ASSERT_TRUE(prompts.last());
    // The message is a warning although a voucher was made, because one invoice is left for entry
    // by hand.
    EXPECT_EQ(prompts.last()->kind, "warning");
    EXPECT_EQ(prompts.last()->text,
              "Đã tự động lập 1 hóa đơn bán hàng cho các hóa đơn chưa có trong hệ thống.\n\nCác hóa đơn sau chưa lập "
              "được, cần nhập tay:\n- Hóa đơn 0000303: không có dòng hàng hóa nào khớp được với Danh mục hàng hóa - "
              "không tự lập được phiếu, cần nhập tay.");
    EXPECT_EQ(db::scalar(conn, "SELECT invoice_no FROM vouchers WHERE id = ?", {g.booked_voucher_ids[0]}).toString(),
              "0000302");
    // One sales voucher was booked by the test and one by the dialog; a third would mean that the
    // repeated invoice was booked twice.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers WHERE voucher_type = 'HDBH'").toInt(), 2);
}

// The booking runs off the window's thread: "Dừng ghi sổ" ends it between
// two invoices, names what was booked and what was not reached, and the
// dialog stays open; confirming again books the rest, none twice.
TEST_F(GdtDownload, TheSoldBookingIsStoppedBetweenInvoicesAndGoesOnWhenConfirmedAgain) {
    // The expected voucher numbers contain 2506, the year and month of this day.
    app_clock::set_today(QDate(2025, 6, 10));
    db::exec(conn, "INSERT INTO items (code, name, unit, account_code) VALUES ('HH01', 'Bút bi', 'Cái', '156')");
    trading_vouchers::purchase_in_multi(
        conn, {{.item_id = db::last_insert_id(conn), .quantity = 100, .unit_price = 4000}},
        testing_support::any_partner(conn), "2025-01-02", "PNM1", QStringLiteral("Nhập"));
    GdtInvoiceDownloadDialog g(conn, "sold");
    ASSERT_TRUE(QDir().mkpath(g.download_dir));
    for (const char* number : {"0000302", "0000303", "0000304"}) {
        einvoice_files::Invoice inv;
        inv.number = number;
        inv.lines = {{"Bút bi", "Cái", "10", "5000", "10%", "50000"}};
        einvoice_files::write(QDir(g.download_dir).filePath(QString(number) + ".xml"), einvoice_files::xml(inv));
    }
    review(g);
    ASSERT_EQ(g.review_table->rowCount(), 3);
    QStringList order;  // the review's, which the booking follows
    for (int r = 0; r < 3; ++r) order << g.review_table->item(r, GdtInvoiceDownloadDialog::NUMBER)->text();
    g.auto_create_check->setChecked(true);

    // Another save holds the data file: the first invoice waits for it, the
    // window comes, its button is clicked, then the other save ends.
    auto other = db::get_connection();
    other->exec("BEGIN IMMEDIATE");
    {
        // The inner block ends the watch before the second confirmation. Its callback must not run
        // again then, as there would be no open transaction to commit.
        const testing_support::WhenShown window(ui::WRITE_WINDOW_NAME, [&](QWidget* shown) {
            for (auto* button : shown->findChildren<QPushButton*>())
                if (button->text() == "Dừng ghi sổ") button->click();
            // The lock is released after the stop was clicked. The request is thus in place before
            // the first invoice can be written, and the booking ends after exactly that one.
            other->exec("COMMIT");
        });
        g.confirm_btn->click();
        EXPECT_TRUE(window.seen);
    }
    // A stopped booking must not close the dialog, or the user could not confirm again to book the
    // rest.
    EXPECT_NE(g.result(), QDialog::Accepted);
    ASSERT_EQ(g.booked_voucher_ids.size(), 1u);
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->kind, "warning");
    EXPECT_EQ(prompts.last()->text,
              QString("Đã dừng theo yêu cầu. Đã tự động lập 1 hóa đơn bán hàng: %1 (HDBH2506001).\n\nChưa xét 2 "
                      "hóa đơn: %2, %3. Bấm \"Xác nhận, dùng các file đã chọn\" lần nữa để lập tiếp, các hóa đơn đã "
                      "lập không bị lập lại.")
                  .arg(order[0], order[1], order[2]));

    g.confirm_btn->click();
    EXPECT_EQ(g.result(), QDialog::Accepted);
    EXPECT_EQ(prompts.last()->text, "Đã tự động lập 2 hóa đơn bán hàng cho các hóa đơn chưa có trong hệ thống.");
    // The ids add up over both confirmations: 1 before the stop and 2 after it.
    ASSERT_EQ(g.booked_voucher_ids.size(), 3u);
    QStringList booked;
    for (const db::Row& r : db::query(conn,
                                      "SELECT invoice_no || ' ' || voucher_no AS v FROM vouchers "
                                      "WHERE voucher_type = 'HDBH' ORDER BY id"))
        booked << r.text("v");
    // Sorted by id, the vouchers show the order of writing: it is that of the review, numbered
    // without a gap across the stop.
    EXPECT_EQ(booked, (QStringList{order[0] + " HDBH2506001", order[1] + " HDBH2506002", order[2] + " HDBH2506003"}));
}

TEST_F(GdtDownload, TheRememberBoxKeepsOrForgetsTheLogin) {
    // An address the dialog refuses, so the test goes through the click without starting a
    // browser.
    db::set_setting(conn, gdt_portal::PORTAL_URL_SETTING, QStringLiteral("http://example.com/"));
    GdtInvoiceDownloadDialog g(conn);
    EXPECT_FALSE(g.remember_check->isChecked());
    g.username_input->setText("0101234567");
    g.password_input->setText("mk");
    g.remember_check->setChecked(true);
    g.open_portal_btn->click();
    // Plain http only on this machine.
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Không mở được trình duyệt");
    EXPECT_EQ(prompts.last()->text, "Địa chỉ trang hóa đơn điện tử không hợp lệ (cần https): http://example.com/");
    // The login is kept although the portal did not open: saving does not depend on the browser's
    // success.
    EXPECT_EQ(db::get_gdt_credentials(conn).password, "mk");
    g.remember_check->setChecked(false);
    // The fields still hold the login, but clicking with the box cleared removes what was stored.
    g.open_portal_btn->click();
    EXPECT_FALSE(db::get_gdt_credentials(conn).username);
    for (const auto& [address, allowed] :
         std::vector<std::pair<QString, bool>>{{"https://hoadondientu.gdt.gov.vn", true},
                                               {"http://127.0.0.1:8080/", true},
                                               {"http://localhost/", true},
                                               {"http://10.0.0.1/", false},
                                               {"ftp://127.0.0.1/", false},
                                               {"khong phai dia chi", false}})
        EXPECT_EQ(gdt_portal::allowed_portal_address(address), allowed) << address.toStdString();
}

TEST_F(GdtDownload, ABrowserClosedByTheUserIsStartedAgain) {
    Portal portal;
    ASSERT_NE(portal.port, 0);
    db::set_setting(conn, gdt_portal::PORTAL_URL_SETTING, portal.address());
    GdtInvoiceDownloadDialog g(conn);
    g.headless_browser = true;
    const QString opened = "Đã mở trang hóa đơn điện tử trong trình duyệt.";
    // Clears the label first, since the text left by the first opening would satisfy the second
    // wait at once. A warning also ends the wait, so the callers check for one afterwards.
    auto open = [&] {
        g.status_label->clear();
        g.open_portal_btn->click();
        return QTest::qWaitFor([&] { return g.status_label->text() == opened || prompts.count("warning") > 0; }, 90000);
    };
    ASSERT_TRUE(open());
    // The message is built just when the check fails. There is a warning then, so last() is not
    // null.
    ASSERT_EQ(prompts.count("warning"), 0u) << prompts.last()->text.toStdString();
    // The user closes the browser: it ends as it does when its window is
    // closed.
    const std::vector<int> browser = descendants_of(::getpid());
    ASSERT_FALSE(browser.empty());
    // The signal goes to each process below the test, helpers included, so nothing of the first
    // session is left for the second to use.
    for (int pid : browser) ::kill(pid, SIGTERM);
    // descendants_of leaves out ended processes that are not yet reaped, so this waits for the end
    // of the programs and not for their clean-up.
    EXPECT_TRUE(QTest::qWaitFor([] { return descendants_of(::getpid()).empty(); }, 30000));
    ASSERT_TRUE(open());
    EXPECT_EQ(prompts.count("warning"), 0u) << (prompts.last() ? prompts.last()->text.toStdString() : "");
    // The label and the lack of a warning are not enough: new processes show that a browser was
    // really started again.
    EXPECT_FALSE(descendants_of(::getpid()).empty());
}

}  // namespace
