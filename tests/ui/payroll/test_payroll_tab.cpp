// The payroll section driven through its widgets: the employee catalogue,
// the month's payroll, the insurance caps and the section in the main window.
#include "core/db_numbering.h"
#include "core/numtext.h"
#include "key_typing.h"
#include "ledger/closing.h"
#include "payroll/attendance.h"
#include "support.h"
#include "ui/payroll/attendance_tab.h"
#include "ui/payroll/employee_dialogs.h"
#include "ui/payroll/payroll_tab.h"
#include "ui/shell/home_screen.h"
#include "ui/shell/main_window.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/typed_entries.h"
#include "ui/widgets/unsaved_work.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace {

// Fixture shared by the payroll tests. Rows go straight into the test database through conn, and
// the widgets are then driven as a user would drive them. Messages and questions go to prompts
// instead of a real box, so a test reads back what was asked and queues the answers beforehand.
class PayrollScreens : public testing_support::DbTest {
protected:
    // Fixes today at 3 June 2026 before a screen is built. The expected defaults rest on it: the
    // period 2026-06, the leaving date 03/06/2026 and the pay in force this month.
    void SetUp() override { app_clock::set_today(QDate(2026, 6, 3)); }

    // Inserts the row directly, past the checks of the catalogue's form, and leaves out the
    // expense account, department and end date. The id is read right after the insert, because it
    // belongs to the connection's latest one.
    qint64 employee(const QString& code, const QString& name, double base, int dependents = 0, int active = 1) {
        db::exec(conn, "INSERT INTO employees (code, name, base_salary, dependents, active) VALUES (?, ?, ?, ?, ?)",
                 {code, name, base, dependents, active});
        return db::last_insert_id(conn);
    }
    void department(const QString& code, const QString& name) {
        db::exec(conn, "INSERT INTO departments (code, name) VALUES (?, ?)", {code, name});
    }
    // A cell without an item reads as "", the same as an item with empty text, so a comparison
    // cannot tell the two apart.
    static QStringList row_texts(const QTableWidget* table, int row) {
        QStringList out;
        for (int c = 0; c < table->columnCount(); ++c) out << (table->item(row, c) ? table->item(row, c)->text() : "");
        return out;
    }
    // The argument is pasted into the SQL as it stands, so a caller may append a condition, as in
    // "payroll_entries WHERE period = '2026-03'". Pass fixed text here, since nothing is bound.
    int count(const char* table) {
        return db::scalar(conn, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
    }
    // Looks at the latest prompt and no further; an earlier one raised by the same click goes
    // unnoticed. The ASSERT guards the dereferences below it, but it leaves this helper and not
    // the test, which runs on after a failure.
    void expect_prompt(const QString& kind, const QString& title, const QString& text) {
        ASSERT_TRUE(prompts.last());
        EXPECT_EQ(prompts.last()->kind, kind);
        EXPECT_EQ(prompts.last()->title, title);
        EXPECT_EQ(prompts.last()->text, text);
    }

    // Keeps every prompt in asked, the latest under last(), until clear(). Answers must be queued
    // before the click that asks, because the question is answered while the click is still being
    // handled.
    ui::ScriptedPrompts prompts;
};

// ================================================================ employee catalogue

TEST_F(PayrollScreens, AddingEmployeesWithTheFormsChecks) {
    // BP2 goes in before BP1, so that finding "Kế toán" preselected proves an order by code and
    // not by insertion.
    department("BP2", "Kinh doanh");
    department("BP1", "Kế toán");
    ui::EmployeesTab screen(conn);
    EXPECT_EQ(screen.table->rowCount(), 0);
    EXPECT_EQ(screen.expense_account_input->currentData().toString(), "6421");
    EXPECT_EQ(screen.expense_account_input->count(), 3);
    EXPECT_EQ(screen.dept_input->currentText(), "Kế toán");  // the first department by code
    EXPECT_EQ(screen.dependents_input->value(), 0);
    EXPECT_EQ(screen.dependents_input->maximum(), 20);

    // Sets three fields and clicks. Department, position, dependents and account keep whatever the
    // form held before, which the later cases depend on.
    auto add = [&](const QString& code, const QString& name, const QString& salary) {
        screen.code_input->setText(code);
        screen.name_input->setText(name);
        screen.salary_input->setText(salary);
        screen.add_button->click();
    };
    // One input of the form with the title and text of the warning it must raise.
    struct Refusal {
        QString code, name, salary, title, text;
    };
    // Missing data is checked before the number: an empty code with the salary "abc" reports the
    // missing field. " , ," counts as empty, since nothing is left without blanks and separators.
    // "5.000.00" fails on its last group of two digits, "5,000.000" on its mixed separators and
    // "5e6" on the exponent.
    const Refusal refusals[] = {
        {"", "An", "5,000,000", "Thiếu dữ liệu", "Vui lòng nhập Mã NV, Họ tên, Lương cơ bản."},
        {"NV1", "  ", "5,000,000", "Thiếu dữ liệu", "Vui lòng nhập Mã NV, Họ tên, Lương cơ bản."},
        {"NV1", "An", " , ,", "Thiếu dữ liệu", "Vui lòng nhập Mã NV, Họ tên, Lương cơ bản."},
        {"", "An", "abc", "Thiếu dữ liệu", "Vui lòng nhập Mã NV, Họ tên, Lương cơ bản."},
        {"NV1", "An", "5.000.00", "Không hợp lệ", "Lương cơ bản phải là số."},
        {"NV1", "An", "5,000.000", "Không hợp lệ", "Lương cơ bản phải là số."},
        {"NV1", "An", "5e6", "Không hợp lệ", "Lương cơ bản phải là số."},
    };
    for (const Refusal& r : refusals) {
        add(r.code, r.name, r.salary);
        expect_prompt("warning", r.title, r.text);
        EXPECT_EQ(screen.salary_input->text(), r.salary);  // the form stays as typed
    }
    // Checked once after the loop: no refusal may have left a row behind.
    EXPECT_EQ(count("employees"), 0);

    // Values that differ from the defaults 0 and 6421, so the stored row shows that they were read
    // from the form, and the checks after the insert show that they survive the clearing.
    screen.dependents_input->setValue(2);
    screen.expense_account_input->setCurrentIndex(1);
    screen.position_input->setText(" Kế toán viên ");
    // The blanks around the code, the position and the salary must go: the row is looked up below
    // as 'NV001' and the position compared as "Kế toán viên".
    add("  NV001 ", QStringLiteral("Nguyễn Văn An"), " 5,000,000 ");
    expect_prompt("information", "Thành công", "Đã thêm nhân viên NV001.");
    const db::Row an = *db::query_one(conn, "SELECT * FROM employees WHERE code = 'NV001'");
    EXPECT_EQ(an.real("base_salary"), 5e6);
    EXPECT_EQ(an.text("department"), "Kế toán");
    EXPECT_EQ(an.text("position"), "Kế toán viên");
    EXPECT_EQ(an.integer("dependents"), 2);
    EXPECT_EQ(an.text("expense_account"), "6422");
    // Cleared for the next one; dependents and account stay.
    for (const QLineEdit* e : {screen.code_input, screen.name_input, screen.position_input, screen.salary_input})
        EXPECT_EQ(e->text(), "");
    EXPECT_EQ(screen.dept_input->currentText(), "");
    EXPECT_EQ(screen.dependents_input->value(), 2);
    EXPECT_EQ(screen.expense_account_input->currentData().toString(), "6422");

    // A duplicate code is refused and the form stays filled, so the user can correct the code
    // without typing the rest again.
    add("NV001", "Khác", "1");
    expect_prompt("warning", "Không thể thêm", "Mã nhân viên 'NV001' đã tồn tại.");
    EXPECT_EQ(screen.code_input->text(), "NV001");

    // The department is blank here because the successful insert cleared it and the refused one
    // did not set it. The code keeps its lower case, and by text it sorts behind "NV10".
    add("nv002", "Bình", "1,250,000.5");  // blank department and position: empty text
    add("NV10", "Chi", "5.000");
    const db::Row binh = *db::query_one(conn, "SELECT * FROM employees WHERE code = 'nv002'");
    EXPECT_EQ(binh.real("base_salary"), 1'250'000.5);
    // Blank fields are stored as empty text and not as NULL; is_null and text are both checked
    // because an empty result alone would not tell the two apart.
    EXPECT_FALSE(binh.is_null("department"));
    EXPECT_EQ(binh.text("department"), "");
    EXPECT_FALSE(binh.is_null("position"));
    ASSERT_EQ(screen.table->rowCount(), 3);
    EXPECT_EQ(row_texts(screen.table, 0),
              QStringList({"NV001", "Nguyễn Văn An", "Kế toán", "Kế toán viên", "5,000,000", "2", "6422", ""}));
    EXPECT_EQ(screen.table->item(1, 0)->text(), "NV10");   // codes as text
    EXPECT_EQ(screen.table->item(1, 4)->text(), "5,000");  // "." before three digits: thousands
    // The half stays in the database, as checked above with 1'250'000.5; the list shows whole
    // amounts.
    EXPECT_EQ(screen.table->item(2, 4)->text(), "1,250,000");
}

// The selected employee's pay from a month on and the end of the
// employment, through the catalogue's dialogs; a refusal keeps the dialog
// open and changes nothing.
TEST_F(PayrollScreens, TheCatalogueChangesPayFromAMonthOnAndEndsAnEmployment) {
    const qint64 an = employee("NV1", "An", 10e6);
    const qint64 binh = employee("NV2", "Bình", 8e6, 1);
    ui::EmployeesTab screen(conn);
    screen.show();
    ASSERT_EQ(screen.table->rowCount(), 2);
    // Nothing is selected yet, so the button must warn without opening a dialog. No step is queued
    // for this click, and an open dialog would block it.
    screen.pay_button->click();
    expect_prompt("warning", "Chưa chọn", "Vui lòng chọn một nhân viên trong danh sách.");

    // Runs `step` on the dialog the next click opens.
    auto in_dialog = [](std::function<void(QWidget*)> step) {
        // The click that opens a dialog does not return until the dialog is closed, so the step
        // must be queued before it. The zero timer fires inside the dialog's own event loop, where
        // the dialog is the active modal widget. The step is copied into the timer because
        // in_dialog has returned by then.
        QTimer::singleShot(0, [step] {
            QWidget* w = QApplication::activeModalWidget();
            ASSERT_TRUE(w);
            step(w);
            // A refused save leaves the dialog open. Without this close its event loop would go on
            // and the click in the test would never return.
            if (w->isVisible()) w->close();
        });
    };
    // One line per set of terms: month, salary, dependents. The terms from registration have an
    // empty month, which is why their line starts with a blank: " 10000000 0".
    auto history = [&](qint64 id) {
        QStringList out;
        for (const payroll::PayTerms& t : payroll::pay_history(conn, id))
            out << QStringLiteral("%1 %2 %3").arg(t.from_period).arg(t.base_salary, 0, 'f', 0).arg(t.dependents);
        return out;
    };

    // A raise of An from July: June keeps 10,000,000.
    screen.table->setCurrentCell(0, 0);
    // With no payroll posted the dialog proposes the current month, June, and the terms in force
    // then. The dotted "12.000.000" must be read as thousands.
    in_dialog([&](QWidget* w) {
        auto* d = qobject_cast<ui::EmployeePayDialog*>(w);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), "Điều chỉnh lương - NV1");
        EXPECT_EQ(row_texts(d->history_table, 0), QStringList({"Khi đăng ký", "10,000,000", "0"}));
        EXPECT_EQ(d->period_input->date(), QDate(2026, 6, 1));
        EXPECT_EQ(d->salary_input->text(), "10,000,000");
        d->period_input->setDate(QDate(2026, 7, 1));
        d->salary_input->setText("12.000.000");
        d->dependents_input->setValue(1);
        d->save_button->click();
    });
    screen.pay_button->click();
    expect_prompt("information", "Thành công",
                  "Đã lưu lương cơ bản và số người phụ thuộc của nhân viên NV1 từ kỳ 07/2026.");
    EXPECT_EQ(history(an), QStringList({" 10000000 0", "2026-07 12000000 1"}));
    // The list shows the pay of today's month and not the latest terms, so the raise from July is
    // saved without changing this cell.
    EXPECT_EQ(screen.table->item(0, ui::EmployeesTab::BASE_SALARY)->text(), "10,000,000");  // in force in June

    // June posted for An: the dialog opens on July, a change from June is
    // refused and the dialog stays.
    payroll::post_payroll(conn, "2026-06", "2026-06-28", payroll::preview_payroll(conn, "2026-06", {{an, 26, 0}}));
    // Visibility has to be noted inside the step, straight after the save. By the time the click
    // returns, the dialog has been closed either way.
    bool stayed = false;
    in_dialog([&](QWidget* w) {
        auto* d = qobject_cast<ui::EmployeePayDialog*>(w);
        ASSERT_TRUE(d);
        // June is now paid, so the first month open to a change is July. The salary shown follows
        // that month: 12,000,000 from the raise, not the 10,000,000 of June.
        EXPECT_EQ(d->period_input->date(), QDate(2026, 7, 1));
        EXPECT_EQ(d->salary_input->text(), "12,000,000");
        EXPECT_EQ(d->history_table->rowCount(), 2);
        d->period_input->setDate(QDate(2026, 6, 1));
        d->save_button->click();
        stayed = d->isVisible();
    });
    screen.pay_button->click();
    EXPECT_TRUE(stayed);
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Không thể lưu");
    EXPECT_TRUE(prompts.last()->text.startsWith("Nhân viên NV1 đã có bảng lương đến kỳ 06/2026"));
    // The refused change from June must leave no third line and must not alter the first two.
    EXPECT_EQ(history(an), QStringList({" 10000000 0", "2026-07 12000000 1"}));

    // Bình leaves on 20/05; the list shows the day; An cannot leave before
    // the month he was paid for.
    screen.table->setCurrentCell(1, 0);
    in_dialog([&](QWidget* w) {
        auto* d = qobject_cast<ui::EmployeeLeavingDialog*>(w);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->windowTitle(), "Nghỉ việc - NV2");
        // The leaving date starts at today when none is stored. The button to take a leaving back
        // is hidden until there is one; isVisibleTo asks about the button itself, relative to its
        // dialog.
        EXPECT_EQ(d->end_date_input->date(), QDate(2026, 6, 3));
        EXPECT_FALSE(d->take_back_button->isVisibleTo(d));
        d->end_date_input->setDate(QDate(2026, 5, 20));
        d->save_button->click();
    });
    screen.leaving_button->click();
    expect_prompt("information", "Thành công", "Đã ghi nhận nhân viên NV2 làm việc đến hết ngày 20/05/2026.");
    EXPECT_EQ(screen.table->item(1, ui::EmployeesTab::END_DATE)->text(), "20/05/2026");
    EXPECT_EQ(screen.table->rowCount(), 2);  // who left stays listed

    // An is paid for June, so an end on 31/05 would leave a paid month after the employment. The
    // refusal must write nothing: end_date stays NULL.
    screen.table->setCurrentCell(0, 0);
    in_dialog([&](QWidget* w) {
        auto* d = qobject_cast<ui::EmployeeLeavingDialog*>(w);
        ASSERT_TRUE(d);
        d->end_date_input->setDate(QDate(2026, 5, 31));
        d->save_button->click();
    });
    screen.leaving_button->click();
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Không thể lưu");
    EXPECT_TRUE(prompts.last()->text.startsWith("Nhân viên NV1 đã có bảng lương kỳ 06/2026"));
    EXPECT_TRUE(db::scalar(conn, "SELECT end_date FROM employees WHERE id = ?", {an}).isNull());

    // Bình's leaving taken back.
    screen.table->setCurrentCell(1, 0);
    in_dialog([&](QWidget* w) {
        auto* d = qobject_cast<ui::EmployeeLeavingDialog*>(w);
        ASSERT_TRUE(d);
        // With a date stored the dialog opens on it instead of today, and the button to take it
        // back appears.
        EXPECT_EQ(d->end_date_input->date(), QDate(2026, 5, 20));
        ASSERT_TRUE(d->take_back_button->isVisibleTo(d));
        d->take_back_button->click();
    });
    screen.leaving_button->click();
    expect_prompt("information", "Thành công", "Đã bỏ ngày nghỉ việc của nhân viên NV2.");
    // Taking the leaving back must restore NULL, the state of an employee who never left, and not
    // an empty text.
    EXPECT_TRUE(db::scalar(conn, "SELECT end_date FROM employees WHERE id = ?", {binh}).isNull());
    EXPECT_EQ(screen.table->item(1, ui::EmployeesTab::END_DATE)->text(), "");
}

