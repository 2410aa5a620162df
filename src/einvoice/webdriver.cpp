// The W3C WebDriver client for a Chromium-family browser.
#include "einvoice/webdriver.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <unistd.h>

namespace webdriver {

namespace {

const char* const ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf";

const QString START_FAILED = QStringLiteral("Không khởi động được trình điều khiển trình duyệt (chromedriver)");
const QString BROKEN = QStringLiteral("Mất kết nối với trình duyệt (trình duyệt đã bị đóng?)");

}  // namespace

struct Session::Private {
    QProcess driver;
    QNetworkAccessManager network;
};

std::optional<QString> find_program(const QStringList& names) {
    for (const QString& name : names) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty()) return path;
    }
    return std::nullopt;
}

Session::Session(const Launch& launch) : d_(std::make_unique<Private>()) {
    d_->network.setProxy(QNetworkProxy::NoProxy);
    // The driver picks a free port and says which; it accepts local
    // connections only.
    d_->driver.setProgram(launch.driver);
    d_->driver.setArguments({QStringLiteral("--port=0")});
    d_->driver.setStandardErrorFile(QProcess::nullDevice());
    d_->driver.start(QIODevice::ReadOnly);
    if (!d_->driver.waitForStarted(START_TIMEOUT_MS))
        throw BrowserError(START_FAILED + QStringLiteral(": ") + d_->driver.errorString());
    static const QRegularExpression port_re(QStringLiteral("started successfully on port (\\d+)"));
    QByteArray said;
    QDeadlineTimer deadline(START_TIMEOUT_MS);
    while (port_ == 0) {
        if (!d_->driver.canReadLine() && !d_->driver.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            d_->driver.kill();
            d_->driver.waitForFinished(5000);
            throw BrowserError(START_FAILED + QStringLiteral("."));
        }
        while (d_->driver.canReadLine()) {
            said = d_->driver.readLine();
            const auto m = port_re.match(QString::fromUtf8(said));
            if (m.hasMatch()) port_ = static_cast<quint16>(m.captured(1).toUInt());
        }
    }

    QJsonArray args{QStringLiteral("--user-data-dir=") + launch.profile_dir,
                    QStringLiteral("--no-first-run"),
                    QStringLiteral("--no-default-browser-check"),
                    QStringLiteral("--disable-background-networking"),
                    QStringLiteral("--disable-component-update"),
                    QStringLiteral("--disable-sync"),
                    QStringLiteral("--disable-quic"),
                    QStringLiteral("--disable-dev-shm-usage")};
    if (launch.headless) {
        args.append(QStringLiteral("--headless=new"));
        args.append(QStringLiteral("--disable-gpu"));
    }
    // The browser's sandbox cannot run for the superuser.
    if (::geteuid() == 0) args.append(QStringLiteral("--no-sandbox"));
    const QJsonObject prefs{
        {QStringLiteral("download.default_directory"), launch.download_dir},
        {QStringLiteral("download.prompt_for_download"), false},
        {QStringLiteral("download.directory_upgrade"), true},
        {QStringLiteral("profile.default_content_setting_values.automatic_downloads"), 1},
        {QStringLiteral("credentials_enable_service"), false},
        {QStringLiteral("profile.password_manager_enabled"), false},
    };
    const QJsonObject chrome{
        {QStringLiteral("binary"), launch.browser}, {QStringLiteral("args"), args}, {QStringLiteral("prefs"), prefs}};
    const QJsonObject capabilities{
        {QStringLiteral("alwaysMatch"), QJsonObject{{QStringLiteral("browserName"), QStringLiteral("chrome")},
                                                    {QStringLiteral("goog:chromeOptions"), chrome}}}};
    QJsonValue answer;
    try {
        answer = command("POST", QStringLiteral("/session"),
                         QJsonObject{{QStringLiteral("capabilities"), capabilities}}, START_TIMEOUT_MS);
    } catch (...) {
        quit();
        throw;
    }
    session_id_ = answer.toObject().value(QStringLiteral("sessionId")).toString();
    if (session_id_.isEmpty()) {
        quit();
        throw BrowserError(QStringLiteral("Không mở được trình duyệt."));
    }
}

