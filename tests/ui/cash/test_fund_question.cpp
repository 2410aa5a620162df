// The forms other than the cash forms whose voucher may pay out of a cash or
// bank fund: the stock receipt, the cost of a production order or of a
// project, and the allocations of production, construction and common
// expenses. Each asks "Quỹ không đủ tiền" before leaving the fund below zero
// on its date, only once nothing else refuses the voucher; "Không" posts
// nothing and keeps what was typed.
#include "construction/construction.h"
#include "core/app_clock.h"
#include "production/production.h"
#include "support.h"
#include "ui/construction/construction_tab.h"
#include "ui/ledger/expense_allocation_tab.h"
#include "ui/production/cost_tabs.h"
#include "ui/stock/inventory_tab.h"
#include "ui/stock/wip_cost_forms.h"
#include "ui/widgets/amount_box.h"
#include "ui/widgets/prompts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QTableWidget>

#include <functional>
#include <memory>

namespace {

// What the test types into a form: its date, its amount and its credit
// account, and what else it needs to be saved (a target, a weight).
struct Boxes {
    QDateEdit* date = nullptr;
    ui::AmountBox* amount = nullptr;
    QComboBox* credit = nullptr;
    std::function<void()> complete;
    std::function<void()> save;
};

struct FundForm {
    const char* name;
    std::function<std::pair<std::unique_ptr<QWidget>, Boxes>(db::Connection&)> make;
    const char* refusal_title;
};

void weigh(QTableWidget* table, int column) {
    for (int r = 0; r < table->rowCount(); ++r)
        if (auto* box = qobject_cast<QDoubleSpinBox*>(table->cellWidget(r, column))) box->setValue(1);
}

template <class Form>
Boxes boxes(Form* form, ui::AmountBox* amount, std::function<void()> complete) {
    return {form->date_input, amount, form->credit_account_input, std::move(complete), [form] { form->save(); }};
}

const FundForm FORMS[] = {
    {"stock_receipt",
     [](db::Connection& conn) {
         auto form = std::make_unique<ui::ImportTab>(conn);
         auto* f = form.get();
         return std::pair<std::unique_ptr<QWidget>, Boxes>{std::move(form),
                                                           boxes(f, f->cost_input, [f] { f->qty_input->setValue(1); })};
     },
     "Không thể nhập kho"},
    {"production_order_cost",
     [](db::Connection& conn) {
         auto form = std::make_unique<ui::production_tab::OrderCostTab>(conn, "labor", "Ghi nhận chi phí nhân công",
                                                                        "Chi phí nhân công trực tiếp");
         auto* f = form.get();
         return std::pair<std::unique_ptr<QWidget>, Boxes>{
             std::move(form),
             boxes(f, f->amount_input, [f] { f->order_combo->setCurrentIndex(f->order_combo->count() - 1); })};
     },
     "Không thể ghi nhận"},
    {"production_allocation",
     [](db::Connection& conn) {
         auto form = std::make_unique<ui::production_tab::OrderCostAllocationTab>(conn, "overhead", "coefficient",
                                                                                  "Phân bổ chi phí SXC", "Hệ số");
         auto* f = form.get();
         return std::pair<std::unique_ptr<QWidget>, Boxes>{std::move(form),
                                                           boxes(f, f->amount_input, [f] { weigh(f->table, 2); })};
     },
     "Không thể phân bổ"},
    {"project_cost",
     [](db::Connection& conn) {
         auto form = std::make_unique<ui::construction_tab::OtherCostTab>(conn);
         auto* f = form.get();
         return std::pair<std::unique_ptr<QWidget>, Boxes>{
             std::move(form),
             boxes(f, f->amount_input, [f] { f->project_combo->setCurrentIndex(f->project_combo->count() - 1); })};
     },
     "Không thể ghi nhận"},
    {"project_allocation",
     [](db::Connection& conn) {
         auto form =
             std::make_unique<ui::construction_tab::AllocationTab>(conn, "coefficient", "Phân bổ theo hệ số", "Hệ số");
         auto* f = form.get();
         return std::pair<std::unique_ptr<QWidget>, Boxes>{std::move(form),
                                                           boxes(f, f->amount_input, [f] { weigh(f->table, 2); })};
     },
     "Không thể phân bổ"},
    {"expense_allocation",
     [](db::Connection& conn) {
         auto form = std::make_unique<ui::ExpenseAllocationTab>(conn);
         auto* f = form.get();
         return std::pair<std::unique_ptr<QWidget>, Boxes>{std::move(form),
                                                           boxes(f, f->amount_input, [f] { weigh(f->table, 1); })};
     },
     "Không thể phân bổ"},
};

// Today is 15/03/2026. The cash fund took in 1,000,000 and the bank
// 2,000,000 on 01/03; an item of 156 (the first warehouse's account), an open
// production order, an open project and a department are there to be
// charged.
class FundQuestion : public testing_support::DbTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        app_clock::set_today(QDate(2026, 3, 15));
        put_in("PT2603001", "1111", 1000000);
        put_in("BC2603001", "1121", 2000000);
        db::exec(conn,
                 "INSERT INTO items (code, name, unit, account_code) VALUES ('HH01', 'Bút', 'cái', '156'), "
                 "('TP01', 'Bàn', 'cái', '155')");
        production::create_order(conn, "LSX01", db::last_insert_id(conn), 10, "2026-03-01");
        construction::create_project(conn, "CT01", "Nhà CT01", std::nullopt, "2026-01-01", std::nullopt);
        db::exec(conn, "INSERT INTO departments (code, name) VALUES ('BP1', 'Bán hàng')");
    }
    void TearDown() override { app_clock::reset(); }
    void put_in(const QString& no, const QString& fund, double amount) {
        db::exec(conn, "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) VALUES (?, '2026-03-01', 'PKT')",
                 {no});
        db::exec(conn,
                 "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) "
                 "VALUES (?, ?, '411', ?)",
                 {db::last_insert_id(conn), fund, amount});
    }
    int vouchers() { return db::scalar(conn, "SELECT COUNT(*) FROM vouchers").toInt(); }
    double taken_from(const char* fund) {
        return db::scalar(conn, "SELECT TOTAL(amount) FROM journal_lines WHERE credit_account LIKE ?",
                          {QString(fund) + "%"})
            .toDouble();
    }

    ui::ScriptedPrompts prompts;
};

