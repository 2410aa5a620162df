#pragma once
// Posting a user's feedback to the maker's feedback service: a form of named
// fields, form-encoded, answered with a JSON object whose "ok" says whether
// the post was taken. The address of the service lies on the maker's web
// site (update_check::site); the maker's feedback e-mail address, which
// receives screenshots, is the setting "feedback_email".

#include "core/db.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace feedback {

inline const QString KEY_FEEDBACK_EMAIL = QStringLiteral("feedback_email");
constexpr int TIMEOUT_SECONDS = 10;

// The maker's feedback address: the setting, else app_branding::FEEDBACK_EMAIL.
QString feedback_email(db::Connection& conn);
// The feedback service on the maker's site.
QString feedback_api_url(const QString& site);

// Fields in order; a field without a value is left out of the body.
using Form = std::vector<std::pair<QString, std::optional<QString>>>;
// application/x-www-form-urlencoded, UTF-8.
QByteArray form_body(const Form& form);

struct PostOutcome {
    bool delivered = false;
    QString error;  // why not, when not delivered
};
// Posts the form and reads the answer as JSON whatever its status. Never
// throws: a failure to connect or an answer that is no JSON object is an
// outcome not delivered, with its reason.
PostOutcome post_feedback(const QString& url, const Form& form);

}  // namespace feedback
