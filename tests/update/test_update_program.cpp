// The whole update as the user meets it: the program (with the real main window, version
// check, update window and installation) runs in a temporary program folder against a
// loopback server that answers for the version page's real host. Its message boxes are
// answered from the environment; what it showed comes back through its log (see
// update_program.cpp), what it did through its exit code and the files in the folder.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "config/addresses.h"
#include "tests/support/http_server.h"
#include "tests/support/tls_front.h"
#include "tests/update/signed_pages.h"
#include "tests/update/update_fixture.h"

extern char** environ;

namespace {

using namespace update_test;
using Line = std::vector<std::string>;

struct Finished {
    int exit_code = -1;
    std::vector<Line> log;

    std::vector<Line> lines(const std::string& kind) const {
        std::vector<Line> found;
        for (const Line& line : log)
            if (!line.empty() && line[0] == kind) found.push_back(line);
        return found;
    }
    // The distinct captions of 标签_已完成百分比, in the order they were shown.
    std::vector<std::string> percentage_captions() const {
        std::vector<std::string> captions;
        for (const Line& state : lines("state"))
            if (captions.empty() || captions.back() != state.at(2)) captions.push_back(state.at(2));
        return captions;
    }
};

const Line version_question_ok{"box", "发现新版本", "发现新版本：v3.3.7，是否更新？", "ok"};
const std::string countdown_3 = "更新完毕，等待3秒自动运行新版本……";
const std::string countdown_2 = "更新完毕，等待2秒自动运行新版本……";
const std::string countdown_1 = "更新完毕，等待1秒自动运行新版本……";

class UpdateProgramTest : public testing::Test {
  protected:
    void SetUp() override {
        fs::copy_file(XINGHE_UPDATE_PROGRAM, old_program());
        fs::copy_file(fs::path(XINGHE_BUILD_DIR) / "peizhi.ini", folder / "peizhi.ini");
        reach.emplace(test_support::host_port_of(addresses::update_page), tls.port());
    }
    void TearDown() override { fs::remove(log_path()); }

    fs::path old_program() const { return folder / "xinghe"; }
    fs::path log_path() const { return folder.path().string() + ".log"; }

    // The version page, signed with the demo's key (the one the program carries), naming
    // `named`'s digest, and the download; `pages` times, then the page is gone.
    void serve(const std::string& version, const std::string& name, test_support::Handler download,
               const std::string& named, int pages = 1000) {
        const std::string page = demo_key.sign(
            version_page(version, "https://" + update_host() + "/download/new", name, sha256_hex(named)));
        serve_page(page, pages);
        server.on("/download/new", std::move(download));
    }
    void serve_page(const std::string& page_utf8, int pages = 1000) {
        auto left = std::make_shared<int>(pages);
        const test_support::Handler page = test_support::gbk_page(page_utf8);
        server.on(version_page_path(), [left, page](const test_support::ReceivedRequest& request) {
            if ((*left)-- > 0) return page(request);
            test_support::Reply gone;
            gone.status = 404;
            return gone;
        });
    }

