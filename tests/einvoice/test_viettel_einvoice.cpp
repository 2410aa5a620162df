// The e-invoice document and the client of the e-invoice service, against a
// service served on 127.0.0.1.
#include "core/http_request.h"
#include "einvoice/viettel_einvoice.h"
#include "support.h"
#include "viettel_test_service.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QRegularExpression>
#include <QTcpServer>

namespace {

using namespace viettel_einvoice;
using nlohmann::ordered_json;
using testing_support::refusal_message;

// A missing description becomes a null QVariant under a column that still exists, which is how an
// empty database field reaches the payload builder. The values are matched to the names by
// position, so both lists must change together.
db::Row voucher_row(const std::optional<QString>& description) {
    auto names = std::make_shared<const QStringList>(QStringList{"id", "voucher_no", "description"});
    return db::Row(names, {QVariant(7), QVariant(QStringLiteral("HDBH2503001")),
                           description ? QVariant(*description) : QVariant()});
}

// The total with tax is derived as before + vat, but nothing ties qty times price to before. A
// test can therefore pass a price that does not divide evenly, such as 1000000.0 / 3 for 3 pieces,
// next to a round amount of 1000000.
EInvoiceLine line(const QString& name, double qty, double price, double rate, double before, double vat) {
    return {QStringLiteral("HH01"), name, QStringLiteral("Cái"), qty, price, rate, before, vat, before + vat};
}

// An ordered_json iterates in the order its members were inserted, so comparing this list pins the
// order of the members as well as their names. With plain nlohmann::json the keys would come back
// sorted and the order would go unchecked.
std::vector<std::string> keys(const ordered_json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items()) out.push_back(key);
    return out;
}

