/*
 * Tests http_download against a local HTTP server: fresh downloads replace the file, resumed ones
 * ask for a byte range and append, and progress is reported per piece with running totals. Every
 * failure ends in download_failed and hands one message to a failure handler; the fixture swaps in
 * a recording handler in SetUp and restores the previous one in TearDown, so that handler is
 * shared state across a test. Stalls end by a time limit, a stop token ends a download silently,
 * cookies set through the request engine travel with the download, and the default handler ends
 * the program with exit code 0.
 */
#include "http/download.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/threads.h"
#include "http/request.h"
#include "net/inet.h"
#include "tests/support/http_server.h"
#include "tests/support/limits.h"

using test_support::HttpServer;
using test_support::Reply;

namespace {

namespace fs = std::filesystem;

struct Report {
    // The four arguments of a progress report, in the order the callback receives them.
    std::int32_t total_length, bytes_done, elapsed_ms, bytes_this_run;
};

// Records progress reports and failure messages; the handler returns, so http_download does too.
class DownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The pid and the test name keep concurrent runs and separate tests out of each other's
        // files.
        dir_ = fs::temp_directory_path() / ("xinghe-download-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        // The returned handler is kept so TearDown can put it back; the default one, as the last
        // test shows, ends the program.
        previous_ =
            http::set_download_failure_handler([this](const text::Text& m) { messages.push_back(m); });
    }
    void TearDown() override {
        http::set_download_failure_handler(previous_);
        fs::remove_all(dir_);
    }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    http::DownloadProgress recorder() {
        // Each call appends one report, so reports.size() counts the pieces reported.
        return [this](std::int32_t total, std::int32_t done, std::int32_t elapsed, std::int32_t this_run) {
            reports.push_back({total, done, elapsed, this_run});
        };
    }

    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    static void write(const std::string& file, const std::string& bytes) {
        // The stream opens in truncating mode, so any earlier content is replaced.
        std::ofstream(file, std::ios::binary) << bytes;
    }

    std::vector<Report> reports;
    std::vector<text::Text> messages;

  private:
    fs::path dir_;
    http::DownloadFailureHandler previous_;
};

std::string numbered(std::size_t size) {
    std::string bytes(size, '\0');
    // The i / 26 term shifts the letter cycle each round, so equal offsets no longer repeat every
    // 26 bytes: byte 0 is 'a', and byte 26 is (182 + 1) % 26 = 1, 'b', so a misplaced piece shows
    // up as a content mismatch.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return bytes;
}

TEST_F(DownloadTest, FreshDownloadReportsEachPieceAndSendsTheFixedHeaders) {
    HttpServer server;
    // 25000 bytes arrive as pieces of 10240, 10240 and 4520, which gives the three running totals
    // below.
    const std::string body = numbered(2 * 10240 + 4520);
    server.on("/new.exe", test_support::page(body, "application/octet-stream"));
    const std::string file = path("gx.tmp");
    // The old file is longer than nothing but must vanish: the download truncates instead of
    // writing over the start.
    write(file, "older and longer content that must go away entirely");

    EXPECT_EQ(http::http_download(server.url("/new.exe"), file, recorder()), http::download_complete);

    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(contents(file), body);
    ASSERT_EQ(reports.size(), 3u);
    const std::int32_t expected_done[] = {10240, 20480, 25000};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(reports[i].total_length, 25000);
        EXPECT_EQ(reports[i].bytes_done, expected_done[i]);
        EXPECT_EQ(reports[i].bytes_this_run, expected_done[i]);
        EXPECT_GE(reports[i].elapsed_ms, 1);  // a piece within the first millisecond reports 10
    }
    const auto received = server.last_request();
    EXPECT_EQ(received.request_line, "GET /new.exe HTTP/1.1");
    // The exact header lines, in order, with no Range line since this is no resumed download.
    EXPECT_EQ(
        received.header_lines,
        (std::vector<std::string>{"Host: 127.0.0.1:" + std::to_string(server.port()), "Accept: */*",
                                  "Accept-Language: zh-cn", "Accept-Encoding: gzip, deflate",
                                  "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET "
                                  "CLR 1.1.4322)"}));
}

