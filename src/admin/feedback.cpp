/*
 * Sends a form of named fields to a web service by HTTP POST and turns whatever comes back into
 * one outcome: delivered, or not delivered with a reason. post_feedback encodes the form through
 * form_body, bounds the wait and the size of the answer, then lets the JSON member "ok" decide.
 * Two helpers give the e-mail address and the service's URL; nothing is kept between calls.
 */
#include "admin/feedback.h"

#include "core/app_branding.h"
#include "core/http_request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUrl>

namespace feedback {

namespace {

// JSON's usual truth: true, a number not 0, a text, list or object not empty.
bool truthy(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::Bool:
            return v.toBool();
        case QJsonValue::Double:
            return v.toDouble() != 0;
        case QJsonValue::String:
            return !v.toString().isEmpty();
        case QJsonValue::Array:
            return !v.toArray().isEmpty();
        case QJsonValue::Object:
            return !v.toObject().isEmpty();
        default:
            return false;
    }
}

// The answers read are small: anything longer is not the service's.
constexpr qint64 MAX_ANSWER_BYTES = 64 * 1024;

}  // namespace

QString feedback_email(db::Connection& conn) {
    const QString stored = db::get_setting(conn, KEY_FEEDBACK_EMAIL).value_or(QString()).trimmed();
    // A stored text without "@" counts as no address, so a blank or mistyped setting falls back to
    // the built-in one.
    return stored.contains(QLatin1Char('@')) ? stored : app_branding::FEEDBACK_EMAIL;
}

QString feedback_api_url(const QString& site) {
    QString root = site;
    while (root.endsWith(QLatin1Char('/'))) root.chop(1);
    return root + QStringLiteral("/feedback_api.php");
}

QByteArray form_body(const Form& form) {
    QByteArray body;
    for (const auto& [name, value] : form) {
        // Only a missing value is skipped; an empty text is still sent, as "name=".
        if (!value) continue;
        // Asked of the body, not of the field's position, so a skipped first field leaves no
        // leading "&".
        if (!body.isEmpty()) body += '&';
        body += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(*value);
    }
    return body;
}

PostOutcome post_feedback(const QString& url, const Form& form) {
    http_request::Request request;
    request.method = "POST";
    request.url = QUrl(url);
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}};
    request.body = form_body(form);
    request.timeout_ms = TIMEOUT_SECONDS * 1000;
    request.max_body_bytes = MAX_ANSWER_BYTES;
    const http_request::Response response = http_request::send(request);
    if (!response.answered()) return {false, response.error};
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &parse);
    if (parse.error != QJsonParseError::NoError)
        return {false, QStringLiteral("câu trả lời không phải JSON (lỗi ở ký tự %1)").arg(parse.offset)};
    if (!doc.isObject()) return {false, QStringLiteral("câu trả lời không phải đối tượng JSON")};
    const QJsonObject answer = doc.object();
    if (truthy(answer.value(QStringLiteral("ok")))) return {true, QString()};
    const QJsonValue error = answer.value(QStringLiteral("error"));
    // Undefined means the member is missing; a JSON null goes on and is shown as "null".
    if (error.isUndefined()) return {false, QStringLiteral("Không rõ lỗi")};
    // A reason that is not a text is shown as its JSON. QJsonDocument takes only an object or
    // array at the top, so the value is wrapped and the wrapping cut off again: {"e":42} loses its
    // first five characters and the closing brace, leaving 42.
    return {false, error.isString()
                       ? error.toString()
                       : QString::fromUtf8(QJsonDocument(QJsonObject{{"e", error}}).toJson(QJsonDocument::Compact))
                             .mid(5)
                             .chopped(1)};
}

}  // namespace feedback
