// The payroll section and its employee, payroll and cap-settings pages.
#include "ui/payroll/payroll_tab.h"
#include "core/date_utils.h"
#include "core/errors.h"

#include "core/app_clock.h"
#include "core/numtext.h"
#include "payroll/attendance.h"
#include "ui/payroll/attendance_tab.h"
#include "ui/payroll/employee_dialogs.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/expense_combos.h"
#include "ui/widgets/field_grid.h"
#include "ui/widgets/field_row.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/row_actions.h"
#include "ui/widgets/section_pages.h"
#include "ui/widgets/table_items.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/unsaved_work.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace ui {
namespace {

const QString PAYROLL_FAILURE_TITLE = QStringLiteral("Lỗi");
// Used both as the tab's title and inside payroll_note(), so the note keeps naming the tab
// correctly if the title is changed.
const QString SETTINGS_PAGE = QStringLiteral("Cấu hình BHXH");

// Returns the same item so that the call can be nested in setItem(), also around money_item().
// Only the editable flag is removed; text, data and the other flags stay.
QTableWidgetItem* read_only_item(QTableWidgetItem* item) {
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}
QTableWidgetItem* read_only_item(const QString& text) { return read_only_item(new QTableWidgetItem(text)); }

// A figure cell (work days, allowance): empty is 0; otherwise the figure as
// every box reads it ("22,5" and "22.5" are 22.5, "1.500.000" is 1,500,000).
std::optional<double> read_figure_cell(const QString& text) {
    // The two kinds of "nothing" are kept apart: an empty cell is a valid 0.0, while text that is
    // no figure gives nullopt, which compute() and add_employee() turn into a warning.
    if (text.isEmpty()) return 0.0;
    const std::optional<numtext::Figure> figure = numtext::parse_figure(text);
    if (!figure) return std::nullopt;
    return figure->value;
}

qint64 row_employee_id(const QTableWidget* table, int row) {
    // The item is used unchecked, so the row must exist and have its first cell filled. Both
    // tables that use this store the employee's id there under Qt::UserRole when they are loaded.
    return table->item(row, 0)->data(Qt::UserRole).toLongLong();
}

}  // namespace

// ================================================================ employee catalogue

EmployeesTab::EmployeesTab(db::Connection& conn) : conn(conn) {
    auto* layout = new QVBoxLayout(this);
    table = make_list_table({QStringLiteral("Mã NV"), QStringLiteral("Họ tên"), QStringLiteral("Bộ phận"),
                             QStringLiteral("Chức vụ"), QStringLiteral("Lương cơ bản"), QStringLiteral("Số người PT"),
                             QStringLiteral("TK chi phí"), QStringLiteral("Làm việc đến ngày")},
                            NAME);
    // The list is what the books hold, no work of the form.
    table->setProperty(NOT_WORK_PROPERTY, true);
    layout->addWidget(table);
    pay_button = new QPushButton(QStringLiteral("Điều chỉnh lương, người phụ thuộc..."));
    connect(pay_button, &QPushButton::clicked, this, [this] { change_selected_pay(); });
    leaving_button = new QPushButton(QStringLiteral("Nghỉ việc..."));
    connect(leaving_button, &QPushButton::clicked, this, [this] { end_selected_employment(); });
    auto* row_buttons = new QHBoxLayout;
    row_buttons->addWidget(pay_button);
    row_buttons->addWidget(leaving_button);
    row_buttons->addStretch();
    layout->addLayout(row_buttons);

    auto line = [](const QString& placeholder) {
        auto* edit = new QLineEdit;
        edit->setPlaceholderText(placeholder);
        return edit;
    };
    code_input = line(QStringLiteral("Mã NV (vd: NV001)"));
    name_input = line(QStringLiteral("Họ tên"));
    dept_input = make_department_combo(conn);
    position_input = line(QStringLiteral("Chức vụ"));
    // A plain line edit, not an amount box: add_employee() has to parse its text itself, through
    // read_figure_cell().
    salary_input = line(QStringLiteral("Lương cơ bản"));
    dependents_input = whole_number_box(0, 20, 0);
    expense_account_input = make_expense_account_combo();
    add_button = new QPushButton(QStringLiteral("Thêm nhân viên"));
    connect(add_button, &QPushButton::clicked, this, [this] { add_employee(); });
    // Saving unsaved work on this page means adding the employee typed into the form, with the
    // same checks as the button.
    track_unsaved_work(this, [this] { add_employee(); });

    // Each field beside its name, the salary as wide as a figure of ten
    // billion, so that the form fits a small screen.
    salary_input->setMinimumWidth(figure_box_width(salary_input));
    QGridLayout* form = field_grid({{QStringLiteral("Mã NV:"), code_input},
                                    {QStringLiteral("Họ tên:"), name_input},
                                    {QStringLiteral("Bộ phận:"), dept_input},
                                    {QStringLiteral("Chức vụ:"), position_input},
                                    {QStringLiteral("Lương cơ bản:"), salary_input},
                                    {QStringLiteral("Số người phụ thuộc:"), dependents_input},
                                    {QStringLiteral("TK chi phí:"), expense_account_input}});
    // rowCount() - 1 is the grid's last row, so the button stays at the bottom when the form gains
    // rows.
    form->addWidget(add_button, form->rowCount() - 1, 3, Qt::AlignRight);
    layout->addLayout(form);
    load_when_shown({this}, PAYROLL_FAILURE_TITLE, [this] { reload(); });
}

