// The attendance page driven through its widgets: a day's statuses, their
// save, and the month's summary with its flag on missing days.
#include "payroll/attendance.h"
#include "payroll/payroll.h"
#include "support.h"
#include "ui/payroll/attendance_tab.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

namespace {

// Each test stores its employees first and then builds the tab. The helpers read the two tables of
// the page, the day's statuses and the month's summary, while stored() looks past the page at the
// table of entries.
class AttendanceScreen : public testing_support::DbTest {
protected:
    // The flag on missing days depends on today's date: on 5 March five days of the month have
    // passed, and the tests count on that.
    void SetUp() override { app_clock::set_today(QDate(2026, 3, 5)); }
    // Returns the new employee's id, read right after the insert on the same connection. An
    // employee stored with active 0 is not listed on the page.
    qint64 employee(const QString& code, const QString& name, int active = 1) {
        db::exec(conn, "INSERT INTO employees (code, name, base_salary, active) VALUES (?, ?, 1, ?)",
                 {code, name, active});
        return db::last_insert_id(conn);
    }
    // The status is a combo placed in the third column, not an item, so it has to be fetched as
    // the cell's widget.
    static QComboBox* status(const ui::AttendanceTab& s, int row) {
        return qobject_cast<QComboBox*>(s.day_table->cellWidget(row, 2));
    }
    // Reads the code behind each choice, such as "P", and not the label shown with it.
    static QStringList shown_statuses(const ui::AttendanceTab& s) {
        QStringList out;
        for (int r = 0; r < s.day_table->rowCount(); ++r) out << status(s, r)->currentData().toString();
        return out;
    }
    // "code recorded work-days" per summary row.
    static QStringList summary(const ui::AttendanceTab& s) {
        QStringList out;
        for (int r = 0; r < s.summary_table->rowCount(); ++r)
            out << QStringLiteral("%1 %2 %3")
                       .arg(s.summary_table->item(r, 0)->text(), s.summary_table->item(r, 2)->text(),
                            s.summary_table->item(r, 3)->text());
        return out;
    }
    // An employee without an entry on that day gives an empty text, which the tests use to show
    // that nothing was written.
    QString stored(qint64 employee_id, const QString& date) {
        return db::scalar(conn, "SELECT status FROM attendance_entries WHERE employee_id = ? AND work_date = ?",
                          {employee_id, date})
            .toString();
    }
    ui::ScriptedPrompts prompts;
};

TEST_F(AttendanceScreen, StatusChoicesAndLegend) {
    // The combo is created without a parent, so the test has to delete it itself.
    QComboBox* combo = ui::_status_combo("P");
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemText(1), "P - Làm nửa ngày");
    EXPECT_EQ(combo->currentData().toString(), "P");
    delete combo;
    // A code that is not among the four choices falls back to X.
    combo = ui::_status_combo("Q");
    EXPECT_EQ(combo->currentData().toString(), "X");
    delete combo;

    ui::AttendanceTab screen(conn);
    // The legend is searched among all labels of the page, so its place in the layout does not
    // matter.
    bool legend = false;
    for (const QLabel* label : screen.findChildren<QLabel*>())
        legend |= label->text() ==
                  "Ký hiệu: X = Làm việc cả ngày  |  P = Làm nửa ngày  |  L = Nghỉ phép (vẫn hưởng lương)  |  O = "
                  "Nghỉ không lương";
    EXPECT_TRUE(legend);

    // No active employee: an empty day saves nothing and says so.
    EXPECT_EQ(screen.day_table->rowCount(), 0);
    screen.save_button->click();
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->text, "Đã lưu chấm công cho 0 nhân viên ngày 05/03/2026.");
    EXPECT_EQ(screen.summary_table->rowCount(), 0);
}

