// The cash and bank reports, their versions over the whole chart and the two
// hosts, driven through the real widgets on the books of cash_bank_fixture.h
// (figures worked out there). "Today" is 31 March 2025, so the reports open
// on 28 February to 31 March 2025.
#include "cash_bank_fixture.h"
#include "core/app_clock.h"
#include "core/db.h"
#include "core/db_company.h"
#include "export_file_reader.h"
#include "modal_watcher.h"
#include "report_exports.h"
#include "report_texts.h"
#include "support.h"
#include "ui/reports/cash_bank_reports_tab.h"
#include "ui/reports/expense_reports_tab.h"
#include "ui/reports/general_ledger_reports_tab.h"
#include "ui/shell/main_window.h"
#include "ui/shell/screen_factory.h"
#include "ui/stock/stock_card_report.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/widgets/prompts.h"

#include <QDateEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

using testing_support::DbTest;
using ui::AccountScope;

namespace {

using testing_support::headers;
using testing_support::row_texts;

using Side = cash_bank_reports::JournalSide;

// Common ground of the tests below: the books are posted into the test database, the clock is
// fixed, and the helpers press the real buttons and wait for the result.
class CashBankScreens : public DbTest {
protected:
    // The end of March matters: a month back would be 31 February, which doesn't exist, so the
    // opening range begins on the 28th.
    void SetUp() override { app_clock::set_today(QDate(2025, 3, 31)); }
    // The date is held outside the fixture, so without this it would carry over into the tests
    // that run afterwards.
    void TearDown() override { app_clock::reset(); }

    // Presses "Lọc" and completes the load, so callers can check the rows right away. It keeps
    // whatever dates and account the report has at that moment.
    static void filter(ui::ReportFrame& report) {
        QTest::mouseClick(report.filter_button, Qt::LeftButton);
        report.finish_load();
    }
    // Sets both dates before the one press, so no load runs on a half-changed range. It needs a
    // report with date fields.
    static void filter(ui::ReportFrame& report, QDate from, QDate to) {
        report.from_date->setDate(from);
        report.to_date->setDate(to);
        filter(report);
    }
    // Selects by the code stored with the entry, not by the label shown. findData() gives -1 for
    // an unknown code, and setting that index would clear the choice, hence the check. It loads
    // nothing itself, so callers follow it with filter().
    static void choose(ui::AccountPicker* picker, const QString& code) {
        const int index = picker->findData(code);
        ASSERT_GE(index, 0) << code.toStdString();
        picker->setCurrentIndex(index);
    }