// Pins the document member by member: key lists for the order, dump() for the exact text, and
// typed reads where the kind of a number matters. A renamed, moved or added member in the checked
// objects fails here even if the document stays valid JSON.
TEST(EInvoicePayload, MembersOrderAndKinds) {
    // The two lines at 10 percent are kept apart by one at 8, so grouping has to merge lines that
    // are not neighbours and then sort. Rate 10 sums to 1000000 + 300000.25 = 1300000.25 with tax
    // 100000 + 30000.025 = 130000.025, while rate 8 keeps 100000 and 8000.
    const std::vector<EInvoiceLine> lines = {
        line("Bút bi", 3, 1000000.0 / 3, 10, 1000000, 100000),
        line("Giấy A4", 2, 50000, 8, 100000, 8000),
        line("Mực in", 1, 300000.25, 10, 300000.25, 30000.025),
    };
    db::CompanyInfo company;
    company.company_name = "Công ty An Bình";
    company.tax_code = "0101234567";
    company.address = "5 Lê Lợi";
    const CustomerInfo customer{"Khách lẻ", "0309876543", "12 Láng Hạ", "", ""};
    // The last argument fixes the transaction identifier. Left out, a new one would be drawn and
    // the exact text of generalInvoiceInfo could not be compared.
    const ordered_json doc = build_invoice_payload(voucher_row(QStringLiteral("Bán hàng tháng 3")), lines, company,
                                                   customer, "1/0173", "K24TJS", "1", "VND", "Tiền mặt/Chuyển khoản",
                                                   QStringLiteral("6f1c2a1e-0000-4000-8000-000000000001"));

    EXPECT_EQ(keys(doc), (std::vector<std::string>{"generalInvoiceInfo", "sellerInfo", "buyerInfo", "payments",
                                                   "itemInfo", "taxBreakdowns", "summarizeInfo"}));
    const ordered_json& general = doc["generalInvoiceInfo"];
    EXPECT_EQ(keys(general),
              (std::vector<std::string>{"invoiceType", "templateCode", "invoiceSeries", "currencyCode",
                                        "adjustmentType", "paymentStatus", "transactionUuid", "invoiceNote"}));
    // dump() writes without spaces and leaves UTF-8 text unescaped, so the Vietnamese note can be
    // compared as it stands. paymentStatus has to be the JSON boolean true, unlike the codes
    // around it, which are strings even when they look like numbers.
    EXPECT_EQ(general.dump(), R"({"invoiceType":"1","templateCode":"1/0173","invoiceSeries":"K24TJS",)"
                              R"("currencyCode":"VND","adjustmentType":"1","paymentStatus":true,)"
                              R"("transactionUuid":"6f1c2a1e-0000-4000-8000-000000000001",)"
                              R"("invoiceNote":"Bán hàng tháng 3"})");
    EXPECT_EQ(doc["sellerInfo"].dump(),
              R"({"sellerLegalName":"Công ty An Bình","sellerTaxCode":"0101234567","sellerAddressLine":"5 Lê Lợi"})");
    // The customer's empty phone and e-mail go out as empty strings; the members are not dropped.
    EXPECT_EQ(doc["buyerInfo"].dump(),
              R"({"buyerLegalName":"Khách lẻ","buyerTaxCode":"0309876543","buyerAddressLine":"12 Láng Hạ",)"
              R"("buyerPhoneNumber":"","buyerEmail":"","buyerNotGetInvoice":0})");
    // The flag is a JSON integer: neither false nor 0.0 would pass.
    EXPECT_TRUE(doc["buyerInfo"]["buyerNotGetInvoice"].is_number_integer());
    EXPECT_EQ(doc["payments"].dump(), R"([{"paymentMethodName":"Tiền mặt/Chuyển khoản"}])");

    // The lines in their order, amounts with their fractions.
    ASSERT_EQ(doc["itemInfo"].size(), 3u);
    const ordered_json& first = doc["itemInfo"][0];
    // The amount with tax stands last, after the rate and the tax it includes. A new member of a
    // line has to be added here at its exact place.
    EXPECT_EQ(keys(first), (std::vector<std::string>{"selection", "itemCode", "itemName", "unitName", "unitPrice",
                                                     "quantity", "itemTotalAmountWithoutTax", "taxPercentage",
                                                     "taxAmount", "itemTotalAmountWithTax"}));
    EXPECT_TRUE(first["selection"].is_number_integer());
    EXPECT_EQ(first["itemName"], "Bút bi");
    // Comparing doubles for equality works because the expected value comes from the same division
    // as the input. It fails as soon as the builder rounds the price to whole units or to a fixed
    // number of decimals.
    EXPECT_EQ(first["unitPrice"].get<double>(), 1000000.0 / 3);
    EXPECT_EQ(doc["itemInfo"][1]["itemName"], "Giấy A4");
    EXPECT_EQ(doc["itemInfo"][2]["taxAmount"].get<double>(), 30000.025);

    // One group per rate, the lower rate first, each with its own sums.
    EXPECT_EQ(doc["taxBreakdowns"].dump(), ordered_json::parse(R"([
        {"taxPercentage":8.0,"taxableAmount":100000.0,"taxAmount":8000.0},
        {"taxPercentage":10.0,"taxableAmount":1300000.25,"taxAmount":130000.025}])")
                                               .dump());
    const ordered_json& summary = doc["summarizeInfo"];
    EXPECT_EQ(keys(summary), (std::vector<std::string>{"totalAmountWithoutTax", "totalTaxAmount", "totalAmountWithTax",
                                                       "totalAmountAfterDiscount", "discountAmount"}));
    // The sum runs over all lines whatever their rate: 1000000 + 100000 + 300000.25 = 1400000.25.
    // The tax is likewise 100000 + 8000 + 30000.025 = 138000.025, so the summary agrees with the
    // tax groups added together.
    EXPECT_EQ(summary["totalAmountWithoutTax"].get<double>(), 1400000.25);
    EXPECT_EQ(summary["totalTaxAmount"].get<double>(), 138000.025);
    EXPECT_EQ(summary["totalAmountWithTax"].get<double>(), 1400000.25 + 138000.025);
    // With a discount of 0 the amount after discount equals the amount before tax, not the amount
    // with tax.
    EXPECT_EQ(summary["totalAmountAfterDiscount"], summary["totalAmountWithoutTax"]);
    EXPECT_TRUE(summary["discountAmount"].is_number_integer());
    EXPECT_EQ(summary["discountAmount"], 0);
}

