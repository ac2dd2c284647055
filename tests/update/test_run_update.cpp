// The download worker's steps in a temporary program folder against a loopback server:
// progress, countdown, the new program renamed over the old one and started; the page's
// digest; the size cap; a file swapped in under the temporary name; a new program that does not
// run, after which the old one is back; the backup a new program leaves until it has shown;
// and every way an update can fail to install, which leaves the old program as it was.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "core/threads.h"
#include "http/download.h"
#include "tests/support/http_server.h"
#include "tests/update/signed_pages.h"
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
        if (on_progress) on_progress();
    }
    void hide_size_and_speed() override { events.push_back("hide size and speed"); }
    void show_status(const text::Text& caption) override {
        events.push_back("status " + text::gbk_to_utf8(caption));
        if (on_status) on_status();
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
    std::function<void()> on_status;    // during the countdown, after each caption
    std::function<void()> on_progress;  // during the download, after each report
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
        fs::remove(folder / "crashing.mark");
        fs::remove(backup());
        write_file(program(), "the old program");
    }

    fs::path program() const { return folder / "xinghe"; }
    fs::path backup() const { return folder / "xinghe.bak"; }

    // Serves `bytes` as the download and names their digest, as a signed page does.
    void serve(const std::string& bytes) {
        server.on("/new", test_support::page(bytes, "application/octet-stream"));
        digest = sha256_hex(bytes);
    }

    update::UpdatePlan plan(std::function<void()> before_start = {}) const {
        update::UpdatePlan plan;
        plan.update_address = server.url("/new");
        plan.update_digest = digest;
        plan.max_download = max_download;
        plan.program = program().string();
        plan.countdown_step = std::chrono::milliseconds(1);
        plan.settle = std::chrono::milliseconds(500);
        plan.before_start = std::move(before_start);
        return plan;
    }

    UpdateOutcome run(std::function<void()> before_start = {}) {
        update::UpdateRun update_run(plan(std::move(before_start)));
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
    std::string digest;
    std::int64_t max_download = update::max_download_bytes;
};

TEST_F(RunUpdateTest, DownloadsCountsDownAndStartsTheNewProgramUnderTheProgramsOwnName) {
    // Padded to a round size that every build's stand-in fits in (one built with the sanitizers
    // is well over a megabyte).
    const std::size_t size = 4 * 1048576;
    ASSERT_LT(new_program().size(), size);
    const std::string program_bytes = new_program(size);
    serve(program_bytes);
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

    // The new program runs from the program's own path; the old one waits as its backup until
    // the new one has shown its window.
    EXPECT_TRUE(read_file(program()) == program_bytes);
    EXPECT_TRUE(is_executable(program()));
    EXPECT_EQ(read_file(folder / "started.mark"), program().string() + "\n");
    EXPECT_FALSE(fs::exists(folder / "gx.tmp"));
    EXPECT_EQ(read_file(backup()), "the old program");
}