void EmployeesTab::reload() {
    // Employees whose employment has ended are listed too, with the date in the last column.
    // Without them the leaving dialog could not be opened for them to take the end date back.
    const std::vector<db::Row> rows =
        payroll::employees_on(conn, app_clock::today().toString(Qt::ISODate), payroll::Leavers::included);
    table->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < table->rowCount(); ++i) {
        const db::Row& e = rows[static_cast<size_t>(i)];
        auto* code = new QTableWidgetItem(e.text(QStringLiteral("code")));
        // The id travels with the row, so the selection leads to the employee without another
        // look-up by code.
        code->setData(Qt::UserRole, e.integer(QStringLiteral("id")));
        table->setItem(i, CODE, code);
        table->setItem(i, NAME, new QTableWidgetItem(e.text(QStringLiteral("name"))));
        table->setItem(i, DEPARTMENT, new QTableWidgetItem(e.text(QStringLiteral("department"))));
        table->setItem(i, POSITION, new QTableWidgetItem(e.text(QStringLiteral("position"))));
        table->setItem(i, BASE_SALARY, money_item(e.real(QStringLiteral("base_salary"))));
        table->setItem(i, DEPENDENTS, new QTableWidgetItem(numtext::integer(e.integer(QStringLiteral("dependents")))));
        table->setItem(i, EXPENSE_ACCOUNT, new QTableWidgetItem(e.text(QStringLiteral("expense_account"))));
        table->setItem(i, END_DATE, date_item(e.opt_text(QStringLiteral("end_date")).value_or(QString())));
    }
}

// Warns the user itself when nothing is chosen, so callers just return on nullopt and must not add
// a message of their own.
std::optional<qint64> EmployeesTab::selected_employee() {
    const int r = chosen_row(table);
    if (r < 0 || !table->item(r, CODE)) {
        prompts().warning(this, QStringLiteral("Chưa chọn"),
                          QStringLiteral("Vui lòng chọn một nhân viên trong danh sách."));
        return std::nullopt;
    }
    return row_employee_id(table, r);
}

void EmployeesTab::change_selected_pay() {
    const std::optional<qint64> id = selected_employee();
    if (!id) return;
    std::unique_ptr<EmployeePayDialog> dialog;
    // The dialog's constructor reads the database and may throw, so it is built inside the guard.
    // The pointer lives outside because the dialog must last beyond the lambda, until exec() has
    // returned. The list is read again only after an accepted dialog, that is, after a saved
    // change.
    if (!guard(this, PAYROLL_FAILURE_TITLE, [&] { dialog = std::make_unique<EmployeePayDialog>(conn, *id); })) return;
    if (dialog->exec() == QDialog::Accepted) guard(this, PAYROLL_FAILURE_TITLE, [this] { reload(); });
}

void EmployeesTab::end_selected_employment() {
    const std::optional<qint64> id = selected_employee();
    if (!id) return;
    std::unique_ptr<EmployeeLeavingDialog> dialog;
    // Built and run like the pay dialog. Confirming an end and taking one back both accept it, so
    // either one refreshes the date column.
    if (!guard(this, PAYROLL_FAILURE_TITLE, [&] { dialog = std::make_unique<EmployeeLeavingDialog>(conn, *id); }))
        return;
    if (dialog->exec() == QDialog::Accepted) guard(this, PAYROLL_FAILURE_TITLE, [this] { reload(); });
}