TEST_F(DownloadTest, ResumedDownloadAsksForTheRestAndAppendsIt) {
    HttpServer server;
    const std::string whole = numbered(3000);
    server.on("/ranged", test_support::range_file(whole));
    server.on("/whole", test_support::page(whole));

    const std::string file = path("part");
    write(file, whole.substr(0, 1000));
    // Offset 1000 with resume on: the request asks for the bytes from 1000 onward and they are
    // appended to the 1000 already in the file.
    EXPECT_EQ(http::http_download(server.url("/ranged"), file, recorder(), 1000, true),
              http::download_complete);
    EXPECT_EQ(server.last_request().header_lines.back(), "Range:bytes=1000-");
    EXPECT_EQ(contents(file), whole);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().total_length, 2000);  // the length of the answer, not of the file
    EXPECT_GT(reports.front().bytes_done, 1000);
    // bytes_done counts from the resume offset while bytes_this_run counts from zero, so they
    // always differ by the 1000 bytes already held.
    EXPECT_EQ(reports.front().bytes_this_run, reports.front().bytes_done - 1000);
    EXPECT_EQ(reports.back().bytes_done, 3000);
    EXPECT_EQ(reports.back().bytes_this_run, 2000);

    // A server that ignores the range sends everything, and everything is appended.
    const std::string ignored = path("ignored");
    write(ignored, "HEAD");
    // This route answers with the full 3000 bytes despite the range, and they are appended after
    // the four bytes held, giving a 3004-byte file.
    EXPECT_EQ(http::http_download(server.url("/whole"), ignored, nullptr, 4, true), http::download_complete);
    EXPECT_EQ(contents(ignored), "HEAD" + whole);

    // A missing file is created.
    const std::string missing = path("missing");
    EXPECT_EQ(http::http_download(server.url("/ranged"), missing, nullptr, 2990, true),
              http::download_complete);
    // The offset is taken as given, not checked against the file: a missing file is created
    // holding only the last 10 bytes.
    EXPECT_EQ(contents(missing), whole.substr(2990));
    EXPECT_TRUE(messages.empty());
}

TEST_F(DownloadTest, EmptyBodyCreatesOrLeavesTheFileWithoutProgress) {
    HttpServer server;
    server.on("/empty", test_support::page(""));
    const std::string fresh = path("fresh");
    write(fresh, "old");
    // A fresh download of an empty body still truncates the old file to nothing.
    EXPECT_EQ(http::http_download(server.url("/empty"), fresh, recorder()), http::download_complete);
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_EQ(contents(fresh), "");

    const std::string resumed = path("resumed");
    write(resumed, "kept");
    EXPECT_EQ(http::http_download(server.url("/empty"), resumed, recorder(), 4, true),
              http::download_complete);
    EXPECT_EQ(contents(resumed), "kept");
    // Neither download received a byte, so neither sent a single progress report.
    EXPECT_TRUE(reports.empty());
}

TEST_F(DownloadTest, BodyWithoutLengthReportsTotalZero) {
    HttpServer server;
    const std::string body = numbered(30000);
    // This route sends the body without a length, so every report's total is 0 while bytes_done
    // still climbs to 30000.
    server.on("/unsized", test_support::trickle(body, 12000, std::chrono::milliseconds(5)));
    const std::string file = path("unsized");
    EXPECT_EQ(http::http_download(server.url("/unsized"), file, recorder()), http::download_complete);
    EXPECT_EQ(contents(file), body);
    ASSERT_GE(reports.size(), 3u);
    for (const auto& report : reports) {
        EXPECT_EQ(report.total_length, 0);
        EXPECT_LE(report.bytes_this_run, 30000);
    }
    EXPECT_EQ(reports.back().bytes_done, 30000);
}

TEST_F(DownloadTest, ACompressedBodyIsDecodedAndAResumedOneIsNotAskedToBeCompressed) {
    HttpServer server;
    // gzip of four lines "the whole program, decoded\n".
    const std::string compressed(
        "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x2b\xc9\x48\x55\x28\xcf\xc8\xcf\x49\x55\x28\x28\xca\x4f"
        "\x2f\x4a\xcc\xd5\x51\x48\x49\x4d\xce\x4f\x49\x4d\xe1\x2a\xa1\xb6\x14\x00\x28\x2c\x78\x34\x6c\x00"
        "\x00\x00",
        50);
    std::string plain;
    for (int i = 0; i < 4; ++i) plain += "the whole program, decoded\n";
    // Only a request whose Accept-Encoding mentions gzip gets the compressed body; any other gets
    // the plain text from byte 10, as a range answer would.
    server.on("/gz", [compressed, plain](const test_support::ReceivedRequest& request) {
        Reply reply;
        if (request.header("Accept-Encoding").value_or("").find("gzip") == std::string::npos) {
            reply.body = plain.substr(10);  // the rest after the 10 bytes the file holds
            return reply;
        }
        reply.header("Content-Encoding", "gzip");
        reply.body = compressed;
        return reply;
    });
    const std::string file = path("gz");
    // A fresh download asks for gzip, so the compressed body arrives and must be decoded before it
    // is written.
    EXPECT_EQ(http::http_download(server.url("/gz"), file, nullptr), http::download_complete);
    EXPECT_EQ(contents(file), plain);
    // The fresh download still asks as it always did.
    EXPECT_EQ(server.last_request().header("Accept-Encoding"), "gzip, deflate");

    // A range of a compressed body could not be decoded on its own: a resumed download asks
    // for the plain bytes.
    write(file, plain.substr(0, 10));
    EXPECT_EQ(http::http_download(server.url("/gz"), file, nullptr, 10, true), http::download_complete);
    EXPECT_EQ(contents(file), plain);
    // The resumed request sends no Accept-Encoding at all, which is what makes this handler answer
    // with plain bytes.
    EXPECT_EQ(server.last_request().header("Accept-Encoding"), std::nullopt);
    EXPECT_TRUE(messages.empty());
}

