/*
 * Two dialogs that change one employee's pay terms or end of employment. Their constructors read
 * the employee and fill the boxes, and an exception raised there leaves through the constructor to
 * whoever opens the dialog. The save paths are alike: the change runs inside guard(), a failure
 * keeps the dialog open with what was typed, and a success is announced, marked as saved and then
 * accepted. That order matters, since the caller takes acceptance as the sign to reload its list.
 */
#include "ui/payroll/employee_dialogs.h"

#include "core/app_clock.h"
#include "core/date_utils.h"
#include "core/errors.h"
#include "core/numtext.h"
#include "payroll/payroll.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/table_items.h"
#include "ui/widgets/typed_entries.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace ui {
namespace {

const QString CANNOT_SAVE = QStringLiteral("Không thể lưu");

QLabel* wrapped(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}

// "NV001 - Nguyễn Văn An", on top of either dialog.
QLabel* employee_label(const db::Row& e) {
    return wrapped(e.text(QStringLiteral("code")) + QStringLiteral(" - ") + e.text(QStringLiteral("name")));
}

// The month the pay dialog opens on: the month after the last one paid,
// this month when that is later.
QDate first_open_month(db::Connection& conn, qint64 employee_id) {
    const QDate today = app_clock::today();
    const QDate this_month(today.year(), today.month(), 1);
    // Periods are stored as yyyy-MM, so the greatest text is also the latest month. MAX over no
    // rows gives NULL, which becomes an empty string here: the employee has not been paid yet.
    const QString last =
        db::scalar(conn, QStringLiteral("SELECT MAX(period) FROM payroll_entries WHERE employee_id = ?"), {employee_id})
            .toString();
    if (last.isEmpty()) return this_month;
    // "2026-03" is completed to 2026-03-01 and moved on to 2026-04-01. With today in March the
    // dialog opens on April; with today in May it opens on May. A last period of "2026-12" leads
    // to January 2027.
    return std::max(this_month, QDate::fromString(last + QStringLiteral("-01"), Qt::ISODate).addMonths(1));
}

}  // namespace

// ---------------------------------------------------------------- pay

EmployeePayDialog::EmployeePayDialog(db::Connection& conn, qint64 employee_id) : employee_id(employee_id), conn(conn) {
    track_unsaved_work(this, [this] { save(); });
    const db::Row e = payroll::employee_row(conn, employee_id);
    code_ = e.text(QStringLiteral("code"));
    setWindowTitle(QStringLiteral("Điều chỉnh lương - ") + code_);
    setMinimumWidth(420);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(employee_label(e));
    history_table =
        make_list_table({QStringLiteral("Từ kỳ"), QStringLiteral("Lương cơ bản"), QStringLiteral("Số người PT")}, 0);
    history_table->setMaximumHeight(160);
    layout->addWidget(history_table);
    show_history();

    const QDate month = first_open_month(conn, employee_id);
    // The figures are those in force in the month the dialog opens on. Choosing another month
    // afterwards does not read them again, so what stands in the boxes is what will be saved.
    const payroll::PayTerms in_force =
        payroll::pay_terms_in(conn, employee_id, month.toString(QStringLiteral("yyyy-MM")));
    period_input = month_box(month);
    salary_input = new AmountBox;
    salary_input->setValue(in_force.base_salary);
    // The box holds 0 to 20, so a stored number outside that range is shown as the nearest bound:
    // 23 would appear as 20.
    dependents_input = whole_number_box(0, 20, std::clamp(in_force.dependents, 0, 20));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Áp dụng từ kỳ:"), period_input);
    form->addRow(QStringLiteral("Lương cơ bản:"), salary_input);
    form->addRow(QStringLiteral("Số người phụ thuộc:"), dependents_input);
    layout->addLayout(form);
    layout->addWidget(wrapped(QStringLiteral(
        "Các kỳ trước kỳ áp dụng giữ nguyên lương cơ bản và số người phụ thuộc đã tính; kỳ đã lập bảng lương không "
        "thay đổi được.")));

    save_button = new QPushButton(QStringLiteral("Lưu thay đổi"));
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    layout->addWidget(save_button);
    // The boxes were filled by the constructor, not by the user, so this state becomes the
    // starting point from which changes count as unsaved.
    work_saved(this);
}

