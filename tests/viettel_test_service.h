#pragma once
// The e-invoice service for the publication tests: Qt HTTP Server on
// 127.0.0.1 and a free port, in the test's own thread (the client's local
// event loop serves it while the client waits). It records every request
// and answers the login and the create-invoice call with the replies set for
// them, 404 otherwise; a reply may also drop the connection unanswered.
// Like the service, it refuses (HTTP 400 and its "code" and "message") an
// invoice the format does not take: a line's tax percentage other than -2
// (not taxed), -1 (not declared), 0, 5, 8 or 10, or tax beside -2 or -1; tax
// breakdowns that are not one group per percentage of the lines with their
// sums; totals that are not the lines'.
//
// Header-only so that the logic tests and the screen tests both use it.

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QTcpSocket>
#include <QUrl>

#include <cmath>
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

// What the service finds wrong with a create-invoice document; empty when
// it takes it.
inline QString invoice_fault(const QByteArray& body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject()) return QStringLiteral("the document is no JSON object");
    const QJsonObject invoice = doc.object();
    const auto near = [](double a, double b) { return std::abs(a - b) < 0.0001; };
    QMap<double, std::pair<double, double>> groups;  // percentage -> (taxable, tax)
    double before = 0, tax = 0, after = 0;
    for (const QJsonValue& value : invoice.value(QStringLiteral("itemInfo")).toArray()) {
        const QJsonObject item = value.toObject();
        const double percentage = item.value(QStringLiteral("taxPercentage")).toDouble(99);
        const double item_tax = item.value(QStringLiteral("taxAmount")).toDouble();
        if (percentage != -2 && percentage != -1 && percentage != 0 && percentage != 5 && percentage != 8 &&
            percentage != 10)
            return QStringLiteral("taxPercentage %1 is no rate").arg(percentage);
        if (percentage < 0 && item_tax != 0) return QStringLiteral("tax on a line of taxPercentage %1").arg(percentage);
        auto& group = groups[percentage];
        group.first += item.value(QStringLiteral("itemTotalAmountWithoutTax")).toDouble();
        group.second += item_tax;
        before += item.value(QStringLiteral("itemTotalAmountWithoutTax")).toDouble();
        tax += item_tax;
        after += item.value(QStringLiteral("itemTotalAmountWithTax")).toDouble();
    }
    const QJsonArray breakdowns = invoice.value(QStringLiteral("taxBreakdowns")).toArray();
    if (breakdowns.size() != groups.size()) return QStringLiteral("not one tax breakdown per taxPercentage");
    for (const QJsonValue& value : breakdowns) {
        const QJsonObject group = value.toObject();
        const double percentage = group.value(QStringLiteral("taxPercentage")).toDouble(99);
        if (!groups.contains(percentage)) return QStringLiteral("a tax breakdown of no line: %1").arg(percentage);
        if (!near(group.value(QStringLiteral("taxableAmount")).toDouble(), groups[percentage].first) ||
            !near(group.value(QStringLiteral("taxAmount")).toDouble(), groups[percentage].second))
            return QStringLiteral("the tax breakdown of %1 is not its lines' sums").arg(percentage);
    }
    const QJsonObject summary = invoice.value(QStringLiteral("summarizeInfo")).toObject();
    if (!near(summary.value(QStringLiteral("totalAmountWithoutTax")).toDouble(), before) ||
        !near(summary.value(QStringLiteral("totalTaxAmount")).toDouble(), tax) ||
        !near(summary.value(QStringLiteral("totalAmountWithTax")).toDouble(), after))
        return QStringLiteral("the totals are not the lines' sums");
    return {};
}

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
        if (seen.path.contains("/createInvoice/")) {
            reply = create;
            if (const QString fault = invoice_fault(seen.body); !fault.isEmpty())
                reply =
                    json(QJsonDocument(QJsonObject{{QStringLiteral("code"), 400}, {QStringLiteral("message"), fault}})
                             .toJson(QJsonDocument::Compact),
                         400);
        }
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