void EmployeesTab::add_employee() {
    const QString code = code_input->text().trimmed();
    const QString name = name_input->text().trimmed();
    const QString salary_text = salary_input->text().trimmed();
    // Commas are stripped for the test only, so a salary of just "," counts as missing rather than
    // as a bad number. The untouched text is what gets parsed further down.
    if (code.isEmpty() || name.isEmpty() || QString(salary_text).remove(QLatin1Char(',')).trimmed().isEmpty()) {
        prompts().warning(this, QStringLiteral("Thiếu dữ liệu"),
                          QStringLiteral("Vui lòng nhập Mã NV, Họ tên, Lương cơ bản."));
        return;
    }
    // Covers entries in the form that a box could not read, before the salary is parsed and before
    // anything is stored.
    if (!guard(this, QStringLiteral("Không hợp lệ"), [this] { refuse_unread_entries(this); })) return;
    const std::optional<double> salary = read_figure_cell(salary_text);
    if (!salary) {
        prompts().warning(this, QStringLiteral("Không hợp lệ"), QStringLiteral("Lương cơ bản phải là số."));
        return;
    }
    const bool added = guard(this, QStringLiteral("Không thể thêm"), [&] {
        payroll::register_employee(conn, code, name, dept_input->currentText().trimmed(),
                                   position_input->text().trimmed(), *salary, dependents_input->whole(),
                                   expense_account_input->currentData().toString());
    });
    // On a failure the form keeps what was typed, so it can be corrected and sent again.
    if (!added) return;
    prompts().information(this, QStringLiteral("Thành công"), QStringLiteral("Đã thêm nhân viên %1.").arg(code));
    code_input->clear();
    name_input->clear();
    // The department box accepts free text, so its edit text is emptied rather than an entry
    // chosen. The number of dependents and the expense account are left as they are for the next
    // employee.
    dept_input->setEditText(QString());
    position_input->clear();
    salary_input->clear();
    // The cleared form becomes the new state without unsaved work. The reload follows in a guard
    // of its own, because the employee is already stored and a failed list must not look like a
    // failed addition.
    work_saved(this);
    guard(this, PAYROLL_FAILURE_TITLE, [this] { reload(); });
}

// ================================================================ month's payroll

PayrollTabInner::PayrollTabInner(db::Connection& conn) : conn(conn) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new FieldRow;
    top->addWidget(new QLabel(QStringLiteral("Kỳ lương:")));
    period_input = month_box(app_clock::today());
    top->addWidget(period_input);
    // Takes the action as a member pointer, so that each of the five buttons runs under the same
    // guard. The pointer is captured by value since the click comes long after this helper has
    // returned.
    auto button = [this, top](const QString& text, void (PayrollTabInner::*action)()) {
        auto* b = new QPushButton(text);
        connect(b, &QPushButton::clicked, this,
                [this, action] { guard(this, PAYROLL_FAILURE_TITLE, [&] { (this->*action)(); }); });
        top->addWidget(b);
        return b;
    };
    load_button = button(QStringLiteral("Nạp danh sách nhân viên"), &PayrollTabInner::reload_employees);
    attendance_button = button(QStringLiteral("Lấy ngày công từ Chấm công"), &PayrollTabInner::fill_from_attendance);
    compute_button = button(QStringLiteral("Tính lương"), &PayrollTabInner::compute);
    post_button = button(QStringLiteral("Lập bảng lương"), &PayrollTabInner::post);
    delete_button = button(QStringLiteral("Xóa bảng lương kỳ này"), &PayrollTabInner::delete_month);
    top->addStretch();
    layout->addLayout(top);

    table = new QTableWidget(0, 9);
    table->setHorizontalHeaderLabels({QStringLiteral("Mã NV"), QStringLiteral("Họ tên"), QStringLiteral("Ngày công"),
                                      QStringLiteral("Phụ cấp"), QStringLiteral("Tổng lương gộp"),
                                      QStringLiteral("BH NLĐ đóng"), QStringLiteral("Thuế TNCN"),
                                      QStringLiteral("Thực lĩnh"), QStringLiteral("Số người PT")});
    table->horizontalHeader()->setSectionResizeMode(NAME, QHeaderView::Interactive);
    layout->addWidget(table);
    total_label = new QLabel;
    layout->addWidget(total_label);
    load_when_shown({this}, PAYROLL_FAILURE_TITLE, [this] { load_employees(); });
    // Saving the sheet means posting it. post() guards the storing itself; the outer guard takes
    // what is thrown after that, such as by the reload of the list.
    track_unsaved_work(this, [this] { guard(this, PAYROLL_FAILURE_TITLE, [this] { post(); }); });
    // The month is a choice of what to show: another month lists its own
    // employees, unless work typed into the sheet would go; those paid in it
    // show their sheet as posted.
    period_input->setProperty(NOT_WORK_PROPERTY, true);
    // Remembers the month the sheet belongs to, which _month_chosen() needs when the box has
    // already moved on.
    _shown_month = period_input->date();
    connect(period_input, &QDateEdit::dateChanged, this, [this] {
        // Before the first listing there is no sheet to protect or refresh. The month is only
        // noted, and load_employees() will read it from the box when the page loads.
        if (!_listed) {
            _shown_month = period_input->date();
            return;
        }
        guard(this, PAYROLL_FAILURE_TITLE, [this] { _month_chosen(); });
    });
}

