// The e-invoice portal in the user's browser, driven from a worker thread.
#include "einvoice/gdt_portal.h"

#include "core/db.h"
#include "core/service_address.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QUrl>

#include <chrono>

namespace gdt_portal {

namespace {

// The login form's fields: the visible password field, the visible text
// field before it (the user name) and the first after it (the captcha).
// With "probe" it tells whether the password field shows; with "user",
// "password" or "next" it gives that field the cursor, emptied when
// `arguments[1]` is true, and tells whether the page has it.
const char* const LOGIN_FIELD_SCRIPT = R"JS(
const visible = e => !!(e.offsetWidth || e.offsetHeight || e.getClientRects().length);
const password = Array.from(document.querySelectorAll('input[type=password]')).find(visible);
if (!password) return false;
if (arguments[0] === 'probe') return true;
const scope = password.form || document;
const texts = ['', 'text', 'email', 'tel', 'number'];
const fields = Array.from(scope.querySelectorAll('input'))
    .filter(e => visible(e) && texts.includes((e.getAttribute('type') || '').toLowerCase()));
let user = null, next = null;
for (const e of fields) {
    if (e.compareDocumentPosition(password) & Node.DOCUMENT_POSITION_FOLLOWING) user = e;
    else if (!next) next = e;
}
const field = {user, password, next}[arguments[0]];
if (!field) return false;
field.focus();
if (arguments[1]) {
    field.value = '';
    field.dispatchEvent(new Event('input', {bubbles: true}));
}
return document.activeElement === field;
)JS";

}  // namespace

bool allowed_portal_address(const QString& text) {
    return service_address::allowed(QUrl(text.trimmed(), QUrl::StrictMode));
}

QString download_root(const QString& invoice_type) {
    return QDir(db::data_dir())
        .filePath(QLatin1String(invoice_type == QLatin1String("sold") ? SOLD_FOLDER : PURCHASE_FOLDER));
}

bool is_invoice_file(const QString& file_name) {
    const QString lower = file_name.toLower();
    return lower.endsWith(QStringLiteral(".xml")) || lower.endsWith(QStringLiteral(".zip")) ||
           lower.endsWith(QStringLiteral(".pdf"));
}

BrowserWorker::BrowserWorker(QObject* parent) : QThread(parent) {}

BrowserWorker::~BrowserWorker() { stop(); }

void BrowserWorker::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_all();
    if (!isRunning()) start();
}

void BrowserWorker::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_all();
    wait();
}

bool BrowserWorker::pause(int ms) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
    return !stopping_;
}

void BrowserWorker::run() {
    std::unique_ptr<webdriver::Session> session;
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) break;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            job(session);
        } catch (const std::exception& e) {
            emit failed(error_text(e));
        }
    }
    session.reset();  // ends the browser and the driver
}

void BrowserWorker::open_portal(const webdriver::Launch& launch, const QString& portal_url, const QString& username,
                                const QString& password) {
    post([this, launch, portal_url, username, password](std::unique_ptr<webdriver::Session>& session) {
        // A browser whose window the user closed is started again.
        if (session && !session->alive()) session.reset();
        if (session) {
            try {
                session->navigate(portal_url);
            } catch (const webdriver::BrowserError&) {
                if (session->alive()) throw;  // the page's own failure
                session.reset();
            }
        }
        if (!session) {
            session = std::make_unique<webdriver::Session>(launch);
            session->navigate(portal_url);
        }
        emit portal_opened();
        if (!username.isEmpty()) fill_login(*session, username, password);
    });
}

void BrowserWorker::fill_login(webdriver::Session& session, const QString& username, const QString& password) {
    const QString script = QString::fromUtf8(LOGIN_FIELD_SCRIPT);
    auto field = [&](const char* which, bool emptied) {
        return session.execute(script, QJsonArray{QLatin1String(which), emptied}).toBool();
    };
    QDeadlineTimer deadline(LOGIN_FORM_WAIT_MS);
    for (;;) {
        bool shown = false;
        try {
            shown = field("probe", false);
        } catch (const webdriver::BrowserError&) {
            // the page may be changing; look again
        }
        if (shown) break;
        if (deadline.hasExpired())
            throw webdriver::BrowserError(
                QStringLiteral("Không tìm thấy ô đăng nhập trên trang. Vui lòng tự nhập tên đăng nhập và mật khẩu "
                               "trong trình duyệt."));
        if (!pause(250)) return;
    }
    // Each text goes into its field only while that field has the cursor.
    if (field("user", true)) session.insert_text(username);
    if (!field("password", true))
        throw webdriver::BrowserError(
            QStringLiteral("Ô mật khẩu trên trang đã thay đổi. Vui lòng tự nhập mật khẩu trong trình duyệt."));
    session.insert_text(password);
    field("next", false);
    emit login_filled();
}

}  // namespace gdt_portal
