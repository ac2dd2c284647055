// The version check against the version page on a loopback server, reached under the page's
// real address.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/addresses.h"
#include "tests/support/http_server.h"
#include "tests/support/tls_front.h"
#include "tests/update/update_fixture.h"
#include "text/charset.h"
#include "update/version_check.h"

namespace {

using test_support::Reply;
using update_test::update_host;
using update_test::version_page_path;

// The main window as the check sees it; records what happens, in order. Texts in UTF-8.
class FakeMainWindow : public update::CheckView {
  public:
    explicit FakeMainWindow(bool answer_ok) : answer_ok_(answer_ok) {}

    text::Text current_version() override { return "v3.3.6"; }
    bool ask(const text::Text& question, const text::Text& title) override {
        events.push_back("ask " + text::gbk_to_utf8(title) + " | " + text::gbk_to_utf8(question));
        return answer_ok_;
    }
    void hide_main_window() override { events.push_back("hide"); }
    void open_update_window(const update::UpdateValues& values) override {
        events.push_back("open " + text::gbk_to_utf8(values.update_address) + " | " +
                         text::gbk_to_utf8(values.update_exe_name) +
                         (values.update_digest.empty() ? "" : " | " + values.update_digest));
    }

    std::vector<std::string> events;

  private:
    bool answer_ok_;
};

struct Case {
    const char* name;
    test_support::Handler page;
    bool answer_ok;
    std::vector<std::string> events;
};

const char* const newer_page = "<p>1：v3.3.7</p><p>2：http://update.example/x.bin</p><p>3：xinghe-3.3.7</p>";

test_support::Handler status_page(int status, std::string body) {
    return [status, body](const test_support::ReceivedRequest&) {
        Reply reply;
        reply.status = status;
        reply.body = body;
        return reply;
    };
}

TEST(VersionCheck, AsksOnlyWhenThePageNamesAnotherVersion) {
    const Case cases[] = {
        {"newer version, OK",
         test_support::gbk_page(newer_page),
         true,
         {"ask 发现新版本 | 发现新版本：v3.3.7，是否更新？", "hide",
          "open http://update.example/x.bin | xinghe-3.3.7"}},
        {"newer version, Cancel",
         test_support::gbk_page(newer_page),
         false,
         {"ask 发现新版本 | 发现新版本：v3.3.7，是否更新？"}},
        {"older version is offered too",
         test_support::gbk_page("<p>1：v3.3.5</p>"),
         false,
         {"ask 发现新版本 | 发现新版本：v3.3.5，是否更新？"}},
        {"same version", test_support::gbk_page("<p>1：v3.3.6</p><p>2：http://a/b</p><p>3：c</p>"), true, {}},
        {"spaces are part of the value",
         test_support::gbk_page("<p>1： v3.3.6</p>"),
         false,
         {"ask 发现新版本 | 发现新版本： v3.3.6，是否更新？"}},
        {"first marker anywhere, even inside 21：",
         test_support::gbk_page("<p>21：x</p><p>1：v3.3.6</p>"),
         false,
         {"ask 发现新版本 | 发现新版本：x，是否更新？"}},
        {"a UTF-8 page reads the same",
         test_support::utf8_page(newer_page, true),
         true,
         {"ask 发现新版本 | 发现新版本：v3.3.7，是否更新？", "hide",
          "open http://update.example/x.bin | xinghe-3.3.7"}},
        {"a digest is read with the address and the name",
         test_support::gbk_page(std::string(newer_page) + "<p>4：" + std::string(64, 'c') + "</p>"),
         true,
         {"ask 发现新版本 | 发现新版本：v3.3.7，是否更新？", "hide",
          "open http://update.example/x.bin | xinghe-3.3.7 | " + std::string(64, 'c')}},
        {"a version of 64 bytes",
         test_support::gbk_page("<p>1：" + std::string(64, '7') + "</p>"),
         false,
         {"ask 发现新版本 | 发现新版本：" + std::string(64, '7') + "，是否更新？"}},
        // A megabyte between the markers would otherwise be laid out in the question box.
        {"a longer one is no version", test_support::gbk_page("<p>1：" + std::string(65, '7') + "</p>"), true, {}},
        {"a megabyte is no version",
         test_support::gbk_page("<p>1：" + std::string(1 << 20, '7') + "</p>"),
         true,
         {}},
        {"no version marker", test_support::gbk_page("<p>版本：v3.3.7</p>"), true, {}},
        {"empty version value", test_support::gbk_page("<p>1：</p><p>2：http://a/b</p>"), true, {}},
        {"error page naming a version", status_page(404, text::utf8_to_gbk(newer_page)), true, {}},
        {"server error", status_page(500, ""), true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::HttpServer server;
        server.on(version_page_path(), c.page);
        test_support::TlsFront tls(server.port(), {update_host()});
        test_support::ConnectTo reach(test_support::host_port_of(addresses::update_page), tls.port());

        FakeMainWindow window(c.answer_ok);
        update::check_for_update(window);
        EXPECT_EQ(window.events, c.events);
        // The page is asked for once, with a plain GET.
        ASSERT_EQ(server.request_count(), 1u);
        EXPECT_EQ(server.last_request().request_line, "GET " + version_page_path() + " HTTP/1.1");
    }
}

// The version page says what program to install, so whoever answers at its address must prove
// to be its host: a certificate from an authority the program was not given, or one for
// another host, gets no request and asks nothing.
TEST(VersionCheck, OnlyTheVerifiedHostIsAskedForThePage) {
    struct Case {
        const char* name;
        std::string certified_host;
        bool other_authority_trusted;
    } const cases[] = {
        {"an authority the program was not given", update_host(), true},
        {"a certificate for another host", "elsewhere.example", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::HttpServer server;
        server.on(version_page_path(), test_support::gbk_page(newer_page));
        test_support::TlsFront tls(server.port(), {c.certified_host});
        std::optional<test_support::TlsFront> other;
        if (c.other_authority_trusted) other.emplace(server.port(), std::vector<std::string>{update_host()});
        test_support::ConnectTo reach(test_support::host_port_of(addresses::update_page), tls.port());

        FakeMainWindow window(true);
        update::check_for_update(window);
        EXPECT_TRUE(window.events.empty());
        EXPECT_EQ(server.request_count(), 0u);
    }
}

TEST(VersionCheck, APageThatCannotBeFetchedAsksNothing) {
    int closed_port = 0;
    {
        test_support::HttpServer gone;
        closed_port = gone.port();
    }
    test_support::ConnectTo reach(test_support::host_port_of(addresses::update_page), closed_port);
    FakeMainWindow window(true);
    update::check_for_update(window);
    EXPECT_TRUE(window.events.empty());
}

}  // namespace
