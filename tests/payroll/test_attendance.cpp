// Attendance records: statuses, recording a day, month ranges and the
// month's converted work days.
#include "payroll/attendance.h"
#include "payroll/payroll.h"
#include "support.h"

namespace {

using testing_support::refusal_message;

// Employees are inserted by plain SQL and entries are read back the same way, which keeps the
// module's own queries out of the expected values.
class AttendanceDb : public testing_support::DbTest {
protected:
    // The name is built from the code, so "NV10" is called "Tên NV10"; the summary and the refusal
    // text below rely on that. Pass 0 for an employee who is not active.
    qint64 employee(const QString& code, int active = 1) {
        db::exec(conn, "INSERT INTO employees (code, name, base_salary, active) VALUES (?, ?, 1, ?)",
                 {code, "Tên " + code, active});
        return db::last_insert_id(conn);
    }
    // "date status note" of every entry, by employee and date.
    QStringList entries() {
        // A NULL note shows as "-", which keeps it apart from an empty one.
        QStringList out;
        for (const db::Row& r : db::query(conn,
                                          "SELECT employee_id, work_date, status, note FROM attendance_entries "
                                          "ORDER BY employee_id, work_date"))
            out << QStringLiteral("%1 %2 %3 %4")
                       .arg(r.text("employee_id"), r.text("work_date"), r.text("status"),
                            r.is_null("note") ? "-" : r.text("note"));
        return out;
    }
};

// Nothing is trimmed or put in upper case: "x" and " X" are refused although "X" is valid, and so
// is a longer text that begins with a valid letter.
TEST_F(AttendanceDb, StatusesAreMatchedExactly) {
    const qint64 an = employee("NV1");
    const QStringList codes = {"x", " X", "Z", "", "XP"};
    for (const QString& code : codes) {
        try {
            attendance::record_attendance(conn, an, "2024-03-01", code);
            ADD_FAILURE() << code.toStdString();
        } catch (const attendance::AttendanceError& e) {
            // The message quotes the status just as it was given, the leading space of " X"
            // included.
            EXPECT_EQ(e.message(),
                      QStringLiteral("Ký hiệu chấm công '%1' không hợp lệ. Chỉ chấp nhận: X, P, L, O.").arg(code));
        }
    }
    EXPECT_TRUE(entries().isEmpty());
    for (const char* code : {"X", "P", "L", "O"}) EXPECT_NO_THROW(attendance::_validate_status(code));
}

// An employee has at most one entry a day. The second call leaves out the note, and the old one is
// cleared, not kept.
TEST_F(AttendanceDb, RecordingADayAgainReplacesItsStatusAndNote) {
    const qint64 an = employee("NV1");
    attendance::record_attendance(conn, an, "2024-03-01", "X", "Đi công tác");
    // The id is compared after the second call: the row has to be updated in place, and a delete
    // followed by an insert could give it a new id.
    const qint64 id = db::scalar(conn, "SELECT id FROM attendance_entries").toLongLong();
    attendance::record_attendance(conn, an, "2024-03-01", "P");
    EXPECT_EQ(entries(), QStringList({QStringLiteral("%1 2024-03-01 P -").arg(an)}));
    EXPECT_EQ(db::scalar(conn, "SELECT id FROM attendance_entries").toLongLong(), id);
    EXPECT_ANY_THROW(attendance::record_attendance(conn, 999, "2024-03-01", "X"));  // no such employee
    EXPECT_EQ(entries().size(), 1);
}

TEST_F(AttendanceDb, ADayOfManyIsWrittenWholeOrNotAtAll) {
    const qint64 an = employee("NV1");
    const qint64 binh = employee("NV2");
    // An empty day is no error; it answers 0 and writes nothing.
    EXPECT_EQ(attendance::record_attendance_bulk(conn, "2024-03-01", {}), 0);
    EXPECT_TRUE(entries().isEmpty());

    // The same employee twice: the later entry stays, both count.
    EXPECT_EQ(attendance::record_attendance_bulk(conn, "2024-03-01",
                                                 {{an, "X", QString("sáng")}, {binh, "L", {}}, {an, "P", {}}}),
              3);
    // The first entry's note "sáng" is gone as well, since the later entry for the same employee
    // replaces the whole record.
    const QStringList day = {QStringLiteral("%1 2024-03-01 P -").arg(an),
                             QStringLiteral("%1 2024-03-01 L -").arg(binh)};
    EXPECT_EQ(entries(), day);

    // A refused status or a refused row leaves the day as it was.
    EXPECT_EQ(
        refusal_message([&] {
            // The bad status stands between two valid entries, so neither the one before it nor
            // the one after may be kept.
            attendance::record_attendance_bulk(conn, "2024-03-01", {{an, "O", {}}, {binh, "Z", {}}, {an, "X", {}}});
        }),
        "Ký hiệu chấm công 'Z' không hợp lệ. Chỉ chấp nhận: X, P, L, O.");
    // Both statuses are valid here; it is the employee without a row that fails, and the O before
    // it must not survive.
    EXPECT_ANY_THROW(attendance::record_attendance_bulk(conn, "2024-03-01", {{an, "O", {}}, {999, "X", {}}}));
    // Another write follows on the same connection, so that anything left pending by the refused
    // calls would show up in the day.
    db::set_setting(conn, "later_commit", "1");
    EXPECT_EQ(entries(), day);
}

TEST(AttendanceMonths, RangeOfAMonth) {
    // 2000 is a leap year because 400 divides it, 1900 is not because only 100 does. A month
    // without its leading zero is accepted, but the zero is not added to the dates.
    const std::pair<const char*, std::pair<QString, QString>> cases[] = {
        {"2024-02", {"2024-02-01", "2024-02-29"}}, {"2023-02", {"2023-02-01", "2023-02-28"}},
        {"2000-02", {"2000-02-01", "2000-02-29"}}, {"1900-02", {"1900-02-01", "1900-02-28"}},
        {"2024-12", {"2024-12-01", "2024-12-31"}}, {"2024-04", {"2024-04-01", "2024-04-30"}},
        {"2024-2", {"2024-2-01", "2024-2-29"}},
    };
    for (const auto& [period, range] : cases) EXPECT_EQ(attendance::month_date_range(period), range) << period;
    for (const char* bad : {"2024", "2024-13", "2024-00", "2024-02-01", "abc-01", ""})
        EXPECT_THROW(attendance::month_date_range(bad), RefusalError) << bad;
}

// The 24 statuses fill 8 to 31 March: X up to the 27th, P on the 28th and 29th, L on the 30th and
// O on the 31st.
TEST_F(AttendanceDb, MonthTotalsOfTheActiveEmployees) {
    const qint64 nv2 = employee("NV2");
    const qint64 nv10 = employee("NV10");
    // This employee gets an entry in March below and must still have no row in the summary.
    const qint64 gone = employee("NV3", 0);
    // NV2: 20 X, 2 P, 1 L, 1 O in March; one X on the 1st of April.
    std::vector<QString> statuses(20, "X");
    statuses.insert(statuses.end(), {"P", "P", "L", "O"});
    for (size_t i = 0; i < statuses.size(); ++i)
        attendance::record_attendance(conn, nv2, QStringLiteral("2024-03-%1").arg(i + 8, 2, 10, QLatin1Char('0')),
                                      statuses[i]);
    attendance::record_attendance(conn, nv2, "2024-04-01", "X");
    attendance::record_attendance(conn, gone, "2024-03-05", "X");

    const auto rows = attendance::monthly_summary(conn, "2024-03");
    // NV10 has no entries yet and is listed all the same, with zeros.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].employee_id, nv10);  // by code as text
    EXPECT_EQ(rows[0].code, "NV10");
    EXPECT_EQ(rows[0].name, "Tên NV10");
    EXPECT_EQ(rows[0].work_days, 0);
    EXPECT_EQ(rows[0].days_recorded, 0);
    EXPECT_EQ(rows[1].employee_id, nv2);
    EXPECT_EQ(rows[1].work_days, 22);  // the 31st counts, 1 April does not
    EXPECT_EQ(rows[1].days_recorded, 24);
    EXPECT_EQ(attendance::monthly_work_days(conn, nv2, "2024-03"), 22);
    EXPECT_EQ(attendance::get_month_attendance(conn, nv2, "2024-03").size(), 24u);
    EXPECT_EQ(attendance::get_month_attendance(conn, nv2, "2024-03").back().text("work_date"), "2024-03-31");
    // The range becomes "2024-3-01" to "2024-3-29" style text, and stored dates such as
    // "2024-03-08" sort before it, so nothing is found and nothing is refused.
    EXPECT_TRUE(attendance::get_month_attendance(conn, nv2, "2024-3").empty());

    // NV10 leaves on 12/03 after a day recorded ahead on the 20th: March
    // counts his days up to the 12th, April lists him no more, and no day
    // after the 12th is recorded for him (a day of many stays as it was).
    attendance::record_attendance(conn, nv10, "2024-03-11", "X");
    // Has to be recorded before the end date is set; afterwards a day past the 12th is refused.
    attendance::record_attendance(conn, nv10, "2024-03-20", "X");
    payroll::set_end_date(conn, nv10, "2024-03-12");
    // The 11th counts and the 20th does not, although its entry was made.
    EXPECT_EQ(attendance::monthly_summary(conn, "2024-03")[0].days_recorded, 1);
    ASSERT_EQ(attendance::monthly_summary(conn, "2024-04").size(), 1u);
    EXPECT_EQ(attendance::monthly_summary(conn, "2024-04")[0].code, "NV2");
    // The end date is the last day of work and can itself still be recorded.
    attendance::record_attendance(conn, nv10, "2024-03-12", "P");
    const QString refused =
        "Nhân viên NV10 - Tên NV10 đã nghỉ việc (làm việc đến hết ngày 12/03/2024), không thể chấm công ngày "
        "13/03/2024.";
    EXPECT_EQ(refusal_message([&] { attendance::record_attendance(conn, nv10, "2024-03-13", "X"); }), refused);
    // NV2's change to O comes first in the list and is valid, yet it must be undone when NV10 is
    // refused; the query below still finds the X of the 13th.
    EXPECT_EQ(refusal_message([&] {
                  attendance::record_attendance_bulk(conn, "2024-03-13", {{nv2, "O", {}}, {nv10, "X", {}}});
              }),
              refused);
    EXPECT_EQ(db::scalar(conn, "SELECT status FROM attendance_entries WHERE employee_id = ? AND work_date = ?",
                         {nv2, "2024-03-13"})
                  .toString(),
              "X");

    // A status written by something else gives no total.
    db::exec(conn, "UPDATE attendance_entries SET status = 'Q' WHERE work_date = '2024-03-09'");
    // The changed entry is NV2's alone, but the whole summary fails, NV10's row included, rather
    // than giving a total that leaves a day out.
    EXPECT_THROW(attendance::monthly_summary(conn, "2024-03"), AppError);
    EXPECT_THROW(attendance::monthly_work_days(conn, nv2, "2024-03"), AppError);
}

}  // namespace
