#pragma once
// The tax authority's e-invoice portal, opened in the user's own browser.
//
// The user logs in there (the portal asks for a captcha, which only a person
// types) and downloads invoice files; the browser saves them, without asking,
// into a folder of the data folder that the review of the download dialog
// reads. BrowserWorker owns the browser alone, on a thread of its own that
// never touches the database: it takes its jobs through a queue, drives the
// browser over the pipe of webdriver::Session (which no other account can
// reach) and reports through its signals. Stopping it ends the browser.

#include "einvoice/webdriver.h"

#include <QString>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace gdt_portal {

// The portal's address, and the settings key that replaces it.
inline constexpr const char* PORTAL_URL = "https://hoadondientu.gdt.gov.vn";
inline constexpr const char* PORTAL_URL_SETTING = "gdt_portal_url";

// The download folders, in the data folder, by invoice type.
inline constexpr const char* PURCHASE_FOLDER = "hoa_don_mua_vao_gdt";
inline constexpr const char* SOLD_FOLDER = "hoa_don_ban_ra_gdt";

// How long the filling of the login waits for the login form to show.
inline constexpr int LOGIN_FORM_WAIT_MS = 120000;

// Whether the address may be opened: https anywhere, http only on this
// machine.
bool allowed_portal_address(const QString& url);

// The download folder of an invoice type ("sold", else purchase invoices).
QString download_root(const QString& invoice_type);

// Whether a file name is one the invoice readers take (.xml, .zip, .pdf).
bool is_invoice_file(const QString& file_name);

class BrowserWorker : public QThread {
    Q_OBJECT
public:
    explicit BrowserWorker(QObject* parent = nullptr);
    // Stops the browser and waits for the thread.
    ~BrowserWorker() override;

    // Starts the browser (unless it runs) on `portal_url`; then, when a user
    // name is given, waits for the portal's login form, types the user name
    // and the password into it and puts the cursor in the next field (the
    // captcha). Starts the thread on first use.
    void open_portal(const webdriver::Launch& launch, const QString& portal_url, const QString& username,
                     const QString& password);

    // Ends the browser and waits for the thread; pending jobs
    // are dropped. The worker takes no job afterwards.
    void stop();

signals:
    void portal_opened();
    void login_filled();
    void failed(const QString& message);

protected:
    void run() override;

private:
    using Job = std::function<void(std::unique_ptr<webdriver::Session>&)>;
    void post(Job job);
    // Waits up to `ms`; false when the worker is stopping.
    bool pause(int ms);
    void fill_login(webdriver::Session& session, const QString& username, const QString& password);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
};

}  // namespace gdt_portal
