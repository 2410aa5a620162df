/*
 * Stops a change to a voucher that moves VAT once a VAT offset voucher dated the same day or later
 * stands in the books, since that offset was worked out from balances that include it. The refusal
 * is a thrown RefusalError whose text names the offsets to delete first; returning normally means
 * the change may go on. For a removal, the register's rows decide whether the voucher moves VAT;
 * other callers pass that answer in themselves. Nothing here writes to the database.
 */
#include "core/vat_offset_guard.h"

#include "core/date_utils.h"
#include "core/errors.h"

#include <QDate>
#include <QStringList>

namespace vat_offset_guard {

// The text of `action` goes into the Vietnamese messages as the verb, so it must read well after
// "không thể".
void refuse_after_offset(db::Connection& conn, qint64 voucher_id, const QString& action, bool moves_vat) {
    if (!moves_vat) return;
    const auto voucher = db::query_one(
        conn, QStringLiteral("SELECT voucher_no, voucher_date, voucher_type FROM vouchers WHERE id = ?"), {voucher_id});
    // An offset voucher has to pass here: the query below would find it by its own date, and it
    // could then never be deleted as the messages ask.
    if (!voucher || voucher->text("voucher_type") == OFFSET_TYPE) return;
    const QString date = voucher->text("voucher_date");
    const QDate day = QDate::fromString(date, Qt::ISODate);
    if (!day.isValid()) return;
    // Every offset on or after the voucher's date took its VAT in the
    // balances it offset, whatever its month.
    const std::vector<db::Row> offsets =
        db::query(conn,
                  QStringLiteral("SELECT voucher_no, voucher_date FROM vouchers INDEXED BY idx_vouchers_type_date "
                                 "WHERE voucher_type = ? AND voucher_date >= ? ORDER BY voucher_date, id LIMIT ?"),
                  {OFFSET_TYPE, date, NAMED_OFFSETS + 1});
    if (offsets.empty()) return;
    const QString voucher_no = voucher->text("voucher_no");
    const QString shown_date = date_utils::format_date_vn(date);
    const QString first_no = offsets.front().text("voucher_no");
    const QString first_date = date_utils::format_date_vn(offsets.front().text("voucher_date"));
    // The last day of the voucher's month: 2024-02-10 gives 2024-03-01, then 2024-02-29. ISO dates
    // compare as text in date order.
    const QString month_end = QDate(day.year(), day.month(), 1).addMonths(1).addDays(-1).toString(Qt::ISODate);
    // The query returns no offset before the voucher's date, so one up to the month's end is in
    // the same month.
    if (offsets.size() == 1 && offsets.front().text("voucher_date") <= month_end)
        throw RefusalError(
            QStringLiteral(
                "Tháng %1 đã khấu trừ thuế GTGT bằng chứng từ %2 ngày %3, theo số dư TK 133 và 3331 đến ngày đó: "
                "không thể %4 chứng từ %5 ngày %6 có thuế GTGT, vì số đã khấu trừ sẽ không còn khớp với sổ sách. "
                "Hãy xóa chứng từ khấu trừ %2 trước, %4 chứng từ %5 rồi lập lại khấu trừ thuế GTGT (Kết chuyển "
                "cuối kỳ > 1. Khấu trừ thuế GTGT).")
                .arg(day.toString(QStringLiteral("MM/yyyy")), first_no, first_date, action, voucher_no, shown_date));
    if (offsets.size() == 1)
        throw RefusalError(
            QStringLiteral(
                "Chứng từ khấu trừ thuế GTGT %1 ngày %2 đã khấu trừ theo số dư TK 133 và 3331 đến ngày đó, tính cả "
                "chứng từ %3 ngày %4: không thể %5 chứng từ %3 có thuế GTGT, vì số đã khấu trừ sẽ không còn khớp với "
                "sổ sách. Hãy xóa chứng từ khấu trừ %1 trước, %5 chứng từ %3 rồi lập lại khấu trừ thuế GTGT (Kết "
                "chuyển cuối kỳ > 1. Khấu trừ thuế GTGT).")
                .arg(first_no, first_date, voucher_no, shown_date, action));
    // The query reads one row more than is named, which shows whether others remain; only then are
    // they counted. Were the limit 3 with 7 standing, 4 rows come back, three are named and the
    // text adds 4 others.
    const qint64 standing =
        offsets.size() > static_cast<size_t>(NAMED_OFFSETS)
            ? db::scalar(conn,
                         QStringLiteral("SELECT COUNT(*) FROM vouchers INDEXED BY idx_vouchers_type_date "
                                        "WHERE voucher_type = ? AND voucher_date >= ?"),
                         {OFFSET_TYPE, date})
                  .toLongLong()
            : static_cast<qint64>(offsets.size());
    QStringList named;
    for (size_t i = 0; i < offsets.size() && i < static_cast<size_t>(NAMED_OFFSETS); ++i)
        named << QStringLiteral("%1 ngày %2")
                     .arg(offsets[i].text("voucher_no"), date_utils::format_date_vn(offsets[i].text("voucher_date")));
    QString list = named.join(QStringLiteral(", "));
    if (standing > NAMED_OFFSETS)
        list += QStringLiteral(" và %1 chứng từ khấu trừ khác sau đó").arg(standing - NAMED_OFFSETS);
    // One arg call with all the values fills the places in a single pass, so a percent sign in a
    // voucher number is not taken for a place.
    throw RefusalError(
        QStringLiteral(
            "Các chứng từ khấu trừ thuế GTGT %1 đã khấu trừ theo số dư TK 133 và 3331 đến ngày của từng chứng từ, "
            "tính cả chứng từ %2 ngày %3: không thể %4 chứng từ %2 có thuế GTGT, vì số đã khấu trừ sẽ không còn "
            "khớp với sổ sách. Hãy xóa các chứng từ khấu trừ đó trước, %4 chứng từ %2 rồi lập lại khấu trừ thuế "
            "GTGT của từng kỳ, từ kỳ sớm nhất (Kết chuyển cuối kỳ > 1. Khấu trừ thuế GTGT).")
            .arg(list, voucher_no, shown_date, action));
}

// Rows at zero VAT do not count, while negative VAT does; a voucher without rows moves none.
bool moves_vat(db::Connection& conn, qint64 voucher_id) {
    return db::query_one(conn, QStringLiteral("SELECT 1 FROM vat_invoices WHERE voucher_id = ? AND vat <> 0 LIMIT 1"),
                         {voucher_id})
        .has_value();
}

// Call this while the voucher and its register rows still exist: once they are deleted, no VAT is
// found and nothing is refused.
void refuse_removal_after_offset(db::Connection& conn, qint64 voucher_id, const QString& action) {
    refuse_after_offset(conn, voucher_id, action, moves_vat(conn, voucher_id));
}

}  // namespace vat_offset_guard