// Covers the least a caller can pass: a null description, no lines, and default company and
// customer records. The members must still be there, holding empty strings, empty arrays or zeros.
TEST(EInvoicePayload, EmptyRecordsNoLinesAndDrawnIdentifiers) {
    const ordered_json a = build_invoice_payload(voucher_row(std::nullopt), {}, {}, {}, "1/0173", "K24TJS");
    EXPECT_EQ(a["generalInvoiceInfo"]["invoiceNote"], "");
    // The call above gives no payment method, so this text comes from the default argument.
    EXPECT_EQ(a["payments"][0]["paymentMethodName"], "Tiền mặt/Chuyển khoản");
    EXPECT_EQ(a["buyerInfo"].dump(), R"({"buyerLegalName":"","buyerTaxCode":"","buyerAddressLine":"",)"
                                     R"("buyerPhoneNumber":"","buyerEmail":"","buyerNotGetInvoice":0})");
    EXPECT_EQ(a["itemInfo"], ordered_json::array());
    EXPECT_EQ(a["taxBreakdowns"], ordered_json::array());
    // With no lines the totals are written as 0 and not 0.0. Sums taken over real lines are
    // doubles, which is why the tax groups further down show 0.0 and 30.0.
    EXPECT_EQ(a["summarizeInfo"].dump(), R"({"totalAmountWithoutTax":0,"totalTaxAmount":0,"totalAmountWithTax":0,)"
                                         R"("totalAmountAfterDiscount":0,"discountAmount":0})");

    // The same input is built a second time so that the two identifiers can be compared. Both must
    // be drawn by the builder, one per call.
    const ordered_json b = build_invoice_payload(voucher_row(std::nullopt), {}, {}, {}, "1/0173", "K24TJS");
    const QString ua = QString::fromStdString(a["generalInvoiceInfo"]["transactionUuid"].get<std::string>());
    const QString ub = QString::fromStdString(b["generalInvoiceInfo"]["transactionUuid"].get<std::string>());
    // The pattern asks for a version 4 UUID in lower case and without braces: the third group
    // starts with 4, and the fourth with 8, 9, a or b. QUuid's default text form, which has
    // braces, would not match.
    static const QRegularExpression v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    EXPECT_TRUE(v4.match(ua).hasMatch()) << ua.toStdString();
    EXPECT_NE(ua, ub);

    // A rate of 0 is a group of its own; 10 and 10.0 are one.
    const ordered_json groups =
        _tax_breakdowns({line("A", 1, 5, 0, 5, 0), line("B", 1, 10, 10, 10, 1), line("C", 1, 20, 10.0, 20, 2)});
    // Lines B and C fall into one group: 10 + 20 = 30 taxable and 1 + 2 = 3 tax. Line A has no tax
    // but must still appear, so a rate of 0 may not be treated as an absent rate.
    EXPECT_EQ(groups.dump(), R"([{"taxPercentage":0.0,"taxableAmount":5.0,"taxAmount":0.0},)"
                             R"({"taxPercentage":10.0,"taxableAmount":30.0,"taxAmount":3.0}])");
}

// ---------------------------------------------------------------- the service

class ViettelService : public ::testing::Test {
protected:
    // The availability set by a test is not part of the fixture and would carry over into later
    // tests in the same process. GoogleTest runs TearDown after a failed assertion too, so the
    // reset does not depend on the test reaching its end.
    void TearDown() override { _set_dependencies_available(std::nullopt); }

    // The fields are filled by position, in the order user name, password, supplier tax code,
    // template code, series and base address. The base gets two extra slashes, so tests that go
    // through these settings also depend on the client trimming them.
    db::ViettelSettings settings() const {
        return {"0101234567-999", "mk-bí-mật", "0100109106-503", "1/0173", "K24TJS", service.base_url() + "//"};
    }
    // Publishes one consistent line, 2 × 5000 = 10000 with 1000 tax, for an empty company and
    // customer. No hook is passed, and the replies come from whatever the test has put into
    // service.login and service.create.
    EInvoiceResult publish() {
        return publish_sales_invoice(voucher_row(QStringLiteral("Bán hàng")),
                                     {line("Bút bi", 2, 5000, 10, 10000, 1000)}, {}, {}, settings());
    }
    // Gives back the text of the refusal but not its type. Tests that must tell OutcomeUnknown
    // from a plain refusal catch the exceptions themselves.
    QString failure() {
        return refusal_message([&] { publish(); });
    }

    // GoogleTest builds a new fixture for each test, so replies and recorded requests do not carry
    // over between tests. Within one test they do, which is why loops over cases set the reply
    // anew and clear the requests when they count them.
    viettel_test::Service service;
};

