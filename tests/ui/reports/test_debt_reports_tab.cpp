// The debt reports host: the receivable and payable summaries, the overview
// of both and the debt confirmation letters sent to a local SMTP server.
#include "core/app_clock.h"
#include "core/email_utils.h"
#include "core/session.h"
#include "smtp_test_server.h"
#include "support.h"
#include "ui/reports/debt_reports_tab.h"
#include "ui/reports/reports_tab.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/wrap_tab_widget.h"

#include <QDateEdit>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Checks the debt report screens and their confirmation letters, from journal lines in a test
// database to the mail a local SMTP server receives. Tests that look at rows insert partners and
// lines first and build the report afterwards; finish_load() then completes the pending load, and
// only after it are cells and labels read. Tests that send letters start the server and point the
// email configuration at it before any letter goes out. The clock stands at 31 March 2025, so a
// report whose dates are untouched runs from 28 February to 31 March.
class DebtReports : public testing_support::DbTest {
protected:
    void SetUp() override {
        app_clock::set_today(QDate(2025, 3, 31));
        // The letter's subject ends with this company name, so user 1 gets it and is then made the
        // connection's current user.
        db::exec(conn, "UPDATE users SET company_name = 'Công ty Hoa Mai' WHERE id = 1");
        db::set_current_username(conn, db::scalar(conn, "SELECT username FROM users WHERE id = 1").toString());
    }
    // Drops the locations under this test's temporary directory, so that a later test does not
    // read a configuration left by this one.
    void TearDown() override { email_utils::set_config_locations({}, {}); }
    // Returns the new row's id, which line() takes. Without an email argument the column gets SQL
    // NULL: that is the partner the letters have to skip.
    qint64 partner(const QString& code, const QString& name, const QString& type, const QVariant& email = {}) {
        db::exec(conn, "INSERT INTO partners (code, name, partner_type, email) VALUES (?, ?, ?, ?)",
                 {code, name, type, email});
        return db::last_insert_id(conn);
    }
    // Writes a voucher and its single journal line straight into the tables, with no posting
    // engine between. The voucher must go first, because last_insert_id() supplies the line's
    // voucher_id. The partner's debt moves by whichever side holds 131 or 331: debit 156, credit
    // 331 raises a payable, debit 331, credit 1121 lowers it.
    void line(qint64 p, const QString& date, const QString& debit, const QString& credit, double amount) {
        db::exec(conn,
                 "INSERT INTO vouchers (voucher_no, voucher_date, voucher_type, partner_id) VALUES ('X', ?, 'PKT', ?)",
                 {date, p});
        db::exec(conn,
                 "INSERT INTO journal_lines (voucher_id, debit_account, credit_account, amount) VALUES (?, ?, ?, ?)",
                 {db::last_insert_id(conn), debit, credit, amount});
    }
    // Writes the configuration that leads the letters to the local server. The server has to exist
    // already, since its port goes into the JSON, and the directory is made first because QFile
    // does not create one. The file is flushed at the latest when f is destroyed on return.
    void use_server(const smtp_test::Server& server) {
        const QString config = tmp.path("config/email_config.json");
        QDir().mkpath(QFileInfo(config).absolutePath());
        QFile f(config);
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(QJsonObject{{"smtp_host", "127.0.0.1"},
                                          {"smtp_port", server.port()},
                                          {"use_tls", false},
                                          {"smtp_user", "ketoan@hoamai.vn"},
                                          {"smtp_app_password", "app-secret"},
                                          {"from_name", "Hoa Mai"}})
                    .toJson());
        email_utils::set_config_locations(tmp.path("app/email_secrets.json"), config);
    }
    // Takes the place of a person at the dialogs: answers are queued ahead and the prompts shown
    // can be read back. A confirmation with no answer queued counts as a refusal.
    ui::ScriptedPrompts prompts;
};