    // Built together with the fixture, before SetUp() runs, so the books are made before today's
    // date is replaced.
    testing_support::CashBankBooks books{conn};
    ui::ScriptedPrompts prompts;
};

TEST_F(CashBankScreens, AccountPagesOfTheCashAndBankAccounts) {
    ui::AccountDetailReport detail(
        conn, ui::account_page(AccountScope::cash_bank, "SỔ CHI TIẾT TÀI KHOẢN", "Mẫu số S05-DNN"));
    detail.finish_load();
    EXPECT_EQ(detail.from_date->date(), QDate(2025, 2, 28));
    EXPECT_EQ(detail.to_date->date(), QDate(2025, 3, 31));
    QStringList offered;
    // The picker lists parent accounts beside their sub-accounts, in code order, because lines can
    // be posted to either.
    for (int i = 0; i < detail.account_combo->count(); ++i) offered << detail.account_combo->itemText(i);
    EXPECT_EQ(offered, (QStringList{"111 - Tiền mặt", "1111 - Tiền Việt Nam", "1112 - Ngoại tệ",
                                    "112 - Tiền gửi ngân hàng", "1121 - Tiền Việt Nam", "1122 - Ngoại tệ"}));
    // Loaded at once for 111 itself, none of 1111's lines.
    ASSERT_EQ(detail.model->rowCount(), 3);
    EXPECT_EQ(row_texts(detail, 0), (QStringList{"", "", "Số dư đầu kỳ", "", "0", ""}));
    EXPECT_EQ(row_texts(detail, 1), (QStringList{"05/03/2025", "PT001", "Thu tiền khách hàng", "131", "500,000", ""}));
    EXPECT_EQ(row_texts(detail, 2), (QStringList{"05/03/2025", "PC002", "Chi tiếp khách", "642", "", "200,000"}));
    // 0 + 500,000 - 200,000 = 300,000. The 10,000,000 opening of 1111 stays out, since this page
    // doesn't add sub-accounts to their parent.
    EXPECT_EQ(detail.summary_label->text(),
              "Dư đầu kỳ: 0    Phát sinh Nợ: 500,000    Phát sinh Có: 200,000    Dư cuối kỳ: 300,000");

    // Another account waits for "Lọc"; a line on both sides shows on both.
    choose(detail.account_combo, "1121");
    // Still the three rows of 111: a new choice changes nothing on view before the button is
    // pressed.
    EXPECT_EQ(detail.model->rowCount(), 3);
    filter(detail);
    ASSERT_EQ(detail.model->rowCount(), 4);
    EXPECT_EQ(row_texts(detail, 1),
              (QStringList{"10/03/2025", "UN001", "Nộp tiền vào ngân hàng", "1111", "3,000,000", ""}));
    // PK001 debits and credits 1121 itself. It takes one row with both amounts, not two rows, and
    // names the account as its own counterpart.
    EXPECT_EQ(row_texts(detail, 2), (QStringList{"15/03/2025", "PK001", "Điều chỉnh", "1121", "100,000", "100,000"}));
    EXPECT_EQ(row_texts(detail, 3), (QStringList{"20/03/2025", "BC001", "", "131", "1,000,000", ""}));
    // Debits are 3,000,000 + 100,000 + 1,000,000 = 4,100,000; less the 100,000 credit, that leaves
    // 4,000,000.
    EXPECT_EQ(detail.summary_label->text(),
              "Dư đầu kỳ: 0    Phát sinh Nợ: 4,100,000    Phát sinh Có: 100,000    Dư cuối kỳ: 4,000,000");

    // The bank book: 112 fixed with its sub-accounts, no picker, a credit
    // opening under "Có"; the line on both sides of 1121 on both sides.
    ui::AccountDetailReport bank(conn, ui::bank_book_page());
    bank.finish_load();
    // With the account fixed there is no picker at all, so the pointer is null and choose() can't
    // be used on this page.
    EXPECT_FALSE(bank.account_combo);
    ASSERT_EQ(bank.model->rowCount(), 4);
    EXPECT_EQ(row_texts(bank, 0), (QStringList{"", "", "Số dư đầu kỳ", "", "", "2,500,000"}));
    EXPECT_EQ(row_texts(bank, 1),
              (QStringList{"10/03/2025", "UN001", "Nộp tiền vào ngân hàng", "1111", "3,000,000", ""}));
    EXPECT_EQ(row_texts(bank, 2), (QStringList{"15/03/2025", "PK001", "Điều chỉnh", "1121", "100,000", "100,000"}));
    // The opening is written with a minus here, while the row in the table puts the same 2,500,000
    // unsigned under "Có". The closing is -2,500,000 + 4,100,000 - 100,000 = 1,500,000.
    EXPECT_EQ(bank.summary_label->text(),
              "Dư đầu kỳ: -2,500,000    Phát sinh Nợ: 4,100,000    Phát sinh Có: 100,000    Dư cuối kỳ: 1,500,000");

    // The foreign-currency book offers its two accounts only.
    ui::AccountPage fx = ui::account_page(AccountScope::cash_bank, "SỔ CHI TIẾT TÀI KHOẢN NGOẠI TỆ", "Mẫu số S05-DNN");
    // Narrows an ordinary account page by its prefixes. This has to come before the report is
    // built, since the picker is already filled when construction ends.
    fx.accounts.prefixes = cash_bank_reports::FOREIGN_CURRENCY_PREFIXES;
    ui::AccountDetailReport foreign(conn, fx);
    EXPECT_EQ(foreign.account_combo->count(), 2);
    EXPECT_EQ(foreign.account_combo->itemData(1).toString(), "1122");

    // Several accounts: all six chosen at first, each under its own block.
    ui::MultiAccountDetailReport multi(conn, AccountScope::cash_bank);
    multi.finish_load();
    // The order of the chosen codes is also the order of the blocks in the table.
    EXPECT_EQ(multi.chosen_codes(), (QStringList{"111", "1111", "1112", "112", "1121", "1122"}));
    // Six opening rows plus the lines: two for 111, one for 1111 and three for 1121. The other
    // three accounts have an opening row and nothing under it.
    ASSERT_EQ(multi.model->rowCount(), 12);
    struct Expect {
        int row;
        QStringList cells;
    } expected[] = {
        {0, {"--- TK 111 ---", "", "Số dư đầu kỳ", "", "0", ""}},
        {3, {"--- TK 1111 ---", "", "Số dư đầu kỳ", "", "10,000,000", ""}},
        {4, {"10/03/2025", "UN001", "Nộp tiền vào ngân hàng", "1121", "", "3,000,000"}},
        {5, {"--- TK 1112 ---", "", "Số dư đầu kỳ", "", "0", ""}},
        {6, {"--- TK 112 ---", "", "Số dư đầu kỳ", "", "", "2,500,000"}},
        {7, {"--- TK 1121 ---", "", "Số dư đầu kỳ", "", "0", ""}},
        {9, {"15/03/2025", "PK001", "Điều chỉnh", "1121", "100,000", "100,000"}},
        {11, {"--- TK 1122 ---", "", "Số dư đầu kỳ", "", "0", ""}},
    };
    for (const auto& e : expected) EXPECT_EQ(row_texts(multi, e.row), e.cells) << e.row;
    multi.account_list->clearSelection();
    // With no account selected the load gives an empty table and raises no message, as the empty
    // record of prompts confirms.
    filter(multi);
    EXPECT_EQ(multi.model->rowCount(), 0);
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(CashBankScreens, ListingsSummariesAndTurnovers) {
    ui::VoucherListReport list(conn, AccountScope::cash_bank);
    list.finish_load();
    EXPECT_EQ(headers(list), (QStringList{"Ngày CT", "Số CT", "Loại CT", "Diễn giải"}));
    // UN001 touches both 1111 and 1121 and is still listed once, so the count is of vouchers and
    // not of lines.
    ASSERT_EQ(list.model->rowCount(), 5);  // the stock voucher has no cash line
    EXPECT_EQ(row_texts(list, 0), (QStringList{"05/03/2025", "PT001", "PT", "Thu tiền khách hàng"}));
    EXPECT_EQ(row_texts(list, 4), (QStringList{"20/03/2025", "BC001", "BC", ""}));
    EXPECT_EQ(list.summary_label->text(), "Số chứng từ: 5");

    ui::AccountSummaryReport summary(conn, AccountScope::cash_bank);
    summary.finish_load();
    // Within this scope accounts without any figures keep their row, as 1122 shows. The version
    // over the whole chart leaves such accounts out.
    ASSERT_EQ(summary.model->rowCount(), 6);
    EXPECT_EQ(row_texts(summary, 0), (QStringList{"111", "Tiền mặt", "0", "Nợ 500,000 / Có 200,000", "300,000"}));
    EXPECT_EQ(row_texts(summary, 1),
              (QStringList{"1111", "Tiền Việt Nam", "10,000,000", "Nợ 0 / Có 3,000,000", "7,000,000"}));
    // A credit balance appears as a negative number in the opening and closing columns, which have
    // no separate sides.
    EXPECT_EQ(row_texts(summary, 3),
              (QStringList{"112", "Tiền gửi ngân hàng", "-2,500,000", "Nợ 0 / Có 0", "-2,500,000"}));
    EXPECT_EQ(row_texts(summary, 5), (QStringList{"1122", "Ngoại tệ", "0", "Nợ 0 / Có 0", "0"}));
    // This scope has no line under the table; the whole-chart version has one that counts its
    // accounts.
    EXPECT_FALSE(summary.label());

    ui::AccountTurnoverReport turnover(conn, AccountScope::cash_bank);
    turnover.finish_load();
    EXPECT_EQ(turnover.account_combo->code(), "111");
    ASSERT_EQ(turnover.model->rowCount(), 1);
    EXPECT_EQ(row_texts(turnover, 0), (QStringList{"2025-03", "500,000", "200,000", "300,000"}));
    EXPECT_EQ(turnover.summary_label->text(), "Dư đầu kỳ: 0    Dư cuối kỳ: 300,000");
    choose(turnover.account_combo, "1111");
    // The wider range brings in January, when the 10,000,000 of 1111 was booked. What was an
    // opening balance in the default range is a movement here.
    filter(turnover, QDate(2024, 12, 1), QDate(2025, 12, 31));
    ASSERT_EQ(turnover.model->rowCount(), 2);  // no row for February
    EXPECT_EQ(row_texts(turnover, 0), (QStringList{"2025-01", "10,000,000", "0", "10,000,000"}));
    // The last column runs on from month to month: 10,000,000 - 3,000,000 = 7,000,000.
    EXPECT_EQ(row_texts(turnover, 1), (QStringList{"2025-03", "0", "3,000,000", "7,000,000"}));

    ui::FxSummaryReport fx(conn);
    fx.finish_load();
    EXPECT_EQ(fx.model->rowCount(), 0);
    // The range starts and ends in mid-month, yet each row is headed by a whole month. Rows are
    // split by month, account and currency.
    filter(fx, QDate(2024, 3, 15), QDate(2024, 5, 2));
    ASSERT_EQ(fx.model->rowCount(), 4);
    EXPECT_EQ(row_texts(fx, 0), (QStringList{"2024-03", "1122", "Ngoại tệ", "USD", "12,500.50", "12,500"}));
    // The currency amount keeps two decimals and the last column none. The two need not share a
    // sign: 2,000.00 USD stands beside -1,250,000.
    EXPECT_EQ(row_texts(fx, 1), (QStringList{"2024-04", "1112", "Ngoại tệ", "USD", "2,000.00", "-1,250,000"}));
    // An account with an empty name still gets its row, so its amounts aren't lost.
    EXPECT_EQ(row_texts(fx, 3), (QStringList{"2024-05", "1123", "", "EUR", "500.00", "5,000"}));
}

TEST_F(CashBankScreens, CashBookAndJournals) {
    ui::CashFundBookReport book(conn);
    book.finish_load();
    EXPECT_EQ(headers(book), (QStringList{"Ngày", "Thu", "Chi", "Tồn quỹ"}));
    // The fund is 111 with its sub-accounts: the opening cash on 1111, the
    // cash taken from 1111 to the bank.
    ASSERT_EQ(book.model->rowCount(), 2);
    // One row for a day, not for a voucher: PT001 and PC002 meet here, and 10,000,000 + 500,000 -
    // 200,000 gives 10,300,000.
    EXPECT_EQ(row_texts(book, 0), (QStringList{"05/03/2025", "500,000", "200,000", "10,300,000"}));
    // A side without movement is left blank in the row, while the line below the table writes such
    // a total as 0.
    EXPECT_EQ(row_texts(book, 1), (QStringList{"10/03/2025", "", "3,000,000", "7,300,000"}));
    EXPECT_EQ(book.summary_label->text(),
              "Tồn quỹ đầu kỳ: 10,000,000    Tổng thu: 500,000    Tổng chi: 3,200,000    Tồn quỹ cuối kỳ: 7,300,000");
    // A day of receipts only; the earlier days make the opening.
    filter(book, QDate(2025, 4, 1), QDate(2025, 4, 30));
    ASSERT_EQ(book.model->rowCount(), 1);
    EXPECT_EQ(row_texts(book, 0), (QStringList{"02/04/2025", "50,000", "", "7,350,000"}));
    EXPECT_EQ(book.summary_label->text(),
              "Tồn quỹ đầu kỳ: 7,300,000    Tổng thu: 50,000    Tổng chi: 0    Tồn quỹ cuối kỳ: 7,350,000");

    // The transfer from cash to the bank is in both journals.
    ui::CashJournalReport receipts(conn, Side::receipts, "Nhật ký thu tiền");
    // The two journals are one class with the side as a parameter. It picks debits or credits of
    // the cash and bank accounts and so also turns the counterpart column from "Có" to "Nợ".
    ui::CashJournalReport payments(conn, Side::payments, "Nhật ký chi tiền");
    receipts.finish_load();
    payments.finish_load();
    EXPECT_EQ(headers(receipts)[3], "TK đối ứng (Có)");
    EXPECT_EQ(headers(payments)[3], "TK đối ứng (Nợ)");
    ASSERT_EQ(receipts.model->rowCount(), 4);
    EXPECT_EQ(row_texts(receipts, 1),
              (QStringList{"10/03/2025", "UN001", "Nộp tiền vào ngân hàng", "1111", "3,000,000"}));
    // 500,000 from PT001, 3,000,000 from UN001, 100,000 from PK001 and 1,000,000 from BC001. PK001
    // is in both journals too, as it debits and credits 1121.
    EXPECT_EQ(receipts.total_label->text(), "Tổng cộng: 4,600,000");
    ASSERT_EQ(payments.model->rowCount(), 3);
    EXPECT_EQ(row_texts(payments, 0), (QStringList{"05/03/2025", "PC002", "Chi tiếp khách", "642", "200,000"}));
    EXPECT_EQ(row_texts(payments, 1),
              (QStringList{"10/03/2025", "UN001", "Nộp tiền vào ngân hàng", "1121", "3,000,000"}));
    // 200,000 + 3,000,000 + 100,000 = 3,300,000.
    EXPECT_EQ(payments.total_label->text(), "Tổng cộng: 3,300,000");
    // An account taken out of use leaves the journals; an empty range totals 0.
    db::exec(conn, "UPDATE accounts SET active = 0 WHERE code = '1121'");
    filter(receipts);
    // PT001 on 111 is what remains, because the other three receipts were booked on 1121.
    EXPECT_EQ(receipts.model->rowCount(), 1);
    filter(payments, QDate(2025, 3, 6), QDate(2025, 3, 1));
    EXPECT_EQ(payments.model->rowCount(), 0);
    EXPECT_EQ(payments.total_label->text(), "Tổng cộng: 0");
}

TEST_F(CashBankScreens, TheSameScreensOverTheWholeChart) {
    ui::VoucherListReport list(conn, AccountScope::whole_chart);
    list.finish_load();
    // The five cash and bank vouchers plus PK002, the stock purchase. Dated 12 March, it falls
    // between UN001 and PK001, which makes it row 3.
    EXPECT_EQ(list.model->rowCount(), 6);
    EXPECT_EQ(list.model->text(3, 1), "PK002");
    EXPECT_EQ(list.summary_label->text(), "Số chứng từ: 6");

    ui::AccountDetailReport ledger(conn,
                                   ui::account_page(AccountScope::whole_chart, "SỔ CÁI TÀI KHOẢN", "Mẫu số S05-DNN"));
    ledger.finish_load();
    // The picker opens on the first account of the chart, and here that is 000.
    EXPECT_EQ(ledger.account_code(), "000");
    // Compared with a count taken from the table, so the check holds whatever number of accounts
    // the chart has.
    EXPECT_EQ(ledger.account_combo->count(),
              db::scalar(conn, "SELECT COUNT(*) FROM accounts WHERE active = 1").toInt());
    choose(ledger.account_combo, "131");
    filter(ledger);
    // Two receipts credit 131, 500,000 and 1,000,000, and nothing debits it, hence the negative
    // closing.
    EXPECT_EQ(ledger.summary_label->text(),
              "Dư đầu kỳ: 0    Phát sinh Nợ: 0    Phát sinh Có: 1,500,000    Dư cuối kỳ: -1,500,000");

    // Nothing chosen and nothing loaded until accounts are picked; blocks in
    // the order they were chosen, not the chart's.
    ui::MultiAccountDetailReport multi(conn, AccountScope::whole_chart);
    // With cash and bank accounts this report starts with all of them chosen; over the whole chart
    // it starts with none, so there is no load to wait for.
    EXPECT_FALSE(multi.has_pending_load());
    EXPECT_TRUE(multi.chosen_codes().isEmpty());
    filter(multi);
    EXPECT_EQ(multi.model->rowCount(), 0);
    // The " - " after the code keeps the match to that very account. A bare "331" would also match
    // any longer code that begins with it.
    for (const char* code : {"331", "1121"})
        multi.account_list->findItems(QString(code) + " - ", Qt::MatchStartsWith).value(0)->setSelected(true);
    filter(multi);
    // An opening row and one line for 331, then an opening row and three lines for 1121. By code
    // 1121 would come first.
    ASSERT_EQ(multi.model->rowCount(), 6);
    EXPECT_EQ(row_texts(multi, 0), (QStringList{"--- TK 331 ---", "", "Số dư đầu kỳ", "", "0", ""}));
    EXPECT_EQ(row_texts(multi, 1), (QStringList{"12/03/2025", "PK002", "Nhập hàng", "156", "", "700,000"}));
    EXPECT_EQ(multi.model->text(2, 0), "--- TK 1121 ---");

    // Only the accounts with figures, an account out of use among them.
    db::exec(conn, "UPDATE accounts SET active = 0 WHERE code = '642'");
    ui::AccountSummaryReport summary(conn, AccountScope::whole_chart);
    summary.finish_load();
    QStringList codes;
    for (int r = 0; r < summary.model->rowCount(); ++r) codes << summary.model->text(r, 0);
    // 1112 and 1122 are missing because they have neither balance nor movement in these books. 642
    // stays although it was just switched off, since dropping it would lose its 2,700,000.
    EXPECT_EQ(codes, (QStringList{"000", "111", "1111", "112", "1121", "131", "156", "331", "642"}));
    EXPECT_EQ(row_texts(summary, 8),
              (QStringList{"642", "Chi phí quản lý kinh doanh", "2,500,000", "Nợ 200,000 / Có 0", "2,700,000"}));
    EXPECT_EQ(summary.summary_label->text(), "Số TK có phát sinh: 9");
    // A start after the end leaves no movements, but the balances up to the start are still
    // computed and keep the nine accounts listed.
    filter(summary, QDate(2026, 1, 1), QDate(2025, 12, 31));
    EXPECT_EQ(summary.model->rowCount(), 9);  // openings as of 2026

    ui::AccountTurnoverReport turnover(conn, AccountScope::whole_chart);
    choose(turnover.account_combo, "331");
    filter(turnover);
    ASSERT_EQ(turnover.model->rowCount(), 1);
    // The purchase credits 331 with 700,000, and the balance of a creditor is shown as a negative
    // number.
    EXPECT_EQ(row_texts(turnover, 0), (QStringList{"2025-03", "0", "700,000", "-700,000"}));
}

TEST_F(CashBankScreens, HostsListTheirPagesAndTakeTheYear) {
    // The factory hands back a plain QWidget that the caller owns. The casts below check that it
    // built the right host, and the pointers they give are valid as long as these two live.
    std::unique_ptr<QWidget> cash_made(ui::screens::cash_bank_reports(conn, "BC Kế toán tiền mặt và ngân hàng"));
    std::unique_ptr<QWidget> general_made(ui::screens::general_ledger_reports(conn, "BC Kế toán tổng hợp"));
    auto* cash = dynamic_cast<ui::CashBankReportsTab*>(cash_made.get());
    auto* general = dynamic_cast<ui::GeneralLedgerReportsTab*>(general_made.get());
    ASSERT_TRUE(cash);
    ASSERT_TRUE(general);
    auto titles = [](const ui::ReportHost& host) {
        QStringList out;
        for (int i = 0; i < host.sub_tabs->count(); ++i) out << host.sub_tabs->tabText(i);
        return out;
    };
    const QStringList shared_first{"Bảng kê chứng từ",
                                   "Sổ chi tiết tài khoản",
                                   "Sổ chi tiết tài khoản (nhiều tài khoản)",
                                   "Sổ chi tiết tài khoản ngoại tệ",
                                   "Sổ chi tiết tài khoản (In liên tục)",
                                   "Báo cáo tổng hợp tài khoản",
                                   "Báo cáo tổng hợp phát sinh ngoại tệ",
                                   "Tổng hợp phát sinh tài khoản",
                                   "Sổ quỹ tiền mặt",
                                   "Sổ chi tiết tiền gửi",
                                   "Sổ cái tài khoản",
                                   "Sổ cái tài khoản (In liên tục)"};
    // Both hosts begin with the same twelve pages, so positions 0 to 11 mean the same in either.
    // The cash host then has two more, the general one fourteen.
    EXPECT_EQ(titles(*cash), shared_first + QStringList({"Nhật ký thu tiền", "Nhật ký chi tiền"}));
    EXPECT_EQ(
        titles(*general),
        shared_first +
            QStringList({"Sổ nhật ký chung", "Nhật ký thu tiền", "Nhật ký chi tiền", "Nhật ký mua hàng",
                         "Nhật ký bán hàng", "Sổ chi tiết tài khoản ngoài bảng",
                         "Sổ chi tiết vật liệu, dụng cụ (Sản phẩm, hàng hóa)", "Tổng hợp Nhập - Xuất - Tồn ngoài bảng",
                         "Tổng hợp Nhập - Xuất - Tồn ngoài bảng (theo tháng)",
                         "Bảng tổng hợp chi phí quản lý - bán hàng - chung", "Bảng kê chi phí theo khoản mục",
                         "Chi tiết chi phí theo khoản mục", "Tổng hợp chi phí theo khoản mục",
                         "Bảng phân bổ chi phí bằng tiền (theo bộ phận)"}));
    EXPECT_EQ(cash->sub_tabs->currentIndex(), 0);
    EXPECT_EQ(general->sub_tabs->currentIndex(), 0);

    // Every page takes the year, hidden ones too; the stock card keeps its own.
    for (ui::ReportHost* host : {static_cast<ui::ReportHost*>(cash), static_cast<ui::ReportHost*>(general)}) {
        host->set_fiscal_year(2024);
        for (size_t i = 0; i < host->sub_widgets.size(); ++i) {
            QWidget* page = host->sub_widgets[i];
            SCOPED_TRACE(host->sub_tabs->tabText(static_cast<int>(i)).toStdString());
            // Tested ahead of the general case because the card has no date fields, so the check
            // for a year's range wouldn't fit it. Setting the year must not leave it a load to do
            // either.
            if (auto* card = dynamic_cast<ui::StockCardReport*>(page)) {
                EXPECT_FALSE(card->has_pending_load());
                EXPECT_FALSE(card->from_date);
            } else if (auto* report = dynamic_cast<ui::ReportFrame*>(page)) {
                EXPECT_EQ(report->period(), std::make_pair(QString("2024-01-01"), QString("2024-12-31")));
            } else {
                // Whatever is neither card nor report has to be a placeholder that keeps the year
                // it was given and carries its tab's title.
                auto* later = dynamic_cast<ui::YearPlaceholderScreen*>(page);
                ASSERT_TRUE(later);
                EXPECT_EQ(later->fiscal_year, 2024);
                EXPECT_EQ(later->label, host->sub_tabs->tabText(static_cast<int>(i)));
            }
        }
    }
    // Ties the positions to their classes, which the titles alone don't prove: 18 is the stock
    // card, 17 the off-balance ledger and the last one the allocation by department.
    EXPECT_TRUE(dynamic_cast<ui::StockCardReport*>(general->sub_widgets[18]));
    EXPECT_TRUE(dynamic_cast<ui::OffBalanceDetailReport*>(general->sub_widgets[17]));
    EXPECT_TRUE(dynamic_cast<ui::ExpenseAllocationByDeptReport*>(general->sub_widgets.back()));
    auto* bank = dynamic_cast<ui::AccountDetailReport*>(general->sub_widgets[9]);
    ASSERT_TRUE(bank);
    // The page at position 9 is the bank book, with its account fixed to 112 and its own form code
    // instead of the S05 of the other account pages.
    EXPECT_EQ(bank->account_code(), "112");
    EXPECT_EQ(bank->page.form_code, "Mẫu số S08-DNN");

    // Only the page on view loads; another loads when shown.
    cash->set_fiscal_year(2025);
    cash->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(cash));
    auto* list = dynamic_cast<ui::VoucherListReport*>(cash->sub_widgets[0]);
    auto* book = dynamic_cast<ui::CashFundBookReport*>(cash->sub_widgets[8]);
    ASSERT_TRUE(list && book);
    list->finish_load();
    // Eight over the whole year against five in the default range, which proves that the year's
    // dates were used.
    EXPECT_EQ(list->summary_label->text(), "Số chứng từ: 8");
    // Showing the host has loaded page 0; the cash book still waits because its tab hasn't been
    // opened.
    EXPECT_TRUE(book->has_pending_load());
    cash->sub_tabs->setCurrentIndex(8);
    book->finish_load();
    // Four days have movements: one in January, 5 and 10 March, and 2 April. Receipts are
    // 10,000,000 + 500,000 + 50,000 = 10,550,000, and the opening is 0 because the January cash
    // now lies within the range.
    EXPECT_EQ(book->model->rowCount(), 4);
    EXPECT_EQ(book->summary_label->text(),
              "Tồn quỹ đầu kỳ: 0    Tổng thu: 10,550,000    Tổng chi: 3,200,000    Tồn quỹ cuối kỳ: 7,350,000");
}

// Each export names the account and the range of the rows shown, under its
// form code, with the line under the table; each proposes one extension.
TEST_F(CashBankScreens, ExportsCarryTheLoadShown) {
    db::set_current_username(conn, "admin");
    db::set_company_info(conn, "Công ty TNHH Sao Mai", "12 Lê Lợi, Hà Nội", "0101234567", "", "", "");
    ui::AccountDetailReport detail(
        conn, ui::account_page(AccountScope::cash_bank, "SỔ CHI TIẾT TÀI KHOẢN", "Mẫu số S05-DNN"));
    choose(detail.account_combo, "1121");
    filter(detail);
    // Chosen and dated anew without "Lọc": the exports stay those of 1121.
    choose(detail.account_combo, "111");
    // The date is changed on screen without a load. The range expected below for this report is
    // still the one it was last filtered with.
    detail.from_date->setDate(QDate(2025, 1, 1));
    ui::AccountDetailReport bank(conn, ui::bank_book_page());
    ui::CashFundBookReport book(conn);
    // The last argument makes this the continuous print, which adds "(in liên tục)" to the title
    // and starts the file name with "bao_cao_".
    ui::AccountDetailReport ledger(
        conn, ui::account_page(AccountScope::whole_chart, "SỔ CÁI TÀI KHOẢN", "Mẫu số S05-DNN", true));
    choose(ledger.account_combo, "642");
    filter(ledger);
    ui::AccountTurnoverReport turnover(conn, AccountScope::whole_chart);
    choose(turnover.account_combo, "331");
    filter(turnover);
    ui::CashJournalReport receipts(conn, Side::receipts, "Nhật ký thu tiền");

    // The other three reports have already been loaded by filter(); these have had no load
    // completed yet.
    for (ui::ReportFrame* report : std::initializer_list<ui::ReportFrame*>{&bank, &book, &receipts})
        report->finish_load();  // the exports wait for the load
    // All six loads ran on the opening range, so one text serves for each case.
    const QString range = "Từ ngày 28/02/2025 đến ngày 31/03/2025";
    // Gives the file name without extension, the title, the form code and the line under the
    // table. Where a report has an account, its code is part of both the name and the title.
    struct Case {
        ui::ReportFrame* report;
        QString base, title, form, label;
    } cases[] = {
        {&detail, "so_ct_1121", "SỔ CHI TIẾT TÀI KHOẢN 1121", "Mẫu số S05-DNN",
         "Dư đầu kỳ: 0    Phát sinh Nợ: 4,100,000    Phát sinh Có: 100,000    Dư cuối kỳ: 4,000,000"},
        {&bank, "so_ct_112", "SỔ CHI TIẾT TIỀN GỬI 112", "Mẫu số S08-DNN",
         "Dư đầu kỳ: -2,500,000    Phát sinh Nợ: 4,100,000    Phát sinh Có: 100,000    Dư cuối kỳ: 1,500,000"},
        {&book, "so_quy_tien_mat", "SỔ QUỸ TIỀN MẶT", "Mẫu số S07-DNN",
         "Tồn quỹ đầu kỳ: 10,000,000    Tổng thu: 500,000    Tổng chi: 3,200,000    Tồn quỹ cuối kỳ: 7,300,000"},
        {&ledger, "bao_cao_642", "SỔ CÁI TÀI KHOẢN 642 (in liên tục)", "Mẫu số S05-DNN",
         "Dư đầu kỳ: 2,500,000    Phát sinh Nợ: 200,000    Phát sinh Có: 0    Dư cuối kỳ: 2,700,000"},
        {&turnover, "tong_hop_ps_tai_khoan_331", "TỔNG HỢP PHÁT SINH TÀI KHOẢN 331", "",
         "Dư đầu kỳ: 0    Dư cuối kỳ: -700,000"},
        {&receipts, "debit_journal", "NHẬT KÝ THU TIỀN", "", "Tổng cộng: 4,600,000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base.toStdString());
        const QString xlsx = tmp.path(c.base + ".xlsx");
        const QString pdf = tmp.path(c.base + ".pdf");
        testing_support::export_both(*c.report, prompts, xlsx, pdf);
        // One question for a path per format. This and the indexes below count from the start of
        // the record, so it must hold the prompts of this pair of exports alone.
        ASSERT_EQ(prompts.count("save_file"), 2);
        EXPECT_EQ(prompts.asked[0].text, c.base + ".xlsx");
        // Index 2 and not 1, because another prompt comes between the two questions for a file.
        EXPECT_EQ(prompts.asked[2].text, c.base + ".pdf");
        const QStringList values = export_reader::sheet_values(xlsx);
        for (const QString& expected : {c.title, range, c.label})
            EXPECT_TRUE(values.contains(expected)) << expected.toStdString();
        // An empty code is skipped because searching the PDF text for an empty string succeeds
        // whatever the text holds, so it would prove nothing.
        if (!c.form.isEmpty()) {
            EXPECT_TRUE(values.contains(c.form));
        }
        const QString text = export_reader::pdf_flat_text(pdf);
        EXPECT_TRUE(text.contains(c.title)) << text.toStdString();
        EXPECT_TRUE(text.contains(range));
        if (!c.form.isEmpty()) {
            EXPECT_TRUE(text.contains(c.form));
        }
    }
}

TEST_F(CashBankScreens, MenuAndAssistantOpenTheHostsOnTheStoredYear) {
    // Stored before the window is built, so the reports opened from it take the year from the
    // database and not from the default range around today.
    db::set_fiscal_year(conn, 2025);
    db::set_current_username(conn, "admin");
    const db::Row user = *db::query_one(conn, "SELECT * FROM users WHERE id=1");
    ui::MainWindow window(conn, user);
    QStringList opened;
    QString first_rows;
    // In place before any entry is triggered: a modal dialog holds up the call that opens it, so
    // the checks inside have to run from this callback. It notes title, range and voucher count of
    // the first page.
    testing_support::ModalWatcher watcher([&](QWidget* dialog) {
        auto* host = dialog->findChild<ui::ReportHost*>();
        // Skips dialogs that hold neither of the two hosts. A dialog without a host gives a null
        // pointer, for which both casts also give null.
        if (!dynamic_cast<ui::CashBankReportsTab*>(host) && !dynamic_cast<ui::GeneralLedgerReportsTab*>(host)) return;
        auto* list = dynamic_cast<ui::VoucherListReport*>(host->sub_widgets[0]);
        list->finish_load();
        opened << dialog->windowTitle();
        first_rows +=
            QStringLiteral("%1 %2 %3;").arg(list->period().first, list->period().second, list->summary_label->text());
    });
    // Goes through the real menu and picks the entries by their text, so the order in which they
    // open is the order of the menu.
    for (QAction* menu : window.menuBar()->actions()) {
        if (menu->text() != "Báo cáo") continue;
        for (QAction* entry : menu->menu()->actions())
            if (entry->text() == "BC Kế toán tiền mặt và ngân hàng" || entry->text() == "BC Kế toán tổng hợp")
                entry->trigger();
    }
    // The assistant must reach the same cash and bank host as the menu, which is why its title
    // appears a second time at the end of the list.
    window.handle_assistant_action("cash_reports");
    EXPECT_EQ(opened, (QStringList{"BC Kế toán tiền mặt và ngân hàng", "BC Kế toán tổng hợp",
                                   "BC Kế toán tiền mặt và ngân hàng"}));
    // The general host counts nine vouchers to the cash host's eight, because the whole chart also
    // takes in PK002.
    EXPECT_EQ(first_rows,
              "2025-01-01 2025-12-31 Số chứng từ: 8;2025-01-01 2025-12-31 Số chứng từ: 9;"
              "2025-01-01 2025-12-31 Số chứng từ: 8;");
}

}  // namespace