// ================================================================ month's payroll

class PayrollPeriodScreen : public PayrollScreens {
protected:
    // The order matters: the clock is set first, because the screen picks its month when it is
    // built, and both employees exist before the screen, because it lists them at that point.
    void SetUp() override {
        PayrollScreens::SetUp();
        an = employee("NV1", "An", 30e6, 1);
        binh = employee("NV2", "Bình", 50e6);
        screen = std::make_unique<ui::PayrollTabInner>(conn);
    }
    using C = ui::PayrollTabInner::Column;
    // Writes to the item directly, without an editor and regardless of the editable flag. The row
    // and column must hold an item, so the sheet has to be loaded first.
    void set_cell(int row, int column, const QString& text) { screen->table->item(row, column)->setText(text); }
    // Ids of the two rows: An is row 0 with 30,000,000 and one dependent, Bình row 1 with
    // 50,000,000 and none. Several expected figures below are worked out from these.
    qint64 an = 0, binh = 0;
    // Built anew for each test. As a member of the derived class it is destroyed before the
    // prompts of the base class.
    std::unique_ptr<ui::PayrollTabInner> screen;
};

// Before computing, a row proposes 26 days and an allowance of 0, with the four result cells
// empty. The code cell carries the employee's id as user data, so a row can be matched to its
// employee without reading the text.
TEST_F(PayrollPeriodScreen, ComputeShowsTheMonthAndMarksThoseAlreadyPaid) {
    EXPECT_EQ(screen->current_period(), "2026-06");
    ASSERT_EQ(screen->table->rowCount(), 2);
    EXPECT_EQ(row_texts(screen->table, 0), QStringList({"NV1", "An", "26", "0", "", "", "", "", "1"}));
    EXPECT_EQ(screen->table->item(0, C::CODE)->data(Qt::UserRole).toLongLong(), an);
    EXPECT_FALSE(screen->table->item(0, C::GROSS)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(screen->table->item(0, C::WORK_DAYS)->flags() & Qt::ItemIsEditable);

    // Bình was paid for June already.
    db::exec(conn,
             "INSERT INTO payroll_entries (employee_id, period, work_days, gross_salary, employee_insurance, "
             "employer_insurance, personal_income_tax, net_salary) VALUES (?, '2026-06', 26, 1, 0, 0, 0, 1)",
             {binh});
    // Gross 30,000,000 + 1,000,000 = 31,000,000. Insurance is 10.5% of the base alone: 3,150,000.
    // Taxable: 31,000,000 − 3,150,000 − 15,500,000 − 6,200,000 = 6,150,000, at 5% 307,500. Net:
    // 31,000,000 − 3,150,000 − 307,500 = 27,542,500.
    set_cell(0, C::ALLOWANCE, "1,000,000");
    screen->compute_button->click();
    EXPECT_EQ(row_texts(screen->table, 0),
              QStringList({"NV1", "An", "26", "1,000,000", "31,000,000", "3,150,000", "307,500", "27,542,500", "1"}));
    // Bình's row shows what was posted for June, none of it to edit.
    EXPECT_EQ(row_texts(screen->table, 1).mid(C::WORK_DAYS, 6), QStringList({"26", "0", "1", "0", "0", "1"}));
    // Bình's posted gross and net of 1 could not come from a computation on 50,000,000, so seeing
    // them proves that the row is read from the entries. It counts neither in the total nor in the
    // preview, which holds An alone.
    EXPECT_FALSE(screen->table->item(1, C::WORK_DAYS)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(screen->total_label->text(), "Tổng thực lĩnh kỳ 06/2026: 27,542,500");
    ASSERT_EQ(screen->preview_rows.size(), 1u);

    // An empty cell is 0: a month without work or pay carries no
    // contribution and no pay.
    db::exec(conn, "UPDATE employees SET base_salary = 10e6, dependents = 0 WHERE id = ?", {an});
    set_cell(0, C::WORK_DAYS, "");
    set_cell(0, C::ALLOWANCE, "");
    screen->compute_button->click();
    EXPECT_EQ(row_texts(screen->table, 0).mid(C::GROSS, 4), QStringList({"0", "0", "0", "0"}));
    EXPECT_EQ(screen->total_label->text(), "Tổng thực lĩnh kỳ 06/2026: 0");
    EXPECT_EQ(prompts.asked.size(), 0u);

    // A deduction typed as an allowance below 0 that takes the pay below 0:
    // shown with its sign, never posted.
    set_cell(0, C::WORK_DAYS, "26");
    // Gross 10,000,000 − 9,500,000 = 500,000, less insurance of 1,050,000 on the full base and no
    // tax: −550,000. Computing allows it; the refusal comes with posting.
    set_cell(0, C::ALLOWANCE, "-9,500,000");
    screen->compute_button->click();
    EXPECT_EQ(screen->table->item(0, C::NET)->text(), "-550,000");
    screen->post_button->click();
    expect_prompt("warning", "Không thể lập bảng lương",
                  "Lương thực lĩnh kỳ 06/2026 của nhân viên NV1 âm (-550,000): phụ cấp âm lớn hơn lương sau bảo hiểm "
                  "và thuế. Hãy sửa phụ cấp rồi 'Tính lương' lại.");
    EXPECT_EQ(count("vouchers"), 0);
}

// A computation reads the whole sheet or changes nothing: one bad cell is reported by its line,
// and the results, the total and the preview of the computation before it all stay.
TEST_F(PayrollPeriodScreen, AnUnreadableCellStopsTheComputation) {
    // A third employee, so that each line number from 1 to 3 can turn up in a refusal. The sheet
    // was filled in SetUp and must be loaded again to list her.
    employee("NV3", "Chi", 10e6);
    screen->load_button->click();
    struct Case {
        int row, column;
        QString text;
        int refused_line;  // 0: read
        double read = 0;
    };
    // Work days take either a comma or a point as the decimal sign, so "22,5" is 22.5, while
    // amounts take both signs as thousands: "1.500.000" is 1,500,000. "22." lacks its decimals,
    // and a cell of blanks is refused although an empty one counts as 0.
    const Case cases[] = {
        {2, C::WORK_DAYS, "22,5", 0, 22.5},
        {2, C::WORK_DAYS, "22.5", 0, 22.5},
        {1, C::WORK_DAYS, "1.0.5", 2},
        {0, C::WORK_DAYS, "  ", 1},
        {2, C::WORK_DAYS, "22.", 3},
        {1, C::ALLOWANCE, "1.500.000", 0, 1.5e6},
        {1, C::ALLOWANCE, "1,500,000", 0, 1.5e6},
        {1, C::ALLOWANCE, "1.500.5", 2},
        {1, C::ALLOWANCE, "1.000,000", 2},
        {0, C::ALLOWANCE, "abc", 1},
        {0, C::ALLOWANCE, "2e3", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Each case starts from a good computation of 26 days and no allowance; these are the
        // values the preview must still hold after a refusal.
        screen->compute_button->click();  // a computation to keep
        const QString total = screen->total_label->text();
        QStringList shown;
        for (int r = 0; r < 3; ++r) shown << row_texts(screen->table, r);
        const QString before = screen->table->item(c.row, c.column)->text();

        set_cell(c.row, c.column, c.text);
        prompts.clear();
        screen->compute_button->click();
        if (c.refused_line == 0) {
            EXPECT_EQ(prompts.asked.size(), 0u);
            ASSERT_EQ(screen->preview_rows.size(), 3u);
            const auto& held = screen->preview_rows[static_cast<size_t>(c.row)];
            EXPECT_EQ(c.column == C::WORK_DAYS ? held.work_days : held.allowance, c.read);
        } else {
            expect_prompt("warning", "Không hợp lệ",
                          QStringLiteral("Dữ liệu không hợp lệ ở dòng %1.").arg(c.refused_line));
            EXPECT_EQ(screen->total_label->text(), total);
            ASSERT_EQ(screen->preview_rows.size(), 3u);
            EXPECT_EQ(screen->preview_rows[static_cast<size_t>(c.row)].work_days, 26);
            EXPECT_EQ(screen->preview_rows[static_cast<size_t>(c.row)].allowance, 0);
            // The rows were joined into one list of 9 cells each, so a cell sits at row × 9 +
            // column: the allowance of row 1, in column 3, is entry 12.
            shown[c.row * 9 + c.column] = c.text;  // only the typed text changed
            QStringList now;
            for (int r = 0; r < 3; ++r) now << row_texts(screen->table, r);
            EXPECT_EQ(now, shown);
        }
        // Puts the old text back, or the compute click that opens the next case would be refused
        // because of this cell.
        set_cell(c.row, c.column, before);
    }
}

// Loading work days fills the rows of active employees from the attendance of the month shown and
// names those without entries. An active row without entries gets 0, while the row of somebody no
// longer active keeps what was typed.
TEST_F(PayrollPeriodScreen, WorkDaysFromAttendance) {
    const qint64 chi = employee("NV3", "Chi", 10e6);
    screen->load_button->click();
    // An's 20 days X count 1 each and the two P half a day each, which makes 21; L and O add 1
    // between them, giving 22. Bình's single P shows the half day by itself as 0.5.
    for (int d = 1; d <= 24; ++d)
        attendance::record_attendance(conn, an, QStringLiteral("2026-06-%1").arg(d, 2, 10, QLatin1Char('0')),
                                      d <= 20   ? "X"
                                      : d <= 22 ? "P"
                                      : d == 23 ? "L"
                                                : "O");
    attendance::record_attendance(conn, binh, "2026-06-01", "P");
    // Deactivated after the sheet was loaded, so the row is still there while the employee no
    // longer counts as active.
    db::exec(conn, "UPDATE employees SET active = 0 WHERE id = ?", {chi});
    set_cell(2, C::WORK_DAYS, "17");
    screen->attendance_button->click();
    EXPECT_EQ(screen->table->item(0, C::WORK_DAYS)->text(), "22");
    EXPECT_EQ(screen->table->item(1, C::WORK_DAYS)->text(), "0.5");
    EXPECT_EQ(screen->table->item(2, C::WORK_DAYS)->text(), "17");  // no longer active: kept, and named
    expect_prompt("information", "Đã nạp ngày công",
                  "Đã nạp ngày công từ Chấm công. Chưa có dữ liệu chấm công cho: Chi");

    // Another month: everybody is named, in table order. The work days taken
    // are work of the sheet: taking others asks first.
    screen->period_input->setDate(QDate(2026, 5, 1));
    prompts.answer(QStringLiteral("Không lưu"));
    screen->attendance_button->click();
    // The click raises two prompts: the question about unsaved work, then the message with the
    // names. The question is therefore the one before the last.
    ASSERT_GE(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[prompts.asked.size() - 2].title, "Thay đổi chưa lưu");
    EXPECT_EQ(screen->table->item(0, C::WORK_DAYS)->text(), "0");
    expect_prompt("information", "Đã nạp ngày công",
                  "Đã nạp ngày công từ Chấm công. Chưa có dữ liệu chấm công cho: An, Bình, Chi");

    // Everybody with entries: no message.
    db::exec(conn, "UPDATE employees SET active = 1 WHERE id = ?", {chi});
    attendance::record_attendance(conn, chi, "2026-06-02", "X");
    screen->period_input->setDate(QDate(2026, 6, 1));
    prompts.clear();
    prompts.answer(QStringLiteral("Không lưu"));
    screen->attendance_button->click();
    // Cleared before the click, so the count covers this click alone. With June entries for all
    // three there is nobody to name.
    EXPECT_EQ(prompts.asked.size(), 1u);  // the question only
    EXPECT_EQ(screen->table->item(2, C::WORK_DAYS)->text(), "1");
}

// "Kỳ lương" reads the month typed, entered by a click anywhere in it or by
// Shift+Tab; one Tab leaves it; the month posted is the month typed, and a
// text that is no month is refused, never posted as another.
TEST_F(PayrollPeriodScreen, TheMonthTypedIsTheMonthPosted) {
    screen->show();
    screen->activateWindow();
    // Focus moves and typed keys only arrive in an active window, so the test waits for it before
    // the first click.
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    // The line edit inside the date box is what a click lands on. The focus is still expected on
    // the date box itself, as asserted in the loop.
    QLineEdit* edit = screen->period_input->findChild<QLineEdit*>();
    // −1 enters by the keyboard, 0 to 7 by a click at each cursor position of the seven characters
    // "12/2026". Starting every round from December shows that 2026-03 comes from this round's
    // typing and not from the round before.
    for (int entry = -1; entry <= 7; ++entry) {
        SCOPED_TRACE(entry);
        screen->period_input->setDate(QDate(2026, 12, 1));
        if (entry < 0) {
            screen->period_input->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(screen->period_input, Qt::Key_Tab);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        } else {
            testing_support::click_at(edit, entry);
        }
        ASSERT_EQ(QApplication::focusWidget(), screen->period_input);
        testing_support::keys(screen->period_input, "03/2026");
        QTest::keyClick(screen->period_input, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), screen->period_input);
        EXPECT_EQ(screen->current_period(), "2026-03");
    }
    testing_support::click_at(edit, 1);
    testing_support::keys(screen->period_input, "13/2026");
    QTest::keyClick(screen->period_input, Qt::Key_Tab);
    // The box falls back to the last good month while the refused text is kept beside it. Posting
    // has to look at that text, or it would post March when the user typed something else.
    EXPECT_EQ(screen->period_input->text(), "03/2026");
    EXPECT_EQ(ui::refused_text(screen->period_input), "13/2026");
    // This is the test's one computation, and the post at the end succeeds on it: computing uses
    // the month the box fell back to, 03/2026, and posting is what the refused text blocks.
    screen->compute_button->click();
    screen->post_button->click();
    expect_prompt("warning", "Không thể lập bảng lương",
                  "Kỳ \"13/2026\" không hợp lệ. Hãy gõ tháng/năm, ví dụ 03/2026, 3/2026 hoặc 032026.");
    EXPECT_EQ(count("vouchers"), 0);

    // A month typed correctly lifts the refusal, and the short form "3/2026" means the same month.
    // The preview computed above is still valid for it, so it can be posted at once.
    testing_support::click_at(edit, 0);
    testing_support::keys(screen->period_input, "3/2026");
    QTest::keyClick(screen->period_input, Qt::Key_Tab);
    screen->post_button->click();
    expect_prompt("information", "Thành công", "Đã lập bảng lương kỳ 03/2026.");
    EXPECT_EQ(count("payroll_entries WHERE period = '2026-03'"), 2);
}

// The preview belongs to one month and one state of the sheet. Posting is refused when either
// differs or the date is locked, and the preview outlives these refusals; a successful posting
// empties it.
TEST_F(PayrollPeriodScreen, PostingHoldsThePreviewThroughALockAndOnlyForItsMonth) {
    screen->post_button->click();
    expect_prompt("warning", "Chưa có dữ liệu", "Vui lòng bấm 'Tính lương' trước.");

    set_cell(0, C::ALLOWANCE, "1,000,000");
    screen->compute_button->click();
    // Another month shown: the June preview is not posted under it.
    screen->period_input->setDate(QDate(2026, 7, 1));
    screen->post_button->click();
    expect_prompt("warning", "Chưa có dữ liệu", "Vui lòng bấm 'Tính lương' trước.");
    EXPECT_EQ(count("vouchers"), 0);
    // The day does not matter: the 15th is still the period 2026-06. Returning to the month makes
    // the June preview eligible again, so the next refusal is due to the reload alone.
    screen->period_input->setDate(QDate(2026, 6, 15));

    // A reload after "Tính lương" empties the results: nothing the sheet
    // no longer shows is posted; a cell typed back as it was is the sheet
    // computed.
    screen->load_button->click();
    EXPECT_EQ(screen->table->item(0, C::GROSS)->text(), "");
    screen->post_button->click();
    expect_prompt("warning", "Không thể lập bảng lương", ui::MSG_SHEET_CHANGED);
    EXPECT_EQ(count("vouchers"), 0);
    set_cell(0, C::ALLOWANCE, "1,000,000");
    screen->compute_button->click();
    // The sheet is compared by content and not by a mark set on editing: 9,000,000 followed by the
    // old 1,000,000 equals what was computed. The total shown is 27,542,500 + 42,598,600 =
    // 70,141,100.
    set_cell(0, C::ALLOWANCE, "9,000,000");
    set_cell(0, C::ALLOWANCE, "1,000,000");
    EXPECT_EQ(screen->total_label->text(), "Tổng thực lĩnh kỳ 06/2026: 70,141,100");

    // The voucher is dated the 28th of the pay month, so a lock to 30/06 covers it and a lock to
    // 31/05 does not. After moving the lock, the same preview is posted without computing again.
    db::set_locked_until(conn, "2026-06-30");
    screen->post_button->click();
    expect_prompt("warning", "Không thể lập bảng lương", "Ngày 28/06/2026 nằm trong kỳ đã khóa sổ.");
    EXPECT_EQ(screen->preview_rows.size(), 2u);
    EXPECT_EQ(count("vouchers"), 0);

    db::set_locked_until(conn, "2026-05-31");
    screen->post_button->click();
    expect_prompt("information", "Thành công", "Đã lập bảng lương kỳ 06/2026.");
    const db::Row v = *db::query_one(conn, "SELECT * FROM vouchers");
    EXPECT_TRUE(v.text("voucher_no").startsWith("BL2606"));
    EXPECT_EQ(v.text("voucher_date"), "2026-06-28");
    EXPECT_EQ(db::scalar(conn, "SELECT SUM(net_salary) FROM payroll_entries WHERE period = '2026-06'").toDouble(),
              70'141'100);
    // Once June is posted, the closing check must no longer report its payroll as missing.
    EXPECT_TRUE(closing::precheck_closing(conn, "2026-06-01", "2026-06-30").filter("Chưa tính lương").isEmpty());

    EXPECT_TRUE(screen->preview_rows.empty());
    EXPECT_EQ(screen->total_label->text(), "");
    // The sheet shows what was posted, not "26" and "0" again.
    EXPECT_EQ(row_texts(screen->table, 0),
              QStringList({"NV1", "An", "26", "1,000,000", "31,000,000", "3,150,000", "307,500", "27,542,500", "1"}));
    // The preview was emptied by the posting, so a second click has nothing to post and cannot
    // create a second voucher.
    screen->post_button->click();
    expect_prompt("warning", "Chưa có dữ liệu", "Vui lòng bấm 'Tính lương' trước.");

    // Everybody paid: every row as posted, total 0, nothing to post.
    screen->compute_button->click();
    EXPECT_EQ(row_texts(screen->table, 1).mid(C::GROSS, 4),
              QStringList({"50,000,000", "4,946,000", "2,455,400", "42,598,600"}));
    EXPECT_EQ(screen->total_label->text(), "Tổng thực lĩnh kỳ 06/2026: 0");
    screen->post_button->click();
    expect_prompt("warning", "Chưa có dữ liệu", "Vui lòng bấm 'Tính lương' trước.");
    EXPECT_EQ(count("vouchers"), 1);
}

// A work day typed after "Tính lương" and "Lập bảng lương" clicked at once:
// the figures shown were computed from the day before, so the posting is
// refused until the month is computed again; then the books hold what the
// screen shows.
TEST_F(PayrollPeriodScreen, WhatIsPostedIsWhatTheSheetShows) {
    screen->show();
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    screen->compute_button->click();
    const QString computed_net = screen->table->item(0, C::NET)->text();

    QTableWidgetItem* days = screen->table->item(0, C::WORK_DAYS);
    // A click on the cell and the figure typed over it, as a clerk does.
    QTest::mouseClick(screen->table->viewport(), Qt::LeftButton, {}, screen->table->visualItemRect(days).center());
    // The first key opens the cell's editor with "1" in it and moves the focus there, so the
    // second key must go to the focus widget and not to the table.
    QTest::keyClick(screen->table, Qt::Key_1);
    testing_support::keys(QApplication::focusWidget(), "3");
    ASSERT_NE(QApplication::focusWidget(), screen->table);  // the cell's editor, still open
    // The editor is still open when the mouse goes down. The click moves the focus to the button,
    // which commits "13" to the cell before the posting compares the sheet with the preview.
    QTest::mouseClick(screen->post_button, Qt::LeftButton);
    EXPECT_EQ(days->text(), "13");
    EXPECT_EQ(screen->table->item(0, C::NET)->text(), computed_net);
    expect_prompt("warning", "Không thể lập bảng lương", ui::MSG_SHEET_CHANGED);
    // Counts cannot be negative, so a sum of 0 means that all three tables are empty.
    EXPECT_EQ(count("vouchers") + count("journal_lines") + count("payroll_entries"), 0);
    // Work days from attendance are a change of the sheet as well.
    screen->compute_button->click();
    prompts.answer(QStringLiteral("Không lưu"));
    screen->attendance_button->click();
    screen->post_button->click();
    expect_prompt("warning", "Không thể lập bảng lương", ui::MSG_SHEET_CHANGED);
    EXPECT_EQ(count("vouchers"), 0);

    // Uses the item taken at the start, so computing and loading work days must write into the
    // existing items. If either replaced them, this pointer would dangle.
    days->setText("13");
    screen->compute_button->click();
    const QString shown_net = screen->table->item(0, C::NET)->text();
    EXPECT_NE(shown_net, computed_net);
    const QString shown_total = screen->total_label->text();
    double shown_gross = 0;
    // An unreadable gross counts as −1, which puts the sum off and makes the comparison with the
    // journal fail instead of passing as 0. An's part is 30,000,000 × 13/26 = 15,000,000.
    for (int r = 0; r < screen->table->rowCount(); ++r)
        shown_gross += numtext::parse_amount(screen->table->item(r, C::GROSS)->text()).value_or(-1);
    screen->post_button->click();
    expect_prompt("information", "Thành công", "Đã lập bảng lương kỳ 06/2026.");
    const db::Row paid = *db::query_one(conn, "SELECT * FROM payroll_entries WHERE employee_id = ?", {an});
    EXPECT_EQ(paid.real("work_days"), 13);
    EXPECT_EQ(numtext::money(paid.real("net_salary")), shown_net);
    // The credit to account 334 is the gross pay, while the total on the screen is the net, so the
    // two are checked against different sums.
    EXPECT_EQ(db::scalar(conn, "SELECT SUM(amount) FROM journal_lines WHERE credit_account = '334'").toDouble(),
              shown_gross);
    EXPECT_EQ("Tổng thực lĩnh kỳ 06/2026: " +
                  numtext::money(db::scalar(conn, "SELECT SUM(net_salary) FROM payroll_entries").toDouble()),
              shown_total);
}

// An error in the middle of posting must undo everything: no voucher, journal line or payroll
// entry remains. The preview and the total stay, so the user still sees what was computed.
TEST_F(PayrollPeriodScreen, AFailedPostingKeepsThePreview) {
    db::exec(conn, "UPDATE employees SET expense_account = '9999' WHERE id = ?", {binh});
    screen->compute_button->click();
    screen->post_button->click();
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->kind, "critical");
    EXPECT_EQ(count("vouchers") + count("journal_lines") + count("payroll_entries"), 0);
    EXPECT_EQ(screen->preview_rows.size(), 2u);
    EXPECT_FALSE(screen->total_label->text().isEmpty());
}

// Work typed into June's sheet, then May chosen, whose pay was posted for
// the same employees: asked first, as over any work. "Hủy" keeps June and
// what was typed; "Lưu" posts June as typed and computed, then shows May as
// posted; "Không lưu" drops the work and shows May. Never June's typed days
// replaced by May's posted ones without a word. A month posted for none of
// the rows asks nothing.
TEST_F(PayrollPeriodScreen, AMonthPaidChosenOverTypedWorkAsksFirst) {
    screen->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    // May is computed and posted first to have a paid month to switch to. Both rows are posted
    // with the proposed 26 days, which tells May apart from the 24 and 20 typed later.
    screen->period_input->setDate(QDate(2026, 5, 1));
    screen->compute_button->click();
    screen->post_button->click();
    expect_prompt("information", "Thành công", "Đã lập bảng lương kỳ 05/2026.");
    screen->period_input->setDate(QDate(2026, 6, 1));
    // Types through the cell's own editor. The events are processed so that the editor is open and
    // focused before the keys are sent, and Return commits the text. The sheet must then report
    // unsaved work, or the questions tested below would have no cause.
    const auto type_days = [&](const char* days) {
        screen->table->setCurrentCell(0, C::WORK_DAYS);
        screen->table->editItem(screen->table->item(0, C::WORK_DAYS));
        QApplication::processEvents();
        testing_support::keys(QApplication::focusWidget(), QString::fromLatin1(days));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_TRUE(ui::has_unsaved_work(screen.get()));
    };
    // Clears the prompts first, so asked holds what this change of month raised. Without an answer
    // the caller expects no question and checks that asked is empty.
    const auto choose = [&](const QDate& month, const char* answer) {
        prompts.clear();
        if (answer) prompts.answer(QString::fromUtf8(answer));
        screen->period_input->setDate(month);
    };
    // The month, the first row's work days and whether the sheet holds work.
    const auto shows = [&](const char* period, const char* days, bool work) {
        EXPECT_EQ(screen->current_period(), period);
        EXPECT_EQ(screen->table->item(0, C::WORK_DAYS)->text(), days);
        EXPECT_EQ(ui::has_unsaved_work(screen.get()), work);
    };
    type_days("24");

    // Cancelling has to set the month back to June too, not just keep the cells; otherwise June's
    // days would stand under May's name.
    choose(QDate(2026, 5, 1), "Hủy");
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.last()->title, "Thay đổi chưa lưu");
    shows("2026-06", "24", true);

    // July is posted for nobody: the sheet and its work stay as typed.
    choose(QDate(2026, 7, 1), nullptr);
    EXPECT_TRUE(prompts.asked.empty());
    shows("2026-07", "24", true);
    choose(QDate(2026, 6, 1), nullptr);
    EXPECT_TRUE(prompts.asked.empty());

    // Saving from the question is a posting, and a posting needs a preview that matches the sheet,
    // so the 24 days are computed first.
    screen->compute_button->click();
    choose(QDate(2026, 5, 1), "Lưu");
    EXPECT_EQ(
        db::scalar(conn, "SELECT work_days FROM payroll_entries WHERE employee_id = ? AND period = '2026-06'", {an})
            .toDouble(),
        24);
    shows("2026-05", "26", false);  // May as posted
    EXPECT_FALSE(screen->table->item(0, C::WORK_DAYS)->flags() & Qt::ItemIsEditable);

    // June's pay deleted, typed again, and dropped for May.
    prompts.answer(true);
    screen->period_input->setDate(QDate(2026, 6, 1));
    screen->delete_button->click();
    screen->load_button->click();
    type_days("20");
    choose(QDate(2026, 5, 1), "Không lưu");
    shows("2026-05", "26", false);
    choose(QDate(2026, 6, 1), nullptr);
    EXPECT_TRUE(prompts.asked.empty());
    // The dropped 20 days do not come back: June shows the proposed 26 again and holds no work.
    shows("2026-06", "26", false);
}