// Follows one publication from end to end: the login yields a token, the create call carries it,
// and the identifiers in the answer end up in the result.
TEST_F(ViettelService, PublishesThroughLoginAndCreate) {
    const EInvoiceResult result = publish();
    EXPECT_EQ(result.invoice_no, "K24TJS00000012");
    EXPECT_EQ(result.transaction_id, "TX-1");
    EXPECT_EQ(result.reservation_code, "RC-9");
    EXPECT_EQ(result.code_of_tax, "M1-24");

    // An ASSERT and not an EXPECT, because the lines below index the first two requests and would
    // read past the end if one were absent.
    ASSERT_EQ(service.requests.size(), 2u);
    const viettel_test::Seen& login_call = service.requests[0];
    EXPECT_EQ(login_call.method, "POST");
    EXPECT_EQ(login_call.path, "/auth/login");  // trailing slashes of the base dropped
    EXPECT_EQ(login_call.header("Content-Type"), "application/json");
    // Parsing and dumping again removes differences in whitespace but keeps the member order and
    // the non-ASCII password comparable.
    EXPECT_EQ(ordered_json::parse(login_call.body.toStdString()).dump(),
              R"({"username":"0101234567-999","password":"mk-bí-mật"})");

    const viettel_test::Seen& create = service.requests[1];
    EXPECT_EQ(create.path, "/services/einvoiceapplication/api/InvoiceAPI/InvoiceWS/createInvoice/0100109106-503");
    EXPECT_EQ(create.header("Content-Type"), "application/json");
    // The token from the login goes out twice, as a cookie and as a bearer header. Dropping either
    // one fails the test.
    EXPECT_EQ(create.header("Cookie"), "access_token=tok-123");
    EXPECT_EQ(create.header("Authorization"), "Bearer tok-123");
    // sent is parsed into a value of its own, so it can still be compared after the next publish()
    // has added to service.requests.
    const ordered_json sent = ordered_json::parse(create.body.toStdString());
    EXPECT_EQ(sent["generalInvoiceInfo"]["templateCode"], "1/0173");
    EXPECT_EQ(sent["generalInvoiceInfo"]["invoiceSeries"], "K24TJS");
    EXPECT_EQ(sent["itemInfo"][0]["itemName"], "Bút bi");

    // Every publication goes out under a new transaction identifier.
    publish();
    // Four requests mean that the second publication logged in again instead of reusing the first
    // token. Index 3 is therefore its create call.
    ASSERT_EQ(service.requests.size(), 4u);
    EXPECT_NE(ordered_json::parse(service.requests[3].body.toStdString())["generalInvoiceInfo"]["transactionUuid"],
              sent["generalInvoiceInfo"]["transactionUuid"]);
}

// The tax code must be percent-encoded as a whole: / becomes %2F, ? becomes %3F and # becomes %23.
// Left as they are, the slash would split the segment, the question mark would start a query, and
// the hash would cut off the rest as a fragment.
TEST_F(ViettelService, TheTaxCodeIsOneSegmentOfThePath) {
    http_request::Session session;
    // create_invoice is called directly with a ready token, so no login comes first and a single
    // request is expected.
    create_invoice(session, service.base_url(), "t", "01/2?x#y", ordered_json::object());
    ASSERT_EQ(service.requests.size(), 1u);
    EXPECT_EQ(service.requests[0].path,
              "/services/einvoiceapplication/api/InvoiceAPI/InvoiceWS/createInvoice/01%2F2%3Fx%23y");
}

// The names are tried in the order access_token, accessToken, token, and the first one holding a
// non-empty string wins. An empty or null value is passed over and does not end the search, as the
// last two cases show.
TEST_F(ViettelService, TokenPrecedence) {
    const struct {
        const char* answer;
        const char* token;
    } cases[] = {
        {R"({"accessToken":"B"})", "B"},
        {R"({"access_token":"A","accessToken":"B","token":"C"})", "A"},
        {R"({"access_token":"","accessToken":"B"})", "B"},
        {R"({"access_token":null,"accessToken":"","token":"C"})", "C"},
    };
    for (const auto& c : cases) {
        service.login = viettel_test::json(c.answer);
        http_request::Session session;
        EXPECT_EQ(login(session, service.base_url(), "u", "p"), c.token) << c.answer;
    }
}

// A login that yields no usable token ends the publication: the refusal quotes the start of the
// body, and the create call is not made.
TEST_F(ViettelService, RefusalsOfTheLogin) {
    // This character takes three bytes in UTF-8, so the body is 1200 bytes for 400 characters. The
    // limit of 300 has to count characters; cutting by bytes would give a shorter quotation.
    const QString long_body = QString(400, QChar(u'ắ'));
    const struct {
        viettel_test::Reply reply;
        QString message;
    } cases[] = {
        // Refused by its status even when the body holds a token.
        {viettel_test::json(R"({"access_token":"x"})", 401),
         R"(Đăng nhập Viettel S-Invoice thất bại (HTTP 401): {"access_token":"x"})"},
        {viettel_test::Reply{500, long_body.toUtf8(), "text/plain; charset=utf-8"},
         "Đăng nhập Viettel S-Invoice thất bại (HTTP 500): " + long_body.left(300)},
        {viettel_test::Reply{200, "<html>", "text/html"}, "Phản hồi đăng nhập không phải JSON hợp lệ: <html>"},
        {viettel_test::json(R"({"status":"ok","token":""})"),
         R"(Đăng nhập thành công nhưng không tìm thấy access_token trong phản hồi: {"status":"ok","token":""})"},
    };
    for (const auto& c : cases) {
        service.login = c.reply;
        // Cleared for each case, so that the count below covers this one login.
        service.requests.clear();
        EXPECT_EQ(failure(), c.message);
        EXPECT_EQ(service.requests.size(), 1u);  // no create call
    }
}