    Finished run(const std::string& answers, const std::string& close = "", int run_ms = 60000,
                 const std::string& new_program_exit = "") {
        std::vector<std::string> settings{"XINGHE_TEST_LOG=" + log_path().string(),
                                          "XINGHE_TEST_ANSWERS=" + answers,
                                          "XINGHE_TEST_RUN_MS=" + std::to_string(run_ms)};
        if (!close.empty()) settings.push_back("XINGHE_TEST_CLOSE=" + close);
        if (!new_program_exit.empty()) settings.push_back("XINGHE_MARKER_EXIT=" + new_program_exit);
        settings.insert(settings.end(), more_settings.begin(), more_settings.end());
        std::vector<char*> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (std::string(*entry).rfind("XINGHE_TEST_", 0) != 0 &&
                std::string(*entry).rfind("XINGHE_MARKER_", 0) != 0)
                environment.push_back(*entry);
        for (std::string& setting : settings) environment.push_back(setting.data());
        environment.push_back(nullptr);

        const std::string program = old_program().string();
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        pid_t child = 0;
        Finished finished;
        if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environment.data()) != 0) {
            ADD_FAILURE() << "the program did not start";
            return finished;
        }
        int status = 0;
        const bool ended =
            eventually([&] { return ::waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(90));
        if (!ended) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the program did not end";
        } else if (WIFEXITED(status)) {
            finished.exit_code = WEXITSTATUS(status);
        }
        std::istringstream log(read_file(log_path()));
        for (std::string text; std::getline(log, text);) {
            Line line;
            std::istringstream fields(text);
            for (std::string field; std::getline(fields, field, '\t');) line.push_back(field);
            finished.log.push_back(line);
        }
        return finished;
    }

    // The new program took the old one's place and name and was started from there; the
    // folder holds nothing else of the update but the old program's backup, which the stand-in
    // (it shows no window) leaves.
    void expect_updated(const std::string& program) {
        EXPECT_TRUE(read_file(old_program()) == program);  // a program's bytes make a poor message
        EXPECT_TRUE(is_executable(old_program()));
        ASSERT_TRUE(eventually([&] { return fs::exists(folder / "started.mark"); }));
        EXPECT_EQ(read_file(folder / "started.mark"), old_program().string() + "\n");
        EXPECT_EQ(read_file(folder / "started-by-update.mark"), "1");
        EXPECT_FALSE(fs::exists(folder / "gx.tmp"));
        EXPECT_TRUE(read_file(folder / "xinghe.bak") == read_file(XINGHE_UPDATE_PROGRAM));
        EXPECT_EQ(read_file(folder / "peizhi.ini"), read_file(fs::path(XINGHE_BUILD_DIR) / "peizhi.ini"));
    }

    void expect_old_program_kept(bool new_one_started = false) {
        EXPECT_TRUE(read_file(old_program()) == read_file(XINGHE_UPDATE_PROGRAM));
        EXPECT_EQ(fs::exists(folder / "started.mark"), new_one_started);
        EXPECT_FALSE(fs::exists(folder / "gx.tmp"));
        EXPECT_FALSE(fs::exists(folder / "xinghe.bak"));
    }

    SigningKey demo_key{XINGHE_DEMO_PRIVATE_KEY};
    std::vector<std::string> more_settings;  // for the program's environment
    ProgramFolder folder;
    test_support::HttpServer server;
    test_support::TlsFront tls{server.port(), {update_host()}};  // the version page and download are https
    std::optional<test_support::ConnectTo> reach;
};

TEST_F(UpdateProgramTest, OkDownloadsCountsDownInstallsAndStartsTheNewProgram) {
    const std::string program = new_program(1048576);
    serve("v3.3.7", "xinghe-3.3.7", test_support::page(program, "application/octet-stream"), program);

    const Finished finished = run("ok");

    EXPECT_EQ(finished.exit_code, 0);
    EXPECT_EQ(finished.lines("box"), std::vector<Line>{version_question_ok});
    // The main window was hidden when the update window came.
    EXPECT_EQ(finished.lines("window"), (std::vector<Line>{Line{"window", "0"}}));

    const std::vector<Line> states = finished.lines("state");
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), (Line{"state", "0", "已完成：0%", "0.00MB", "0 KB/秒"}));
    const auto complete = std::find_if(states.begin(), states.end(), [](const Line& state) {
        return state.at(1) == "10000" && state.at(2) == "已完成：100%" && state.at(3) == "1MB";
    });
    EXPECT_NE(complete, states.end()) << "the download never showed as complete";
    // Then the countdown, with the size and the speed hidden and the bar left full.
    const std::vector<std::string> captions = finished.percentage_captions();
    ASSERT_GE(captions.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(captions.end() - 4, captions.end()),
              (std::vector<std::string>{"已完成：100%", countdown_3, countdown_2, countdown_1}));
    EXPECT_EQ(states.back(), (Line{"state", "10000", countdown_1, "-", "-"}));

    expect_updated(program);
}

