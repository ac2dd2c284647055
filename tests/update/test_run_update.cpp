// The download worker's steps in a temporary program folder against a loopback server:
// progress, countdown, the new program renamed over the old one and started; the page's
// digest; a new program that does not run, after which the old one is back; and every way an
// update can fail to install, which leaves the old program as it was.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>

#include <gtest/gtest.h>

#include "http/download.h"
#include "tests/support/http_server.h"
#include "tests/update/update_fixture.h"
#include "text/charset.h"
#include "update/run_update.h"

namespace {

using namespace update_test;
using update::UpdateOutcome;

// The update window as the worker sees it, in UTF-8, in order.
class RecordingWindow : public update::UpdateView {
  public:
    void show_progress(const update::ProgressDisplay& display) override {
        reports.push_back(display);
        events.push_back("progress");
    }
    void hide_size_and_speed() override { events.push_back("hide size and speed"); }
    void show_status(const text::Text& caption) override {
        events.push_back("status " + text::gbk_to_utf8(caption));
    }
    void tell(const text::Text& message) override { events.push_back("tell " + text::gbk_to_utf8(message)); }
    bool ask(const text::Text&, const text::Text&) override { return false; }

    // The events after the last progress report.
    std::vector<std::string> after_progress() const {
        auto last = std::find(events.rbegin(), events.rend(), "progress");
        return std::vector<std::string>(last.base(), events.end());
    }

    std::vector<update::ProgressDisplay> reports;
    std::vector<std::string> events;
};

const char* const not_installed = "tell 新版本无法安装，已保留当前版本。";
const char* const wrong_digest = "tell 更新文件校验失败，已保留当前版本。";
const char* const start_failed = "tell 新版本启动失败，已恢复当前版本。";

// Sets an environment variable for the new program a test starts, for the guard's lifetime.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (value != nullptr) ::setenv(name, value, 1);
    }
    ~ScopedVariable() { ::unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* name_;
};

class RunUpdateTest : public testing::Test {
  protected:
    void SetUp() override { reset_program(); }

    // A new program of an earlier case may still be running from that file: a new file takes
    // the name instead of rewriting a running executable.
    void reset_program() {
        fs::remove(program());
        fs::remove(folder / "started.mark");
        fs::remove(folder / "started-by-update.mark");
        write_file(program(), "the old program");
    }

    fs::path program() const { return folder / "xinghe"; }
    fs::path backup() const { return folder / "xinghe.bak"; }

    UpdateOutcome run(const std::string& digest = "", std::function<void()> before_start = {}) {
        update::UpdatePlan plan;
        plan.update_address = server.url("/new");
        plan.update_digest = digest;
        plan.program = program().string();
        plan.countdown_step = std::chrono::milliseconds(1);
        plan.settle = std::chrono::milliseconds(500);
        plan.before_start = std::move(before_start);
        update::UpdateRun update_run(plan);
        return update::run_update_steps(window, update_run);
    }

    std::vector<std::string> told() const {
        std::vector<std::string> found;
        for (const auto& event : window.events)
            if (event.rfind("tell ", 0) == 0) found.push_back(event);
        return found;
    }

    // The folder holds the old program as it was, and no backup.
    void expect_old_program_kept() {
        // Not EXPECT_EQ: a program's bytes make a poor failure message.
        EXPECT_TRUE(read_file(program()) == "the old program");
        EXPECT_FALSE(fs::exists(backup()));
        EXPECT_FALSE(fs::exists(folder / "xinghe-3.3.7"));
    }

    ProgramFolder folder;
    test_support::HttpServer server;
    RecordingWindow window;
};

TEST_F(RunUpdateTest, DownloadsCountsDownAndStartsTheNewProgramUnderTheProgramsOwnName) {
    // Padded to a round size that every build's stand-in fits in (one built with the sanitizers
    // is well over a megabyte).
    const std::size_t size = 4 * 1048576;
    ASSERT_LT(new_program().size(), size);
    const std::string program_bytes = new_program(size);
    server.on("/new", test_support::page(program_bytes, "application/octet-stream"));
    // An earlier, longer download is replaced, not appended to.
    write_file(folder / "gx.tmp", std::string(size + 1048576, 'x'));

    EXPECT_EQ(run(), UpdateOutcome::started);

    ASSERT_FALSE(window.reports.empty());
    const update::ProgressDisplay& last = window.reports.back();
    EXPECT_EQ(last.bar_position, 10000);
    EXPECT_EQ(text::gbk_to_utf8(last.percentage.value_or("")), "已完成：100%");
    EXPECT_EQ(text::gbk_to_utf8(last.total_size), "4MB");
    EXPECT_EQ(window.after_progress(), (std::vector<std::string>{
                                           "hide size and speed",
                                           "status 更新完毕，等待3秒自动运行新版本……",
                                           "status 更新完毕，等待2秒自动运行新版本……",
                                           "status 更新完毕，等待1秒自动运行新版本……",
                                       }));

    // The new program runs from the program's own path; no other file is left in the folder.
    EXPECT_TRUE(read_file(program()) == program_bytes);
    EXPECT_TRUE(is_executable(program()));
    EXPECT_EQ(read_file(folder / "started.mark"), program().string() + "\n");
    EXPECT_FALSE(fs::exists(folder / "gx.tmp"));
    EXPECT_FALSE(fs::exists(backup()));
}

