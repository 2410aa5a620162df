#pragma once
// Finds a business by its tax code (mã số thuế) at the public lookup
// service and returns its registered name, address and status.
//
// One HTTPS GET of "<template with {mst} replaced>" per call, nothing cached
// or retried, nothing about the user or the books sent. The call blocks its
// caller (a local event loop runs meanwhile) until the answer, a failure or
// the time-out, which bounds connecting and each wait for data. Every
// failure is a LookupError_ with the message to show.
//
// The unit has no database access: the address template is a setting
// (LOOKUP_URL_SETTING) that the caller reads and hands in. It must be an
// https address; plain http is accepted only for a loopback host. The
// server's certificate is verified.

#include "core/errors.h"

#include <QJsonValue>
#include <QString>

#include <functional>

namespace tax_lookup {

// The public service; {mst} stands for the normalised tax code.
inline constexpr const char* LOOKUP_URL = "https://api.vietqr.io/v2/business/{mst}";
// The settings key of the address template; LOOKUP_URL when it is absent.
inline constexpr const char* LOOKUP_URL_SETTING = "tax_lookup_url";
inline constexpr int TIMEOUT_SECONDS = 8;
// The longest answer read: a longer one is a failed lookup.
inline constexpr qint64 MAX_ANSWER_BYTES = 64 * 1024;

PALVERO_ERROR_KIND(LookupError_);

struct TaxCodeInfo {
    QString tax_code;  // parse_response: as the service writes it; lookup: the code asked
    // Composed (NFC), control and format characters removed, line breaks
    // and tabs as blanks, trimmed; at most outside_text::MAX_TEXT characters.
    QString name;
    QString address;
    QString status;
    bool active = true;
};

// Fetches `url` and reads its body as JSON (any kind of value); throws on
// any failure (an address not allowed, no connection, TLS, time-out, HTTP
// status 400 to 599, a body that is not JSON).
using Fetch = std::function<QJsonValue(const QString& url, int timeout_ms)>;

struct Options {
    QString url_template = QLatin1String(LOOKUP_URL);
    int timeout_ms = TIMEOUT_SECONDS * 1000;
    Fetch fetch;  // http_get_json when empty
};

// The text without any white space (blanks, tabs, line breaks, no-break
// spaces); every other character stays.
QString normalize_tax_code(const QString& mst);
// Ten digits, optionally followed by three more, with or without one hyphen
// between: after normalisation.
bool is_valid_format(const QString& mst);

// The unit's one network operation (see Fetch). Sends "User-Agent" and
// "Accept: application/json", no query, body or credentials.
QJsonValue http_get_json(const QString& url, int timeout_ms = TIMEOUT_SECONDS * 1000);

// Reads the service's answer; LookupError_ for an answer that is none, that
// holds a value other than text where a text is written, or a text longer
// than its bound.
TaxCodeInfo parse_response(const QJsonValue& data);
// The answer about the normalised code `asked`: refused (LookupError_) when
// it names no tax code or another one, its tax_code `asked` otherwise.
TaxCodeInfo _answer_for(const QString& asked, const QJsonValue& data);
// A body as JSON, any kind of value; std::runtime_error when it is none,
// LookupError_ when it nests deeper than json_keys::MAX_DEPTH or gives a key
// twice (an "id" given again under an escape).
QJsonValue _parse_body(const QString& text);

// Looks the typed tax code up.
TaxCodeInfo lookup(const QString& mst, const Options& options = {});

}  // namespace tax_lookup
