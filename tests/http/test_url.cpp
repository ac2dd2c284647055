#include "http/url.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* address;
    const char* host;
    const char* host_with_port;
    const char* last_two_labels;
    int port;
    const char* path;
};

TEST(Url, SplitsAddressesIntoHostPortAndPath) {
    const Case cases[] = {
        {"HTTP://WWW.Example.COM:81/A/B?x=1", "www.example.com", "www.example.com:81", "example.com", 81,
         "/A/B?x=1"},
        {"https://a.b.example/", "a.b.example", "a.b.example", "b.example", 443, "/"},
        {"https://example.net:444", "example.net", "example.net:444", "example.net", 444, "/"},
        {"HTTPS://Example.net/P", "example.net", "example.net", "example.net", 443, "/P"},
        {"example.com/x", "example.com", "example.com", "example.com", 80, "/x"},
        {"example.com", "example.com", "example.com", "example.com", 80, "/"},
        // A query without a path stays part of the host.
        {"http://example.org?q=1", "example.org?q=1", "example.org?q=1", "example.org?q=1", 80, "/"},
        // User information: the host is the user name, the port whatever follows the password's colon.
        {"http://user:pass@host.example/x", "user", "user:pass@host.example", "user", 0, "/x"},
        {"http://user:8080x@host.example/x", "user", "user:8080x@host.example", "user", 8080, "/x"},
        // "http://" anywhere wins over a scheme-less start.
        {"example.com/go?to=http://example.net/x", "example.net", "example.net", "example.net", 80, "/x"},
        // Brackets are not understood.
        {"http://[::1]:81/", "[", "[::1]:81", "[", 81, "/"},
        {"http://localhost:8080/a", "localhost", "localhost:8080", "localhost", 8080, "/a"},
        // "https://" counts only at the very start; "https" alone still chooses port 443.
        {" https://x.example/", " https", " https:", " https", 0, "//x.example/"},
        {"httpsx.example/a", "httpsx.example", "httpsx.example", "httpsx.example", 443, "/a"},
        {"", "", "", "", 80, "/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(http::url_host(c.address), c.host);
        EXPECT_EQ(http::url_host(c.address, false, true), c.host_with_port);
        EXPECT_EQ(http::url_host(c.address, true), c.last_two_labels);
        EXPECT_EQ(http::url_port(c.address), c.port);
        EXPECT_EQ(http::url_path(c.address), c.path);
    }
}

TEST(Url, LowerCasesAsciiOnly) {
    // GBK double-byte characters in the host are left alone: 0xC1 0x41 is one character.
    EXPECT_EQ(http::url_host("http://A\xC1\x41.Example/"), "a\xC1\x41.example");
    EXPECT_EQ(http::url_path("http://A\xC1\x41.Example/\xC1\x41"), "/\xC1\x41");
}

TEST(Url, ValueAfterColon) {
    const std::pair<const char*, const char*> cases[] = {
        {"Location: http://a.example/b", "http://a.example/b"},
        {"Server", ""},
        {"Location:  /x ", "/x"},
        {"a: b: c", "b: c"},
        {"Empty:", ""},
        {"Wide:\xA1\xA1v\xA1\xA1", "v"},  // the full-width space is a space too
        {":", ""},
    };
    for (const auto& [line, value] : cases) EXPECT_EQ(http::value_after_colon(line), value) << line;
}

}  // namespace