TEST_F(ViettelService, AnswersOfTheCreateCall) {
    // Longer than the 500 characters quoted from a create answer that is not JSON. The opening
    // tags take 12 of them, so the quotation ends inside the run of x and the closing tags are
    // lost.
    const QString page = "<html><body>" + QString(600, 'x') + "</body></html>";
    // A refusal takes its text from message, then from data; in the errorCode form it takes
    // description, then the code itself. Empty strings are skipped, and a message that is an
    // object does not count as text. The code in the body decides even under HTTP 200, so
    // {"code":400} is refused there.
    const struct {
        viettel_test::Reply reply;
        QString message;  // empty: a result
        const char* transaction_id;
    } cases[] = {
        {viettel_test::json(R"({"code":200,"result":{"transactionID":"T1"}})"), "", "T1"},
        {viettel_test::json(R"({"result":{"transactionId":"T2","invoiceNo":""}})"), "", "T2"},
        {viettel_test::json(R"({"code":null,"result":{"invoiceNo":"K1"}})"), "", ""},
        {viettel_test::json(R"({"code":400,"message":"Sai mẫu hóa đơn"})", 400), "Sai mẫu hóa đơn", ""},
        {viettel_test::json(R"({"code":400,"message":"","data":"Thiếu MST"})"), "Thiếu MST", ""},
        // Without a text of its own, the body's first characters.
        {viettel_test::json(R"({"code":400})"), R"(Lập hóa đơn thất bại (HTTP 200): {"code":400})", ""},
        {viettel_test::json(R"({"code":400,"message":{"vi":"Sai"}})", 400),
         R"(Lập hóa đơn thất bại (HTTP 400): {"code":400,"message":{"vi":"Sai"}})", ""},
        {viettel_test::json(R"({"errorCode":"X","description":""})"), "X", ""},
        {viettel_test::json(R"({"errorCode":"E1","description":"Hóa đơn trùng"})"), "Hóa đơn trùng", ""},
        {viettel_test::json(R"({"errorCode":0,"result":{"transactionID":"T3"}})"), "", "T3"},
        // Gateways that write their success as a code.
        {viettel_test::json(R"({"errorCode":"200","description":"Thành công","result":{"transactionID":"T5"}})"), "",
         "T5"},
        {viettel_test::json(R"({"code":"00","message":"Success","result":{"transactionID":"T6"}})"), "", "T6"},
        // An error code left null or empty says nothing against it.
        {viettel_test::json(R"({"errorCode":null,"description":null,"result":{"transactionID":"T7"}})"), "", "T7"},
        {viettel_test::json(R"({"errorCode":"","description":"","result":{"transactionID":"T8"}})"), "", "T8"},
        {viettel_test::Reply{500, page.toUtf8(), "text/html"},
         "Lập hóa đơn thất bại (HTTP 500), phản hồi không phải JSON: " + page.left(500), ""},
    };
    for (const auto& c : cases) {
        service.create = c.reply;
        if (c.message.isEmpty()) {
            const EInvoiceResult result = publish();
            EXPECT_EQ(result.transaction_id, c.transaction_id) << c.reply.body.toStdString();
            // The one success case with an empty transaction identifier is the one that names
            // invoice K1; the others must leave the invoice number empty. One of the two
            // identifiers is enough for a success.
            EXPECT_EQ(result.invoice_no, *c.transaction_id ? "" : "K1");
            // A code the answer does not carry stays without a value and does not become an empty
            // string.
            EXPECT_FALSE(result.code_of_tax);
        } else {
            try {
                publish();
                ADD_FAILURE() << "no refusal: " << c.reply.body.toStdString();
            } catch (const OutcomeUnknown& e) {
                // Handlers are tried in order, so this one has to stand before the one for
                // ViettelEInvoiceError; an unknown outcome is then reported as such even where it
                // is a kind of that error. The difference matters to callers: a plain refusal says
                // that no invoice was made.
                ADD_FAILURE() << "a refusal taken for an unknown outcome: " << e.message().toStdString();
            } catch (const ViettelEInvoiceError& e) {
                EXPECT_EQ(e.message(), c.message) << c.reply.body.toStdString();
            }
        }
    }
}

