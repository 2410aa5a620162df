/*
 * Builds plain-text mails, with or without attachments, and hands them to an SMTP server through
 * libcurl. A send reads the configuration afresh, checks host and addresses, renders the complete
 * message in memory and only then connects, so a bad value or an unreadable attachment fails
 * before anything goes out. The texts of the program's own mails come from functions that return
 * subject and body without sending, and thin senders pass them to the common path. Failures leave
 * as exceptions whose types tell a missing configuration, a cancelled mail and a failed delivery
 * apart. The changeable state kept between calls is the pair of file locations, guarded by a
 * mutex.
 */
#include "core/email_utils.h"

#include "core/app_branding.h"
#include "core/bounded_read.h"
#include "core/date_utils.h"
#include "core/numtext.h"
#include "core/private_files.h"
#include "core/session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

namespace email_utils {

namespace {

// ---------------------------------------------------------------- locations

std::mutex locations_mutex;
// An empty override stands for the default location, which is worked out again at each lookup.
QString secrets_override;  // guarded by locations_mutex
QString config_override;   // guarded by locations_mutex

QString default_secrets_path() { return QDir(app_branding::program_dir()).filePath(SECRETS_FILE_NAME); }

// cleanPath resolves the ".." in the text of the path alone: a program folder /opt/x/app gives
// /opt/x/config/email_config.json.
QString default_config_path() {
    return QDir::cleanPath(app_branding::program_dir() + QStringLiteral("/../config/email_config.json"));
}

// ---------------------------------------------------------------- reading the sources

QString invalid_value_message(const QString& key) {
    // Names the key and leaves out the value, so a malformed password does not end up in an error
    // text.
    return QStringLiteral("Giá trị %1 trong cấu hình email không hợp lệ.").arg(key);
}

// Gives the file's top-level object or throws EmailError. A directory passes over the trust check
// and fails at the open instead, with the message of an unreadable file.
QJsonObject read_json_object(const QString& path) {
    const QString shown = QDir::toNativeSeparators(path);
    // The sender named there gets the reset codes and the letters sent in the
    // company's name: only a file of this account or of the installation.
    if (!QFileInfo(path).isDir() && !private_files::is_trusted_file(path))
        throw EmailError(MSG_CONFIG_NOT_OURS.arg(shown));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EmailError(QStringLiteral("Không đọc được file cấu hình email %1: %2").arg(shown, file.errorString()));
    QByteArray data = file.readAll();
    // readAll returns what it got before a failure, without saying so; the error state has to be
    // asked, or a cut-off file would be parsed.
    if (file.error() != QFileDevice::NoError)
        throw EmailError(QStringLiteral("Không đọc được file cấu hình email %1: %2").arg(shown, file.errorString()));
    file.close();
    // Editors on Windows like to start UTF-8 files with a byte-order mark.
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    QJsonParseError error{};
    // The position reported for a syntax error counts from after a removed byte-order mark.
    const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        throw EmailError(QStringLiteral("File cấu hình email %1 không phải JSON hợp lệ: %2 (vị trí %3).")
                             .arg(shown, error.errorString())
                             .arg(error.offset));
    // An array at the top is valid JSON too. object() would turn it into an empty object, and
    // every setting would then look merely missing.
    if (!doc.isObject())
        throw EmailError(QStringLiteral("File cấu hình email %1 phải chứa một đối tượng JSON.").arg(shown));
    return doc.object();
}

// Whole numbers below 1e15 are written as plain digits, so an unquoted 1234567890 stays
// "1234567890" instead of turning into an exponent form. Other values get 17 significant digits,
// enough to read back the same double: 0.1 becomes "0.10000000000000001".
QString number_text(double v) {
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(qint64(v));
    return QString::number(v, 'g', 17);
}

// A text value; absent for a missing or null member.
std::optional<QString> text_member(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    switch (v.type()) {
        // A missing member reads as Undefined, an explicit null as Null; both leave the choice of
        // a default to the caller. An empty text is a value and comes back as one, so no default
        // replaces it.
        case QJsonValue::Undefined:
        case QJsonValue::Null:
            return std::nullopt;
        case QJsonValue::String:
            return v.toString();
        case QJsonValue::Double:
            return number_text(v.toDouble());
        case QJsonValue::Bool:
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        // Arrays and objects are refused here; toString() would silently make them an empty text.
        default:
            throw EmailError(invalid_value_message(key));
    }
}

// A port number, from a number or a text of digits.
std::optional<int> port_member(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    // Stays -1 for a switch, an array, an object or a text that is no whole number, which the
    // range check below then refuses. The text " 587 " is trimmed and gives 587.
    double d = -1;
    if (v.isDouble()) {
        d = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        const int n = v.toString().trimmed().toInt(&ok);
        if (ok) d = n;
    }
    // The range is tested on the double, before the conversion: 1e20 is refused instead of
    // overflowing the int, and 587.5 fails the comparison with its floor.
    if (d < 1 || d > 65535 || d != std::floor(d)) throw EmailError(invalid_value_message(key));
    return int(d);
}

// A switch, from true/false, a number or a text such as "true" or "0".
std::optional<bool> bool_member(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (v.isBool()) return v.toBool();
    // Each number but 0 switches on, fractions and negative ones included.
    if (v.isDouble()) return v.toDouble() != 0;
    if (v.isString()) {
        const QString s = v.toString().trimmed().toLower();
        if (s == u"true" || s == u"1" || s == u"yes" || s == u"on") return true;
        // An empty text means off, not missing, so the default of true does not apply to it. For a
        // host other than loopback tls_required asks for TLS all the same.
        if (s.isEmpty() || s == u"false" || s == u"0" || s == u"no" || s == u"off") return false;
    }
    throw EmailError(invalid_value_message(key));
}

// The password; false and 0 count as no password, like a missing one.
std::optional<QString> password_member(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    // Caught before text_member, which would turn them into the texts "false" and "0"; load_config
    // would then take these for a password.
    if ((v.isBool() && !v.toBool()) || (v.isDouble() && v.toDouble() == 0)) return std::nullopt;
    return text_member(o, key);
}

// Returns a copy made under the lock, so the caller can go on using the path while another thread
// sets new locations.
QString current_secrets_path() {
    std::lock_guard lock(locations_mutex);
    return secrets_override.isEmpty() ? default_secrets_path() : secrets_override;
}

QString current_config_path() {
    std::lock_guard lock(locations_mutex);
    return config_override.isEmpty() ? default_config_path() : config_override;
}

// ---------------------------------------------------------------- message parts

const QString& required_text(const std::optional<QString>& value, const char* key) {
    // Only a missing value is refused; an empty one passes and is left to check_host and
    // check_address. The result refers into the caller's configuration and is good only as long as
    // that lives.
    if (!value) throw EmailError(QStringLiteral("Cấu hình email thiếu giá trị %1.").arg(QLatin1String(key)));
    return *value;
}

// An address for the envelope and the To/From headers: no blanks, control
// characters or angle brackets, so that it can neither add header lines nor
// SMTP commands.
void check_address(const QString& address) {
    bool ok = !address.isEmpty();
    for (const QChar c : address)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || c == u'<' || c == u'>') ok = false;
    // simplified() turns line breaks and tabs of the refused address into single blanks, which
    // keeps the message on one line.
    if (!ok) throw EmailError(QStringLiteral("Địa chỉ email không hợp lệ: \"%1\".").arg(address.simplified()));
}

// The host is pasted into a URL by deliver, where a slash, a question mark or "#" would end it
// early, "@" would turn the part before it into a login and "%" would start an escape. A colon is
// allowed, for IPv6 addresses such as ::1.
void check_host(const QString& host) {
    bool ok = !host.isEmpty();
    for (const QChar c : host)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || QStringLiteral("/\\?#@%").contains(c)) ok = false;
    if (!ok) throw EmailError(QStringLiteral("Máy chủ SMTP không hợp lệ: \"%1\".").arg(host.simplified()));
}

