// Every engine at once, end to end against loopback engines: rows as each engine answers, one
// row per resource, one status line for the whole search, "加载更多" across the engines, and a
// new search over a running one.

#include "search/all_engines.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "search/search.h"
#include "tests/search/recording_view.h"
#include "tests/search/search_site.h"

namespace {

using search::Outcome;
using search::SearchEngine;
using search_test::kept_search_area;
using search_test::RecordingView;
using search_test::Row;
using search_test::SearchArea;
using search_test::SearchSite;

constexpr SearchEngine btdigg = SearchEngine::btdigg, ed2k = SearchEngine::ed2k, code = SearchEngine::code,
                       btsp = SearchEngine::btsp;
// The first-page request path of each engine for the encoded keyword 中国. The loopback site answers
// only paths it was told to serve, so a change in how an engine builds its first URL must be
// matched here.
const std::string china = search_test::china_encoded;
const std::string btdigg_first = "/btdigg/search?q=" + china;
const std::string ed2k_first = "/ed2k/search/" + china + "?page=1&mode=thumb";
const std::string code_first = "/code/search/" + china + "/";
const std::string btsp_first = "/search/" + china + "/currentPage/1";

// Builds the expected end-of-search status line for the whole round. For example, status(7, 2)
// reads "…共7条资源(合并重复2条)…" and has no failure part, while status(4, 0, "ed2k、番号") appends
// ",连接失败:ed2k、番号".
std::string status(int rows, int folded, const std::string& failed = "") {
    return "全部引擎搜索完毕,共" + std::to_string(rows) + "条资源(合并重复" + std::to_string(folded) +
           "条),鼠标右键选择播放或者下载,点击\"加载更多\"可以显示更多" +
           (failed.empty() ? "" : ",连接失败:" + failed);
}

// An engine's answer that waits until the test lets it go.
struct Gate {
    // The future is shared so that several held pages can wait on one gate. open may be called
    // only once, because a second set_value on the promise throws.
    std::promise<void> promise;
    std::shared_future<void> future = promise.get_future().share();
    void open() { promise.set_value(); }
};

class AllEngines : public testing::Test {
  protected:
    // The area comes from kept_search_area, and view and session are references into it. The site
    // is made anew for each test.
    SearchArea& area = kept_search_area();
    RecordingView& view = area.view;
    search::SearchSession& session = area.session;
    SearchSite site;