TEST_F(ViettelService, NothingIsSentWithoutTheLibraryOrTheSettings) {
    // Works on a copy with two fields emptied. The message has to name both, in the order of the
    // settings, so that the user can complete them in one go.
    db::ViettelSettings s = settings();
    s.username.clear();
    s.template_code.clear();
    const auto message = [&] {
        return refusal_message([&] { publish_sales_invoice(voucher_row(std::nullopt), {}, {}, {}, s); });
    };
    EXPECT_EQ(message(),
              "Chưa cấu hình đủ thông tin kết nối Viettel S-Invoice (menu Hệ thống → Quản trị hệ thống → Hóa đơn "
              "điện tử Viettel): thiếu Tên đăng nhập, Ký hiệu mẫu hóa đơn.");
    s.password = " ";  // blanks count as given
    EXPECT_TRUE(message().endsWith("thiếu Tên đăng nhập, Ký hiệu mẫu hóa đơn."));

    // The user name and template code are still missing here, yet the message is the one about the
    // library. The library is thus checked before the settings.
    _set_dependencies_available(false);
    EXPECT_FALSE(dependencies_available());
    EXPECT_EQ(message(), missing_dependencies_message());
    EXPECT_TRUE(message().contains("apt-get install"));
    // Holds for all the calls above: both checks come before the login.
    EXPECT_TRUE(service.requests.empty());
}

TEST_F(ViettelService, AnswersNestedDeepOrSayingTwoThingsAreNeitherWrittenBackNorRecorded) {
    // 100,000 levels in about 200 KB once crashed the program mid-publish.
    const auto deep = [](const QByteArray& key) {
        // The brackets are balanced and the text is valid JSON, so its depth is the one thing to
        // refuse it for. The key varies in order to place the nesting under a member the client
        // reads as well as under one it ignores.
        return "{\"" + key + "\":" + QByteArray("[").repeated(100000) + QByteArray("]").repeated(100000) + "}";
    };
    const QString too_deep = "không đọc được chắc chắn (các mảng và đối tượng lồng nhau quá 64 cấp): ";
    // At the login nothing was made: a plain refusal.
    for (const QByteArray& body : {deep("other"), deep("access_token")}) {
        service.login = viettel_test::json(body);
        EXPECT_EQ(failure(), "Phản hồi đăng nhập " + too_deep + QString::fromUtf8(body.left(300)));
    }
    // A numeric token is refused and not turned into the string "12345", just as identifiers are
    // not converted in the create answers below.
    service.login = viettel_test::json(R"({"access_token":12345})");
    EXPECT_EQ(failure(), R"(Phản hồi đăng nhập có mã truy cập không phải chuỗi ký tự: {"access_token":12345})");
    // Puts a usable token back; otherwise the cases below would end at the login and not reach the
    // create call.
    service.login = viettel_test::json(R"({"access_token":"tok"})");

    // At the creation the invoice may have been made: its outcome is unknown.
    const QString create = "Phản hồi lập hóa đơn của Viettel S-Invoice (HTTP 200) ";
    // In the second case the brackets are not closed, yet the message is still about depth: the
    // limit of 64 is met before the syntax error further on. Repeated keys are refused because
    // keeping either K1 or K2 would record a guess. The messages hold just the beginning, as the
    // quoted body follows.
    const struct {
        QByteArray body;
        QString message;
    } cases[] = {
        {deep("data"), create + too_deep},
        {R"({"code":200,"result":{"invoiceNo":)" + QByteArray("[").repeated(100000) + "}}", create + too_deep},
        {R"({"result":{"invoiceNo":"K1","invoiceNo":"K2"}})",
         create + "không đọc được chắc chắn (khóa \"invoiceNo\" được ghi hai lần trong cùng một khối): "},
        {R"({"result":{"invoiceNo":"K1"},"result":{"invoiceNo":"K2"}})",
         create + "không đọc được chắc chắn (khóa \"result\" được ghi hai lần trong cùng một khối): "},
        // 23 digits once recorded as "1.2345678901234568e+22".
        {R"({"result":{"invoiceNo":12345678901234567890123,"transactionID":"T1"}})",
         "Viettel S-Invoice trả lời \"invoiceNo\" không phải chuỗi ký tự: "},
        {R"({"result":{"transactionID":["T1"]}})", "Viettel S-Invoice trả lời \"transactionID\" không phải chuỗi ký tự: "},
    };
    for (const auto& c : cases) {
        // The trace is cut to 80 bytes, so a failure does not print some 200 KB of brackets.
        SCOPED_TRACE(c.body.left(80).toStdString());
        service.create = viettel_test::json(c.body);
        try {
            publish();
            ADD_FAILURE() << "recorded";
        } catch (const OutcomeUnknown& e) {
            EXPECT_TRUE(e.message().startsWith(c.message)) << e.message().left(200).toStdString();
            // The quoted body may add at most 500 characters to the fixed text, however long the
            // answer was.
            EXPECT_LE(e.message().size(), c.message.size() + 500);
        }
    }
}