void EmployeePayDialog::show_history() {
    const std::vector<payroll::PayTerms> history = payroll::pay_history(conn, employee_id);
    history_table->setRowCount(static_cast<int>(history.size()));
    for (int i = 0; i < history_table->rowCount(); ++i) {
        const payroll::PayTerms& t = history[static_cast<size_t>(i)];
        // An empty from_period marks the terms given at registration; it has no month to format,
        // so it gets a wording of its own.
        history_table->setItem(
            i, 0,
            new QTableWidgetItem(t.from_period.isEmpty() ? QStringLiteral("Khi đăng ký")
                                                         : date_utils::format_month_vn(t.from_period)));
        history_table->setItem(i, 1, money_item(t.base_salary));
        history_table->setItem(i, 2, new QTableWidgetItem(numtext::integer(t.dependents)));
    }
}

void EmployeePayDialog::save() {
    QString period;
    const bool saved = guard(this, CANNOT_SAVE, [&] {
        // The checks come before the change and inside the guard, so a refusal is shown under the
        // same title as a failed save and nothing is written. A blank salary is refused before
        // amount() is asked for a figure.
        refuse_unread_entries(this);
        if (salary_input->text().trimmed().isEmpty()) throw RefusalError(QStringLiteral("Vui lòng nhập Lương cơ bản."));
        period = period_input->date().toString(QStringLiteral("yyyy-MM"));
        payroll::change_pay_terms(conn, employee_id, period, salary_input->amount(), dependents_input->whole());
    });
    if (!saved) return;
    prompts().information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đã lưu lương cơ bản và số người phụ thuộc của nhân viên %1 từ kỳ %2.")
                              .arg(code_, date_utils::format_month_vn(period)));
    // Marked as saved before accept(), so that closing the dialog does not ask about changes just
    // stored.
    work_saved(this);
    accept();
}

// ---------------------------------------------------------------- leaving

EmployeeLeavingDialog::EmployeeLeavingDialog(db::Connection& conn, qint64 employee_id)
    : employee_id(employee_id), conn(conn) {
    track_unsaved_work(this, [this] { save(); });
    const db::Row e = payroll::employee_row(conn, employee_id);
    code_ = e.text(QStringLiteral("code"));
    setWindowTitle(QStringLiteral("Nghỉ việc - ") + code_);
    setMinimumWidth(380);
    // Decides two things: the date offered, which is the recorded end or else today, and whether
    // the button that takes the end back is visible.
    const std::optional<QString> ended = e.opt_text(QStringLiteral("end_date"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(employee_label(e));
    end_date_input = date_box(ended ? QDate::fromString(*ended, Qt::ISODate) : app_clock::today());
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Làm việc đến hết ngày:"), end_date_input);
    layout->addLayout(form);
    layout->addWidget(wrapped(QStringLiteral(
        "Từ tháng sau tháng của ngày này, nhân viên không còn trên bảng lương và bảng chấm công. Tháng của ngày nghỉ "
        "việc vẫn tính lương theo ngày công thực tế.")));

    auto* buttons = new QHBoxLayout;
    save_button = new QPushButton(QStringLiteral("Xác nhận nghỉ việc"));
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    buttons->addWidget(save_button);
    take_back_button = new QPushButton(QStringLiteral("Bỏ ngày nghỉ việc"));
    connect(take_back_button, &QPushButton::clicked, this, [this] { take_back(); });
    take_back_button->setVisible(ended.has_value());
    buttons->addWidget(take_back_button);
    buttons->addStretch();
    layout->addLayout(buttons);
}

void EmployeeLeavingDialog::save() {
    QString day;
    const bool saved = guard(this, CANNOT_SAVE, [&] {
        refuse_unread_entries(this);
        // Kept outside the lambda because the message below names the same day that was stored.
        day = end_date_input->date().toString(Qt::ISODate);
        payroll::set_end_date(conn, employee_id, day);
    });
    if (!saved) return;
    prompts().information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đã ghi nhận nhân viên %1 làm việc đến hết ngày %2.")
                              .arg(code_, date_utils::format_date_vn(day)));
    work_saved(this);
    accept();
}

void EmployeeLeavingDialog::take_back() {
    // Passing nullopt clears the end date. The date box is not read, so an unreadable entry in it
    // does not stop this action; work_saved() below then keeps a date typed there from being asked
    // about.
    if (!guard(this, CANNOT_SAVE, [&] { payroll::set_end_date(conn, employee_id, std::nullopt); })) return;
    prompts().information(this, QStringLiteral("Thành công"),
                          QStringLiteral("Đã bỏ ngày nghỉ việc của nhân viên %1.").arg(code_));
    work_saved(this);
    accept();
}

}  // namespace ui