// The old program lets go of its single-instance socket once the new program is in place and
// before it starts; the new one learns from its environment that an update started it, so it
// takes the socket over instead of handing itself to the old program.
TEST_F(RunUpdateTest, TheNewProgramStartsAfterTheOldLetGoAndKnowsTheUpdateStartedIt) {
    const std::string program_bytes = new_program();
    server.on("/new", test_support::page(program_bytes, "application/octet-stream"));
    int calls = 0;
    bool in_place = false;
    bool started_before = false;

    EXPECT_EQ(run("", [&] {
                  ++calls;
                  in_place = read_file(program()) == program_bytes;
                  started_before = fs::exists(folder / "started.mark");
              }),
              UpdateOutcome::started);

    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(in_place);
    EXPECT_FALSE(started_before);
    EXPECT_EQ(read_file(folder / "started-by-update.mark"), "1");
    // Nothing else the updater starts carries the mark: it is the new program's alone.
    EXPECT_EQ(std::getenv(update::started_by_update_variable), nullptr);
}

TEST_F(RunUpdateTest, WithoutALengthTheBarAndPercentageStayAndTheSizeReadsZero) {
    server.on("/new", test_support::trickle(new_program(), 65536, std::chrono::milliseconds(0), false));

    EXPECT_EQ(run(), UpdateOutcome::started);
    ASSERT_FALSE(window.reports.empty());
    for (const auto& report : window.reports) {
        EXPECT_FALSE(report.bar_position.has_value());
        EXPECT_FALSE(report.percentage.has_value());
        EXPECT_EQ(text::gbk_to_utf8(report.total_size), "0MB");
    }
    EXPECT_TRUE(read_file(program()) == new_program());
}

TEST_F(RunUpdateTest, ADigestOnThePageMustMatchTheDownload) {
    const std::string program_bytes = new_program();
    server.on("/new", test_support::page(program_bytes, "application/octet-stream"));
    write_file(folder / "reference", program_bytes);
    std::string digest = update::file_sha256((folder / "reference").string());
    fs::remove(folder / "reference");
    ASSERT_EQ(digest.size(), 64u);
    std::string upper = digest;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    const struct {
        const char* name;
        std::string digest;
        UpdateOutcome outcome;
    } cases[] = {
        {"the right digest", digest, UpdateOutcome::started},
        {"in capitals", upper, UpdateOutcome::started},
        {"one digit off", digest.substr(0, 63) + (digest[63] == '0' ? "1" : "0"), UpdateOutcome::wrong_digest},
        {"cut short", digest.substr(0, 32), UpdateOutcome::wrong_digest},
        {"not hex", std::string(64, 'g'), UpdateOutcome::wrong_digest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_program();
        window.events.clear();

        EXPECT_EQ(run(c.digest), c.outcome);
        if (c.outcome == UpdateOutcome::started) {
            EXPECT_TRUE(read_file(program()) == program_bytes);
            EXPECT_TRUE(told().empty());
        } else {
            EXPECT_EQ(told(), std::vector<std::string>{wrong_digest});
            expect_old_program_kept();
            EXPECT_FALSE(fs::exists(folder / "gx.tmp"));
            EXPECT_FALSE(fs::exists(folder / "started.mark"));
        }
    }
}

TEST_F(RunUpdateTest, ANewProgramThatDoesNotRunIsReplacedByTheOldOneAgain) {
    const std::string whole = new_program();
    const struct {
        const char* name;
        test_support::Handler download;
        const char* exit_status;  // for the stand-in new program
    } cases[] = {
        // Without a length nothing tells a cut download from a whole one but its running.
        {"a download without a length that broke off",
         test_support::trickle(whole.substr(0, 6000), 4096, std::chrono::milliseconds(0), false),
         nullptr},
        {"a program that ends at once with an error", test_support::page(whole), "1"},
        {"a program that ends at once", test_support::page(whole), "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_program();
        server.on("/new", c.download);
        window.events.clear();
        ScopedVariable exit_status("XINGHE_MARKER_EXIT", c.exit_status);

        EXPECT_EQ(run(), UpdateOutcome::restored);
        EXPECT_EQ(told(), std::vector<std::string>{start_failed});
        expect_old_program_kept();
        EXPECT_FALSE(fs::exists(folder / "gx.tmp"));
    }
}

TEST_F(RunUpdateTest, AnUpdateThatCannotBeInstalledKeepsTheOldProgramAndSaysSo) {
    std::vector<std::string> download_messages;
    const auto previous = http::set_download_failure_handler(
        [&](const text::Text& message) { download_messages.push_back(text::gbk_to_utf8(message)); });

    const struct {
        const char* name;
        test_support::Handler download;
        UpdateOutcome outcome;
        std::vector<std::string> told;
    } cases[] = {
        {"an error page with status 200", test_support::page("<html>页面不存在</html>"),
         UpdateOutcome::not_executable, {not_installed}},
        {"a download cut short of its length", test_support::cut_body(new_program().substr(0, 10), 4096),
         UpdateOutcome::download_failed, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("/new", c.download);
        window.events.clear();

        EXPECT_EQ(run(), c.outcome);
        EXPECT_EQ(told(), c.told);
        expect_old_program_kept();
        EXPECT_FALSE(fs::exists(folder / "started.mark"));
    }
    EXPECT_EQ(download_messages, std::vector<std::string>{"读文件出错!"});
    http::set_download_failure_handler(previous);
}

TEST_F(RunUpdateTest, AProgramInTheWayOfItsBackupKeepsTheOldProgram) {
    server.on("/new", test_support::page(new_program(), "application/octet-stream"));
    fs::create_directory(backup());
    write_file(backup() / "inside", "kept");

    EXPECT_EQ(run(), UpdateOutcome::not_placed);
    EXPECT_EQ(told(), std::vector<std::string>{not_installed});
    EXPECT_TRUE(read_file(program()) == "the old program");
    EXPECT_EQ(read_file(backup() / "inside"), "kept");
    EXPECT_FALSE(fs::exists(folder / "gx.tmp"));
    EXPECT_FALSE(fs::exists(folder / "started.mark"));
}

}  // namespace
