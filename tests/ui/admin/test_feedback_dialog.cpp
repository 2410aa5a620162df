// The feedback form against a feedback service on 127.0.0.1 and the mail
// tests' SMTP server.
#include "admin/feedback.h"
#include "admin/update_check.h"
#include "core/app_branding.h"
#include "core/email_utils.h"
#include "smtp_test_server.h"
#include "support.h"
#include "tax_lookup_test_server.h"
#include "ui/admin/feedback_dialog.h"
#include "ui/widgets/prompts.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QUrlQuery>

namespace {

namespace srv = tax_lookup_test;

// Drives the feedback form through its widgets and send(), with the web service and the SMTP
// server both played by local test servers, and checks the message boxes, the posted fields and
// the mails that result. SetUp points the site setting at the local service and the mail
// configuration at files in the temporary folder; a test that expects mail writes the
// configuration through use_mail_server before it sends. Replies for the service and answers for
// the dialogs are set up first, then the form is filled and sent, and the outcome is read from
// server.requests, the mail sessions and prompts.
const QString ADDRESS = QStringLiteral("gopy@vi-du.vn");
const QString THANKS = QStringLiteral("Cảm ơn bạn đã góp ý! Chúng tôi sẽ xem xét sớm.");

class FeedbackDialogTest : public testing_support::DbTest {
protected:
    void SetUp() override {
        db::set_setting(conn, update_check::KEY_SITE, QStringLiteral("http://127.0.0.1:%1").arg(server.port()));
        db::set_setting(conn, feedback::KEY_FEEDBACK_EMAIL, ADDRESS);
        // The locations are set through a free function, not on the dialog, so they outlast a
        // test's own objects; TearDown sets them again so that no later test reads a path in this
        // test's folder.
        email_utils::set_config_locations(tmp.path(QStringLiteral("email_secrets.json")),
                                          tmp.path(QStringLiteral("email_config.json")));
        // The company name is a literal in the query, so the row has the shape the dialog expects
        // without any company data being stored. Dereferencing the result relies on a user with id
        // 1 being in the test database.
        user = *db::query_one(conn, QStringLiteral("SELECT username, 'Công ty Hoa Mai' AS company_name FROM users "
                                                   "WHERE id = 1"));
    }
    void TearDown() override { email_utils::set_config_locations(QString(), QString()); }

