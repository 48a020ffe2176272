// HTTP over real sockets and real TLS, straight and through a proxy.
#include "TarnPlatform/net/HttpSession.h"

#include <gmock/gmock.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <map>

#include "TarnPlatform/webserver/HttpServer.h"
#include "support/ConnectProxy.h"
#include "support/ManualClock.h"
#include "support/RunTask.h"
#include "support/TestCertificates.h"
#include "support/TlsProxy.h"

namespace tarn {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

class HttpSessionTest : public testing::Test {
protected:
    HttpSessionTest() {
        auto listening =
            HttpServer::listen(network, "127.0.0.1", 0,
                               [this](ServerRequest request) { return answer(std::move(request)); }, {});
        server = std::move(listening.value());
    }

    Task<ServerReply> answer(ServerRequest request) {
        requests.push_back(std::move(request));
        co_return reply;
    }

    Result<HttpResponse> get(const std::string& url, const NetworkContext& with) {
        HttpRequest request;
        request.url = Url::parse(url).value();
        return test::runTask(context, HttpSession::make(with)->send(std::move(request)));
    }
    Result<HttpResponse> get(const std::string& url) { return get(url, network); }

    asio::io_context context{1};
    test::TestCertificates certificates;
    NetworkContext network{context.get_executor(),
                           Clock::system(),
                           {},
                           TlsTrust::fromFile(certificates.authorityFile()).value()};
    ServerResponse reply;
    std::vector<ServerRequest> requests;
    std::unique_ptr<HttpServer> server;
};

TEST_F(HttpSessionTest, BelievesOnlyACertificateForThisHostFromATrustedAuthority) {
    using std::chrono::days;
    const test::TestCertificates strangers;
    struct Case {
        const char* host;
        test::TestCertificates::Identity identity;
        const char* complaint;  ///< nullptr: accepted
    };
    const Case cases[] = {
        {"localhost", certificates.issue("DNS:localhost"), nullptr},
        {"127.0.0.1", certificates.issue("IP:127.0.0.1"), nullptr},
        {"localhost", certificates.issue("DNS:other.test"), "not for this host"},
        {"localhost", certificates.issue("DNS:localhost", days(-2), days(-1)), "expired"},
        {"localhost", certificates.issue("DNS:localhost", days(1), days(2)), "not yet valid"},
        {"localhost", strangers.issue("DNS:localhost"), "issuer"},
    };
    for (const auto& [host, identity, complaint] : cases) {
        SCOPED_TRACE(complaint == nullptr ? "good" : complaint);
        const test::TlsProxy tls(context.get_executor(), identity, server->port());
        const auto response = get("https://" + std::string(host) + ":" + std::to_string(tls.port()) + "/");
        if (complaint == nullptr) {
            EXPECT_TRUE(response) << response.error().description;
        } else {
            ASSERT_FALSE(response);
            EXPECT_EQ(response.error().kind, ErrorKind::tls);
            EXPECT_THAT(response.error().description, HasSubstr(complaint));
        }
    }
    EXPECT_EQ(requests.size(), 2U);
    EXPECT_EQ(get("https://127.0.0.1:" + std::to_string(server->port()) + "/").error().kind, ErrorKind::tls);
    EXPECT_EQ(get("ftp://127.0.0.1/").error().kind, ErrorKind::invalidInput);
}

TEST_F(HttpSessionTest, GoesThroughTheProxyOfTheEnvironment) {
    const test::TlsProxy tls(context.get_executor(), certificates.issue("DNS:service.test"), server->port());
    const test::ConnectProxy proxy(context.get_executor(), tls.port(),
                                   "HTTP/1.1 200 Connection established\r\n\r\n");
    const std::map<std::string, std::string> environment{
        {"https_proxy", "http://joe:secret@127.0.0.1:" + std::to_string(proxy.port())}};
    network.proxy = ProxySettings::fromEnvironment([&](const char* name) -> std::optional<std::string> {
        return environment.contains(name) ? std::optional(environment.at(name)) : std::nullopt;
    });
    reply = {418, {{"X-Kind", "teapot"}}, "short and stout"};
    const auto response = get("https://service.test/a?b=c");
    ASSERT_TRUE(response) << response.error().description;
    EXPECT_EQ(headerValue(response->headers, "x-kind"), "teapot");
    ASSERT_EQ(proxy.requests().size(), 1U);
    EXPECT_THAT(proxy.requests()[0], StartsWith("CONNECT service.test:443 HTTP/1.1\r\n"));
    EXPECT_THAT(proxy.requests()[0], HasSubstr("Proxy-Authorization: Basic am9lOnNlY3JldA==\r\n"));
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].target, "/a?b=c");
    EXPECT_EQ(headerValue(requests[0].headers, "proxy-authorization"), "");
}

