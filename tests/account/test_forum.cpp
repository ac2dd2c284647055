// Logging into a loopback forum at the program's own forum address, and the account panel
// filled from its pages.

#include "account/forum.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/account/forum_fixture.h"
#include "text/charset.h"
#include "text/text.h"

namespace {

using account_test::Forum;
using account_test::gbk;
using account_test::RecordingView;
using text::Text;

// The fields of a form body, each value percent-decoded.
std::multimap<std::string, Text> form_fields(const std::string& body) {
    // A multimap keeps repeated names, so a password that smuggled in a second username would show
    // as a count of 2; for example "a=1&b" gives a="1" and b="".
    std::multimap<std::string, Text> fields;
    for (const Text& pair : text::split_text(body, "&")) {
        const auto equals = pair.find('=');
        // With no '=', substr(0, npos) keeps the whole pair as the name and the value is empty.
        fields.emplace(pair.substr(0, equals),
                       equals == Text::npos ? "" : text::url_decode(pair.substr(equals + 1)));
    }
    return fields;
}

TEST(ForumLogin, SuccessFillsThePanelThenSaysSoAndShowsIt) {
    Forum forum;
    RecordingView view;
    view.texts["编辑框3"] = "demo";
    view.texts["编辑框1"] = "xinghe";

    EXPECT_TRUE(account::forum_login(view));

    const auto logins = forum.requests_for("/member.php");
    ASSERT_EQ(logins.size(), 1u);
    // The login goes out as an HTTP/1.1 POST, whereas the page reads in the next test use
    // HTTP/1.0.
    EXPECT_EQ(logins[0].request_line, std::string("POST ") + account::login_path + " HTTP/1.1");
    EXPECT_EQ(logins[0].header("Host"), addresses::forum_host);
    // The fields come in this fixed order; demo and xinghe need no percent-encoding, so the body
    // can be compared whole.
    EXPECT_EQ(logins[0].body,
              "fastloginfield=username&username=demo&password=xinghe&quickforward=yes&handlekey=ls");

    // Only the group is compared in GBK; the link, credit and ID are ASCII and read the same in
    // either encoding.
    EXPECT_EQ(view.texts["用户权限标签"], gbk("注册会员"));
    EXPECT_EQ(view.texts["编辑框4"], "http://bbs.xinghe.example/?fromuid=42");
    EXPECT_EQ(view.texts["用户金钱标签"], "128");
    EXPECT_EQ(view.texts["用户ID标签"], "demo");
    // The panel is written in this order: group, link, credit, then ID.
    EXPECT_EQ(view.writes,
              (std::vector<std::string>{"用户权限标签", "编辑框4", "用户金钱标签", "用户ID标签"}));
    EXPECT_EQ(view.messages, std::vector<Text>{gbk("登陆成功")});
    EXPECT_EQ(view.shown, std::vector<std::string>{"图片框2"});
}

TEST(ForumLogin, PageReadsAskAsPlainReadsAndCarryTheLoginCookie) {
    Forum forum;
    RecordingView view;
    // The view keeps its starting values (account 论坛账号, empty password), and the default reply
    // still carries the success marker.
    ASSERT_TRUE(account::forum_login(view));

    const auto reads = forum.requests_for("/home.php");
    // Exactly two reads, promotion first and then credit.
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].request_line, std::string("GET ") + account::promotion_path + " HTTP/1.0");
    EXPECT_EQ(reads[1].request_line, std::string("GET ") + account::credit_path + " HTTP/1.0");
    for (const auto& read : reads) {
        SCOPED_TRACE(read.target);
        EXPECT_EQ(read.header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
        // Accept is sent once, not duplicated.
        EXPECT_EQ(read.header_count("Accept"), 1);
        EXPECT_EQ(read.header("Accept"), "*/*");
        EXPECT_EQ(read.body, "");
        const std::string cookie = read.header("Cookie").value_or("");
        // Searched rather than compared whole, because the cookie store is process-wide and may
        // send other cookies along with this one.
        EXPECT_NE(cookie.find("xh_auth=" + forum.session()), std::string::npos) << cookie;
    }
}

