#include "TarnPlatform/net/Url.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

TEST(Url, ReadsEveryPart) {
    const auto url = Url::parse("HTTPS://me:p%40ss@Example.org:8443/a%20b/c?x=1&y=a%26b+c&flag#f").value();
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.userInfo(), "me:p@ss");
    EXPECT_EQ(url.host(), "Example.org");
    EXPECT_EQ(url.port(), 8443);
    EXPECT_EQ(url.path(), "/a%20b/c");
    EXPECT_EQ(url.requestTarget(), "/a%20b/c?x=1&y=a%26b+c&flag");
    EXPECT_EQ(url.text(), "https://me:p%40ss@Example.org:8443/a%20b/c?x=1&y=a%26b+c&flag#f");
}

TEST(Url, KnowsDefaultPortsAndBrackets) {
    struct Case {
        const char* text;
        int port;
        const char* hostHeader;
    };
    for (const auto& [text, port, hostHeader] :
         {Case{"http://h", 80, "h"}, Case{"wss://h/", 443, "h"}, Case{"ws://h:80", 80, "h"},
          Case{"https://[::1]:444/x", 444, "[::1]:444"}, Case{"http://h:", 80, "h"}}) {
        const auto url = Url::parse(text);
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(url->portOrDefault(), port) << text;
        EXPECT_EQ(url->hostHeader(), hostHeader) << text;
    }
    EXPECT_EQ(Url::parse("http://h").value().requestTarget(), "/");
}

TEST(Url, TakesNoHostFromAQueryOrAPath) {
    for (const auto* text : {"?//evil/x", "#//evil", "/a//evil", "a?b://evil"}) {
        const auto url = Url::parse(text);
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(url->host(), "") << text;
        EXPECT_EQ(url->text(), text);
    }
}

TEST(Url, RefusesWhatIsNone) {
    for (const auto* text :
         {"http://h:99999/", "http://h:0/", "http://a b/", "http://h/%zz", "ht tp://h", "http://[::1/"}) {
        EXPECT_FALSE(Url::parse(text)) << text;
    }
}

TEST(Url, KnowsLoopbackBySpelling) {
    for (const auto* host : {"localhost", "LOCALHOST", "127.0.0.1", "127.9.9.9", "[::1]"}) {
        EXPECT_TRUE(Url::parse("http://" + std::string(host)).value().isLoopback()) << host;
    }
    for (const auto* host : {"127.0.0.1.evil.test", "localhost.evil.test", "10.0.0.1", "[::2]", "127.evil"}) {
        EXPECT_FALSE(Url::parse("http://" + std::string(host)).value().isLoopback()) << host;
    }
}

}  // namespace
}  // namespace tarn
