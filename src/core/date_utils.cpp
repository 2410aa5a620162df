#include "core/date_utils.h"

#include <QRegularExpression>

namespace date_utils {

QString format_date_vn(const std::optional<QString>& value) {
    if (!value || value->isEmpty()) return QString();
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const auto m = iso.match(value->trimmed());
    if (!m.hasMatch()) return *value;
    return m.captured(3) + QLatin1Char('/') + m.captured(2) + QLatin1Char('/') + m.captured(1);
}

QString format_month_vn(const QString& value) {
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})(-\\d{2})?$"));
    const auto m = iso.match(value.trimmed());
    if (!m.hasMatch()) return value;
    return m.captured(2) + QLatin1Char('/') + m.captured(1);
}

}  // namespace date_utils