// Handles three cases. Without unsaved work the list of the new month is loaded. With unsaved work
// that no posted row would cover, the same rows stay and only posted figures are refreshed. With
// typed rows that the new month would cover, the user is asked first.
void PayrollTabInner::_month_chosen() {
    const QDate chosen = period_input->date();
    if (has_unsaved_work(this) && _posted_over_rows_to_fill(current_period())) {
        // Those paid in the month chosen would show what was posted over
        // what was typed for them: asked first, the month the work was typed
        // for shown again ("Lưu" posts it); kept, the sheet stays on it.
        const auto show_month = [this](const QDate& month) {
            // Setting the date emits dateChanged, which would lead straight back into this method;
            // the blocker holds the signal for the length of the call.
            const QSignalBlocker quiet(period_input);
            period_input->setDate(month);
        };
        // The box must show the earlier month while the question is open, because post() takes its
        // period from the box. With work typed for March and April chosen, "Lưu" therefore posts
        // March, and April is shown only afterwards.
        show_month(_shown_month);
        // A refusal leaves the box on the earlier month with the sheet untouched; _shown_month has
        // not been changed yet.
        if (!may_drop_work(this, WorkLeaving::fill)) return;
        show_month(chosen);
        _shown_month = chosen;
        load_employees();
        return;
    }
    _shown_month = chosen;
    // show_posted() leaves rows still to fill alone, so typed figures survive the change of month.
    // The list of employees is then not read again.
    if (has_unsaved_work(this))
        show_posted();
    else
        load_employees();
}

bool PayrollTabInner::_posted_over_rows_to_fill(const QString& period) const {
    std::set<qint64> paid;
    for (const db::Row& row :
         db::query(conn, QStringLiteral("SELECT employee_id FROM payroll_entries WHERE period = ?"), {period}))
        paid.insert(row.integer(QStringLiteral("employee_id")));
    // Only rows without a posted mark count. Rows showing posted figures are read-only, so nothing
    // typed can be lost in them.
    for (int r = 0; r < table->rowCount(); ++r)
        if (table->item(r, CODE)->data(POSTED_PERIOD_ROLE).toString().isEmpty() &&
            paid.count(row_employee_id(table, r)))
            return true;
    return false;
}

// The form in which periods are stored and compared, for example "2026-03". Other methods append a
// day to it to get a date.
QString PayrollTabInner::current_period() const { return period_input->date().toString(QStringLiteral("yyyy-MM")); }

double PayrollTabInner::proposed_days(int row) const {
    // Reads the end date from the row's code cell, so load_employees() has to place that cell
    // before it asks for the days. A null value stands for an employment without an end.
    const QVariant end = table->item(row, CODE)->data(END_DATE_ROLE);
    return payroll::proposed_work_days(current_period(),
                                       end.isNull() ? std::nullopt : std::optional<QString>(end.toString()));
}