    // Points the view at this test's site, turns the every-engine switch on and sets the keyword
    // that the paths above encode.
    void SetUp() override {
        view.bases = site.endpoints();
        view.all = true;
        view.keyword_utf8 = "中国";
    }
    void serve_first_pages() {
        site.serve(btdigg_first, "btdigg_first.html");
        site.serve(ed2k_first, "ed2k_first.html");
        site.serve(code_first, "code_first.html");
        // btsp is served btsp_shared.html, whose resources overlap those of the other engines. The
        // folding checks depend on this page.
        site.serve(btsp_first, "btsp_shared.html");
    }
    void search() {
        // Counts the outcomes before starting and waits for exactly one more. This lets the helper
        // be reused after earlier rounds in the same area.
        const std::size_t before = view.outcomes().size();
        ASSERT_TRUE(search::start_search(session));
        ASSERT_TRUE(view.wait_for_end(before + 1));
    }
    void more() {
        const std::size_t before = view.outcomes().size();
        ASSERT_TRUE(search::load_more(session));
        ASSERT_TRUE(view.wait_for_end(before + 1));
    }
    // Polls every 5 ms, up to 3000 times (about 15 s). It then requires an exact count, so extra
    // rows also fail.
    bool wait_for_rows(std::size_t count) {
        for (int i = 0; i < 3000 && view.rows().size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return view.rows().size() == count;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> listed;
        // Each entry is the row's number and name, for example "1 中国合伙人 BTSP".
        for (const Row& row : view.rows()) listed.push_back(row.number + " " + row.name);
        return listed;
    }
};

TEST_F(AllEngines, RowsComeAsEachEngineAnswersAndSharedResourcesFoldIntoTheFirstRow) {
    serve_first_pages();
    // The engines answer in the order btsp, code, btdigg, ed2k.
    Gate gates[4];
    // gates[i] holds targets[i], so opening the gates in index order releases btsp, code, btdigg
    // and then ed2k.
    const std::string targets[4] = {btsp_first, code_first, btdigg_first, ed2k_first};
    for (int i = 0; i < 4; ++i) site.hold_until(targets[i], gates[i].future);
    ASSERT_TRUE(search::start_search(session));
    // These are cumulative row counts. btsp lists 3 rows. code adds only ABP-124, since its
    // ABP-123 folds into btsp's row. btdigg adds only American…, since its 中国合伙人 folds. ed2k adds
    // 2. That gives 7 rows with 2 folded, which is status(7, 2).
    const std::size_t listed_after[4] = {3, 4, 5, 7};
    for (int i = 0; i < 4; ++i) {
        gates[i].open();
        ASSERT_TRUE(wait_for_rows(listed_after[i])) << "after engine " << i;
        // The notice is checked only while some engine is still held. It is not checked after the
        // last gate opens.
        if (i < 3) {
            EXPECT_TRUE(view.notice_visible());
        }
    }
    // The whole round ends with a single outcome, not one outcome per engine.
    ASSERT_TRUE(view.wait_for_end(1));

    // btsp's ABP-123 and 中国合伙人 came first; code's and btdigg's copies joined those rows.
    const std::vector<std::string> expected = {"1 中国合伙人 BTSP",
                                               "2 ABP-123 BTSP",
                                               "3 只在BTSP.mkv",
                                               "4 ABP-124",
                                               "5 American.Dreams.in.China.720p.mp4",
                                               "6 中国合伙人 国语中字",
                                               "7 a.avi"};
    EXPECT_EQ(names(), expected);
    // Folded rows keep the engine of their first finder, so rows 1 and 2 stay btsp.
    EXPECT_EQ(view.row_engines(), (std::vector<SearchEngine>{btsp, btsp, btsp, code, btdigg, ed2k, ed2k}));
    const std::vector<std::vector<SearchEngine>> sources = view.row_sources();
    ASSERT_EQ(sources.size(), 7u);
    // The first finder is listed first, followed by the engines whose copies joined the row.
    EXPECT_EQ(sources[0], (std::vector<SearchEngine>{btsp, btdigg}));
    EXPECT_EQ(sources[1], (std::vector<SearchEngine>{btsp, code}));
    EXPECT_EQ(sources[3], (std::vector<SearchEngine>{code}));
    EXPECT_EQ(view.statuses(), (std::vector<std::string>{status(7, 2)}));
    EXPECT_TRUE(view.messages().empty());
    EXPECT_FALSE(view.notice_visible());
    EXPECT_EQ(view.outcomes(), (std::vector<Outcome>{Outcome::listed}));
}

TEST_F(AllEngines, FailedEnginesAreNamedOnTheStatusLineAndAnInvalidEndpointIsNeverAsked) {
    site.serve(btdigg_first, "btdigg_first.html");
    site.answer_status(ed2k_first, 500);
    site.serve(btsp_first, "btsp_first.html");
    // An empty base counts as a failure for code without any request being sent. That is why
    // failed_engines counts 2 engines while only ed2k answered badly.
    view.bases.code_base = "";  // a damaged configuration: nothing is sent for code
    search();
    EXPECT_EQ(view.rows().size(), 4u);
    // code is named 番号 on the status line. The names follow the engine order btdigg, ed2k, code,
    // btsp, as the all-down case below shows.
    EXPECT_EQ(view.statuses(), (std::vector<std::string>{status(4, 0, "ed2k、番号")}));
    EXPECT_TRUE(view.messages().empty());
    EXPECT_EQ(view.failed_engines().size(), 2u);
    for (const std::string& target : site.targets()) EXPECT_EQ(target.find("/code/"), std::string::npos);
    EXPECT_EQ(view.outcomes(), (std::vector<Outcome>{Outcome::listed}));
}

TEST_F(AllEngines, NoEngineFindingAnythingIsToldOnceWithTheKeyword) {
    struct Case {
        std::string name;
        bool all_fail;
        std::vector<std::string> messages;
        std::string status;
        Outcome outcome;
    };
    // When every engine answers but finds nothing, the user gets this single message. When every
    // engine fails, no message is shown and the status line names all four engines.
    const std::string none = "没有搜索到与关键词[中国]相关信息!\r\n请调整关键词后重试!";
    for (const Case& c : std::vector<Case>{
             {"all down", true, {}, status(0, 0, "BTDIGG、ed2k、番号、BTSP"), Outcome::fetch_failed},
             {"nothing found", false, {none}, status(0, 0), Outcome::no_results}}) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh area so that its wait_for_end(1) and single-status checks don't
        // see the other case's outcomes.
        SearchArea& own = kept_search_area();
        own.view.bases = site.endpoints();
        own.view.all = true;
        own.view.keyword_utf8 = "中国";
        if (c.all_fail) {
            for (const std::string& target : {btdigg_first, ed2k_first, code_first, btsp_first})
                site.answer_status(target, 503);
        } else {
            site.serve(btdigg_first, "code_more.html");  // no btdigg result on it
            site.serve(ed2k_first, "ed2k_none.html");
            site.serve(code_first, "btsp_none.html");
            site.serve(btsp_first, "btsp_none.html");
        }
        ASSERT_TRUE(search::start_search(own.session));
        ASSERT_TRUE(own.view.wait_for_end(1));
        EXPECT_TRUE(own.view.rows().empty());
        EXPECT_EQ(own.view.messages(), c.messages);
        EXPECT_EQ(own.view.statuses(), std::vector<std::string>{c.status});
        EXPECT_FALSE(own.view.notice_visible());
        EXPECT_EQ(own.view.outcomes(), std::vector<Outcome>{c.outcome});
    }
}

TEST_F(AllEngines, ANewSearchStopsAllFourAtOnceAndNothingOfThemIsListed) {
    Gate late;
    serve_first_pages();
    // All four first pages wait on one gate that is opened only after the new search has ended.
    for (const std::string& target : {btdigg_first, ed2k_first, code_first, btsp_first})
        site.hold_until(target, late.future);
    ASSERT_TRUE(search::start_search(session));
    // Polls for up to about 5 s until all four requests have reached the server. This way the new
    // search interrupts fetches that are really in flight.
    for (int i = 0; i < 1000 && site.server.request_count() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(site.server.request_count(), 4u);

    // The new search asks one engine only: the switch is off now.
    site.serve("/search/new/currentPage/1", "btsp_first.html");
    view.all = false;
    view.keyword_utf8 = "new";
    ASSERT_TRUE(search::start_search(session));
    // The old round is stopped at once: it ends while its four pages are still held (the server
    // holds them for ten seconds), and nothing of it reaches the list.
    ASSERT_TRUE(view.wait_for_end(2, std::chrono::seconds(5)));
    // Releasing the held pages only after the end means that any leak from the old round would
    // show up in names() below.
    late.open();
    EXPECT_EQ(names(), (std::vector<std::string>{"1 中国合伙人.mkv", "2 Chinese Partners.mp4"}));
    std::vector<Outcome> outcomes = view.outcomes();
    // The outcomes are sorted because the abandoned round and the new round can end in either
    // order.
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, (std::vector<Outcome>{Outcome::listed, Outcome::abandoned}));
    // This is the single-engine status form, without counts. The abandoned round adds no status
    // line of its own.
    EXPECT_EQ(view.statuses(),
              (std::vector<std::string>{"搜索完毕,鼠标右键选择播放或者下载,点击\"加载更多\"可以显示更多"}));
    EXPECT_FALSE(view.notice_visible());
}

TEST_F(AllEngines, LoadMoreAsksEveryEngineThatMayHaveAFurtherPageWhateverTheSwitchSaysNow) {
    site.serve(btdigg_first, "btdigg_first.html");
    site.serve(ed2k_first, "ed2k_first.html");
    // code's first page fails, so load_more never asks code for a next page.
    site.answer_status(code_first, 404);  // failed: never asked again
    site.serve(btsp_first, "btsp_shared.html");
    search();
    ASSERT_EQ(view.rows().size(), 6u);  // btdigg's 中国合伙人 is btsp's

    // Changing the switch and the combo here must not change which engines load_more asks.
    view.all = false;  // the search that filled the list goes on in its own mode
    view.engine = 2;
    // Clears the recorded requests so that targets() shows only the next round.
    site.forget_requests();
    // btdigg's next page adds &p=1, while ed2k moves to page=2 and btsp to currentPage/2.
    site.serve(btdigg_first + "&p=1", "btdigg_more.html");
    site.serve("/ed2k/search/" + china + "?page=2&mode=thumb", "ed2k_more.html");
    site.serve("/search/" + china + "/currentPage/2", "btsp_more.html");
    more();
    std::vector<std::string> asked = site.targets();
    // The requests are sorted because the engines are asked concurrently.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"/btdigg/search?q=" + china + "&p=1",
                                               "/ed2k/search/" + china + "?page=2&mode=thumb",
                                               "/search/" + china + "/currentPage/2"}));
    EXPECT_EQ(view.rows().size(), 9u);
    EXPECT_EQ(view.rows().back().number, "9");
    // The folded count covers the whole list and not just the newly added page.
    EXPECT_EQ(view.statuses().back(), status(9, 1));

    // ed2k has listed its total of 3; the others' next pages are empty.
    site.forget_requests();
    site.serve(btdigg_first + "&p=2", "btsp_none.html");
    site.serve("/search/" + china + "/currentPage/3", "btsp_none.html");
    more();
    // Only btdigg and btsp are asked, because ed2k has already listed its total of 3.
    EXPECT_EQ(site.targets().size(), 2u);
    EXPECT_EQ(view.rows().size(), 9u);

    site.forget_requests();
    more();
    // Every engine is now exhausted, so nothing is requested. The round ends with the last-page
    // message and the last_page outcome.
    EXPECT_TRUE(site.targets().empty());
    EXPECT_EQ(view.messages(), std::vector<std::string>{"已经是最后一页"});
    EXPECT_EQ(view.outcomes().back(), Outcome::last_page);
}

}  // namespace