TEST_P(FundQuestion, APaymentBeyondTheFundIsAskedAboutOnceNothingElseRefusesIt) {
    const FundForm& c = FORMS[GetParam()];
    auto [form, b] = c.make(conn);
    const int before = vouchers();
    b.complete();
    b.date->setDate(QDate(2026, 3, 10));
    b.credit->setCurrentIndex(b.credit->findData("111"));
    b.amount->setValue(1500000);

    // A refusal comes first, without the question.
    db::set_locked_until(conn, "2026-03-10");
    b.save();
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, c.refusal_title);
    EXPECT_EQ(prompts.count("question"), 0);
    db::set_locked_until(conn, "");

    // "Không": nothing posted, the amount as typed.
    prompts.answer(false);
    b.save();
    testing_support::expect_prompt(
        prompts, "question", "Quỹ không đủ tiền",
        "Quỹ tiền mặt (TK 111) ngày 10/03/2026 chỉ còn 1,000,000đ, phiếu này chi 1,500,000đ: sau phiếu, số dư sẽ ÂM "
        "500,000đ.\n\nHãy kiểm tra lại số tiền và ngày chứng từ. Bạn vẫn muốn lưu phiếu này?");
    EXPECT_EQ(vouchers(), before);
    EXPECT_EQ(b.amount->value(), 1500000);

    // "Có": posted as typed.
    prompts.answer(true);
    b.save();
    EXPECT_EQ(prompts.last()->title, "Thành công");
    EXPECT_EQ(vouchers(), before + 1);
    EXPECT_DOUBLE_EQ(taken_from("111"), 1500000);

    // Out of the bank, which holds 2,000,000: no question.
    prompts.clear();
    b.complete();
    b.credit->setCurrentIndex(b.credit->findData("112"));
    b.amount->setValue(1500000);
    b.save();
    EXPECT_EQ(prompts.count("question"), 0);
    EXPECT_EQ(prompts.last()->title, "Thành công");
    EXPECT_DOUBLE_EQ(taken_from("112"), 1500000);
}

INSTANTIATE_TEST_SUITE_P(Forms, FundQuestion, ::testing::Range(0, static_cast<int>(std::size(FORMS))),
                         [](const ::testing::TestParamInfo<int>& info) { return FORMS[info.param].name; });

}  // namespace
