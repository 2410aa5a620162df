// The vouchers of one month of a register posted month by month.
#include "core/period_vouchers.h"

#include "core/db_voucher_delete.h"

#include <vector>

namespace db {

PeriodVouchers delete_period_vouchers(Connection& conn, const char* entries, const QString& period) {
    PeriodVouchers found;
    // The table's name is the program's constant, never input.
    const QString table = QString::fromLatin1(entries);
    found.rows =
        scalar(conn, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE period = ?").arg(table), {period}).toLongLong();
    std::vector<qint64> ids;
    for (const Row& r : query(conn,
                              QStringLiteral("SELECT v.id, v.voucher_no FROM vouchers v WHERE v.id IN "
                                             "(SELECT voucher_id FROM %1 WHERE period = ?) ORDER BY v.id")
                                  .arg(table),
                              {period})) {
        ids.push_back(r.integer(QStringLiteral("id")));
        found.voucher_numbers << r.text(QStringLiteral("voucher_no"));
    }
    // A month's depreciation, allocation or payroll moves no stock: there is
    // no stock check to give.
    for (const qint64 id : ids) delete_voucher(conn, id, {});
    return found;
}

}  // namespace db
