#pragma once
// The payroll reports on the report frame, and their host "BC Nhân sự, tiền
// lương" (menu "Báo cáo"):
//   EmployeeListReport            the employees in use ("Tải lại")
//   PayrollSheetReport            one month's sheet: the payroll, its totals by
//                                 department, the payment sheet or the
//                                 insurance sheet ("Kỳ lương:", "Lọc")
//   EmployeeSalaryCardReport      one employee's months, reloaded when another
//                                 employee is chosen
//   PayrollSummaryByPeriodReport  the totals of each month of a range, the
//                                 last six months at first
// None takes the fiscal year: the months stay as the user chose them.

#include "core/db.h"
#include "ui/reports/report_frame.h"
#include "ui/reports/report_host.h"

class QComboBox;

namespace ui {

class EmployeeListReport : public ReportFrame {
    Q_OBJECT
public:
    explicit EmployeeListReport(db::Connection& conn, QWidget* parent = nullptr);

protected:
    std::optional<ReportQuery> load() override;
};

// The one-month sheets differ only in their columns, query and total line.
enum class PayrollSheet { detail, by_department, payment, insurance };

// The sheet of the month picked (this month at first); the exports name the
// month of the rows shown ("Kỳ yyyy-MM").
class PayrollSheetReport : public ReportFrame {
    Q_OBJECT
public:
    PayrollSheetReport(db::Connection& conn, PayrollSheet sheet, QWidget* parent = nullptr);

protected:
    std::optional<ReportQuery> load() override;

private:
    PayrollSheet sheet_;
};

// The chosen employee's months (among those in use, listed once when built).
class EmployeeSalaryCardReport : public ReportFrame {
    Q_OBJECT
public:
    explicit EmployeeSalaryCardReport(db::Connection& conn, QWidget* parent = nullptr);
    QComboBox* employee_combo = nullptr;

protected:
    std::optional<ReportQuery> load() override;
};

class PayrollSummaryByPeriodReport : public ReportFrame {
    Q_OBJECT
public:
    explicit PayrollSummaryByPeriodReport(db::Connection& conn, QWidget* parent = nullptr);

protected:
    std::optional<ReportQuery> load() override;
};

// The seven pages, the employee list first.
class PayrollReportsTab : public ReportHost {
    Q_OBJECT
public:
    explicit PayrollReportsTab(db::Connection& conn, QWidget* parent = nullptr);
};

}  // namespace ui