// An empty text passes. CR and LF do not, which header_text and disposition rely on to keep line
// breaks out of the headers.
bool is_plain_ascii(const QString& s) {
    for (const QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e) return false;
    return true;
}

// Header text that can go in as it is: printable ASCII that cannot be taken
// for an encoded word and fits on one line.
bool is_plain_header_text(const QString& s) {
    // A line of mail may hold 998 characters; 900 leaves room for the name of the header.
    return is_plain_ascii(s) && !s.contains(QStringLiteral("=?")) && s.size() <= 900;
}

// The text as UTF-8 encoded words, each at most 75 characters, folded onto
// continuation lines. A character is never split between two words.
QByteArray encoded_words(const QString& s) {
    constexpr int max_bytes = 45;  // 60 base64 characters + 12 of frame
    QByteArray out;
    QByteArray chunk;
    auto flush = [&] {
        // The line end and the blank fold the header. Mail readers drop the white space between
        // two neighbouring encoded words, so no gap appears in the text.
        if (!out.isEmpty()) out += "\r\n ";
        out += "=?utf-8?b?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < s.size();) {
        // Both halves of a surrogate pair are converted together; either half alone has no UTF-8
        // form and would come out as a replacement character.
        const qsizetype len = (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) ? 2 : 1;
        const QByteArray bytes = s.mid(i, len).toUtf8();
        // The word is closed before the character that would overfill it. With letters of 3 bytes,
        // 15 of them make 45 bytes; the sixteenth would make 48 and opens the next word.
        if (!chunk.isEmpty() && chunk.size() + bytes.size() > max_bytes) flush();
        chunk += bytes;
        i += len;
    }
    // An empty text would still give one word with nothing in it. header_text and display_name do
    // not get here with one: the first counts it as plain, the second returns early.
    if (!chunk.isEmpty() || out.isEmpty()) flush();
    return out;
}

