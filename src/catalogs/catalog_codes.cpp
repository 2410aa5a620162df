/*
 * Tests a code's first non-blank character against four signs and turns a hit into a refusal that,
 * where it can, proposes a usable code.
 */
#include "catalogs/catalog_codes.h"

#include "core/errors.h"
#include "core/outside_text.h"

namespace catalog_codes {

bool plain(const QString& code) {
    const QString c = code.trimmed();
    // Blank text passes; this return also keeps front() off an empty string.
    if (c.isEmpty()) return true;
    const QChar first = c.front();
    return first != QLatin1Char('=') && first != QLatin1Char('+') && first != QLatin1Char('-') &&
           first != QLatin1Char('@');
}

void require_plain(const QString& code, const QString& where) {
    if (plain(code)) return;
    // Drops one leading sign at a time until the rest passes: "=-KH9" gives "KH9", while "--" ends
    // empty and gets the general advice.
    QString suggestion = code.trimmed();
    while (!suggestion.isEmpty() && !plain(suggestion)) suggestion = suggestion.mid(1).trimmed();
    QString message = QStringLiteral("Mã '%1'").arg(outside_text::quoted(code.trimmed()));
    if (!where.isEmpty()) message += QStringLiteral(" ở ") + where;
    message += QStringLiteral(
        " bắt đầu bằng dấu \"=\", \"+\", \"-\" hoặc \"@\": mã không được bắt đầu bằng các dấu này, vì bảng tính "
        "đọc chúng là công thức.");
    if (!suggestion.isEmpty())
        message += QStringLiteral(" Hãy bỏ dấu ở đầu mã (ví dụ '%1').").arg(outside_text::quoted(suggestion));
    else
        message += QStringLiteral(" Hãy đặt mã bắt đầu bằng chữ hoặc số.");
    throw RefusalError(message);
}

}  // namespace catalog_codes
