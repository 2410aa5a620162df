#pragma once
// The program's legal texts: the consent wording of the feedback form.

#include <QString>

namespace legal_texts {

// The word-wrapped note above the feedback form's consent box.
extern const QString FEEDBACK_CONSENT_NOTE;
// The text of the feedback form's consent box.
extern const QString FEEDBACK_CONSENT_CHECK;

}  // namespace legal_texts
