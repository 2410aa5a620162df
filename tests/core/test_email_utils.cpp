/*
 * Checks the mail code from reading the account settings, through the TLS decision and message
 * building, to delivery over SMTP and the wording of the program's mails. The send functions take
 * no account: they load it from two files whose locations are shared state, so the fixture points
 * these at a temporary folder and each test steers a send by what it writes there. Delivery tests
 * start a local smtp_test::Server first, since its port goes into the configuration file, then
 * send, and compare the sessions it recorded with what was sent. Errors are reduced by outcome()
 * to a kind and a text, so that one comparison covers both.
 */
#include "core/app_branding.h"
#include "core/email_utils.h"
#include "core/private_files.h"
#include "file_modes.h"
#include "smtp_test_server.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

using namespace email_utils;
using testing_support::set_mode;

namespace {

// Serves as both the login name and the sender address: the delivery test expects it in the login,
// in MAIL FROM and in the From header.
const QString USER = QStringLiteral("ketoan@hoamai.vn");
// Searched for in built messages, recorded mail and error texts to show that it does not leak, so
// it has to be a string that cannot turn up there by chance.
const QString PASSWORD = QStringLiteral("app-secret-pw-1234");
const QString TO = QStringLiteral("khachhang@example.vn");

// Compared as a whole. The path in it is fixed text, not the temporary location the fixture sets,
// which is why a constant is enough.
const QString NO_FILE_MESSAGE = QStringLiteral("Chưa có file cấu hình email (config/email_config.json).");

// The expected text for a source that exists but gives no usable password. The user goes in
// unchanged, so a null or empty one leaves its place blank instead of selecting another wording.
QString no_password_message(const QString& user) {
    return QStringLiteral("Chưa cấu hình App Password Gmail. Vào ") + APP_PASSWORD_URL +
           QStringLiteral(" để tạo App Password cho tài khoản ") + user +
           QStringLiteral(" rồi điền vào app/email_secrets (khuyến nghị) hoặc config/email_config.json.");
}

// Each test points the two sources into its own temporary folder.
class EmailTest : public ::testing::Test {
protected:
    // Members are constructed before this body runs, so dir already has its path when the two
    // locations are derived from it. Neither file exists yet: a test that writes nothing starts
    // with no source.
    EmailTest() { set_config_locations(secrets_file(), config_file()); }
    // Empty locations bring back the defaults beside the program. Without this, later tests would
    // inherit paths into a folder that is deleted right after this body, when dir is destroyed.
    ~EmailTest() override { set_config_locations({}, {}); }

    // The two sources lie in separate subfolders, so a test can change the rights of one folder
    // without touching the other.
    QString secrets_file() const { return dir.filePath(QStringLiteral("app/email_secrets.json")); }
    QString config_file() const { return dir.filePath(QStringLiteral("config/email_config.json")); }

    // Creates missing parent folders and replaces earlier content, so tests can rewrite a source
    // between steps. The file is closed when f goes out of scope, which puts the bytes in place
    // before the caller loads them. A failed ASSERT leaves just this helper; the calling test goes
    // on with its failure recorded.
    void write(const QString& path, const QByteArray& content) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    void write_json(const QString& path, const QJsonObject& o) { write(path, QJsonDocument(o).toJson()); }

    // A configuration file that sends to `server` without TLS.
    void use_server(const smtp_test::Server& server, const QJsonObject& changes = {}) {
        // A loopback address together with use_tls false is the combination for which
        // tls_required() gives false, so the login goes through without a certificate on the test
        // server.
        QJsonObject o{{"smtp_host", "127.0.0.1"}, {"smtp_port", server.port()},    {"use_tls", false},
                      {"smtp_user", USER},        {"smtp_app_password", PASSWORD}, {"from_name", "Công ty Hoa Mai"}};
        // Changes win over the defaults key by key. A null value is stored as JSON null and does
        // not remove the key, so {"smtp_port", null} leaves a file with the key present but
        // without a port.
        for (auto it = changes.begin(); it != changes.end(); ++it) o[it.key()] = it.value();
        write_json(config_file(), o);
    }

    // Puts the file under files/, a folder name the attachment test then looks for in the message
    // to see that no part of the path travels along.
    QString file(const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(QStringLiteral("files/") + name);
        write(path, content);
        return path;
    }