// Three months on the page: April for both; Bình raised from May (60,000,000
// with two dependents), An leaving on 15/05 after 11 days; June for Bình
// alone. Every figure against hand figures; a sheet held from May marks the
// leaver in June; a month deleted on the page is posted again.
TEST_F(PayrollPeriodScreen, ALeaverAndARaiseOverThreeMonthsAgainstHandFigures) {
    // The four result cells of a row: gross, employee insurance, tax and net.
    auto sheet = [&](int row) { return row_texts(screen->table, row).mid(C::GROSS, 4); };
    screen->show();
    screen->period_input->setDate(QDate(2026, 4, 1));  // another month lists its own employees
    ASSERT_EQ(screen->table->rowCount(), 2);
    screen->compute_button->click();
    // An: 30,000,000 − 3,150,000 − 15,500,000 − 6,200,000 = 5,150,000 taxable.
    EXPECT_EQ(sheet(0), QStringList({"30,000,000", "3,150,000", "257,500", "26,592,500"}));
    // Insurance 9.5% of the cap 46,800,000 = 4,446,000, plus 1% of the whole 50,000,000 =
    // 4,946,000. Taxable: 50,000,000 − 4,946,000 − 15,500,000 = 29,554,000. Tax: 5% of the first
    // 10,000,000 and 10% of the remaining 19,554,000 = 500,000 + 1,955,400.
    EXPECT_EQ(sheet(1), QStringList({"50,000,000", "4,946,000", "2,455,400", "42,598,600"}));
    screen->post_button->click();
    expect_prompt("information", "Thành công", "Đã lập bảng lương kỳ 04/2026.");

    // Both changes are made after April was posted and start in May, so April's entries must keep
    // the old terms, which the stored figures at the end confirm.
    payroll::change_pay_terms(conn, binh, "2026-05", 60e6, 2);
    payroll::set_end_date(conn, an, "2026-05-15");
    screen->period_input->setDate(QDate(2026, 5, 1));
    ASSERT_EQ(screen->table->rowCount(), 2);
    EXPECT_EQ(screen->table->item(1, C::DEPENDENTS)->text(), "2");  // May's figures
    // An's last month proposes the days up to the 15th, Sundays left out.
    EXPECT_EQ(screen->table->item(0, C::WORK_DAYS)->text(), "13");
    EXPECT_EQ(screen->table->item(1, C::WORK_DAYS)->text(), "26");
    set_cell(0, C::WORK_DAYS, "11");
    screen->compute_button->click();
    // An: 11/26 of the month, 15 days without work or pay: nothing withheld.
    EXPECT_EQ(sheet(0), QStringList({"12,692,308", "0", "0", "12,692,308"}));
    // Bình: 3,744,000 + 702,000 on the capped 46,800,000, 600,000 on the
    // whole base; 60,000,000 − 5,046,000 − 15,500,000 − 12,400,000 =
    // 27,054,000 taxable: 500,000 + 1,705,400.
    EXPECT_EQ(sheet(1), QStringList({"60,000,000", "5,046,000", "2,205,400", "52,748,600"}));
    EXPECT_EQ(screen->total_label->text(), "Tổng thực lĩnh kỳ 05/2026: 65,440,908");
    screen->post_button->click();
    expect_prompt("information", "Thành công", "Đã lập bảng lương kỳ 05/2026.");

    // The sheet of May holding work (days from attendance) when June is
    // chosen: kept, and An marked as gone.
    prompts.clear();
    screen->attendance_button->click();
    screen->period_input->setDate(QDate(2026, 6, 1));
    ASSERT_EQ(screen->table->rowCount(), 2);
    screen->compute_button->click();
    // A sheet holding work is not listed anew on a change of month, so An's row is still there in
    // June. Computing writes the note into all four result cells instead of figures.
    EXPECT_EQ(sheet(0), QStringList(4, "(đã nghỉ việc)"));
    // Loading would throw away the work, so it asks first. Once the work is dropped, the list is
    // June's own, and An, who left in May, is not in it.
    prompts.answer(QStringLiteral("Không lưu"));
    screen->load_button->click();
    ASSERT_EQ(screen->table->rowCount(), 1);
    EXPECT_EQ(screen->table->item(0, C::CODE)->text(), "NV2");
    screen->compute_button->click();
    EXPECT_EQ(sheet(0), QStringList({"60,000,000", "5,046,000", "2,205,400", "52,748,600"}));
    screen->post_button->click();
    expect_prompt("information", "Thành công", "Đã lập bảng lương kỳ 06/2026.");

    // What was posted, month by month: gross, the two insurances, tax, net.
    auto stored = [&](qint64 id, const QString& period) {
        const auto r =
            db::query_one(conn, "SELECT * FROM payroll_entries WHERE employee_id = ? AND period = ?", {id, period});
        if (!r) return QStringList();
        QStringList out;
        for (const char* c :
             {"gross_salary", "employee_insurance", "employer_insurance", "personal_income_tax", "net_salary"})
            out << numtext::money(r->real(c));
        return out;
    };
    EXPECT_EQ(stored(an, "2026-04"), QStringList({"30,000,000", "3,150,000", "7,050,000", "257,500", "26,592,500"}));
    EXPECT_EQ(stored(binh, "2026-04"),
              QStringList({"50,000,000", "4,946,000", "11,030,000", "2,455,400", "42,598,600"}));
    EXPECT_EQ(stored(an, "2026-05"), QStringList({"12,692,308", "0", "0", "0", "12,692,308"}));
    // 8,190,000 + 1,404,000 + 936,000 on 46,800,000 and 600,000 on 60,000,000.
    const QStringList binh_from_may = {"60,000,000", "5,046,000", "11,130,000", "2,205,400", "52,748,600"};
    EXPECT_EQ(stored(binh, "2026-05"), binh_from_may);
    EXPECT_EQ(stored(binh, "2026-06"), binh_from_may);
    EXPECT_TRUE(stored(an, "2026-06").isEmpty());
    // Account 3383 takes the 8% and 17.5% parts of employee and employer. An adds 7,650,000 for
    // April and nothing for May; Bình adds 11,934,000 in each of three months, since the cap hides
    // his raise: 43,452,000 in all.
    EXPECT_EQ(db::scalar(conn, "SELECT SUM(amount) FROM journal_lines WHERE credit_account = '3383'").toDouble(),
              (2'400'000 + 5'250'000) + (3'744'000 + 8'190'000) * 3);

    // June deleted on the page and posted again.
    const QString june_voucher =
        db::scalar(conn, "SELECT voucher_no FROM vouchers WHERE voucher_date = '2026-06-28'").toString();
    prompts.answer(true);
    screen->delete_button->click();
    // The confirmation comes before the closing message, so it is the one before the last.
    ASSERT_GE(prompts.asked.size(), 2u);
    EXPECT_EQ(prompts.asked[prompts.asked.size() - 2].text,
              QStringLiteral("Xóa bảng lương kỳ 06/2026 (chứng từ %1, 1 nhân viên)? Các dòng lương của kỳ được xóa "
                             "cùng chứng từ để tính và lập lại; phiếu chi trả lương (nếu có) không bị xóa.")
                  .arg(june_voucher));
    expect_prompt("information", "Đã xóa",
                  QStringLiteral("Đã xóa bảng lương kỳ 06/2026 (chứng từ %1).").arg(june_voucher));
    EXPECT_TRUE(stored(binh, "2026-06").isEmpty());
    // With nothing posted for June the button warns at once; no answer is queued for a
    // confirmation.
    screen->delete_button->click();
    expect_prompt("warning", "Không thể xóa", "Kỳ 06/2026 chưa lập bảng lương nào để xóa.");
    screen->compute_button->click();
    screen->post_button->click();
    // Computing again after the deletion must give the same figures, since Bình's terms have not
    // changed.
    EXPECT_EQ(stored(binh, "2026-06"), binh_from_may);
}