void PayrollTabInner::load_employees() {
    // Asks for the first day of the month, so somebody who leaves on 10 March is still on the
    // March sheet and no longer on that of April.
    const std::vector<db::Row> rows = payroll::employees_on(conn, current_period() + QStringLiteral("-01"));
    // Set only after the query has succeeded; from now on a change of month goes through
    // _month_chosen().
    _listed = true;
    table->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < table->rowCount(); ++i) {
        const db::Row& e = rows[static_cast<size_t>(i)];
        QTableWidgetItem* code = read_only_item(e.text(QStringLiteral("code")));
        code->setData(Qt::UserRole, e.integer(QStringLiteral("id")));
        code->setData(END_DATE_ROLE, e[QStringLiteral("end_date")]);
        // The new code cell carries no posted mark, so the rows start as rows to fill and
        // show_posted() marks those already paid.
        table->setItem(i, CODE, code);
        table->setItem(i, NAME, read_only_item(e.text(QStringLiteral("name"))));
        table->setItem(i, WORK_DAYS, new QTableWidgetItem(numtext::g(proposed_days(i))));
        table->setItem(i, ALLOWANCE, new QTableWidgetItem(QStringLiteral("0")));
        // The loop relies on the result columns lying side by side from GROSS to NET. They stay
        // empty and read-only until compute() or show_posted() fills them.
        for (int c = GROSS; c <= NET; ++c) table->setItem(i, c, read_only_item(QString()));
        table->setItem(i, DEPENDENTS, read_only_item(numtext::integer(e.integer(QStringLiteral("dependents")))));
    }
    show_posted();
    work_saved(this);
}

// Brings the rows in line with what is posted for the month in the box. A paid row gets the posted
// figures and a mark with the period, a row marked for another month goes back to proposed days
// and no allowance, and an unmarked, unpaid row keeps what was typed. It does not change which
// employees are listed.
void PayrollTabInner::show_posted() {
    const QString period = current_period();
    std::map<qint64, db::Row> posted;
    for (db::Row& row : db::query(conn,
                                  QStringLiteral("SELECT employee_id, work_days, allowance, gross_salary, "
                                                 "employee_insurance, personal_income_tax, net_salary "
                                                 "FROM payroll_entries WHERE period = ?"),
                                  {period}))
        posted.emplace(row.integer(QStringLiteral("employee_id")), std::move(row));
    // What the program shows here is no work typed: a sheet without work
    // stays so.
    const bool clean = !has_unsaved_work(this);
    const QString tip =
        QStringLiteral("Đã lập bảng lương kỳ %1: số đã ghi sổ.").arg(date_utils::format_month_vn(period));
    for (int r = 0; r < table->rowCount(); ++r) {
        QTableWidgetItem* code = table->item(r, CODE);
        const auto found = posted.find(row_employee_id(table, r));
        if (found == posted.end()) {
            // Shown as posted for another month: back to a sheet to fill.
            if (code->data(POSTED_PERIOD_ROLE).toString().isEmpty()) continue;
            code->setData(POSTED_PERIOD_ROLE, QVariant());
            table->setItem(r, WORK_DAYS, new QTableWidgetItem(numtext::g(proposed_days(r))));
            table->setItem(r, ALLOWANCE, new QTableWidgetItem(QStringLiteral("0")));
            for (int c = GROSS; c <= NET; ++c) table->setItem(r, c, read_only_item(QString()));
            continue;
        }
        const db::Row& entry = found->second;
        // The mark tells later steps that the row holds posted figures: compute() compares it with
        // its period, and _posted_over_rows_to_fill() skips rows that have one.
        code->setData(POSTED_PERIOD_ROLE, period);
        // Work days and allowance become read-only here too, unlike in a row to fill, so posted
        // figures cannot be typed over.
        const auto shown = [&](int column, QTableWidgetItem* item) {
            item->setToolTip(tip);
            table->setItem(r, column, read_only_item(item));
        };
        shown(WORK_DAYS, new QTableWidgetItem(numtext::g(entry.real(QStringLiteral("work_days")))));
        shown(ALLOWANCE, money_item(entry.real(QStringLiteral("allowance"))));
        shown(GROSS, money_item(entry.real(QStringLiteral("gross_salary"))));
        shown(EMPLOYEE_INSURANCE, money_item(entry.real(QStringLiteral("employee_insurance"))));
        shown(TAX, money_item(entry.real(QStringLiteral("personal_income_tax"))));
        shown(NET, money_item(entry.real(QStringLiteral("net_salary"))));
    }
    if (clean) work_saved(this);
}

void PayrollTabInner::reload_employees() {
    // Loading replaces the sheet, including typed days and allowances, so it happens only if the
    // user agrees to let them go.
    if (may_drop_work(this, WorkLeaving::fill)) load_employees();
}

