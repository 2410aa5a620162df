/*
 * Tests the tax code lookup from the typed text to the cleaned record. A code is normalised and
 * checked, put into an address template, fetched, and the JSON answer is turned into a TaxCodeInfo
 * or a refusal. Format and answer parsing are tested as plain functions; the network path runs
 * against a local test server that replies by path and records its requests, so tests can also
 * prove that nothing was sent. One test swaps the fetch step for a function and needs no network.
 * Failures are told apart by their message texts.
 */
#include "catalogs/tax_lookup.h"
#include "core/app_branding.h"
#include "support.h"
#include "tax_lookup_test_server.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using namespace tax_lookup;
namespace srv = tax_lookup_test;
using testing_support::refusal_message;

// Refused before any request is made, when the typed text is not a tax code.
const QString FORMAT = QStringLiteral(
    "Mã số thuế gồm 10 số (hoặc 13 số cho đơn vị phụ thuộc, 12 số định danh cá nhân cho cá nhân và hộ kinh doanh). Vui "
    "lòng kiểm tra lại.");
// Stands for every failure to get a JSON answer tested here: no connection, no reply in time, an
// HTTP error, a page that is not JSON, an address that is not allowed.
const QString FETCH =
    QStringLiteral("Không tra cứu được (máy chưa có mạng hoặc dịch vụ tra cứu đang bận). Bạn có thể nhập tay.");
// JSON did arrive, but its shape or the kind of a value is wrong.
const QString INVALID = QStringLiteral("Dịch vụ tra cứu trả về dữ liệu không hợp lệ.");
// The answer is well formed but carries no record, or its code is not the text "00".
const QString NOT_FOUND = QStringLiteral(
    "Không tìm thấy mã số thuế này trong dữ liệu của Tổng cục Thuế. Hãy kiểm tra lại mã số thuế hoặc nhập tay.");

// The text is wrapped in an array because a JSON document may be limited to an array or object at
// its top; this way bare values such as 42 or null can be parsed as well.
QJsonValue parse(const char* text) { return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0); }

// The network classes need an application object and its event loop.
class TaxLookupTest : public ::testing::Test {
protected:
    // Runs once before the first fixture is built, so the application object exists by the time
    // the server member is constructed.
    static void SetUpTestSuite() { tax_lookup_test::ensure_application(); }

    // The default is the library's own limit turned into milliseconds; a test of a silent server
    // passes a shorter one.
    Options options(int timeout_ms = TIMEOUT_SECONDS * 1000) const {
        Options o;
        o.url_template = server.url_template();
        o.timeout_ms = timeout_ms;
        return o;
    }

    // Each test gets its own server, so its list of requests starts empty and can be counted.
    srv::Server server;
};

TEST(TaxCodeFormat, NormalisesBlanksAndChecksTheFormat) {
    // A null normalized text means that only validity is checked. Blanks of any kind tried here
    // go, including tab, line break and the no-break space, so "0101243150 - 001" becomes valid.
    // Normalising does not add a dash: 13 digits stay 13 digits. Digits of another script are not
    // accepted.
    const struct {
        const char* typed;
        const char* normalized;
        bool valid;
    } cases[] = {
        {" 0101243150 ", "0101243150", true},
        {"0101 243\t150\n", "0101243150", true},
        {"0101243150\u00a0", "0101243150", true},
        {"0101243150-001", "0101243150-001", true},
        {"0101243150 - 001", "0101243150-001", true},
        {"0101243150001", "0101243150001", true},
        {"", "", false},
        {"010124315", "010124315", false},
        {"01012431501", "01012431501", false},
        {" 001 080 001 234 ", "001080001234", true},  // a person's or a household business's
        {"0101243150-01", "0101243150-01", false},
        {"0101243150--001", "0101243150--001", false},
        {"0101243150/001", "0101243150/001", false},
        {"010124315A", "010124315A", false},
        {"\u0660\u0661\u0660\u0661\u0662\u0664\u0663\u0661\u0665\u0660", nullptr, false},  // other digits
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        if (c.normalized) {
            EXPECT_EQ(normalize_tax_code(typed), QString::fromUtf8(c.normalized)) << c.typed;
        }
        EXPECT_EQ(is_valid_format(typed), c.valid) << c.typed;
    }
}