TEST_F(AttendanceScreen, SavingADayAndTheMonthSummary) {
    const qint64 nv2 = employee("NV2", "Bình");
    const qint64 nv10 = employee("NV10", "An");
    const qint64 gone = employee("NV3", "Cũ", 0);
    // The inactive employee has an entry in the month too, and must still be missing from both the
    // day and the summary.
    attendance::record_attendance(conn, gone, "2026-03-04", "L");
    attendance::record_attendance(conn, nv2, "2026-03-04", "P");

    ui::AttendanceTab screen(conn);
    EXPECT_EQ(screen.date_input->date(), QDate(2026, 3, 5));
    ASSERT_EQ(screen.day_table->rowCount(), 2);
    EXPECT_EQ(screen.day_table->item(0, 0)->text(), "NV10");  // by code as text
    EXPECT_EQ(screen.day_table->item(0, 0)->data(Qt::UserRole).toLongLong(), nv10);
    EXPECT_FALSE(screen.day_table->item(0, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(shown_statuses(screen), QStringList({"X", "X"}));  // no entry on the 5th

    // Changing the day reloads it; a stored code outside the list shows X,
    // and saving records X.
    db::exec(conn, "INSERT INTO attendance_entries (employee_id, work_date, status) VALUES (?, '2026-02-27', 'Q')",
             {nv10});
    // On the 4th only the second row has an entry. The first shows X as the default for a day not
    // yet recorded.
    screen.date_input->setDate(QDate(2026, 3, 4));
    EXPECT_EQ(shown_statuses(screen), QStringList({"X", "P"}));
    screen.date_input->setDate(QDate(2026, 2, 27));
    EXPECT_EQ(shown_statuses(screen), QStringList({"X", "X"}));
    screen.save_button->click();
    EXPECT_EQ(stored(nv10, "2026-02-27"), "X");
    screen.date_input->setDate(QDate(2026, 3, 5));

    // Position 1 is P. The other row is left alone, and its default X is stored along with it.
    status(screen, 0)->setCurrentIndex(1);  // An: P
    screen.save_button->click();
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Đã lưu");
    EXPECT_EQ(prompts.last()->text, "Đã lưu chấm công cho 2 nhân viên ngày 05/03/2026.");
    EXPECT_EQ(stored(nv10, "2026-03-05"), "P");
    EXPECT_EQ(stored(nv2, "2026-03-05"), "X");
    EXPECT_EQ(stored(gone, "2026-03-05"), "");  // not shown, not written

    // Five days of March have passed: An has 2 recorded, Bình 3.
    screen.date_input->setDate(QDate(2026, 3, 3));
    screen.save_button->click();
    // An has P on the 5th and X on the 3rd: 2 days recorded, 0.5 + 1 = 1.5 worked. Bình has P on
    // the 4th and X on the 3rd and 5th: 3 recorded, 2.5 worked.
    ASSERT_EQ(summary(screen), QStringList({"NV10 2 1.5", "NV2 3 2.5"}));
    // The colour and the hint sit on the number of recorded days, 2 against 5 passed; the
    // work-days cell beside it has no hint.
    QTableWidgetItem* short_of_days = screen.summary_table->item(0, 2);
    EXPECT_EQ(short_of_days->foreground().color(), QColor("#c0392b"));
    EXPECT_EQ(short_of_days->toolTip(),
              "Mới chấm 2 ngày, trong khi đã qua 5 ngày của tháng - kiểm tra lại trước khi tính lương kẻo thiếu "
              "ngày công.");
    EXPECT_EQ(screen.summary_table->item(0, 3)->toolTip(), "");
    EXPECT_EQ(screen.summary_table->editTriggers(), QAbstractItemView::NoEditTriggers);

    // A saved day whose month cannot be summed is still reported as saved.
    db::exec(conn, "UPDATE attendance_entries SET status = 'Q' WHERE work_date = '2026-03-04'");
    prompts.clear();
    // The day shown is still the 3rd, so saving does not overwrite the unknown status of the 4th.
    // The save succeeds, then summing March fails on that status, which gives two prompts in that
    // order.
    screen.save_button->click();
    ASSERT_EQ(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[0].title, "Đã lưu");
    EXPECT_EQ(prompts.asked[1].kind, "warning");
    EXPECT_EQ(prompts.asked[1].title, "Lỗi");
}

// Bình works until 03/03: his days until then are recorded, the later ones
// list him no more; March sums him, April not.
TEST_F(AttendanceScreen, ALeaverIsListedOnTheDaysOfHisEmploymentOnly) {
    employee("NV1", "An");
    const qint64 binh = employee("NV2", "Bình");
    payroll::set_end_date(conn, binh, "2026-03-03");
    ui::AttendanceTab screen(conn);
    // The page opens on 5 March, after his last day, so one employee is listed. Going back to the
    // 3rd brings him in again, the last day included.
    ASSERT_EQ(screen.day_table->rowCount(), 1);
    EXPECT_EQ(screen.day_table->item(0, 0)->text(), "NV1");
    screen.date_input->setDate(QDate(2026, 3, 3));
    ASSERT_EQ(screen.day_table->rowCount(), 2);
    screen.save_button->click();
    EXPECT_EQ(prompts.last()->text, "Đã lưu chấm công cho 2 nhân viên ngày 03/03/2026.");
    EXPECT_EQ(stored(binh, "2026-03-03"), "X");
    EXPECT_EQ(summary(screen), QStringList({"NV1 1 1", "NV2 1 1"}));
    screen.period_input->setDate(QDate(2026, 4, 1));
    // The month box alone does not reload the summary; the button does.
    screen.summary_button->click();
    EXPECT_EQ(summary(screen), QStringList({"NV1 0 0"}));
}

TEST_F(AttendanceScreen, DaysPassedDependOnTheMonthShown) {
    const qint64 an = employee("NV1", "An");
    // February 2024 has 29 days, so 28 entries leave exactly one missing, the smallest gap that
    // must be flagged.
    for (int d = 1; d <= 28; ++d)
        attendance::record_attendance(conn, an, QStringLiteral("2024-02-%1").arg(d, 2, 10, QLatin1Char('0')), "X");
    // Unpaid leave counts as a recorded day but not as work: 5 recorded, 0 worked, and no flag.
    for (int d = 1; d <= 5; ++d)
        attendance::record_attendance(conn, an, QStringLiteral("2026-03-%1").arg(d, 2, 10, QLatin1Char('0')), "O");
    ui::AttendanceTab screen(conn);
    struct Case {
        QDate month;
        QString summary, tooltip;
    };
    const Case cases[] = {
        {QDate(2024, 2, 1), "NV1 28 28",
         "Mới chấm 28 ngày, trong khi đã qua 29 ngày của tháng - kiểm tra lại trước khi tính lương kẻo thiếu ngày "
         "công."},
        {QDate(2026, 4, 1), "NV1 0 0", ""},   // not begun: nothing passed yet
        {QDate(2026, 3, 20), "NV1 5 0", ""},  // as many as the days passed
    };
    for (const Case& c : cases) {
        screen.period_input->setDate(c.month);
        // Works because each case differs from the summary shown before it, beginning with March's
        // "NV1 5 0" when the tab opens.
        EXPECT_NE(summary(screen), QStringList(c.summary));  // the box alone reloads nothing
        screen.summary_button->click();
        EXPECT_EQ(summary(screen), QStringList(c.summary));
        EXPECT_EQ(screen.summary_table->item(0, 2)->toolTip(), c.tooltip);
    }

    // Saving a day of March while April is shown reloads April.
    screen.period_input->setDate(QDate(2026, 4, 1));
    // The day shown is still 5 March, where O was stored. Position 0 is X.
    status(screen, 0)->setCurrentIndex(0);
    screen.save_button->click();
    EXPECT_EQ(summary(screen), QStringList("NV1 0 0"));
    // Four days of O count 0 and the changed day counts 1, so the save reached March although the
    // summary shows April.
    EXPECT_EQ(attendance::monthly_work_days(conn, an, "2026-03"), 1);  // the 5th is now X
}

}  // namespace