TEST_F(UpdateProgramTest, WithNothingToInstallTheProgramRunsOnAsBefore) {
    const std::string unsigned_page = version_page("v3.3.7", "https://" + update_host() + "/download/new",
                                                   "xinghe-3.3.7", sha256_hex(new_program()));
    const struct {
        const char* name;
        const char* version;
        bool reachable;
        std::vector<Line> boxes;
        bool is_signed = true;
    } cases[] = {
        {"the same version", "v3.3.6", true, {}},
        {"an older version", "v3.3.5", true, {}},
        {"Cancel", "v3.3.7", true, {Line{"box", "发现新版本", "发现新版本：v3.3.7，是否更新？", "cancel"}}},
        {"an unsigned page", "v3.3.7", true, {}, false},
        // Last: the page stays out of reach from here on.
        {"a page that cannot be fetched", "v3.3.7", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log_path());
        serve(c.version, "xinghe-3.3.7", test_support::page(new_program()), new_program());
        if (!c.is_signed) serve_page(unsigned_page);
        server.clear_requests();
        if (!c.reachable) {
            reach.reset();
            reach.emplace(test_support::host_port_of(addresses::update_page),
                          test_support::HttpServer().port());
        }

        const Finished finished = run("cancel", "", 3000);
        EXPECT_EQ(finished.exit_code, 3);
        EXPECT_EQ(finished.lines("box"), c.boxes);
        EXPECT_EQ(finished.lines("running"), (std::vector<Line>{Line{"running", "1"}}));
        EXPECT_TRUE(finished.lines("window").empty());
        EXPECT_EQ(server.request_count(), c.reachable ? 1u : 0u);
        expect_old_program_kept();
        EXPECT_FALSE(fs::exists(folder / "gx.tmp"));
        EXPECT_FALSE(fs::exists(folder / "xinghe-3.3.7"));
    }
}

