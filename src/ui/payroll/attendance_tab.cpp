/*
 * Lets the user set one status per employee for a day and shows the month's totals below. The code
 * cell of a day row carries the employee's id and the third cell holds a drop-down whose item data
 * is the status code, so save_day() rebuilds the entries from the table alone. Changing the date
 * refills the day table, while the summary follows its own month box and is refreshed by its
 * button and after a save. Failures in the slots are reported through guard().
 */
#include "ui/payroll/attendance_tab.h"
#include "core/date_utils.h"

#include "core/app_clock.h"
#include "core/numtext.h"
#include "payroll/attendance.h"
#include "payroll/payroll.h"
#include "ui/widgets/date_box.h"
#include "ui/widgets/guard.h"
#include "ui/widgets/load_when_shown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/table_items.h"

#include <QBrush>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTableWidget>
#include <QVBoxLayout>

#include <map>

namespace ui {
namespace {

const QString FAILURE_TITLE = QStringLiteral("Lỗi");

// Table items are editable by default, so the flag is taken away to keep the code and name from
// being typed over. The other flags stay, and the row can still be selected.
QTableWidgetItem* read_only(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// The days of the month already passed, today counted: all of them for an
// earlier month, none for a month not yet begun.
int days_passed(const QDate& month, const QDate& today) {
    // Both dates are brought to the first of their month, so the comparison ignores the day. With
    // today 15 March 2026, March gives 15, February gives 28 and April gives 0.
    const QDate first(month.year(), month.month(), 1);
    const QDate this_month(today.year(), today.month(), 1);
    if (first == this_month) return today.day();
    return first < this_month ? first.daysInMonth() : 0;
}

}  // namespace

const std::vector<std::pair<QString, QString>>& status_options() {
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid and each row's drop-down reuses the same list.
    static const std::vector<std::pair<QString, QString>> options = [] {
        std::vector<std::pair<QString, QString>> out;
        for (const auto& s : attendance::ATTENDANCE_STATUSES)
            out.emplace_back(s.code + QStringLiteral(" - ") + s.label, s.code);
        return out;
    }();
    return options;
}

QComboBox* _status_combo(const QString& current) {
    auto* combo = new QComboBox;
    for (const auto& [text, code] : status_options()) combo->addItem(text, code);
    // findData() gives -1 for an unknown code; the combo then stays on the entry that became
    // current when the first item was added.
    const int index = combo->findData(current);
    if (index >= 0) combo->setCurrentIndex(index);
    return combo;
}

AttendanceTab::AttendanceTab(db::Connection& conn) : conn(conn) {
    auto* layout = new QVBoxLayout(this);
    QStringList legend;
    for (const auto& s : attendance::ATTENDANCE_STATUSES) legend << s.code + QStringLiteral(" = ") + s.label;
    auto* legend_label = new QLabel(QStringLiteral("Ký hiệu: ") + legend.join(QStringLiteral("  |  ")));
    legend_label->setWordWrap(true);
    layout->addWidget(legend_label);

    // A label, a date box and its button, left-aligned.
    auto date_row = [layout](const QString& label, QDateEdit* box, const QString& button_text) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(label));
        row->addWidget(box);
        auto* button = new QPushButton(button_text);
        row->addWidget(button);
        row->addStretch();
        layout->addLayout(row);
        return button;
    };
    const QDate today = app_clock::today();
    date_input = date_box(today);
    save_button = date_row(QStringLiteral("Ngày chấm công:"), date_input, QStringLiteral("Lưu chấm công ngày này"));

    day_table = new QTableWidget(0, 3);
    day_table->setHorizontalHeaderLabels(
        {QStringLiteral("Mã NV"), QStringLiteral("Họ tên"), QStringLiteral("Trạng thái")});
    day_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    day_table->setMaximumHeight(260);
    layout->addWidget(day_table);

    layout->addWidget(new QLabel(QStringLiteral("Tổng hợp ngày công quy đổi trong tháng:")));
    period_input = month_box(today);
    summary_button = date_row(QStringLiteral("Kỳ:"), period_input, QStringLiteral("Xem tổng hợp tháng"));

    summary_table = make_list_table({QStringLiteral("Mã NV"), QStringLiteral("Họ tên"),
                                     QStringLiteral("Số ngày đã chấm"), QStringLiteral("Ngày công quy đổi")},
                                    1);
    layout->addWidget(summary_table);

    // Connected after the box has received today's date, so building the page does not start a
    // load; the first one is left to load_when_shown below.
    connect(date_input, &QDateEdit::dateChanged, this, [this] { guard(this, FAILURE_TITLE, [this] { load_day(); }); });
    connect(save_button, &QPushButton::clicked, this,
            [this] { guard(this, QStringLiteral("Không thể lưu"), [this] { save_day(); }); });
    connect(summary_button, &QPushButton::clicked, this,
            [this] { guard(this, FAILURE_TITLE, [this] { load_summary(); }); });
    load_when_shown({this}, FAILURE_TITLE, [this] {
        load_day();
        load_summary();
    });
}