    // Deletes the folder with its contents when the test ends.
    QTemporaryDir dir;
};

// The error a call throws, with its dynamic kind told apart.
enum class Kind { None, NotConfigured, Smtp, Email, Other };

// Runs f and turns its exception into a value that EXPECT_EQ can compare. The first matching
// handler wins, so the specific types come before EmailError and std::exception last; with
// EmailError further up, an error derived from it would be reported as plain Email. Kind::Email
// therefore also says that the error was neither NotConfigured nor Smtp.
template <class F>
std::pair<Kind, QString> outcome(F&& f) {
    try {
        f();
        return {Kind::None, {}};
    } catch (const EmailNotConfigured& e) {
        return {Kind::NotConfigured, e.message()};
    } catch (const SmtpError& e) {
        return {Kind::Smtp, e.message()};
    } catch (const EmailError& e) {
        return {Kind::Email, e.message()};
    } catch (const std::exception& e) {
        return {Kind::Other, QString::fromUtf8(e.what())};
    }
}

// For tests that build messages or ask about TLS without opening a connection, so nothing needs to
// listen on the fixed port.
EmailConfig loopback_config() {
    EmailConfig c;
    c.smtp_host = QStringLiteral("127.0.0.1");
    c.smtp_port = 2525;
    c.use_tls = false;
    c.smtp_user = USER;
    c.smtp_app_password = PASSWORD;
    c.from_name = QStringLiteral("PALVERO");
    return c;
}

// Builds a message and parses it back, so that tests compare decoded headers and not one
// particular way of encoding them.
smtp_test::Mail built(const EmailConfig& c, const QString& subject, const QString& body = QStringLiteral("x"),
                      const QStringList& attachments = {}) {
    return smtp_test::parse_mail(build_message(c, TO, subject, body, attachments));
}

// ---------------------------------------------------------------- configuration

TEST(EmailConfigLocation, BesideAndAboveTheProgram) {
    // Empty locations select the defaults. With the program in /opt/p/app these are
    // /opt/p/app/email_secrets.json and /opt/p/config/email_config.json: absolutePath() drops the
    // last folder before config is added.
    set_config_locations({}, {});
    const QString program = app_branding::program_dir();
    EXPECT_EQ(secrets_path(), QDir(program).filePath(QStringLiteral("email_secrets.json")));
    EXPECT_EQ(config_path(),
              QDir::cleanPath(QFileInfo(program).absolutePath() + QStringLiteral("/config/email_config.json")));
}

// A send loads the configuration itself, so the error of load_config() has to come out of
// send_reset_code() with the same kind and text.
TEST_F(EmailTest, NoSourceAtAllIsNotConfigured) {
    EXPECT_EQ(outcome([] { load_config(); }), std::make_pair(Kind::NotConfigured, NO_FILE_MESSAGE));
    EXPECT_EQ(outcome([] { send_reset_code(TO, QStringLiteral("123456")); }),
              std::make_pair(Kind::NotConfigured, NO_FILE_MESSAGE));
}

TEST_F(EmailTest, InstalledSettingsComeFirstAndFillTheirDefaults) {
    // The configuration file holds a complete account; it is never read while
    // the installed settings exist, not even when it is broken.
    use_server(smtp_test::Server());
    // Two of the six settings are given; the expectations below show which values fill the other
    // four. The blank inside the password has to be kept.
    write_json(secrets_file(), {{"SMTP_USER", "noibo@hoamai.vn"}, {"SMTP_APP_PASSWORD", "abcd efgh"}});
    EmailConfig c = load_config();
    EXPECT_EQ(c.smtp_host, DEFAULT_SMTP_HOST);
    EXPECT_EQ(c.smtp_port, 587);
    EXPECT_EQ(c.use_tls, true);
    EXPECT_EQ(c.smtp_user, QStringLiteral("noibo@hoamai.vn"));
    EXPECT_EQ(c.smtp_app_password, QStringLiteral("abcd efgh"));
    EXPECT_EQ(c.from_name, app_branding::APP_NAME);

    // If the configuration file were read at this point, its syntax error would make load_config()
    // throw, so a plain return shows that it was left alone.
    write(config_file(), "{ broken");
    // Sets each known key to a value other than its default, so a key that was ignored would show.
    // The unknown OTHER must not be an error.
    write_json(secrets_file(), {{"SMTP_HOST", "mail.hoamai.vn"},
                                {"SMTP_PORT", 2587},
                                {"USE_TLS", false},
                                {"SMTP_USER", "a@hoamai.vn"},
                                {"SMTP_APP_PASSWORD", "pw"},
                                {"FROM_NAME", "Hoa Mai"},
                                {"OTHER", 1}});
    c = load_config();
    EXPECT_EQ(c.smtp_host, QStringLiteral("mail.hoamai.vn"));
    EXPECT_EQ(c.smtp_port, 2587);
    EXPECT_EQ(c.use_tls, false);
    EXPECT_EQ(c.smtp_user, QStringLiteral("a@hoamai.vn"));
    EXPECT_EQ(c.from_name, QStringLiteral("Hoa Mai"));

    // Present with an empty password: not configured, naming its own account,
    // although the file holds a password.
    use_server(smtp_test::Server());
    write_json(secrets_file(), {{"SMTP_USER", "noibo@hoamai.vn"}, {"SMTP_APP_PASSWORD", ""}});
    EXPECT_EQ(outcome([] { load_config(); }),
              std::make_pair(Kind::NotConfigured, no_password_message(QStringLiteral("noibo@hoamai.vn"))));
    // An empty object still counts as present settings: the complete account use_server() wrote
    // into the configuration file is not used in its place, and the message has no account to
    // name.
    write(secrets_file(), "{}");
    EXPECT_EQ(outcome([] { load_config(); }), std::make_pair(Kind::NotConfigured, no_password_message(QString())));
}

// The configuration file may start with a UTF-8 byte order mark, give the port as text ("2525"
// becomes 2525) and hold unknown keys. Unlike the installed settings, it gets no defaults here for
// missing keys.
TEST_F(EmailTest, ConfigFileIsTakenAsRead) {
    write(config_file(),
          "\xEF\xBB\xBF{\"smtp_host\": \"smtp.hoamai.vn\", \"smtp_port\": \"2525\", "
          "\"smtp_user\": \"a@hoamai.vn\", \"smtp_app_password\": \"pw\", \"note\": [1, 2]}");
    const EmailConfig c = load_config();
    EXPECT_EQ(c.smtp_host, QStringLiteral("smtp.hoamai.vn"));
    EXPECT_EQ(c.smtp_port, 2525);
    // Left out of the file, both stay unset instead of becoming false or an empty text. The
    // difference matters for use_tls: unset still demands TLS, while false can switch it off for a
    // loopback host.
    EXPECT_EQ(c.use_tls, std::nullopt);
    EXPECT_EQ(c.from_name, std::nullopt);
    EXPECT_TRUE(tls_required(c));
}

// Empty text, null, false, 0 and an absent key all mean that there is no password. In particular
// false and 0 must not be turned into the texts "false" and "0" and then used for a login.
TEST_F(EmailTest, MissingPasswordNamesTheAccount) {
    const std::pair<const char*, QString> cases[] = {
        {R"({"smtp_user": "a@hoamai.vn", "smtp_app_password": ""})", QStringLiteral("a@hoamai.vn")},
        {R"({"smtp_user": "a@hoamai.vn", "smtp_app_password": null})", QStringLiteral("a@hoamai.vn")},
        {R"({"smtp_user": "a@hoamai.vn", "smtp_app_password": false})", QStringLiteral("a@hoamai.vn")},
        {R"({"smtp_user": "a@hoamai.vn", "smtp_app_password": 0})", QStringLiteral("a@hoamai.vn")},
        {R"({"smtp_user": "a@hoamai.vn"})", QStringLiteral("a@hoamai.vn")},
        {R"({"smtp_app_password": ""})", QString()},  // "tài khoản  rồi": two blanks
    };
    for (const auto& [json, user] : cases) {
        write(config_file(), json);
        EXPECT_EQ(outcome([] { load_config(); }), std::make_pair(Kind::NotConfigured, no_password_message(user)))
            << json;
    }
    // Spells out the doubled blank of the last case, which a comparison through the helper does
    // not show.
    EXPECT_TRUE(no_password_message(QString()).contains(QStringLiteral("tài khoản  rồi")));
}

// A source that exists but cannot be used must give Kind::Email and not NotConfigured, so that a
// caller can tell a damaged file from an absent one. The expected part is the offending key where
// the JSON itself is valid.
TEST_F(EmailTest, BrokenSourcesAreErrorsNotMissingConfiguration) {
    struct Case {
        bool secrets;
        QByteArray content;
        QString expected_part;
    };
    const Case cases[] = {
        {false, "{ \"smtp_user\": ", QStringLiteral("không phải JSON hợp lệ")},
        {false, "[1, 2]", QStringLiteral("phải chứa một đối tượng JSON")},
        {false, R"({"smtp_port": "cổng", "smtp_app_password": "pw"})", QStringLiteral("smtp_port")},
        {false, R"({"use_tls": "có lẽ", "smtp_app_password": "pw"})", QStringLiteral("use_tls")},
        {true, "SMTP_HOST=smtp.hoamai.vn", QStringLiteral("không phải JSON hợp lệ")},
        {true, R"({"SMTP_PORT": 70000, "SMTP_APP_PASSWORD": "pw"})", QStringLiteral("SMTP_PORT")},
    };
    for (const auto& c : cases) {
        // Installed settings take precedence, so a leftover file would hide the configuration file
        // of this round. The reverse needs no removal: in the rounds that write settings, the
        // configuration file with the bad use_tls is still there, and its error would not contain
        // the expected text.
        QFile::remove(secrets_file());
        write(c.secrets ? secrets_file() : config_file(), c.content);
        const auto [kind, text] = outcome([] { load_config(); });
        EXPECT_EQ(kind, Kind::Email) << c.content.constData();
        EXPECT_TRUE(text.contains(c.expected_part)) << text.toStdString();
        // The error must not quote the file's content; pw with its closing quote is how the
        // password ends in these JSON texts.
        EXPECT_FALSE(text.contains(QStringLiteral("pw\""))) << text.toStdString();
    }
    // A folder where the file should be cannot be read.
    QFile::remove(config_file());
    QDir().mkpath(config_file());
    EXPECT_EQ(outcome([] { load_config(); }).first, Kind::Email);
}

// Another account's sender settings beside the program would get the reset
// codes and the letters: a source that he could have written is refused,
// and nothing falls back to the other source.
TEST_F(EmailTest, ASourceAnotherAccountCouldWriteIsRefused) {
    const testing_support::OtherAccount other;
    // Holds the keys of both sources, so the same bytes are a complete account wherever they are
    // written. A refusal then comes from the owner or the rights and not from the content.
    const QByteArray account = R"({"SMTP_USER": "ke@la.vn", "SMTP_APP_PASSWORD": "pw", "smtp_user": "ke@la.vn",
                                  "smtp_app_password": "pw"})";
    struct Case {
        const char* name;
        bool secrets;
        std::function<void(const QString& file)> plant;
        // Marks the cases that hand a file or folder to another account or group. The rest need
        // nothing but a change of mode and run everywhere.
        bool needs_other;
    };
    const Case cases[] = {
        {"settings of another account", true, [&](const QString& f) { other.give(f); }, true},
        {"settings others may write", true, [](const QString& f) { set_mode(f, 0666); }, false},
        {"settings in a folder others may write", true,
         [](const QString& f) { set_mode(QFileInfo(f).absolutePath(), 0777); }, false},
        {"settings in a folder of a group with a colleague", true,
         [&](const QString& f) {
             // Group write access alone is not the point: the next test has the same mode accepted
             // when the group holds nobody else. What counts here is the group handed over
             // afterwards.
             set_mode(QFileInfo(f).absolutePath(), 0775);
             other.give_group(QFileInfo(f).absolutePath());
         },
         true},
        {"a link of another account", true,
         [&](const QString& f) {
             const QString own = f + ".own";
             // QFile::rename does not overwrite, so a leftover .own file would make this fail; the
             // loop removes it beforehand. The ASSERT leaves the lambda, not the test.
             ASSERT_TRUE(QFile::rename(f, own));
             ASSERT_TRUE(QFile::link(own, f));
             other.give(f);
         },
         true},
        {"a configuration file of another account", false, [&](const QString& f) { other.give(f); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_other && !other.available()) continue;
        // Starts the round with neither source in place. In the settings cases a fallback would
        // then find no configuration file and report NotConfigured, which the comparison below
        // tells apart from a refusal.
        for (const QString& f : {secrets_file(), secrets_file() + ".own", config_file()}) QFile::remove(f);
        const QString path = c.secrets ? secrets_file() : config_file();
        write(path, account);
        // The folder is reused and may still be 0777 or 0775 from an earlier case. Without the
        // reset, a later case could be refused for the folder's rights and not for what it plants
        // itself.
        set_mode(QFileInfo(path).absolutePath(), 0755);
        c.plant(path);
        EXPECT_EQ(outcome([] { load_config(); }),
                  std::make_pair(Kind::Email, MSG_CONFIG_NOT_OURS.arg(QDir::toNativeSeparators(path))));
    }
    // Comes after the loop, so the cases that need no other account have been checked before the
    // test is marked as skipped.
    if (!other.available()) GTEST_SKIP() << "files cannot be given to another account here";
}

