#pragma once
// The section "Nhân sự, tiền lương": a note on how pay is computed above its
// four pages: the employee catalogue, the daily attendance, the month's
// payroll and the insurance cap settings.
//
// The payroll pages keep each employee's id in the code cell of its row
// under Qt::UserRole and match rows to employees by that id, never by
// position.

#include "core/db.h"
#include "payroll/payroll.h"
#include "ui/widgets/number_box.h"
#include "ui/widgets/screen_protocol.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace ui {

class AmountBox;
class WrapTabWidget;

// The employee catalogue: the active employees, those who left included,
// with the base salary and dependents in force this month and the last day
// of a finished employment, above a one-line form that adds one. The
// selected employee's base salary and dependents change from a month on
// (EmployeePayDialog), and an employment ends (EmployeeLeavingDialog).
class EmployeesTab : public QWidget {
public:
    explicit EmployeesTab(db::Connection& conn);

    // Reads the active employees again, by code as text.
    void reload();
    // The add button: reads the form, registers the employee, clears the
    // form (the dependents and the expense account stay for the next one).
    void add_employee();
    // The two buttons under the list: the dialog for the selected employee,
    // then a reload when it saved.
    void change_selected_pay();
    void end_selected_employment();

    enum Column { CODE, NAME, DEPARTMENT, POSITION, BASE_SALARY, DEPENDENTS, EXPENSE_ACCOUNT, END_DATE };

    QTableWidget* table;
    QPushButton* pay_button;
    QPushButton* leaving_button;
    QLineEdit* code_input;
    QLineEdit* name_input;
    QComboBox* dept_input;
    QLineEdit* position_input;
    QLineEdit* salary_input;
    NumberBox* dependents_input;
    QComboBox* expense_account_input;
    QPushButton* add_button;

private:
    // The employee id of the selected row, or none after the "Chưa chọn"
    // warning.
    std::optional<qint64> selected_employee();

    db::Connection& conn;
};

// One month's payroll: the active employees still employed in the month,
// with editable work days and allowance, work days taken from attendance,
// "Tính lương" computing the preview it holds, "Lập bảng lương" posting that
// preview, and "Xóa bảng lương kỳ này" deleting the month's posted payroll.
// Another month chosen lists that month's employees, unless the sheet holds
// work typed (then "Nạp danh sách nhân viên" does, and "Tính lương" marks a
// listed employee who left before the month "(đã nghỉ việc)"); where the
// month chosen holds the posted pay of an employee whose row holds that work,
// the question about it comes first (kept: the month stays as it was).
class PayrollTabInner : public QWidget {
public:
    explicit PayrollTabInner(db::Connection& conn);

    // The month of period_input as "yyyy-MM".
    QString current_period() const;
    // The work days the sheet proposes for row `row` in the month shown.
    double proposed_days(int row) const;
    // Refills the table from the active employees still employed in the
    // month shown, with their dependents of the month (the work days
    // proposed, "26" but in a leaver's last month, "0" allowance, no results;
    // those paid for the month as posted); keeps the held preview and the
    // total.
    void load_employees();
    // The rows of the employees paid for the month shown show what was
    // posted (work days, allowance and results, none of them editable);
    // rows shown so for another month go back to "26" and "0". Run when the
    // list is loaded, the month changes and before "Tính lương".
    void show_posted();
    // "Nạp danh sách nhân viên": load_employees, once the work typed into
    // the sheet may go (ui::may_drop_work).
    void reload_employees();
    // Writes the month's converted work days from attendance into column 2
    // and names the employees without attendance in the month, once the
    // work typed may go (ui::may_fill_work).
    void fill_from_attendance();
    // Computes the listed employees' pay, holds it and shows it.
    void compute();
    // Posts the held preview, when it was computed for the month shown and
    // the sheet still shows what it was computed from (MSG_SHEET_CHANGED
    // otherwise).
    void post();
    // "Xóa bảng lương kỳ này": after the question naming its vouchers, deletes
    // the month's payroll (payroll::delete_month_payroll) and reloads.
    void delete_month();

    enum Column { CODE, NAME, WORK_DAYS, ALLOWANCE, GROSS, EMPLOYEE_INSURANCE, TAX, NET, DEPENDENTS };
    // The role of the code cell holding the month ("yyyy-MM") the row shows
    // as posted.
    static constexpr int POSTED_PERIOD_ROLE = Qt::UserRole + 1;
    // The role of the code cell holding the employee's last day of work
    // ("yyyy-MM-dd"), if any: the sheet proposes fewer work days in that
    // month (payroll::proposed_work_days).
    static constexpr int END_DATE_ROLE = Qt::UserRole + 2;

    std::vector<payroll::PayrollResult> preview_rows;
    QString preview_period;  // the month preview_rows was computed for
    QDateEdit* period_input;
    QTableWidget* table;
    QLabel* total_label;
    QPushButton* load_button;
    QPushButton* attendance_button;
    QPushButton* compute_button;
    QPushButton* post_button;
    QPushButton* delete_button;

private:
    // The texts of every cell of the table, row by row.
    QStringList sheet_texts() const;
    // Another month chosen on the page (see the class's comment); over work
    // typed that the month's posted rows would replace, asked first.
    void _month_chosen();
    // Whether `period` ("yyyy-MM") holds the posted pay of an employee whose
    // row the sheet shows to fill (not as posted).
    bool _posted_over_rows_to_fill(const QString& period) const;

    db::Connection& conn;
    QStringList _computed_sheet;  // sheet_texts() as the last "Tính lương" left them
    bool _listed = false;         // the list was read once (the page was shown)
    QDate _shown_month;           // the month the sheet shows
};

// The refusal of a posting after the sheet was changed since "Tính lương".
inline const QString MSG_SHEET_CHANGED = QStringLiteral(
    "Bảng lương đã được sửa sau lần bấm 'Tính lương' gần nhất (ngày công, phụ cấp hoặc danh sách nhân viên), nên số "
    "đã tính không còn khớp với bảng. Vui lòng bấm 'Tính lương' lại, kiểm tra rồi mới lập bảng lương.");

// The two amounts that cap the insurance bases.
class BhxhSettingsTab : public QWidget {
public:
    explicit BhxhSettingsTab(db::Connection& conn);

    // Shows the stored amounts (their defaults while none is stored).
    void reload();
    // "Lưu cấu hình": stores both amounts; the boxes keep what was typed.
    void save();

    // Whole đồng, at most 1,000,000,000 each.
    AmountBox* luong_co_so_input;
    AmountBox* luong_toi_thieu_vung_input;
    QPushButton* save_button;

private:
    db::Connection& conn;
};

// The largest amount the cap boxes take.
inline constexpr double MAX_BHXH_SETTING = 1'000'000'000;

class PayrollTab : public QWidget, public HasSubTabs {
public:
    explicit PayrollTab(db::Connection& conn);

    WrapTabWidget* section_sub_tabs() const override { return sub_tabs; }

    QLabel* note_label;
    WrapTabWidget* sub_tabs;
};

// The section's note, with the family deductions of the payroll rules.
QString payroll_note();

}  // namespace ui
