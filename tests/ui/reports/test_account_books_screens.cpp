// The four books and their host, driven through the real widgets on the
// posted books of account_books_fixture.h (figures worked out there).
#include "account_books_fixture.h"
#include "core/app_clock.h"
#include "core/db.h"
#include "core/db_company.h"
#include "export_file_reader.h"
#include "ledger/voucher_approval.h"
#include "modal_watcher.h"
#include "report_exports.h"
#include "report_texts.h"
#include "support.h"
#include "ui/reports/reports_tab.h"
#include "ui/shell/main_window.h"
#include "ui/shell/screen_factory.h"
#include "ui/widgets/prompts.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using testing_support::DbTest;

namespace {

using testing_support::row_texts;

// Each test works on a database of its own with the books already posted. The base class is built
// before the members, so conn is ready when books posts to it.
class BooksScreens : public DbTest {
protected:
    // A fixed today makes the period a report opens with predictable. SetUp runs after the members
    // are constructed, so the books are posted before the date is set.
    void SetUp() override { app_clock::set_today(QDate(2024, 5, 15)); }

    // Presses "Lọc" and waits for the whole load.
    static void filter(ui::ReportFrame& report) {
        // The click only starts the load. Without the wait that follows, a check could still see
        // the rows of the load before.
        QTest::mouseClick(report.filter_button, Qt::LeftButton);
        report.finish_load();
    }
    // Sets March 2024 and presses "Lọc".
    static void filter_march(ui::ReportFrame& report) {
        report.from_date->setDate(QDate(2024, 3, 1));
        report.to_date->setDate(QDate(2024, 3, 31));
        filter(report);
    }

