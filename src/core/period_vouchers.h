#pragma once
// The vouchers of one month of a register posted month by month (the
// payroll, the depreciation of the assets, the allocation of the tools),
// taken out whole so that the month can be posted again: the way round
// that the refusals of a correction under those months name.

#include "core/db.h"

#include <QString>
#include <QStringList>

namespace db {

struct PeriodVouchers {
    QStringList voucher_numbers;  // by voucher id
    qint64 rows = 0;              // the register's rows of the month
};

// Deletes, through delete_voucher (its checks and its cascades) inside the
// caller's transaction, every voucher holding a row of `entries` (a table
// of the program with the columns period and voucher_id) of the month
// `period` ("yyyy-MM"); what it deleted, nothing when the month holds no
// row. The first refusal of a deletion passes unchanged.
PeriodVouchers delete_period_vouchers(Connection& conn, const char* entries, const QString& period);

}  // namespace db
