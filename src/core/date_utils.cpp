/*
 * Turns stored date text into the shown forms and reads dates written in outside files, matching
 * each text whole against fixed patterns. The formatters hand back what they don't recognise,
 * whereas read_date_text builds a calendar day and gives no value on failure. Nothing is kept
 * between calls but the compiled patterns.
 */
#include "core/date_utils.h"

#include <QDateTime>
#include <QRegularExpression>

namespace date_utils {

QString format_date_vn(const std::optional<QString>& value) {
    if (!value || value->isEmpty()) return QString();
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const auto m = iso.match(value->trimmed());
    if (!m.hasMatch()) return *value;
    // The digits are only moved, not checked as a date: "2024-13-45" gives "45/13/2024".
    return m.captured(3) + QLatin1Char('/') + m.captured(2) + QLatin1Char('/') + m.captured(1);
}

QString format_month_vn(const QString& value) {
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})(-\\d{2})?$"));
    const auto m = iso.match(value.trimmed());
    if (!m.hasMatch()) return value;
    return m.captured(2) + QLatin1Char('/') + m.captured(1);
}

QString format_stamp_vn(const QString& utc_stamp) {
    QDateTime utc = QDateTime::fromString(utc_stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!utc.isValid()) return utc_stamp;
    // The parsed value counts as local time; this relabels it without moving the clock, so that
    // toLocalTime shifts it: at UTC+7, 20:00 shows as 03:00 the next day.
    utc.setTimeSpec(Qt::UTC);
    return utc.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

bool in_range(const QDate& date) { return date.isValid() && date >= FIRST_DATE && date <= LAST_DATE; }

std::optional<QDate> read_date_text(const QString& text, SlashOrder order) {
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    static const QRegularExpression dmy(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})$"));
    const QString t = text.trimmed();
    QDate date;
    if (const auto m = iso.match(t); m.hasMatch())
        date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    else if (const auto m2 = dmy.match(t); m2.hasMatch())
        date = order == SlashOrder::day_first
                   ? QDate(m2.captured(3).toInt(), m2.captured(2).toInt(), m2.captured(1).toInt())
                   : QDate(m2.captured(3).toInt(), m2.captured(1).toInt(), m2.captured(2).toInt());
    // A text matching neither pattern leaves `date` null, and "31/2/2025" makes it invalid; both
    // fail here, as do days out of range.
    if (!in_range(date)) return std::nullopt;
    return date;
}

}  // namespace date_utils