TEST_F(DebtReports, SummariesAndOverviewShowTheirLines) {
    const qint64 supplier = partner("NCC1", "Ánh Dương", "supplier");
    line(supplier, "2025-03-05", "156", "331", 10000000);
    line(supplier, "2025-03-20", "331", "1121", 4000000);
    // An empty code is allowed; this customer comes first among the receivables, with an empty
    // first cell.
    const qint64 customer = partner("", "Hoa", "customer");
    line(customer, "2025-03-02", "131", "511", 1500000);
    // Money received with no sale behind it: a credit on 131, so this customer ends at -200,000
    // and lowers the total to 1,500,000 - 200,000 = 1,300,000.
    const qint64 advance = partner("KH2", "Lan", "customer");
    line(advance, "2025-03-03", "1121", "131", 200000);

    ui::DebtReportsTab host(conn);
    QStringList titles;
    for (int i = 0; i < host.sub_tabs->count(); ++i) titles << host.sub_tabs->tabText(i);
    EXPECT_EQ(titles, (QStringList{"Sổ chi tiết công nợ", "Bảng tổng hợp công nợ phải thu",
                                   "Bảng tổng hợp công nợ phải trả", "Bảng cân đối phát sinh công nợ"}));
    ASSERT_EQ(host.sub_widgets.size(), 4u);
    EXPECT_TRUE(dynamic_cast<ui::PartnerLedgerReport*>(host.sub_widgets[0]));
    auto* receivable = dynamic_cast<ui::DebtSummaryReport*>(host.sub_widgets[1]);
    auto* payable = dynamic_cast<ui::DebtSummaryReport*>(host.sub_widgets[2]);
    auto* overview = dynamic_cast<ui::DebtBalanceOverviewReport*>(host.sub_widgets[3]);
    ASSERT_TRUE(receivable && payable && overview);

    // The year given to the host must reach the sub-reports as 1 January to 31 December; each then
    // has a load to finish.
    host.set_fiscal_year(2025);
    // The casts give the list one element type; the loop could not deduce it from three different
    // classes.
    for (auto* r : {static_cast<ui::ReportFrame*>(receivable), static_cast<ui::ReportFrame*>(payable),
                    static_cast<ui::ReportFrame*>(overview)}) {
        r->finish_load();
        EXPECT_EQ(r->period(), std::make_pair(QString("2025-01-01"), QString("2025-12-31")));
    }
    ASSERT_EQ(payable->model->rowCount(), 1);
    EXPECT_EQ(payable->model->text(0, 1), "Ánh Dương");
    EXPECT_EQ(payable->model->text(0, 2), "0");
    EXPECT_EQ(payable->model->text(0, 3), "4,000,000");
    EXPECT_EQ(payable->model->text(0, 4), "10,000,000");
    // Opening 0 plus credits of 10,000,000 less debits of 4,000,000: a payable grows on the credit
    // side.
    EXPECT_EQ(payable->model->text(0, 5), "6,000,000");
    EXPECT_EQ(payable->summary_label->text(), "Số đối tượng: 1    Tổng dư cuối kỳ: 6,000,000");
    EXPECT_EQ(receivable->summary_label->text(), "Số đối tượng: 2    Tổng dư cuối kỳ: 1,300,000");
    EXPECT_EQ(receivable->model->text(0, 0), "");
    EXPECT_EQ(receivable->shown_export().title, "TỔNG HỢP CÔNG NỢ PHẢI THU");
    EXPECT_EQ(payable->shown_export().xlsx_name, "tong_hop_cong_no_phai_tra.xlsx");

    // Five rows: the heading for 131, its two customers, the heading for 331 and its one supplier.
    // The advance keeps its minus sign in row 2.
    ASSERT_EQ(overview->model->rowCount(), 5);
    EXPECT_EQ(overview->model->text(0, 1), "Phải thu khách hàng (TK 131):");
    EXPECT_EQ(overview->model->text(2, 5), "-200,000");
    EXPECT_EQ(overview->model->text(3, 1), "Phải trả người bán (TK 331):");
    EXPECT_EQ(overview->summary_label->text(), "Tổng dư phải thu: 1,300,000    Tổng dư phải trả: 6,000,000");

    receivable->from_date->setDate(QDate(2026, 1, 1));
    receivable->to_date->setDate(QDate(2026, 1, 31));
    QTest::mouseClick(receivable->filter_button, Qt::LeftButton);
    receivable->finish_load();
    EXPECT_EQ(receivable->model->rowCount(), 2);  // the openings alone
    // Only the end moves, so the range now starts in 2026 and ends in 2024. Such a range yields no
    // partner at all, not even the openings that the previous one kept.
    receivable->to_date->setDate(QDate(2024, 1, 31));
    QTest::mouseClick(receivable->filter_button, Qt::LeftButton);
    receivable->finish_load();
    EXPECT_EQ(receivable->summary_label->text(), "Số đối tượng: 0    Tổng dư cuối kỳ: 0");
    // With no partner listed there is nobody to write to, and the button reports that instead of
    // asking for confirmation.
    receivable->email_button->click();
    ASSERT_TRUE(prompts.last());
    EXPECT_EQ(prompts.last()->title, "Chưa có email");
}