void PayrollTabInner::fill_from_attendance() {
    if (!may_fill_work(this)) return;
    std::map<qint64, attendance::AttendanceSummaryRow> by_employee;
    // Indexed by employee because the summary and the sheet need not list the same people in the
    // same order.
    for (const auto& row : attendance::monthly_summary(conn, current_period())) by_employee[row.employee_id] = row;
    QStringList missing;
    for (int r = 0; r < table->rowCount(); ++r) {
        const auto found = by_employee.find(row_employee_id(table, r));
        // An employee in the summary takes its work days even when no day was recorded, but is
        // then still named as missing. One absent from the summary keeps the days already in the
        // cell and is named as well.
        if (found != by_employee.end()) {
            table->item(r, WORK_DAYS)->setText(numtext::g(found->second.work_days));
            if (found->second.days_recorded > 0) continue;
        }
        missing << table->item(r, NAME)->text();
    }
    if (missing.isEmpty()) return;
    prompts().information(this, QStringLiteral("Đã nạp ngày công"),
                          QStringLiteral("Đã nạp ngày công từ Chấm công. Chưa có dữ liệu chấm công cho: ") +
                              missing.join(QStringLiteral(", ")));
}

// Works in three passes: it reads the inputs, asks for the preview, then writes the results into
// the rows. The preview is kept for post() together with its month and the text of the sheet. The
// first step also puts back posted work days that fill_from_attendance() may have replaced.
void PayrollTabInner::compute() {
    // Those paid for the month shown show what was posted, and are left out.
    show_posted();
    std::vector<payroll::PayrollInput> inputs;
    for (int r = 0; r < table->rowCount(); ++r) {
        const std::optional<double> work_days = read_figure_cell(table->item(r, WORK_DAYS)->text());
        const std::optional<double> allowance = read_figure_cell(table->item(r, ALLOWANCE)->text());
        // Stops at the first unreadable row, before any result is computed or the stored preview
        // replaced. Rows are counted from 0 here and from 1 in the message.
        if (!work_days || !allowance) {
            prompts().warning(this, QStringLiteral("Không hợp lệ"),
                              QStringLiteral("Dữ liệu không hợp lệ ở dòng %1.").arg(r + 1));
            return;
        }
        inputs.push_back({row_employee_id(table, r), *work_days, *allowance});
    }
    const QString period = current_period();
    std::vector<payroll::PayrollResult> results = payroll::preview_payroll(conn, period, inputs);
    // The map points into results, so that vector must not grow, shrink or be moved before the
    // loop below is done with it.
    std::map<qint64, const payroll::PayrollResult*> by_employee;
    for (const auto& result : results) by_employee[result.employee.integer(QStringLiteral("id"))] = &result;

    // The listed employees whose employment ended before the month.
    std::set<qint64> employed;
    // The set holds those still employed on the first of the month, inactive ones included. A
    // listed employee without a result is looked up in it to choose the wording of the mark; being
    // absent means the employment has ended.
    for (const db::Row& e : payroll::employees_on(conn, period + QStringLiteral("-01"), payroll::Leavers::left_out,
                                                  payroll::Inactive::included))
        employed.insert(e.integer(QStringLiteral("id")));
    double total = 0;
    for (int r = 0; r < table->rowCount(); ++r) {
        const qint64 id = row_employee_id(table, r);
        const auto found = by_employee.find(id);
        if (found == by_employee.end()) {
            // Paid for this month: shown as posted (show_posted); else
            // posted meanwhile, or gone before the month.
            if (table->item(r, CODE)->data(POSTED_PERIOD_ROLE).toString() == period) continue;
            const QString mark =
                employed.count(id) ? QStringLiteral("(đã lập kỳ này)") : QStringLiteral("(đã nghỉ việc)");
            // The mark fills the result cells so that no figure from an earlier calculation stays
            // beside an employee the preview left out.
            for (int c = GROSS; c <= NET; ++c) table->setItem(r, c, read_only_item(mark));
            continue;
        }
        const payroll::PayrollResult& result = *found->second;
        table->setItem(r, GROSS, read_only_item(money_item(result.gross_salary)));
        table->setItem(r, EMPLOYEE_INSURANCE, read_only_item(money_item(result.employee_insurance)));
        table->setItem(r, TAX, read_only_item(money_item(result.personal_income_tax)));
        table->setItem(r, NET, read_only_item(money_item(result.net_salary)));
        total += result.net_salary;
    }
    // Adds up the rows computed just now. If one of three listed employees is already posted, the
    // total is that of the other two, even though the posted net pay is visible in the table.
    total_label->setText(
        QStringLiteral("Tổng thực lĩnh kỳ %1: %2").arg(date_utils::format_month_vn(period), numtext::money(total)));
    // Moved only now, after the last use of the pointers in by_employee.
    preview_rows = std::move(results);
    preview_period = period;
    // Taken last, when the result cells are filled, so that the copy matches what the user sees.
    // Taken earlier, it would differ at once and post() would refuse an unchanged sheet.
    _computed_sheet = sheet_texts();
}