TEST(TaxLookupAnswer, ReadsTheRecordAndTheStatus) {
    // The outcome code must be the text "00": the number 0, "01" or none at all count as not
    // found, even with a record beside it. A field that is missing or null reads as empty, but a
    // number, a boolean or a list in place of a text makes the answer invalid. Without a status
    // the company counts as active; "Ngung hoat dong", written without accents, still counts as
    // stopped.
    const struct {
        const char* answer;
        const char* message;  // nullptr: found
        const char* tax_code = "";
        const char* name = "";
        const char* address = "";
        const char* status = "";
        bool active = true;
    } cases[] = {
        {"[1]", "invalid"},
        {R"("text")", "invalid"},
        {"42", "invalid"},
        {"null", "invalid"},
        {R"({"code":"00","data":null})", "not found"},
        {R"({"code":0,"data":{"id":"0101243150"}})", "not found"},
        {R"({"code":"01","data":{"id":"0101243150"}})", "not found"},
        {R"({"data":{"id":"0101243150"}})", "not found"},
        {R"({"code":"00","data":[]})", "not found"},
        {R"({"code":"00","data":{"id":"0101243150","name":"  Công ty A  "}})", nullptr, "0101243150", "Công ty A", "",
         "", true},
        // A value of another kind where a text is written is no answer.
        {R"({"code":"00","data":{"id":101243150,"name":"A"}})", "invalid"},
        {R"({"code":"00","data":{"id":"0101243150","name":false}})", "invalid"},
        {R"({"code":"00","data":{"id":"0101243150","address":["Hà Nội"]}})", "invalid"},
        {R"({"code":"00","data":{"id":"0101243150","name":null,"status":""}})", nullptr, "0101243150", "", "", "",
         true},
        {R"({"code":"00","data":{"id":" 0101243150 ","address":" Hà Nội ","status":"NGỪNG HOẠT ĐỘNG"}})", nullptr,
         " 0101243150 ", "", "Hà Nội", "NGỪNG HOẠT ĐỘNG", false},
        {R"({"code":"00","data":{"status":"Đang hoạt động"}})", nullptr, "", "", "", "Đang hoạt động", true},
        {R"({"code":"00","data":{"status":"Ngung hoat dong"}})", nullptr, "", "", "", "Ngung hoat dong", false},
        {R"({"code":"00","data":{"status":"NNT không hoạt động tại địa chỉ đăng ký"}})", nullptr, "", "", "",
         "NNT không hoạt động tại địa chỉ đăng ký", false},
        {R"({"code":"00","data":{"status":"Đã GIẢI THỂ"}})", nullptr, "", "", "", "Đã GIẢI THỂ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const QJsonValue answer = parse(c.answer);
        if (c.message) {
            EXPECT_EQ(refusal_message([&] { parse_response(answer); }),
                      QString::fromUtf8(c.message) == "invalid" ? INVALID : NOT_FOUND);
            continue;
        }
        // Name and address are trimmed, but the tax code is passed on as received: one of the
        // cases keeps the blanks around it.
        const TaxCodeInfo info = parse_response(answer);
        EXPECT_EQ(info.tax_code, QString::fromUtf8(c.tax_code));
        EXPECT_EQ(info.name, QString::fromUtf8(c.name));
        EXPECT_EQ(info.address, QString::fromUtf8(c.address));
        EXPECT_EQ(info.status, QString::fromUtf8(c.status));
        EXPECT_EQ(info.active, c.active);
    }
}

TEST_F(TaxLookupTest, AsksTheServiceWithTheNormalisedCodeAndBothHeaders) {
    // The reply is tied to the exact path, so a code that was not normalised would ask for another
    // path and not get this record.
    server.answer("/v2/business/0101243150",
                  srv::found("0101243150", "Công ty Thiên Long", " Hà Nội ", "Đang hoạt động"));
    server.answer("/v2/business/0101243150-001", srv::found("0101243150-001", "Chi nhánh", "Huế"));
    const TaxCodeInfo info = lookup(QStringLiteral(" 0101 243 150 "), options());
    EXPECT_EQ(info.tax_code, "0101243150");
    EXPECT_EQ(info.name, "Công ty Thiên Long");
    EXPECT_EQ(info.address, "Hà Nội");
    EXPECT_TRUE(info.active);
    EXPECT_EQ(lookup(QStringLiteral("0101243150 -001"), options()).name, "Chi nhánh");  // hyphen sent as it is

    // Stops the test before the two requests are read by index.
    ASSERT_EQ(server.requests.size(), 2u);
    const srv::Request& first = server.requests[0];
    EXPECT_EQ(first.method, "GET");
    EXPECT_EQ(first.path, "/v2/business/0101243150");
    // Header names are looked up in lower case. The version is taken from the application's own
    // constant, so a new release needs no change here.
    EXPECT_EQ(first.headers.value("user-agent"), ("PALVERO/" + app_branding::APP_VERSION + " (Linux)").toUtf8());
    EXPECT_EQ(first.headers.value("accept"), "application/json");
    // The request carries no credentials or session data; the two headers above are all it is
    // meant to tell about the caller.
    EXPECT_FALSE(first.headers.contains("authorization"));
    EXPECT_FALSE(first.headers.contains("cookie"));
    EXPECT_EQ(server.requests[1].path, "/v2/business/0101243150-001");
}

TEST_F(TaxLookupTest, EachFailureEndsInItsMessage) {
    // The array is valid JSON and so gets past the fetch to be refused by the parser, while an
    // HTML page or an empty body fails as a fetch even with a good status.
    const struct {
        const char* name;
        srv::Reply reply;
        QString message;
    } cases[] = {
        {"not found", srv::not_found(), NOT_FOUND},
        {"found, then a JSON array", srv::json("[{\"code\":\"00\"}]"), INVALID},
        {"HTTP 404", srv::status(404), FETCH},
        {"HTTP 503", srv::status(503), FETCH},
        {"HTML page with 200", srv::html_page(), FETCH},
        {"empty body", srv::json(""), FETCH},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Answering the same path again replaces the reply of the case before.
        server.answer("/v2/business/0101243150", c.reply);
        EXPECT_EQ(refusal_message([&] { lookup(QStringLiteral("0101243150"), options()); }), c.message);
    }
    // One request per case: a failed lookup is not tried again.
    EXPECT_EQ(server.requests.size(), std::size(cases));
}

TEST_F(TaxLookupTest, RefusedAndSilentServersAreFetchFailures) {
    Options refused = options();
    // Nothing listens on this port, so the connection is refused at once.
    refused.url_template = QStringLiteral("http://127.0.0.1:%1/v2/business/{mst}").arg(srv::closed_port());
    EXPECT_EQ(refusal_message([&] { lookup(QStringLiteral("0101243150"), refused); }), FETCH);

    server.answer("/v2/business/0101243150", srv::no_answer());
    // The server takes the request but does not reply; 200 ms keeps the test short where the
    // default would wait for several seconds.
    EXPECT_EQ(refusal_message([&] { lookup(QStringLiteral("0101243150"), options(200)); }), FETCH);
    // The refused connection never reached this server, and the silent one was asked once.
    EXPECT_EQ(server.requests.size(), 1u);
}

TEST_F(TaxLookupTest, AMalformedCodeSendsNothing) {
    for (const char* typed : {"", "   ", "010124315", "0101243150-01", "abc0101243150"})
        EXPECT_EQ(refusal_message([&] { lookup(QString::fromLatin1(typed), options()); }), FORMAT) << typed;
    // The check comes before the network: none of the malformed codes led to a request.
    EXPECT_TRUE(server.requests.empty());
}

TEST_F(TaxLookupTest, PlainHttpOnlyReachesThisMachine) {
    // A good reply is ready, so the failures below come from the addresses and not from a missing
    // answer.
    server.answer("/v2/business/0101243150", srv::found("0101243150", "A", "B"));
    Options o = options();
    for (const char* tpl : {"http://example.invalid/v2/business/{mst}", "ftp://127.0.0.1/v2/business/{mst}",
                            "/v2/business/{mst}", "not an address"}) {
        o.url_template = QString::fromLatin1(tpl);
        EXPECT_EQ(refusal_message([&] { lookup(QStringLiteral("0101243150"), o); }), FETCH) << tpl;
    }
    // The machine's own name is accepted over plain http just as its numeric address is.
    o.url_template = QStringLiteral("http://localhost:%1/v2/business/{mst}").arg(server.port());
    EXPECT_EQ(lookup(QStringLiteral("0101243150"), o).name, "A");

    // A redirect is followed on this machine, never to plain http elsewhere.
    srv::Reply moved;
    moved.status = 302;
    // A location without a host is resolved against the address asked, so it stays on this
    // machine.
    moved.location = "/v2/business/0101243150";
    server.answer("/old/0101243150", moved);
    o.url_template = QStringLiteral("http://127.0.0.1:%1/old/{mst}").arg(server.port());
    EXPECT_EQ(lookup(QStringLiteral("0101243150"), o).name, "A");
    // The first address is allowed, but the target of a redirect is held to the same rule, so the
    // lookup fails after one request to this server.
    moved.location = "http://example.invalid/v2/business/0101243150";
    server.answer("/old/0101243150", moved);
    EXPECT_EQ(refusal_message([&] { lookup(QStringLiteral("0101243150"), o); }), FETCH);
    EXPECT_EQ(server.requests.size(), 4u);  // localhost, redirect and its target, the refused redirect
}

TEST_F(TaxLookupTest, TheAnswerIsDecodedByItsDeclaredCharacterSet) {
    // The byte E9 is "é" in ISO-8859-1 but is not valid UTF-8 in this place, so the name comes out
    // right only if the declared character set is used.
    srv::Reply latin =
        srv::json(QByteArray(R"({"code":"00","data":{"id":"0101243150","name":"Caf)") + char(0xE9) + R"("}})");
    latin.content_type = "application/json; charset=ISO-8859-1";
    server.answer("/v2/business/0101243150", latin);
    EXPECT_EQ(lookup(QStringLiteral("0101243150"), options()).name, QString::fromUtf8("Café"));
}

TEST(TaxLookupFetch, AReplacedFetchGetsTheAddressAndItsErrorsPassAsTheyAre) {
    // The options keep their defaults, so the address and time limit recorded below are the ones
    // used in production: 8 seconds, passed as 8000 ms.
    Options o;
    QString asked;
    // Takes the place of the network step and notes what it was given; its return value goes
    // through the same parsing as a real answer.
    o.fetch = [&](const QString& url, int timeout_ms) {
        asked = url + QStringLiteral(" ") + QString::number(timeout_ms);
        return parse(R"({"code":"00","data":{"id":"0101243150","name":"A"}})");
    };
    EXPECT_EQ(lookup(QStringLiteral("0101243150"), o).name, "A");
    EXPECT_EQ(asked, "https://api.vietqr.io/v2/business/0101243150 8000");

    // The lookup's own error type already carries a text for the user and is passed on unchanged.
    o.fetch = [](const QString&, int) -> QJsonValue { throw LookupError_(QStringLiteral("riêng")); };
    EXPECT_EQ(refusal_message([&] { lookup(QStringLiteral("0101243150"), o); }), "riêng");
    // An exception of another type is replaced by the general message, so its technical text does
    // not reach the user.
    o.fetch = [](const QString&, int) -> QJsonValue { throw std::runtime_error("socket: secret detail"); };
    EXPECT_EQ(refusal_message([&] { lookup(QStringLiteral("0101243150"), o); }), FETCH);
}

}  // namespace

namespace {

// Covers what is checked after a record has been read: that it is about the code asked, that its
// texts can go into a form, and that its size stays within bounds.
TEST_F(TaxLookupTest, AnAnswerAboutAnotherCodeOrTooLongIsRefusedAndTextsAreCleaned) {
    // The answer about another company never takes the place of the one asked.
    server.answer("/v2/business/0101234567", srv::found("0309999999", "Công ty Khác", "TP HCM"));
    EXPECT_EQ(refusal_message([&] { lookup(QStringLiteral("0101234567"), options()); }),
              "Dịch vụ tra cứu trả lời về mã số thuế khác (0309999999) với mã đã hỏi (0101234567): kết quả không "
              "được dùng. Bạn có thể nhập tay.");
    // The same code written otherwise is the code asked.
    server.answer("/v2/business/0101234567-001", srv::found("0101234567001", "Chi nhánh", "Huế"));
    // The service answered in 13 digits; the two forms are compared as one code, and the result
    // carries the dashed form.
    EXPECT_EQ(lookup(QStringLiteral("0101234567-001"), options()).tax_code, "0101234567-001");

    // Control and format characters go, line breaks become blanks, the text is composed.
    const QString decomposed = QString("Công ty Xi măng").normalized(QString::NormalizationForm_D);
    // The escapes stay as written in the raw strings and are decoded by the JSON parser. From the
    // name, U+202E, U+0007, U+0000 and U+200B are dropped and the line break between A and B
    // becomes a blank, which leaves "Công ty Xi măng A B"; the tab in the address becomes a blank
    // too.
    server.answer("/v2/business/0101234567",
                  srv::json(R"({"code":"00","data":{"id":"0101234567","name":"\u202e)" + decomposed.toUtf8() +
                            R"(\u0007\u0000 A\nB\u200b","address":"Hà\tNội","status":"Đang hoạt động"}})"));
    const TaxCodeInfo info = lookup(QStringLiteral("0101234567"), options());
    EXPECT_EQ(info.name, "Công ty Xi măng A B");
    EXPECT_EQ(info.address, "Hà Nội");

    // A name longer than a form takes, and an answer beyond the cap, are no answer.
    server.answer("/v2/business/0101234567", srv::found("0101234567", QString(5000, 'A'), "Hà Nội"));
    EXPECT_EQ(refusal_message([&] { lookup(QStringLiteral("0101234567"), options()); }), INVALID);
    // The filler alone is as long as the cap, so with the JSON around it the body goes over. It
    // fails as a fetch and not as an invalid record, unlike the 5000-letter name above, which fits
    // under the cap.
    server.answer("/v2/business/0101234567", srv::json(R"({"code":"00","data":{"id":"0101234567","name":")" +
                                                       QByteArray(MAX_ANSWER_BYTES, 'A') + R"("}})"));
    EXPECT_EQ(refusal_message([&] { lookup(QStringLiteral("0101234567"), options()); }), FETCH);
}

}  // namespace
