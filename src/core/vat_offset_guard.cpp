#include "core/vat_offset_guard.h"

#include "core/date_utils.h"
#include "core/errors.h"

#include <QDate>

namespace vat_offset_guard {

void refuse_after_offset(db::Connection& conn, qint64 voucher_id, const QString& action, bool moves_vat) {
    if (!moves_vat) return;
    const auto voucher = db::query_one(
        conn, QStringLiteral("SELECT voucher_no, voucher_date, voucher_type FROM vouchers WHERE id = ?"), {voucher_id});
    if (!voucher || voucher->text("voucher_type") == OFFSET_TYPE) return;
    const QString date = voucher->text("voucher_date");
    const QDate day = QDate::fromString(date, Qt::ISODate);
    if (!day.isValid()) return;
    const QString month_end = QDate(day.year(), day.month(), 1).addMonths(1).addDays(-1).toString(Qt::ISODate);
    const auto offset = db::query_one(conn,
                                      QStringLiteral("SELECT voucher_no, voucher_date FROM vouchers "
                                                     "INDEXED BY idx_vouchers_type_date WHERE voucher_type = ? "
                                                     "AND voucher_date BETWEEN ? AND ? ORDER BY voucher_date LIMIT 1"),
                                      {OFFSET_TYPE, date, month_end});
    if (!offset) return;
    const QString offset_no = offset->text("voucher_no");
    throw RefusalError(
        QStringLiteral(
            "Tháng %1 đã khấu trừ thuế GTGT bằng chứng từ %2 ngày %3, theo số dư TK 133 và 3331 đến ngày đó: "
            "không thể %4 chứng từ %5 ngày %6 có thuế GTGT, vì số đã khấu trừ sẽ không còn khớp với sổ sách. "
            "Hãy xóa chứng từ khấu trừ %2 trước, %4 chứng từ %5 rồi lập lại khấu trừ thuế GTGT (Kết chuyển "
            "cuối kỳ > 1. Khấu trừ thuế GTGT).")
            .arg(day.toString(QStringLiteral("MM/yyyy")), offset_no,
                 date_utils::format_date_vn(offset->text("voucher_date")), action, voucher->text("voucher_no"),
                 date_utils::format_date_vn(date)));
}

void refuse_removal_after_offset(db::Connection& conn, qint64 voucher_id, const QString& action) {
    refuse_after_offset(
        conn, voucher_id, action,
        db::query_one(conn, QStringLiteral("SELECT 1 FROM vat_invoices WHERE voucher_id = ? LIMIT 1"), {voucher_id})
            .has_value());
}

}  // namespace vat_offset_guard