// ================================================================ insurance caps

TEST_F(PayrollScreens, CapSettingsScreen) {
    ui::BhxhSettingsTab screen(conn);
    EXPECT_EQ(screen.luong_co_so_input->value(), 2'340'000);
    EXPECT_EQ(screen.luong_toi_thieu_vung_input->value(), 4'960'000);
    // Saving without a change writes the amounts shown as decimal text, "2340000.0", the form in
    // which the settings are compared below.
    screen.save_button->click();
    expect_prompt("information", "Thành công", "Đã lưu cấu hình trần đóng BHXH/BHYT/BHTN.");
    EXPECT_EQ(db::get_setting(conn, "payroll_luong_co_so"), "2340000.0");
    EXPECT_EQ(db::get_setting(conn, "payroll_luong_toi_thieu_vung"), "4960000.0");

    screen.luong_co_so_input->setText("0");
    screen.luong_toi_thieu_vung_input->setText("5.000.000");
    screen.save_button->click();
    expect_prompt("warning", "Không thể lưu", "Lương cơ sở và lương tối thiểu vùng phải lớn hơn 0.");
    // The second amount was valid, but it must not be stored next to a refused first one: the
    // setting still holds 4,960,000.
    EXPECT_EQ(db::get_setting(conn, "payroll_luong_toi_thieu_vung"), "4960000.0");
    EXPECT_EQ(screen.luong_toi_thieu_vung_input->text(), "5.000.000");

    // Just the refused box is corrected. The 5,000,000 typed before is still in its box and is
    // stored by the same save.
    screen.luong_co_so_input->setText("2,500,000");
    screen.save_button->click();
    EXPECT_EQ(db::get_setting(conn, "payroll_luong_co_so"), "2500000.0");
    EXPECT_EQ(db::get_setting(conn, "payroll_luong_toi_thieu_vung"), "5000000.0");

    // A stored amount above the box's limit shows as the limit.
    db::set_setting(conn, "payroll_luong_co_so", "3000000000.0");
    screen.reload();
    EXPECT_EQ(screen.luong_co_so_input->value(), 1e9);
}

