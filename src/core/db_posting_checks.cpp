// The checks every posting makes before it writes.
#include "core/db.h"

#include "core/numtext.h"

#include <QDate>

#include <cmath>

namespace db {

bool is_iso_day(const QString& text) {
    // The round trip keeps only the exact form: "2025-3-5" reads as a day
    // but writes back as "2025-03-05".
    const QString format = QStringLiteral("yyyy-MM-dd");
    const QDate day = QDate::fromString(text, format);
    return day.isValid() && day.toString(format) == text;
}

void refuse_invalid_date(const QString& text) {
    if (!is_iso_day(text))
        throw RefusalError(
            QStringLiteral("Ngày không hợp lệ: %1.").arg(text.isEmpty() ? QStringLiteral("(để trống)") : text));
}

void refuse_posting_date(Connection& conn, const QString& date_str) {
    refuse_invalid_date(date_str);
    refuse_locked_date(conn, date_str);
}

void refuse_invalid_figure(double value, const QString& label) {
    if (!std::isfinite(value))
        throw RefusalError(QStringLiteral("%1 không hợp lệ: giá trị không xác định hoặc vô hạn.").arg(label));
}

void refuse_invalid_amount(double amount, const QString& label) {
    refuse_invalid_figure(amount, label);
    if (std::abs(amount) > numtext::MAX_AMOUNT)
        throw RefusalError(QStringLiteral("%1 (%2) vượt quá mức tối đa %3 đồng.")
                               .arg(label, numtext::money(amount), numtext::money(numtext::MAX_AMOUNT)));
}

void refuse_invalid_quantity(double quantity, const QString& label) {
    refuse_invalid_figure(quantity, label);
    if (!(quantity > 0)) throw RefusalError(QStringLiteral("%1 phải lớn hơn 0.").arg(label));
}

}  // namespace db