// A subject with a line break is not plain, so it goes out in base64 and cannot begin a header
// line of its own.
QByteArray header_text(const QString& s) { return is_plain_header_text(s) ? s.toLatin1() : encoded_words(s); }

QByteArray display_name(const QString& name) {
    if (name.isEmpty()) return {};
    // Comes before the quoting, because an encoded word inside double quotes is not decoded by the
    // mail standard's rules.
    if (!is_plain_header_text(name)) return encoded_words(name);
    static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
    bool needs_quotes = false;
    for (const QChar c : name)
        if (specials.contains(c)) needs_quotes = true;
    if (!needs_quotes) return name.toLatin1();
    QByteArray quoted = name.toLatin1();
    // Backslashes are doubled first; the other way round, those just put before the quotes would
    // be doubled as well. The name A "B" goes out as "A \"B\"".
    quoted.replace("\\", "\\\\").replace("\"", "\\\"");
    return "\"" + quoted + "\"";
}

// Content-Disposition of an attachment. A plain ASCII name goes between
// double quotes; any other name is written in the RFC 2231 form.
QByteArray disposition(const QString& file_name) {
    if (is_plain_ascii(file_name) && !file_name.contains(u'"') && !file_name.contains(u'\\'))
        return "attachment; filename=\"" + file_name.toLatin1() + "\"";
    // Line breaks and blanks are percent-encoded too. The name "báo cáo.pdf" becomes
    // b%C3%A1o%20c%C3%A1o.pdf; the characters passed as an argument are ones RFC 2231 lets stand
    // as they are.
    return "attachment; filename*=utf-8''" + file_name.toUtf8().toPercentEncoding("!#$&+^`|");
}

QByteArray base64_lines(const QByteArray& data) {
    const QByteArray b = data.toBase64();
    QByteArray out;
    // Room for two more bytes per line: 100 bytes of data give 136 characters, in lines of 76 and
    // 60, and 136 + 2 + 2 = 140 bytes with the line ends.
    out.reserve(b.size() + b.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b.size(); i += 76) {
        out += b.mid(i, 76);
        // The last, shorter line gets its line end too. build_message needs that, since a boundary
        // has to begin on a line of its own. Empty data gives no line.
        out += "\r\n";
    }
    return out;
}

// Plain text in its canonical form: UTF-8 with CRLF line ends.
QByteArray canonical_text(const QString& text) {
    QString t = text;
    // All line ends are first brought to a bare LF. Replacing LF directly would turn a CRLF
    // already there into CR CR LF.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return t.toUtf8();
}