QStringList PayrollTabInner::sheet_texts() const {
    QStringList texts;
    // Goes row by row through the columns, with an empty text for a missing cell, so added or
    // removed rows change the list's length. The comparison is by text: retyping 22.5 as 22,5
    // counts as a change although the figure is the same.
    for (int r = 0; r < table->rowCount(); ++r)
        for (int c = 0; c < table->columnCount(); ++c)
            texts << (table->item(r, c) ? table->item(r, c)->text() : QString());
    return texts;
}

void PayrollTabInner::post() {
    const QString period = current_period();
    // A preview computed for another month is never posted under this one.
    if (preview_rows.empty() || preview_period != period) {
        prompts().warning(this, QStringLiteral("Chưa có dữ liệu"), QStringLiteral("Vui lòng bấm 'Tính lương' trước."));
        return;
    }
    const bool posted = guard(this, QStringLiteral("Không thể lập bảng lương"), [&] {
        // An entry that cannot be read is refused before the sheet is compared and before anything
        // is posted.
        refuse_unread_entries(this);
        // What is posted is what the sheet shows: a work day, an allowance or
        // the list changed since "Tính lương" is computed again first.
        if (sheet_texts() != _computed_sheet) throw RefusalError(MSG_SHEET_CHANGED);
        // The 28th exists in every month, so the date is valid for February too: period "2026-02"
        // gives 2026-02-28.
        payroll::post_payroll(conn, period, period + QStringLiteral("-28"), preview_rows);
    });
    if (!posted) return;
    prompts().information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đã lập bảng lương kỳ %1.").arg(date_utils::format_month_vn(period)));
    // The preview is used up. Clearing it makes another click ask for "Tính lương" first instead
    // of posting the same rows again, and load_employees() then shows the month as posted.
    preview_rows.clear();
    preview_period.clear();
    _computed_sheet.clear();
    total_label->clear();
    load_employees();
}

void PayrollTabInner::delete_month() {
    const QString period = current_period();
    const QString month = date_utils::format_month_vn(period);
    // Filled twice: by the check, to word the question, and by the deletion itself, so that the
    // final message names the vouchers actually reported as deleted.
    payroll::MonthPayroll found;
    // Asked only about a deletion that can go ahead.
    if (!guard(this, QStringLiteral("Không thể xóa"), [&] {
            refuse_unread_entries(this);
            found = payroll::check_month_deletion(conn, period);
        }))
        return;
    if (!prompts().question(this, QStringLiteral("Xác nhận xóa"),
                            QStringLiteral("Xóa bảng lương kỳ %1 (chứng từ %2, %3 nhân viên)? Các dòng lương của kỳ "
                                           "được xóa cùng chứng từ để tính và lập lại; phiếu chi trả lương (nếu có) "
                                           "không bị xóa.")
                                .arg(month, found.voucher_numbers.join(QStringLiteral(", ")))
                                .arg(found.employees)))
        return;
    // Runs only after a yes. The check and the deletion have separate guards because the question
    // stands between them, and an error in either one ends the method with the sheet unchanged.
    if (!guard(this, QStringLiteral("Không thể xóa"), [&] { found = payroll::delete_month_payroll(conn, period); }))
        return;
    prompts().information(this, QStringLiteral("Đã xóa"),
                          QStringLiteral("Đã xóa bảng lương kỳ %1 (chứng từ %2).")
                              .arg(month, found.voucher_numbers.join(QStringLiteral(", "))));
    // A preview made before the deletion may have left out the employees who were paid, so it is
    // dropped. The reloaded sheet offers them as rows to fill again.
    preview_rows.clear();
    preview_period.clear();
    _computed_sheet.clear();
    total_label->clear();
    load_employees();
}

// ================================================================ insurance caps

