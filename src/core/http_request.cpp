// Blocking HTTP calls through Qt Network.
#include "core/http_request.h"

#include "core/numtext.h"
#include "core/service_address.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslSocket>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>

namespace http_request {

// Each call runs in one pass: the address is checked, the request is started on the session's
// QNetworkAccessManager, and a local event loop spins until the reply finishes or is aborted. The
// handlers for redirects, progress and the deadline cut a call short by setting a flag and
// aborting the reply, which ends the loop. The flags are then read in a fixed order, before the
// reply's own error, to turn the outcome into one Response. The manager is kept behind this type
// so that connections and cookies last as long as the Session.
struct Session::Impl {
    QNetworkAccessManager manager;
};

Session::Session() : impl(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that type.
Session::~Session() = default;

namespace {

const QString NOT_ALLOWED_TEXT = QStringLiteral("địa chỉ phải dùng https (http chỉ dùng được cho chính máy này)");

// Whether a failure of the client happened before the request could leave
// this machine.
bool before_sending(QNetworkReply::NetworkError error) {
    // An error not listed counts as perhaps sent: a connection closed by the server midway gives
    // no_answer, since the server may already have acted on the request.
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
    // For example, text/html; charset="windows-1252" captures windows-1252 without the quotes. A
    // name the decoder does not know leaves it invalid, and the body is then read as UTF-8.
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
        out.error = NOT_ALLOWED_TEXT;
        return out;
    }
    QNetworkRequest r(request.url);
    for (const auto& [name, value] : request.headers) {
        r.setRawHeader(name, value);
        if (name.compare("Cookie", Qt::CaseInsensitive) == 0)
            r.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    }
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, request.follow_redirects
                                                                 ? QNetworkRequest::UserVerifiedRedirectPolicy
                                                                 : QNetworkRequest::ManualRedirectPolicy);

    // A manager belongs to the thread that created it, so a Session must be used on that same
    // thread.
    QNetworkAccessManager& manager = session.impl->manager;
    // The method is compared exactly, and a GET drops request.body.
    std::unique_ptr<QNetworkReply> reply(request.method == "GET" ? manager.get(r)
                                         : request.method == "POST"
                                             ? manager.post(r, request.body)
                                             : manager.sendCustomRequest(r, request.method, request.body));
    QNetworkReply* reply_ptr = reply.get();
    bool redirect_refused = false;
    // Under UserVerifiedRedirectPolicy Qt waits at each redirect until redirectAllowed is emitted,
    // so every hop passes the same address check as the first URL.
    QObject::connect(reply_ptr, &QNetworkReply::redirected, reply_ptr, [reply_ptr, &redirect_refused](const QUrl& to) {
        if (service_address::allowed(to)) {
            emit reply_ptr->redirectAllowed();
            return;
        }
        redirect_refused = true;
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
    // The deadline bounds the whole call, however the server spaces its
    // bytes.
    bool timed_out = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply_ptr, [reply_ptr, &timed_out] {
        timed_out = true;
        reply_ptr->abort();
    });
    // A reply already finished would not emit finished again for this loop, which would then wait
    // until the deadline.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply_ptr, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A zero or negative timeout_ms expires as soon as the loop runs; it does not mean waiting
        // without limit.
        deadline.start(std::max(request.timeout_ms, 0));
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        deadline.stop();
    }

    // The thread's event loops were told to end (its owner is closing).
    if (!reply->isFinished()) {
        out.failure = Response::Failure::no_answer;
        out.error = QStringLiteral("yêu cầu đã dừng");
        return out;
    }
    // The flags come before reply->error(), because an aborted reply reports a plain cancellation
    // that would hide the real reason.
    if (timed_out) {
        out.failure = Response::Failure::no_answer;
        out.error =
            QStringLiteral("không có câu trả lời đầy đủ trong %1 giây").arg(numtext::g(request.timeout_ms / 1000.0));
        return out;
    }
    if (redirect_refused) {
        out.failure = Response::Failure::not_allowed;
        out.error = QStringLiteral("máy chủ chuyển yêu cầu sang địa chỉ khác không được phép: ") + NOT_ALLOWED_TEXT;
        return out;
    }
    // The size is checked again on the finished reply, for a body that no progress signal reported
    // as too long. A body of exactly max_body_bytes passes.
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

// Nothing carries over to the next call, so calls that rely on a login cookie need a shared
// Session.
Response send(const Request& request) {
    Session session;
    return send(session, request);
}

bool tls_available() { return QSslSocket::supportsSsl(); }

}  // namespace http_request
