// The browser's DevTools protocol over a socket pair of this process.
#include "einvoice/webdriver.h"

#include "core/export_files.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace webdriver {

namespace {

// This text and the next are beginnings: each throw completes them with ": " and a reason, or with
// a full stop. NO_ANSWER is a whole sentence and is thrown as it is.
const QString START_FAILED = QStringLiteral("Không khởi động được trình duyệt");
const QString BROKEN = QStringLiteral("Mất kết nối với trình duyệt (trình duyệt đã bị đóng?)");
const QString NO_ANSWER = QStringLiteral("Trình duyệt không trả lời.");

// What the browser may send before the answer awaited (its events): more
// than this is no browser of ours.
constexpr qsizetype MAX_PENDING_BYTES = 64 << 20;

// The profile's preferences, written before the browser first reads them:
// downloads go to the folder without asking (several from one page too), and
// no password is offered to be saved.
void write_preferences(const Launch& launch) {
    const QDir profile(launch.profile_dir);
    // mkpath also succeeds when the folder is already there, so only a real failure to create it
    // ends the start.
    if (!profile.mkpath(QStringLiteral("Default")))
        throw BrowserError(START_FAILED + QStringLiteral(": không tạo được thư mục hồ sơ trình duyệt."));
    const QJsonObject prefs{
        {QStringLiteral("credentials_enable_service"), false},
        {QStringLiteral("download"), QJsonObject{{QStringLiteral("default_directory"), launch.download_dir},
                                                 {QStringLiteral("prompt_for_download"), false},
                                                 {QStringLiteral("directory_upgrade"), true}}},
        {QStringLiteral("profile"), QJsonObject{{QStringLiteral("password_manager_enabled"), false},
                                                {QStringLiteral("default_content_setting_values"),
                                                 QJsonObject{{QStringLiteral("automatic_downloads"), 1}}}}},
    };
    // A failed write is thrown again as a BrowserError, so the constructor's caller has one kind
    // of error to catch.
    try {
        export_files::save_bytes(profile.filePath(QStringLiteral("Default/Preferences")),
                                 QJsonDocument(prefs).toJson(QJsonDocument::Compact));
    } catch (const AppError& e) {
        throw BrowserError(START_FAILED + QStringLiteral(": ") + e.message());
    }
}

// A stream socket may take only part of the bytes, so the rest is sent in further rounds.
// MSG_NOSIGNAL makes writing to an ended browser an error here instead of a SIGPIPE that would end
// this process. After false, part of a message may already be out, so the caller must give up the
// connection.
bool send_all(int fd, const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += n;
    }
    return true;
}

}  // namespace

struct Session::Private {
    QProcess browser;
    // At -1 the connection is gone: command() refuses, alive() is false and quit() has nothing to
    // close. Whoever closes the descriptor must set it back to -1.
    int fd = -1;         // this process's end of the pair
    QByteArray pending;  // bytes read past the last whole message
    // Raised before use, so the first command has id 1 and no command has -1, the value read from
    // a message without an id.
    int next_id = 0;
    // Empty until the constructor has attached to the page; commands sent before that must go to
    // the browser itself.
    QString page_session;
};

std::optional<QString> find_program(const QStringList& names) {
    for (const QString& name : names) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty()) return path;
    }
    return std::nullopt;
}