BhxhSettingsTab::BhxhSettingsTab(db::Connection& conn) : conn(conn) {
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral(
        "Theo quy định, mức đóng BHXH/BHYT/BHTN của nhân viên lương cao được GIỚI HẠN ở mức trần = 20 lần lương cơ sở "
        "(áp dụng cho BHXH, BHYT, KPCĐ) hoặc 20 lần lương tối thiểu vùng (áp dụng riêng cho BHTN) - phần lương vượt "
        "trần không phải đóng bảo hiểm. Hai mức này do Nhà nước điều chỉnh theo từng thời kỳ, vui lòng tự cập nhật "
        "khi có thay đổi."));
    note->setWordWrap(true);
    layout->addWidget(note);

    auto box = [] {
        auto* b = new AmountBox;
        // The same limit is used in reload() to fit stored values into the box, so the two have to
        // change together.
        b->setMaximum(MAX_BHXH_SETTING);
        b->setMaximumWidth(180);
        return b;
    };
    luong_co_so_input = box();
    luong_toi_thieu_vung_input = box();
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Lương cơ sở (đ/tháng):")));
    row->addWidget(luong_co_so_input);
    row->addWidget(new QLabel(QStringLiteral("Lương tối thiểu vùng (đ/tháng):")));
    row->addWidget(luong_toi_thieu_vung_input);
    row->addStretch();
    layout->addLayout(row);

    save_button = new QPushButton(QStringLiteral("Lưu cấu hình"));
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    auto* button_row = new QHBoxLayout;
    button_row->addWidget(save_button);
    button_row->addStretch();
    layout->addLayout(button_row);
    layout->addStretch();
    load_when_shown({this}, PAYROLL_FAILURE_TITLE, [this] { reload(); });
}

void BhxhSettingsTab::reload() {
    // Brings a stored value into the range of the box: a negative one is shown as 0, one above the
    // limit as the limit. The stored value itself changes only when the user saves.
    auto shown = [](double v) { return std::clamp(v, 0.0, MAX_BHXH_SETTING); };
    luong_co_so_input->setValue(shown(payroll::get_luong_co_so(conn)));
    luong_toi_thieu_vung_input->setValue(shown(payroll::get_luong_toi_thieu_vung(conn)));
}

void BhxhSettingsTab::save() {
    // The message stands inside the guard after the call that stores both amounts, so an exception
    // from that call skips it and the failure is shown instead.
    guard(this, QStringLiteral("Không thể lưu"), [this] {
        payroll::set_bhxh_settings(conn, luong_co_so_input->amount(), luong_toi_thieu_vung_input->amount());
        prompts().information(this, QStringLiteral("Thành công"),
                              QStringLiteral("Đã lưu cấu hình trần đóng BHXH/BHYT/BHTN."));
    });
}

// ================================================================ the section

QString payroll_note() {
    // The deductions are taken from the payroll constants, so the text follows when they change;
    // the formula is fixed wording. By that formula, a base salary of 13,000,000 with 22 work days
    // and an allowance of 500,000 gives 11,000,000 + 500,000 = 11,500,000.
    return QStringLiteral(
               "Tính lương đơn giản hoá: lương = lương cơ bản × (ngày công/26) + phụ cấp. BHXH/BHYT/BHTN tính trên "
               "lương cơ bản, có áp trần đóng theo cấu hình ở tab \"") +
           SETTINGS_PAGE + QStringLiteral("\". Thuế TNCN tính theo biểu lũy tiến từng phần, giảm trừ bản thân ") +
           numtext::money(payroll::PERSONAL_DEDUCTION) + QStringLiteral("đ và người phụ thuộc ") +
           numtext::money(payroll::DEPENDENT_DEDUCTION) +
           QStringLiteral("đ/người (theo Luật Thuế TNCN số 109/2025/QH15).");
}

PayrollTab::PayrollTab(db::Connection& conn) {
    auto* layout = new QVBoxLayout(this);
    note_label = new QLabel(payroll_note());
    note_label->setWordWrap(true);
    layout->addWidget(note_label);
    sub_tabs = new WrapTabWidget;
    // Each page is given as a function that creates it, not as a finished widget, so build_page()
    // is what runs the constructor. The pages keep a reference to the connection, which therefore
    // has to outlive this section.
    const std::pair<QString, std::function<QWidget*()>> pages[] = {
        {QStringLiteral("Danh mục nhân viên"), [&conn] { return new EmployeesTab(conn); }},
        {QStringLiteral("Chấm công"), [&conn] { return new AttendanceTab(conn); }},
        {QStringLiteral("Bảng lương"), [&conn] { return new PayrollTabInner(conn); }},
        {SETTINGS_PAGE, [&conn] { return new BhxhSettingsTab(conn); }},
    };
    // The array's order is the order of the tabs, and the title given to build_page() is also the
    // one on the tab.
    for (const auto& [title, make] : pages) sub_tabs->addTab(build_page(title, make), title);
    layout->addWidget(sub_tabs);
}

}  // namespace ui
