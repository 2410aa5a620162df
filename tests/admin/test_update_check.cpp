// The version check, the usage ping and their settings, against a version
// file served on 127.0.0.1.
#include "admin/update_check.h"
#include "core/app_branding.h"
#include "core/app_clock.h"
#include "support.h"
#include "tax_lookup_test_server.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

using namespace update_check;
namespace srv = tax_lookup_test;

// Brackets are put round the text because QJsonDocument::fromJson reads only an array or object at
// the top level, while the tests also need bare values such as null or 15. Text that doesn't parse
// gives an empty array, whose at(0) is an undefined value and not a crash.
QJsonValue parse(const QByteArray& text) { return QJsonDocument::fromJson("[" + text + "]").array().at(0); }

TEST(UpdateCheck, CompareVersions) {
    struct Case {
        const char* a;
        const char* b;
        qint64 expected;
    };
    // The result is the difference of the first groups that differ, so 1.5 against 1.2 gives 3.
    // Missing or empty groups count as 0, which makes 1.2 equal 1.2.0 and 1..2 equal 1.0.2. A
    // group with a letter counts as 0 too: 2a against 2 gives 0 - 2 = -2.
    for (const Case& c : std::vector<Case>{{"1.2", "1.2.0", 0},
                                           {"1.10", "1.9", 1},
                                           {"1.2", "1.2.1", -1},
                                           {"2.0", "1.99.99", 1},
                                           {"1.5", "1.2", 3},
                                           {"1.2a", "1.2", -2},
                                           {"", "0.0", 0},
                                           {"1..2", "1.0.2", 0},
                                           {"1.007", "1.7", 0},
                                           // Groups past 64 bits compare by value.
                                           {"1.100000000000000000000", "1.99999999999999999999", 1},
                                           {"1.99999999999999999999", "1.100000000000000000000", -1}}) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const qint64 got = compare_versions(c.a, c.b);
        // Rows expecting 0 or a size above 1 pin the exact number. For 1 and -1 only whether the
        // result is positive is compared, so the rows with huge groups don't demand an exact
        // difference.
        if (c.expected == 0 || std::abs(c.expected) > 1)
            EXPECT_EQ(got, c.expected);
        else
            EXPECT_EQ(got > 0, c.expected > 0) << got;
    }
}