// The program folder 0775 with the user's own group, which holds nobody else
// (the usual desktop): his settings there are his, and read.
TEST_F(EmailTest, SettingsInAFolderOfTheUsersOwnGroupAreRead) {
    // New files normally carry the effective group of the process. If that group has other
    // members, group write access is a ground for refusal and the premise of this test does not
    // hold.
    if (private_files::group_has_other_member(::getegid()))
        GTEST_SKIP() << "the running account's group holds other accounts here";
    write_json(secrets_file(), {{"SMTP_USER", "noibo@hoamai.vn"}, {"SMTP_APP_PASSWORD", "abcd efgh"}});
    // 0775 and 0664 are the modes that a umask of 002 gives, so folder and file are both writable
    // by the group here.
    set_mode(QFileInfo(secrets_file()).absolutePath(), 0775);
    set_mode(secrets_file(), 0664);
    EXPECT_EQ(load_config().smtp_user, "noibo@hoamai.vn");
}

TEST(EmailTls, PlainLoginOnlyToLoopbackWithTlsSwitchedOff) {
    const std::pair<const char*, bool> hosts[] = {
        {"localhost", true},
        {"LocalHost", true},
        {"127.0.0.1", true},
        {"127.4.5.6", true},
        {"::1", true},
        {"[::1]", true},
        {"0.0.0.0", false},
        {"10.0.0.1", false},
        {"smtp.gmail.com", false},
        {"localhost.hoamai.vn", false},
        {"127.0.0.1.nip.io", false},
        {"", false},
        {"::2", false},
    };
    for (const auto& [host, loopback] : hosts) {
        EXPECT_EQ(is_loopback_host(QString::fromLatin1(host)), loopback) << host;
        EmailConfig c = loopback_config();
        c.smtp_host = QString::fromLatin1(host);
        c.use_tls = false;
        EXPECT_EQ(tls_required(c), !loopback) << host;
        c.use_tls = true;
        EXPECT_TRUE(tls_required(c)) << host;
        // Unset is what a configuration file without the key gives, and it has to behave like true
        // even for a loopback host.
        c.use_tls.reset();
        EXPECT_TRUE(tls_required(c)) << host;
    }
}