TEST_F(DebtReports, LettersGoToEveryPartnerWithAnAddress) {
    smtp_test::Options options;
    // The server turns down the second partner's address, so one failure falls in the middle of
    // the run and the two letters after it must still go out.
    options.refuse_recipient_containing = "sai@";
    smtp_test::Server server(options);
    use_server(server);
    const char* addresses[] = {"a@ncc.vn", "sai@ncc.vn", "c@ncc.vn", "d@ncc.vn"};
    int n = 0;
    for (const char* address : addresses) {
        const qint64 p = partner(QString("NCC%1").arg(n), QString("Nhà cung cấp %1").arg(n), "supplier", address);
        // The February line lies before the default range and becomes the opening, 1,000,000 for
        // partner 0; the March payment falls inside it.
        line(p, "2025-02-01", "156", "331", 1000000 * (n + 1));
        line(p, "2025-03-10", "331", "1121", 100000);
        ++n;
    }
    line(partner("NCC9", "Không email", "supplier"), "2025-03-01", "156", "331", 5);

    ui::DebtSummaryReport report(conn, "payable");
    report.finish_load();
    ASSERT_EQ(report.model->rowCount(), 5);
    // The letters carry the range shown, not the dates typed since.
    report.from_date->setDate(QDate(2025, 1, 1));

    report.email_button->click();  // no answer: "Không"
    EXPECT_EQ(prompts.last()->title, "Xác nhận gửi email");
    EXPECT_EQ(prompts.last()->text,
              "Sẽ gửi email đối chiếu công nợ cho 4 đối tượng đã có email (bỏ qua 1 đối tượng chưa có email).");
    EXPECT_TRUE(server.sessions().empty());

    prompts.answer(true);
    report.email_button->click();
    // One connection per partner, the refused one included. Waiting for all four to close comes
    // before reading the sessions.
    ASSERT_TRUE(server.wait_closed(4));
    EXPECT_EQ(prompts.last()->title, "Kết quả gửi email");
    EXPECT_TRUE(prompts.last()->text.startsWith("Đã gửi thành công: 3/4.\n\nLỗi gửi:\nNhà cung cấp 1: "))
        << prompts.last()->text.toStdString();
    // Two line breaks after the count and one after the error heading make three, so the single
    // failure takes exactly one line.
    EXPECT_EQ(prompts.last()->text.count('\n'), 3);

    const auto sessions = server.sessions();
    // Must hold before sessions[0] is read; that session belongs to partner 0, the first one
    // written to.
    ASSERT_EQ(sessions.size(), 4u);
    const auto mail = smtp_test::parse_mail(sessions[0].data);
    EXPECT_EQ(mail.headers.at("subject"), "Đối chiếu công nợ đến ngày 31/03/2025 - Công ty Hoa Mai");
    // Owed 1,000,000 at the start, paid 100,000: the payable's credits are
    // its increase, so the letter adds up.
    EXPECT_TRUE(mail.text.contains("Kính gửi: Nhà cung cấp 0")) << mail.text.toStdString();
    EXPECT_TRUE(mail.text.contains("trong kỳ từ 28/02/2025 đến 31/03/2025"));
    EXPECT_TRUE(mail.text.contains("Dư nợ đầu kỳ: 1,000,000 đ"));
    EXPECT_TRUE(mail.text.contains("Phát sinh tăng trong kỳ: 0 đ"));
    EXPECT_TRUE(mail.text.contains("Phát sinh giảm trong kỳ: 100,000 đ"));
    EXPECT_TRUE(mail.text.contains("Số tiền còn phải trả: 900,000 đ"));
}

