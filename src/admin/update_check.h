#pragma once
// The version check and the anonymous usage ping against the maker's web
// site.
//
// The version file ("palvero-version.json" at the site's root) names the
// newest published version; it is compared with the running one. The ping
// ("ping_api.php") carries only a random installation id, the running
// version and two fixed tags, at most once a day. The site's address is the
// setting "maker_website" (default app_branding::WEBSITE), read on the GUI
// thread and handed to the network functions, which use no database and may
// run on any thread. The settings functions take the connection first and
// belong to the GUI thread.

#include "core/app_branding.h"
#include "core/db.h"
#include "core/errors.h"

#include <QDate>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace update_check {

inline const QString PRODUCT_KEY = QStringLiteral("palvero");
constexpr int TIMEOUT_SECONDS = 8;
// The answers read are small: anything longer is not the maker's file.
constexpr qint64 MAX_ANSWER_BYTES = 256 * 1024;

inline const QString KEY_ENABLED = QStringLiteral("update_check_enabled");
inline const QString KEY_INSTALL_ID = QStringLiteral("install_id");
inline const QString KEY_LAST_PING = QStringLiteral("last_ping_date");
inline const QString KEY_NOTIFIED = QStringLiteral("update_notified_version");
// The maker's web site: its root address, without a slash at the end.
inline const QString KEY_SITE = QStringLiteral("maker_website");

inline const QString INVALID_VERSION_FILE = QStringLiteral("Dữ liệu phiên bản không hợp lệ.");
// A version is text: given as a JSON number, 1.10 would read as 1.1.
inline const QString VERSION_NOT_TEXT = QStringLiteral(
    "Dữ liệu phiên bản không hợp lệ: mục \"version\" phải là chuỗi ký tự (như \"1.10\"), không phải số hay giá trị "
    "khác.");

// A network call or a version file that failed; the message says why.
class UpdateCheckError : public AppError {
public:
    using AppError::AppError;
};

struct VersionInfo {
    QString version;
    QString date;
    QString notes;  // at most 500 characters
    QString link;   // an allowed link of the maker's site, else its root
    QString current;
    bool has_update = false;
};

struct UpdateCheckResult {
    bool ping_sent = false;
    std::optional<VersionInfo> info;
    std::optional<QString> error;
};

// ---------------------------------------------------------------- the site
// The address of the site, from its setting; the default when the setting
// is missing or not an address the program may call.
QString site(db::Connection& conn);
QString update_url(const QString& site = app_branding::WEBSITE);
QString ping_url(const QString& site = app_branding::WEBSITE);
// The site's root with its slash: where the download page is looked for
// when the version file's link is refused.
QString download_fallback(const QString& site = app_branding::WEBSITE);

// ---------------------------------------------------------------- network and versions
using Headers = std::vector<std::pair<QByteArray, QByteArray>>;
// "User-Agent" and "Accept" first, then `extra`; an entry of `extra` with the
// name of a fixed one replaces it.
Headers _headers(const Headers& extra = {});
// Throw UpdateCheckError on a failure to connect, a time-out, a status from
// 400 to 599, an answer over MAX_ANSWER_BYTES or one that is not JSON.
QJsonValue http_get_json(const QString& url);
QJsonValue http_post_json(const QString& url, const QByteArray& json_body);
// The reading of an answer's body: any JSON value; UpdateCheckError for one
// that is none, is nested deeper than json_keys::MAX_DEPTH or gives a key
// twice.
QJsonValue _parse_body(const QByteArray& body);

// The groups of a version, each as its digits without leading zeros ("0"
// for a group that is not all digits).
std::vector<QString> _parts(const QString& v);
// Above 0 when `a` is newer than `b`, 0 when equal, below 0 when older; the
// difference of the first unequal groups when it fits, else its sign.
qint64 compare_versions(const QString& a, const QString& b);
// `link` when it is a text beginning "https://", an optional "www.", the
// site's host and "/"; else download_fallback(site).
QString safe_download_link(const QJsonValue& link, const QString& site = app_branding::WEBSITE);
// The first four fields of the record, from the version file; its
// "version" must be a text (VERSION_NOT_TEXT otherwise).
VersionInfo parse_latest(const QJsonValue& data, const QString& site = app_branding::WEBSITE);
VersionInfo check_latest(const QString& site = app_branding::WEBSITE,
                         const QString& current = app_branding::APP_VERSION);
// The ping's body, its members in the order id, v, os, sp.
QByteArray ping_payload(const QString& install_id, const QString& version = app_branding::APP_VERSION);
// The ping when asked for (its failure swallowed), then the version check
// (its failure kept as `error`). Never throws.
UpdateCheckResult run_background_check(const QString& site, const QString& install_id, bool send_ping,
                                       const QString& current = app_branding::APP_VERSION);

// ---------------------------------------------------------------- settings
std::optional<QString> _get(db::Connection& conn, const QString& key,
                            const std::optional<QString>& fallback = std::nullopt);
void _set(db::Connection& conn, const QString& key, const QString& value);
bool is_enabled(db::Connection& conn);
void set_enabled(db::Connection& conn, bool enabled);
QString get_install_id(db::Connection& conn);
// Today from app_clock when `today` is absent.
bool ping_due(db::Connection& conn, const std::optional<QDate>& today = std::nullopt);
void mark_pinged(db::Connection& conn, const std::optional<QDate>& today = std::nullopt);
bool already_notified(db::Connection& conn, const QString& version);
void mark_notified(db::Connection& conn, const QString& version);

}  // namespace update_check