Session::Session(const Launch& launch) : d_(std::make_unique<Private>()) {
    write_preferences(launch);
    int pair[2];
    // Both ends close on exec, so no program started by this process inherits them. The copies
    // that dup2 makes in the browser's process lack that flag and stay open there.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        throw BrowserError(START_FAILED + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    d_->fd = pair[0];
    const int child_end = pair[1];

    QStringList args{QStringLiteral("--remote-debugging-pipe"),
                     QStringLiteral("--user-data-dir=") + launch.profile_dir,
                     QStringLiteral("--no-first-run"),
                     QStringLiteral("--no-default-browser-check"),
                     QStringLiteral("--disable-background-networking"),
                     QStringLiteral("--disable-component-update"),
                     QStringLiteral("--disable-sync"),
                     QStringLiteral("--disable-quic"),
                     QStringLiteral("--disable-dev-shm-usage")};
    if (launch.headless) args << QStringLiteral("--headless=new") << QStringLiteral("--disable-gpu");
    // The browser's sandbox cannot run for the superuser.
    if (::geteuid() == 0) args << QStringLiteral("--no-sandbox");
    args << QStringLiteral("about:blank");

    d_->browser.setProgram(launch.browser);
    d_->browser.setArguments(args);
    d_->browser.setStandardOutputFile(QProcess::nullDevice());
    d_->browser.setStandardErrorFile(QProcess::nullDevice());
    // In the browser's process, before it runs: its end of the pair becomes
    // the descriptors it speaks on (only calls safe after a fork).
    d_->browser.setChildProcessModifier([child_end] {
        int end = child_end;
        // dup2 onto the same number does nothing and would leave close-on-exec set: with the end
        // at 3, descriptor 3 would vanish when the browser starts. The end is therefore first
        // copied to a free number from 5 up.
        if (end == 3 || end == 4) end = ::fcntl(end, F_DUPFD, 5);
        ::dup2(end, 3);
        ::dup2(end, 4);
    });
    d_->browser.start(QIODevice::ReadOnly);
    // This process's copy of the browser's end is closed next, whether or not the start worked.
    // While it stayed open, the pair would not read as ended after the browser's death.
    const bool started = d_->browser.waitForStarted(START_TIMEOUT_MS);
    ::close(child_end);
    if (!started) {
        const QString reason = d_->browser.errorString();
        ::close(d_->fd);
        // The destructor does not run for an object whose constructor throws, so the descriptor
        // has to be given up here.
        d_->fd = -1;
        throw BrowserError(START_FAILED + QStringLiteral(": ") + reason);
    }

    try {
        // The page the browser opened; one of ours when it shows none soon.
        QString target;
        // Limits the search for a page, not a single command: at least one look is taken, then
        // another about every 100 ms until 5 s have passed.
        const QDeadlineTimer deadline(5000);
        while (target.isEmpty()) {
            const QJsonObject found = command(QStringLiteral("Target.getTargets"), {}, START_TIMEOUT_MS, true);
            for (const QJsonValue& info : found.value(QStringLiteral("targetInfos")).toArray())
                if (info.toObject().value(QStringLiteral("type")).toString() == QLatin1String("page")) {
                    target = info.toObject().value(QStringLiteral("targetId")).toString();
                    break;
                }
            if (!target.isEmpty() || deadline.hasExpired()) break;
            QThread::msleep(100);
        }
        if (target.isEmpty())
            target = command(QStringLiteral("Target.createTarget"),
                             {{QStringLiteral("url"), QStringLiteral("about:blank")}}, START_TIMEOUT_MS, true)
                         .value(QStringLiteral("targetId"))
                         .toString();
        // With "flatten", the page's commands travel over the same pair as the browser's and are
        // told apart by the sessionId that command() adds.
        d_->page_session =
            command(QStringLiteral("Target.attachToTarget"),
                    {{QStringLiteral("targetId"), target}, {QStringLiteral("flatten"), true}}, START_TIMEOUT_MS, true)
                .value(QStringLiteral("sessionId"))
                .toString();
        if (d_->page_session.isEmpty()) throw BrowserError(QStringLiteral("Không mở được trình duyệt."));
        command(QStringLiteral("Browser.setDownloadBehavior"),
                {{QStringLiteral("behavior"), QStringLiteral("allow")},
                 {QStringLiteral("downloadPath"), launch.download_dir}},
                COMMAND_TIMEOUT_MS, true);
    } catch (...) {
        // Needed because the destructor will not run after this throw; without it the descriptor
        // would stay open.
        quit();
        throw;
    }
}

Session::~Session() { quit(); }

// Goes from asking to forcing: Browser.close, then closing the pair, then terminate and kill, with
// up to 5 s of waiting after each of the last three. A second call finds no descriptor and no
// running process and does nothing, so the destructor may follow an explicit quit().
void Session::quit() {
    if (d_->fd >= 0) {
        try {
            command(QStringLiteral("Browser.close"), {}, COMMAND_TIMEOUT_MS, true);
        } catch (...) {
            // The browser ends below either way.
        }
        // The command above may have lost the connection and closed the descriptor itself; closing
        // it twice could hit an unrelated one.
        if (d_->fd >= 0) ::close(d_->fd);
        d_->fd = -1;
    }
    if (d_->browser.state() != QProcess::NotRunning && !d_->browser.waitForFinished(5000)) {
        d_->browser.terminate();
        if (!d_->browser.waitForFinished(5000)) {
            d_->browser.kill();
            d_->browser.waitForFinished(5000);
        }
    }
}

bool Session::alive() const {
    if (d_->fd < 0) return false;
    // An ended browser has closed its end: the pair reads as ended.
    pollfd ready{d_->fd, POLLIN, 0};
    // Does not wait: nothing to read means the connection is still open.
    if (::poll(&ready, 1, 0) <= 0) return true;
    if (ready.revents & (POLLHUP | POLLERR)) return false;
    char byte = 0;
    // Peeking leaves the byte for command() to read. Only 0 means the end of the stream; an error
    // counts as alive.
    return ::recv(d_->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) != 0;
}

