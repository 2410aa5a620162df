// Blocking HTTP calls through Qt Network.
#include "core/http_request.h"

#include "core/service_address.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslSocket>
#include <QStringDecoder>

namespace http_request {

struct Session::Impl {
    QNetworkAccessManager manager;
};

Session::Session() : impl(std::make_unique<Impl>()) {}
Session::~Session() = default;

namespace {

// Whether a failure of the client happened before the request could leave
// this machine.
bool before_sending(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::SslHandshakeFailedError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProtocolUnknownError:
        case QNetworkReply::UnknownProxyError:
            return true;
        default:
            return false;
    }
}

}  // namespace

QString Response::text() const {
    static const QRegularExpression charset_re(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = charset_re.match(content_type);
    if (m.hasMatch()) {
        QStringDecoder declared(m.captured(1).toLatin1().constData());
        if (declared.isValid()) return declared.decode(body);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    return utf8.decode(body);
}

Response send(Session& session, const Request& request) {
    Response out;
    if (!service_address::allowed(request.url)) {
        out.failure = Response::Failure::not_allowed;
        out.error = QStringLiteral("địa chỉ phải dùng https (http chỉ dùng được cho chính máy này)");
        return out;
    }
    QNetworkRequest r(request.url);
    for (const auto& [name, value] : request.headers) {
        r.setRawHeader(name, value);
        if (name.compare("Cookie", Qt::CaseInsensitive) == 0)
            r.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    }
    r.setTransferTimeout(request.timeout_ms);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, request.follow_redirects
                                                                 ? QNetworkRequest::UserVerifiedRedirectPolicy
                                                                 : QNetworkRequest::ManualRedirectPolicy);

    QNetworkAccessManager& manager = session.impl->manager;
    std::unique_ptr<QNetworkReply> reply(request.method == "GET" ? manager.get(r)
                                         : request.method == "POST"
                                             ? manager.post(r, request.body)
                                             : manager.sendCustomRequest(r, request.method, request.body));
    QNetworkReply* reply_ptr = reply.get();
    QObject::connect(reply_ptr, &QNetworkReply::redirected, reply_ptr, [reply_ptr](const QUrl& to) {
        if (service_address::allowed(to))
            emit reply_ptr->redirectAllowed();
        else
            reply_ptr->abort();
    });
    bool too_long = false;
    if (request.max_body_bytes > 0)
        QObject::connect(reply_ptr, &QNetworkReply::downloadProgress, reply_ptr,
                         [reply_ptr, &too_long, limit = request.max_body_bytes](qint64 received, qint64) {
                             if (received <= limit || too_long) return;
                             too_long = true;
                             reply_ptr->abort();
                         });
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply_ptr, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    // The thread's event loops were told to end (its owner is closing).
    if (!reply->isFinished()) {
        out.failure = Response::Failure::no_answer;
        out.error = QStringLiteral("yêu cầu đã dừng");
        return out;
    }
    if (too_long || (request.max_body_bytes > 0 && reply->bytesAvailable() > request.max_body_bytes)) {
        out.failure = Response::Failure::no_answer;
        out.error = QStringLiteral("câu trả lời dài quá %1 byte").arg(request.max_body_bytes);
        return out;
    }
    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Errors below 200 are the network's and the proxy's; above, the server
    // answered with a status, unless no status came at all (a reply that
    // was no HTTP).
    if (error != QNetworkReply::NoError && (error < QNetworkReply::ContentAccessDenied || !status.isValid())) {
        out.failure = before_sending(error) ? Response::Failure::not_sent : Response::Failure::no_answer;
        out.error = reply->errorString();
        return out;
    }
    out.status = status.toInt();
    out.content_type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    out.body = reply->readAll();
    return out;
}

Response send(const Request& request) {
    Session session;
    return send(session, request);
}

bool tls_available() { return QSslSocket::supportsSsl(); }

}  // namespace http_request