    testing_support::PostedBooks books{conn};
    // Stands in for the message and file dialogs: it gives the answers a test has queued and
    // records each question in asked, so an empty asked means the user was told nothing.
    ui::ScriptedPrompts prompts;
};

TEST_F(BooksScreens, JournalListsEveryLineWithItsTotal) {
    ui::JournalReport journal(conn);
    // Loaded at construction for a month back from today: 15 April to 15 May.
    journal.finish_load();
    EXPECT_EQ(journal.from_date->date(), QDate(2024, 4, 15));
    EXPECT_EQ(journal.model->rowCount(), 0);
    EXPECT_EQ(journal.total_label->text(), "Tổng phát sinh: 0");

    filter_march(journal);
    // Six lines, not six vouchers: BH001 alone gives two, the sale of 3,000,000 and its tax of
    // 300,000.
    ASSERT_EQ(journal.model->rowCount(), 6);
    EXPECT_EQ(row_texts(journal, 0),
              (QStringList{"01/03/2024", "PT001", "Thu tiền KH01", "111", "131", "2,000,000", ""}));
    EXPECT_EQ(row_texts(journal, 2),
              (QStringList{"10/03/2024", "BH001", "Bán hàng KH01", "131", "3331", "300,000", "Thuế GTGT"}));
    // The cell shows day/month/year but carries the ISO date under UserRole, a form whose text
    // order is also the order of the days.
    EXPECT_EQ(journal.model->index(0, 0).data(Qt::UserRole).toString(), "2024-03-01");
    EXPECT_EQ(journal.model->index(0, 5).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    // 2,000,000 + 3,000,000 + 300,000 + 700,000 + 1,000,000 + 400,000 = 7,400,000.
    EXPECT_EQ(journal.total_label->text(), "Tổng phát sinh: 7,400,000");

    // One day: the vouchers of that day only, both bounds included.
    journal.from_date->setDate(QDate(2024, 3, 31));
    filter(journal);
    EXPECT_EQ(journal.model->rowCount(), 2);

    // A start after the end: an empty table and a zero total.
    journal.from_date->setDate(QDate(2024, 4, 2));
    journal.to_date->setDate(QDate(2024, 4, 1));
    filter(journal);
    EXPECT_EQ(journal.model->rowCount(), 0);
    EXPECT_EQ(journal.total_label->text(), "Tổng phát sinh: 0");
}

TEST_F(BooksScreens, LedgerPageWithACreditOpening) {
    ui::LedgerReport ledger(conn);
    // Active accounts only, in code order; nothing loaded before "Lọc".
    EXPECT_EQ(ledger.account_combo->itemText(0), "000 - Số dư đầu kỳ (TK trung gian - không dùng hạch toán nghiệp vụ)");
    // 1112 has been taken out of use. It is missing from the list although it has postings, which
    // is why the typed entry further down matters.
    EXPECT_EQ(ledger.account_combo->findData("1112"), -1);
    EXPECT_EQ(ledger.model->rowCount(), 0);
    EXPECT_EQ(ledger.summary_label->text(), "");

    ledger.account_combo->setCurrentIndex(ledger.account_combo->findData("3331"));
    filter_march(ledger);
    ASSERT_EQ(ledger.model->rowCount(), 2);
    // The opening balance is a row of its own without date or voucher number, its amount placed in
    // the credit column without a sign.
    EXPECT_EQ(row_texts(ledger, 0), (QStringList{"", "", "Số dư đầu kỳ", "", "", "1,500,000"}));
    EXPECT_EQ(row_texts(ledger, 1), (QStringList{"10/03/2024", "BH001", "Bán hàng KH01", "131", "", "300,000"}));
    // The summary writes balances as debit minus credit, so a credit balance is negative:
    // -1,500,000 + 0 - 300,000 = -1,800,000.
    EXPECT_EQ(ledger.summary_label->text(),
              "Dư đầu kỳ: -1,500,000    Phát sinh Nợ: 0    Phát sinh Có: 300,000    Dư cuối kỳ: -1,800,000");

    // A debit opening; the line on the last day belongs to the period.
    ledger.account_combo->setCurrentIndex(ledger.account_combo->findData("1111"));
    filter(ledger);
    EXPECT_EQ(row_texts(ledger, 0), (QStringList{"", "", "Số dư đầu kỳ", "", "10,000,000", ""}));
    EXPECT_EQ(row_texts(ledger, 1), (QStringList{"31/03/2024", "UN001", "Chuyển tiền", "1112", "", "1,000,000"}));

    // A typed code reaches an account out of use; the text before " - " counts.
    ledger.account_combo->setCurrentIndex(-1);
    ledger.account_combo->setEditText("1112 - Ngoại tệ");
    filter(ledger);
    ASSERT_EQ(ledger.model->rowCount(), 3);
    // An opening of nothing is written as 0 in the debit column rather than left blank.
    EXPECT_EQ(row_texts(ledger, 0)[4], "0");
    EXPECT_EQ(ledger.summary_label->text(),
              "Dư đầu kỳ: 0    Phát sinh Nợ: 1,000,000    Phát sinh Có: 400,000    Dư cuối kỳ: 600,000");

    // No code at all: "Lọc" changes nothing.
    ledger.account_combo->setEditText("  ");
    // Blanks count as no code. The three rows of 1112 stay, and the user is not asked or warned.
    filter(ledger);
    EXPECT_EQ(ledger.model->rowCount(), 3);
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(BooksScreens, TrialBalanceRowsInCodeOrderWithoutRollUp) {
    ui::TrialBalanceReport trial(conn);
    filter_march(trial);
    QStringList codes;
    for (int r = 0; r < trial.model->rowCount(); ++r) codes << trial.model->text(r, 0);
    // The last, empty code belongs to the total line. 1112 is listed in spite of being out of use,
    // unlike in the ledger's account list.
    EXPECT_EQ(codes, (QStringList{"000", "111", "1111", "1112", "112", "131", "156", "331", "3331", "511", ""}));
    // The form's total line: the books balance, openings and movements alike
    // (the movements those of the journal).
    const int last = trial.model->rowCount() - 1;
    // The openings meet at 10,000,000: 1111 on the debit side against 3,500,000 of 000, 1,500,000
    // of 3331 and 5,000,000 of 331 on the credit side.
    EXPECT_EQ(row_texts(trial, last),
              (QStringList{"", "Tổng cộng", "10,000,000", "10,000,000", "7,400,000", "7,400,000"}));
    EXPECT_TRUE(trial.model->index(last, 1).data(Qt::FontRole).value<QFont>().bold());
    // After code and name the cells are opening debit, opening credit, debit movement and credit
    // movement. A zero opening shows as 0 on the debit side, while a movement of nothing is left
    // blank.
    struct Expect {
        int row;
        QStringList cells;
    } expected[] = {
        {0, {"000", "Số dư đầu kỳ (TK trung gian - không dùng hạch toán nghiệp vụ)", "", "3,500,000", "", ""}},
        {1, {"111", "Tiền mặt", "0", "", "2,000,000", ""}},  // no roll-up of 1111 and 1112
        {2, {"1111", "Tiền Việt Nam", "10,000,000", "", "", "1,000,000"}},
        {3, {"1112", "Ngoại tệ", "0", "", "1,000,000", "400,000"}},  // taken out of use after posting
        {7, {"331", "Phải trả cho người bán", "", "5,000,000", "", "700,000"}},
    };
    for (const auto& e : expected) EXPECT_EQ(row_texts(trial, e.row), e.cells) << e.row;
    EXPECT_FALSE(trial.label());
}

TEST_F(BooksScreens, PartnerLedgerOfASupplierAndACustomer) {
    ui::PartnerLedgerReport ledger(conn);
    EXPECT_EQ(ledger.partner_combo->itemText(0), "DT-TEST - Đối tác thử");
    EXPECT_EQ(ledger.partner_combo->itemText(1), "KH01 - Công ty An Bình");
    EXPECT_EQ(ledger.partner_combo->count(), 4);
    EXPECT_EQ(ledger.account_combo->currentData().toString(), "131");
    EXPECT_EQ(ledger.model->rowCount(), 0);

    ledger.partner_combo->setCurrentIndex(ledger.partner_combo->findData(books.supplier));
    // Index 0 of the account list is 131, the one it opens on, and index 1 is 331.
    ledger.account_combo->setCurrentIndex(1);
    filter_march(ledger);
    // The 331 line of another partner's voucher is not listed.
    ASSERT_EQ(ledger.model->rowCount(), 1);
    EXPECT_EQ(row_texts(ledger, 0), (QStringList{"", "", "Số dư đầu kỳ", "", "", "5,000,000"}));
    EXPECT_EQ(ledger.summary_label->text(),
              "Dư đầu kỳ: -5,000,000    Phát sinh Nợ: 0    Phát sinh Có: 0    Dư cuối kỳ: -5,000,000");

    ledger.partner_combo->setCurrentIndex(ledger.partner_combo->findData(books.customer));
    ledger.account_combo->setCurrentIndex(0);
    filter(ledger);
    ASSERT_EQ(ledger.model->rowCount(), 4);
    EXPECT_EQ(row_texts(ledger, 1), (QStringList{"01/03/2024", "PT001", "Thu tiền KH01", "111", "", "2,000,000"}));
    EXPECT_EQ(row_texts(ledger, 2), (QStringList{"10/03/2024", "BH001", "Bán hàng KH01", "511", "3,000,000", ""}));
    // The sale counts with its tax: 3,000,000 + 300,000 = 3,300,000, less the 2,000,000 received
    // leaves 1,300,000.
    EXPECT_EQ(ledger.summary_label->text(),
              "Dư đầu kỳ: 0    Phát sinh Nợ: 3,300,000    Phát sinh Có: 2,000,000    Dư cuối kỳ: 1,300,000");

    // Changing the account without "Lọc" leaves the rows; a partner list
    // refresh keeps the chosen partner.
    ledger.account_combo->setCurrentIndex(1);
    ledger.load_partners();
    // The choice is compared by the partner's id, which still points at the same partner after the
    // list has been filled again.
    EXPECT_EQ(ledger.partner_combo->currentData().toLongLong(), books.customer);
    EXPECT_EQ(ledger.model->rowCount(), 4);

    // A typed entry that names no partner: nothing changes.
    ledger.partner_combo->setCurrentIndex(-1);
    ledger.partner_combo->setEditText("KH99");
    filter(ledger);
    EXPECT_EQ(ledger.model->rowCount(), 4);

    // A sale kept on a sub-account of 131 is the customer's debt as well.
    db::exec(conn,
             "INSERT INTO accounts (code, name, parent_code, account_type) VALUES ('1311', 'Phải thu', '131', 1)");
    // The voucher carries the customer and debits 1311, whose parent_code is 131. That link is
    // what lets the line count under 131.
    voucher_approval::submit_or_post(conn, "BH", "BH009", "2024-03-25", "Bán hàng KH01", books.customer,
                                     {{"1311", "511", 400000, std::nullopt, std::nullopt}}, std::nullopt);
    // The partner was cleared for the typed entry above, so it has to be chosen again before the
    // next load.
    ledger.partner_combo->setCurrentIndex(ledger.partner_combo->findData(books.customer));
    ledger.account_combo->setCurrentIndex(0);
    filter(ledger);
    ASSERT_EQ(ledger.model->rowCount(), 5);
    EXPECT_EQ(row_texts(ledger, 4), (QStringList{"25/03/2024", "BH009", "Bán hàng KH01", "511", "400,000", ""}));
    // The 400,000 on 1311 raises the debit from 3,300,000 to 3,700,000 and the closing balance
    // from 1,300,000 to 1,700,000.
    EXPECT_EQ(ledger.summary_label->text(),
              "Dư đầu kỳ: 0    Phát sinh Nợ: 3,700,000    Phát sinh Có: 2,000,000    Dư cuối kỳ: 1,700,000");
}

// A line naming the account on both sides shows under "Nợ" and "Có" and
// counts in both totals, so the ledger page and the partner ledger close on
// the trial balance's balance.
TEST_F(BooksScreens, ALineOnBothSidesCountsAsDebitAndCredit) {
    // Posted on top of the fixture's books. Adding 250,000 to both sides turns 3,300,000 and
    // 2,000,000 into 3,550,000 and 2,250,000, and the closing balance stays at 1,300,000.
    voucher_approval::submit_or_post(conn, "PKT", "PK009", "2024-03-20", "Điều chỉnh", books.customer,
                                     {{"131", "131", 250000, std::nullopt, std::nullopt}}, std::nullopt);
    const QString totals =
        "Dư đầu kỳ: 0    Phát sinh Nợ: 3,550,000    Phát sinh Có: 2,250,000    Dư cuối kỳ: 1,300,000";
    // One row, not two: the contra account is 131 itself and the amount stands in both columns.
    const QStringList line{"20/03/2024", "PK009", "Điều chỉnh", "131", "250,000", "250,000"};

    ui::TrialBalanceReport trial(conn);
    filter_march(trial);
    // The row is looked up by its code instead of a fixed index. If 131 were missing the loop
    // would stop at the row count, which the next check turns into a failure.
    int row131 = 0;
    while (row131 < trial.model->rowCount() && trial.model->text(row131, 0) != "131") ++row131;
    ASSERT_LT(row131, trial.model->rowCount());
    // mid(2) drops code and name, leaving the two openings and the two movements.
    EXPECT_EQ(row_texts(trial, row131).mid(2), (QStringList{"0", "", "3,550,000", "2,250,000"}));

    ui::LedgerReport ledger(conn);
    ledger.account_combo->setCurrentIndex(ledger.account_combo->findData("131"));
    filter_march(ledger);
    ASSERT_EQ(ledger.model->rowCount(), 5);
    EXPECT_EQ(row_texts(ledger, 4), line);
    // The ledger covers all partners, yet its totals equal the customer's, because the movements
    // on 131 in March are all this customer's.
    EXPECT_EQ(ledger.summary_label->text(), totals);

    ui::PartnerLedgerReport partners(conn);
    partners.partner_combo->setCurrentIndex(partners.partner_combo->findData(books.customer));
    // The account is left as the page opens with it, which is 131.
    filter_march(partners);
    ASSERT_EQ(partners.model->rowCount(), 5);
    EXPECT_EQ(row_texts(partners, 4), line);
    EXPECT_EQ(partners.summary_label->text(), totals);
}

TEST_F(BooksScreens, ExportsCarryTitlesFormCodesAndFileNames) {
    db::set_current_username(conn, "admin");
    db::set_company_info(conn, "Công ty TNHH Sao Mai", "12 Lê Lợi, Hà Nội", "0101234567", "", "", "");
    ui::JournalReport journal(conn);
    ui::LedgerReport ledger(conn);
    ui::TrialBalanceReport trial(conn);
    ui::PartnerLedgerReport partners(conn);
    ledger.account_combo->setCurrentIndex(ledger.account_combo->findData("3331"));
    partners.partner_combo->setCurrentIndex(partners.partner_combo->findData(books.supplier));
    partners.account_combo->setCurrentIndex(1);
    // The accounts and the partner are chosen before this loop, since each load takes what is
    // selected when the button is pressed.
    for (ui::ReportFrame* report : std::initializer_list<ui::ReportFrame*>{&journal, &ledger, &trial, &partners})
        filter_march(*report);

    // Under the title: the period, then what the page is about.
    const QString march = "Từ ngày 01/03/2024 đến ngày 31/03/2024";
    // What one report is expected to export. base is the suggested file name without extension,
    // and for the ledger it includes the account code.
    struct Case {
        ui::ReportFrame* report;
        QString base, title;
        QStringList subtitle;
        QString form;
    } cases[] = {
        {&journal, "so_nhat_ky_chung", "SỔ NHẬT KÝ CHUNG", {march}, "Mẫu số S03a-DNN"},
        {&ledger,
         "so_cai_3331",
         "SỔ CÁI TÀI KHOẢN 3331",
         {march, "Tài khoản: 3331 - Thuế GTGT phải nộp"},
         "Mẫu số S05-DNN"},
        {&trial, "bang_can_doi_tk", "BẢNG CÂN ĐỐI TÀI KHOẢN", {march}, "Mẫu số F01-DNN"},
        {&partners,
         "so_chi_tiet_cong_no",
         "SỔ CHI TIẾT CÔNG NỢ",
         {march, "Đối tượng: NCC01 - Công ty Hòa Phát; Tài khoản: 331 - Phải trả cho người bán"},
         "Mẫu số S31-DNN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base.toStdString());
        const QString xlsx = tmp.path(c.base + ".xlsx");
        const QString pdf = tmp.path(c.base + ".pdf");
        testing_support::export_both(*c.report, prompts, xlsx, pdf);
        // One save dialog for the workbook and one for the PDF. Nothing in this loop clears the
        // log, so the count of two in every round relies on export_both starting with an empty
        // one.
        ASSERT_EQ(prompts.count("save_file"), 2);
        EXPECT_EQ(prompts.asked[0].text, c.base + ".xlsx");
        EXPECT_EQ(prompts.count("information"), 2);

        const auto sheet = export_reader::read_sheet(xlsx);
        QStringList values;
        for (const auto& cell : sheet.cells) values << cell.value;
        EXPECT_TRUE(values.contains(c.title));
        EXPECT_TRUE(values.contains(c.form));
        // The report holds its subtitle as one text with line breaks, while in the sheet each line
        // is looked for as a cell of its own.
        EXPECT_EQ(c.report->shown_export().subtitle, c.subtitle.join('\n'));
        for (const QString& line : c.subtitle) EXPECT_TRUE(values.contains(line)) << line.toStdString();
        // Account codes stay texts, amounts become numbers.
        int codes = 0, amounts = 0;
        for (const auto& cell : sheet.cells) {
            if (cell.value == "111" || cell.value == "131" || cell.value == "000") {
                ++codes;
                EXPECT_FALSE(cell.is_number) << cell.value.toStdString();
            }
            // Cell values are raw, without thousands separators. Each report has at least one of
            // these amounts, for instance 1,500,000 as the opening of 3331 and 5,000,000 as that
            // of the supplier.
            if (cell.value == "300000" || cell.value == "1500000" || cell.value == "5000000") {
                ++amounts;
                EXPECT_TRUE(cell.is_number) << cell.value.toStdString();
            }
        }
        EXPECT_GT(amounts, 0);
        // The supplier's page holds just its opening row, and that row names no account, so there
        // is no code to find in its sheet.
        if (c.report != &partners) {
            EXPECT_GT(codes, 0);
        }
        const QString text = export_reader::pdf_flat_text(pdf);
        EXPECT_TRUE(text.contains(c.title));
        EXPECT_TRUE(text.contains(c.form));
        for (const QString& line : c.subtitle) EXPECT_TRUE(text.contains(line)) << line.toStdString();
    }
    // A date changed without "Lọc": the export stays that of the rows shown,
    // its total under the table.
    journal.from_date->setDate(QDate(2024, 1, 1));
    prompts.clear();
    // The path is queued before the click, because the export asks for it while the click is being
    // handled.
    prompts.answer(tmp.path("nkc2.xlsx"));
    QTest::mouseClick(journal.excel_button, Qt::LeftButton);
    const QStringList values = export_reader::sheet_values(tmp.path("nkc2.xlsx"));
    EXPECT_TRUE(values.contains("Từ ngày 01/03/2024 đến ngày 31/03/2024"));
    EXPECT_FALSE(values.contains("Từ ngày 01/01/2024 đến ngày 31/03/2024"));
    EXPECT_FALSE(values.contains("SD01"));
    EXPECT_TRUE(values.contains("Tổng phát sinh: 7,400,000"));
}

TEST_F(BooksScreens, ABigJournalLoadCancelledGivesWayToTheNext) {
    // Twenty thousand more lines on 20 March.
    db::exec(conn,
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
             "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type) SELECT 'CP' || i, '2024-03-20', 'PKT' "
             "FROM n");
    // The vouchers are picked by date, which works because the fixture posts nothing on 20 March.
    // At 1,000 a line this adds 20,000,000 to the journal.
    db::exec(conn,
             "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) "
             "SELECT id, '642', '1111', 1000 FROM vouchers WHERE voucher_date = '2024-03-20'");
    ui::JournalReport journal(conn);
    journal.finish_load();  // 15 April to 15 May: nothing
    journal.from_date->setDate(QDate(2024, 3, 1));
    journal.to_date->setDate(QDate(2024, 3, 31));

    // Started, then cancelled: the last load stays.
    QTest::mouseClick(journal.filter_button, Qt::LeftButton);
    // There is no wait after the click here: the cancel below needs a load that is still running.
    ASSERT_TRUE(journal.is_loading());
    QTest::mouseClick(journal.cancel_button, Qt::LeftButton);
    EXPECT_FALSE(journal.is_loading());
    // The empty table comes from the load at construction, so the cancelled one has left no
    // partial rows behind.
    EXPECT_EQ(journal.model->rowCount(), 0);
    EXPECT_EQ(journal.total_label->text(), "Tổng phát sinh: 0");

    // Started again, then a newer load: only the newer one's rows.
    QTest::mouseClick(journal.filter_button, Qt::LeftButton);
    journal.from_date->setDate(QDate(2024, 3, 31));
    filter(journal);
    // Lets anything the abandoned load has still queued be delivered, so that rows arriving late
    // would show in the checks below.
    QApplication::processEvents();
    ASSERT_EQ(journal.model->rowCount(), 2);
    EXPECT_EQ(journal.model->text(0, 1), "UN001");
    EXPECT_EQ(journal.total_label->text(), "Tổng phát sinh: 1,400,000");

    // Half a year, read in spans side by side, in the order of the days.
    journal.from_date->setDate(QDate(2024, 1, 1));
    journal.to_date->setDate(QDate(2024, 6, 30));
    filter(journal);
    // The 20,000 lines added above and the ten of the fixture.
    ASSERT_EQ(journal.model->rowCount(), 20010);
    QStringList days;
    for (int r = 0; r < journal.model->rowCount(); ++r) {
        const QString day = journal.model->index(r, 0).data(Qt::UserRole).toString();
        // A day is noted whenever it differs from the one before, so a day whose rows were split
        // up would appear twice. The comparison therefore proves the order and not just which days
        // occur.
        if (days.isEmpty() || days.back() != day) days << day;
    }
    EXPECT_EQ(days, (QStringList{"2024-02-01", "2024-02-05", "2024-02-20", "2024-03-01", "2024-03-10", "2024-03-15",
                                 "2024-03-20", "2024-03-31", "2024-04-01"}));
    // 23,950,000 from the fixture's ten lines plus 20,000,000 from the added ones.
    EXPECT_EQ(journal.total_label->text(), "Tổng phát sinh: 43,950,000");
    EXPECT_TRUE(prompts.asked.empty());
}

TEST_F(BooksScreens, HostForwardsTheYearAndLoadsThePageOnView) {
    // The factory hands back a bare pointer and the widget is given no parent here, so the test
    // owns it and deletes it at the end.
    std::unique_ptr<QWidget> made(ui::screens::reports(conn, "Sổ sách kế toán"));
    auto* host = dynamic_cast<ui::ReportsTab*>(made.get());
    ASSERT_TRUE(host);
    ASSERT_EQ(host->sub_tabs->count(), 4);
    EXPECT_EQ(host->sub_tabs->tabText(0), "Sổ Nhật ký chung");
    EXPECT_EQ(host->sub_tabs->tabText(1), "Sổ Cái");
    EXPECT_EQ(host->sub_tabs->tabText(2), "Bảng cân đối TK");
    EXPECT_EQ(host->sub_tabs->tabText(3), "Sổ chi tiết công nợ");

    host->set_fiscal_year(2024);
    // The year must reach all the pages, including those not shown yet, because a page loads later
    // with the period it holds by then.
    for (QWidget* page : host->sub_widgets) {
        auto* report = dynamic_cast<ui::ReportFrame*>(page);
        ASSERT_TRUE(report);
        EXPECT_EQ(report->period(), std::make_pair(QString("2024-01-01"), QString("2024-12-31")));
    }
    host->show();
    // The page loads once it is on view, so the window has to be up before finish_load() has a
    // load to wait for.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    auto* journal = dynamic_cast<ui::JournalReport*>(host->sub_widgets[0]);
    journal->finish_load();
    EXPECT_EQ(journal->model->rowCount(), 10);
    EXPECT_EQ(journal->total_label->text(), "Tổng phát sinh: 23,950,000");

    // The ledger opens on the first active account, for the year.
    host->sub_tabs->setCurrentIndex(1);
    auto* ledger = dynamic_cast<ui::LedgerReport*>(host->sub_widgets[1]);
    ledger->finish_load();
    EXPECT_EQ(ledger->account_code(), "000");
    EXPECT_EQ(ledger->model->rowCount(), 4);
    // 6,500,000 - 10,000,000 = -3,500,000, the same balance the trial balance carries into March
    // for 000 on its credit side.
    EXPECT_EQ(ledger->summary_label->text(),
              "Dư đầu kỳ: 0    Phát sinh Nợ: 6,500,000    Phát sinh Có: 10,000,000    Dư cuối kỳ: -3,500,000");
    // Switching pages reloads nothing.
    db::exec(conn, "DELETE FROM vouchers WHERE voucher_no='SD02'");
    host->sub_tabs->setCurrentIndex(0);
    host->sub_tabs->setCurrentIndex(1);
    EXPECT_EQ(ledger->model->rowCount(), 4);
}

TEST_F(BooksScreens, TheMenuOpensTheBooksOnTheStoredYear) {
    // The year is stored before the window is built and is not passed on by the test, so the
    // period found below has to come from the database.
    db::set_fiscal_year(conn, 2024);
    db::set_current_username(conn, "admin");
    const db::Row row = *db::query_one(conn, "SELECT * FROM users WHERE id=1");
    ui::MainWindow window(conn, row);
    QString title;
    std::optional<std::pair<QString, QString>> period;
    // No load can give -1, so this value left at the end means that the journal was not reached.
    int journal_rows = -1;
    // Set up before the menu entry is triggered, since the dialog is modal and is inspected while
    // it is open. What it shows is copied to the locals above, because the checks run after the
    // dialog is done with.
    testing_support::ModalWatcher watcher([&](QWidget* dialog) {
        title = dialog->windowTitle();
        if (auto* host = dialog->findChild<ui::ReportsTab*>()) {
            auto* journal = dynamic_cast<ui::JournalReport*>(host->sub_widgets[0]);
            journal->finish_load();
            period = journal->period();
            journal_rows = journal->model->rowCount();
        }
    });
    // Menu and entry are found by their captions, so a renamed one is not triggered and the title
    // stays empty.
    for (QAction* menu : window.menuBar()->actions()) {
        if (menu->text() != "Báo cáo") continue;
        for (QAction* entry : menu->menu()->actions())
            if (entry->text() == "1. Sổ sách kế toán") entry->trigger();
    }
    EXPECT_EQ(title, "Sổ sách kế toán");
    // Still unset if the dialog held no ReportsTab, so this stops the test before the value is
    // read.
    ASSERT_TRUE(period);
    EXPECT_EQ(*period, std::make_pair(QString("2024-01-01"), QString("2024-12-31")));
    EXPECT_EQ(journal_rows, 10);
}

}  // namespace