// The success marker wins when both are present; markers are case-sensitive; with neither there is
// no message and no page read.
TEST(ForumLogin, ReplyMarkersDecideTheOutcome) {
    struct Case {
        const char* name;
        std::string reply;
        bool success;
        std::vector<Text> messages;
    };
    const std::vector<Case> cases = {
        {"success",
         "<root><![CDATA[<script>window.location.href='forum.php';</script>]]></root>",
         true,
         {gbk("登陆成功")}},
        {"failure", "<root><![CDATA[登录失败，您还可以尝试 4 次]]></root>", false, {gbk("登录失败")}},
        {"both count as success", "登录失败 window.location.href", true, {gbk("登陆成功")}},
        {"neither says nothing", "<root><![CDATA[请输入验证码]]></root>", false, {}},
        {"the markers are exact in case", "WINDOW.LOCATION.HREF", false, {}},
        {"an empty reply says nothing", "", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh forum per case keeps each case's request counts starting at zero.
        Forum forum;
        forum.set_login_reply(c.reply);
        RecordingView view;
        EXPECT_EQ(account::forum_login(view), c.success);
        EXPECT_EQ(view.messages, c.messages);
        EXPECT_EQ(view.shown.size(), c.success ? 1u : 0u);
        // The account pages are read only after a success, and then both of them.
        EXPECT_EQ(forum.requests_for("/home.php").size(), c.success ? 2u : 0u);
    }
}

TEST(ForumLogin, FailedLoginLeavesAnEarlierPanelAsItWas) {
    Forum forum;
    RecordingView view;
    ASSERT_TRUE(account::forum_login(view));
    // A copy of every control text after the first success, for comparison after the failure.
    const auto panel = view.texts;

    forum.set_pages(account_test::promotion_page("中级会员", "other.example/"),
                    account_test::credit_page("999"));
    forum.set_login_reply("登录失败");
    // A different account, so an ID label written by the failed login would differ from the copy.
    view.texts["编辑框3"] = "someone_else";
    EXPECT_FALSE(account::forum_login(view));

    for (const char* name : {"用户权限标签", "编辑框4", "用户金钱标签", "用户ID标签"})
        EXPECT_EQ(view.texts[name], panel.at(name)) << name;
    // The failure neither showed the panel again nor hid it.
    EXPECT_EQ(view.shown.size(), 1u);  // shown once, never hidden
    EXPECT_EQ(view.messages.back(), gbk("登录失败"));

    // A second success writes every value anew.
    forum.set_login_reply("window.location.href");
    // A bare success marker with no script around it is enough.
    EXPECT_TRUE(account::forum_login(view));
    EXPECT_EQ(view.texts["用户权限标签"], gbk("中级会员"));
    EXPECT_EQ(view.texts["编辑框4"], "http://other.example/");
    EXPECT_EQ(view.texts["用户金钱标签"], "999");
    EXPECT_EQ(view.texts["用户ID标签"], "someone_else");
}

// Whitespace is trimmed only at the ends, ASCII spaces and U+3000 alike but not tabs, and only in
// what is sent; the label keeps the account as typed.
TEST(ForumLogin, AccountIsSentTrimmedAndShownAsTyped) {
    struct Case {
        std::string typed;  // UTF-8
        std::string sent;
    };
    const std::vector<Case> cases = {
        {"  demo  ", "demo"},     {"\u3000demo\u3000 ", "demo"},  // full-width spaces too
        {"de mo", "de mo"},                                       // only the ends
        {"\tdemo", "\tdemo"},                                     // a tab is not a space
        {"论坛账号", "论坛账号"},                                 // the box as it starts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Forum forum;
        RecordingView view;
        view.texts["编辑框3"] = gbk(c.typed);
        ASSERT_TRUE(account::forum_login(view));
        const auto fields = form_fields(forum.requests_for("/member.php").at(0).body);
        // Exactly one username field, so trimming added no extra field.
        EXPECT_EQ(fields.count("username"), 1u);
        EXPECT_EQ(fields.find("username")->second, gbk(c.sent));
        EXPECT_EQ(view.texts["用户ID标签"], gbk(c.typed));
    }
}

// Each password holds characters that are special in a form body; five fields with unchanged
// values show that none split the body or was decoded twice.
TEST(ForumLogin, PasswordCharactersArriveAsTyped) {
    const std::vector<std::string> passwords = {
        "a&b=c", "1+1=2", "100%", "p%41ss", "x&password=evil&username=root", "密码：汉字", "  pad ded  ",
    };
    for (const std::string& password : passwords) {
        SCOPED_TRACE(password);
        Forum forum;
        RecordingView view;
        // The account holds & and = as well, so escaping is checked on both fields.
        view.texts["编辑框3"] = gbk("张三&x=1");
        view.texts["编辑框1"] = gbk(password);
        ASSERT_TRUE(account::forum_login(view));

        const auto fields = form_fields(forum.requests_for("/member.php").at(0).body);
        ASSERT_EQ(fields.size(), 5u);
        // The password is trimmed at both ends like the account, so "  pad ded  " arrives as "pad
        // ded".
        EXPECT_EQ(fields.find("password")->second, text::trim_both_ends(gbk(password)));
        EXPECT_EQ(fields.find("username")->second, gbk("张三&x=1"));
        EXPECT_EQ(fields.find("fastloginfield")->second, "username");
        EXPECT_EQ(fields.find("quickforward")->second, "yes");
        EXPECT_EQ(fields.find("handlekey")->second, "ls");
    }
}

TEST(ForumLogin, UnreachableForumIsToldToTheUser) {
    int closed_port;
    {
        // The server exists only to take a port; once it is destroyed, nothing listens on that
        // port.
        test_support::HttpServer gone;
        closed_port = gone.port();
    }
    test_support::ConnectTo nowhere(test_support::host_port_of(addresses::forum_base), closed_port);
    RecordingView view;
    EXPECT_FALSE(account::forum_login(view));
    EXPECT_EQ(view.messages, std::vector<Text>{gbk("无法连接论坛，请检查网络后重试")});
    EXPECT_TRUE(view.shown.empty());
    // Nothing is written and nothing is shown when the forum cannot be reached.
    EXPECT_TRUE(view.writes.empty());
}

// Pages without the markers still count as a success, but every value cut from them is empty.
TEST(ForumLogin, ChangedAccountPagesGiveEmptyValuesAfterASuccess) {
    Forum forum;
    forum.set_pages("<html>改版后的页面</html>", "<html>云币 128</html>");
    RecordingView view;
    view.texts["编辑框3"] = " demo ";
    EXPECT_TRUE(account::forum_login(view));
    EXPECT_EQ(view.texts["用户权限标签"], "");
    EXPECT_EQ(view.texts["编辑框4"], "http://");
    EXPECT_EQ(view.texts["用户金钱标签"], "");
    EXPECT_EQ(view.texts["用户ID标签"], " demo ");
    EXPECT_EQ(view.messages, std::vector<Text>{gbk("登陆成功")});
    EXPECT_EQ(view.shown, std::vector<std::string>{"图片框2"});
}

// A redirect of the login or of an account read goes on only to the forum itself over https.
// A Location that curl reads as another host, or as plain http, ends the exchange there: the
// form (password included) and the forum's cookie never leave. Every name below reaches the
// forum's own loopback server, so whatever curl followed would be counted there.
TEST(ForumLogin, RedirectsNeverTakeThePasswordOrTheCookieElsewhere) {
    Forum forum;
    const std::string forum_host = addresses::forum_host;
    // Plain-http connections to the forum host and to other.example both land on this loopback
    // server, so any redirect that curl followed would be counted.
    test_support::ConnectTo plain({forum_host + ":80", "other.example:80"}, forum.server().port(), true);
    const struct {
        const char* name;
        bool login;  // else an account read
        int status;
        std::string location;
        // 1 means only the first request arrived; 2 means the redirect was followed once.
        std::size_t requests;
    } cases[] = {
        {"one slash down to http on the forum", true, 307, "http:/" + forum_host + "/member.php", 1},
        {"one slash to another host", true, 307, "http:/other.example/member.php", 1},
        {"three slashes to another host", true, 307, "http:///other.example/member.php", 1},
        {"an account read, one slash away", false, 302, "http:/other.example/home.php", 1},
        {"an account read, no scheme, another host", false, 302, "//other.example/home.php", 1},
        {"a path on the forum itself", true, 307, "/landed", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler answers with only the status and Location, sending the client onward.
        const auto away = [&c](const test_support::ReceivedRequest&) {
            test_support::Reply reply;
            reply.status = c.status;
            reply.header("Location", c.location);
            return reply;
        };
        forum.server().on(c.login ? "/member.php" : "/home.php", away);
        // Cleared per case, so the count below is this case's alone.
        forum.server().clear_requests();
        RecordingView view;
        // A password is set, so a followed login redirect would carry it to the server and be
        // counted.
        view.texts["编辑框1"] = "secret";
        // The outcome of the login is not checked; only the requests that reached the server
        // matter here.
        if (c.login)
            account::forum_login(view);
        else
            account::read_page(text::Text(addresses::forum_base) + "/home.php");
        EXPECT_EQ(forum.server().request_count(), c.requests);
        for (const auto& request : forum.server().requests())
            EXPECT_EQ(request.header("Host"), forum_host) << request.request_line;
        // Both paths go back to an empty page, so only the next case's own handler redirects.
        forum.server().on("/member.php", test_support::page("<html></html>"));
        forum.server().on("/home.php", test_support::page("<html></html>"));
    }
}

}  // namespace