// Sends one message, then reads until the answer with the same id arrives, dropping everything
// before it. A refusal or a time-out leaves the connection usable; a failed send or read, or too
// much unread data, closes it for good.
QJsonObject Session::command(const QString& method, const QJsonObject& params, int timeout_ms, bool to_browser) {
    if (d_->fd < 0) throw BrowserError(BROKEN + QStringLiteral("."));
    const int id = ++d_->next_id;
    QJsonObject message{
        {QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
    if (!to_browser) message.insert(QStringLiteral("sessionId"), d_->page_session);
    QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
    bytes.append('\0');  // each message of the pipe ends with a zero byte
    // Closes the connection and hands back the error to throw, so later commands fail at once.
    auto lost = [this]() -> BrowserError {
        ::close(d_->fd);
        d_->fd = -1;
        return BrowserError(BROKEN + QStringLiteral("."));
    };
    if (!send_all(d_->fd, bytes)) throw lost();

    const QDeadlineTimer deadline(timeout_ms);
    for (;;) {
        // Whole messages left from an earlier read are taken before waiting for more. What follows
        // the answer stays in the buffer for the next command.
        for (qsizetype end = d_->pending.indexOf('\0'); end >= 0; end = d_->pending.indexOf('\0')) {
            const QJsonObject answer = QJsonDocument::fromJson(d_->pending.left(end)).object();
            d_->pending.remove(0, end + 1);
            // If command 7 timed out and its answer arrives while command 8 waits, 7 is not 8 and
            // the message is dropped.
            if (answer.value(QStringLiteral("id")).toInt(-1) != id) continue;  // an event, or a late answer
            if (answer.contains(QStringLiteral("error")))
                // The error's code only: its text may quote the page.
                throw BrowserError(
                    QStringLiteral("Trình duyệt từ chối lệnh %1 (mã %2).")
                        .arg(method)
                        .arg(answer.value(QStringLiteral("error")).toObject().value(QStringLiteral("code")).toInt()));
            return answer.value(QStringLiteral("result")).toObject();
        }
        pollfd ready{d_->fd, POLLIN, 0};
        // Once the deadline has passed the remaining time is 0, so poll looks one last time
        // without waiting, and 0 ready descriptors end the command.
        const int r = ::poll(&ready, 1, static_cast<int>(deadline.remainingTime()));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) throw BrowserError(NO_ANSWER);
        if (r < 0) throw lost();
        char chunk[1 << 16];
        const ssize_t n = ::recv(d_->fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw lost();
        d_->pending.append(chunk, n);
        // Whole messages were removed before this read, so what grows here is essentially one
        // unfinished message. The limit, 67,108,864 bytes, therefore also caps the longest answer.
        if (d_->pending.size() > MAX_PENDING_BYTES) throw lost();
    }
}

void Session::navigate(const QString& url) {
    const QJsonObject result =
        command(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url}}, START_TIMEOUT_MS);
    if (result.contains(QStringLiteral("errorText")))
        throw BrowserError(QStringLiteral("Không mở được trang %1 (%2).")
                               .arg(url, result.value(QStringLiteral("errorText")).toString()));
    // Until the new document has loaded; while it changes a script may fail.
    const QDeadlineTimer deadline(START_TIMEOUT_MS);
    for (;;) {
        try {
            if (execute(QStringLiteral("return document.readyState;")).toString() == QLatin1String("complete")) return;
        } catch (const BrowserError&) {
            // A closed descriptor means the browser is lost and retrying is useless; other errors
            // are retried until the deadline.
            if (d_->fd < 0) throw;
        }
        if (deadline.hasExpired()) throw BrowserError(NO_ANSWER);
        QThread::msleep(50);
    }
}

// The script "return arguments[0];" with args ["a"] becomes (function(){return arguments[0]; and,
// on a new line, }).apply(null, ["a"]). The line break keeps a trailing // comment in the script
// from swallowing the closing brace. If the script returns a promise, its settled value is the
// result.
QJsonValue Session::execute(const QString& script, const QJsonArray& args) {
    const QString expression = QStringLiteral("(function(){") + script + QStringLiteral("\n}).apply(null, ") +
                               QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact)) +
                               QStringLiteral(")");
    const QJsonObject result = command(QStringLiteral("Runtime.evaluate"),
                                       {{QStringLiteral("expression"), expression},
                                        {QStringLiteral("returnByValue"), true},
                                        {QStringLiteral("awaitPromise"), true}},
                                       COMMAND_TIMEOUT_MS);
    if (result.contains(QStringLiteral("exceptionDetails")))
        throw BrowserError(QStringLiteral("Lệnh chạy trong trang bị lỗi."));
    // A script that returns nothing yields an undefined QJsonValue, whose toString() is empty.
    return result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
}

// The text travels as a parameter, not as part of a script, so quotes or line breaks in it need no
// escaping.
void Session::insert_text(const QString& text) {
    command(QStringLiteral("Input.insertText"), {{QStringLiteral("text"), text}}, COMMAND_TIMEOUT_MS);
}

}  // namespace webdriver