TEST_F(ViettelService, AnswersThatDoNotTellLeaveTheOutcomeUnknown) {
    const QByteArray page = "<html><body>502 Bad Gateway</body></html>";
    const QString gateway = "Cổng kết nối tới Viettel S-Invoice báo lỗi ";
    const QString nameless = "Viettel S-Invoice trả lời không kèm số hóa đơn lẫn mã giao dịch: ";
    // What the cases share is that the invoice had already been sent. A dropped connection, a
    // gateway status or a success without identifiers does not prove that nothing was made, so
    // none of them may be reported as a plain refusal.
    const struct {
        viettel_test::Reply reply;
        QString message;  // how it begins
    } cases[] = {
        {viettel_test::dropped(), "Không kết nối được tới " + service.base_url() +
                                      "/services/einvoiceapplication/api/InvoiceAPI/InvoiceWS/createInvoice/"
                                      "0100109106-503: "},
        // A gateway's page, or its error under any body: the service may
        // have made the invoice behind it.
        {viettel_test::Reply{502, page, "text/html"}, gateway + "(HTTP 502): " + page},
        {viettel_test::json(R"({"code":503,"message":"Bận"})", 503), gateway + R"((HTTP 503): {"code":503)"},
        {viettel_test::Reply{504, "", "text/plain"}, gateway + "(HTTP 504): "},
        // A success that names no invoice.
        {viettel_test::json("{}"), nameless + "{}"},
        {viettel_test::json(R"({"code":200,"result":{"reservationCode":"RC"}})"), nameless + R"({"code":200,)"},
        // Nor does one whose codes say success in the words of a gateway.
        {viettel_test::json(R"({"code":"200","message":"m"})"), nameless + R"({"code":"200")"},
        {viettel_test::json(R"({"errorCode":"200","description":"Thành công"})"), nameless + R"({"errorCode")"},
        {viettel_test::json(R"({"code":"00","message":"Success","result":{}})"), nameless + R"({"code":"00")"},
        // An answer naming an invoice beside an error code, or under a
        // status that is no success: the invoice may stand all the same.
        {viettel_test::json(
             R"({"errorCode":"E9","description":"Lỗi ký số","result":{"invoiceNo":"K1","transactionID":"T1"}})"),
         "Viettel S-Invoice trả lời (HTTP 200) có số hóa đơn K1, mã giao dịch T1 nhưng kèm mã lỗi hoặc thông báo khác "
         "thành công (Lỗi ký số): {\"errorCode\""},
        {viettel_test::json(R"({"code":400,"message":"Trùng","result":{"transactionID":"T1"}})"),
         "Viettel S-Invoice trả lời (HTTP 200) có mã giao dịch T1 nhưng kèm mã lỗi hoặc thông báo khác thành công "
         "(Trùng): "},
        {viettel_test::json(R"({"result":{"transactionID":"T4"}})", 500),
         "Viettel S-Invoice trả lời (HTTP 500) có mã giao dịch T4 nhưng kèm mã lỗi hoặc thông báo khác thành công: "},
    };
    for (const auto& c : cases) {
        // The hook runs after the login, right before the invoice leaves.
        int hooked_after = -1;
        service.requests.clear();
        service.create = c.reply;
        try {
            // The last argument is called between login and create. It notes how many requests the
            // service has seen by then.
            publish_sales_invoice(voucher_row(std::nullopt), {}, {}, {}, settings(),
                                  [&] { hooked_after = static_cast<int>(service.requests.size()); });
            ADD_FAILURE() << "no refusal: " << c.reply.body.toStdString();
        } catch (const OutcomeUnknown& e) {
            EXPECT_TRUE(e.message().startsWith(c.message)) << e.message().toStdString();
        }
        // 1 means that the login had arrived and the invoice had not. The starting value -1 would
        // remain if the hook did not run at all.
        EXPECT_EQ(hooked_after, 1);
    }

    // A hook that fails stops the publication before the invoice leaves.
    service.requests.clear();
    // The hook's own exception must reach the caller unchanged, not wrapped as a refusal or an
    // unknown outcome.
    EXPECT_THROW(publish_sales_invoice(voucher_row(std::nullopt), {}, {}, {}, settings(),
                                       [] { throw std::runtime_error("disk full"); }),
                 std::runtime_error);
    // The one request is the login; the create call was not made.
    EXPECT_EQ(service.requests.size(), 1u);
}