void AttendanceTab::load_day() {
    const QString day = date_input->date().toString(Qt::ISODate);
    // Those still employed on the day.
    const std::vector<db::Row> employees = payroll::employees_on(conn, day);
    // Keyed by employee so that the rows below can look up their status; an employee without an
    // entry is simply absent from the map.
    std::map<qint64, QString> statuses;
    for (const db::Row& row : db::query(
             conn, QStringLiteral("SELECT employee_id, status FROM attendance_entries WHERE work_date = ?"), {day}))
        statuses[row.integer(QStringLiteral("employee_id"))] = row.text(QStringLiteral("status"));

    // Both queries have run by now, so a failed read leaves the table as it was. Passing through
    // zero rows removes the old items and drop-downs before the new ones are set.
    day_table->setRowCount(0);
    day_table->setRowCount(static_cast<int>(employees.size()));
    for (int i = 0; i < day_table->rowCount(); ++i) {
        const db::Row& e = employees[static_cast<size_t>(i)];
        const qint64 id = e.integer(QStringLiteral("id"));
        QTableWidgetItem* code = read_only(e.text(QStringLiteral("code")));
        // save_day() reads the id back from this cell, so it must stay on column 0.
        code->setData(Qt::UserRole, id);
        day_table->setItem(i, 0, code);
        day_table->setItem(i, 1, read_only(e.text(QStringLiteral("name"))));
        const auto status = statuses.find(id);
        // The X shown for a missing entry is not merely a display: save_day() stores whatever the
        // drop-downs hold. If one of three employees has a stored P, the rows show X, P, X and a
        // save records all three.
        day_table->setCellWidget(i, 2, _status_combo(status == statuses.end() ? QStringLiteral("X") : status->second));
    }
}

void AttendanceTab::save_day() {
    const QString day = date_input->date().toString(Qt::ISODate);
    std::vector<attendance::AttendanceInput> entries;
    // The whole table is sent, not just the rows that were changed. Column 2 must hold a drop-down
    // in each row, as load_day() sets it, because the pointer is used unchecked.
    for (int r = 0; r < day_table->rowCount(); ++r) {
        const auto* combo = qobject_cast<QComboBox*>(day_table->cellWidget(r, 2));
        entries.push_back(
            {day_table->item(r, 0)->data(Qt::UserRole).toLongLong(), combo->currentData().toString(), std::nullopt});
    }
    // An exception here goes to the guard of the save button, so the success message and the
    // reload of the summary are reached only once the call has returned.
    const int count = attendance::record_attendance_bulk(conn, day, entries);
    prompts().information(
        this, QStringLiteral("Đã lưu"),
        QStringLiteral("Đã lưu chấm công cho %1 nhân viên ngày %2.").arg(count).arg(date_utils::format_date_vn(day)));
    // The day is stored: a summary that fails must not read as a failed save.
    guard(this, FAILURE_TITLE, [this] { load_summary(); });
}

void AttendanceTab::load_summary() {
    const QDate month = period_input->date();
    const auto rows = attendance::monthly_summary(conn, month.toString(QStringLiteral("yyyy-MM")));
    // Counted in calendar days, weekends included, because that is what days_recorded is compared
    // with below.
    const int passed = days_passed(month, app_clock::today());
    summary_table->setRowCount(0);
    summary_table->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < summary_table->rowCount(); ++i) {
        const auto& row = rows[static_cast<size_t>(i)];
        summary_table->setItem(i, 0, new QTableWidgetItem(row.code));
        summary_table->setItem(i, 1, new QTableWidgetItem(row.name));
        auto* recorded = new QTableWidgetItem(numtext::integer(row.days_recorded));
        // On the 10th of the current month, 8 recorded days are coloured and explained, 10 are
        // not. A past month of 31 days needs 31 recorded days, and a month not yet begun has 0
        // days passed, so nobody is flagged in it.
        if (row.days_recorded < passed) {
            recorded->setForeground(QBrush(QColor(SHORT_OF_DAYS_COLOR)));
            recorded->setToolTip(QStringLiteral("Mới chấm %1 ngày, trong khi đã qua %2 ngày của tháng - kiểm tra lại "
                                                "trước khi tính lương kẻo thiếu ngày công.")
                                     .arg(row.days_recorded)
                                     .arg(passed));
        }
        summary_table->setItem(i, 2, recorded);
        summary_table->setItem(i, 3, new QTableWidgetItem(numtext::g(row.work_days)));
    }
}

}  // namespace ui
