#pragma once
// The blocking HTTP calls of the network peers of the logic (the tax-code
// lookup, the e-invoice service).
//
// A call runs a local event loop (user input excluded) until the answer, a
// failure or the time-out, which bounds the whole call: connecting, sending
// and reading the answer to its end, however the server spaces its bytes.
// Only the addresses service_address::allowed takes are called (https, plain
// http on this machine), redirects included; certificates are verified. Qt
// Network stays inside this unit: its callers and their headers never see
// it.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>
#include <utility>
#include <vector>

namespace http_request {

// One client session: the connections and the cookies that the calls made
// through it share. Dropping it drops them.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    struct Impl;
    std::unique_ptr<Impl> impl;
};

struct Request {
    QByteArray method = "GET";  // "GET" or "POST"
    QUrl url;
    // Raw headers in order. A "Cookie" header given here is the only one
    // sent: the session's cookies are then left out.
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int timeout_ms = 30000;  // the whole call
    // Follow redirects while they lead to allowed addresses; otherwise a
    // redirect is the answer.
    bool follow_redirects = false;
    // A longer answer body fails the call (no_answer); 0 sets no bound. Each
    // caller sets the bound its answer needs; unset, an answer is at most
    // 16 MB, so that no call reads without one.
    qint64 max_body_bytes = 16LL * 1024 * 1024;
};

struct Response {
    enum class Failure {
        none,         // an answer came, whatever its status
        not_allowed,  // the address, or the one a redirect leads to, is not one the program may call;
                      // nothing was sent there
        not_sent,     // the request never reached the server (refused, no such host, TLS handshake)
        no_answer,    // sent, or perhaps sent, without a whole answer (time-out, connection lost)
    };
    Failure failure = Failure::none;
    QString error;  // the client's description of the failure
    int status = 0;
    QByteArray body;
    QString content_type;

    bool answered() const { return failure == Failure::none; }
    // The body decoded by the character set its type declares, UTF-8 when it
    // declares none this build can decode.
    QString text() const;
};

// Sends the request through the session and waits.
Response send(Session& session, const Request& request);
// Sends it through a session of its own.
Response send(const Request& request);

// Whether https calls can be made: the TLS library is installed.
bool tls_available();

}  // namespace http_request