TEST_F(DownloadTest, FailuresHandTheirMessageToTheHandler) {
    int closed_port;
    {
        HttpServer gone;
        // The server is destroyed at the end of this block, leaving a port on which nothing
        // listens.
        closed_port = gone.port();
    }
    HttpServer server;
    server.on("/ok", test_support::page("fine"));
    server.on("/cut", test_support::cut_body("begun", 50000));
    server.on("/error", [](const test_support::ReceivedRequest&) {
        Reply reply;
        reply.status = 404;
        reply.body = "<html>not found</html>";
        return reply;
    });
    struct Case {
        std::string name, url, file;
        text::Text message;
        std::string file_after;  // "-" for a file that must not exist
    };
    const std::vector<Case> cases = {
        {"nothing listening", "http://127.0.0.1:" + std::to_string(closed_port) + "/x", path("a"),
         http::message_cannot_open_url(), "-"},
        {"not an http address", "ftp://127.0.0.1/x", path("b"), http::message_cannot_open_url(), "-"},
        // An error page must not end up as the downloaded program.
        {"error status", server.url("/error"), path("c"), http::message_cannot_open_url(), "-"},
        {"file cannot be opened", server.url("/ok"), path("no-such-dir/d"), http::message_cannot_open_file(),
         "-"},
        {"body cut off", server.url("/cut"), path("e"), http::message_read_error(), "begun"},
        // A write that fails would otherwise leave a short file that looks complete.
        {"disk full", server.url("/ok"), "/dev/full", http::message_read_error(), ""},
    };
    for (const auto& c : cases) {
        messages.clear();
        // Every case fails and hands over exactly one message; an empty file_after leaves the
        // contents unchecked, as for the device that refuses writes.
        EXPECT_EQ(http::http_download(c.url, c.file, nullptr), http::download_failed) << c.name;
        EXPECT_EQ(messages, std::vector<text::Text>{c.message}) << c.name;
        if (c.file_after == "-") {
            EXPECT_FALSE(fs::exists(c.file)) << c.name;
        } else if (!c.file_after.empty()) {
            EXPECT_EQ(contents(c.file), c.file_after) << c.name;
        }
    }
}

TEST_F(DownloadTest, StalledServerEndsAsAReadErrorInBoundedTime) {
    HttpServer server;
    server.on("/stall", test_support::stall_after("part", 100000));
    // With a one-second limit in force for this scope, the stall must turn into a read error well
    // inside the ten seconds allowed below.
    const test_support::TimeLimitsGuard limits(std::chrono::milliseconds(1000));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(http::http_download(server.url("/stall"), path("stall"), recorder()), http::download_failed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(messages, std::vector<text::Text>{http::message_read_error()});
    ASSERT_EQ(reports.size(), 1u);
    // The single report covers the four bytes of "part" received before the server stopped
    // sending.
    EXPECT_EQ(reports[0].bytes_done, 4);
}

TEST_F(DownloadTest, AStoppedDownloadEndsAtOnceAndTellsNobody) {
    HttpServer server;
    server.on("/stall", test_support::stall_after("part", 100000));
    // A sixty-second limit here means only the stop, not a timeout, can end the download within
    // the five seconds waited for.
    const test_support::TimeLimitsGuard limits(std::chrono::seconds(60));
    std::stop_source stop;
    auto ended = std::make_shared<std::promise<int>>();
    std::future<int> result = ended->get_future();
    core::start_worker([url = server.url("/stall"), file = path("stall"),
                        ended] { ended->set_value(http::http_download(url, file, nullptr)); },
                       stop.get_token());
    // Waits up to five seconds for the request to reach the server so the stop lands mid-download.
    for (int i = 0; i < 1000 && server.request_count() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server.request_count(), 1u);
    stop.request_stop();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(result.get(), http::download_failed);
    // A stopped download returns download_failed without calling the failure handler.
    EXPECT_TRUE(messages.empty());
}

TEST_F(DownloadTest, CookiesFromTheRequestEngineAreSentWithTheDownload) {
    HttpServer server;
    server.on("/login", test_support::set_cookies({"member=7; path=/"}));
    server.on("/file", test_support::cookie_echo());
    // The mapping sends the example host on port 80 to the local server, so the login and the
    // download share one host and its cookies.
    test_support::ConnectTo mapping("update-cookies.example:80", server.port());
    http::RequestOptions login;
    login.url = "http://update-cookies.example/login";
    http::web_request_text(login);
    const std::string file = path("echo");
    EXPECT_EQ(http::http_download("http://update-cookies.example/file", file, nullptr),
              http::download_complete);
    // The echo route returns the Cookie header it received, showing the cookie set at login was
    // sent with the download.
    EXPECT_EQ(contents(file), "member=7");
}

TEST(DownloadDefaultHandler, FailureEndsTheProgramWithExitCodeZero) {
    // The threadsafe style runs the death test in a fresh copy of the binary, which matters here
    // since earlier tests started worker threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No fixture installs a handler here, so the default one runs on the failed download and must
    // exit with code 0.
    EXPECT_EXIT(http::http_download("ftp://127.0.0.1/x", "/tmp/unused", nullptr),
                ::testing::ExitedWithCode(0), "");
}

}  // namespace