    // Writes to the same path that SetUp registered. An ASSERT here leaves only this helper, not
    // the calling test, which would then go on without a mail configuration.
    void use_mail_server(const smtp_test::Server& mail) {
        const QJsonObject config{
            {"smtp_host", "127.0.0.1"},       {"smtp_port", mail.port()},        {"use_tls", false},
            {"smtp_user", "guithu@vi-du.vn"}, {"smtp_app_password", "mat-khau"}, {"from_name", "PALVERO"}};
        QFile file(tmp.path(QStringLiteral("email_config.json")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(config).toJson());
    }
    // Only the eight-byte PNG signature is written, which is enough because the tests count
    // attachments and never decode the picture. The open is checked with EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    QString screenshot() {
        const QString path = tmp.path(QStringLiteral("anh.png"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG\r\n\x1a\n");
        return path;
    }
    void fill(ui::FeedbackDialog& d, const QString& content, bool consent = true) {
        d.content_input->setPlainText(content);
        d.consent_check->setChecked(consent);
    }
    // The fields of the last form posted, in order.
    std::vector<std::pair<QString, QString>> posted() {
        std::vector<std::pair<QString, QString>> fields;
        // With no request received the result is empty, so a comparison fails plainly where back()
        // on an empty container would be undefined.
        if (server.requests.empty()) return fields;
        // The body is split at "&" and "=" before the values are decoded, so text holding those
        // characters comes back whole only if the form percent-encoded it. QUrlQuery does not turn
        // "+" into a space either.
        for (const auto& [k, v] :
             QUrlQuery(QString::fromUtf8(server.requests.back().body)).queryItems(QUrl::FullyDecoded))
            fields.emplace_back(k, v);
        return fields;
    }

    // gtest builds a new fixture for each test and constructs its members before SetUp, so the
    // port is already known there and the request list starts empty.
    srv::Server server;
    ui::ScriptedPrompts prompts;
    db::Row user;
};

TEST_F(FeedbackDialogTest, LayoutAndRefusalsBeforeAnythingLeaves) {
    ui::FeedbackDialog d(conn, user);
    EXPECT_EQ(d.windowTitle(), "Gửi góp ý / báo lỗi");
    EXPECT_EQ(d.type_combo->currentText(), "Báo lỗi");
    EXPECT_EQ(d.type_combo->count(), 3);
    EXPECT_EQ(d.attach_label->text(), "Chưa đính kèm ảnh nào.");
    EXPECT_FALSE(d.consent_check->isChecked());

    // Both conditions fail here, and the single warning names the content: it is checked before
    // the consent, and text of blanks and line breaks counts as missing.
    fill(d, "  \n \n", false);
    d.send();
    EXPECT_EQ(prompts.count("warning"), 1);
    EXPECT_EQ(prompts.last()->title, "Thiếu nội dung");
    EXPECT_EQ(prompts.last()->text, "Vui lòng nhập nội dung góp ý/báo lỗi.");
    fill(d, "  \n \n", true);
    d.send();
    EXPECT_EQ(prompts.last()->title, "Thiếu nội dung");
    fill(d, "Lỗi in phiếu", false);
    d.send();
    EXPECT_EQ(prompts.last()->title, "Cần đồng ý");
    EXPECT_EQ(prompts.last()->text, "Vui lòng tích chọn đồng ý gửi thông tin phản hồi tới PALVERO trước khi gửi.");
    EXPECT_TRUE(server.requests.empty());
}

TEST_F(FeedbackDialogTest, TheFormPostedAndTheOutcomes) {
    server.answer("/feedback_api.php", srv::json(R"({"ok":true})"));
    ui::FeedbackDialog d(conn, user);
    d.type_combo->setCurrentText("Góp ý tính năng mới");
    // The outer blanks must be gone from the posted text, while the "&" and "=" inside it must
    // survive the form encoding.
    fill(d, "  Thêm báo cáo & lọc = nhanh  ");
    d.send();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(prompts.last()->title, "Đã gửi");
    EXPECT_EQ(prompts.last()->text, THANKS);
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].method, "POST");
    EXPECT_EQ(server.requests[0].path, "/feedback_api.php");
    // The order counts, since vectors of pairs are compared. An empty contact is still sent as an
    // empty field, unlike the company name, which is dropped when it is NULL.
    const std::vector<std::pair<QString, QString>> expected{{"san_pham", "PALVERO"},
                                                            {"loai", "gop_y"},
                                                            {"noi_dung", "Thêm báo cáo & lọc = nhanh"},
                                                            {"phien_ban", app_branding::APP_VERSION},
                                                            {"nguoi_gui", "admin"},
                                                            {"lien_he", ""},
                                                            {"may_tinh", "Công ty Hoa Mai"}};
    EXPECT_EQ(posted(), expected);

