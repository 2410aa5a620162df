#pragma once
// Downloading invoices from the tax authority's e-invoice portal in the
// user's own browser, and reviewing the files it saved.
//
// "Mở trang hóa đơn điện tử..." opens the portal (the setting
// gdt_portal::PORTAL_URL_SETTING, else its public https address; plain http
// only on this machine) in a browser driven from a worker thread, and fills
// the portal login kept on this machine, so the user types only the captcha.
// The browser saves each file the user downloads into a folder of its own
// for this dialog, under the invoice type's download folder of the data
// folder ("hoa_don_ban_ra_gdt" for sold invoices). Each file that arrives
// joins the review table with a keep box and a view, which prints the
// invoice's copy to an A4 PDF beside the file (the HTML copy when that cannot
// be opened). "Xác nhận" ends the dialog accepted with the kept files in
// review order; any other way of closing it ends it rejected. Closing ends
// the browser and its driver.
//
// The files that arrive are read on a thread of their own, never on the GUI
// thread and without a nested event loop (the browser worker's signals and
// the folder watcher go on arriving in order): while a read runs, the dialog
// is "reading" (confirming is refused, a further refresh waits for the read
// to end), and its result joins the review when it comes back.

#include "core/db.h"
#include "einvoice/einvoice_import.h"
#include "einvoice/einvoice_reconcile.h"
#include "einvoice/webdriver.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QThread;

namespace gdt_portal {
class BrowserWorker;
}

namespace ui {

class GdtInvoiceDownloadDialog : public QDialog {
    Q_OBJECT
public:
    // `invoice_type` "sold" for sold invoices, else purchase invoices.
    explicit GdtInvoiceDownloadDialog(db::Connection& conn, const QString& invoice_type = QStringLiteral("purchase"),
                                      QWidget* parent = nullptr);
    ~GdtInvoiceDownloadDialog() override;

    db::Connection& conn;
    const QString invoice_type;
    // The files kept in the review, in its order; set on "Xác nhận".
    QStringList downloaded_xml_paths;
    // The sales invoices booked by "Xác nhận" for sold invoices missing from
    // the books.
    std::vector<qint64> booked_voucher_ids;
    // This dialog's download folder (made on first use).
    QString download_dir;
    // Whether the browser runs without a window (tests).
    bool headless_browser = false;

    QLineEdit* username_input;
    QLineEdit* password_input;
    QCheckBox* remember_check;
    QLabel* lost_label;  // shown when the stored password can no longer be read
    QPushButton* open_portal_btn;
    QLabel* folder_label;
    QLabel* status_label;
    QTableWidget* review_table;
    // Sold invoices only: book the kept invoices the books lack (unticked).
    QCheckBox* auto_create_check = nullptr;
    QPushButton* refresh_btn;
    QPushButton* confirm_btn;
    QPushButton* close_btn;

    // Review columns.
    enum Column { KEEP, FILE, NUMBER, DATE, PARTY, TOTAL, MATCH, VIEW };

    // Keeps or forgets the login as the box says, then opens the portal.
    void open_portal();
    // Starts reading the files of the folder not yet in the review; they
    // join it in arrival order when the read is over (`review_read`). Called
    // while a read runs, it reads again once that read is over.
    void refresh_review();
    // Whether the files that arrived are being read.
    bool reading() const { return _read_thread != nullptr; }
    // Called on the thread that reads the arrived files, before it reads them.
    std::function<void()> read_hook;
    // Prints the copy of the file of `row` and opens it.
    void view_file(int row);
    // Ends the dialog accepted with the kept files, after booking the missing
    // sold invoices when asked to.
    void confirm();

    // The path of the file on a review row.
    QString path_of(int row) const;

    void done(int result) override;

signals:
    // The files of a read have joined the review.
    void review_read();

private:
    struct ReviewRead;
    void _stop_browser();
    void _end_read(const std::shared_ptr<ReviewRead>& read);
    void _add_review_row(const QString& path, const std::optional<einvoice_import::ParsedInvoice>& inv,
                         const QString& error, const std::optional<einvoice_reconcile::InvoiceListRow>& match);

    QStringList _reviewed;
    // The reviewed files' invoices as read, for booking on "Xác nhận".
    std::map<QString, einvoice_reconcile::InvoiceListRow> _rows_of;
    QThread* _read_thread = nullptr;
    bool _read_again = false;
    QTemporaryDir _profile;
    gdt_portal::BrowserWorker* _worker = nullptr;
    QFileSystemWatcher* _watcher = nullptr;
};

}  // namespace ui
