#pragma once
// The dialogs the employee catalogue opens for one employee: a change of the
// base salary and dependents from a month on, and the end of the employment.
// Each is accepted only after a saved change.

#include "core/db.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/unsaved_work.h"

#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;

namespace ui {

class AmountBox;

// "Điều chỉnh lương": the employee's figures month by month, and the month
// from which a new base salary and number of dependents apply. It opens on
// the month after the last one paid (this month when that is later), with
// the figures in force then.
class EmployeePayDialog : public WorkDialog {
    Q_OBJECT
public:
    EmployeePayDialog(db::Connection& conn, qint64 employee_id);

    // The button "Lưu thay đổi".
    void save();

    const qint64 employee_id;
    QTableWidget* history_table;  // "Từ kỳ", "Lương cơ bản", "Số người PT"
    QDateEdit* period_input;
    AmountBox* salary_input;
    NumberBox* dependents_input;
    QPushButton* save_button;

private:
    void show_history();

    db::Connection& conn;
    QString code_;
};

// "Nghỉ việc": the last day of the employment; no later month's payroll or
// attendance holds the employee. For an employment already ended, "Bỏ ngày
// nghỉ việc" takes the end away. A day typed and not saved is asked about
// before the dialog closes.
class EmployeeLeavingDialog : public WorkDialog {
    Q_OBJECT
public:
    EmployeeLeavingDialog(db::Connection& conn, qint64 employee_id);

    // "Xác nhận nghỉ việc" and "Bỏ ngày nghỉ việc".
    void save();
    void take_back();

    const qint64 employee_id;
    QDateEdit* end_date_input;
    QPushButton* save_button;
    QPushButton* take_back_button;  // shown only for an employment ended

private:
    db::Connection& conn;
    QString code_;
};

}  // namespace ui
