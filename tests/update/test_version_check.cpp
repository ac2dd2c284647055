// The version check against the version page on a loopback server, reached under the page's
// real address: only a newer version on a page signed with the key the check is given asks.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/addresses.h"
#include "tests/support/http_server.h"
#include "tests/support/tls_front.h"
#include "tests/update/signed_pages.h"
#include "tests/update/update_fixture.h"
#include "text/charset.h"
#include "update/version_check.h"

namespace {

using test_support::Reply;
using update_test::sha256_hex;
using update_test::SigningKey;
using update_test::update_host;
using update_test::version_page;
using update_test::version_page_path;

// The main window as the check sees it; records what happens, in order. Texts in UTF-8.
class FakeMainWindow : public update::CheckView {
  public:
    // answer_ok_ is what every ask returns: true for OK, false for Cancel.
    explicit FakeMainWindow(bool answer_ok) : answer_ok_(answer_ok) {}

    // v3.3.6 is the running version that every case's page is compared against.
    text::Text current_version() override { return "v3.3.6"; }
    bool ask(const text::Text& question, const text::Text& title) override {
        // Each callback appends one event that starts with its kind, so a case's expected list
        // checks both what happened and in which order. Texts arrive as GBK and are converted for
        // comparison.
        events.push_back("ask " + text::gbk_to_utf8(title) + " | " + text::gbk_to_utf8(question));
        return answer_ok_;
    }
    void tell(const text::Text& message, const text::Text& title) override {
        events.push_back("tell " + text::gbk_to_utf8(title) + " | " + text::gbk_to_utf8(message));
    }
    void hide_main_window() override { events.push_back("hide"); }
    // The digest is appended without conversion, unlike the address and the program name.
    void open_update_window(const update::UpdateValues& values) override {
        events.push_back("open " + text::gbk_to_utf8(values.update_address) + " | " +
                         text::gbk_to_utf8(values.update_exe_name) + " | " + values.update_digest);
    }
    void log(const std::string& line) override { events.push_back("log " + line); }

    std::vector<std::string> events;

