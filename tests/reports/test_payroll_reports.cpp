// The payroll report reads over months posted through the payroll's own
// preview and posting.
#include "payroll/payroll.h"
#include "payroll_rows.h"
#include "reports/payroll_reports.h"
#include "support.h"

#include <QDate>

namespace {

// NV01 (Kế toán, 10,000,000), NV02 (no department value, 8,000,000), NV03
// (empty department, 60,000,000: above the insurance cap) and NV04 (left the
// company, paid in March only); March and April 2024 posted for the first
// three.
class PayrollReportsData : public testing_support::DbTest {
protected:
    // The clock is fixed before anything is registered or posted. NV02 is registered ahead of
    // NV01, so a report that listed employees in order of entry instead of by code would fail the
    // tests.
    void SetUp() override {
        app_clock::set_today(QDate(2024, 5, 10));
        payroll::register_employee(conn, "NV02", "Trần B", "", "", 8'000'000);
        payroll::register_employee(conn, "NV01", "Nguyễn A", "Kế toán", "Kế toán viên", 10'000'000, 1);
        payroll::register_employee(conn, "NV03", "Lê C", "", "Giám đốc", 60'000'000, 2);
        payroll::register_employee(conn, "NV04", "Phạm D", "Kế toán", "", 9'000'000);
        // Registration is given empty texts, so the missing values are written directly. NV03
        // keeps his empty department, which lets the tests tell an empty text from no value.
        db::exec(conn, "UPDATE employees SET department = NULL, position = NULL WHERE code = 'NV02'");
        post("2024-03", {"NV01", "NV02", "NV03", "NV04"}, 22);
        // Done only after March is posted, so NV04 has exactly one stored month.
        db::exec(conn, "UPDATE employees SET active = 0 WHERE code = 'NV04'");
        post("2024-04", {"NV01", "NV02", "NV03"}, 21.5);
    }