    // No company name: the field is left out. Not delivered: the form stays.
    user = *db::query_one(conn, QStringLiteral("SELECT username, NULL AS company_name FROM users WHERE id = 1"));
    struct Case {
        srv::Reply reply;
        QString reason;
    };
    // A refusal without an error text gets a fallback reason, the number 0 counts as a refusal
    // just as false does, and a page that is not JSON gives a reason of its own.
    for (const Case& c : std::vector<Case>{{srv::json(R"({"ok":false})"), "Không rõ lỗi"},
                                           {srv::json(R"({"ok":0,"error":"Hết hạn mức"})"), "Hết hạn mức"},
                                           {srv::html_page(), "câu trả lời không phải JSON"}}) {
        SCOPED_TRACE(c.reason.toStdString());
        server.answer("/feedback_api.php", c.reply);
        ui::FeedbackDialog again(conn, user);
        fill(again, "Lỗi");
        again.contact_input->setText(" 0901 234 567 ");
        again.send();
        EXPECT_NE(again.result(), QDialog::Accepted);
        EXPECT_EQ(prompts.last()->title, "Không gửi được");
        EXPECT_TRUE(prompts.last()->text.startsWith("Không kết nối được máy chủ (" + c.reason));
        EXPECT_TRUE(prompts.last()->text.endsWith(").\n\nBạn có thể liên hệ trực tiếp qua email: " + ADDRESS));
        EXPECT_EQ(again.content_input->toPlainText(), "Lỗi");
        const auto fields = posted();
        // Six fields are the seven of the full form less the company name, which makes the
        // contact, trimmed of its blanks, the last one at index 5.
        ASSERT_EQ(fields.size(), 6u);
        EXPECT_EQ(fields[5], std::make_pair(QString("lien_he"), QString("0901 234 567")));
    }
    // A true "ok" under an error status counts as delivered.
    srv::Reply taken = srv::json(R"({"ok":"có"})");
    taken.status = 500;
    server.answer("/feedback_api.php", taken);
    ui::FeedbackDialog last(conn, user);
    fill(last, "Lỗi");
    last.send();
    EXPECT_EQ(last.result(), QDialog::Accepted);
}

TEST_F(FeedbackDialogTest, AScreenshotGoesByMail) {
    smtp_test::Server mail;
    use_mail_server(mail);
    server.answer("/feedback_api.php", srv::json(R"({"ok":true})"));
    ui::FeedbackDialog d(conn, user);
    const QString shot = screenshot();
    prompts.answer(shot);
    d.choose_attachment();
    EXPECT_EQ(d.attach_label->text(), "Đính kèm: " + shot);
    // No answer is queued for this second call, and the scripted dialog then behaves as if it were
    // cancelled.
    d.choose_attachment();  // cancelled: the choice stays
    EXPECT_EQ(d.attachment_path, shot);
    fill(d, "Màn hình treo");
    d.send();
    EXPECT_EQ(prompts.last()->text, THANKS);
    // The mail server runs beside the test, so the session must be closed before its data is read.
    // The count covers the whole test: the second mail below waits for 2.
    ASSERT_TRUE(mail.wait_closed(1, std::chrono::seconds(10)));
    const auto sessions = mail.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].rcpt_to, std::vector<std::string>{"<gopy@vi-du.vn>"});
    EXPECT_EQ(smtp_test::parse_mail(sessions[0].data).attachments.size(), 1);

    // A failed post still mails the screenshot; only the post is reported.
    server.answer("/feedback_api.php", srv::status(502));
    ui::FeedbackDialog failed(conn, user);
    prompts.answer(shot);
    failed.choose_attachment();
    fill(failed, "Màn hình treo");
    failed.send();
    EXPECT_EQ(prompts.last()->title, "Không gửi được");
    ASSERT_TRUE(mail.wait_closed(2, std::chrono::seconds(10)));

    // The file gone after a delivered post: the thanks name the screenshot's failure.
    server.answer("/feedback_api.php", srv::json(R"({"ok":true})"));
    // The same dialog is sent again without being refilled: the failed post left its text, consent
    // and attachment path in place, and only the file behind the path is gone.
    QFile::remove(shot);
    failed.send();
    EXPECT_EQ(failed.result(), QDialog::Accepted);
    EXPECT_EQ(prompts.last()->title, "Đã gửi");
    EXPECT_TRUE(prompts.last()->text.startsWith(
        "Đã gửi nội dung góp ý/báo lỗi, cảm ơn bạn! Riêng ảnh chụp màn hình gửi kèm bị lỗi ("));
    EXPECT_TRUE(prompts.last()->text.endsWith("), bạn có thể gửi lại ảnh qua email " + ADDRESS + " nếu cần."));
}

}  // namespace