QByteArray text_part_headers() {
    return "Content-Type: text/plain; charset=\"utf-8\"\r\n"
           "Content-Transfer-Encoding: base64\r\n";
}

QByteArray new_boundary() {
    // Sixteen random bytes make 32 hex digits; with the prefix the boundary has 42 characters,
    // within the 70 that MIME allows.
    quint32 r[4];
    QRandomGenerator::global()->fillRange(r);
    QByteArray hex = QByteArray(reinterpret_cast<const char*>(r), sizeof r).toHex();
    return "=_palvero_" + hex;  // "_" never occurs in base64, so no part can hold it
}

// ---------------------------------------------------------------- delivery

QString without_secret(QString text, const QString& secret) {
    // Replacing an empty text would put the stars between all the characters, and one of a few
    // letters would riddle the message with them, so secrets under 4 characters are left alone.
    if (secret.size() >= 4) text.replace(secret, QStringLiteral("***"));
    return text;
}

// The reading place in a message that stays owned by the caller; the message must outlive the
// transfer.
struct Upload {
    const QByteArray* data;
    qsizetype pos = 0;
};

// What the progress callback checks: the caller's cancel and the mail's
// deadline, also while the connection is closed (QUIT).
struct Watch {
    const SendControl* control;
    std::chrono::steady_clock::time_point deadline;
    // libcurl reports both causes with the same abort code, so these flags are what lets deliver
    // tell them apart. Once set, they stay set.
    bool cancelled = false;
    bool late = false;
};

// A result other than 0 makes libcurl abort the transfer. `cancel` may be null, for a mail nobody
// can cancel; otherwise it is loaded anew at each call, so a cancel takes effect while deliver is
// blocked.
int watch_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* watch = static_cast<Watch*>(user);
    if (watch->control->cancel && watch->control->cancel->load()) watch->cancelled = true;
    if (std::chrono::steady_clock::now() >= watch->deadline) watch->late = true;
    return watch->cancelled || watch->late ? 1 : 0;
}

// libcurl calls this until it returns 0, which ends the mail. With a buffer of 65536 bytes, a
// message of 100000 goes out as 65536, then 34464, then 0.
size_t read_upload(char* buffer, size_t size, size_t count, void* user) {
    auto* up = static_cast<Upload*>(user);
    const size_t left = size_t(up->data->size() - up->pos);
    const size_t n = std::min(left, size * count);
    std::memcpy(buffer, up->data->constData() + up->pos, n);
    up->pos += qsizetype(n);
    return n;
}