  private:
    bool answer_ok_;
};

// page is served at the version page path, answer_ok answers any question, and events is the exact
// list expected. An empty list means the check must stay silent.
struct Case {
    const char* name;
    test_support::Handler page;
    bool answer_ok;
    std::vector<std::string> events;
};

// newer_page is an unsigned page offering v3.3.7. asked and opened are the events the check gives
// when it offers that page and the offer is taken.
const std::string digest = sha256_hex("the new program");
const std::string newer_page = version_page("v3.3.7", "http://update.example/x.bin", "xinghe-3.3.7", digest);
const std::string asked = "ask 发现新版本 | 发现新版本：v3.3.7，是否更新？";
const std::string opened = "open http://update.example/x.bin | xinghe-3.3.7 | " + digest;

test_support::Handler status_page(int status, std::string body) {
    return [status, body](const test_support::ReceivedRequest&) {
        Reply reply;
        reply.status = status;
        reply.body = body;
        return reply;
    };
}

// `signed_page` with its text from `from` on replaced by `to`.
std::string changed(std::string signed_page, const std::string& from, const std::string& to) {
    // Only the first occurrence is replaced. When from is absent, the page becomes "marker not
    // found", which yields no events, so any case built with changed that expects a log line fails
    // instead of testing the untouched page.
    const std::size_t at = signed_page.find(from);
    return at == std::string::npos ? std::string("marker not found")
                                   : signed_page.replace(at, from.size(), to);
}

void expect_check(const Case& c, const std::string& public_key,
                  update::UpdateMode mode = update::UpdateMode::self_update) {
    SCOPED_TRACE(c.name);
    // A plain HTTP server holds the page, and a TLS front certified for the update host forwards
    // to it. ConnectTo sends the page address's host and port to that front, so the check fetches
    // from the real address.
    test_support::HttpServer server;
    server.on(version_page_path(), c.page);
    test_support::TlsFront tls(server.port(), {update_host()});
    test_support::ConnectTo reach(test_support::host_port_of(addresses::update_page), tls.port());

    FakeMainWindow window(c.answer_ok);
    update::check_for_update(window, public_key, mode);
    EXPECT_EQ(window.events, c.events);
    // The page is asked for once, with a plain GET.
    ASSERT_EQ(server.request_count(), 1u);
    EXPECT_EQ(server.last_request().request_line, "GET " + version_page_path() + " HTTP/1.1");
}

TEST(VersionCheck, AsksOnlyForANewerVersionOnAPageSignedWithTheKeyItCarries) {
    const SigningKey key;
    const SigningKey other_key;
    // One case moves the part from "<p>5" onward ahead of the rest, behind an extra paragraph,
    // which shows that the signature's place on the page does not matter.
    const std::string signed_page = key.sign(newer_page);
    // Rejections of a page naming v3.3.7 log this prefix followed by the reason.
    const std::string ignored = "log version page naming v3.3.7 ignored: ";
    // An offer answered OK gives ask, hide and open in that order; Cancel gives only the ask.
    // v3.3.10 is offered because 10 beats 6 as a number, though not as text. Tampering after
    // signing logs "signature does not verify", and the version edit logs the edited v3.3.8, so
    // the version is read before verifying. A digest in capitals and a missing digest get their
    // own reason. A 64-byte version is asked about, but 65 bytes, surrounding spaces or v3.3.x
    // give nothing. Only the first "1：" counts, so "<p>21：x</p>" hides the signed page.
    const Case cases[] = {
        {"signed newer version, OK", test_support::gbk_page(signed_page), true, {asked, "hide", opened}},
        {"signed newer version, Cancel", test_support::gbk_page(signed_page), false, {asked}},
        {"a UTF-8 page reads the same",
         test_support::utf8_page(signed_page, true),
         true,
         {asked, "hide", opened}},
        {"the signature anywhere on the page",
         test_support::gbk_page("<p>说明</p>" + signed_page.substr(signed_page.find("<p>5")) +
                                signed_page.substr(0, signed_page.find("<p>5"))),
         true,
         {asked, "hide", opened}},
        {"v3.3.10 is newer than v3.3.6",
         test_support::gbk_page(key.sign(version_page("v3.3.10", "http://a/b", "c", digest))),
         false,
         {"ask 发现新版本 | 发现新版本：v3.3.10，是否更新？"}},
        {"a version of 64 bytes",
         test_support::gbk_page(key.sign(version_page(std::string(64, '7'), "http://a/b", "c", digest))),
         false,
         {"ask 发现新版本 | 发现新版本：" + std::string(64, '7') + "，是否更新？"}},

        // Whoever answers at the page's address cannot make it an offer.
        {"no signature", test_support::gbk_page(newer_page), true, {ignored + "no signature"}},
        {"signed with another key",
         test_support::gbk_page(other_key.sign(newer_page)),
         true,
         {ignored + "signature does not verify"}},
        {"version changed after signing",
         test_support::gbk_page(changed(signed_page, "1：v3.3.7", "1：v3.3.8")),
         true,
         {"log version page naming v3.3.8 ignored: signature does not verify"}},
        {"address changed after signing",
         test_support::gbk_page(changed(signed_page, "update.example/x.bin", "update.example/y.bin")),
         true,
         {ignored + "signature does not verify"}},
        {"name changed after signing",
         test_support::gbk_page(changed(signed_page, "xinghe-3.3.7", "xinghe-3.3.8")),
         true,
         {ignored + "signature does not verify"}},
        {"digest changed after signing",
         test_support::gbk_page(changed(signed_page, digest, sha256_hex("another program"))),
         true,
         {ignored + "signature does not verify"}},
        {"digest in capitals after signing",
         test_support::gbk_page(changed(signed_page, digest.substr(0, 8), "ABCDEF01")),
         true,
         {ignored + "values that cannot be signed"}},
        {"signature cut short",
         test_support::gbk_page(changed(signed_page, "==</p>", "</p>")),
         true,
         {ignored + "signature does not verify"}},
        {"no digest",
         test_support::gbk_page(changed(signed_page, "<p>4：", "<p>")),
         true,
         {ignored + "values that cannot be signed"}},

        // Never back: the running version is the floor.
        {"signed older version",
         test_support::gbk_page(key.sign(version_page("v3.3.5", "http://a/b", "c", digest))),
         true,
         {}},
        {"signed equal version",
         test_support::gbk_page(key.sign(version_page("v3.3.6", "http://a/b", "c", digest))),
         true,
         {}},
        {"v3.3.06 is v3.3.6",
         test_support::gbk_page(key.sign(version_page("v3.3.06", "http://a/b", "c", digest))),
         true,
         {}},
        {"a signed page naming no number is no version",
         test_support::gbk_page(key.sign(version_page("v3.3.x", "http://a/b", "c", digest))),
         true,
         {}},
        {"spaces around the version make no version", test_support::gbk_page("<p>1： v3.3.7</p>"), true, {}},
        {"first marker anywhere, even inside 21：",
         test_support::gbk_page("<p>21：x</p>" + signed_page),
         true,
         {}},
        // A megabyte between the markers would otherwise be laid out in the question box.
        {"a longer one is no version",
         test_support::gbk_page("<p>1：" + std::string(65, '7') + "</p>"),
         true,
         {}},
        {"a megabyte is no version",
         test_support::gbk_page("<p>1：" + std::string(1 << 20, '7') + "</p>"),
         true,
         {}},
        {"no version marker", test_support::gbk_page("<p>版本：v3.3.7</p>"), true, {}},
        {"empty version value", test_support::gbk_page("<p>1：</p><p>2：http://a/b</p>"), true, {}},
        {"error page naming a version", status_page(404, text::utf8_to_gbk(signed_page)), true, {}},
        {"server error", status_page(500, ""), true, {}},
    };
    // Each case gets its own server, TLS front and window, and is checked against the key whose
    // signature the good pages carry. A 404 carrying the signed newer page and a 500 both stay
    // silent.
    for (const Case& c : cases) expect_check(c, key.public_key());
}

// The packaged program checks the same page the same way, and a believed newer version is only
// told of: nothing is asked, hidden or opened, whatever the answer would have been.
TEST(VersionCheck, APackagedProgramOnlyTellsOfANewerSignedVersion) {
    const SigningKey key;
    const std::string told = "tell 发现新版本 | 发现新版本：v3.3.7，请通过系统的软件包管理器更新。";
    // The believed version gives one tell and no hide or open, so answer_ok has no effect.
    // Rejections log the same reasons as in self-update mode.
    const Case cases[] = {
        {"signed newer version", test_support::gbk_page(key.sign(newer_page)), true, {told}},
        {"signed newer version, Cancel would be the answer",
         test_support::gbk_page(key.sign(newer_page)),
         false,
         {told}},
        {"no signature",
         test_support::gbk_page(newer_page),
         true,
         {"log version page naming v3.3.7 ignored: no signature"}},
        {"signed with another key",
         test_support::gbk_page(SigningKey().sign(newer_page)),
         true,
         {"log version page naming v3.3.7 ignored: signature does not verify"}},
        {"signed equal version",
         test_support::gbk_page(key.sign(version_page("v3.3.6", "http://a/b", "c", digest))),
         true,
         {}},
        {"server error", status_page(500, ""), true, {}},
    };
    for (const Case& c : cases) expect_check(c, key.public_key(), update::UpdateMode::tell_only);
}

// A build whose key is no key (a mistyped release setting) verifies nothing.
TEST(VersionCheck, AKeyThatIsNoKeyVerifiesNothing) {
    const SigningKey key;
    const std::string public_key = key.public_key();
    // The three carried keys are empty, the real key without its first four characters, and 44 '!'
    // characters. Each gives the same log line, even though the page is properly signed by key.
    for (const std::string& carried : {std::string(), public_key.substr(4), std::string(44, '!')}) {
        expect_check({"broken key",
                      test_support::gbk_page(key.sign(newer_page)),
                      true,
                      {"log version page naming v3.3.7 ignored: no usable public key built in"}},
                     carried);
    }
}

TEST(VersionCheck, VersionsCompareAsDottedNumbers) {
    const struct {
        const char* newest;
        const char* current;
        bool newer;
    } cases[] = {
        {"v3.3.10", "v3.3.9", true},
        {"v3.3.9", "v3.3.10", false},
        {"v3.4", "v3.3.9", true},
        {"v3.3.6.1", "v3.3.6", true},
        {"v3.3.6.0", "v3.3.6", false},
        {"v3.3", "v3.3.0", false},
        {"3.3.7", "v3.3.6", true},
        {"V4", "v3.3.6", true},
        {"v10.0.0", "v9.99.99", true},
        {"v3.3.007", "v3.3.6", true},
        {"v3.3.6", "v3.3.6", false},
        {"v3.3.5", "v3.3.6", false},
        {"v99999999999999999999999.0", "v99999999999999999999998.9", true},
        {"v3..7", "v3.3.6", false},
        {"v3.3.7.", "v3.3.6", false},
        {"v3.3.7-beta", "v3.3.6", false},
        {"", "v3.3.6", false},
        {"v", "v3.3.6", false},
        {"v3.3.7", "", false},
        {"v3.3.7", "dev", false},
        {"+3.3.7", "v3.3.6", false},
        {"vv3.3.7", "v3.3.6", false},
    };
    // On failure the message names the pair that was compared.
    for (const auto& c : cases)
        EXPECT_EQ(update::is_newer_version(c.newest, c.current), c.newer)
            << c.newest << " over " << c.current;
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
    const SigningKey key;
    // Each pass points the update address at tls. Success means no events and no request reaching
    // the server behind it, not even the GET that expect_check counts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::HttpServer server;
        server.on(version_page_path(), test_support::gbk_page(key.sign(newer_page)));
        test_support::TlsFront tls(server.port(), {c.certified_host});
        std::optional<test_support::TlsFront> other;
        if (c.other_authority_trusted) other.emplace(server.port(), std::vector<std::string>{update_host()});
        test_support::ConnectTo reach(test_support::host_port_of(addresses::update_page), tls.port());

        FakeMainWindow window(true);
        update::check_for_update(window, key.public_key());
        EXPECT_TRUE(window.events.empty());
        EXPECT_EQ(server.request_count(), 0u);
    }
}

TEST(VersionCheck, APageThatCannotBeFetchedAsksNothing) {
    // The server is started and destroyed inside the braces, leaving a port that no server in the
    // test listens on any more.
    int closed_port = 0;
    {
        test_support::HttpServer gone;
        closed_port = gone.port();
    }
    test_support::ConnectTo reach(test_support::host_port_of(addresses::update_page), closed_port);
    FakeMainWindow window(true);
    // No page arrives, so any key will do. The check must end with no event, not even a log line.
    update::check_for_update(window, SigningKey().public_key());
    EXPECT_TRUE(window.events.empty());
}

}  // namespace
