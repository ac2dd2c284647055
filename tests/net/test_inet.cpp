/*
 * Exercises the net layer's HTTP client against loopback servers. Requests are opened either
 * straight from a URL with open_url, or through connect, open_request and send_request. Bodies are
 * drained with read_piece, and the query functions are read afterwards. session() opens a fresh
 * session named "inet-test", get() opens a URL on a new session, and read_all() reads pieces until
 * a zero count or a failed read. TimeLimitsGuard objects set the client's time limits, so that
 * tests of stalled servers end in bounded time.
 */
#include "net/inet.h"

#include <chrono>
#include <future>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/threads.h"
#include "tests/support/http_server.h"
#include "tests/support/limits.h"

using test_support::HttpServer;
using test_support::RawResponder;
using test_support::Reply;

namespace {

// What read_all saw: every byte that arrived, and whether reading ended on a zero count rather
// than a failure, so bytes that came before a failure are still kept.
struct Body {
    std::string bytes;
    bool ok = true;  // false when a read failed
};

// Reads into a buffer of `piece` bytes until read_piece reports zero bytes or a failure; a piece
// larger than the buffer fails the current test but the loop goes on.
Body read_all(net::Request& request, std::size_t piece = 1000) {
    Body body;
    std::vector<unsigned char> area(piece);
    for (;;) {
        const auto result = net::read_piece(request, area);
        if (!result.ok) {
            body.ok = false;
            return body;
        }
        if (result.count == 0) return body;
        EXPECT_LE(result.count, piece);
        body.bytes.append(reinterpret_cast<const char*>(area.data()), result.count);
    }
}

// Dereferences open_internet's result unchecked, so each test needs opening a session to succeed.
net::Internet session() { return *net::open_internet("inet-test"); }

// Each call opens a new session; flags and extra header text go straight to open_url.
net::Request get(std::string_view url, std::uint32_t flags = 0, std::string_view headers = {}) {
    return net::open_url(session(), url, headers, flags);
}

using ShortStall = test_support::TimeLimitsGuard;

// A server that holds its answer (none at all, or a head and part of the body) for as long as
// the client stays: the worker's stop ends the request long before any time limit would.
TEST(Inet, AStoppedWorkersRequestEndsAtOnceWhereverItWaits) {
    // Sixty-second limits mean only the stop, not a timeout, can end the request within the
    // five-second wait below.
    const test_support::TimeLimitsGuard limits(net::TimeLimits{std::chrono::seconds(60), std::chrono::seconds(60),
                                                               std::chrono::seconds(60), std::chrono::seconds(60)});
    struct Case {
        const char* waiting;
        std::string answer;
    };
    // With an empty answer the worker waits for the response head; the second answer promises 100
    // body bytes but sends 3, so the worker waits inside read_all.
    for (const Case& c : {Case{"for the answer", ""},
                          Case{"inside the body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc"}}) {
        RawResponder server(c.answer, /*hold_open=*/true);
        const std::string url = server.url("/held");
        std::stop_source stop;
        // The worker holds its own reference to the promise, so the promise outlives the loop
        // iteration even if the worker sets it late.
        auto ended = std::make_shared<std::promise<bool>>();  // true: the request failed
        std::future<bool> result = ended->get_future();
        core::start_worker(
            [url, ended] {
                net::Request request = get(url);
                // True when either the open or a body read failed; a request that somehow
                // completed sets false and fails the expectation.
                ended->set_value(!request || !read_all(request).ok);
            },
            stop.get_token());
        // Polls at most 1000 times, 5 ms apart (about five seconds), until the server has the
        // request, so the stop lands while the worker already waits.
        for (int i = 0; i < 1000 && server.received().empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_EQ(server.received().size(), 1u) << c.waiting;
        stop.request_stop();
        // A ready future within five seconds shows the stop ended the wait, since the 60-second
        // limits could not have.
        ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.waiting;
        EXPECT_TRUE(result.get()) << c.waiting;
    }
}

TEST(Inet, RequestThroughConnectionSendsHeaderLinesAndBody) {
    HttpServer server;
    server.on("/form", test_support::page("done"));
    auto connection = net::connect(session(), "127.0.0.1", server.port());
    ASSERT_TRUE(connection);
    // The space in the target checks percent-encoding: the request line must read "a=1%20b".
    auto request = net::open_request(*connection, "POST", "/form?a=1 b", "HTTP/1.1", net::flag_reload);
    ASSERT_TRUE(request);
    const std::string form = "x=1&y=2";
    // The header text holds an empty line in its middle; both Accept and X-One must still arrive
    // as headers, Accept only once, and no Expect header may go with the body.
    ASSERT_TRUE(
        net::send_request(request, "Accept: */*\r\n\r\nX-One: 1",
                          std::span(reinterpret_cast<const unsigned char*>(form.data()), form.size())));
    EXPECT_EQ(read_all(request).bytes, "done");
    EXPECT_EQ(net::query_status(request), 200);

    const auto received = server.last_request();
    EXPECT_EQ(received.request_line, "POST /form?a=1%20b HTTP/1.1");
    EXPECT_EQ(received.body, form);
    // The agent name given to open_internet becomes the User-Agent header.
    EXPECT_EQ(received.header("User-Agent"), "inet-test");
    EXPECT_EQ(received.header("Accept"), "*/*");
    EXPECT_EQ(received.header("X-One"), "1");
    EXPECT_EQ(received.header_count("Accept"), 1);
    EXPECT_FALSE(received.header("Expect"));
}

TEST(Inet, ConnectRefusesHostsThatAreNotOne) {
    const auto internet = session();
    // Each string carries something besides a host name: nothing, a query, an unmatched bracket,
    // user info, a space or a path.
    for (const char* host : {"", "example.org?q=1", "[", "user@host", "a b", "a/b"})
        EXPECT_FALSE(net::connect(internet, host, 80)) << host;
    // 70000 is above the largest port, 65535, so it is refused, while port 0 is accepted.
    EXPECT_FALSE(net::connect(internet, "a.example", 70000));
    EXPECT_TRUE(net::connect(internet, "a.example", 0));
}

TEST(Inet, ReadsStreamAsBytesArriveAndNeverExceedTheAskedSize) {
    HttpServer server;
    // The rest of the body never comes: a read that waited for the whole body would stall.
    server.on("/slow", test_support::stall_after(std::string(5000, 'a'), 100000));
    // A 1.5-second limit lets the final stalled read fail quickly, well inside the ten seconds
    // checked below.
    ShortStall limit(std::chrono::milliseconds(1500));
    auto request = get(server.url("/slow"));
    ASSERT_TRUE(request);
    // The announced length, 100000, is reported, though only 5000 bytes will ever come.
    EXPECT_EQ(net::query_content_length(request), 100000);
    std::vector<unsigned char> area(64);
    std::size_t got = 0;
    // Each read must return bytes as soon as some have arrived, never more than the 64-byte
    // buffer.
    while (got < 5000) {
        const auto result = net::read_piece(request, area);
        ASSERT_TRUE(result.ok);
        ASSERT_GT(result.count, 0u);
        ASSERT_LE(result.count, area.size());
        got += result.count;
    }
    // Then nothing arrives: the read ends as a failure instead of waiting for ever.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(net::read_piece(request, area).ok);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // The failed read leaves a non-empty error text.
    EXPECT_FALSE(net::query_error(request).empty());
}

TEST(Inet, SlowReaderOfAFastServerGetsEveryByteInOrder) {
    // The server outruns small reads by far, so the transfer pauses and resumes many times.
    HttpServer server;
    // 6u << 20 is 6 MiB, 6,291,456 bytes.
    const std::size_t size = 6u << 20;
    server.on("/big", test_support::large_body(size));
    auto request = get(server.url("/big"));
    ASSERT_TRUE(request);
    const Body body = read_all(request, 1000);
    ASSERT_TRUE(body.ok);
    ASSERT_EQ(body.bytes.size(), size);
    // Compares each byte with large_body_byte, so a lost, doubled or reordered piece fails at its
    // offset.
    for (std::size_t i = 0; i < size; ++i)
        ASSERT_EQ(static_cast<unsigned char>(body.bytes[i]), test_support::large_body_byte(i)) << "at " << i;
}

TEST(Inet, ServerThatNeverAnswersFailsTheOpenInBoundedTime) {
    RawResponder silent(std::string(), /*hold_open=*/true);
    ShortStall limit(std::chrono::milliseconds(1000));
    const auto start = std::chrono::steady_clock::now();
    // The open itself fails once no head arrives within the one-second limit.
    EXPECT_FALSE(get(silent.url("/")));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(Inet, RawHeadersAreThoseOfTheFinalResponse) {
    // The headers are compared byte for byte, so both answers come from raw responders.
    RawResponder server("HTTP/1.1 200 OK\r\nSet-Cookie: f=1; path=/final\r\nContent-Length: 3\r\n\r\nend");
    // The redirect's body "moved" is 5 bytes, matching its Content-Length.
    RawResponder hop("HTTP/1.1 302 Found\r\nLocation: " + server.url("/final") +
                     "\r\nContent-Length: 5\r\n\r\nmoved");

    auto followed = get(hop.url("/hop"));
    ASSERT_TRUE(followed);
    EXPECT_EQ(read_all(followed).bytes, "end");
    // Raw headers end with one CRLF after the last header, without the blank line.
    EXPECT_EQ(net::query_raw_headers(followed),
              "HTTP/1.1 200 OK\r\nSet-Cookie: f=1; path=/final\r\nContent-Length: 3\r\n");
    EXPECT_EQ(net::query_status(followed), 200);

    // With flag_no_auto_redirect the 302 itself is the response, its body and headers included.
    auto kept = get(hop.url("/hop"), net::flag_no_auto_redirect);
    ASSERT_TRUE(kept);
    EXPECT_EQ(read_all(kept).bytes, "moved");
    EXPECT_EQ(net::query_raw_headers(kept),
              "HTTP/1.1 302 Found\r\nLocation: " + server.url("/final") + "\r\nContent-Length: 5\r\n");
}

TEST(Inet, RedirectLoopEndsAfterTenFollowedRedirects) {
    HttpServer server;
    server.on("/loop", server.redirect(302, "/loop"));
    auto request = get(server.url("/loop"));
    ASSERT_TRUE(request);
    EXPECT_FALSE(read_all(request).ok);
    // The first request plus ten followed redirects make 11; the eleventh 302 is not followed, so
    // the status stays 302 and the body read fails.
    EXPECT_EQ(server.request_count(), 11u);
    EXPECT_EQ(net::query_status(request), 302);
}

TEST(Inet, LineEndsAreCrLfWhateverTheServerSent) {
    // Bare LF line ends in the head; the raw headers come back with CRLF.
    RawResponder odd("HTTP/1.1 200 OK\nX-A: 1\nContent-Length: 2\n\nhi");
    auto request = get(odd.url("/"));
    ASSERT_TRUE(request);
    EXPECT_EQ(read_all(request).bytes, "hi");
    EXPECT_EQ(net::query_raw_headers(request), "HTTP/1.1 200 OK\r\nX-A: 1\r\nContent-Length: 2\r\n");
}

TEST(Inet, BodyCutOffMidwayDeliversWhatCameThenFails) {
    HttpServer server;
    server.on("/cut", test_support::cut_body("half", 8));
    auto request = get(server.url("/cut"));
    ASSERT_TRUE(request);
    const Body body = read_all(request);
    // The bytes that came, "half", are delivered, and the read then ends as a failure rather than
    // a clean end.
    EXPECT_EQ(body.bytes, "half");
    EXPECT_FALSE(body.ok);
}

TEST(Inet, ContentLengthIsReadFromTheResponse) {
    HttpServer server;
    server.on("/sized", test_support::page("12345"));
    // The unsized answer must give no content length, yet its body still reads to the end.
    server.on("/unsized", test_support::trickle("abc", 10, std::chrono::milliseconds(0)));
    auto sized = get(server.url("/sized"));
    auto unsized = get(server.url("/unsized"));
    EXPECT_EQ(net::query_content_length(sized), 5);
    EXPECT_EQ(net::query_content_length(unsized), std::nullopt);
    EXPECT_EQ(read_all(unsized).bytes, "abc");
}

TEST(Inet, NothingListeningMeansNoResponse) {
    int port;
    {
        HttpServer gone;
        port = gone.port();
    }
    EXPECT_FALSE(get("http://127.0.0.1:" + std::to_string(port) + "/"));
    // connect is dereferenced unchecked, so it must succeed even with nothing listening; the
    // failure only shows when the request is sent.
    auto connection = net::connect(session(), "127.0.0.1", port);
    auto request = net::open_request(*connection, "GET", "/", "HTTP/1.1", 0);
    EXPECT_FALSE(net::send_request(request, ""));
    EXPECT_FALSE(net::read_piece(request, std::span<unsigned char>()).ok);
    EXPECT_EQ(net::query_raw_headers(request), std::nullopt);
}

TEST(Inet, OnlyHttpAddressesOpen) {
    // A non-HTTP scheme fails, and so does an address with no scheme at all.
    for (const char* url : {"ftp://127.0.0.1/", "file:///etc/passwd", "127.0.0.1/"})
        EXPECT_FALSE(get(url)) << url;
}

TEST(Inet, ConnectToReachesAFixedAddressWithItsOwnHostHeader) {
    HttpServer server;
    server.on("/list", test_support::page("listing"));
    // Connections for btsp.example:80 go to the loopback server's port, while the Host header
    // keeps the name.
    test_support::ConnectTo mapping("btsp.example:80", server.port());
    auto request = get("http://btsp.example/list?q=1");
    ASSERT_TRUE(request);
    EXPECT_EQ(read_all(request).bytes, "listing");
    EXPECT_EQ(server.last_request().header("Host"), "btsp.example");
    EXPECT_EQ(server.last_request().target, "/list?q=1");
}

TEST(Inet, ListedProxyCarriesHttpRequests) {
    HttpServer proxy;
    proxy.on("*", test_support::page("via proxy"));
    // Listed mode with an "http=host:port" list sends the request to the proxy, with the absolute
    // URL in its request line.
    const auto internet = net::open_internet("inet-test", net::ProxyMode::listed,
                                             "http=127.0.0.1:" + std::to_string(proxy.port()));
    auto request = net::open_url(*internet, "http://far.example/x", "", 0);
    ASSERT_TRUE(request);
    EXPECT_EQ(read_all(request).bytes, "via proxy");
    EXPECT_EQ(proxy.last_request().request_line, "GET http://far.example/x HTTP/1.1");
}

TEST(Inet, CookieStoreIsSharedByEveryRequestUnlessOneOptsOut) {
    HttpServer server;
    server.on("/set", test_support::set_cookies({"session=abc; path=/"}));
    server.on("/echo", test_support::cookie_echo());
    // A host of its own keeps this test's cookie away from every other test's requests.
    test_support::ConnectTo mapping("cookies.example:80", server.port());

    // With flag_no_cookies the cookie set here is not stored, so the following echo is empty.
    auto no_store = get("http://cookies.example/set", net::flag_no_cookies);
    read_all(no_store);
    auto before = get("http://cookies.example/echo");
    EXPECT_EQ(read_all(before).bytes, "");

    auto set = get("http://cookies.example/set");
    read_all(set);
    // A new session, a connection and HTTP/1.0 still send the stored cookie: one store serves
    // every session.
    auto connection = net::connect(session(), "cookies.example", 80);
    auto later = net::open_request(*connection, "GET", "/echo", "HTTP/1.0", 0);
    ASSERT_TRUE(net::send_request(later, "Accept: */*\r\n\r\n"));
    EXPECT_EQ(read_all(later).bytes, "session=abc");
    EXPECT_EQ(server.last_request().version, "HTTP/1.0");

    // Opting out also keeps stored cookies from being sent.
    auto opted_out = get("http://cookies.example/echo", net::flag_no_cookies);
    EXPECT_EQ(read_all(opted_out).bytes, "");
}

}  // namespace
