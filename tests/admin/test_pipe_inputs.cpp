// Every reader of a file chosen from outside refuses a named pipe or a
// device at once, naming it, instead of waiting on it for ever.
#include "admin/branch_transfer.h"
#include "admin/import_excel.h"
#include "cash/bank_reconciliation.h"
#include "core/backup_restore.h"
#include "core/bounded_read.h"
#include "core/csv_reader.h"
#include "core/email_utils.h"
#include "core/restore_backup.h"
#include "core/xlsx_reader.h"
#include "einvoice/einvoice_import.h"
#include "einvoice/einvoice_reconcile.h"
#include "ledger/attachments.h"
#include "support.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Gives each test a database with one voucher and a folder of its own, and builds the inputs
// there. `pipe` and `device` create the special files, and `refusal` runs one reader on one of
// them with a time bound, so a reader that blocks on a pipe shows up as a failure and not as a
// hung test run.
class PipeInputTest : public testing_support::DbTest {
protected:
    void SetUp() override {
        attachments::set_attachments_dir(tmp.path("attachments"));
        // `attach_file` is given this voucher, so its refusal can be put down to the file and not
        // to a missing voucher. It is also the single row that the count at the end of the first
        // test expects.
        db::exec(conn,
                 "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES ('PKT001', '2024-03-05', "
                 "'PKT')");
        voucher_id = db::last_insert_id(conn);
    }
    // The attachments folder is set through a free function and not through the fixture, so it is
    // cleared here to keep one test's folder from reaching the next.
    void TearDown() override { attachments::set_attachments_dir(QString()); }

    // A named pipe at `name` in the test's folder, no writer ever opening it.
    QString pipe(const QString& name) {
        const QString path = tmp.path(name);
        // Mode 0600 lets the owner open both ends, which `refusal` needs when it opens the pipe
        // for writing.
        EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0) << path.toStdString();
        return path;
    }
    // A link at `name` to the endless device.
    QString device(const QString& name) {
        const QString path = tmp.path(name);
        // The link has its own file name, so a message naming only `/dev/zero` would fail the
        // check for `name`.
        EXPECT_TRUE(QFile::link("/dev/zero", path));
        return path;
    }

    // The message `read` refuses `path` with. The read runs on a thread of
    // its own: were it to wait on the pipe, the pipe is opened for writing
    // after a generous bound, which lets it go on, and the test fails.
    QString refusal(const std::function<void(const QString&)>& read, const QString& path) {
        // `std::launch::async` is needed: a deferred task would not start until `get()`, and
        // `wait_for` would return `deferred` at once. The lambdas hold references to `read` and
        // `path`, which stay valid because `get()` below waits for the thread before this method
        // returns.
        auto done =
            std::async(std::launch::async, [&] { return testing_support::refusal_message([&] { read(path); }); });
        if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            // With `O_NONBLOCK`, opening a pipe that has no reader fails at once instead of
            // blocking this thread too. If a reader is waiting, the open succeeds, and closing it
            // again gives the reader an end of file.
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
            ADD_FAILURE() << "the reader waited on " << path.toStdString();
        }
        return done.get();
    }

    qint64 voucher_id = 0;
};

