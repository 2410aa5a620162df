#pragma once
// A small HTTP server for the tax-code lookup tests, on 127.0.0.1 and a free
// port, living in the test's own thread: the lookup's local event loop
// serves it while the lookup waits. It records every request (method, path,
// headers, body) and answers each path with the reply set for it, 404 otherwise;
// a silent reply accepts the connection and never answers, a trickling one
// sends its body a byte at a time on a timer of the server's.
//
// Header-only so that the logic tests and the screen tests can both use it.

#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QMap>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <stdexcept>
#include <vector>

namespace tax_lookup_test {

// The network classes need an application object and its event loop: made
// once, on the first suite that asks, and kept until the process ends.
inline void ensure_application() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "palvero_core_tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

struct Request {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;                       // as far as Content-Length says
};

struct Reply {
    int status = 200;
    QByteArray content_type = "application/json";
    QByteArray body;
    QByteArray location;  // a Location header, for redirects
    bool silent = false;  // accept and never answer
    int trickle_ms = 0;   // send the body one byte at a time, one every so many ms
};

// The service's answer for a business found.
inline Reply found(const QString& id, const QString& name, const QString& address, const QString& status = QString()) {
    Reply r;
    r.body =
        QStringLiteral(R"({"code":"00","desc":"Success","data":{"id":"%1","name":"%2","address":"%3","status":"%4"}})")
            .arg(id, name, address, status)
            .toUtf8();
    return r;
}
inline Reply json(const QByteArray& body) {
    Reply r;
    r.body = body;
    return r;
}
inline Reply not_found() { return json(R"({"code":"52","desc":"Không tìm thấy","data":null})"); }
inline Reply html_page() {
    Reply r;
    r.content_type = "text/html; charset=utf-8";
    r.body = "<html><body>Bảo trì</body></html>";
    return r;
}
inline Reply status(int code) {
    Reply r;
    r.status = code;
    r.body = R"({"error":"x"})";
    return r;
}
inline Reply no_answer() {
    Reply r;
    r.silent = true;
    return r;
}

class Server {
public:
    Server() {
        if (!server_.listen(QHostAddress::LocalHost, 0)) throw std::runtime_error("lookup test server: cannot listen");
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
        });
    }

    quint16 port() const { return server_.serverPort(); }
    // The address template of the lookup pointed at this server.
    QString url_template() const { return QStringLiteral("http://127.0.0.1:%1/v2/business/{mst}").arg(port()); }
    void answer(const QByteArray& path, Reply reply) { replies_[path] = std::move(reply); }

    std::vector<Request> requests;

private:
    void serve(QTcpSocket* socket) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            // A body is waited for until its whole length has come.
            static const QByteArray length_name = "\ncontent-length:";
            const qsizetype at = buffer->left(end).toLower().indexOf(length_name);
            const qsizetype length =
                at < 0 ? 0 : buffer->mid(at + length_name.size(), 20).split('\r').value(0).trimmed().toLongLong();
            if (buffer->size() < end + 4 + length) return;
            Request request;
            request.body = buffer->mid(end + 4, length);
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
            }
            buffer->clear();
            requests.push_back(request);
            Reply reply;
            reply.status = 404;
            reply.body = R"({"error":"not found"})";
            if (replies_.contains(request.path)) reply = replies_.value(request.path);
            if (reply.silent) return;
            QByteArray out =
                "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\nContent-Type: " + reply.content_type +
                "\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n";
            if (!reply.location.isEmpty()) out += "Location: " + reply.location + "\r\n";
            if (reply.trickle_ms > 0) {
                socket->write(out + "\r\n");
                auto* timer = new QTimer(socket);
                QObject::connect(timer, &QTimer::timeout, socket,
                                 [socket, timer, body = reply.body, sent = qsizetype(0)]() mutable {
                                     socket->write(body.mid(sent++, 1));
                                     if (sent < body.size()) return;
                                     timer->stop();
                                     socket->disconnectFromHost();
                                 });
                timer->start(reply.trickle_ms);
                return;
            }
            socket->write(out + "\r\n" + reply.body);
            socket->disconnectFromHost();
        });
    }

    QTcpServer server_;
    QMap<QByteArray, Reply> replies_;
};

// A port on 127.0.0.1 where nothing listens (a connection is refused).
inline quint16 closed_port() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

}  // namespace tax_lookup_test
