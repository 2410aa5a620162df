/*
 * Fetches the site's version file, decides whether the version it names is newer than the running
 * one, and posts the usage ping. Both requests pass through call, which turns a missing answer, an
 * error status or an unreadable body into UpdateCheckError; run_background_check catches these and
 * hands them back as plain result fields. A fetched file goes from parse_latest, which checks it
 * field by field, to compare_versions. The network part writes no setting, so a ping that was sent
 * counts for the day only once mark_pinged is called.
 */
#include "admin/update_check.h"

#include "core/app_clock.h"
#include "core/http_request.h"
#include "core/json_keys.h"
#include "core/outside_text.h"
#include "core/service_address.h"
#include "core/session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>
#include <cmath>

#include <algorithm>

namespace update_check {

namespace {

// Strips every slash at the end, so that a path appended later starts with exactly one; a text
// made of slashes alone becomes empty.
QString without_trailing_slash(QString address) {
    while (address.endsWith(QLatin1Char('/'))) address.chop(1);
    return address;
}

// The text form of a member: a string as it is, any other value as JSON
// writes it; a missing member gives the empty text.
QString text_form(const QJsonValue& value) {
    // Lets a field of the version file have any JSON type without failing the check: a date given
    // as the number 20240105 becomes the text "20240105", and a missing one stays empty.
    switch (value.type()) {
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Undefined:
            return QString();
        case QJsonValue::Null:
            return QStringLiteral("null");
        case QJsonValue::Bool:
            return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Double: {
            const double d = value.toDouble();
            // Only a whole number within reach of an integer is made one.
            if (d > -1e15 && d < 1e15 && std::floor(d) == d) return QString::number(static_cast<qint64>(d));
            return QString::number(d, 'g', QLocale::FloatingPointShortest);
        }
        case QJsonValue::Array:
            return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object:
            return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return QString();
}

// Sends one request and returns its answer as JSON. A status outside 400 to 599 is not judged
// here: a 204 with no body goes on to _parse_body and fails there as an empty answer.
QJsonValue call(const QByteArray& method, const QString& url, const Headers& headers, const QByteArray& body) {
    http_request::Request request;
    request.method = method;
    request.url = QUrl(url);
    request.headers = headers;
    request.body = body;
    request.timeout_ms = TIMEOUT_SECONDS * 1000;
    request.follow_redirects = true;
    request.max_body_bytes = MAX_ANSWER_BYTES;
    const http_request::Response response = http_request::send(request);
    if (!response.answered()) throw UpdateCheckError(response.error);
    if (response.status >= 400 && response.status <= 599)
        throw UpdateCheckError(QStringLiteral("máy chủ trả lời lỗi HTTP %1").arg(response.status));
    return _parse_body(response.body);
}

}  // namespace

// The depth and key check reads the raw body, before the list is put around it, so that the added
// brackets do not count as a level.
QJsonValue _parse_body(const QByteArray& body) {
    // Nested deeper than the maker's file, or naming a key twice: not read.
    if (const std::optional<QString> excess = json_keys::excess(body))
        throw UpdateCheckError(QStringLiteral("câu trả lời không đọc được chắc chắn (%1)").arg(*excess));
    QJsonParseError parse;
    // A bare value (a number, a string) is JSON too: it is read inside a list.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + body + QByteArray("]"), &parse);
    // The size test belongs to the added list: an empty body makes a list of no values and "1,2"
    // one of two, both valid JSON that must still be refused. The reported position is one less
    // than the parser's because of the added bracket, and is kept from going below 0.
    if (parse.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        throw UpdateCheckError(
            body.trimmed().isEmpty()
                ? QStringLiteral("câu trả lời rỗng, không phải JSON")
                : QStringLiteral("câu trả lời không phải JSON (lỗi ở ký tự %1)").arg(std::max(0, parse.offset - 1)));
    return doc.array().at(0);
}

namespace {

// A digit group as its digits without leading zeros; "0" for any other.
QString group_value(const QString& group) {
    // Groups stay text so that their length has no limit. An empty group, as in "1..2", counts as
    // "0".
    if (group.isEmpty()) return QStringLiteral("0");
    for (const QChar c : group)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return QStringLiteral("0");
    // Stops before the last digit, so "007" gives "7" and "000" still gives "0".
    qsizetype first = 0;
    while (first < group.size() - 1 && group[first] == QLatin1Char('0')) ++first;
    return group.mid(first);
}

}  // namespace

// ---------------------------------------------------------------- the site

QString site(db::Connection& conn) {
    // Trimming and dropping the slashes come before the tests: a root address stored with a slash
    // at its end then has an empty path and is accepted, while one ending in "/shop" keeps a path
    // and gives way to the default.
    const QString stored = without_trailing_slash(db::get_setting(conn, KEY_SITE).value_or(QString()).trimmed());
    const QUrl url(stored);
    if (stored.isEmpty() || !service_address::allowed(url) || !url.path().isEmpty()) return app_branding::WEBSITE;
    return stored;
}

QString update_url(const QString& site) {
    return without_trailing_slash(site) + QStringLiteral("/palvero-version.json");
}
QString ping_url(const QString& site) { return without_trailing_slash(site) + QStringLiteral("/ping_api.php"); }
QString download_fallback(const QString& site) { return without_trailing_slash(site) + QLatin1Char('/'); }

// ---------------------------------------------------------------- network and versions

Headers _headers(const Headers& extra) {
    // A replaced header keeps its place and the spelling of the name already there; names are
    // compared without regard to case, as in HTTP. The search also covers entries added from
    // `extra`, so a name given there twice ends as one entry with the later value.
    Headers headers{{"User-Agent", ("PALVERO/" + app_branding::APP_VERSION + QStringLiteral(" (Windows)")).toUtf8()},
                    {"Accept", "application/json"}};
    for (const auto& [name, value] : extra) {
        bool replaced = false;
        for (auto& [fixed, fixed_value] : headers)
            if (fixed.compare(name, Qt::CaseInsensitive) == 0) {
                fixed_value = value;
                replaced = true;
            }
        if (!replaced) headers.emplace_back(name, value);
    }
    return headers;
}

// The no-cache header asks caches on the way not to serve a stored copy unchecked, which could
// hide a newly published version.
QJsonValue http_get_json(const QString& url) { return call("GET", url, _headers({{"Cache-Control", "no-cache"}}), {}); }

QJsonValue http_post_json(const QString& url, const QByteArray& json_body) {
    Headers headers = _headers();
    headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    return call("POST", url, headers, json_body);
}

// The split keeps empty groups, so the result has at least one entry: an empty text gives a single
// "0".
std::vector<QString> _parts(const QString& v) {
    std::vector<QString> parts;
    for (const QString& group : v.split(QLatin1Char('.'))) parts.push_back(group_value(group));
    return parts;
}

// Compares group by group as numbers, the shorter version filled up with "0": "1.10" against "1.9"
// gives 10 - 9 = 1, and "1.2" equals "1.2.0". Eighteen digits is the limit for the subtraction
// because such values and their difference fit in a qint64.
qint64 compare_versions(const QString& a, const QString& b) {
    const std::vector<QString> x = _parts(a);
    const std::vector<QString> y = _parts(b);
    const QString zero = QStringLiteral("0");
    for (size_t i = 0; i < std::max(x.size(), y.size()); ++i) {
        const QString& p = i < x.size() ? x[i] : zero;
        const QString& q = i < y.size() ? y[i] : zero;
        if (p == q) continue;
        // Groups of up to 18 digits give their difference; longer ones
        // compare by length, then digit by digit.
        if (p.size() <= 18 && q.size() <= 18) return p.toLongLong() - q.toLongLong();
        // With leading zeros gone, the longer group is the larger number; at equal length the text
        // order of the digits is their numeric order.
        if (p.size() != q.size()) return p.size() > q.size() ? 1 : -1;
        return p > q ? 1 : -1;
    }
    return 0;
}

// The host is escaped so that its dots match only dots, and the slash after it keeps out a longer
// host that merely begins the same way. The match is case-sensitive and leaves no room for a port,
// so a link with either difference gets the fallback.
QString safe_download_link(const QJsonValue& link, const QString& site) {
    const QString host = QUrl(site).host();
    if (link.isString() && !host.isEmpty()) {
        const QRegularExpression allowed(QStringLiteral("^https://(www\\.)?") + QRegularExpression::escape(host) +
                                         QStringLiteral("/"));
        if (allowed.match(link.toString()).hasMatch()) return link.toString();
    }
    return download_fallback(site);
}

// Only "version" is required: a missing date or note is read as empty text and a missing link
// becomes the site's root. `current` and `has_update` are left for check_latest to fill.
VersionInfo parse_latest(const QJsonValue& data, const QString& site) {
    if (!data.isObject()) throw UpdateCheckError(INVALID_VERSION_FILE);
    const QJsonObject file = data.toObject();
    // The whole text: "$" alone would also take a line break at its end.
    static const QRegularExpression version_form(
        QRegularExpression::anchoredPattern(QStringLiteral("\\d+(\\.\\d+){1,3}")));
    VersionInfo info;
    // A missing version passes this test, reads as empty text and is refused below as an invalid
    // file; a number or null gets the message about text.
    const QJsonValue version = file.value(QStringLiteral("version"));
    if (!version.isUndefined() && !version.isString()) throw UpdateCheckError(VERSION_NOT_TEXT);
    info.version = version.toString();
    // \d matches digits of other scripts too: only ASCII ones are groups.
    bool ascii = true;
    for (const QChar c : info.version)
        if (c.unicode() > 127) ascii = false;
    if (!ascii || !version_form.match(info.version).hasMatch()) throw UpdateCheckError(INVALID_VERSION_FILE);
    // Shown to the user as the other answers' texts are: composed, on one
    // line, without control or format characters (a right-to-left override
    // would turn an address around).
    info.date = outside_text::cleaned(text_form(file.value(QStringLiteral("ngay"))));
    // Cleaned before it is cut, so that the limit counts the characters that are kept.
    const QString notes = outside_text::cleaned(text_form(file.value(QStringLiteral("ghi_chu"))));
    // 500 characters, not UTF-16 units: a character outside the BMP counts once.
    info.notes = outside_text::first_chars(notes, 500);
    info.link = safe_download_link(file.value(QStringLiteral("tai_ve")), site);
    return info;
}

VersionInfo check_latest(const QString& site, const QString& current) {
    VersionInfo info = parse_latest(http_get_json(update_url(site)), site);
    info.current = current;
    // An equal or older published version leaves the flag false.
    info.has_update = compare_versions(info.version, current) > 0;
    return info;
}

QByteArray ping_payload(const QString& install_id, const QString& version) {
    // Written by hand so that the members keep their order.
    auto text = [](const QString& s) {
        // A one-element list lets Qt do the quoting and escaping: 1.2 is written as ["1.2"], and
        // cutting the first and last byte leaves "1.2" with its quotes.
        const QByteArray quoted = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
        return quoted.mid(1, quoted.size() - 2);
    };
    return "{\"id\":" + text(install_id) + ",\"v\":" + text(version) + ",\"os\":\"win32\",\"sp\":" + text(PRODUCT_KEY) +
           "}";
}

UpdateCheckResult run_background_check(const QString& site, const QString& install_id, bool send_ping,
                                       const QString& current) {
    // The two steps have separate try blocks, so a failed ping does not stop the version check.
    // Afterwards either `info` or `error` is set, not both.
    UpdateCheckResult result;
    if (send_ping) {
        try {
            // The answer's value is ignored but must still be JSON: otherwise this throws and the
            // ping counts as not sent.
            http_post_json(ping_url(site), ping_payload(install_id, current));
            result.ping_sent = true;
        } catch (const std::exception&) {
            // A ping that fails is tried again at the next start.
        }
    }
    try {
        result.info = check_latest(site, current);
    } catch (const std::exception& e) {
        result.error = error_text(e);
    }
    return result;
}

// ---------------------------------------------------------------- settings

std::optional<QString> _get(db::Connection& conn, const QString& key, const std::optional<QString>& fallback) {
    // The fallback stands in only for an absent value; a stored empty text is returned as it is.
    const std::optional<QString> stored = db::get_setting(conn, key);
    return stored ? stored : fallback;
}

void _set(db::Connection& conn, const QString& key, const QString& value) { db::set_setting(conn, key, value); }

namespace {
// The check's own notes, kept whoever is logged in.
void set_note(db::Connection& conn, const QString& key, const QString& value) {
    // Must be a named object: it then lives to the end of the function and covers the write below.
    const session::OwnWrite own;
    _set(conn, key, value);
}
}  // namespace

// Only a stored "0" switches the check off; a missing or any other value leaves it on.
bool is_enabled(db::Connection& conn) { return _get(conn, KEY_ENABLED, QStringLiteral("1")) != QStringLiteral("0"); }

void set_enabled(db::Connection& conn, bool enabled) {
    set_note(conn, KEY_ENABLED, enabled ? QStringLiteral("1") : QStringLiteral("0"));
}

// May write: a missing or malformed id is replaced and stored, so later calls return the same one.
// Id128 writes 32 lower-case hex digits without braces or dashes, the form tested here.
QString get_install_id(db::Connection& conn) {
    static const QRegularExpression id_form(QStringLiteral("^[a-f0-9]{32}$"));
    const QString stored = _get(conn, KEY_INSTALL_ID).value_or(QString());
    if (!stored.isEmpty() && id_form.match(stored).hasMatch()) return stored;
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    set_note(conn, KEY_INSTALL_ID, id);
    return id;
}

bool ping_due(db::Connection& conn, const std::optional<QDate>& today) {
    const QString day = today.value_or(app_clock::today()).toString(Qt::ISODate);
    // Tests for a different day, not an earlier one: a missing date, or one ahead of today after
    // the clock was set back, also makes a ping due.
    return _get(conn, KEY_LAST_PING) != day;
}

void mark_pinged(db::Connection& conn, const std::optional<QDate>& today) {
    set_note(conn, KEY_LAST_PING, today.value_or(app_clock::today()).toString(Qt::ISODate));
}

// One version is remembered at a time; with nothing stored the answer is false.
bool already_notified(db::Connection& conn, const QString& version) { return _get(conn, KEY_NOTIFIED) == version; }

void mark_notified(db::Connection& conn, const QString& version) { set_note(conn, KEY_NOTIFIED, version); }

}  // namespace update_check