// Sends one finished message and blocks until it is done or given up. Host, port and user are
// dereferenced unchecked: send_email and build_message have made sure of them before.
void deliver(const EmailConfig& config, const QString& to_address, const QByteArray& message,
             const SendControl& control) {
    // libcurl's global set-up is not thread-safe in each build, so two first sends at the same
    // time must not both run it.
    static std::once_flag curl_ready;
    std::call_once(curl_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    const QString host = *config.smtp_host;
    const QString password = config.smtp_app_password.value_or(QString());
    const QByteArray url_host =
        host.contains(u':') && !host.startsWith(u'[') ? "[" + host.toUtf8() + "]" : host.toUtf8();
    // The smtp scheme starts in the clear and changes over with STARTTLS, so the port must be one
    // that works this way, such as 587, and not one expecting TLS from the first byte.
    const QByteArray url = "smtp://" + url_host + ":" + QByteArray::number(*config.smtp_port);
    const QByteArray user = config.smtp_user->toUtf8();
    const QByteArray pass = password.toUtf8();
    // The login name is the sender on the envelope as well, the same address build_message writes
    // into From.
    const QByteArray mail_from = "<" + user + ">";
    const QByteArray rcpt = "<" + to_address.toUtf8() + ">";

    // libcurl copies the texts it is given but not this list, which has to live until the transfer
    // ends. Declared before the handle, it is also released after it.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> recipients(curl_slist_append(nullptr, rcpt.constData()),
                                                                           curl_slist_free_all);
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl || !recipients)
        throw SmtpError(QString::fromUtf8(curl_easy_strerror(CURLE_FAILED_INIT)), CURLE_FAILED_INIT, 0);

    char error_text[CURL_ERROR_SIZE] = {};
    Upload upload{&message};
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(h, CURLOPT_PROXY, "");  // straight to the server
    // Keeps libcurl from using signals for its time-outs, which would disturb a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // The password travels only inside TLS: STARTTLS is required (no
    // fallback to a plain login), with the certificate and the host name
    // checked against the system's trusted roots.
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(tls_required(config) ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, pass.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, mail_from.constData());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, read_upload);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);
    // Knowing the length, libcurl can announce it to a server that supports this, which may then
    // refuse too large a mail before it is sent.
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));
    // Every blocking step waits at most the time-out: connecting, each reply
    // of the server, and a stalled upload.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(NETWORK_TIMEOUT_SECONDS));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(NETWORK_TIMEOUT_SECONDS));
    // Taken with the next option: less than 1 byte a second over that time counts as a stall and
    // ends in a time-out.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(NETWORK_TIMEOUT_SECONDS));
    // And the whole mail its deadline, however the server spaces its
    // replies; the callback runs at least once a second while a reply is
    // awaited, the closing QUIT included, which the transfer's own time-out
    // does not cover.
    const int seconds = std::max(1, std::min(control.deadline_seconds, MAIL_DEADLINE_SECONDS));
    // The caller can shorten the deadline but not go past MAIL_DEADLINE_SECONDS. Zero or less
    // becomes 1 second, which matters because libcurl takes a time-out of 0 as no limit. The
    // steady clock is not moved when the system's time is set.
    Watch watch{&control, std::chrono::steady_clock::now() + std::chrono::seconds(seconds)};
    curl_easy_setopt(h, CURLOPT_TIMEOUT, long(seconds));
    // Progress reporting is off by default, and watch_progress would then not be called at all.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, watch_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &watch);
    // The connection is closed (QUIT) within the transfer, under the
    // callback, not later by the handle's cleanup, which waits its own way.
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);

    const CURLcode rc = curl_easy_perform(h);
    // Stays 0 when no reply of the server came, for instance when the connection failed.
    long response = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response);
    const QString text = QString::fromUtf8(error_text).trimmed();
    const bool cancelled = watch.cancelled;
    // The handle is released while `error_text`, `upload` and `watch`, which it points to, still
    // exist; declared after it, they would otherwise be destroyed first.
    curl.reset();  // the connection was closed within the transfer
    // Tested first, so a mail both cancelled and late counts as cancelled. A cancel that came too
    // late to stop the transfer leaves CURLE_OK, and the mail counts as sent.
    if (rc != CURLE_OK && cancelled) throw MailCancelled(QStringLiteral("Đã hủy gửi thư."));
    // A time-out of libcurl and one found by watch_progress leave with the same code, so a caller
    // has one value to test.
    if (rc == CURLE_OPERATION_TIMEDOUT || (rc == CURLE_ABORTED_BY_CALLBACK && watch.late))
        throw SmtpError(QStringLiteral("Máy chủ thư không xong việc gửi thư trong %1 giây; thư chưa được gửi, hãy "
                                       "thử lại sau.")
                            .arg(seconds),
                        int(CURLE_OPERATION_TIMEDOUT), response);
    if (rc != CURLE_OK) {
        // The error buffer can be empty, and libcurl's general text for the code then takes its
        // place. The reply code is added only if the text lacks it: "Login denied" with 535
        // becomes "Login denied (535)".
        QString message_text = text.isEmpty() ? QString::fromUtf8(curl_easy_strerror(rc)) : text;
        // The server's reply code tells the causes of a refusal apart.
        if (response > 0 && !message_text.contains(QString::number(response)))
            message_text += QStringLiteral(" (%1)").arg(response);
        throw SmtpError(without_secret(message_text, password), int(rc), response);
    }
}

// The name alone goes into a mail, so the folders of the sender's computer do not show.
QString base_name(const QString& path) { return QFileInfo(path).fileName(); }

