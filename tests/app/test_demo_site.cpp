// The offline demo site as the program and its browser views meet it: hosts told apart by the
// Host header, player links taken exactly as sent, the proxy form, HTTPS, the version page.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/files.h"
#include "tests/support/programs.h"
#include "text/charset.h"

namespace {

// The suite shares one demo-site process, started before the first test and deleted after the
// last. Its two ports are kept in statics so the static helpers and every test reach the same
// server.
class DemoSite : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        site = new test_support::DemoSiteProcess(XINGHE_DEMO_SITE);
        // Ports are read once, here. A test that sees zero, as the ASSERT_GT checks do, stops
        // before sending anything.
        http_port = site->http_port();
        https_port = site->https_port();
    }
    static void TearDownTestSuite() {
        delete site;
        site = nullptr;
    }

    // The whole reply to `request`, sent as it stands to the plain port.
    static std::string exchange(const std::string& request) {
        // Each call opens its own connection to the loopback address. The loop below reads until
        // recv returns 0 or fails, so the string holds everything the site sent before it closed
        // the connection.
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(http_port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string reply;
        // If connect fails or send writes fewer bytes than asked, nothing is read and an empty
        // reply comes back, which the tests' status checks then reject.
        if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            send(s, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            // Exactly n bytes are appended from each 4096-byte chunk, so binary bodies such as the
            // film keep any zero bytes they contain.
            for (ssize_t n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;)
                reply.append(buffer, static_cast<size_t>(n));
        }
        close(s);
        return reply;
    }
    // Builds a request that has only a Host header. For example, get("hd-player.example", "/x")
    // sends "GET /x HTTP/1.1\r\nHost: hd-player.example\r\n\r\n". The target is inserted
    // untouched, which lets the player cases send links exactly as written.
    static std::string get(const std::string& host, const std::string& target) {
        return exchange("GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    }

    static test_support::DemoSiteProcess* site;
    static int http_port;
    static int https_port;
};

test_support::DemoSiteProcess* DemoSite::site = nullptr;
int DemoSite::http_port = 0;
int DemoSite::https_port = 0;

TEST_F(DemoSite, PlayersShowTheLinkTheyWereAskedToPlayAsItWasSent) {
    ASSERT_GT(http_port, 0);
    struct Case {
        const char* host;
        const char* target;
        const char* shown;  // as the page shows it, HTML-escaped
    };
    // The first target begins with two slashes and carries a second '?' and an '&' inside the url
    // value. The page must show everything after "url=" with only '&' escaped as "&amp;", so
    // "&dn=a%20b" stays part of the link instead of being split off as another parameter.
    const Case cases[] = {
        {"cloud-player.example", "//uc_client/model/api.php?url=magnet:?xt=urn:btih:ABC&dn=a%20b",
         "magnet:?xt=urn:btih:ABC&amp;dn=a%20b"},
        {"cloud-player.example", "/play.php?url=ed2k://|file|a.avi|123|ABC|", "ed2k://|file|a.avi|123|ABC|"},
        {"hd-player.example", "/api/play.jsp?url=a_b%2Fc%20d%7Ee", "a_b%2Fc%20d%7Ee"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const std::string reply = get(c.host, c.target);
        // rfind with position 0 is a starts-with test: it returns 0 only when the reply begins
        // with that status prefix.
        EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply.substr(0, 40);
        EXPECT_NE(reply.find(std::string("<code>") + c.shown + "</code>"), std::string::npos);
    }
}

TEST_F(DemoSite, PlayerPagesPlayTheFilmWithTheBrowsersOwnControls) {
    struct Case {
        const char* host;
        const char* target;
    };
    const Case cases[] = {
        {"cloud-player.example", "//uc_client/model/api.php?url=magnet:?xt=urn:btih:ABC"},
        {"hd-player.example", "/api/play.jsp?url=a_b"},
        {"live-tv.example", "/images/img/100/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const std::string reply = get(c.host, c.target);
        EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply.substr(0, 40);
        // The attribute run is matched as one string, so a page that reordered src, controls and
        // autoplay would fail.
        EXPECT_NE(reply.find("src=\"/demo-film.webm\" controls autoplay"), std::string::npos);
    }
}

// A browser reads a film in pieces: each range is answered with exactly its bytes.
TEST_F(DemoSite, TheFilmIsServedWholeAndInRanges) {
    std::vector<unsigned char> bytes;
    // The expected bytes come from the film file in the build directory, so the site must serve
    // exactly that file.
    ASSERT_TRUE(core::read_whole_file(XINGHE_BUILD_DIR "/demo-film.webm", bytes));
    const std::string film(bytes.begin(), bytes.end());
    const size_t size = film.size();
    const std::string total = "/" + std::to_string(size);
    struct Case {
        std::string range;  // the Range header; empty for none
        int status;
        std::string content_range;  // empty: none expected
        size_t from, length;        // the bytes expected
    };
    const Case cases[] = {
        {"", 200, "", 0, size},
        {"bytes=0-99", 206, "bytes 0-99" + total, 0, 100},
        {"bytes=100-", 206, "bytes 100-" + std::to_string(size - 1) + total, 100, size - 100},
        {"bytes=-50", 206, "bytes " + std::to_string(size - 50) + "-" + std::to_string(size - 1) + total,
         size - 50, 50},
        {"bytes=10-99999999999", 206, "bytes 10-" + std::to_string(size - 1) + total, 10, size - 10},
        {"bytes=0-1,5-6", 200, "", 0, size},  // several ranges: the whole film
        {"bytes=" + std::to_string(size) + "-", 416, "bytes *" + total, 0, 0},
        {"bytes=9-2", 416, "bytes *" + total, 0, 0},
        {"bytes=-0", 416, "bytes *" + total, 0, 0},
        {"bytes=a-b", 416, "bytes *" + total, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range);
        std::string request = "GET /demo-film.webm HTTP/1.1\r\nHost: live-tv.example\r\n";
        if (!c.range.empty()) request += "Range: " + c.range + "\r\n";
        const std::string reply = exchange(request + "\r\n");
        const size_t head_end = reply.find("\r\n\r\n");
        ASSERT_NE(head_end, std::string::npos);
        // Keeping the first CRLF of the blank line (head_end + 2) lets each header search require
        // "\r\n" after its value, even for the last header.
        const std::string head = reply.substr(0, head_end + 2);
        EXPECT_EQ(head.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u) << head;
        // A 416 reply is checked only for its status and Content-Range; its body is not compared.
        if (c.status == 416) {
            EXPECT_NE(head.find("Content-Range: " + c.content_range + "\r\n"), std::string::npos) << head;
            continue;
        }
        EXPECT_NE(head.find("Content-Type: video/webm\r\n"), std::string::npos);
        EXPECT_NE(head.find("Accept-Ranges: bytes\r\n"), std::string::npos);
        if (!c.content_range.empty()) {
            EXPECT_NE(head.find("Content-Range: " + c.content_range + "\r\n"), std::string::npos) << head;
        }
        // The body after the blank line must equal the expected slice exactly, so extra or missing
        // bytes both fail. With no Range header sent, the slice is the whole film.
        EXPECT_TRUE(reply.substr(head_end + 4) == film.substr(c.from, c.length));
    }
}

TEST_F(DemoSite, AnswersByHostAndInTheProxyForm) {
    EXPECT_NE(get("live-tv.example", "/images/img/100/").find("200 OK"), std::string::npos);
    // The absolute-URI form, as a proxy receives it, must reach the same page as the plain path
    // does.
    EXPECT_NE(exchange("GET http://live-tv.example/images/img/100/ HTTP/1.1\r\nHost: live-tv.example\r\n\r\n")
                  .find("200 OK"),
              std::string::npos);
    // The same path on another host, and a host nobody serves, are not found.
    EXPECT_NE(get("cloud-player.example", "/images/img/100/").find("404"), std::string::npos);
    EXPECT_NE(get("stranger.example", "/").find("404"), std::string::npos);
}

TEST_F(DemoSite, TheVersionPageNamesTheProgramsOwnVersionInGbk) {
    // Each expected fragment is converted to GBK before searching, so the page must both declare
    // gbk and actually send its text in that encoding.
    const std::string reply = get("update.example", "/xinghe/version.html");
    EXPECT_NE(reply.find("charset=gbk"), std::string::npos);
    EXPECT_NE(reply.find(text::utf8_to_gbk("1：v3.3.6</p>")), std::string::npos);
    EXPECT_NE(reply.find(text::utf8_to_gbk("3：")), std::string::npos);
}

// Its HTTPS hosts present a certificate for their names from the authority the site wrote
// out, which a client given that file verifies without being told to look away.
TEST_F(DemoSite, ServesItsHttpsHostsUnderItsOwnAuthority) {
    ASSERT_GT(https_port, 0);
    struct Case {
        const char* address;
        std::string holds;
    };
    const Case cases[] = {
        {"https://hd-player.example/api/play.jsp?url=x_y", "<code>x_y</code>"},
        {"https://update.example/xinghe/version.html", text::utf8_to_gbk("1：v3.3.6</p>")},
        {"https://bbs.xinghe.example/", text::utf8_to_gbk("欢迎来到演示论坛")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const std::string host = std::string(c.address).substr(8, std::string(c.address).find('/', 8) - 8);
        // --connect-to sends the host's port 443 to the local HTTPS port while curl keeps the real
        // name for the TLS handshake. --cacert makes the authority file the only trust source.
        // Merging stderr puts any TLS error text into the failure message.
        const std::string command =
            "curl -sS --max-time 10 --cacert '" + site->authority_file() + "' --connect-to " + host +
            ":443:127.0.0.1:" + std::to_string(https_port) + " '" + c.address + "' 2>&1";
        FILE* output = popen(command.c_str(), "r");
        ASSERT_NE(output, nullptr);
        std::string page;
        char buffer[4096];
        // curl's output is read until EOF. pclose's exit status is ignored, so only the page text
        // decides the case.
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, output)) > 0;) page.append(buffer, n);
        pclose(output);
        EXPECT_NE(page.find(c.holds), std::string::npos) << page.substr(0, 200);
    }
}

}  // namespace
