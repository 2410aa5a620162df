#pragma once
// Payroll months for the tests of the payroll reports, posted through the
// payroll's own preview and posting, and the rows they stored.

#include "core/db.h"
#include "payroll/payroll.h"

#include <QString>

#include <utility>
#include <vector>

namespace testing_support {

inline qint64 employee_id(db::Connection& conn, const QString& code) {
    return db::scalar(conn, "SELECT id FROM employees WHERE code = ?", {code}).toLongLong();
}

// Posts the month's preview of the employees given (code, work days), each
// with `allowance`, dated the 25th; `net` replaces the net pays of the first
// preview rows.
inline void post_payroll_month(db::Connection& conn, const QString& period,
                               const std::vector<std::pair<QString, double>>& days, double allowance,
                               const std::vector<double>& net = {}) {
    std::vector<payroll::PayrollInput> inputs;
    for (const auto& [code, d] : days) inputs.push_back({employee_id(conn, code), d, allowance});
    auto rows = payroll::preview_payroll(conn, period, inputs);
    for (size_t i = 0; i < net.size(); ++i) rows[i].net_salary = net[i];
    payroll::post_payroll(conn, period, period + "-25", rows);
}

// A column of the payroll row the employee has for the month.
inline double stored_pay(db::Connection& conn, const QString& code, const QString& period, const char* column) {
    return db::scalar(conn,
                      QStringLiteral("SELECT %1 FROM payroll_entries WHERE employee_id = ? AND period = ?")
                          .arg(QString::fromLatin1(column)),
                      {employee_id(conn, code), period})
        .toDouble();
}

}  // namespace testing_support