Session::~Session() { quit(); }

void Session::quit() {
    if (!session_id_.isEmpty()) {
        const QString path = session_path();
        session_id_.clear();
        try {
            command("DELETE", path, QJsonValue(), COMMAND_TIMEOUT_MS);
        } catch (...) {
            // The driver goes below either way, and the browser with it.
        }
    }
    if (d_->driver.state() != QProcess::NotRunning) {
        d_->driver.terminate();
        if (!d_->driver.waitForFinished(5000)) {
            d_->driver.kill();
            d_->driver.waitForFinished(5000);
        }
    }
}

QString Session::session_path() const { return QStringLiteral("/session/") + session_id_; }

QJsonValue Session::command(const QByteArray& method, const QString& path, const QJsonValue& body, int timeout_ms) {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(port_);
    url.setPath(path);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QByteArray payload;
    if (body.isObject()) payload = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    QNetworkReply* reply = d_->network.sendCustomRequest(request, method, payload);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    timer.start(timeout_ms);
    if (!reply->isFinished()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!reply->isFinished()) {
        reply->abort();
        reply->deleteLater();
        throw BrowserError(QStringLiteral("Trình duyệt không trả lời."));
    }
    const QByteArray data = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError net_error = reply->error();
    reply->deleteLater();
    QJsonParseError parse_error{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parse_error);
    const QJsonValue value = doc.isObject() ? doc.object().value(QStringLiteral("value")) : QJsonValue();
    if (status == 0 && net_error != QNetworkReply::NoError) throw BrowserError(BROKEN + QStringLiteral("."));
    if (status < 200 || status >= 300) {
        // The driver's error code only: its message may quote the page.
        const QString code = value.toObject().value(QStringLiteral("error")).toString();
        throw BrowserError(BROKEN + (code.isEmpty() ? QString() : QStringLiteral(": ") + code) + QStringLiteral("."));
    }
    return value;
}

void Session::navigate(const QString& url) {
    command("POST", session_path() + QStringLiteral("/url"), QJsonObject{{QStringLiteral("url"), url}},
            START_TIMEOUT_MS);
}

QStringList Session::find_elements(const QString& css) {
    const QJsonValue found =
        command("POST", session_path() + QStringLiteral("/elements"),
                QJsonObject{{QStringLiteral("using"), QStringLiteral("css selector")}, {QStringLiteral("value"), css}},
                COMMAND_TIMEOUT_MS);
    QStringList out;
    for (const QJsonValue& v : found.toArray()) {
        const QString ref = element_of(v);
        if (!ref.isEmpty()) out << ref;
    }
    return out;
}

QJsonValue Session::execute(const QString& script, const QJsonArray& args) {
    return command("POST", session_path() + QStringLiteral("/execute/sync"),
                   QJsonObject{{QStringLiteral("script"), script}, {QStringLiteral("args"), args}}, COMMAND_TIMEOUT_MS);
}

QJsonValue Session::element_arg(const QString& element) { return QJsonObject{{QLatin1String(ELEMENT_KEY), element}}; }

QString Session::element_of(const QJsonValue& value) {
    return value.toObject().value(QLatin1String(ELEMENT_KEY)).toString();
}

void Session::clear(const QString& element) {
    command("POST", session_path() + QStringLiteral("/element/") + element + QStringLiteral("/clear"), QJsonObject(),
            COMMAND_TIMEOUT_MS);
}

void Session::send_keys(const QString& element, const QString& text) {
    command("POST", session_path() + QStringLiteral("/element/") + element + QStringLiteral("/value"),
            QJsonObject{{QStringLiteral("text"), text}}, COMMAND_TIMEOUT_MS);
}

}  // namespace webdriver
