// The demo site's side of the update: by default its version page offers nothing; asked for a
// newer version, it offers one signed with the demo's key (the one the program carries unless
// a release key was built in), whose download is a program for this machine, with its digest.

#include <gtest/gtest.h>

#include "config/addresses.h"
#include "config/update_key.h"
#include "http/download.h"
#include "tests/support/http_server.h"
#include "tests/support/programs.h"
#include "tests/update/update_fixture.h"
#include "text/charset.h"
#include "update/install.h"
#include "update/version_check.h"

namespace {

using namespace update_test;

// The demo site as a child process, with or without the newer version on offer.
class DemoSite : public test_support::DemoSiteProcess {
    using Environment = std::vector<std::pair<std::string, std::string>>;

  public:
    explicit DemoSite(bool newer)
        : DemoSiteProcess(XINGHE_DEMO_SITE,
                          newer ? Environment{{"XINGHE_DEMO_NEWER_VERSION", "1"}} : Environment{}) {}
    int port() const { return https_port(); }  // the version page and the download are https
};

class ShowingVersion : public update::CheckView {
  public:
    text::Text current_version() override { return "v3.3.6"; }
    bool ask(const text::Text& question, const text::Text&) override {
        questions.push_back(text::gbk_to_utf8(question));
        return true;
    }
    void tell(const text::Text& message, const text::Text&) override {
        told.push_back(text::gbk_to_utf8(message));
    }
    void hide_main_window() override {}
    void open_update_window(const update::UpdateValues& values) override { accepted = values; }
    void log(const std::string& line) override { logged.push_back(line); }

    std::vector<std::string> questions;
    std::vector<std::string> told;
    std::optional<update::UpdateValues> accepted;
    std::vector<std::string> logged;
};

TEST(DemoUpdate, OffersANewerProgramOnlyWhenAskedTo) {
    for (const bool newer : {false, true}) {
        SCOPED_TRACE(newer ? "newer version on offer" : "by default");
        DemoSite site(newer);
        ASSERT_GT(site.port(), 0);
        test_support::ConnectTo to_site(test_support::host_port_of(addresses::update_page), site.port());

        ShowingVersion window;
        update::check_for_update(window, update_key::public_key);
        EXPECT_TRUE(window.logged.empty()) << window.logged.front();
        EXPECT_TRUE(window.told.empty());  // the self-updating build asks
        if (!newer) {
            EXPECT_TRUE(window.questions.empty());
            continue;
        }
        EXPECT_EQ(window.questions, std::vector<std::string>{"发现新版本：v3.3.7，是否更新？"});
        ASSERT_TRUE(window.accepted.has_value());
        EXPECT_EQ(window.accepted->update_exe_name, "xinghe-v3.3.7");

        ProgramFolder folder;
        const std::string downloaded = (folder / "gx.tmp").string();
        // A failed download must end this test with a verdict, not end the test program.
        std::vector<std::string> failures;
        const auto previous = http::set_download_failure_handler(
            [&](const text::Text& message) { failures.push_back(text::gbk_to_utf8(message)); });
        EXPECT_EQ(http::http_download(window.accepted->update_address, downloaded, nullptr),
                  http::download_complete);
        http::set_download_failure_handler(previous);
        EXPECT_TRUE(failures.empty()) << failures.front();
        EXPECT_TRUE(update::is_platform_executable(downloaded));
        // The page publishes the program's digest, and the download matches it.
        EXPECT_TRUE(update::digest_matches(update::file_sha256(downloaded), window.accepted->update_digest));
    }
}

}  // namespace