    qint64 id_of(const QString& code) { return testing_support::employee_id(conn, code); }
    // Gives every listed employee the same days and an allowance of 500,000. It can be called
    // again for a month already posted with other employees: their rows are added and the earlier
    // ones stay.
    void post(const QString& period, const QStringList& codes, double days) {
        std::vector<std::pair<QString, double>> worked;
        for (const QString& c : codes) worked.emplace_back(c, days);
        testing_support::post_payroll_month(conn, period, worked, 500'000);
    }
    // Expected figures are read back from the stored pay row by column name, so the tests check
    // that the reports pass on what was posted without repeating the payroll arithmetic.
    double stored(const QString& code, const QString& period, const char* column) {
        return testing_support::stored_pay(conn, code, period, column);
    }
};

TEST_F(PayrollReportsData, MonthSheetsShowTheStoredRowsByCode) {
    const auto detail = payroll_reports::payroll_detail(conn, "2024-03");
    ASSERT_EQ(detail.size(), 4u);  // NV04 has left, his month stays
    EXPECT_EQ(detail[0].code, "NV01");
    EXPECT_EQ(detail[0].department, QString("Kế toán"));
    // NV02's missing department stays without a value here, while NV03's below is an empty text;
    // the sheet must not merge the two.
    EXPECT_FALSE(detail[1].department.has_value());
    EXPECT_EQ(detail[2].department, QString(""));
    EXPECT_DOUBLE_EQ(detail[0].work_days, 22);
    EXPECT_DOUBLE_EQ(detail[0].allowance, 500'000);
    EXPECT_DOUBLE_EQ(detail[0].net_salary, stored("NV01", "2024-03", "net_salary"));
    EXPECT_DOUBLE_EQ(detail[2].personal_income_tax, stored("NV03", "2024-03", "personal_income_tax"));

    const auto pay = payroll_reports::payment_sheet(conn, "2024-04");
    ASSERT_EQ(pay.size(), 3u);
    EXPECT_EQ(pay[2].code, "NV03");
    EXPECT_DOUBLE_EQ(pay[2].net_salary, stored("NV03", "2024-04", "net_salary"));

    // A month with nothing posted and a text not written as year-month both give empty reports,
    // not an error.
    for (const char* empty : {"2024-05", "03/2024"}) {
        EXPECT_TRUE(payroll_reports::payroll_detail(conn, empty).empty());
        EXPECT_TRUE(payroll_reports::payroll_by_department(conn, empty).empty());
        EXPECT_TRUE(payroll_reports::payment_sheet(conn, empty).empty());
        EXPECT_TRUE(payroll_reports::insurance_contribution(conn, empty).empty());
    }
}

TEST_F(PayrollReportsData, DepartmentsGroupAsStored) {
    // A department literally named as the missing ones' label: two rows.
    payroll::register_employee(conn, "NV05", "Vũ E", "(Chưa xác định)", "", 7'000'000);
    // A second posting for March: the four employees already paid keep their rows, and NV05 joins
    // them.
    post("2024-03", {"NV05"}, 20);
    const auto rows = payroll_reports::payroll_by_department(conn, "2024-03");
    // Five employees fall into four groups: NV03, NV02, NV05, and NV01 together with NV04.
    // Grouping by the displayed label instead of the stored value would merge NV02 with NV05 and
    // leave three.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].department, "");  // the empty text sorts first
    EXPECT_EQ(rows[1].department, "(Chưa xác định)");
    EXPECT_EQ(rows[1].employee_count, 1);
    EXPECT_DOUBLE_EQ(rows[1].net_salary, stored("NV02", "2024-03", "net_salary"));  // the missing value first
    EXPECT_EQ(rows[2].department, "(Chưa xác định)");
    EXPECT_DOUBLE_EQ(rows[2].net_salary, stored("NV05", "2024-03", "net_salary"));
    EXPECT_EQ(rows[3].department, "Kế toán");
    EXPECT_EQ(rows[3].employee_count, 2);
    // NV04 is inactive by now, yet his March pay still counts in his department's totals.
    EXPECT_DOUBLE_EQ(rows[3].gross_salary,
                     stored("NV01", "2024-03", "gross_salary") + stored("NV04", "2024-03", "gross_salary"));
    EXPECT_DOUBLE_EQ(rows[3].tax, stored("NV01", "2024-03", "personal_income_tax") +
                                      stored("NV04", "2024-03", "personal_income_tax"));
}

TEST_F(PayrollReportsData, InsuranceBaseIsTheCappedBaseSalary) {
    // The default lương cơ sở 2,340,000 caps a base at 46,800,000.
    auto rows = payroll_reports::insurance_contribution(conn, "2024-03");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_DOUBLE_EQ(rows[0].insurance_base, 10'000'000);
    // The cap is 20 times the base amount: 20 × 2,340,000 = 46,800,000, below NV03's salary of
    // 60,000,000. NV01's 10,000,000 is under it and passes unchanged.
    EXPECT_DOUBLE_EQ(rows[2].insurance_base, 46'800'000);
    EXPECT_DOUBLE_EQ(rows[2].employee_insurance, stored("NV03", "2024-03", "employee_insurance"));
    EXPECT_DOUBLE_EQ(rows[2].employer_insurance, stored("NV03", "2024-03", "employer_insurance"));

    // The catalogue as it stands now, under the cap stored now.
    payroll::set_bhxh_settings(conn, 450'000, 4'960'000);
    // Written directly to the employee row, with no starting month, so it reaches the March report
    // too. A raise made through change_pay_terms leaves earlier months alone.
    db::exec(conn, "UPDATE employees SET base_salary = 12000000 WHERE code = 'NV01'");
    // March is not posted again, yet its bases move. The cap is now 20 × 450,000 = 9,000,000,
    // which cuts NV01's 12,000,000 to 9,000,000 and leaves NV02's 8,000,000 whole.
    rows = payroll_reports::insurance_contribution(conn, "2024-03");
    EXPECT_DOUBLE_EQ(rows[0].insurance_base, 9'000'000);
    EXPECT_DOUBLE_EQ(rows[1].insurance_base, 8'000'000);
}

// A raise from May leaves the months before on their figures; a month that
// carried no contribution shows no insured base; a leaver goes from the list
// of the employees in use and keeps his card.
TEST_F(PayrollReportsData, TheReportsReadEachMonthsFiguresAndTheLeavers) {
    // Sets both salary and dependents from May on: the April insurance base and the list as of 30
    // April must still show 10,000,000.
    payroll::change_pay_terms(conn, id_of("NV01"), "2024-05", 20'000'000, 2);
    // The end date is the last day in use: NV02 is still listed on 30 April and gone from the list
    // of 10 May.
    payroll::set_end_date(conn, id_of("NV02"), "2024-04-30");
    post("2024-05", {"NV03"}, 26);
    post("2024-05", {"NV01"}, 0);  // a month without work or pay
    EXPECT_DOUBLE_EQ(payroll_reports::insurance_contribution(conn, "2024-04")[0].insurance_base, 10'000'000);
    const auto may = payroll_reports::insurance_contribution(conn, "2024-05");
    ASSERT_EQ(may.size(), 2u);
    EXPECT_EQ(may[0].code, "NV01");
    // NV01 has a May row because he was posted, but zero days carried no contribution, so the base
    // is 0 and not his new 20,000,000.
    EXPECT_DOUBLE_EQ(may[0].insurance_base, 0);
    EXPECT_DOUBLE_EQ(may[0].employee_insurance + may[0].employer_insurance, 0);
    EXPECT_DOUBLE_EQ(may[1].insurance_base, 46'800'000);

    const auto in_may = payroll_reports::employee_list(conn, "2024-05-10");
    ASSERT_EQ(in_may.size(), 2u);
    EXPECT_EQ(in_may[0].code, "NV01");
    EXPECT_DOUBLE_EQ(in_may[0].base_salary, 20'000'000);
    EXPECT_EQ(in_may[0].dependents, 2);
    EXPECT_EQ(in_may[1].code, "NV03");
    const auto in_april = payroll_reports::employee_list(conn, "2024-04-30");
    // NV01, NV02 and NV03. NV04 is absent even on this earlier date, because he was made inactive
    // without an end date.
    ASSERT_EQ(in_april.size(), 3u);
    EXPECT_DOUBLE_EQ(in_april[0].base_salary, 10'000'000);
    const auto with_leavers = payroll_reports::employee_list(conn, "2024-05-10", payroll::Leavers::included);
    // Including leavers brings back NV02, who has an end date, but not NV04, who was only made
    // inactive.
    ASSERT_EQ(with_leavers.size(), 3u);
    EXPECT_EQ(with_leavers[1].end_date, QString("2024-04-30"));
}

TEST_F(PayrollReportsData, CardsSummariesAndTheEmployeeList) {
    const auto card = payroll_reports::employee_salary_card(conn, id_of("NV04"));  // inactive: still there
    ASSERT_TRUE(card);
    EXPECT_EQ(card->employee.text("code"), "NV04");
    ASSERT_EQ(card->entries.size(), 1u);
    EXPECT_EQ(card->entries[0].period, "2024-03");
    const auto nv01 = payroll_reports::employee_salary_card(conn, id_of("NV01"));
    ASSERT_EQ(nv01->entries.size(), 2u);
    // Entries run from the oldest month, so index 1 is April, and the half day survives.
    EXPECT_DOUBLE_EQ(nv01->entries[1].work_days, 21.5);
    // An unknown id gives no card at all, unlike the new employee below, who has a card with no
    // entries.
    EXPECT_FALSE(payroll_reports::employee_salary_card(conn, 999999));
    payroll::register_employee(conn, "NV09", "Mới", "", "", 5'000'000);
    const auto fresh = payroll_reports::employee_salary_card(conn, id_of("NV09"));
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->entries.empty());

    // counts holds the expected number of employees for each month returned, oldest first, so its
    // length also checks how many months come back.
    struct Case {
        const char* from;
        const char* to;
        std::vector<int> counts;
    } cases[] = {
        {"2024-01", "2024-12", {4, 3}},
        {"2024-04", "2024-04", {3}},
        {"2024-03", "2024-03", {4}},
        {"2024-04", "2024-03", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        const auto rows = payroll_reports::payroll_summary_by_period(conn, c.from, c.to);
        std::vector<int> counts;
        for (const auto& r : rows) counts.push_back(r.employee_count);
        EXPECT_EQ(counts, c.counts);
    }
    const auto april = payroll_reports::payroll_summary_by_period(conn, "2024-04", "2024-04");
    double net = 0;
    // The month's total must equal the sum of the three stored net salaries.
    for (const char* code : {"NV01", "NV02", "NV03"}) net += stored(code, "2024-04", "net_salary");
    EXPECT_EQ(april[0].period, "2024-04");
    EXPECT_DOUBLE_EQ(april[0].net_salary, net);

    const auto list = payroll_reports::employee_list(conn, "2024-05-10");
    // NV01, NV02, NV03 and the new NV09, who is listed although he has never been paid.
    ASSERT_EQ(list.size(), 4u);  // NV04 left
    EXPECT_EQ(list[0].code, "NV01");
    EXPECT_EQ(list[0].dependents, 1);
    EXPECT_EQ(list[0].expense_account, "6422");
    EXPECT_FALSE(list[1].department.has_value());
    EXPECT_FALSE(list[1].position.has_value());
    EXPECT_EQ(list[3].code, "NV09");
}

}  // namespace
