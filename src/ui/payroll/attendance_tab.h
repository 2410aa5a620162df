#pragma once
// The daily attendance page: one status for every active employee on the
// chosen day, saved at once, and below it the month's recorded and converted
// work days per employee, flagging whoever has fewer recorded days than the
// month has passed.

#include "core/db.h"

#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QComboBox;
class QDateEdit;
class QPushButton;
class QTableWidget;

namespace ui {

// (text shown, code) per attendance status, in the statuses' order:
// "P - Làm nửa ngày".
const std::vector<std::pair<QString, QString>>& status_options();

// A drop-down of status_options() (the code as item data) with `current`
// chosen; the first entry (X) when no entry has that code.
QComboBox* _status_combo(const QString& current = QStringLiteral("X"));

// The colour of the count of an employee short of recorded days.
inline const QString SHORT_OF_DAYS_COLOR = QStringLiteral("#c0392b");

class AttendanceTab : public QWidget {
public:
    explicit AttendanceTab(db::Connection& conn);

    // Refills day_table for the day of date_input; a day without an entry
    // shows X. Runs on every change of the date.
    void load_day();
    // Records every row's status for that day, says how many, then reloads
    // the summary of the month in period_input.
    void save_day();
    // Refills summary_table for the month of period_input.
    void load_summary();

    QDateEdit* date_input;
    QPushButton* save_button;
    QTableWidget* day_table;
    QDateEdit* period_input;
    QPushButton* summary_button;
    QTableWidget* summary_table;

private:
    db::Connection& conn;
};

}  // namespace ui