// ================================================================ the section

TEST_F(PayrollScreens, SectionNoteAndPages) {
    ui::PayrollTab section(conn);

    EXPECT_EQ(section.section_sub_tabs(), section.sub_tabs);
    const QStringList titles = {"Danh mục nhân viên", "Chấm công", "Bảng lương", "Cấu hình BHXH"};
    ASSERT_EQ(section.sub_tabs->count(), titles.size());
    // The order of the pages matters beyond their titles: the tests fetch the pages by index, 2
    // for the payroll and 3 for the caps.
    for (int i = 0; i < titles.size(); ++i) EXPECT_EQ(section.sub_tabs->tabText(i), titles[i]);
    EXPECT_EQ(section.sub_tabs->currentIndex(), 0);
    EXPECT_TRUE(dynamic_cast<ui::EmployeesTab*>(section.sub_tabs->widget(0)));
    EXPECT_TRUE(dynamic_cast<ui::AttendanceTab*>(section.sub_tabs->widget(1)));
    EXPECT_TRUE(dynamic_cast<ui::PayrollTabInner*>(section.sub_tabs->widget(2)));
    EXPECT_TRUE(dynamic_cast<ui::BhxhSettingsTab*>(section.sub_tabs->widget(3)));
    EXPECT_EQ(section.note_label->text(),
              "Tính lương đơn giản hoá: lương = lương cơ bản × (ngày công/26) + phụ cấp. BHXH/BHYT/BHTN tính trên "
              "lương cơ bản, có áp trần đóng theo cấu hình ở tab \"Cấu hình BHXH\". Thuế TNCN tính theo biểu lũy tiến "
              "từng phần, giảm trừ bản thân 15,500,000đ và người phụ thuộc 6,200,000đ/người (theo Luật Thuế TNCN số "
              "109/2025/QH15).");

    // No employee yet: the month totals 0 and there is nothing to post.
    auto* payroll_page = dynamic_cast<ui::PayrollTabInner*>(section.sub_tabs->widget(2));
    ASSERT_TRUE(payroll_page);
    // Computing an empty sheet is no error: it gives a total of 0 and an empty preview, which
    // posting then treats as nothing computed.
    payroll_page->compute_button->click();
    EXPECT_EQ(payroll_page->total_label->text(), "Tổng thực lĩnh kỳ 06/2026: 0");
    payroll_page->post_button->click();
    expect_prompt("warning", "Chưa có dữ liệu", "Vui lòng bấm 'Tính lương' trước.");

    // Caps saved on their page apply at the next computation, nothing refreshed.
    employee("NV1", "An", 50e6);
    auto* caps_page = dynamic_cast<ui::BhxhSettingsTab*>(section.sub_tabs->widget(3));
    ASSERT_TRUE(caps_page);
    caps_page->luong_co_so_input->setText("2,000,000");
    caps_page->save_button->click();
    section.sub_tabs->setCurrentIndex(2);
    // Needed for the new employee, who was inserted after the page had listed nobody. The caps
    // need no such step, as each computation reads them.
    payroll_page->load_button->click();
    payroll_page->compute_button->click();
    // Cap 20 × 2,000,000 = 40,000,000: 9.5% of it is 3,800,000, plus 1% of the whole 50,000,000,
    // which is under the other cap, makes 4,300,000.
    EXPECT_EQ(payroll_page->table->item(0, ui::PayrollTabInner::EMPLOYEE_INSURANCE)->text(), "4,300,000");
}