// When the login address cannot be reached, no invoice has left the program, so the error must be
// a plain refusal and not OutcomeUnknown.
TEST_F(ViettelService, AddressesThatAreNotReachedArePlainRefusals) {
    quint16 free_port = 0;
    {
        // Listening on port 0 lets the system choose a free port. The probe closes at the end of
        // this block, leaving a port number on which nothing listens, so the connection is refused
        // at once.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        free_port = probe.serverPort();
    }
    for (const QString& base :
         {QStringLiteral("http://127.0.0.1:%1").arg(free_port), QStringLiteral("http://example.com/")}) {
        db::ViettelSettings s = settings();
        s.base_url = base;
        try {
            publish_sales_invoice(voucher_row(std::nullopt), {}, {}, {}, s);
            ADD_FAILURE() << "no refusal";
        } catch (const OutcomeUnknown&) {
            ADD_FAILURE() << "nothing was sent";
        } catch (const ViettelEInvoiceError& e) {
            // The message names the address after the trailing slashes are removed, so the
            // expected text is trimmed the same way. Without this the second base would be
            // expected with a double slash before auth.
            QString address = base;
            while (address.endsWith('/')) address.chop(1);
            EXPECT_TRUE(e.message().startsWith("Không kết nối được tới " + address + "/auth/login: "))
                << e.message().toStdString();
        }
    }
    // Neither base points to the fixture's service, so any request recorded here would mean that
    // the client ignored s.base_url.
    EXPECT_TRUE(service.requests.empty());
}

}  // namespace

namespace {

TEST_F(ViettelService, LongOrOversizedAnswersAreBoundedAndACodeThatIsNoneIsNotRecorded) {
    // The server's long text is quoted short in the message.
    const QByteArray long_text(1024 * 1024, 'x');
    // A message of 1 MiB is cut to 300 characters with an ellipsis added. The description of an
    // errorCode answer, tried next, follows the same rule.
    service.create = viettel_test::json(R"({"code":400,"message":")" + long_text + R"("})", 400);
    EXPECT_EQ(failure(), QString(300, 'x') + "…");
    service.create = viettel_test::json(R"({"errorCode":"E","description":")" + long_text + R"("})");
    EXPECT_EQ(failure(), QString(300, 'x') + "…");
    // The create reply is made a success first, so the failure expected next can come from nowhere
    // but the login.
    service.create = viettel_test::json(R"({"code":200,"result":{"transactionID":"T1"}})");
    service.login = viettel_test::json(R"({"other":")" + long_text + R"("})");
    // The quoted body is cut at 300 characters: the opening {"other":" takes 10, which leaves 290
    // of the x. Unlike the message text above, this quotation gets no ellipsis.
    EXPECT_EQ(failure(), "Đăng nhập thành công nhưng không tìm thấy access_token trong phản hồi: {\"other\":\"" +
                             QString(290, 'x'));

    // An answer beyond the cap fails the call: at the login a plain refusal.
    service.login = viettel_test::json(QByteArray(MAX_ANSWER_BYTES + 1, ' ') + R"({"access_token":"t"})");
    // The body is padded with spaces in front of a valid token. Leading whitespace is legal JSON,
    // so size alone makes the answer fail; the cap is 4 × 1024 × 1024 = 4194304 bytes.
    EXPECT_TRUE(failure().endsWith("câu trả lời dài quá 4194304 byte")) << failure().toStdString();

    // A number or transaction that cannot be one: the invoice may exist, its number is unknown.
    service.login = viettel_test::json(R"({"access_token":"tok-123"})");
    for (const QByteArray& result :
         {QByteArray(R"({"invoiceNo":"K24TJS\u0007\u00001","transactionID":"T1"})"),
          QByteArray(R"({"invoiceNo":")" + QByteArray(1000, '1') + R"(","transactionID":"T1"})"),
          QByteArray(R"({"invoiceNo":"K1","transactionID":"T\u202e1"})")}) {
        service.create = viettel_test::json(R"({"code":200,"result":)" + result + "}");
        try {
            publish();
            ADD_FAILURE() << "recorded: " << result.toStdString();
        } catch (const OutcomeUnknown& e) {
            EXPECT_TRUE(
                e.message().startsWith("Viettel S-Invoice trả lời một mã hóa đơn không hợp lệ (quá dài hoặc "
                                       "có ký tự điều khiển): "))
                << e.message().toStdString();
            // The bound holds for the 1000-digit number too, so the rejected value is shortened
            // before it is quoted.
            EXPECT_LE(e.message().size(), 400);
        }
    }
}

}  // namespace
