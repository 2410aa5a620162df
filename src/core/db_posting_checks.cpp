// The checks every posting makes before it writes.
#include "core/db.h"

#include "core/date_utils.h"
#include "core/numtext.h"

#include <QDate>

#include <cmath>

namespace db {

// Guards that a posting runs on its dates, amounts and quantities and on the accounts it touches.
// Except for is_iso_day, which answers true or false, each returns quietly when the value is
// acceptable and throws RefusalError with a message in Vietnamese when it is not. The narrower
// checks stand on the broader ones: the posting date check tests the form before the lock, and the
// amount and quantity checks test for a finite number before their limits. The revaluation check
// is the one that looks into stored vouchers here, comparing days and months as ISO text.
bool is_iso_day(const QString& text) {
    // The round trip keeps only the exact form: "2025-3-5" reads as a day
    // but writes back as "2025-03-05".
    const QString format = QStringLiteral("yyyy-MM-dd");
    const QDate day = QDate::fromString(text, format);
    // The validity test is needed beside the comparison: an empty text gives an invalid day, which
    // writes back as an empty text and would otherwise count as equal.
    return day.isValid() && day.toString(format) == text;
}

void refuse_invalid_date(const QString& text) {
    // An empty date is refused like a malformed one; the message then shows a placeholder, so that
    // the user does not see a blank after the colon.
    if (!is_iso_day(text))
        throw RefusalError(
            QStringLiteral("Ngày không hợp lệ: %1.").arg(text.isEmpty() ? QStringLiteral("(để trống)") : text));
}

void refuse_posting_date(Connection& conn, const QString& date_str) {
    // The form comes first, so that the lock check below is handed only an exact yyyy-MM-dd day.
    refuse_invalid_date(date_str);
    refuse_locked_date(conn, date_str);
}

void refuse_invalid_figure(double value, const QString& label) {
    // Refuses NaN and both infinities; zero and negative values pass, since the sign is left to
    // the callers that care about it.
    if (!std::isfinite(value))
        throw RefusalError(QStringLiteral("%1 không hợp lệ: giá trị không xác định hoặc vô hạn.").arg(label));
}

void refuse_invalid_amount(double amount, const QString& label) {
    // This has to precede the limit: NaN compares false with everything, so it would slip past the
    // test below.
    refuse_invalid_figure(amount, label);
    // The limit applies to the size without the sign, so a negative amount is held to it too; an
    // amount of exactly MAX_AMOUNT passes.
    if (std::abs(amount) > numtext::MAX_AMOUNT)
        throw RefusalError(QStringLiteral("%1 (%2) vượt quá mức tối đa %3 đồng.")
                               .arg(label, numtext::money(amount), numtext::money(numtext::MAX_AMOUNT)));
}

void refuse_invalid_quantity(double quantity, const QString& label) {
    refuse_invalid_figure(quantity, label);
    // Zero is refused along with negative quantities. There is no upper limit here.
    if (!(quantity > 0)) throw RefusalError(QStringLiteral("%1 phải lớn hơn 0.").arg(label));
}

// Refuses a line on an account whose revaluation already covers the line's day. A given date is
// used as it is; without one, the day is that of the stored voucher voucher_id. With a revaluation
// for 2025-03 by a voucher of 2025-03-31, a line of 2025-03-10 or 2025-02-10 is refused, while one
// of 2025-04-01 passes if no later revaluation exists.
void refuse_inside_revaluation(Connection& conn, const std::optional<QString>& date, qint64 voucher_id,
                               const QString& debit, const QString& credit) {
    // First whether either account was ever revalued, along the
    // revaluations' key and without a temporary table (most books have no
    // revaluation, most lines no revalued account); inside an operation the
    // statement is compiled once for all its lines.
    static const char* const REVALUED =
        "SELECT EXISTS (SELECT 1 FROM fx_revaluations WHERE account_code = ?1) "
        "OR EXISTS (SELECT 1 FROM fx_revaluations WHERE account_code = ?2)";
    KeptStatement revalued(conn, QString::fromLatin1(REVALUED));
    bind_all(*revalued, {debit, credit});
    // The statement gives one row holding 0 or 1, so a single step is enough.
    const bool any = revalued->executeStep() && revalued->getColumn(0).getInt() != 0;
    if (!any) return;
    // Either condition is enough. The voucher date catches days up to the revaluation; the period
    // catches days after it in the same month: with a revaluation of 2025-03 dated 2025-03-25, a
    // line of 2025-03-28 fails the first test but matches "2025-03" in the second. Text comparison
    // gives calendar order because both forms put the year first and pad with zeros. The earliest
    // matching period is the one reported.
    const auto found = query_one(
        conn,
        QStringLiteral("WITH d(day) AS (SELECT COALESCE(?3, (SELECT voucher_date FROM vouchers WHERE id = ?4))) "
                       "SELECT r.account_code, r.period, v.voucher_no, d.day FROM d, fx_revaluations r "
                       "JOIN vouchers v ON v.id = r.voucher_id WHERE r.account_code IN (?1, ?2) "
                       "AND (v.voucher_date >= d.day OR r.period >= substr(d.day, 1, 7)) ORDER BY r.period LIMIT 1"),
        {debit, credit, opt_value(date), voucher_id});
    if (!found) return;
    const QString account = found->text(QStringLiteral("account_code"));
    const QString revaluation = found->text(QStringLiteral("voucher_no"));
    // The four values go in through one arg call, which fills all places at once, including the
    // repeated %2 and %4; chained calls could take a percent sign and digit inside a voucher
    // number for a place to fill.
    throw RefusalError(
        QStringLiteral(
            "Ngày %1 nằm trong kỳ đã đánh giá lại tỷ giá TK %2 (kỳ %3, chứng từ %4): ghi thêm vào TK %2 "
            "đến ngày đó sẽ làm số dư ngoại tệ mà lần đánh giá lại đã tính không còn đúng. Hãy xóa chứng "
            "từ đánh giá lại %4 (và các lần đánh giá lại TK %2 của các kỳ sau, nếu có) trước (Đa tiền tệ > Đánh giá "
            "lại cuối kỳ: chọn TK và một ngày của kỳ rồi bấm \"Xóa đánh giá lại kỳ này\"), ghi chứng "
            "từ rồi đánh giá lại tỷ giá.")
            .arg(date_utils::format_date_vn(found->text(QStringLiteral("day"))), account,
                 date_utils::format_month_vn(found->text(QStringLiteral("period"))), revaluation));
}

}  // namespace db
