// One employee's pay, the cap settings, a month's preview and its posting,
// and the employee catalogue's writer.
#include "ledger/closing.h"
#include "payroll/payroll.h"
#include "support.h"

#include <cmath>
#include <memory>

namespace {

using testing_support::refusal_message;

// An employees row as the computation reads it.
db::Row employee_row(double base_salary, int dependents, qint64 id = 1, const QString& expense_account = "6422") {
    // Header and values are matched by position, so both lists must keep the same order: id,
    // base_salary, dependents, expense_account.
    return db::Row(std::make_shared<QStringList>(QStringList{"id", "base_salary", "dependents", "expense_account"}),
                   {id, base_salary, dependents, expense_account});
}

// ================================================================ computation

TEST(PayrollComputation, WorkedExamples) {
    // With these settings the shared base stops at 20 × 2,340,000 = 46,800,000 and the base of
    // 3386 at 20 × 4,960,000 = 99,200,000. They are optionals so that a row can also leave them
    // out.
    const std::optional<double> co_so = 2'340'000, vung = 4'960'000;
    struct Case {
        const char* what;
        double base, work_days, allowance;
        int dependents;
        // An absent cap and a cap of 0 both mean no cap: the two uncapped 50M rows expect
        // identical figures.
        std::optional<double> co_so, vung;
        // base_shared is the base of 3382, 3383 and 3384; base_3386 has a cap of its own, so the
        // two part once a salary passes 46,800,000.
        double gross, base_shared, base_3386, employee, employer, taxable, tax, net;
    };
    // Take 50M under the shared cap. The employee pays 9.5 % of 46,800,000 plus 1 % of 50,000,000,
    // which is 4,946,000. Taxable is 50,000,000 − 4,946,000 − 15,500,000 = 29,554,000, the tax
    // 500,000 + 10 % of 19,554,000 = 2,455,400, and the net 42,598,600. The two rounding rows give
    // 2,600,000.5 and 2,600,001.5 before rounding, and go to 2,600,000 and 2,600,002.
    const Case cases[] = {
        {"30M, 1 dependent, caps not reached", 30e6, 26, 1e6, 1, co_so, vung,  //
         31e6, 30e6, 30e6, 3'150'000, 7'050'000, 6'150'000, 307'500, 27'542'500},
        {"50M under the shared cap", 50e6, 26, 0, 0, co_so, vung,  //
         50e6, 46.8e6, 50e6, 4'946'000, 11'030'000, 29'554'000, 2'455'400, 42'598'600},
        {"50M without caps", 50e6, 26, 0, 0, std::nullopt, std::nullopt,  //
         50e6, 50e6, 50e6, 5'250'000, 11'750'000, 29'250'000, 2'425'000, 42'325'000},
        {"50M with caps of 0", 50e6, 26, 0, 0, 0.0, 0.0,  //
         50e6, 50e6, 50e6, 5'250'000, 11'750'000, 29'250'000, 2'425'000, 42'325'000},
        {"120M under the unemployment cap", 120e6, 26, 0, 0, co_so, vung,  //
         120e6, 46.8e6, 99.2e6, 5'438'000, 11'522'000, 99'062'000, 20'218'600, 94'343'400},
        {"a half goes down to even", 5'200'001, 13, 0, 0, co_so, vung,  //
         2'600'000, 5'200'001, 5'200'001, 546'000, 1'222'000, 0, 0, 2'054'000},
        {"a half goes up to even", 5'200'003, 13, 0, 0, co_so, vung,  //
         2'600'002, 5'200'003, 5'200'003, 546'000, 1'222'001, 0, 0, 2'054'002},
        {"no work days: no contribution, no pay", 10e6, 0, 0, 0, co_so, vung,  //
         0, 0, 0, 0, 0, 0, 0, 0},
        {"14 of 26 days without work or pay: no contribution", 10'400'000, 12, 300'000, 0, co_so, vung,  //
         5'100'000, 0, 0, 0, 0, 0, 0, 5'100'000},
        {"13.5 days without work or pay: contributions due", 10'400'000, 12.5, 0, 0, co_so, vung,  //
         5'000'000, 10'400'000, 10'400'000, 1'092'000, 2'444'000, 0, 0, 3'908'000},
        {"31 work days are not capped at 26", 2'600'000, 31, 0, 0, co_so, vung,  //
         3'100'000, 2'600'000, 2'600'000, 273'000, 611'000, 0, 0, 2'827'000},
        {"a tax of 500,000.1 rounds to 500,000", 0, 26, 25'500'001, 0, co_so, vung,  //
         25'500'001, 0, 0, 0, 0, 10'000'001, 500'000, 25'000'001},
    };
    for (const Case& c : cases) {
        // All rows run through the same assertions, so the trace is what tells which row failed.
        SCOPED_TRACE(c.what);
        const db::Row e = employee_row(c.base, c.dependents);
        const payroll::PayrollResult r = payroll::compute_payroll(e, c.work_days, c.allowance, c.co_so, c.vung);
        EXPECT_EQ(r.employee.real("base_salary"), c.base);
        EXPECT_EQ(r.work_days, c.work_days);
        EXPECT_EQ(r.allowance, c.allowance);
        EXPECT_EQ(r.gross_salary, c.gross);
        EXPECT_EQ(r.insurance_base, c.base_shared);
        // Comparing the whole map also fails on an additional or a missing account, which looking
        // up the four keys one by one would not notice in full.
        EXPECT_EQ(
            r.insurance_base_by_account,
            (std::map<QString, double>{
                {"3382", c.base_shared}, {"3383", c.base_shared}, {"3384", c.base_shared}, {"3386", c.base_3386}}));
        // Exact comparison of doubles works here because the results are rounded to whole đồng,
        // and whole numbers of this size are held exactly. It would break if a fraction were left
        // in the result.
        EXPECT_EQ(r.employee_insurance, c.employee);
        EXPECT_EQ(r.employer_insurance, c.employer);
        EXPECT_EQ(r.taxable_income, c.taxable);
        EXPECT_EQ(r.personal_income_tax, c.tax);
        EXPECT_EQ(r.net_salary, c.net);
    }
}

// The work days a month's sheet proposes: the standard 26, but in the month
// the employment ends in, the days up to the last day of work, Sundays left
// out, at most 26.
TEST(PayrollComputation, ALeaversLastMonthProposesTheDaysUpToTheLeavingDay) {
    // May 2026 has Sundays on the 3rd, 10th, 17th, 24th and 31st. Leaving on the 15th gives 15 − 2
    // = 13 days, and leaving on Sunday the 3rd gives 3 − 1 = 2. In July 31 − 4 = 27 is cut to 26,
    // and in February 20 − 3 = 17.
    const struct {
        const char* period;
        // No end date means the employment goes on, which proposes the same 26 days as an end date
        // in a later month.
        std::optional<QString> end;
        double days;
    } cases[] = {
        {"2026-05", std::nullopt, 26},
        {"2026-05", QStringLiteral("2026-06-10"), 26},  // leaves in a later month
        {"2026-05", QStringLiteral("2026-05-15"), 13},  // Sundays the 3rd and the 10th
        {"2026-05", QStringLiteral("2026-05-01"), 1},
        {"2026-05", QStringLiteral("2026-05-03"), 2},   // a Sunday
        {"2026-05", QStringLiteral("2026-05-31"), 26},  // five Sundays: the whole month
        {"2026-07", QStringLiteral("2026-07-31"), 26},  // 27 days but four Sundays: at most 26
        {"2026-02", QStringLiteral("2026-02-20"), 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end.value_or(QStringLiteral("none")).toStdString());
        EXPECT_EQ(payroll::proposed_work_days(QString::fromLatin1(c.period), c.end), c.days);
    }
}

// Each slice of income is taxed at its own rate. For 30,000,000 that is 5 % of the first
// 10,000,000 and 10 % of the next 20,000,000: 500,000 + 2,000,000. For 120,000,000 the slices add
// 500,000 + 2,000,000 + 6,000,000 + 12,000,000 + 7,000,000 = 27,500,000.
TEST(PayrollComputation, ProgressiveTaxWalksTheSteps) {
    EXPECT_EQ(payroll::progressive_tax(120'000'000), 27'500'000);
    // The function returns the unrounded tax, hence the tolerance; compute_payroll does the
    // rounding, as its last worked example shows with 500,000.
    EXPECT_NEAR(payroll::progressive_tax(10'000'001), 500'000.1, 1e-6);
    EXPECT_EQ(payroll::progressive_tax(30'000'000), 2'500'000);
    EXPECT_EQ(payroll::progressive_tax(0), 0);
    // Income below the deductions arrives here as a negative number and must give 0, not a
    // negative tax that would raise the net pay.
    EXPECT_EQ(payroll::progressive_tax(-5'000'000), 0);
}

// ================================================================ database fixture

class PayrollDb : public testing_support::DbTest {
protected:
    // Inserts the row directly, so a test can plant an inactive employee or an expense account
    // that the chart does not hold. The id returned is that of the connection's latest insert, so
    // no other insert may come between the two calls.
    qint64 employee(const QString& code, double base, int dependents = 0, const QString& account = "6422",
                    int active = 1) {
        db::exec(conn,
                 "INSERT INTO employees (code, name, base_salary, dependents, expense_account, active) "
                 "VALUES (?, ?, ?, ?, ?, ?)",
                 {code, "Nhân viên " + code, base, dependents, account, active});
        return db::last_insert_id(conn);
    }
    // A table name cannot be bound to a placeholder, so it is put into the SQL text. Pass
    // literals, as the tests here do.
    int count(const char* table) {
        return db::scalar(conn, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }
    // "debit/credit amount" per line of the voucher, in insertion order.
    QStringList lines(qint64 voucher_id) {
        // The tests compare this list as a whole, so the order by id is part of what they check.
        // The amount is turned into an integer before printing because QString::number on a double
        // keeps six significant digits by default and would show 81000000 as 8.1e+07.
        QStringList out;
        for (const db::Row& r : db::query(conn,
                                          "SELECT debit_account, credit_account, amount FROM journal_lines "
                                          "WHERE voucher_id = ? ORDER BY id",
                                          {voucher_id}))
            out << QStringLiteral("%1/%2 %3")
                       .arg(r.text("debit_account"), r.text("credit_account"),
                            QString::number(static_cast<qint64>(r.real("amount"))));
        return out;
    }
};

// ================================================================ cap settings

TEST_F(PayrollDb, CapSettingsDefaultStoreAndRefuse) {
    // Nothing has been saved at this point, so both getters answer with their defaults.
    EXPECT_EQ(payroll::get_luong_co_so(conn), 2'340'000);
    EXPECT_EQ(payroll::get_luong_toi_thieu_vung(conn), 4'960'000);

    payroll::set_bhxh_settings(conn, 2'340'000, 4'960'000);
    // The settings table holds text, and a whole number is written with a trailing ".0". The
    // second save checks that 1e9 is written out in digits and not with an exponent.
    EXPECT_EQ(db::get_setting(conn, "payroll_luong_co_so"), "2340000.0");
    EXPECT_EQ(db::get_setting(conn, "payroll_luong_toi_thieu_vung"), "4960000.0");
    payroll::set_bhxh_settings(conn, 2'500'000, 1e9);
    EXPECT_EQ(db::get_setting(conn, "payroll_luong_toi_thieu_vung"), "1000000000.0");
    // Saving twice must overwrite the two keys rather than add rows.
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM settings WHERE key LIKE 'payroll_%'").toInt(), 2);

    // Either value alone is enough to refuse the pair. NaN is listed because every ordered
    // comparison with it is false, so a plain test for "<= 0" would let it through.
    for (const auto& [co_so, vung] : {std::pair{0.0, 5e6}, {5e6, 0.0}, {-1.0, 5e6}, {std::nan(""), 5e6}})
        EXPECT_EQ(refusal_message([&] { payroll::set_bhxh_settings(conn, co_so, vung); }),
                  "Lương cơ sở và lương tối thiểu vùng phải lớn hơn 0.");
    // The refused pairs each held a 5,000,000; finding the earlier figures shows that no half of a
    // refused pair was stored.
    EXPECT_EQ(payroll::get_luong_co_so(conn), 2'500'000);
    EXPECT_EQ(payroll::get_luong_toi_thieu_vung(conn), 1e9);

    // Read as stored: no fraction, 0 kept; unreadable text falls back to the default.
    db::set_setting(conn, "payroll_luong_co_so", "2340000");
    // The setter refuses 0, but a 0 already in the table is read back as 0 and not replaced by the
    // default. In the computation it then means no cap.
    db::set_setting(conn, "payroll_luong_toi_thieu_vung", "0");
    EXPECT_EQ(payroll::get_luong_co_so(conn), 2'340'000);
    EXPECT_EQ(payroll::get_luong_toi_thieu_vung(conn), 0);
    db::set_setting(conn, "payroll_luong_co_so", "abc");
    // A setting stored without a value falls back to the default in the same way as text that is
    // no number.
    db::set_setting(conn, "payroll_luong_toi_thieu_vung", std::nullopt);
    EXPECT_EQ(payroll::get_luong_co_so(conn), 2'340'000);
    EXPECT_EQ(payroll::get_luong_toi_thieu_vung(conn), 4'960'000);
}

// ================================================================ preview

TEST_F(PayrollDb, PreviewLeavesOutThePaidAndTheUnknownAndReadsTheCaps) {
    const qint64 an = employee("NV1", 50e6);
    const qint64 binh = employee("NV2", 10e6, 0, "6422", 0);  // inactive: still computed
    const qint64 chi = employee("NV3", 10e6);
    // This entry names no voucher and its amounts are token ones: having a payroll_entries row for
    // the month is what makes an employee count as paid.
    db::exec(conn,
             "INSERT INTO payroll_entries (employee_id, period, work_days, gross_salary, employee_insurance, "
             "employer_insurance, personal_income_tax, net_salary) VALUES (?, '2026-05', 26, 1, 0, 0, 0, 1)",
             {chi});
    // The inputs are deliberately not in id order and include an unknown id, 999. The result keeps
    // the order of the inputs and drops 999 and the paid employee without an error.
    const auto rows =
        payroll::preview_payroll(conn, "2026-05", {{binh, 13, 0}, {999, 26, 0}, {chi, 26, 0}, {an, 26, 0}});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].employee.integer("id"), binh);
    // 10,000,000 × 13 / 26 = 5,000,000.
    EXPECT_EQ(rows[0].gross_salary, 5e6);
    EXPECT_EQ(rows[1].employee.integer("id"), an);
    EXPECT_EQ(rows[1].insurance_base, 46.8e6);
    EXPECT_EQ(rows[1].employee.text("expense_account"), "6422");

    // Another month is not paid; saved caps apply at once.
    payroll::set_bhxh_settings(conn, 2'000'000, 1'000'000);
    const auto june = payroll::preview_payroll(conn, "2026-06", {{chi, 26, 0}, {an, 26, 0}});
    ASSERT_EQ(june.size(), 2u);
    // The new caps are 20 × 2,000,000 = 40,000,000 and 20 × 1,000,000 = 20,000,000. The salary of
    // 50,000,000 is over both, so each base shows its own cap.
    EXPECT_EQ(june[1].insurance_base, 40e6);
    EXPECT_EQ(june[1].insurance_base_by_account.at("3386"), 20e6);
    EXPECT_TRUE(payroll::preview_payroll(conn, "2026-06", {}).empty());
}

// ================================================================ posting

TEST_F(PayrollDb, TwoEmployeesPostNineLinesAndLeaveTheirNetPayOn334) {
    // The clock is set to June while the voucher is dated in May, which lets the voucher number
    // show which of the two dates it follows.
    app_clock::set_today(QDate(2026, 6, 3));
    const qint64 an = employee("NV1", 30e6, 1);
    const qint64 binh = employee("NV2", 50e6);
    const auto preview = payroll::preview_payroll(conn, "2026-05", {{an, 26, 1e6}, {binh, 26, 0}});
    const std::optional<qint64> id = payroll::post_payroll(conn, "2026-05", "2026-05-28", preview);
    // Stops the test here if nothing was posted, since the lines below dereference the id.
    ASSERT_TRUE(id);

    const db::Row v = *db::query_one(conn, "SELECT * FROM vouchers WHERE id = ?", {*id});
    // The number carries the year and month of the current day, 2606, not those of the voucher
    // date, 2026-05-28.
    EXPECT_TRUE(v.text("voucher_no").startsWith("BL2606")) << v.text("voucher_no").toStdString();
    EXPECT_EQ(v.text("voucher_date"), "2026-05-28");
    EXPECT_EQ(v.text("voucher_type"), "BL");
    EXPECT_EQ(v.text("description"), "Bảng lương kỳ 2026-05");
    // Both employees share one expense account, so equal account pairs are summed into one line.
    // 6422/334 is 31,000,000 + 50,000,000, 6422/3383 is 17.5 % of the bases 30,000,000 +
    // 46,800,000, 6422/3386 is 1 % of 30,000,000 + 50,000,000, and 334/3335 is 307,500 +
    // 2,455,400.
    EXPECT_EQ(lines(*id), QStringList({"6422/334 81000000", "6422/3383 13440000", "6422/3384 2304000",
                                       "6422/3386 800000", "6422/3382 1536000", "334/3383 6144000", "334/3384 1152000",
                                       "334/3386 800000", "334/3335 2762900"}));
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM journal_lines WHERE voucher_id = ? AND note = ?",
                         {*id, "Bảng lương kỳ 2026-05"})
                  .toInt(),
              9);
    // Credits to 334 less debits leave what is still owed to the employees: 81,000,000 less
    // 10,858,900 of contributions and tax is 70,141,100, the sum of the nets 27,542,500 and
    // 42,598,600.
    const double on_334 = db::scalar(conn,
                                     "SELECT SUM(CASE WHEN credit_account = '334' THEN amount ELSE -amount END) "
                                     "FROM journal_lines WHERE '334' IN (debit_account, credit_account)")
                              .toDouble();
    EXPECT_EQ(on_334, 70'141'100);

    const auto stored = db::query(conn, "SELECT * FROM payroll_entries ORDER BY id");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].integer("employee_id"), an);
    EXPECT_EQ(stored[0].text("period"), "2026-05");
    EXPECT_EQ(stored[0].integer("voucher_id"), *id);
    // The values and the column names below run in parallel; a change to one list needs the same
    // change in the other, and in the loop's bound.
    const double expected[] = {26, 1e6, 31e6, 3'150'000, 7'050'000, 307'500, 27'542'500};
    const char* columns[] = {"work_days",          "allowance",           "gross_salary", "employee_insurance",
                             "employer_insurance", "personal_income_tax", "net_salary"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(stored[0].real(columns[i]), expected[i]) << columns[i];
    EXPECT_EQ(stored[1].real("net_salary"), 42'598'600);

    // Paid: the month offers nobody again.
    EXPECT_TRUE(payroll::preview_payroll(conn, "2026-05", {{an, 26, 0}, {binh, 26, 0}}).empty());
}

// For one employee the pairs come as gross pay, the employer's four contributions, the employee's
// three, then tax. A pair takes its place when an employee first brings an amount for it, and an
// amount of 0 brings none. That is why 334/3335 moves to the very end when the second employee, on
// another account, is the first to owe tax.
TEST_F(PayrollDb, LinesFollowTheOrderEachPairFirstCame) {
    app_clock::set_today(QDate(2026, 6, 3));
    struct Case {
        const char* what;
        std::vector<std::tuple<double, double, QString>> employees;  // base, work days, expense account
        QStringList pairs;
    };
    const Case cases[] = {
        {"two expense accounts",
         {{30e6, 26, "6422"}, {50e6, 26, "6421"}},
         {"6422/334", "6422/3383", "6422/3384", "6422/3386", "6422/3382", "334/3383", "334/3384", "334/3386",
          "334/3335", "6421/334", "6421/3383", "6421/3384", "6421/3386", "6421/3382"}},
        {"only the second owes tax",
         {{5e6, 26, "6422"}, {50e6, 26, "6422"}},
         {"6422/334", "6422/3383", "6422/3384", "6422/3386", "6422/3382", "334/3383", "334/3384", "334/3386",
          "334/3335"}},
        {"only the second owes tax, on another account",
         {{5e6, 26, "6422"}, {50e6, 26, "6421"}},
         {"6422/334", "6422/3383", "6422/3384", "6422/3386", "6422/3382", "334/3383", "334/3384", "334/3386",
          "6421/334", "6421/3383", "6421/3384", "6421/3386", "6421/3382", "334/3335"}},
        {"nobody owes tax, half the month worked",
         {{5.2e6, 13, "6422"}},
         {"6422/334", "6422/3383", "6422/3384", "6422/3386", "6422/3382", "334/3383", "334/3384", "334/3386"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets a month of its own, 2026-01 onwards, and employee codes that carry the
        // case number, because all cases share one database.
        const QString period = QStringLiteral("2026-%1").arg(++n, 2, 10, QLatin1Char('0'));
        std::vector<payroll::PayrollInput> inputs;
        int k = 0;
        for (const auto& [base, days, account] : c.employees)
            inputs.push_back({employee(QStringLiteral("C%1-%2").arg(n).arg(++k), base, 0, account), days, 0});
        const auto preview = payroll::preview_payroll(conn, period, inputs);
        const qint64 id = *payroll::post_payroll(conn, period, period + "-28", preview);
        QStringList pairs;
        // Keeps the "debit/credit" part before the space; the amounts are checked in other tests.
        for (const QString& line : lines(id)) pairs << line.section(' ', 0, 0);
        EXPECT_EQ(pairs, c.pairs);
    }
    // Half the month: the whole month's contributions, taken from half the pay.
    const db::Row last = *db::query_one(conn, "SELECT * FROM payroll_entries ORDER BY id DESC LIMIT 1");
    EXPECT_EQ(last.real("gross_salary"), 2'600'000);
    EXPECT_EQ(last.real("employee_insurance"), 546'000);
    EXPECT_EQ(last.real("net_salary"), 2'054'000);
}

TEST_F(PayrollDb, LockedDateAndEmptyPreviewWriteNothing) {
    const qint64 an = employee("NV1", 10e6);
    const auto preview = payroll::preview_payroll(conn, "2026-05", {{an, 26, 0}});
    db::set_locked_until(conn, "2026-05-31");
    const std::vector<payroll::PayrollResult> none;
    // The empty list is refused as well, so the lock is checked before the question whether there
    // is anything to post.
    for (const auto* rows : {&preview, &none})
        EXPECT_EQ(refusal_message([&] { payroll::post_payroll(conn, "2026-05", "2026-05-28", *rows); }),
                  "Ngày 28/05/2026 nằm trong kỳ đã khóa sổ.");
    // The lock now ends the day before the voucher date, which is enough to open the 28th. With
    // the lock out of the way, an empty list is no error but returns no id.
    db::set_locked_until(conn, "2026-05-27");
    EXPECT_FALSE(payroll::post_payroll(conn, "2026-05", "2026-05-28", {}));
    EXPECT_EQ(count("vouchers"), 0);
    EXPECT_TRUE(payroll::post_payroll(conn, "2026-05", "2026-05-28", preview));
    EXPECT_EQ(count("payroll_entries"), 1);
}

// The first employee is valid and the second is not, so the failure comes from a list that is
// partly good. The test checks that the good part is not kept either.
TEST_F(PayrollDb, AFailedPostingLeavesNothingAndTheEmployeesAreOfferedAgain) {
    app_clock::set_today(QDate(2026, 6, 3));
    const qint64 an = employee("NV1", 30e6, 1);
    const qint64 binh = employee("NV2", 10e6, 0, "9999");  // not in the chart of accounts
    const std::vector<payroll::PayrollInput> inputs{{an, 26, 1e6}, {binh, 26, 0}};
    // Counted after the employees are inserted and before the posting, so that a difference later
    // can come from the posting alone.
    const int audit_rows = count("audit_log");
    EXPECT_ANY_THROW(
        payroll::post_payroll(conn, "2026-06", "2026-06-28", payroll::preview_payroll(conn, "2026-06", inputs)));
    // A further write on the same connection. Had the failed posting left a transaction open or
    // rows pending, this could commit them, and the counts below would show it.
    db::set_setting(conn, "later_commit", "1");
    EXPECT_EQ(count("vouchers"), 0);
    EXPECT_EQ(count("journal_lines"), 0);
    EXPECT_EQ(count("payroll_entries"), 0);
    EXPECT_EQ(count("audit_log"), audit_rows);
    // The closing check still reports the month as without payroll, which it would not if an entry
    // had survived.
    EXPECT_EQ(closing::precheck_closing(conn, "2026-06-01", "2026-06-30").filter("Chưa tính lương").size(), 1);

    // The same preview posted twice: the second posting fails whole.
    db::exec(conn, "UPDATE employees SET expense_account = '6422' WHERE id = ?", {binh});
    const auto preview = payroll::preview_payroll(conn, "2026-06", inputs);
    ASSERT_EQ(preview.size(), 2u);
    const qint64 first = *payroll::post_payroll(conn, "2026-06", "2026-06-28", preview);
    // The preview was computed before the first posting and still lists both employees, so the
    // posting itself has to notice that the month is paid.
    EXPECT_ANY_THROW(payroll::post_payroll(conn, "2026-06", "2026-06-28", preview));
    db::set_setting(conn, "later_commit", "2");
    // With a single voucher the joined text is just its id. Two ids would give text such as "1,2",
    // which converts to 0 and fails the comparison, so this checks the count and the id together.
    EXPECT_EQ(db::scalar(conn, "SELECT GROUP_CONCAT(id) FROM vouchers").toLongLong(), first);
    EXPECT_EQ(count("payroll_entries"), 2);
    EXPECT_EQ(count("journal_lines"), 9);
    EXPECT_TRUE(closing::precheck_closing(conn, "2026-06-01", "2026-06-30").filter("Chưa tính lương").isEmpty());
}

// ================================================================ pay terms and employment

// Three months of two employees: An raised from February (10,000,000 with no
// dependent to 30,000,000 with one), Bình leaving on 13/02 after 10 days of
// work. Each month against hand figures; January keeps its figures, Bình is
// on no sheet after February and his last month, with 16 of 26 days without
// work or pay, bears no contribution.
TEST_F(PayrollDb, ALeaverAndARaiseOverThreeMonthsAgainstHandFigures) {
    app_clock::set_today(QDate(2026, 4, 2));
    const qint64 an = employee("NV1", 10e6);
    const qint64 binh = employee("NV2", 8e6);
    // Previews and posts in one step and dates the voucher on the 28th, a day that every month
    // has. The result is dereferenced unchecked, so at least one of the inputs must survive the
    // preview.
    auto month = [&](const QString& period, const std::vector<payroll::PayrollInput>& inputs) {
        return *payroll::post_payroll(conn, period, period + "-28", payroll::preview_payroll(conn, period, inputs));
    };
    struct Pay {
        double gross, employee_insurance, employer_insurance, tax, net;
    };
    // Reads the figures back from the table and not from the preview, so that a later change of
    // pay terms would show if it touched a month already posted.
    auto stored = [&](qint64 id, const QString& period) {
        const db::Row r =
            *db::query_one(conn, "SELECT * FROM payroll_entries WHERE employee_id = ? AND period = ?", {id, period});
        return Pay{r.real("gross_salary"), r.real("employee_insurance"), r.real("employer_insurance"),
                   r.real("personal_income_tax"), r.real("net_salary")};
    };
    auto expect_pay = [](const Pay& got, const Pay& hand) {
        EXPECT_EQ(got.gross, hand.gross);
        EXPECT_EQ(got.employee_insurance, hand.employee_insurance);
        EXPECT_EQ(got.employer_insurance, hand.employer_insurance);
        EXPECT_EQ(got.tax, hand.tax);
        EXPECT_EQ(got.net, hand.net);
    };

    // January: 10.5 % and 23.5 % of the bases, no tax under the deduction.
    const qint64 january = month("2026-01", {{an, 26, 0}, {binh, 26, 0}});
    expect_pay(stored(an, "2026-01"), {10'000'000, 1'050'000, 2'350'000, 0, 8'950'000});
    expect_pay(stored(binh, "2026-01"), {8'000'000, 840'000, 1'880'000, 0, 7'160'000});

    // A March preview computed before Bình's leaving was entered.
    const auto stale = payroll::preview_payroll(conn, "2026-03", {{binh, 26, 0}});
    ASSERT_EQ(stale.size(), 1u);
    // January is posted, so February is the earliest month the change may start from.
    payroll::change_pay_terms(conn, an, "2026-02", 30e6, 1);
    payroll::set_end_date(conn, binh, "2026-02-13");
    // February: An on the new figures (gross 31,000,000, taxable 6,150,000);
    // Bình's 10 days paid, 3,076,923, with nothing withheld.
    const qint64 february = month("2026-02", {{an, 26, 1e6}, {binh, 10, 0}});
    expect_pay(stored(an, "2026-02"), {31'000'000, 3'150'000, 7'050'000, 307'500, 27'542'500});
    expect_pay(stored(binh, "2026-02"), {3'076'923, 0, 0, 0, 3'076'923});
    // Only the gross line contains Bình: 31,000,000 + 3,076,923. The other lines are An's alone,
    // for example 17.5 % of 30,000,000 = 5,250,000.
    EXPECT_EQ(lines(february), QStringList({"6422/334 34076923", "6422/3383 5250000", "6422/3384 900000",
                                            "6422/3386 300000", "6422/3382 600000", "334/3383 2400000",
                                            "334/3384 450000", "334/3386 300000", "334/3335 307500"}));

    // March: Bình is left out though asked for; the preview held from before
    // his leaving was entered is refused.
    const auto held = payroll::preview_payroll(conn, "2026-03", {{an, 26, 0}, {binh, 26, 0}});
    ASSERT_EQ(held.size(), 1u);
    // Employment is checked at posting too and not just in the preview, since a preview can be
    // held while the leaving date is entered.
    EXPECT_EQ(refusal_message([&] { payroll::post_payroll(conn, "2026-03", "2026-03-28", stale); }),
              "Nhân viên NV2 đã nghỉ việc (làm việc đến hết ngày 13/02/2026), không thể lập lương kỳ 03/2026. Hãy "
              "bấm 'Nạp danh sách nhân viên' rồi 'Tính lương' lại.");
    const qint64 march = *payroll::post_payroll(conn, "2026-03", "2026-03-28", held);
    // 30,000,000 − 3,150,000 − 15,500,000 − 6,200,000 = 5,150,000 taxable.
    expect_pay(stored(an, "2026-03"), {30'000'000, 3'150'000, 7'050'000, 257'500, 26'592'500});
    EXPECT_EQ(db::scalar(conn, "SELECT COUNT(*) FROM payroll_entries WHERE period = '2026-03'").toInt(), 1);

    // January is as it was posted; the books hold every month's pay on 334.
    expect_pay(stored(an, "2026-01"), {10'000'000, 1'050'000, 2'350'000, 0, 8'950'000});
    auto on_334 = [&](qint64 voucher) {
        return db::scalar(conn,
                          "SELECT SUM(CASE WHEN credit_account = '334' THEN amount ELSE -amount END) "
                          "FROM journal_lines WHERE voucher_id = ? AND '334' IN (debit_account, credit_account)",
                          {voucher})
            .toDouble();
    };
    // The net pay of both January employees, from the voucher's own lines; a raise entered later
    // must not move it.
    EXPECT_EQ(on_334(january), 8'950'000 + 7'160'000);
    EXPECT_EQ(on_334(february), 27'542'500 + 3'076'923);
    EXPECT_EQ(on_334(march), 26'592'500);
    // Once the last employment has ended, a month without payroll is no gap
    // at the closing.
    auto april_gap = [&] {
        return closing::precheck_closing(conn, "2026-04-01", "2026-04-30").filter("Chưa tính lương").size();
    };
    // An is still employed in April at this point, so the missing payroll is reported once. Ending
    // his employment on 31/03 leaves nobody to pay in April.
    EXPECT_EQ(april_gap(), 1);
    payroll::set_end_date(conn, an, "2026-03-31");
    EXPECT_EQ(april_gap(), 0);
}

TEST_F(PayrollDb, PayTermsChangeFromAMonthOnlyWhereNothingIsPaid) {
    const qint64 an = employee("NV1", 10e6, 1);
    // Before any change is recorded, the terms come from the employee as first entered.
    EXPECT_EQ(payroll::pay_terms_in(conn, an, "2026-01").base_salary, 10e6);
    payroll::change_pay_terms(conn, an, "2026-03", 12e6, 2);
    payroll::change_pay_terms(conn, an, "2026-06", 15e6, 2);
    payroll::change_pay_terms(conn, an, "2026-03", 12.5e6, 2);  // the same month again: replaced
    // The first entry has an empty from_period, as it holds from the beginning; that is why its
    // text starts with a space. Format 'f' without decimals keeps the salary from being printed
    // with an exponent.
    auto history = [&] {
        QStringList out;
        for (const payroll::PayTerms& t : payroll::pay_history(conn, an))
            out << QStringLiteral("%1 %2 %3").arg(t.from_period).arg(t.base_salary, 0, 'f', 0).arg(t.dependents);
        return out;
    };
    EXPECT_EQ(history(), QStringList({" 10000000 1", "2026-03 12500000 2", "2026-06 15000000 2"}));
    // A change holds from its own month until the next one begins: May still has the 12,500,000 of
    // March, and 2027-01 the 15,000,000 of June.
    for (const auto& [period, base] :
         {std::pair{"2026-02", 10e6}, {"2026-03", 12.5e6}, {"2026-05", 12.5e6}, {"2026-06", 15e6}, {"2027-01", 15e6}})
        EXPECT_EQ(payroll::pay_terms_in(conn, an, period).base_salary, base) << period;
    // The preview reads the month's figures.
    EXPECT_EQ(payroll::preview_payroll(conn, "2026-04", {{an, 26, 0}})[0].employee.integer("dependents"), 2);
    EXPECT_EQ(payroll::preview_payroll(conn, "2026-02", {{an, 26, 0}})[0].gross_salary, 10e6);

    // Back to the figures of the month before: no change left there.
    payroll::change_pay_terms(conn, an, "2026-06", 12.5e6, 2);
    EXPECT_EQ(history(), QStringList({" 10000000 1", "2026-03 12500000 2"}));

    // April posted: a change from April or before is refused, from May on taken.
    payroll::post_payroll(conn, "2026-04", "2026-04-28", payroll::preview_payroll(conn, "2026-04", {{an, 26, 0}}));
    // One voucher exists so far, April's, and the refusals below must quote its number.
    const QString voucher = db::scalar(conn, "SELECT voucher_no FROM vouchers").toString();
    EXPECT_EQ(refusal_message([&] { payroll::change_pay_terms(conn, an, "2026-02", 9e6, 0); }),
              QStringLiteral("Nhân viên NV1 đã có bảng lương đến kỳ 04/2026 (chứng từ %1), tính theo lương cơ bản và "
                             "số người phụ thuộc đang áp dụng: không thể thay đổi từ kỳ 02/2026. Hãy chọn kỳ áp dụng "
                             "từ 05/2026 trở đi, hoặc xóa bảng lương các kỳ từ 02/2026 đến 04/2026 (Bảng lương, nút "
                             "\"Xóa bảng lương kỳ này\") rồi lập lại sau khi thay đổi.")
                  .arg(voucher));
    // Each row breaks one rule and keeps the other values valid, so the message shows which check
    // refused it. "2026-5" fails on the missing zero alone.
    const struct {
        const char* period;
        double base;
        int dependents;
        const char* message;
    } refused[] = {
        {"2026-13", 9e6, 0, "Kỳ '2026-13' không hợp lệ: cần dạng năm-tháng (yyyy-MM)."},
        {"2026-5", 9e6, 0, "Kỳ '2026-5' không hợp lệ: cần dạng năm-tháng (yyyy-MM)."},
        {"2026-05", -1, 0, "Lương cơ bản không được âm."},
        {"2026-05", 9e6, -1, "Số người phụ thuộc không được âm."},
    };
    for (const auto& r : refused)
        EXPECT_EQ(refusal_message([&] { payroll::change_pay_terms(conn, an, r.period, r.base, r.dependents); }),
                  r.message);
    // None of the refusals left a trace in the history. The change that follows is accepted
    // because May is the first month after the last paid one.
    EXPECT_EQ(history(), QStringList({" 10000000 1", "2026-03 12500000 2"}));
    payroll::change_pay_terms(conn, an, "2026-05", 13e6, 2);

    // Left on 31/05: no change from June; the leaving date cannot go before
    // a paid month; taken away, the change goes again.
    payroll::set_end_date(conn, an, "2026-05-31");
    EXPECT_EQ(refusal_message([&] { payroll::change_pay_terms(conn, an, "2026-06", 14e6, 2); }),
              "Nhân viên NV1 đã nghỉ việc (làm việc đến hết ngày 31/05/2026): không thể thay đổi lương từ kỳ "
              "06/2026. Nếu nhân viên làm việc lại, hãy bỏ ngày nghỉ việc trước.");
    // 31/03 would put the paid month of April after the employment. The message therefore offers
    // 01/04 as the earliest last day, and that very date is accepted further down.
    EXPECT_EQ(refusal_message([&] { payroll::set_end_date(conn, an, "2026-03-31"); }),
              QStringLiteral("Nhân viên NV1 đã có bảng lương kỳ 04/2026 (chứng từ %1), sau ngày nghỉ việc "
                             "31/03/2026. Hãy chọn ngày làm việc cuối cùng từ 01/04/2026 trở đi, hoặc xóa bảng lương "
                             "các kỳ sau ngày nghỉ việc (Bảng lương, nút \"Xóa bảng lương kỳ này\") trước.")
                  .arg(voucher));
    EXPECT_EQ(refusal_message([&] { payroll::set_end_date(conn, an, "2026-02-30"); }),
              "Ngày không hợp lệ: 2026-02-30.");
    // The end date entered before the two refusals is still in place.
    EXPECT_EQ(db::scalar(conn, "SELECT end_date FROM employees WHERE id = ?", {an}).toString(), "2026-05-31");
    payroll::set_end_date(conn, an, "2026-04-01");  // within the month paid
    payroll::set_end_date(conn, an, std::nullopt);
    payroll::change_pay_terms(conn, an, "2026-06", 14e6, 2);
    // The four entries are the original terms and the changes from March, May and June.
    EXPECT_EQ(history().size(), 4);
    EXPECT_EQ(refusal_message([&] { payroll::change_pay_terms(conn, 999, "2026-06", 1, 0); }),
              "Không tìm thấy nhân viên (có thể đã bị xóa).");
}

// A month's payroll deleted whole, from the page that posted it, so that it
// can be computed and posted again; a locked month stays.
TEST_F(PayrollDb, AMonthsPayrollIsDeletedWholeAndPostedAgain) {
    app_clock::set_today(QDate(2026, 6, 3));
    const qint64 an = employee("NV1", 10e6);
    const qint64 binh = employee("NV2", 8e6);
    // May is posted in two runs, one per employee, so the month has two vouchers. The deletion has
    // to find both.
    payroll::post_payroll(conn, "2026-05", "2026-05-28", payroll::preview_payroll(conn, "2026-05", {{an, 26, 0}}));
    payroll::post_payroll(conn, "2026-05", "2026-05-28", payroll::preview_payroll(conn, "2026-05", {{binh, 26, 0}}));
    payroll::post_payroll(conn, "2026-04", "2026-04-28", payroll::preview_payroll(conn, "2026-04", {{an, 26, 0}}));
    // April's voucher, posted last, takes the next number in the same series, because numbers
    // follow the current day and not the voucher date.
    const QStringList may = {"BL2606001", "BL2606002"};
    ASSERT_EQ(
        db::scalar(conn, "SELECT GROUP_CONCAT(voucher_no) FROM vouchers WHERE voucher_date = '2026-05-28'").toString(),
        may.join(','));

    // Answers what a deletion would remove, the voucher numbers and the number of employees, under
    // the same month argument that delete_month_payroll takes.
    const payroll::MonthPayroll checked = payroll::check_month_deletion(conn, "2026-05");
    EXPECT_EQ(checked.voucher_numbers, may);
    EXPECT_EQ(checked.employees, 2);
    EXPECT_EQ(count("vouchers"), 3);  // the check keeps nothing

    db::set_locked_until(conn, "2026-05-31");
    EXPECT_EQ(refusal_message([&] { payroll::delete_month_payroll(conn, "2026-05"); }),
              "Ngày 28/05/2026 nằm trong kỳ đã khóa sổ, không thể xóa chứng từ.");
    EXPECT_EQ(count("payroll_entries"), 3);
    // The lock is moved back so that May is open and April stays closed; the same setting serves
    // the successful deletion and the refusal at the end.
    db::set_locked_until(conn, "2026-04-30");
    EXPECT_EQ(payroll::delete_month_payroll(conn, "2026-05").voucher_numbers, may);
    EXPECT_EQ(count("vouchers"), 1);
    // An's 10,000,000 owes no tax, so there are eight lines: gross pay, four employer
    // contributions and three employee contributions, without 334/3335.
    EXPECT_EQ(count("journal_lines"), 8);  // April's
    EXPECT_EQ(count("payroll_entries"), 1);
    EXPECT_EQ(refusal_message([&] { payroll::delete_month_payroll(conn, "2026-05"); }),
              "Kỳ 05/2026 chưa lập bảng lương nào để xóa.");
    EXPECT_EQ(refusal_message([&] { payroll::delete_month_payroll(conn, "2026-04"); }),
              "Ngày 28/04/2026 nằm trong kỳ đã khóa sổ, không thể xóa chứng từ.");

    // Deleted, the month is offered again, on the figures changed meanwhile.
    payroll::change_pay_terms(conn, an, "2026-05", 20e6, 0);
    const auto again = payroll::preview_payroll(conn, "2026-05", {{an, 26, 0}, {binh, 26, 0}});
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].gross_salary, 20e6);
    EXPECT_TRUE(payroll::post_payroll(conn, "2026-05", "2026-05-28", again));
}

// Nothing to book: no voucher without a line; a net below 0 is never posted.
TEST_F(PayrollDb, AMonthWithoutPayOrWithANegativeNetIsNotPosted) {
    const qint64 an = employee("NV1", 10e6);
    const qint64 binh = employee("NV2", 8e6);
    // An employee with no days is still returned by the preview, with figures of 0; it is the
    // posting that refuses a list in which no amount is left to book.
    const auto idle = payroll::preview_payroll(conn, "2026-05", {{an, 0, 0}, {binh, 0, 0}});
    ASSERT_EQ(idle.size(), 2u);
    // A base of 10,000,000 without a day of work: no contribution of either
    // side, a net of 0 (not 1,050,000 withheld from nothing).
    EXPECT_EQ(idle[0].gross_salary, 0);
    EXPECT_EQ(idle[0].employee_insurance, 0);
    EXPECT_EQ(idle[0].employer_insurance, 0);
    EXPECT_EQ(idle[0].net_salary, 0);
    EXPECT_EQ(refusal_message([&] { payroll::post_payroll(conn, "2026-05", "2026-05-28", idle); }),
              "Bảng lương kỳ 05/2026 không có khoản lương, bảo hiểm hay thuế nào để hạch toán (không nhân viên nào có "
              "ngày công hay phụ cấp trong kỳ).");
    // Gross is 10,000,000 − 9,500,000 = 500,000, and the contributions are still 10.5 % of the
    // base, 1,050,000, which leaves −550,000. The preview shows this figure, and posting refuses
    // it.
    const auto negative = payroll::preview_payroll(conn, "2026-05", {{an, 26, -9.5e6}, {binh, 0, 0}});
    EXPECT_EQ(negative[0].net_salary, -550'000);
    EXPECT_EQ(refusal_message([&] { payroll::post_payroll(conn, "2026-05", "2026-05-28", negative); }),
              "Lương thực lĩnh kỳ 05/2026 của nhân viên NV1 âm (-550,000): phụ cấp âm lớn hơn lương sau bảo hiểm và "
              "thuế. Hãy sửa phụ cấp rồi 'Tính lương' lại.");
    EXPECT_EQ(count("vouchers") + count("payroll_entries"), 0);
    // Beside a paid employee the idle one's month is recorded at 0.
    const auto mixed = payroll::preview_payroll(conn, "2026-05", {{an, 26, 0}, {binh, 0, 0}});
    const qint64 id = *payroll::post_payroll(conn, "2026-05", "2026-05-28", mixed);
    // The idle employee adds no line, so these are the eight lines of one untaxed employee.
    EXPECT_EQ(lines(id).size(), 8);
    EXPECT_EQ(db::scalar(conn, "SELECT net_salary FROM payroll_entries WHERE employee_id = ?", {binh}).toDouble(), 0);
}

// ================================================================ employee catalogue

TEST_F(PayrollDb, RegisterEmployeeStoresAsPassedAndRefusesAUsedCode) {
    // The salary of −5 is stored as given, although change_pay_terms refuses a negative one. The
    // arguments left out fall back to no dependents and account 6422.
    payroll::register_employee(conn, "NV001", "Nguyễn Văn An", "", "", -5);
    const db::Row e = *db::query_one(conn, "SELECT * FROM employees WHERE code = 'NV001'");
    EXPECT_EQ(e.real("base_salary"), -5);
    EXPECT_EQ(e.integer("dependents"), 0);
    EXPECT_EQ(e.text("expense_account"), "6422");
    EXPECT_EQ(e.integer("active"), 1);
    // An empty department is stored as empty text and not as NULL.
    EXPECT_FALSE(e.is_null("department"));

    // Codes are compared with regard to case, so nv001 can stand beside NV001.
    payroll::register_employee(conn, "nv001", "Trần Bình", "Kế toán", "Kế toán viên", 12e6, 2, "154");
    // An inactive employee keeps the code in use, so NV009 is refused in the loop below as well.
    employee("NV009", 1, 0, "6422", 0);
    for (const char* code : {"NV001", "nv001", "NV009"})
        EXPECT_EQ(refusal_message([&] { payroll::register_employee(conn, code, "Khác", "", "", 1); }),
                  QStringLiteral("Mã nhân viên '%1' đã tồn tại.").arg(code));
    EXPECT_EQ(count("employees"), 3);
    // Joins the account 154 and the 2 dependents into one text, so a single query checks both
    // values.
    EXPECT_EQ(db::scalar(conn, "SELECT expense_account || dependents FROM employees WHERE code = 'nv001'").toString(),
              "1542");
}

}  // namespace