// An account that only reads sends nothing in the company's name through its
// sender: the button is not offered, and the sending itself refuses.
TEST_F(DebtReports, AViewerSendsNoLetter) {
    smtp_test::Server server;
    use_server(server);
    struct Case {
        const char* role;
        bool sends;
    };
    for (const Case c : {Case{"viewer", false}, Case{"ke_toan_cu", false}, Case{"user", true}}) {
        SCOPED_TRACE(c.role);
        tmp.login_as_role(c.role);
        ui::DebtSummaryReport report(conn, "receivable");
        // isHidden() and not isVisible(): the report is never shown, so a child button would be
        // invisible for every role, whereas isHidden() tells whether it was hidden itself.
        EXPECT_EQ(report.email_button->isHidden(), !c.sends);
        // Calls the sender directly, past the missing button. An empty message means that nothing
        // was refused.
        const QString refusal = testing_support::refusal_message(
            [] { email_utils::send_debt_confirmation("a@ncc.vn", email_utils::DebtConfirmationInfo{}); });
        EXPECT_EQ(refusal, c.sends ? QString() : session::NO_RIGHT_MESSAGE);
    }
    // Three calls but one connection: the two refused roles are stopped before the server is
    // reached.
    ASSERT_TRUE(server.wait_closed(1));
    EXPECT_EQ(server.sessions().size(), 1u);  // the user's letter alone
}

TEST_F(DebtReports, LettersGoOutOnAWorkerThatHuyStops) {
    // A server slow at every reply once froze the window, partner after
    // partner: the letters go out on a worker while the window answers.
    smtp_test::Options options;
    options.slow_replies = std::chrono::seconds(3);
    smtp_test::Server server(options);
    use_server(server);
    // The names carry markup, which the progress text below must show as typed.
    for (int n = 0; n < 3; ++n)
        line(partner(QString("KH%1").arg(n), QString("Khách <b>%1</b>").arg(n), "customer",
                     QString("k%1@kh.vn").arg(n)),
             "2025-03-01", "131", "511", 1000);
    ui::DebtSummaryReport report(conn, "receivable");
    report.finish_load();
    prompts.answer(true);

    QString shown;
    bool visible = false;
    // Set up before the click, because click() returns only when the run is over; the timer fires
    // inside the event loop that runs meanwhile. At 500 ms the server is still holding back a
    // reply for 3 seconds, so the first letter is the current one.
    QTimer::singleShot(500, &report, [&] {
        auto* progress = report.findChild<QProgressDialog*>();
        ASSERT_TRUE(progress);
        visible = progress->isVisible();
        shown = progress->labelText();
        for (QPushButton* button : progress->findChildren<QPushButton*>())
            if (button->text() == "Hủy") button->click();
    });
    report.email_button->click();
    EXPECT_TRUE(visible);
    EXPECT_EQ(shown, "Đang gửi email đối chiếu công nợ (1/3): Khách <b>0</b>");
    EXPECT_EQ(prompts.last()->title, "Kết quả gửi email");
    // The letter cut off under way counts as not sent, not as an error, hence 3 and not 2.
    EXPECT_EQ(prompts.last()->text, "Đã gửi thành công: 0/3. Đã dừng theo yêu cầu: 3 đối tượng chưa được gửi.");
    ASSERT_TRUE(server.wait_closed(1));
    EXPECT_EQ(server.sessions().size(), 1u);
    // The one connection was dropped before any message text was handed over, and the other two
    // partners were never contacted.
    EXPECT_TRUE(server.sessions()[0].data.isEmpty());
    EXPECT_FALSE(report.findChild<QProgressDialog*>());
}

}  // namespace