// A missing amount is written as 0. Infinity and NaN are refused, so no letter is made with them.
QString amount_text(const std::optional<double>& value) {
    const double v = value.value_or(0.0);
    if (!std::isfinite(v)) throw EmailError(QStringLiteral("Số tiền trong thư đối chiếu công nợ không hợp lệ."));
    return numtext::money(v) + QStringLiteral(" đ");
}

}  // namespace

// ---------------------------------------------------------------- configuration

QString secrets_path() { return current_secrets_path(); }

QString config_path() { return current_config_path(); }

// An empty argument brings back that file's default location. The change holds from the next load
// on, as no loaded configuration is kept.
void set_config_locations(const QString& secrets_file, const QString& config_file) {
    std::lock_guard lock(locations_mutex);
    secrets_override = secrets_file;
    config_override = config_file;
}

// No value when the file does not exist, which sends load_config to the other source. A file that
// exists but is broken throws instead, and one that can be read is the only source: members
// missing in it take the defaults, not the values of the other file.
std::optional<EmailConfig> _load_config_from_secrets_module() {
    const QString path = current_secrets_path();
    if (!QFileInfo::exists(path)) return std::nullopt;
    const QJsonObject o = read_json_object(path);
    EmailConfig c;
    c.smtp_host = text_member(o, QStringLiteral("SMTP_HOST")).value_or(DEFAULT_SMTP_HOST);
    c.smtp_port = port_member(o, QStringLiteral("SMTP_PORT")).value_or(DEFAULT_SMTP_PORT);
    c.use_tls = bool_member(o, QStringLiteral("USE_TLS")).value_or(true);
    c.smtp_user = text_member(o, QStringLiteral("SMTP_USER")).value_or(QString());
    c.smtp_app_password = password_member(o, QStringLiteral("SMTP_APP_PASSWORD")).value_or(QString());
    c.from_name = text_member(o, QStringLiteral("FROM_NAME")).value_or(app_branding::APP_NAME);
    return c;
}

EmailConfig load_config() {
    std::optional<EmailConfig> config = _load_config_from_secrets_module();
    if (!config) {
        const QString path = current_config_path();
        if (!QFileInfo::exists(path))
            throw EmailNotConfigured(QStringLiteral("Chưa có file cấu hình email (config/email_config.json)."));
        const QJsonObject o = read_json_object(path);
        config = EmailConfig{};
        // No defaults in this source. A missing host, port or user stays absent and is refused by
        // name when a mail is sent; a missing use_tls counts as true in tls_required.
        config->smtp_host = text_member(o, QStringLiteral("smtp_host"));
        config->smtp_port = port_member(o, QStringLiteral("smtp_port"));
        config->use_tls = bool_member(o, QStringLiteral("use_tls"));
        config->smtp_user = text_member(o, QStringLiteral("smtp_user"));
        config->smtp_app_password = password_member(o, QStringLiteral("smtp_app_password"));
        config->from_name = text_member(o, QStringLiteral("from_name"));
    }
    // Holds for both sources and for each host, a loopback server that asks for no login included.
    if (!config->smtp_app_password || config->smtp_app_password->isEmpty())
        throw EmailNotConfigured(QStringLiteral("Chưa cấu hình App Password Gmail. Vào ") + APP_PASSWORD_URL +
                                 QStringLiteral(" để tạo App Password cho tài khoản ") +
                                 config->smtp_user.value_or(QString()) +
                                 QStringLiteral(" rồi điền vào app/email_secrets (khuyến nghị) hoặc "
                                                "config/email_config.json."));
    return *config;
}

