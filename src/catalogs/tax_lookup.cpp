#include "catalogs/tax_lookup.h"

#include "core/app_branding.h"
#include "core/http_request.h"
#include "core/outside_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>
#include <stdexcept>

namespace tax_lookup {
namespace {

const QString FORMAT_MESSAGE =
    QStringLiteral("Mã số thuế gồm 10 số (hoặc 13 số cho đơn vị phụ thuộc). Vui lòng kiểm tra lại.");
const QString FETCH_MESSAGE =
    QStringLiteral("Không tra cứu được (máy chưa có mạng hoặc dịch vụ tra cứu đang bận). Bạn có thể nhập tay.");
const QString INVALID_MESSAGE = QStringLiteral("Dịch vụ tra cứu trả về dữ liệu không hợp lệ.");
const QString NOT_FOUND_MESSAGE = QStringLiteral(
    "Không tìm thấy mã số thuế này trong dữ liệu của Tổng cục Thuế. Hãy kiểm tra lại mã số thuế hoặc nhập tay.");

// Words of a status that says the business no longer trades, lower case.
const QStringList INACTIVE_KEYWORDS = {
    QStringLiteral("ngừng"),    QStringLiteral("ngung"),    QStringLiteral("bỏ trốn"),
    QStringLiteral("giải thể"), QStringLiteral("đóng mst"), QStringLiteral("không hoạt động"),
};

// Any JSON value, a bare string, number or null included.
}  // namespace

QJsonValue _parse_body(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QStringLiteral("[%1\n]").arg(text).toUtf8(), &error);  // the wrapper admits scalars
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        throw std::runtime_error("the answer is not JSON");
    return doc.array().at(0);
}

namespace {

// A member as text: strings as they are, numbers in decimal, nothing for a
// missing member, null, false, zero or the empty string.
QString member_text(const QJsonObject& object, const char* key) {
    const QJsonValue v = object.value(QLatin1String(key));
    switch (v.type()) {
        case QJsonValue::String:
            return v.toString();
        case QJsonValue::Double: {
            const double d = v.toDouble();
            if (d == 0) return QString();
            if (std::floor(d) == d && std::fabs(d) < 9007199254740992.0) return QString::number(qint64(d));
            return QString::number(d, 'g', 17);
        }
        case QJsonValue::Bool:
            return v.toBool() ? QStringLiteral("true") : QString();
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
        default:
            return QString();
    }
}

}  // namespace

QString normalize_tax_code(const QString& mst) {
    QString out;
    out.reserve(mst.size());
    for (const QChar c : mst)
        if (!c.isSpace()) out += c;
    return out;
}

bool is_valid_format(const QString& mst) {
    static const QRegularExpression MST_RE(QStringLiteral("^\\d{10}(-?\\d{3})?$"));
    // \d would also take other scripts' digits: only 0-9 are allowed.
    const QString normalized = normalize_tax_code(mst);
    for (const QChar c : normalized)
        if (c.unicode() > 0x7f) return false;
    return MST_RE.match(normalized).hasMatch();
}

QJsonValue http_get_json(const QString& url, int timeout_ms) {
    http_request::Request request;
    request.url = QUrl(url, QUrl::StrictMode);
    request.headers = {
        {"User-Agent",
         (app_branding::APP_NAME + QLatin1Char('/') + app_branding::APP_VERSION + QStringLiteral(" (Linux)")).toUtf8()},
        {"Accept", "application/json"}};
    request.timeout_ms = timeout_ms;
    request.follow_redirects = true;
    request.max_body_bytes = MAX_ANSWER_BYTES;
    const http_request::Response answer = http_request::send(request);
    if (!answer.answered() || (answer.status >= 400 && answer.status <= 599))
        throw std::runtime_error("lookup failed: " + answer.error.toStdString());
    return _parse_body(answer.text());
}

TaxCodeInfo parse_response(const QJsonValue& data) {
    if (!data.isObject()) throw LookupError_(INVALID_MESSAGE);
    const QJsonObject answer = data.toObject();
    const QJsonValue code = answer.value(QLatin1String("code"));
    const QJsonValue record = answer.value(QLatin1String("data"));
    if (!code.isString() || code.toString() != QLatin1String("00") || !record.isObject())
        throw LookupError_(NOT_FOUND_MESSAGE);
    const QJsonObject business = record.toObject();
    TaxCodeInfo info;
    info.tax_code = member_text(business, "id");
    // The server's texts composed and on one line, without control or
    // format characters; one longer than a form takes is no answer.
    info.name = outside_text::cleaned(member_text(business, "name"));
    info.address = outside_text::cleaned(member_text(business, "address"));
    info.status = outside_text::cleaned(member_text(business, "status"));
    if (info.tax_code.size() > outside_text::MAX_CODE || info.name.size() > outside_text::MAX_TEXT ||
        info.address.size() > outside_text::MAX_TEXT || info.status.size() > outside_text::MAX_TEXT)
        throw LookupError_(INVALID_MESSAGE);
    const QString lowered = info.status.toLower();
    for (const QString& keyword : INACTIVE_KEYWORDS)
        if (lowered.contains(keyword)) info.active = false;
    return info;
}

TaxCodeInfo _answer_for(const QString& asked, const QJsonValue& data) {
    TaxCodeInfo info = parse_response(data);
    // The digits of a code, leading zeros left out (a number loses them).
    const auto digits = [](const QString& code) {
        QString out;
        for (const QChar c : code)
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out += c;
        while (out.startsWith(QLatin1Char('0'))) out.remove(0, 1);
        return out;
    };
    const QString given = info.tax_code.trimmed();
    if (!given.isEmpty() && digits(given) != digits(asked))
        throw LookupError_(QStringLiteral("Dịch vụ tra cứu trả lời về mã số thuế khác (%1) với mã đã hỏi (%2): kết quả "
                                          "không được dùng. Bạn có thể nhập tay.")
                               .arg(outside_text::quoted(outside_text::cleaned(given)), asked));
    info.tax_code = asked;
    return info;
}

TaxCodeInfo lookup(const QString& mst, const Options& options) {
    const QString normalized = normalize_tax_code(mst);
    if (!is_valid_format(normalized)) throw LookupError_(FORMAT_MESSAGE);
    QString url = options.url_template;
    url.replace(QLatin1String("{mst}"), normalized);
    QJsonValue answer;
    try {
        answer = options.fetch ? options.fetch(url, options.timeout_ms) : http_get_json(url, options.timeout_ms);
    } catch (const LookupError_&) {
        throw;
    } catch (const std::exception&) {
        throw LookupError_(FETCH_MESSAGE);  // the cause stays out of the message
    }
    return _answer_for(normalized, answer);
}

}  // namespace tax_lookup