// ---------------------------------------------------------------- message

TEST(EmailMessage, WithoutAttachmentsOnePlainTextPart) {
    const QString body = QStringLiteral("Dòng một\nDòng hai\n\nĐã thanh toán 1,000 đ");
    const QByteArray raw = build_message(loopback_config(), TO, QStringLiteral("Thông báo"), body);
    const smtp_test::Mail mail = smtp_test::parse_mail(raw);
    // The list is compared whole and in order, so a header added, dropped or moved in
    // build_message() has to be entered here too.
    EXPECT_EQ(mail.header_order,
              (QStringList{"subject", "from", "to", "mime-version", "content-type", "content-transfer-encoding"}));
    EXPECT_EQ(mail.headers.at("subject"), QStringLiteral("Thông báo"));
    EXPECT_TRUE(mail.content_type.startsWith(QStringLiteral("text/plain")));
    EXPECT_EQ(mail.text_charset, QStringLiteral("utf-8"));
    // Mail ends its lines with CRLF, so each \n of the body comes back as \r\n, including the
    // empty line in the middle. The copy is needed because replace() changes the string it is
    // called on.
    EXPECT_EQ(mail.text, QString(body).replace(u'\n', QStringLiteral("\r\n")));
    EXPECT_FALSE(raw.contains(PASSWORD.toUtf8()));
    // Nothing but 7-bit text travels.
    EXPECT_TRUE(std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
}

TEST(EmailMessage, HeadersAreEncodedAndCannotBeInjected) {
    EmailConfig c = loopback_config();
    // Too long for one header line, with accents throughout and an emoji at the end that takes two
    // UTF-16 units and four UTF-8 bytes. Folding must not cut such a character in half, or the
    // subject would not come back equal.
    const QString long_subject = QStringLiteral(
        "Đối chiếu công nợ đến ngày 2025-12-31 - Công ty TNHH Thương mại "
        "Dịch vụ Hoa Mai chi nhánh Thành phố Hồ Chí Minh 😀");
    const QByteArray raw = build_message(c, TO, long_subject, QStringLiteral("x"));
    // Takes the header block up to the first empty line. Splitting at \n leaves the \r on the
    // lines before the last, and it counts towards the 90.
    for (const QByteArray& line : raw.left(raw.indexOf("\r\n\r\n")).split('\n'))
        EXPECT_LE(line.size(), 90) << line.constData();
    EXPECT_EQ(smtp_test::parse_mail(raw).headers.at("subject"), long_subject);

    // Line breaks in a subject or a sender name stay inside their header.
    c.from_name = QStringLiteral("Hoa Mai\r\nBcc: ai@do.vn");
    // The breaks are neither removed nor refused: they travel encoded and come back as part of the
    // subject, while no separate Bcc header appears.
    const smtp_test::Mail mail = built(c, QStringLiteral("Chào\r\nBcc: ai@do.vn"));
    EXPECT_EQ(mail.headers.count("bcc"), 0u);
    EXPECT_EQ(mail.headers.at("subject"), QStringLiteral("Chào\r\nBcc: ai@do.vn"));

    // An address cannot be encoded away like a subject, so one with a line break, an angle bracket
    // or a blank is refused, and a null one as well.
    for (const QString& bad : {QStringLiteral("a@b.vn\r\nBcc: c@d.vn"), QStringLiteral("a@b.vn> <c@d.vn"),
                               QStringLiteral("a b@c.vn"), QString()})
        EXPECT_EQ(
            outcome([&] { build_message(loopback_config(), bad, QStringLiteral("s"), QStringLiteral("b")); }).first,
            Kind::Email)
            << bad.toStdString();
}

// An unset and an empty name both leave the blank before the angle bracket. A comma separates
// addresses in this header, so a name that contains one has to be quoted. The accented name is
// compared after decoding.
TEST(EmailMessage, FromCarriesTheDisplayName) {
    const std::pair<std::optional<QString>, QString> cases[] = {
        {std::nullopt, QStringLiteral(" <") + USER + u'>'},
        {QString(), QStringLiteral(" <") + USER + u'>'},
        {QStringLiteral("PALVERO"), QStringLiteral("PALVERO <") + USER + u'>'},
        {QStringLiteral("Hoa Mai, Ltd."), QStringLiteral("\"Hoa Mai, Ltd.\" <") + USER + u'>'},
        {QStringLiteral("Công ty Hoa Mai"), QStringLiteral("Công ty Hoa Mai <") + USER + u'>'},
    };
    for (const auto& [name, from] : cases) {
        EmailConfig c = loopback_config();
        c.from_name = name;
        EXPECT_EQ(built(c, QStringLiteral("s")).headers.at("from"), from) << from.toStdString();
    }
}

TEST_F(EmailTest, AttachmentsFollowTheTextByBaseName) {
    // The length is given because the content holds a zero byte, at which a plain literal would
    // end: 4 + 1 + 2 + 1 + 2 = 10 bytes. The line breaks and the lone dot must not be treated as
    // text.
    const QString report = file(QStringLiteral("bao-cao.pdf"), QByteArray("%PDF\0\r\n.\r\n", 10));
    // The name combines accents, blanks and quotes, which have to survive in the file name
    // parameter. The content is not valid UTF-8 and long enough to need many encoded lines.
    const QString photo = file(QStringLiteral("ảnh màn hình \"1\".png"), QByteArray(3000, '\xff'));
    const QByteArray raw =
        build_message(loopback_config(), TO, QStringLiteral("s"), QStringLiteral("Nội dung"), {report, photo});
    const smtp_test::Mail mail = smtp_test::parse_mail(raw);
    EXPECT_TRUE(mail.content_type.startsWith(QStringLiteral("multipart/mixed")));
    EXPECT_EQ(mail.text, QStringLiteral("Nội dung"));
    ASSERT_EQ(mail.attachments.size(), 2);
    EXPECT_EQ(mail.attachments[0].disposition, QStringLiteral("attachment; filename=\"bao-cao.pdf\""));
    EXPECT_EQ(mail.attachments[0].bytes, QByteArray("%PDF\0\r\n.\r\n", 10));
    EXPECT_EQ(mail.attachments[1].file_name, QStringLiteral("ảnh màn hình \"1\".png"));
    EXPECT_EQ(mail.attachments[1].bytes, QByteArray(3000, '\xff'));
    EXPECT_FALSE(raw.contains(dir.path().toUtf8())) << "folders of the path stay out of the message";
    EXPECT_FALSE(raw.contains("files/"));

    // One unreadable file fails the whole build, even after a good one, and the error names it;
    // the message is not made with the attachments that remain.
    const auto missing = outcome([&] {
        build_message(loopback_config(), TO, QStringLiteral("s"), QStringLiteral("b"),
                      {report, dir.filePath(QStringLiteral("khong-co.png"))});
    });
    EXPECT_EQ(missing.first, Kind::Email);
    EXPECT_TRUE(missing.second.contains(QStringLiteral("khong-co.png")));
}

// ---------------------------------------------------------------- delivery

TEST_F(EmailTest, DeliversHeadersBodyAndAttachments) {
    // TLS switched off for a loopback server: no STARTTLS even where offered.
    smtp_test::Options options;
    options.offer_starttls = true;
    smtp_test::Server server(options);
    use_server(server);
    const QString subject = QStringLiteral("Mã đặt lại mật khẩu - PALVERO");
    // In SMTP a line with a single dot ends the message and a leading dot is doubled on the way.
    // Both lines have to arrive as written, or the mail would be cut short or gain a dot.
    const QString body = QStringLiteral("Xin chào,\n.\n..dòng bắt đầu bằng dấu chấm\nTiếng Việt: ăâđêôơư");
    // Seven bytes with a zero and one above 0x7f, so the length is explicit again.
    const QString attachment = file(QStringLiteral("so-cai.xlsx"), QByteArray("PK\x03\x04\0\x01\xfe", 7));

    send_email(TO, subject, body, {attachment});

    // Waits until the connection has ended before reading the record; otherwise the QUIT checked
    // below might not be in it yet.
    ASSERT_TRUE(server.wait_closed(1));
    const auto sessions = server.sessions();
    ASSERT_EQ(sessions.size(), 1u);
    const smtp_test::Session& s = sessions[0];
    EXPECT_FALSE(s.starttls);
    EXPECT_EQ(s.auth_user, USER.toStdString());
    EXPECT_EQ(s.auth_password, PASSWORD.toStdString());
    // The envelope carries the bare account address in angle brackets. The display name belongs to
    // the From header alone.
    EXPECT_EQ(s.mail_from, "<" + USER.toStdString() + ">");
    EXPECT_EQ(s.rcpt_to, std::vector<std::string>{"<" + TO.toStdString() + ">"});
    EXPECT_TRUE(s.quit);

    const smtp_test::Mail mail = smtp_test::parse_mail(s.data);
    EXPECT_EQ(mail.headers.at("subject"), subject);
    EXPECT_EQ(mail.headers.at("from"), QStringLiteral("Công ty Hoa Mai <") + USER + u'>');
    EXPECT_EQ(mail.headers.at("to"), TO);
    EXPECT_EQ(mail.text, QString(body).replace(u'\n', QStringLiteral("\r\n")));
    ASSERT_EQ(mail.attachments.size(), 1);
    EXPECT_EQ(mail.attachments[0].file_name, QStringLiteral("so-cai.xlsx"));
    EXPECT_EQ(mail.attachments[0].bytes, QByteArray("PK\x03\x04\0\x01\xfe", 7));
    EXPECT_FALSE(s.data.contains(PASSWORD.toUtf8()));
}

TEST_F(EmailTest, CredentialsArriveWithEitherLoginMechanism) {
    // Offers one mechanism at a time, so the client cannot fall back to the other. The accents,
    // blank and colon in the credentials show that they are sent as UTF-8 and are not cut at a
    // separator.
    for (const char* mechanism : {"PLAIN", "LOGIN"}) {
        smtp_test::Options options;
        options.auth_mechanisms = mechanism;
        smtp_test::Server server(options);
        use_server(server, {{"smtp_user", "Người.Dùng@hoamai.vn"}, {"smtp_app_password", "mật khẩu: ú òa"}});
        send_reset_code(TO, QStringLiteral("042917"));
        ASSERT_TRUE(server.wait_closed(1));
        const auto s = server.sessions().at(0);
        EXPECT_EQ(s.auth_mechanism, mechanism);
        EXPECT_EQ(QString::fromStdString(s.auth_user), QStringLiteral("Người.Dùng@hoamai.vn"));
        EXPECT_EQ(QString::fromStdString(s.auth_password), QStringLiteral("mật khẩu: ú òa"));
        EXPECT_FALSE(s.data.isEmpty());
    }
}

TEST_F(EmailTest, ServerAndConnectionFailuresAreSmtpErrors) {
    struct Case {
        const char* name;
        smtp_test::Options options;
        bool dead;
        long response;
    };
    smtp_test::Options refuse_login;
    refuse_login.accept_login = false;
    smtp_test::Options refuse_recipient;
    refuse_recipient.refuse_recipient = true;
    // The expected response is the server's reply code, such as 535 for a refused login, or 0
    // where no reply was received at all.
    const Case cases[] = {
        {"login refused", refuse_login, false, 535},
        {"recipient refused", refuse_recipient, false, 550},
        {"nothing listening", {}, true, 0},
    };
    for (const Case& c : cases) {
        smtp_test::Server server(c.options);
        QJsonObject port;
        // The server of this round still runs, but the file points to a closed port, so its
        // session list has to stay empty.
        if (c.dead) port["smtp_port"] = smtp_test::Server::closed_port();
        use_server(server, port);
        // Caught by hand because outcome() drops the response code. An exception of another type
        // is not caught here and fails the test.
        try {
            send_reset_code(TO, QStringLiteral("123456"));
            ADD_FAILURE() << c.name << ": sent";
        } catch (const SmtpError& e) {
            EXPECT_FALSE(e.message().isEmpty()) << c.name;
            EXPECT_FALSE(e.message().contains(PASSWORD)) << c.name;
            EXPECT_EQ(e.response_code(), c.response) << c.name << " " << e.message().toStdString();
        }
        if (c.dead) {
            EXPECT_TRUE(server.sessions().empty());
            continue;
        }
        ASSERT_TRUE(server.wait_closed(1)) << c.name << ": the connection is closed";
        const auto s = server.sessions().at(0);
        // Both refusals happen before the DATA step, so no part of the message may have reached
        // the server.
        EXPECT_TRUE(s.data.isEmpty()) << c.name;
    }
}

TEST_F(EmailTest, NoLoginWithoutTlsExceptOnLoopback) {
    // TLS asked for (or left to its default) and the server offers no
    // STARTTLS, or refuses it: the send fails before any AUTH.
    smtp_test::Options refusing;
    refusing.offer_starttls = true;
    for (const smtp_test::Options& options : {smtp_test::Options{}, refusing}) {
        // JSON null stands for a setting left to its default. With the two servers this makes four
        // rounds, and each has to fail.
        for (const QJsonValue& tls : {QJsonValue(true), QJsonValue(QJsonValue::Null)}) {
            smtp_test::Server server(options);
            use_server(server, {{"use_tls", tls}});
            EXPECT_EQ(outcome([] { send_reset_code(TO, QStringLiteral("123456")); }).first, Kind::Smtp);
            ASSERT_TRUE(server.wait_closed(1));
            const auto s = server.sessions().at(0);
            // The client asks for STARTTLS where it is offered and does not try it where it is
            // not.
            EXPECT_EQ(s.starttls, options.offer_starttls);
            EXPECT_TRUE(s.auth_mechanism.empty());
            // rfind with position 0 can match just at the start, so the result is 0 exactly when
            // the command begins with AUTH. This checks the raw commands besides the parsed
            // mechanism.
            for (const auto& command : s.commands) EXPECT_NE(command.rfind("AUTH", 0), 0u) << command;
        }
    }

    // A host that is not a loopback name gets the same treatment even with
    // TLS switched off. 0.0.0.0 reaches this machine on Linux.
    smtp_test::Server server;
    use_server(server, {{"smtp_host", "0.0.0.0"}, {"use_tls", false}});
    EXPECT_EQ(outcome([] { send_reset_code(TO, QStringLiteral("123456")); }).first, Kind::Smtp);
    // The result is not checked: where the address does not lead here no session ever closes, and
    // the one-second limit keeps the test from waiting long before it skips.
    server.wait_closed(1, std::chrono::seconds(1));
    const auto sessions = server.sessions();
    if (sessions.empty()) GTEST_SKIP() << "0.0.0.0 does not reach this machine here";
    EXPECT_TRUE(sessions[0].auth_mechanism.empty());
    // Shows that the client did talk to the server, without which a missing AUTH would mean
    // nothing.
    EXPECT_FALSE(sessions[0].commands.empty());
}

TEST_F(EmailTest, NothingIsSentWhenTheMessageCannotBeMade) {
    smtp_test::Server server;
    // The first three cases blank one required setting each, and the error has to name that key.
    // The last keeps the account complete and fails on an attachment that does not exist.
    const std::pair<QJsonObject, QStringList> cases[] = {
        {{{"smtp_host", QJsonValue::Null}}, {}},
        {{{"smtp_port", QJsonValue::Null}}, {}},
        {{{"smtp_user", QJsonValue::Null}}, {}},
        {{}, {dir.filePath(QStringLiteral("khong-co.pdf"))}},
    };
    for (const auto& [changes, attachments] : cases) {
        use_server(server, changes);
        const auto [kind, text] =
            outcome([&] { send_email(TO, QStringLiteral("s"), QStringLiteral("b"), attachments); });
        EXPECT_EQ(kind, Kind::Email) << text.toStdString();
        if (!changes.isEmpty()) {
            EXPECT_TRUE(text.contains(changes.begin().key())) << text.toStdString();
        }
    }
    // There is no event to wait for when nothing should happen, so a stray connection gets a
    // moment to show up before the list is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(server.sessions().empty());
}

TEST_F(EmailTest, SilentServerFailsAfterTheTimeout) {
    smtp_test::Options options;
    options.silent = true;
    smtp_test::Server server(options);
    use_server(server);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(outcome([] { send_reset_code(TO, QStringLiteral("123456")); }).first, Kind::Smtp);
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound rules out a failure that came at once for another reason; the upper one
    // leaves five seconds for a busy machine.
    EXPECT_GE(waited, std::chrono::seconds(NETWORK_TIMEOUT_SECONDS - 1));
    EXPECT_LE(waited, std::chrono::seconds(NETWORK_TIMEOUT_SECONDS + 5));
    EXPECT_TRUE(server.wait_closed(1));
}

TEST_F(EmailTest, AWholeMailEndsAtItsDeadlineHoweverTheServerSpacesItsReplies) {
    // Each reply just within the step's wait once made one mail last as long
    // as its steps together.
    smtp_test::Options options;
    options.slow_replies = std::chrono::milliseconds(1500);
    smtp_test::Server slow(options);
    use_server(slow);
    // No cancel flag, and three seconds for the whole mail. Greeting, EHLO, MAIL, RCPT and DATA
    // alone would take 5 x 1.5 = 7.5 seconds, so the 5.5 second bound below tells a limit on the
    // whole mail from one on each step.
    const SendControl control{nullptr, 3};
    auto start = std::chrono::steady_clock::now();
    const auto [kind, text] =
        outcome([&] { send_email(TO, QStringLiteral("s"), QStringLiteral("b"), {}, control); });
    EXPECT_EQ(kind, Kind::Smtp);
    EXPECT_EQ(text, "Máy chủ thư không xong việc gửi thư trong 3 giây; thư chưa được gửi, hãy thử lại sau.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5500));
    EXPECT_TRUE(slow.sessions().at(0).data.isEmpty());

    // Once the server has taken the message, a slow goodbye ends at the
    // deadline too, and the mail counts as sent.
    options.slow_replies = std::chrono::seconds(20);
    // Only the reply to QUIT is held back now, so the message itself is accepted quickly. With 20
    // seconds of delay against a limit of 2, the 4.5 second bound shows that the goodbye is not
    // waited out.
    options.slow_verbs = {"QUIT"};
    smtp_test::Server slow_quit(options);
    use_server(slow_quit);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(outcome([&] { send_email(TO, QStringLiteral("s"), QStringLiteral("b"), {}, {nullptr, 2}); }).first,
              Kind::None);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
    EXPECT_FALSE(slow_quit.sessions().at(0).data.isEmpty());
}

TEST_F(EmailTest, ASendIsCancelledWhileItIsUnderWay) {
    smtp_test::Options options;
    options.slow_replies = std::chrono::seconds(5);
    smtp_test::Server slow(options);
    use_server(slow);
    // Set by the second thread while the send reads it through the pointer in its control, hence
    // atomic. It has to outlive both, which the join below ensures for the thread.
    std::atomic<bool> cancel{false};
    // The flag goes up after 300 ms, while the server holds each reply for 5 seconds. Ending
    // within 2.5 seconds therefore means that the send noticed it in the middle of a wait and not
    // after the next reply.
    std::thread stop([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const auto [kind, text] = outcome([&] { send_email(TO, QStringLiteral("s"), QStringLiteral("b"), {}, {&cancel}); });
    // Joined before the checks, because destroying a thread that is still joinable ends the
    // program. outcome() catches the error of the send, so this line is reached.
    stop.join();
    // A cancelled send is not a failure of the server, so it must not be reported as an SmtpError.
    EXPECT_EQ(kind, Kind::Email);
    EXPECT_EQ(text, "Đã hủy gửi thư.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_TRUE(slow.sessions().at(0).data.isEmpty());
}

TEST_F(EmailTest, SendsFromSeveralThreadsAtOnce) {
    smtp_test::Server server;
    use_server(server);
    std::vector<std::thread> threads;
    // Sized before the threads start and written at separate indexes, so no lock is needed. The
    // preset Other keeps an element that was never written from passing as success.
    std::vector<Kind> results(4, Kind::Other);
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&results, i] {
            results[size_t(i)] = outcome([i] { send_reset_code(TO, QString::number(100000 + i)); }).first;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(results, std::vector<Kind>(4, Kind::None));
    ASSERT_TRUE(server.wait_closed(4));
    // Connections arrive in no fixed order, so the codes are collected and sorted. From "... là:
    // 100002" and the lines after it, section() keeps what follows the separator and left(6) the
    // code; four different codes show that no mail was lost or mixed up with another.
    QStringList codes;
    for (const auto& s : server.sessions())
        codes << smtp_test::parse_mail(s.data).text.section(QStringLiteral("là: "), 1).left(6);
    codes.sort();
    EXPECT_EQ(codes, (QStringList{"100000", "100001", "100002", "100003"}));
}

// ---------------------------------------------------------------- the program's mails

TEST_F(EmailTest, ResetCodeAndFeedbackArriveAsWritten) {
    smtp_test::Server server;
    use_server(server);
    // The leading zeros have to survive, which is why the code is text and not a number. The two
    // sends run one after the other, so the first session is this mail and the second the
    // feedback.
    send_reset_code(TO, QStringLiteral("007391"));
    const QString shot = file(QStringLiteral("chup-man-hinh.png"), "\x89PNG");
    FeedbackInfo info;
    info.feedback_type = QStringLiteral("Báo lỗi");
    info.content = QStringLiteral("Không in được phiếu thu.");
    info.username = QStringLiteral("ketoan1");
    info.company_name = QStringLiteral("Công ty Hoa Mai");
    info.app_version = app_branding::APP_VERSION;
    send_feedback(app_branding::FEEDBACK_EMAIL, info, {shot});
    ASSERT_TRUE(server.wait_closed(2));

    const auto sessions = server.sessions();
    const smtp_test::Mail reset = smtp_test::parse_mail(sessions[0].data);
    EXPECT_EQ(reset.headers.at("subject"), QStringLiteral("Mã đặt lại mật khẩu - PALVERO"));
    EXPECT_EQ(reset.text, QStringLiteral("Mã xác nhận đặt lại mật khẩu của bạn là: 007391\r\n\r\n"
                                         "Mã có hiệu lực trong 15 phút. Nếu bạn không yêu cầu đặt lại mật khẩu, "
                                         "vui lòng bỏ qua email này."));
    EXPECT_TRUE(reset.attachments.isEmpty());

    const smtp_test::Mail feedback = smtp_test::parse_mail(sessions[1].data);
    EXPECT_EQ(feedback.headers.at("to"), app_branding::FEEDBACK_EMAIL);
    EXPECT_EQ(feedback.headers.at("subject"), QStringLiteral("[Báo lỗi] PALVERO - Công ty Hoa Mai"));
    // The names of the attachments are also listed at the end of the text, again without their
    // folders.
    EXPECT_TRUE(feedback.text.endsWith(QStringLiteral("\r\n\r\nFile đính kèm: chup-man-hinh.png")));
    ASSERT_EQ(feedback.attachments.size(), 1);
    EXPECT_EQ(feedback.attachments[0].bytes, QByteArray("\x89PNG"));
}

TEST(EmailTexts, Feedback) {
    FeedbackInfo full;
    full.feedback_type = QStringLiteral("Góp ý tính năng mới");
    full.content = QStringLiteral("Thêm báo cáo\nthuế GTGT");
    full.contact = QStringLiteral("0901 234 567");
    full.username = QStringLiteral("ketoan1");
    full.company_name = QStringLiteral("Hoa Mai");
    full.app_version = QStringLiteral("1.2.19");
    // Only the text is made here, so the paths serve just for their base names, which are joined
    // in the order given.
    MailText m = feedback_mail(full, {QStringLiteral("/tmp/a/man-hinh.png"), QStringLiteral("/var/b/nhat-ky.txt")});
    EXPECT_EQ(m.subject, QStringLiteral("[Góp ý tính năng mới] PALVERO - Hoa Mai"));
    EXPECT_EQ(m.body, QStringLiteral("Loại phản hồi: Góp ý tính năng mới\nTài khoản: ketoan1\nĐơn vị: Hoa Mai\n"
                                     "Phiên bản phần mềm: 1.2.19\nLiên hệ để phản hồi lại: 0901 234 567\n\n"
                                     "--- Nội dung ---\nThêm báo cáo\nthuế GTGT\n\n"
                                     "File đính kèm: man-hinh.png, nhat-ky.txt"));

    // With no type the subject falls back to "Góp ý", while the line in the body stays blank. The
    // attachment line is left out altogether when there are no files.
    FeedbackInfo sparse;  // nothing given
    m = feedback_mail(sparse);
    EXPECT_EQ(m.subject, QStringLiteral("[Góp ý] PALVERO - "));
    EXPECT_EQ(m.body, QStringLiteral("Loại phản hồi: \nTài khoản: \nĐơn vị: \nPhiên bản phần mềm: \n"
                                     "Liên hệ để phản hồi lại: (không cung cấp)\n\n--- Nội dung ---\n"));

    // A type that was set to an empty text counts as given, so the subject shows [] and not the
    // default. An empty company gives way to the user name, and an empty contact is treated like a
    // missing one.
    sparse.feedback_type = QString();
    sparse.company_name = QString();
    sparse.username = QStringLiteral("ketoan2");
    sparse.contact = QString();
    m = feedback_mail(sparse, {});
    EXPECT_EQ(m.subject, QStringLiteral("[] PALVERO - ketoan2"));
    EXPECT_TRUE(m.body.contains(QStringLiteral("Liên hệ để phản hồi lại: (không cung cấp)\n")));
    EXPECT_FALSE(m.body.contains(QStringLiteral("File đính kèm")));
}

TEST(EmailTexts, DebtConfirmation) {
    DebtConfirmationInfo info;
    info.company_name = QStringLiteral("Công ty Hoa Mai");
    info.partner_name = QStringLiteral("Cửa hàng Minh Anh");
    info.from_date = QStringLiteral("2025-01-01");
    info.to_date = QStringLiteral("2025-03-31");
    // The amounts fix the rounding: halves go to the even neighbour, so 2.5 becomes 2, 3.5 becomes
    // 4 and 1234567.5 becomes 1,234,568. The negative -1234.6 rounds to -1,235 and keeps its sign
    // ahead of the grouped digits.
    info.opening = 1234567.5;
    info.debit_period = 2.5;
    info.credit_period = -1234.6;
    info.closing = 3.5;
    info.debt_label = QStringLiteral("Số tiền còn phải thu");
    MailText m = debt_confirmation_mail(info);
    EXPECT_EQ(m.subject, QStringLiteral("Đối chiếu công nợ đến ngày 31/03/2025 - Công ty Hoa Mai"));
    EXPECT_EQ(m.body,
              QStringLiteral(
                  "Kính gửi: Cửa hàng Minh Anh\n\n"
                  "Công ty Hoa Mai xin gửi bảng đối chiếu công nợ trong kỳ từ 01/01/2025 đến 31/03/2025 như sau:\n\n"
                  "Dư nợ đầu kỳ: 1,234,568 đ\nPhát sinh tăng trong kỳ: 2 đ\nPhát sinh giảm trong kỳ: -1,235 đ\n"
                  "Số tiền còn phải thu: 4 đ\n\n"
                  "Đề nghị Quý khách/đối tác kiểm tra và phản hồi lại nếu có sai lệch so với số liệu trên. "
                  "Nếu không có phản hồi trong vòng 7 ngày, số liệu trên được xem như đã được xác nhận.\n\n"
                  "Trân trọng cảm ơn."));

    // Unset dates leave a blank in the subject, unset amounts print as 0, and the closing line
    // gets its default label. The opening 1234567.4 rounds down, the counterpart to the .5 above.
    DebtConfirmationInfo empty;
    empty.company_name = QStringLiteral("Hoa Mai");
    empty.opening = 1234567.4;
    m = debt_confirmation_mail(empty);
    EXPECT_EQ(m.subject, QStringLiteral("Đối chiếu công nợ đến ngày  - Hoa Mai"));
    EXPECT_TRUE(m.body.contains(QStringLiteral("Dư nợ đầu kỳ: 1,234,567 đ\nPhát sinh tăng trong kỳ: 0 đ\n")));
    EXPECT_TRUE(m.body.contains(QStringLiteral("\nSố dư cuối kỳ: 0 đ\n")));

    // Not a number: refused before anything is sent.
    empty.closing = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(outcome([&] { debt_confirmation_mail(empty); }).first, Kind::Email);
}

}  // namespace