TEST(UpdateCheck, ParseLatestAndTheDownloadLink) {
    // A version needs two to four groups of ASCII digits: one group, five groups, a leading v, an
    // Arabic digit and a trailing newline are all refused. A missing version key gets this general
    // message, whereas a key holding something other than text gets the longer one tested below.
    for (const char* bad : {R"({"version":"1"})", R"({"version":"1.2.3.4.5"})", R"({"version":"v1.2"})",
                            R"({"ngay":"1/1/2026"})", R"(["1.2"])", R"({"version":"1.٢"})", R"({"version":"1.2\n"})"}) {
        SCOPED_TRACE(bad);
        try {
            parse_latest(parse(bad));
            // Reached only when parse_latest returned without throwing; it records the failure and
            // lets the remaining rows run.
            ADD_FAILURE() << "accepted";
        } catch (const UpdateCheckError& e) {
            EXPECT_EQ(e.message(), "Dữ liệu phiên bản không hợp lệ.");
        }
    }
    // Four groups is the longest version accepted. The 600-character note must come back cut to
    // 500, and the unknown last key must be ignored without an error.
    const VersionInfo full =
        parse_latest(parse(R"({"version":"1.2.3.4","ngay":"01/12/2026","ghi_chu":")" + QByteArray(600, 'x') +
                           R"(","tai_ve":"https://www.palvero.vn/tai/1.2.3.4","khac":1})"));
    EXPECT_EQ(full.version, "1.2.3.4");
    EXPECT_EQ(full.date, "01/12/2026");
    EXPECT_EQ(full.notes, QString(500, 'x'));
    EXPECT_EQ(full.link, "https://www.palvero.vn/tai/1.2.3.4");
    // A version is text: the number 1.10 is 1.1, and a release 1.10 would
    // never be offered over 1.2.20.
    for (const char* not_text : {R"({"version":1.10})", R"({"version":1.5})", R"({"version":6.666666666666667e24})",
                                 R"({"version":null})", R"({"version":true})", R"({"version":["1.10"]})"})
        EXPECT_EQ(testing_support::refusal_message([&] { parse_latest(parse(not_text)); }),
                  "Dữ liệu phiên bản không hợp lệ: mục \"version\" phải là chuỗi ký tự (như \"1.10\"), không phải số "
                  "hay giá trị khác.")
            << not_text;
    // Only the version is required. Without the other keys the date is empty and the link becomes
    // the fallback address.
    const VersionInfo bare = parse_latest(parse(R"({"version":"1.10"})"));
    EXPECT_EQ(bare.version, "1.10");
    // Groups compare as numbers, so 10 beats 2 in the second group and the third group of 1.2.20
    // no longer matters.
    EXPECT_GT(compare_versions(bare.version, "1.2.20"), 0);
    EXPECT_EQ(bare.date, "");
    EXPECT_EQ(bare.link, "https://palvero.vn/");

    const QString fallback = download_fallback();
    EXPECT_EQ(fallback, "https://palvero.vn/");
    struct Link {
        QByteArray json;
        bool accepted;
    };
    // A link passes only with lower-case https, exactly the site's host with or without www, no
    // port, and a slash after the host. A host that merely begins with the site's name fails,
    // which a plain prefix test without that slash would let through.
    for (const Link& l : std::vector<Link>{{R"("https://palvero.vn/")", true},
                                           {R"("https://www.palvero.vn/ban-moi?x=1")", true},
                                           {"null", false},
                                           {"15", false},
                                           {R"("http://palvero.vn/")", false},
                                           {R"("HTTPS://palvero.vn/")", false},
                                           {R"("https://evil.vn/")", false},
                                           {R"("https://palvero.vn.evil.vn/")", false},
                                           {R"("https://palvero.vn:8443/")", false},
                                           {R"("https://palvero.vn")", false}}) {
        SCOPED_TRACE(l.json.toStdString());
        const QJsonValue v = parse(l.json);
        // An accepted link comes back unchanged, query string included; anything else, even a
        // value that isn't text, turns into the fallback and raises no error.
        EXPECT_EQ(safe_download_link(v), l.accepted ? v.toString() : fallback);
    }
}

class UpdateCheckSettings : public testing_support::DbTest {};

TEST_F(UpdateCheckSettings, SwitchInstallIdPingDayAndAnnouncedVersion) {
    EXPECT_TRUE(is_enabled(conn));
    // Only the stored text 0 switches the check off. Empty or unknown text leaves it on, as does
    // having no setting yet.
    for (const auto& [stored, on] :
         std::vector<std::pair<QString, bool>>{{"0", false}, {"1", true}, {"", true}, {"tắt", true}}) {
        db::set_setting(conn, KEY_ENABLED, stored);
        EXPECT_EQ(is_enabled(conn), on) << stored.toStdString();
    }
    set_enabled(conn, false);
    EXPECT_EQ(db::get_setting(conn, KEY_ENABLED), "0");

    // The first call makes an id of 32 lower-case hex digits and stores it; later calls must
    // return that same one, so an installation keeps its identity.
    const QString id = get_install_id(conn);
    EXPECT_TRUE(QRegularExpression("^[a-f0-9]{32}$").match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(db::get_setting(conn, KEY_INSTALL_ID), id);
    EXPECT_EQ(get_install_id(conn), id);
    // A stored id of the wrong shape (upper case, too short, or 33 characters) is replaced, and
    // the replacement is saved, not just returned.
    for (const QString& bad : {id.toUpper(), QString("0123-4567"), id + "0"}) {
        db::set_setting(conn, KEY_INSTALL_ID, bad);
        const QString made = get_install_id(conn);
        EXPECT_NE(made, bad);
        EXPECT_EQ(db::get_setting(conn, KEY_INSTALL_ID), made);
    }

    // A ping is due whenever the stored day differs from today, not only when it is earlier. If a
    // clock once ran ahead and stored a future date, a plain "earlier than" test would hold back
    // pings until that date passed.
    const QDate today(2026, 12, 18);
    EXPECT_TRUE(ping_due(conn, today));
    mark_pinged(conn, today);
    EXPECT_EQ(db::get_setting(conn, KEY_LAST_PING), "2026-12-18");
    EXPECT_FALSE(ping_due(conn, today));
    EXPECT_TRUE(ping_due(conn, today.addDays(1)));
    EXPECT_TRUE(ping_due(conn, today.addDays(-1)));  // a later date stored

    // Announced versions are matched as text: 1.3 isn't taken for 1.3.0, although compare_versions
    // treats such a pair as equal.
    EXPECT_FALSE(already_notified(conn, "1.3.0"));
    mark_notified(conn, "1.3.0");
    EXPECT_TRUE(already_notified(conn, "1.3.0"));
    EXPECT_FALSE(already_notified(conn, "1.3"));

    EXPECT_EQ(site(conn), app_branding::WEBSITE);
    // A stored site with plain http, with a path, or that is no address at all gives way to the
    // built-in website.
    for (const QString& bad : {QString("http://palvero.vn"), QString("https://palvero.vn/x"), QString("không")}) {
        db::set_setting(conn, KEY_SITE, bad);
        EXPECT_EQ(site(conn), app_branding::WEBSITE) << bad.toStdString();
    }
    // The trailing slash is dropped on reading, so that the two address builders can append their
    // own slash and file name without doubling it.
    db::set_setting(conn, KEY_SITE, "https://cap-nhat.vi-du.vn/");
    EXPECT_EQ(site(conn), "https://cap-nhat.vi-du.vn");
    EXPECT_EQ(update_url(site(conn)), "https://cap-nhat.vi-du.vn/palvero-version.json");
    EXPECT_EQ(ping_url(site(conn)), "https://cap-nhat.vi-du.vn/ping_api.php");
}

// The network calls need an application object and its event loop.
class UpdateCheckNetwork : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tax_lookup_test::ensure_application(); }
    // This address goes straight to the calls as an argument and not through the stored setting,
    // which turns plain http down in the test above.
    QString site() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.port()); }
    // GoogleTest builds a new fixture object for each test, so the list of received requests
    // starts empty and can be counted from zero.
    srv::Server server;
};

TEST_F(UpdateCheckNetwork, VersionFileAndItsHeaders) {
    server.answer("/palvero-version.json", srv::json(R"({"version":"9.0","ngay":"18/12/2026","ghi_chu":"Mới"})"));
    const VersionInfo info = check_latest(site(), "1.2.19");
    EXPECT_EQ(info.version, "9.0");
    EXPECT_EQ(info.current, "1.2.19");
    EXPECT_TRUE(info.has_update);
    // The fallback here follows the site that was asked, not the fixed address from
    // download_fallback.
    EXPECT_EQ(info.link, site() + "/");  // no link in the file
    ASSERT_EQ(server.requests.size(), 1u);
    const srv::Request& r = server.requests[0];
    EXPECT_EQ(r.method, "GET");
    // The header carries the application's own version, not the 1.2.19 passed in as the current
    // one.
    EXPECT_EQ(r.headers.value("user-agent"), "PALVERO/" + app_branding::APP_VERSION.toUtf8() + " (Windows)");
    EXPECT_EQ(r.headers.value("accept"), "application/json");
    EXPECT_EQ(r.headers.value("cache-control"), "no-cache");

    server.answer("/palvero-version.json", srv::json(R"({"version":"1.2.19"})"));
    EXPECT_FALSE(check_latest(site(), "1.2.19").has_update);
    // Compared as text, 1.2.9 would sort after 1.2.19 and be offered as an update; by number 9 is
    // below 19.
    server.answer("/palvero-version.json", srv::json(R"({"version":"1.2.9"})"));
    EXPECT_FALSE(check_latest(site(), "1.2.19").has_update);
}

TEST_F(UpdateCheckNetwork, TheFilesTextsAreCleanedAsTheOtherAnswersAre) {
    // A right-to-left override once showed "\u202env.vog.tdg//:sptth" as an
    // address of the tax authority.
    server.answer(
        "/palvero-version.json",
        srv::json(R"({"version":"9.0","ngay":"18/12\u0007/2026\u001b","ghi_chu":"Xem \u202env.vog.tdg//:sptth)"
                  R"(\u0000 ngay\nhôm nay"})"));
    // Control characters and the direction override are removed, while a newline becomes a space
    // so that the words on either side stay apart. In the note the null character goes but the
    // space after it stays.
    const VersionInfo info = check_latest(site(), "1.2.19");
    EXPECT_EQ(info.date, "18/12/2026");
    EXPECT_EQ(info.notes, "Xem nv.vog.tdg//:sptth ngay hôm nay");
}

TEST_F(UpdateCheckNetwork, FailuresCarryTheirMessage) {
    struct Case {
        srv::Reply reply;
        const char* contains;
    };
    // The answer is valid JSON, 14 bytes over the limit once brackets and quotes are counted, so
    // its length is the only reason to refuse it.
    srv::Reply huge = srv::json("[\"" + QByteArray(MAX_ANSWER_BYTES + 10, 'a') + "\"]");
    srv::Reply away;  // a redirect to plain http off this machine
    away.status = 302;
    away.location = "http://example.invalid/palvero-version.json";
    // Each row must fail with its own wording, matched as a part of the message. Nesting is
    // refused beyond 64 levels, and a key written twice is an error, so neither 1.0 nor 9.0 is
    // silently picked.
    for (const Case& c :
         std::vector<Case>{{srv::status(503), "HTTP 503"},
                           {away, "máy chủ chuyển yêu cầu sang địa chỉ khác không được phép"},
                           {srv::html_page(), "không phải JSON"},
                           {srv::json(""), "rỗng"},
                           {srv::json(R"({"version":"x"})"), "Dữ liệu phiên bản không hợp lệ."},
                           {srv::json(R"({"version":1.10})"), "mục \"version\" phải là chuỗi ký tự"},
                           {srv::json(QByteArray(50000, '[') + QByteArray(50000, ']')),
                            "không đọc được chắc chắn (các mảng và đối tượng lồng nhau quá 64 cấp)"},
                           {srv::json(R"({"version":"1.0","version":"9.0"})"), "khóa \"version\" được ghi hai lần"},
                           {huge, "dài quá"}}) {
        SCOPED_TRACE(c.contains);
        server.answer("/palvero-version.json", c.reply);
        try {
            check_latest(site());
            ADD_FAILURE() << "no failure";
        } catch (const UpdateCheckError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.contains))) << e.message().toStdString();
        }
    }
}

TEST_F(UpdateCheckNetwork, BackgroundRunPingsFirstAndAbsorbsFailures) {
    const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
    server.answer("/palvero-version.json", srv::json(R"({"version":"2.0"})"));
    server.answer("/ping_api.php", srv::json(R"({"ok":true})"));

    // The third argument decides whether the ping is sent, and the last is the version taken as
    // installed.
    UpdateCheckResult r = run_background_check(site(), id, true, "1.2.19");
    EXPECT_TRUE(r.ping_sent);
    ASSERT_TRUE(r.info);
    EXPECT_TRUE(r.info->has_update);
    EXPECT_FALSE(r.error);
    ASSERT_EQ(server.requests.size(), 2u);
    // Requests are kept in order of arrival, so finding the ping at index 0 proves that it goes
    // out before the version file is fetched.
    const srv::Request& ping = server.requests[0];
    EXPECT_EQ(ping.method, "POST");
    EXPECT_EQ(ping.path, "/ping_api.php");
    // The body is compared byte for byte, so key order and spacing count too. Its v is the version
    // passed to the call, unlike the one in the user-agent header.
    EXPECT_EQ(ping.body, R"({"id":"0123456789abcdef0123456789abcdef","v":"1.2.19","os":"win32","sp":"palvero"})");
    EXPECT_EQ(ping.headers.value("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(ping.headers.value("accept"), "application/json");
    EXPECT_FALSE(ping.headers.contains("cache-control"));

    // Emptying the list makes index 0 the first request of the next run.
    server.requests.clear();
    r = run_background_check(site(), id, false, "1.2.19");
    EXPECT_FALSE(r.ping_sent);
    ASSERT_EQ(server.requests.size(), 1u);
    EXPECT_EQ(server.requests[0].method, "GET");

    // A ping answered without JSON is not delivered; the check goes on.
    server.answer("/ping_api.php", srv::json(""));
    // The server did answer, yet ping_sent stays false: delivery is judged by the reply's content,
    // not by the connection alone.
    r = run_background_check(site(), id, true, "1.2.19");
    EXPECT_FALSE(r.ping_sent);
    EXPECT_TRUE(r.info);

    // Nothing listening: no throw, the failure kept as text.
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(srv::closed_port());
    // Unlike check_latest, which throws UpdateCheckError, the background run returns normally and
    // leaves info empty and error filled, so a caller must test info before reading it.
    r = run_background_check(closed, id, true, "1.2.19");
    EXPECT_FALSE(r.ping_sent);
    EXPECT_FALSE(r.info);
    ASSERT_TRUE(r.error);
    EXPECT_FALSE(r.error->isEmpty());
}

}  // namespace