TEST_F(PipeInputTest, EveryReaderRefusesAPipeOrADeviceAtOnceNamingIt) {
    db::Connection& c = conn;
    const qint64 voucher = voucher_id;
    // Some functions stand here more than once with different suffixes, such as
    // `parse_invoice_file` with .xml, .zip and .pdf, so that the refusal is checked for each kind
    // of file name they are given.
    const struct {
        const char* reader;
        const char* suffix;
        std::function<void(const QString&)> read;
    } readers[] = {
        {"attachment", ".pdf", [&](const QString& p) { attachments::attach_file(c, voucher, p, std::nullopt); }},
        {"e-invoice XML", ".xml", [](const QString& p) { einvoice_import::parse_invoice_file(p); }},
        {"e-invoice ZIP", ".zip", [](const QString& p) { einvoice_import::parse_invoice_file(p); }},
        {"e-invoice PDF", ".pdf", [](const QString& p) { einvoice_import::parse_invoice_file(p); }},
        {"invoice list", ".xlsx", [](const QString& p) { einvoice_reconcile::parse_invoice_list_excel(p); }},
        {"catalogue CSV", ".csv", [&](const QString& p) { import_excel::import_accounts(c, p); }},
        {"catalogue workbook", ".xlsx", [&](const QString& p) { import_excel::import_partners(c, p); }},
        {"voucher import", ".csv", [&](const QString& p) { import_excel::import_vouchers(c, p); }},
        {"bank statement CSV", ".csv",
         [&](const QString& p) { bank_reconciliation::import_statement_file(c, "1121", p); }},
        {"bank statement workbook", ".xlsx",
         [&](const QString& p) { bank_reconciliation::import_statement_file(c, "1121", p); }},
        {"branch file", ".json", [&](const QString& p) { branch_transfer::import_vouchers(c, p); }},
        {"backup check", ".db", [](const QString& p) { backup_restore::validate_backup_file(p); }},
        {"CSV", ".csv", [](const QString& p) { csv_reader::read_file(p); }},
        {"workbook", ".xlsx", [](const QString& p) { xlsx_reader::read_visible_sheet(p); }},
        {"mail attachment", ".png",
         [](const QString& p) {
             email_utils::build_message({.smtp_user = "gui@vidu.vn"}, "nhan@vidu.vn", "Góp ý", "Nội dung", {p});
         }},
    };
    int n = 0;
    for (const auto& r : readers) {
        for (const bool is_pipe : {true, false}) {
            // The counter rises for each file, not for each reader: the first reader gets
            // vao_1.pdf as a pipe and vao_2.pdf as a device, the second vao_3.xml and vao_4.xml.
            // `mkfifo` and `link` both fail on a name already taken, so names must not repeat.
            const QString name = QStringLiteral("vao_%1%2").arg(++n).arg(QLatin1String(r.suffix));
            SCOPED_TRACE(std::string(r.reader) + (is_pipe ? " / pipe " : " / device ") + name.toStdString());
            const QString path = is_pipe ? pipe(name) : device(name);
            const QString message = refusal(r.read, path);
            EXPECT_TRUE(message.contains(name)) << message.toStdString();
            // The wording tells this refusal from another error that also names the file, such as
            // one about its contents.
            EXPECT_TRUE(message.contains("không phải là một file thông thường")) << message.toStdString();
        }
    }
    // Nothing was stored of any of them.
    EXPECT_TRUE(attachments::list_attachments(conn, voucher_id).empty());
    // The one row is the voucher from `SetUp`; a higher count would mean an import had stored
    // something.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(), 1);
}

TEST_F(PipeInputTest, TheSharedOpenerTellsAFileFromWhatIsNone) {
    QFile regular(tmp.path("so_lieu.csv"));
    ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    regular.write("a,b\n");
    // Closing flushes the four bytes to disk before the cases below open the same path.
    regular.close();
    QDir().mkpath(tmp.path("thu_muc"));
    const struct {
        QString path;
        // A path that does not exist must give `failed`, while a folder, like a pipe or a device,
        // exists and must give `not_regular`.
        bounded_read::Opening::Result result;
    } cases[] = {
        {tmp.path("so_lieu.csv"), bounded_read::Opening::Result::opened},
        {pipe("ong.csv"), bounded_read::Opening::Result::not_regular},
        {device("zero.csv"), bounded_read::Opening::Result::not_regular},
        {tmp.path("thu_muc"), bounded_read::Opening::Result::not_regular},
        {tmp.path("khong_co.csv"), bounded_read::Opening::Result::failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QFile file(c.path);
        const bounded_read::Opening opening = bounded_read::open_file(file);
        EXPECT_EQ(opening.result, c.result);
        // The `QFile` belongs to the caller, so it must be left open on success and closed on
        // either other result.
        EXPECT_EQ(file.isOpen(), c.result == bounded_read::Opening::Result::opened);
        // The check by path alone must reach the same verdict as the opener.
        EXPECT_EQ(bounded_read::check_file(c.path).result, c.result);
        if (c.result == bounded_read::Opening::Result::failed) {
            EXPECT_FALSE(opening.reason.isEmpty());
        }
    }
    // An opened file reads in the ordinary, blocking way.
    QFile file(tmp.path("so_lieu.csv"));
    ASSERT_TRUE(bounded_read::open_file(file).opened());
    EXPECT_EQ(file.readAll(), "a,b\n");
}

}  // namespace