TEST_F(HttpSessionTest, SaysWhyAProxyIsOfNoUse) {
    const test::ConnectProxy refusing(context.get_executor(), server->port(),
                                      "HTTP/1.1 407 No\r\nContent-Length: 0\r\n\r\n");
    const test::ConnectProxy babbling(context.get_executor(), server->port(), "SSH-2.0-x\r\n\r\n");
    const test::ConnectProxy early(context.get_executor(), server->port(), "HTTP/1.1 200 OK\r\n\r\nearly");
    const std::pair<std::string, const char*> cases[] = {
        {"http://127.0.0.1:" + std::to_string(refusing.port()), "status 407"},
        {"127.0.0.1:" + std::to_string(babbling.port()), "does not answer"},
        {"http://127.0.0.1:" + std::to_string(early.port()), "before the connection was used"},
        {"socks5://127.0.0.1:1", "usable"},
    };
    for (const auto& [proxy, complaint] : cases) {
        network.proxy = ProxySettings::fromEnvironment([&](const char* name) -> std::optional<std::string> {
            return std::string(name) == "https_proxy" ? std::optional(proxy) : std::nullopt;
        });
        const auto response = get("https://service.test/");
        ASSERT_FALSE(response) << proxy;
        EXPECT_EQ(response.error().kind, ErrorKind::proxy) << proxy;
        EXPECT_THAT(response.error().description, HasSubstr(complaint));
    }
}

TEST_F(HttpSessionTest, EndsAtItsLimitWhenNoAnswerComes) {
    const auto clock = std::make_shared<test::ManualClock>();
    network.clock = clock;
    asio::ip::tcp::acceptor mute(context, {asio::ip::address_v4::loopback(), 0});
    HttpRequest request;
    request.url =
        Url::parse("http://127.0.0.1:" + std::to_string(mute.local_endpoint().port()) + "/").value();
    std::optional<Result<HttpResponse>> response;
    asio::co_spawn(
        context, HttpSession::make(network)->send(request),
        [&](const std::exception_ptr&, Result<HttpResponse> value) { response = std::move(value); });
    while (clock->pendingCalls() == 0) {
        context.run_one();
    }
    clock->advance(std::chrono::seconds(60));
    while (!response) {
        context.run_one();
    }
    EXPECT_EQ(response->error().kind, ErrorKind::timeout);
    EXPECT_THAT(response->error().description, HasSubstr("60 s"));
}

TEST_F(HttpSessionTest, WaitsThroughInterimAnswersForTheAnswer) {
    asio::ip::tcp::acceptor hints(context, {asio::ip::address_v4::loopback(), 0});
    asio::ip::tcp::socket peer(context);
    const std::string bytes =
        "HTTP/1.1 103 Early Hints\r\nLink: </x>\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    hints.async_accept(peer,
                       [&](const boost::system::error_code&) { asio::write(peer, asio::buffer(bytes)); });
    const auto answer = get("http://127.0.0.1:" + std::to_string(hints.local_endpoint().port()) + "/");
    ASSERT_TRUE(answer) << answer.error().description;
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "ok");
}

TEST_F(HttpSessionTest, RefusesAnEndlessAnswer) {
    reply.body.assign(5U * 1024 * 1024, 'x');
    const auto response = get("http://127.0.0.1:" + std::to_string(server->port()));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, ErrorKind::protocol);
}

}  // namespace
}  // namespace tarn
