// The blocking HTTP calls against a server on 127.0.0.1.
#include "core/http_request.h"
#include "tax_lookup_test_server.h"

#include <gtest/gtest.h>
#include <QCoreApplication>

namespace {

namespace srv = tax_lookup_test;

class HttpRequest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { tax_lookup_test::ensure_application(); }

    srv::Server server;
};

TEST_F(HttpRequest, TheTimeOutBoundsTheWholeCall) {
    // A byte every 0.1 s keeps the connection busy far beyond the time-out.
    srv::Reply slow = srv::json(QByteArray(40, ' ') + "{}");
    slow.trickle_ms = 100;
    server.answer("/slow", slow);
    http_request::Request request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/slow").arg(server.port()));
    request.timeout_ms = 300;
    const http_request::Response answer = http_request::send(request);
    EXPECT_EQ(answer.failure, http_request::Response::Failure::no_answer);  // it left: an unknown outcome
    EXPECT_EQ(answer.error, "không có câu trả lời đầy đủ trong 0.3 giây");
    EXPECT_EQ(server.requests.size(), 1u);
}

}  // namespace
