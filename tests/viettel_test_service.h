#pragma once
// The e-invoice service for the publication tests: Qt HTTP Server on
// 127.0.0.1 and a free port, in the test's own thread (the client's local
// event loop serves it while the client waits). It records every request
// and answers the login and the create-invoice call with the replies set for
// them, 404 otherwise; a reply may also drop the connection unanswered.
//
// Header-only so that the logic tests and the screen tests both use it.

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QString>
#include <QTcpSocket>
#include <QUrl>

#include <stdexcept>
#include <vector>

namespace viettel_test {

struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray content_type = "application/json";
    bool drop = false;  // close the connection without an answer
};

inline Reply json(const QByteArray& body, int status = 200) { return Reply{status, body}; }
inline Reply dropped() {
    Reply r;
    r.drop = true;
    return r;
}

struct Seen {
    QByteArray method;
    QByteArray path;  // as sent, percent-encoding kept
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The value of a header (name in any case); empty when absent.
    QByteArray header(const QByteArray& name) const {
        for (const auto& [key, value] : headers)
            if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
        return {};
    }
};

class Service : public QAbstractHttpServer {
public:
    Service() {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "palvero_tests";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);  // lives until the process ends
        }
        port = listen(QHostAddress::LocalHost, 0);
        if (port == 0) throw std::runtime_error("e-invoice test service: cannot listen");
    }

    QString base_url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

    quint16 port = 0;
    Reply login = json(R"({"access_token":"tok-123"})");
    Reply create = json(
        R"({"code":200,"result":{"invoiceNo":"K24TJS00000012","transactionID":"TX-1","reservationCode":"RC-9","codeOfTax":"M1-24"}})");
    std::vector<Seen> requests;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        Seen seen;
        seen.method = request.method() == QHttpServerRequest::Method::Post ? "POST" : "OTHER";
        seen.path = request.url().path(QUrl::FullyEncoded).toUtf8();
        seen.headers = request.headers();
        seen.body = request.body();
        requests.push_back(seen);

        Reply reply{404, "{}"};
        if (seen.path.endsWith("/auth/login")) reply = login;
        if (seen.path.contains("/createInvoice/")) reply = create;
        if (reply.drop) {
            socket->abort();
            return true;
        }
        QHttpServerResponder responder = makeResponder(request, socket);
        responder.write(reply.body, reply.content_type, static_cast<QHttpServerResponder::StatusCode>(reply.status));
        return true;
    }
    void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}
};

}  // namespace viettel_test