bool is_loopback_host(const QString& host) {
    QString h = host.toLower();
    if (h.startsWith(u'[') && h.endsWith(u']')) h = h.mid(1, h.size() - 2);
    if (h == u"localhost") return true;
    // Only numeric addresses are recognised from here on and no name is looked up, so another name
    // that leads to this computer does not count as loopback.
    const QByteArray bytes = h.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, bytes.constData(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, bytes.constData(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

// Switching TLS off is honoured only for a server on this computer. A missing switch counts as on,
// and a missing host is no loopback host, so both end in TLS.
bool tls_required(const EmailConfig& config) {
    return config.use_tls.value_or(true) || !is_loopback_host(config.smtp_host.value_or(QString()));
}

// ---------------------------------------------------------------- messages

QByteArray build_message(const EmailConfig& config, const QString& to_address, const QString& subject,
                         const QString& body, const QStringList& attachments) {
    const QString& user = required_text(config.smtp_user, "smtp_user");
    check_address(user);
    check_address(to_address);

    QByteArray headers;
    headers += "Subject: " + header_text(subject) + "\r\n";
    headers += "From: " + display_name(config.from_name.value_or(QString())) + " <" + user.toUtf8() + ">\r\n";
    headers += "To: " + to_address.toUtf8() + "\r\n";
    headers += "MIME-Version: 1.0\r\n";

    const QByteArray text = base64_lines(canonical_text(body));
    // Without attachments the message is a single part, and the text's own headers close the
    // header block.
    if (attachments.isEmpty()) return headers + text_part_headers() + "\r\n" + text;

    // Every file is read whole before anything goes out.
    QByteArray parts;
    const QByteArray boundary = new_boundary();
    // Each part is a boundary line, its headers, an empty line and the base64 lines, whose last
    // line end lets the next boundary start a fresh line.
    parts += "--" + boundary + "\r\n" + text_part_headers() + "\r\n" + text;
    for (const QString& path : attachments) {
        // The file is the user's choice: a named pipe or a device is refused
        // at once instead of holding the send for ever.
        QFile file(path);
        const bounded_read::Opening opening = bounded_read::open_file(file);
        if (opening.not_regular()) throw EmailError(bounded_read::not_regular_message(QDir::toNativeSeparators(path)));
        if (!opening.opened())
            throw EmailError(QStringLiteral("Không đọc được file đính kèm %1: %2")
                                 .arg(QDir::toNativeSeparators(path), opening.reason));
        const QByteArray data = file.readAll();
        // Without this test a file that failed halfway would be sent cut short, with nobody told.
        if (file.error() != QFileDevice::NoError)
            throw EmailError(QStringLiteral("Không đọc được file đính kèm %1: %2")
                                 .arg(QDir::toNativeSeparators(path), file.errorString()));
        parts += "--" + boundary + "\r\n";
        parts +=
            "Content-Type: application/octet-stream\r\n"
            "Content-Transfer-Encoding: base64\r\n";
        parts += "Content-Disposition: " + disposition(base_name(path)) + "\r\n\r\n";
        parts += base64_lines(data);
    }
    // The two dashes at the end mark the last boundary; a reader that misses them may take the
    // message for incomplete.
    parts += "--" + boundary + "--\r\n";
    // The boundary has to stand in quotes here because it contains "=".
    return headers + "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n" + parts;
}

void send_email(const QString& to_address, const QString& subject, const QString& body,
                const QStringList& attachments, const SendControl& control) {
    // Read for each mail, so a corrected file works from the next send without a restart.
    const EmailConfig config = load_config();
    const QString& host = required_text(config.smtp_host, "smtp_host");
    if (!config.smtp_port) throw EmailError(QStringLiteral("Cấu hình email thiếu giá trị smtp_port."));
    check_host(host);
    const QByteArray message = build_message(config, to_address, subject, body, attachments);
    deliver(config, to_address, message, control);
}

// ---------------------------------------------------------------- the program's mails

MailText reset_code_mail(const QString& code) {
    // The 15 minutes are only words in this text; whoever changes how long a code is valid has to
    // change them too.
    return {QStringLiteral("Mã đặt lại mật khẩu - ") + app_branding::APP_NAME,
            QStringLiteral("Mã xác nhận đặt lại mật khẩu của bạn là: ") + code +
                QStringLiteral("\n\nMã có hiệu lực trong 15 phút. Nếu bạn không yêu cầu đặt lại mật khẩu, "
                               "vui lòng bỏ qua email này.")};
}

MailText feedback_mail(const FeedbackInfo& info, const QStringList& attachments) {
    const QString company = info.company_name.value_or(QString());
    // The subject names the company, or the account when no company is given.
    const QString sender = company.isEmpty() ? info.username.value_or(QString()) : company;
    MailText mail;
    mail.subject = QStringLiteral("[") + info.feedback_type.value_or(QStringLiteral("Góp ý")) + QStringLiteral("] ") +
                   app_branding::APP_NAME + QStringLiteral(" - ") + sender;
    const QString contact = info.contact.value_or(QString());
    // A missing value leaves its label with nothing behind it, so the lines keep their places;
    // only the contact gets a note of its own. The subject falls back to "Góp ý" for a missing
    // type, while the line here stays blank.
    QStringList lines{
        QStringLiteral("Loại phản hồi: ") + info.feedback_type.value_or(QString()),
        QStringLiteral("Tài khoản: ") + info.username.value_or(QString()),
        QStringLiteral("Đơn vị: ") + company,
        QStringLiteral("Phiên bản phần mềm: ") + info.app_version.value_or(QString()),
        QStringLiteral("Liên hệ để phản hồi lại: ") +
            (contact.isEmpty() ? QStringLiteral("(không cung cấp)") : contact),
        QString(),
        QStringLiteral("--- Nội dung ---"),
        info.content.value_or(QString()),
    };
    if (!attachments.isEmpty()) {
        QStringList names;
        for (const QString& path : attachments) names << base_name(path);
        lines << QString() << QStringLiteral("File đính kèm: ") + names.join(QStringLiteral(", "));
    }
    mail.body = lines.join(u'\n');
    return mail;
}

// Makes the letter from the figures as given, without checking that opening, increases and
// decreases add up to the closing balance. A figure that is not finite throws out of amount_text,
// before any sending.
MailText debt_confirmation_mail(const DebtConfirmationInfo& info) {
    const QString company = info.company_name.value_or(QString());
    const QString from_date = date_utils::format_date_vn(info.from_date);
    const QString to_date = date_utils::format_date_vn(info.to_date);
    MailText mail;
    mail.subject = QStringLiteral("Đối chiếu công nợ đến ngày ") + to_date + QStringLiteral(" - ") + company;
    const QStringList lines{
        QStringLiteral("Kính gửi: ") + info.partner_name.value_or(QString()),
        QString(),
        company + QStringLiteral(" xin gửi bảng đối chiếu công nợ trong kỳ từ ") + from_date + QStringLiteral(" đến ") +
            to_date + QStringLiteral(" như sau:"),
        QString(),
        QStringLiteral("Dư nợ đầu kỳ: ") + amount_text(info.opening),
        QStringLiteral("Phát sinh tăng trong kỳ: ") + amount_text(info.debit_period),
        QStringLiteral("Phát sinh giảm trong kỳ: ") + amount_text(info.credit_period),
        info.debt_label.value_or(QStringLiteral("Số dư cuối kỳ")) + QStringLiteral(": ") + amount_text(info.closing),
        QString(),
        QStringLiteral("Đề nghị Quý khách/đối tác kiểm tra và phản hồi lại nếu có sai lệch so với số liệu trên. "
                       "Nếu không có phản hồi trong vòng 7 ngày, số liệu trên được xem như đã được xác nhận."),
        QString(),
        QStringLiteral("Trân trọng cảm ơn."),
    };
    mail.body = lines.join(u'\n');
    return mail;
}

void send_reset_code(const QString& to_address, const QString& code) {
    const MailText mail = reset_code_mail(code);
    send_email(to_address, mail.subject, mail.body);
}

void send_feedback(const QString& to_address, const FeedbackInfo& info, const QStringList& attachments) {
    const MailText mail = feedback_mail(info, attachments);
    // The attachments are used twice: their names are already in the text, their contents are
    // added here.
    send_email(to_address, mail.subject, mail.body, attachments);
}

void send_debt_confirmation(const QString& to_address, const DebtConfirmationInfo& info,
                            const SendControl& control) {
    // A letter in the company's name, through its sender: never for an
    // account that only reads.
    session::require_role(session::WRITER_ROLES, session::NO_RIGHT_MESSAGE);
    const MailText mail = debt_confirmation_mail(info);
    // The caller's cancel and deadline are passed on, which the two senders above do not offer.
    // The letter goes without attachments.
    send_email(to_address, mail.subject, mail.body, {}, control);
}

}  // namespace email_utils