TEST_F(UpdateProgramTest, TheCloseQuestionEndsTheProgramOnOkAndLetsTheUpdateGoOnOnCancel) {
    const std::string program = new_program(1048576);
    const struct {
        const char* name;
        const char* close;
        const char* answer;
    } cases[] = {
        {"Esc, OK", "esc", "ok"},
        {"close button, Cancel", "button", "cancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log_path());
        // Slow enough that the question comes while the download runs.
        serve("v3.3.7", "xinghe-3.3.7",
              test_support::trickle(program, 10240, std::chrono::milliseconds(20), true), program);

        const Finished finished = run(std::string("ok,") + c.answer, c.close);
        EXPECT_EQ(finished.exit_code, 0);
        EXPECT_EQ(finished.lines("box"),
                  (std::vector<Line>{version_question_ok,
                                     Line{"box", "询问", "退出后将无法更新完成，是否退出？", c.answer}}));
        if (std::string(c.answer) == "ok") {
            EXPECT_FALSE(fs::exists(folder / "gx.tmp"));
            EXPECT_FALSE(fs::exists(folder / "xinghe-3.3.7"));
            expect_old_program_kept();
            EXPECT_NE(finished.percentage_captions().back(), countdown_1);
        } else {
            // The window stayed and went on to its countdown.
            EXPECT_EQ(finished.percentage_captions().back(), countdown_1);
            expect_updated(program);
        }
    }
}

// The way out while an update downloads: every worker the program stops ends, the download's
// and the version check's, which waits while the update window is open. Nothing is told and
// nothing installed.
TEST_F(UpdateProgramTest, TheProgramsStopEndsTheUpdatesWorkers) {
    const std::string program = new_program(1048576);
    serve("v3.3.7", "xinghe-3.3.7", test_support::trickle(program, 10240, std::chrono::milliseconds(20), true),
          program);
    const Finished finished = run("ok", "stop");
    EXPECT_EQ(finished.exit_code, 4);
    EXPECT_EQ(finished.lines("stopped").size(), 1u);
    EXPECT_EQ(finished.lines("box"), std::vector<Line>{version_question_ok});
    expect_old_program_kept();
}

TEST_F(UpdateProgramTest, ADownloadThatIsNoProgramIsNotInstalledAndTheUserIsTold) {
    const struct {
        const char* name;
        test_support::Handler download;
        Line told;
    } cases[] = {
        // Signed with its own digest: a release that published an error page.
        {"an error page with status 200", test_support::page("<html>出错了</html>"),
         Line{"box", "信息：", "新版本无法安装，已保留当前版本。", "ok"}},
        {"status 404",
         [](const test_support::ReceivedRequest&) {
             test_support::Reply reply;
             reply.status = 404;
             reply.body = "<html>404</html>";
             return reply;
         },
         Line{"box", "信息：", "不能打开该URL!", "ok"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log_path());
        serve("v3.3.7", "xinghe-3.3.7", c.download, "<html>出错了</html>");

        const Finished finished = run("ok");
        EXPECT_EQ(finished.exit_code, 0);
        EXPECT_EQ(finished.lines("box"), (std::vector<Line>{version_question_ok, c.told}));
        expect_old_program_kept();
        EXPECT_FALSE(fs::exists(folder / "xinghe-3.3.7"));
    }
}

TEST_F(UpdateProgramTest, TheNameOnThePageChoosesNoFile) {
    const std::string program = new_program();
    serve("v3.3.7", "peizhi.ini", test_support::page(program, "application/octet-stream"), program);

    const Finished finished = run("ok");
    EXPECT_EQ(finished.exit_code, 0);
    expect_updated(program);
    EXPECT_FALSE(fs::exists(folder / "peizhi.ini.exe"));
}

TEST_F(UpdateProgramTest, AWrongDigestInstallsNothing) {
    serve("v3.3.7", "xinghe-3.3.7", test_support::page(new_program(), "application/octet-stream"),
          "another program");

    const Finished finished = run("ok");
    EXPECT_EQ(finished.exit_code, 0);
    EXPECT_EQ(finished.lines("box"),
              (std::vector<Line>{version_question_ok,
                                 Line{"box", "信息：", "更新文件校验失败，已保留当前版本。", "ok"}}));
    expect_old_program_kept();
}

TEST_F(UpdateProgramTest, ANewProgramThatEndsAtOnceIsPutBackAndTheOldOneGoesOn) {
    serve("v3.3.7", "xinghe-3.3.7", test_support::page(new_program(), "application/octet-stream"),
          new_program());

    const Finished finished = run("ok", "", 15000, "1");
    EXPECT_EQ(finished.exit_code, 3);
    EXPECT_EQ(finished.lines("box"),
              (std::vector<Line>{version_question_ok,
                                 Line{"box", "信息：", "新版本启动失败，已恢复当前版本。", "ok"}}));
    // The main window is back and the program goes on.
    EXPECT_EQ(finished.lines("running"), (std::vector<Line>{Line{"running", "1"}}));
    expect_old_program_kept(true);
}

// The new version lets the old program's backup go once its window has shown: here the new
// version is the program itself, started by the update, and its main window paints.
TEST_F(UpdateProgramTest, TheNewVersionRemovesTheBackupOnceItsWindowHasShown) {
    const std::string program = read_file(XINGHE_UPDATE_PROGRAM);
    // Once only: the new version, which shows v3.3.6 as well, finds no page and asks nothing.
    serve("v3.3.7", "xinghe-3.3.7", test_support::page(program, "application/octet-stream"), program, 1);

    const Finished finished = run("ok", "", 9000);
    EXPECT_EQ(finished.exit_code, 0);
    EXPECT_TRUE(read_file(old_program()) == program);
    EXPECT_TRUE(eventually([&] { return !fs::exists(folder / "xinghe.bak"); }));
    // The new version runs until its own time is up, and then has logged that it ran.
    EXPECT_TRUE(eventually([&] { return read_file(log_path()).find("running\t1") != std::string::npos; },
                           std::chrono::seconds(30)));
    EXPECT_EQ(server.request_count(), 3u);  // the old program's page and download, the new one's page
}

// A new version that gets past the old program's watch and then dies, before it ever shows its
// window, leaves the backup: the user can still put the old program back.
TEST_F(UpdateProgramTest, ANewVersionThatDiesTwoSecondsAfterStartLeavesTheBackup) {
    serve("v3.3.7", "xinghe-3.3.7", test_support::page(new_program(), "application/octet-stream"),
          new_program());
    more_settings = {"XINGHE_MARKER_CRASH_MS=3000"};

    const Finished finished = run("ok");
    EXPECT_EQ(finished.exit_code, 0);
    EXPECT_EQ(finished.lines("box"), std::vector<Line>{version_question_ok});
    ASSERT_TRUE(eventually([&] { return fs::exists(folder / "crashing.mark"); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(read_file(folder / "xinghe.bak") == read_file(XINGHE_UPDATE_PROGRAM));
    EXPECT_TRUE(read_file(old_program()) == new_program());
}

}  // namespace