// The old program lets go of its single-instance socket once the new program is in place and
// before it starts; the new one learns from its environment that an update started it, so it
// takes the socket over instead of handing itself to the old program.
TEST_F(RunUpdateTest, TheNewProgramStartsAfterTheOldLetGoAndKnowsTheUpdateStartedIt) {
    const std::string program_bytes = new_program();
    serve(program_bytes);
    int calls = 0;
    bool in_place = false;
    bool started_before = false;

    EXPECT_EQ(run([&] {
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
    digest = sha256_hex(new_program());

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
    serve(program_bytes);
    const std::string right = digest;
    std::string upper = right;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    const struct {
        const char* name;
        std::string digest;
        UpdateOutcome outcome;
    } cases[] = {
        {"the right digest", right, UpdateOutcome::started},
        {"in capitals", upper, UpdateOutcome::started},
        {"one digit off", right.substr(0, 63) + (right[63] == '0' ? "1" : "0"), UpdateOutcome::wrong_digest},
        {"cut short", right.substr(0, 32), UpdateOutcome::wrong_digest},
        {"not hex", std::string(64, 'g'), UpdateOutcome::wrong_digest},
        {"none", "", UpdateOutcome::wrong_digest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_program();
        window.events.clear();
        digest = c.digest;

        EXPECT_EQ(run(), c.outcome);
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
        std::string served;
        const char* exit_status;  // for the stand-in new program
    } cases[] = {
        // A page may name the digest of a broken program; only its running shows what it is.
        {"a program cut off", whole.substr(0, 6000), nullptr},
        {"a program that ends at once with an error", whole, "1"},
        {"a program that ends at once", whole, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_program();
        serve(c.served);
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

    const std::string error_page = "<html>页面不存在</html>";
    const struct {
        const char* name;
        test_support::Handler download;
        std::string served;  // what the page's digest names
        UpdateOutcome outcome;
        std::vector<std::string> told;
    } cases[] = {
        {"an error page with status 200 (and its digest)", test_support::page(error_page), error_page,
         UpdateOutcome::not_executable, {not_installed}},
        {"a download cut short of its length", test_support::cut_body(new_program().substr(0, 10), 4096),
         new_program(), UpdateOutcome::download_failed, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.on("/new", c.download);
        digest = sha256_hex(c.served);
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
    serve(new_program());
    fs::create_directory(backup());
    write_file(backup() / "inside", "kept");

    EXPECT_EQ(run(), UpdateOutcome::not_placed);
    EXPECT_EQ(told(), std::vector<std::string>{not_installed});
    EXPECT_TRUE(read_file(program()) == "the old program");
    EXPECT_EQ(read_file(backup() / "inside"), "kept");
    EXPECT_FALSE(fs::exists(folder / "gx.tmp"));
    EXPECT_FALSE(fs::exists(folder / "started.mark"));
}

// The checked file is the installed file: a file swapped in under the temporary name after the
// digest was taken (the countdown leaves seconds for it) is not installed, whatever it is.
TEST_F(RunUpdateTest, AFileSwappedInAfterTheDigestIsNotInstalled) {
    serve(new_program());
    const std::string swapped = new_program(1048576);  // a program too, but not the one checked
    window.on_status = [&] {
        if (fs::exists(folder / "swapped")) return;
        write_file(folder / "swapped", swapped);
        fs::permissions(folder / "swapped", fs::perms(0755));
        fs::copy_file(folder / "swapped", folder / "swapped.copy");
        fs::rename(folder / "swapped.copy", folder / "gx.tmp");
    };

    EXPECT_EQ(run(), UpdateOutcome::not_placed);
    EXPECT_EQ(told(), std::vector<std::string>{not_installed});
    expect_old_program_kept();
    EXPECT_FALSE(fs::exists(folder / "started.mark"));
    EXPECT_FALSE(fs::exists(folder / "gx.tmp"));
}

// The close question's OK stops the run wherever it stands: its worker, started with the run's
// token as the window starts it, then ends (the transfer within a tenth of a second), tells
// nothing and installs nothing; the downloader's "读文件出错!" is not shown either.
TEST_F(RunUpdateTest, AStoppedRunEndsItsWorkerAndTellsAndInstallsNothing) {
    std::vector<std::string> download_messages;
    const auto previous = http::set_download_failure_handler(
        [&](const text::Text& message) { download_messages.push_back(text::gbk_to_utf8(message)); });
    const std::string bytes = new_program();
    const struct {
        const char* name;
        test_support::Handler download;
        bool in_countdown;  // stopped at the first caption, otherwise while downloading
    } cases[] = {
        // A few whole pieces of the downloader arrive, then nothing more.
        {"while downloading", test_support::stall_after(bytes.substr(0, 40000), bytes.size()), false},
        {"during the countdown", test_support::page(bytes, "application/octet-stream"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_program();
        server.on("/new", c.download);
        digest = sha256_hex(bytes);
        window.events.clear();
        download_messages.clear();
        const std::size_t workers_before = core::running_workers();

        // Shared with the worker: one that never ends must not outlive what it uses.
        struct Started {
            explicit Started(update::UpdatePlan plan) : run(std::move(plan)) {}
            update::UpdateRun run;
            std::atomic<bool> downloading{false};
            UpdateOutcome outcome = UpdateOutcome::started;
        };
        const auto started = std::make_shared<Started>(plan());
        window.on_progress = [started] { started->downloading = true; };
        window.on_status = [started, in_countdown = c.in_countdown] {
            if (in_countdown) started->run.stop();
        };
        core::start_worker(
            [this, started] { started->outcome = update::run_update_steps(window, started->run); },
            started->run.stop_token());
        if (!c.in_countdown) {
            EXPECT_TRUE(eventually([&] { return started->downloading.load(); }));
            started->run.stop();
        }
        // The worker writes the window of this test until it has ended.
        ASSERT_TRUE(eventually([&] { return core::running_workers() == workers_before; }));
        window.on_progress = nullptr;
        window.on_status = nullptr;
        EXPECT_EQ(started->outcome, UpdateOutcome::cancelled);
        EXPECT_TRUE(told().empty());
        EXPECT_TRUE(download_messages.empty());
        expect_old_program_kept();
        EXPECT_FALSE(fs::exists(folder / "gx.tmp"));
        EXPECT_FALSE(fs::exists(folder / "started.mark"));
    }
    http::set_download_failure_handler(previous);
}

// No program of ours is 512 MB: a larger download fails as a download does, and a body that
// announces more is refused before a byte of it is written.
TEST_F(RunUpdateTest, ADownloadOverTheCapFails) {
    std::vector<std::string> download_messages;
    const auto previous = http::set_download_failure_handler(
        [&](const text::Text& message) { download_messages.push_back(text::gbk_to_utf8(message)); });
    // A little over the stand-in program, whatever its build makes of its size.
    const std::size_t cap_bytes = new_program().size() + 4096;
    const auto small_cap = static_cast<std::int64_t>(cap_bytes);
    const std::string at_cap = new_program(cap_bytes);
    const std::string over_cap = new_program(cap_bytes + 1);

    const struct {
        const char* name;
        test_support::Handler download;
        std::string named;  // what the page's digest names
        std::int64_t cap;
        UpdateOutcome outcome;
        bool progress_shown;
    } cases[] = {
        {"a length over the cap", test_support::cut_body(new_program(), update::max_download_bytes + 1),
         new_program(), update::max_download_bytes, UpdateOutcome::download_failed, false},
        {"no length, a body over the cap",
         test_support::trickle(over_cap, 65536, std::chrono::milliseconds(0), false), over_cap, small_cap,
         UpdateOutcome::download_failed, true},
        {"a length over the cap, sent in full", test_support::page(over_cap), over_cap, small_cap,
         UpdateOutcome::download_failed, false},
        {"no length, a body of the cap exactly",
         test_support::trickle(at_cap, 65536, std::chrono::milliseconds(0), false), at_cap, small_cap,
         UpdateOutcome::started, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_program();
        server.on("/new", c.download);
        digest = sha256_hex(c.named);
        max_download = c.cap;
        window.events.clear();
        window.reports.clear();
        download_messages.clear();

        EXPECT_EQ(run(), c.outcome);
        EXPECT_EQ(!window.reports.empty(), c.progress_shown);
        if (c.outcome == UpdateOutcome::started) {
            EXPECT_TRUE(download_messages.empty());
            continue;
        }
        EXPECT_EQ(download_messages, std::vector<std::string>{"读文件出错!"});
        EXPECT_TRUE(told().empty());
        expect_old_program_kept();
        EXPECT_FALSE(fs::exists(folder / "gx.tmp"));
        EXPECT_FALSE(fs::exists(folder / "started.mark"));
    }
    http::set_download_failure_handler(previous);
}

// The backup stays until the new version has shown its window: one that dies later in its
// start leaves the old program to put back; one that showed itself took it away, even when
// it ends right after.
TEST_F(RunUpdateTest, TheBackupStaysUntilTheNewVersionHasShownItself) {
    serve(new_program());
    {
        SCOPED_TRACE("dies after the settle time");
        ScopedVariable crash("XINGHE_MARKER_CRASH_MS", "1000");
        EXPECT_EQ(run(), UpdateOutcome::started);
        ASSERT_TRUE(eventually([&] { return fs::exists(folder / "crashing.mark"); }));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(read_file(backup()), "the old program");
        EXPECT_TRUE(read_file(program()) == new_program());
    }
    {
        SCOPED_TRACE("shows itself, then ends at once");
        reset_program();
        window.events.clear();
        ScopedVariable shown("XINGHE_MARKER_SHOWN", "1");
        ScopedVariable exit_status("XINGHE_MARKER_EXIT", "1");
        EXPECT_EQ(run(), UpdateOutcome::started);
        EXPECT_TRUE(told().empty());
        EXPECT_FALSE(fs::exists(backup()));
        EXPECT_TRUE(read_file(program()) == new_program());
    }
}

}  // namespace
