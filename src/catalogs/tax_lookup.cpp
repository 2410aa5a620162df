#include "catalogs/tax_lookup.h"

#include "catalogs/partners.h"
#include "core/app_branding.h"
#include "core/http_request.h"
#include "core/json_keys.h"
#include "core/outside_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <stdexcept>

namespace tax_lookup {
namespace {

const QString FORMAT_MESSAGE = QStringLiteral(
    "Mã số thuế gồm 10 số (hoặc 13 số cho đơn vị phụ thuộc, 12 số định danh cá nhân cho cá nhân và hộ kinh doanh). Vui "
    "lòng kiểm tra lại.");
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
    // An answer nested deeper than the service's, or naming a key twice (an
    // "id" given again with an escape, the last of which a reader keeps),
    // says nothing sure.
    if (json_keys::excess(text.toUtf8())) throw LookupError_(INVALID_MESSAGE);
    QJsonParseError error{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QStringLiteral("[%1\n]").arg(text).toUtf8(), &error);  // the wrapper admits scalars
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        throw std::runtime_error("the answer is not JSON");
    return doc.array().at(0);
}

namespace {

// A member that is text; the empty text for a missing member or null. Any
// other kind of value (a number, a list) is no answer.
QString member_text(const QJsonObject& object, const char* key) {
    const QJsonValue v = object.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return QString();
    if (!v.isString()) throw LookupError_(INVALID_MESSAGE);
    return v.toString();
}

}  // namespace

QString normalize_tax_code(const QString& mst) {
    QString out;
    out.reserve(mst.size());
    for (const QChar c : mst)
        if (!c.isSpace()) out += c;
    return out;
}

bool is_valid_format(const QString& mst) { return partners::tax_code_form_ok(normalize_tax_code(mst)); }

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
    // A code as compared: without blanks and without the "-" before the
    // unit's three digits.
    const auto plain = [](const QString& code) { return normalize_tax_code(code).remove(QLatin1Char('-')); };
    const QString given = info.tax_code.trimmed();
    // The answer names the code asked: an answer naming none may be about
    // any company.
    if (given.isEmpty())
        throw LookupError_(QStringLiteral("Dịch vụ tra cứu trả lời không kèm mã số thuế (mã đã hỏi: %1): kết quả "
                                          "không được dùng. Bạn có thể nhập tay.")
                               .arg(asked));
    if (!is_valid_format(given) || plain(given) != plain(asked))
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
