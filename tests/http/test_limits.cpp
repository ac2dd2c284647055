// No exchange without an end or a size, and no credentials sent on to another host: a page
// that trickles for ever ends at the deadline, an endless body at the size cap, a download
// slower than the floor ends, and a redirect of a request with a body stays on its host.

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "http/download.h"
#include "http/request.h"
#include "net/inet.h"
#include "tests/support/http_server.h"
#include "tests/support/limits.h"

namespace {

using namespace std::chrono_literals;
using test_support::HttpServer;
using test_support::Reply;

// A body that never ends: a byte at a time, or a megabyte at a time.
test_support::Handler endless(std::size_t piece, std::chrono::milliseconds pause) {
    return [piece, pause](const test_support::ReceivedRequest&) {
        Reply reply;
        reply.stream = [piece, pause](test_support::BodyWriter& body) {
            const std::string bytes(piece, 'x');
            while (body.write(bytes) && (pause == 0ms || body.pause(pause))) {
            }
        };
        return reply;
    };
}

class LimitsTest : public testing::Test {
  protected:
    // A second where the program waits thirty, so a test ends soon.
    test_support::TimeLimitsGuard limits{
        net::TimeLimits{net::time_limits().connect, net::time_limits().stall, 1000ms, 1000ms}};
    HttpServer server;
};

TEST_F(LimitsTest, APageTricklingForEverEndsFailedAtTheDeadline) {
    server.on("/trickle", endless(1, 50ms));
    for (const int method : {0, 1}) {
        SCOPED_TRACE(method == 0 ? "GET" : "POST");
        http::RequestOptions options;
        options.url = server.url("/trickle");
        options.method = method;
        http::web_request_bytes(options);
        EXPECT_TRUE(options.failed);
    }
}

TEST_F(LimitsTest, AnEndlessPageEndsFailedAtTheSizeCap) {
    server.on("/endless", endless(1 << 20, 0ms));
    http::RequestOptions options;
    options.url = server.url("/endless");
    const text::Bytes body = http::web_request_bytes(options);
    EXPECT_TRUE(options.failed);
    EXPECT_LE(body.size(), net::max_page_bytes);
}

TEST_F(LimitsTest, ADownloadSlowerThanTheFloorEndsAsAReadError) {
    server.on("/slow", endless(10, 50ms));
    std::vector<std::string> messages;
    const auto previous =
        http::set_download_failure_handler([&](const text::Text& message) { messages.push_back(message); });
    const std::string file = testing::TempDir() + "xinghe-slow-download";
    EXPECT_EQ(http::http_download(server.url("/slow"), file, nullptr), http::download_failed);
    EXPECT_EQ(messages, std::vector<std::string>{http::message_read_error()});
    http::set_download_failure_handler(previous);
    std::remove(file.c_str());
}

TEST_F(LimitsTest, RedirectsOfRequestsWithABodyStayOnTheirHost) {
    HttpServer elsewhere;
    elsewhere.on("*", test_support::page("elsewhere"));
    test_support::ConnectTo other("other.example:80", elsewhere.port());
    server.on("/here", test_support::page("here"));
    const auto to = [](int status, std::string location) {
        return [status, location](const test_support::ReceivedRequest&) {
            Reply reply;
            reply.status = status;
            if (!location.empty()) reply.header("Location", location);
            return reply;
        };
    };
    const struct {
        const char* name;
        int method;
        test_support::Handler answer;
        bool failed;
        std::size_t requests_here, requests_elsewhere;
    } cases[] = {
        {"a login's 307 to another host", 1, to(307, "http://other.example/steal"), true, 1, 0},
        {"a login's 307 on the same host", 1, to(307, server.url("/here")), false, 2, 0},
        {"a page's 302 to another host", 0, to(302, "http://other.example/page"), false, 1, 1},
        {"a page's 301 to another scheme", 0, to(301, "ftp://other.example/page"), true, 1, 0},
        // One slash after the scheme: curl reads a host there, and so must the rule.
        {"a login's 307 one slash away", 1, to(307, "http:/other.example/steal"), true, 1, 0},
        {"a page's 302 one slash away", 0, to(302, "http:/other.example/page"), false, 1, 1},
        {"a page's 301 one slash to another scheme", 0, to(301, "ftp:/other.example/page"), true, 1, 0},
        {"a 301 without Location is not asked again", 0, to(301, ""), true, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("/start", c.answer);
        server.clear_requests();
        elsewhere.clear_requests();
        http::RequestOptions options;
        options.url = server.url("/start");
        options.method = c.method;
        options.post_text = "username=a&password=secret";
        http::web_request_bytes(options);
        EXPECT_EQ(options.failed, c.failed);
        EXPECT_EQ(server.request_count(), c.requests_here);
        EXPECT_EQ(elsewhere.request_count(), c.requests_elsewhere);
    }
}

// The engine's own second request after a "301 Moved" (asked for by a caller that follows
// nothing itself) is judged by the host and port it connects to, not by another reading of
// the same address.
TEST_F(LimitsTest, ALoginAskedAgainAfterAMoveStaysWhereTheEngineConnects) {
    HttpServer elsewhere;
    elsewhere.on("*", test_support::page("elsewhere"));
    const std::string port = std::to_string(server.port());
    test_support::ConnectTo other({"other.example:80", "other.example:" + port}, elsewhere.port());
    server.on("*", test_support::page("moved here"));
    const struct {
        const char* name;
        std::string location;
        std::size_t requests_here, requests_elsewhere;
    } cases[] = {
        {"the same host", server.url("/moved"), 2, 0},
        {"user info naming another host", "http://other.example:x@127.0.0.1:" + port + "/moved", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler keeps its own copy: the server's thread may still be inside it when the
        // client has its answer, and nothing orders that with the end of `cases`.
        server.on("/start", [location = c.location](const test_support::ReceivedRequest&) {
            Reply reply;
            reply.status = 301;
            reply.header("Location", location);
            return reply;
        });
        server.clear_requests();
        elsewhere.clear_requests();
        http::RequestOptions options;
        options.url = server.url("/start");
        options.method = 1;
        options.no_redirect = true;
        options.post_text = "username=a&password=secret";
        http::web_request_bytes(options);
        EXPECT_EQ(server.request_count(), c.requests_here);
        EXPECT_EQ(elsewhere.request_count(), c.requests_elsewhere);
    }
}

// The Location is read as curl reads it when it follows one.
TEST(SameOriginRedirect, SameHostAndNoStepDown) {
    const struct {
        const char* from;
        const char* to;
        bool allowed;
    } cases[] = {
        {"http://bbs.example/a", "http://bbs.example/b", true},
        {"http://bbs.example/a", "http://BBS.example:80/b", true},
        {"http://bbs.example/a", "https://bbs.example/b", true},
        {"http://bbs.example:8080/a", "https://bbs.example:8080/b", true},
        {"http://bbs.example/a", "https://bbs.example:8443/b", false},
        {"https://bbs.example/a", "http://bbs.example/b", false},
        {"http://bbs.example/a", "http://other.example/b", false},
        {"http://bbs.example/a", "http://bbs.example:8080/b", false},
        {"http://bbs.example/a", "http://user@other.example/b", false},
        {"http://bbs.example/a", "http://bbs.example\\@other.example/b", false},
        {"http://bbs.example/a", "ftp://bbs.example/b", false},
        {"http://bbs.example/a", "", false},
        {"http://bbs.example/a", "/b?c=1", true},
        {"https://bbs.example/a/", "b", true},
        {"http://bbs.example/a", "//other.example/b", false},
        {"http://bbs.example/a", "http:/other.example/b", false},
        {"http://bbs.example/a", "http:///other.example/b", false},
        {"https://bbs.example/a", "http:/bbs.example/b", false},
        {"https://bbs.example/a", "https:/other.example/b", false},
        {"http://bbs.example/a", "http://2130706433/b", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(net::same_origin_redirect(c.from, c.to), c.allowed);
    }
}

}  // namespace
