// xinghe-search run as the program it is, against a loopback server, with a configuration
// written for the test.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "config/addresses.h"
#include "config/config.h"
#include "core/files.h"
#include "search/engines.h"
#include "tests/search/search_site.h"
#include "tests/support/programs.h"
#include "text/charset.h"

namespace {

namespace fs = std::filesystem;
using search_test::SearchSite;

// Each test gets its own temporary directory holding a config written from the site's
// stored_config; run() starts the tool with that directory as its working directory, and config()
// names the written file.
class SearchTool : public testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "xinghe-search-XXXXXX").string();
        // mkdtemp fills in the XXXXXX of pattern in place, so pattern holds the new directory's
        // name afterwards; a null return means no directory was made and the test stops here.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        // Every run through config() reads this file, so the tool is configured by what
        // stored_config returns for this site.
        core::write_whole_file((dir / "peizhi.ini").string(), site.stored_config());
    }
    void TearDown() override { fs::remove_all(dir); }

    // The site's ConnectTo is in this process's environment, which the tool inherits.
    test_support::ProgramRun run(const std::string& arguments) const {
        // The tool's path is single-quoted so it stays one word even with spaces in it; arguments
        // go in as written, so callers quote their own, as the '' case does to pass an empty
        // keyword.
        return test_support::run_program(std::string("'") + XINGHE_SEARCH_TOOL + "' " + arguments,
                                         dir.string());
    }
    // Quoted the same way, since the temporary directory's path comes from the system.
    std::string config() const { return "--config '" + (dir / "peizhi.ini").string() + "'"; }

    SearchSite site;
    fs::path dir;
};

// Expected on standard error when a search finishes; the exit-code test also expects it for engine
// 0's page that lists nothing, where the tool exits 0.
const std::string done_status = "搜索完毕,鼠标右键选择播放或者下载,点击\"加载更多\"可以显示更多\n";

// Rows are numbered on from one page to the next: with --more 1 the default engine fetches page 1
// then page 2, and the three rows print as index, name, link and size, separated by tabs.
TEST_F(SearchTool, PrintsOneLinePerRowAcrossTheSearchAndItsFurtherPages) {
    // The keyword as the site's routes hold it, while the tool is given 中国 on its command line.
    const std::string china = search_test::china_encoded;
    site.serve("/search/" + china + "/currentPage/1", "btsp_first.html");
    site.serve("/search/" + china + "/currentPage/2", "btsp_more.html");
    const test_support::ProgramRun result = run(config() + " --more 1 中国");  // the engine defaults to BTSP
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::string magnet = "magnet:?xt=urn:btih:";
    EXPECT_EQ(result.out, "1\t中国合伙人.mkv\t" + magnet + std::string(40, '7') + "\t1.4 GB\n" +
                              "2\tChinese Partners.mp4\t" + magnet + std::string(40, '8') + "\t650 MB\n" +
                              "3\t中国合伙人.花絮.mp4\t" + magnet + std::string(40, '9') + "\t88 MB\n");
    EXPECT_EQ(result.err, done_status);

    // Engine 1 pages with page=N and only pages 1 and 2 are served, yet the run below asks for up
    // to five more pages and must still end with exit 0, row 3 last and the last-page notice.
    site.serve("/ed2k/search/x?page=1&mode=thumb", "ed2k_first.html");
    site.serve("/ed2k/search/x?page=2&mode=thumb", "ed2k_more.html");
    // ed2k reports 3 results: the second "加载更多" finds them all listed.
    const test_support::ProgramRun ed2k = run(config() + " --engine 1 --more 5 x");
    EXPECT_EQ(ed2k.exit_code, 0) << ed2k.err;
    // Only the final row is compared: rfind starts before the trailing newline, so it finds the
    // newline ending row 2 and the substring after it is row 3 in full.
    EXPECT_EQ(ed2k.out.substr(ed2k.out.rfind('\n', ed2k.out.size() - 2) + 1),
              "3\tb.avi\ted2k://|file|b.avi|456|DEF|\t456 B\n");
    EXPECT_NE(ed2k.err.find("已经是最后一页\n"), std::string::npos);
}

// Engine 0 pages by repeating its query with &p=1 for the second page; the expected name shows '&'
// and '<live>' as plain text while the link keeps '%26' in its dn parameter.
TEST_F(SearchTool, PrintsLinksAndNamesAsTheSiteMeansThemAndPagesOnTheSameSearch) {
    site.serve("/btdigg/search?q=refs", "btdigg_references.html");
    site.serve("/btdigg/search?q=refs&p=1", "btdigg_more.html");
    const test_support::ProgramRun result = run(config() + " --engine 0 --more 1 refs");
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "1\tR&B 中国 <live>\tmagnet:?xt=urn:btih:" + std::string(40, '1') +
                              "&dn=R%26B&tr=udp\t1.4 GB\n"
                              "2\t中国合伙人.花絮.mp4\tmagnet:?xt=urn:btih:" +
                              std::string(40, '3') + "\t120 MB\n");
}