// The window offers the four pages in the tree on the home screen and leaves their data unread
// until a page is shown.
TEST_F(PayrollScreens, MainWindowListsThePagesAndReadsThemWhenShown) {
    // Inserted before the window exists, so the empty table checked below means that the page has
    // not been read yet, not that there is nobody to list.
    employee("NV1", "An", 10e6);
    db::set_current_username(conn, "admin");
    ui::MainWindow window(conn, *db::query_one(conn, "SELECT * FROM users WHERE id=1"));
    ui::PayrollTab* section = nullptr;
    // The section is found by its type, so the test does not depend on its position among the
    // window's widgets.
    for (QWidget* w : window.nav_widgets)
        if (auto* s = dynamic_cast<ui::PayrollTab*>(w)) section = s;
    ASSERT_TRUE(section);
    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < window.home->nav_tree->topLevelItemCount(); ++i)
        if (window.home->nav_tree->topLevelItem(i)->text(0) == "Nhân sự, tiền lương")
            item = window.home->nav_tree->topLevelItem(i);
    ASSERT_TRUE(item);
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i) children << item->child(i)->text(0);
    EXPECT_EQ(children, QStringList({"Danh mục nhân viên", "Chấm công", "Bảng lương", "Cấu hình BHXH"}));

    auto* payroll_page = dynamic_cast<ui::PayrollTabInner*>(section->sub_tabs->widget(2));
    EXPECT_EQ(payroll_page->table->rowCount(), 0);  // nothing read at login
    window.show();
    // Goes by the names in the tree: the section becomes the current page of the stack, and
    // showing the payroll page reads the one employee into its table.
    window.home->go_to("Nhân sự, tiền lương", "Bảng lương");
    EXPECT_EQ(window.home->page_stack->currentWidget(), section);
    EXPECT_EQ(payroll_page->table->rowCount(), 1);
}

}  // namespace