// Exit codes as the cases expect them: 1 when nothing is found or the engine cannot be reached, 0
// when a page lists nothing, and 2 for usage mistakes or a config that cannot be read, where the
// message names the missing file. Standard output stays empty in every case.
TEST_F(SearchTool, ExitCodesTellNothingFoundFromFailuresAndMistakes) {
    site.serve("/search/none/currentPage/1", "btsp_none.html");
    // A 404 on engine 2's search route is what the tool reports as a failed connection.
    site.answer_status("/code/search/x/", 404);
    site.serve("/btdigg/search?q=empty", "code_more.html");  // a page without btdigg's markers
    struct Case {
        std::string arguments;
        int exit_code;
        std::string err_holds;
    };
    const std::string ini = config();
    // --engine 4 is past the engines that exist and --more x is not a number; '' reaches the tool
    // as an empty keyword, which gets its own message rather than the usage line.
    const std::vector<Case> cases = {
        {ini + " none", 1, "没有搜索到与关键词[none]相关信息!\n请调整关键词后重试!\n"},
        {ini + " --engine 2 x", 1, "连接搜索引擎失败，请检查网络后重试\n"},
        {ini + " --engine 0 empty", 0, done_status},
        {ini + " --engine 4 x", 2, "usage:"},
        {ini + " --more x y", 2, "usage:"},
        {ini + " --engine", 2, "usage:"},
        {ini, 2, "usage:"},
        {ini + " a b", 2, "usage:"},
        {ini + " ''", 2, "请先输入您想要搜索的关键字"},
        {"--config '" + (dir / "missing.ini").string() + "' x", 2, "missing.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const test_support::ProgramRun result = run(c.arguments);
        EXPECT_EQ(result.exit_code, c.exit_code);
        EXPECT_NE(result.err.find(c.err_holds), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// Every engine at once: the engines answer in the reverse of their order, yet the rows merge in
// it, each with the engines that found it; a failed engine is named and the rest still list.
TEST_F(SearchTool, AllEnginesMergeInTheEnginesOrderWhicheverAnswersFirst) {
    const std::string china = search_test::china_encoded;
    // The first-page routes of the four engines for the encoded keyword, each in that engine's own
    // URL form.
    const std::string btdigg = "/btdigg/search?q=" + china, ed2k = "/ed2k/search/" + china + "?page=1&mode=thumb",
                      code = "/code/search/" + china + "/", btsp = "/search/" + china + "/currentPage/1";
    site.serve(btdigg, "btdigg_first.html");
    site.serve(ed2k, "ed2k_first.html");
    site.serve(code, "code_first.html");
    site.serve(btsp, "btsp_shared.html");
    site.serve(btdigg + "&p=1", "btdigg_more.html");
    site.serve("/ed2k/search/" + china + "?page=2&mode=thumb", "ed2k_more.html");
    site.serve("/code/search/" + china + "/1", "code_more.html");
    site.serve("/search/" + china + "/currentPage/2", "btsp_more.html");
    // btdigg answers once the other three have been asked and answered.
    std::promise<void> others_done;
    // hold_until keeps engine 0's first answer back until the shared future is ready, so the
    // engine first in order answers last.
    site.hold_until(btdigg, others_done.get_future().share());
    // Waits until the server has seen four requests, one first page per engine, polling every 5 ms
    // for at most about 10 seconds so a tool that never asks cannot hang the test, then gives the
    // three answered requests 100 ms more before releasing engine 0.
    std::thread opener([this, &others_done] {
        for (int i = 0; i < 2000 && site.server.request_count() < 4; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        others_done.set_value();
    });
    const test_support::ProgramRun result = run(config() + " --engine all --more 1 中国");
    // Joined before the test goes on, since the thread refers to others_done on this stack.
    opener.join();
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const std::string magnet = "magnet:?xt=urn:btih:";
    // First pages merge in engine order 0 to 3, then the second pages in the same order; a row
    // found again is kept once at its first place, and its last column lists engines in the order
    // they found it, which is why the row on engine 3's first page and engine 2's second reads
    // btsp,code.
    EXPECT_EQ(result.out,
              "1\t中国合伙人.2013.1080p.mkv\t" + magnet + std::string(40, '1') + "\t1.4 GB\tbtdigg,btsp\n" +
                  "2\tAmerican.Dreams.in.China.720p.mp4\t" + magnet + std::string(40, '2') + "\t900 MB\tbtdigg\n" +
                  "3\t中国合伙人 国语中字\ted2k://|file|[中国合伙人].mkv|1468006400|0123456789ABCDEF0123456789ABCDEF|"
                  "\t1.37 GB\ted2k\n"
                  "4\ta.avi\ted2k://|file|a.avi|123|ABC|\t123 B\ted2k\n"
                  "5\tABP-123 中文字幕\t" + magnet + std::string(40, '4') + "\t1.2GB\tcode,btsp\n" +
                  "6\tABP-124\t" + magnet + std::string(40, '5') + "\t2.0GB\tcode\n" +
                  "7\t只在BTSP.mkv\t" + magnet + std::string(40, '6') + "\t3 GB\tbtsp,code\n" +
                  "8\t中国合伙人.花絮.mp4\t" + magnet + std::string(40, '3') + "\t120 MB\tbtdigg\n" +
                  "9\tb.avi\ted2k://|file|b.avi|456|DEF|\t456 B\ted2k\n" +
                  "10\t中国合伙人.花絮.mp4\t" + magnet + std::string(40, '9') + "\t88 MB\tbtsp\n");

    // ed2k down, and nothing anywhere else: named on standard error, and nothing found.
    site.answer_status("/ed2k/search/none?page=1&mode=thumb", 500);
    // A 500 from engine 1, engine 3 answering with nothing, and no route for engines 0 and 2 with
    // this keyword: the tool exits 1, gives engine 1 a line of its own, and lists each engine it
    // could not reach.
    site.serve("/search/none/currentPage/1", "btsp_none.html");
    const test_support::ProgramRun none = run(config() + " --engine all none");
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("xinghe-search: ed2k: no answer\n"), std::string::npos) << none.err;
    EXPECT_NE(none.err.find(",连接失败:BTDIGG、ed2k、番号"), std::string::npos) << none.err;
}

// The demo site's engines, searched with the shipped configuration: every engine lists its
// three pages of a keyword, and a keyword the site finds nothing for is told as such.
TEST_F(SearchTool, TheDemoSiteServesEveryEngine) {
    // A separate demo-site process; an http port of 0 means it did not come up, and the test
    // stops.
    test_support::DemoSiteProcess site_process(XINGHE_DEMO_SITE);
    const int port = site_process.http_port();
    ASSERT_NE(port, 0);
    std::vector<std::string> hosts = {test_support::host_port_of(addresses::btsp_origin)};
    for (const char* host : {"btdigg.example:80", "ed2k.example:80", "code.example:80"})
        hosts.emplace_back(host);
    // demo is given the four host:port pairs and the demo site's port, so the tool's requests to
    // those hosts reach the demo site.
    test_support::ConnectTo demo(hosts, port);

    // The configuration the build ships, rather than the one written for the test.
    const std::string shipped = std::string("--config '") + XINGHE_BUILD_DIR + "/peizhi.ini'";
    // Each engine is picked by name here and by number below; --more 3 makes four pages, which
    // must print 24 rows, the last numbered 24 and named with the keyword.
    for (const search::Engine& record : search::engines()) {
        const int engine = static_cast<int>(record.id);
        SCOPED_TRACE(record.name);
        const test_support::ProgramRun result =
            run(shipped + " --engine " + record.name + " --more 3 中国合伙人");
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 24);
        EXPECT_NE(result.out.find("\n24\t中国合伙人"), std::string::npos) << result.out;
        // A keyword the site has nothing for exits 1 on engines 1 and 3 and 0 on engines 0 and 2.
        EXPECT_EQ(run(shipped + " --engine " + std::to_string(engine) + " nothing").exit_code,
                  engine == 1 || engine == 3 ? 1 : 0);
    }

    // Some resources are on two or three engines: a first page of each, 40 results, lists 30.
    const test_support::ProgramRun all = run(shipped + " --engine all 中国合伙人");
    EXPECT_EQ(all.exit_code, 0) << all.err;
    EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 30) << all.out;
    EXPECT_NE(all.out.find("\tbtdigg,code,btsp\n"), std::string::npos) << all.out;
    EXPECT_NE(all.out.find("\tbtdigg,btsp\n"), std::string::npos) << all.out;
    // The merged-duplicate count on standard error is the 10 that take 40 results down to 30 rows.
    EXPECT_NE(all.err.find("(合并重复10条)"), std::string::npos) << all.err;
}

}  // namespace
