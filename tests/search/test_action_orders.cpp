// Every order of actions: searches on each engine and on every engine, "加载更多", and the
// controls changed in between, against stand-in engines whose pages say where each result
// came from. After every step the list and the requests must agree with the search that filled
// the list, whatever came before it.

#include <array>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/addresses.h"
#include "search/engines.h"
#include "search/search.h"
#include "tests/search/recording_view.h"
#include "tests/search/search_site.h"
#include "text/charset.h"

namespace {

using search::SearchEngine;
using search_test::RecordingView;
using search_test::Row;

constexpr int engine_count = 4;
constexpr int ed2k = static_cast<int>(SearchEngine::ed2k);
constexpr int per_page = 3;
constexpr int ed2k_total = 7;  // reached on the third ed2k page
// A first page and four further ones: as far as four steps can go.
constexpr int pages_served = 5;
const std::array<std::string, 2> keywords = {"alpha", "beta"};

// Result `item` of page `page` (1 for the first) of `keyword` on engine `engine`, as its name.
std::string result_name(int engine, int keyword, int page, int item) {
    return "e" + std::to_string(engine) + "k" + std::to_string(keyword) + "p" + std::to_string(page) + "i" +
           std::to_string(item);
}

// Hashes are one digit repeated. The torrent engines share them for the same keyword and page,
// a page's third result repeats its first, and a page's second is the next page's first: every
// step has something to fold, in the page and against the list.
char hash_digit(int keyword, int page, int item) {
    return "0123456789ABCDEF"[(keyword * 5 + page + (item == 2 ? 0 : item)) % 16];
}

std::string hash_of(int engine, int keyword, int page, int item) {
    const char digit = hash_digit(keyword, page, item);
    if (engine == ed2k) return std::string(32, digit);
    // btsp writes its hashes in lower case: the same resource as the others' upper case.
    if (engine == static_cast<int>(SearchEngine::btsp))
        return std::string(40, static_cast<char>(std::tolower(digit)));
    return std::string(40, digit);
}

// The link a download manager should get for that result.
std::string expected_link(int engine, int keyword, int page, int item) {
    const std::string hash = hash_of(engine, keyword, page, item);
    if (engine == ed2k)
        return "ed2k://|file|" + result_name(engine, keyword, page, item) + "|1|" + hash + "|";
    return "magnet:?xt=urn:btih:" + hash;
}

// The resource a result names, for telling whether two rows are one.
std::string resource_of(int engine, int keyword, int page, int item) {
    const char digit = hash_digit(keyword, page, item);
    return (engine == ed2k ? "ed2k:" : "btih:") + std::string(1, digit);
}

std::string result_page(int engine, int keyword, int page) {
    std::string out = engine == ed2k ? "<html><body><table><tr><td><b>结果总数" + std::to_string(ed2k_total) +
                                           "</b></td><td>展现方式:缩略图</td></tr></table>\n"
                                     : "<html><head><meta charset=\"utf-8\"></head><body>\n";
    for (int item = 0; item < per_page; ++item) {
        const std::string name = result_name(engine, keyword, page, item);
        const std::string hash = hash_of(engine, keyword, page, item);
        const std::string magnet = "magnet:?xt=urn:btih:" + hash;
        switch (static_cast<SearchEngine>(engine)) {
            case SearchEngine::btdigg:
                out +=
                    "<p><a href=\"/t\">x</a>\n</p>\n<div class=\"m-files\">\n\n\n\n\n<ul "
                    "class=\"m-files-ul\">\n\n<li>" +
                    name +
                    "\n<span style=\"color:#888;\">大小:1 GB&nbsp;&nbsp;</span> &nbsp;&nbsp;\n<a href=\"" +
                    magnet + "\">磁力链接</a></li></ul></div>\n";
                break;
            case SearchEngine::ed2k:
                out += "<div class=\"r\"><a href=\"ed2k://|file|" + name + "|1|" + hash +
                       "|/\">下载</a>\n    <br/>\n\n  " + name +
                       "<small>大小: 1 GB&nbsp;|&nbsp;来源</small></div>\n";
                break;
            case SearchEngine::code:
                out += "<tr><td class=%22name%22>" + name +
                       "</td><td class=%22size%22>1GB</td><td><a href=%22/d%22>" + "Detail</a><a href=%22" +
                       magnet + "%22 title=%22x%22>M</a></td></tr>\n";
                break;
            case SearchEngine::btsp:
                out += "<tr><td class=\"name\"><a class=\"btn\" title=\"" + name +
                       "\" href=\"#\">x</a></td><td class=\"files-size\">1 GB</td><td class=\"action\"><a "
                       "href=\"" +
                       addresses::btsp_origin + "/magnet/detail/hash/" + hash + "\">详情</a></td></tr>\n";
                break;
        }
    }
    return out + "</body></html>";
}

// The request target of an address: what follows its host.
std::string target_of(const text::Text& address) {
    const std::size_t host = address.find("://");
    const std::size_t slash = host == std::string::npos ? std::string::npos : address.find('/', host + 3);
    return slash == std::string::npos ? "/" : address.substr(slash);
}

// Page 1 is the first page; page k + 1 is further page k.
std::string page_target(int engine, const config::Endpoints& bases, int keyword, int page) {
    const auto id = static_cast<SearchEngine>(engine);
    const text::Text gbk = text::utf8_to_gbk(keywords[static_cast<std::size_t>(keyword)]);
    return target_of(page == 1 ? search::first_page_address(id, bases, gbk)
                               : search::further_page_address(id, bases, gbk, page - 1));
}

// The actions: a search on engine 0..3, a search on every engine, "加载更多", and the switch
// flipped, the combo moved on and the keyword changed without searching.
enum Action { search_all = engine_count, load_more, change_controls, action_count };

std::string describe(const std::vector<int>& actions) {
    static const char* const names[] = {"search btdigg", "search ed2k", "search code", "search btsp",
                                        "search all",    "more",        "change"};
    std::string out;
    for (const int action : actions) out += (out.empty() ? "" : ", ") + std::string(names[action]);
    return out;
}

// What the test knows of the search that filled the list, from its own actions and the
// requests the engines saw, never from the code under test.
struct Listed {
    bool has = false;
    bool all = false;
    int engine = 0;
    int keyword = 0;
    std::array<int, engine_count> pages{};  // the last page of it each engine was asked for
    int answered = 0;                       // pages of it the engines answered
    int received() const { return answered * per_page; }
};

// A search begins at each engine's first page; a "加载更多" before any search begins where a
// first "加载更多" goes on from, the second page.
Listed begin(bool all, int engine, int keyword, bool first_pages) {
    Listed listed{true, all, engine, keyword, {}, 0};
    if (!first_pages) listed.pages.fill(1);
    return listed;
}

class ActionOrders : public testing::Test {
  protected:
    search_test::SearchSite site;
    config::Endpoints bases = site.endpoints();
    // Which engine, keyword and page each target serves.
    std::map<std::string, std::array<int, 3>> pages_by_target;

    void SetUp() override {
        for (int engine = 0; engine < engine_count; ++engine) {
            for (int keyword = 0; keyword < 2; ++keyword) {
                for (int page = 1; page <= pages_served; ++page) {
                    const std::string target = page_target(engine, bases, keyword, page);
                    site.serve_page(target, result_page(engine, keyword, page));
                    pages_by_target[target] = {engine, keyword, page};
                }
            }
        }
    }

    // Runs the actions on a fresh search area, checking after each; false after the first
    // step that broke something (its failures are reported).
    bool run(const std::vector<int>& actions) {
        SCOPED_TRACE(describe(actions));
        search_test::SearchArea& area = search_test::kept_search_area();
        RecordingView& view = area.view;
        view.bases = bases;
        view.all = false;
        view.engine = 0;
        int keyword = 0;
        view.keyword_utf8 = keywords[0];
        Listed listed;
        for (std::size_t step = 0; step < actions.size(); ++step) {
            SCOPED_TRACE("step " + std::to_string(step + 1));
            const int action = actions[step];
            site.forget_requests();
            const std::size_t ended = view.outcomes().size();
            if (action == change_controls) {
                view.all = !view.all;
                view.engine = (view.engine + 1) % engine_count;
                keyword = 1 - keyword;
                view.keyword_utf8 = keywords[static_cast<std::size_t>(keyword)];
            } else if (action == load_more) {
                if (!listed.has) listed = begin(view.all, view.engine, keyword, false);
                EXPECT_TRUE(search::load_more(area.session));
            } else {
                view.all = action == search_all;
                if (action != search_all) view.engine = action;
                listed = begin(view.all, view.engine, keyword, true);
                EXPECT_TRUE(search::start_search(area.session));
            }
            if (action != change_controls && !view.wait_for_end(ended + 1)) {
                ADD_FAILURE() << "the operation never ended";
                return false;
            }
            if (!requests_continue(listed, action) || !list_holds(view, listed)) return false;
        }
        return true;
    }

    // A search asks its engines' first pages; "加载更多" asks each engine of the listed search at
    // most once, for the page after the last one it was asked for, of the listed keyword; a
    // change of the controls asks nothing.
    bool requests_continue(Listed& listed, int action) {
        std::set<int> asked;
        for (const std::string& target : site.targets()) {
            const auto found = pages_by_target.find(target);
            if (found == pages_by_target.end()) {
                ADD_FAILURE() << "asked for a page no engine has: " << target;
                return false;
            }
            const auto [engine, keyword, page] = found->second;
            const bool engine_listed = listed.all || engine == listed.engine;
            const int next = listed.pages[static_cast<std::size_t>(engine)] + 1;
            if (keyword != listed.keyword || !engine_listed || !asked.insert(engine).second || page != next) {
                ADD_FAILURE() << "asked for " << target << ", not a page of the listed search";
                return false;
            }
            ++listed.pages[static_cast<std::size_t>(engine)];
            ++listed.answered;
        }
        const std::size_t expected = action == change_controls ? 0u : listed.all ? engine_count : 1u;
        if (action != load_more && asked.size() != expected) {
            ADD_FAILURE() << "asked " << asked.size() << " engines, not " << expected;
            return false;
        }
        return true;
    }

    // Rows numbered 1..n, each the result of an engine of the listed search, its link completed
    // with the engine that found it; in one engine's list every result is a row, in every
    // engine's list one row per resource and the rest counted as merged.
    bool list_holds(const RecordingView& view, const Listed& listed) {
        const std::vector<Row> rows = view.rows();
        const std::vector<SearchEngine> engines = view.row_engines();
        const std::vector<std::vector<SearchEngine>> sources = view.row_sources();
        std::set<std::string> resources;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const Row& row = rows[i];
            int engine = -1, keyword = -1, page = -1, item = -1;
            if (row.number != std::to_string(i + 1) ||
                std::sscanf(row.name.c_str(), "e%dk%dp%di%d", &engine, &keyword, &page, &item) != 4) {
                ADD_FAILURE() << "row " << i + 1 << " reads " << row.number << " " << row.name;
                return false;
            }
            const bool from_listed = keyword == listed.keyword && (listed.all || engine == listed.engine) &&
                                     page <= listed.pages[static_cast<std::size_t>(engine)];
            const std::string link = search::complete_link(engines[i], text::utf8_to_gbk(row.link));
            if (!from_listed || static_cast<int>(engines[i]) != engine ||
                link != expected_link(engine, keyword, page, item)) {
                ADD_FAILURE() << "row " << row.number << " " << row.name << " is " << link << " of engine "
                              << static_cast<int>(engines[i]);
                return false;
            }
            const bool sources_right =
                listed.all ? !sources[i].empty() && sources[i].front() == engines[i] : sources[i].empty();
            if (!sources_right ||
                (listed.all && !resources.insert(resource_of(engine, keyword, page, item)).second)) {
                ADD_FAILURE() << "row " << row.number << " " << row.name << " repeats a listed resource";
                return false;
            }
        }
        const int received = listed.received();
        const int n = static_cast<int>(rows.size());
        if (!listed.all) {
            if (n != received) ADD_FAILURE() << n << " rows of " << received << " results";
            return n == received;
        }
        // Every result of the listed search's pages is a row or was merged into one.
        const std::string status = "全部引擎搜索完毕,共" + std::to_string(n) + "条资源(合并重复" +
                                   std::to_string(received - n) + "条)";
        const std::vector<std::string> statuses = view.statuses();
        if (statuses.empty() || statuses.back().rfind(status, 0) != 0) {
            ADD_FAILURE() << "status " << (statuses.empty() ? "none" : statuses.back()) << ", expected "
                          << status;
            return false;
        }
        return true;
    }
};

// Every sequence of up to four actions is a prefix of a sequence of four, and the checks run
// after every step: running the sequences of four runs them all. One test per first action,
// so that ctest can run them side by side.
class EveryOrder : public ActionOrders, public testing::WithParamInterface<int> {};

TEST_P(EveryOrder, OfUpToFourActionsKeepsTheListTrueToItsSearch) {
    constexpr int length = 4;
    std::vector<int> actions(length, 0);
    actions[0] = GetParam();
    int failed = 0;
    for (bool done = false; !done && failed < 3;) {
        if (!run(actions)) ++failed;
        done = true;
        for (int at = length - 1; at >= 1 && done; --at) {
            if (++actions[static_cast<std::size_t>(at)] < action_count) {
                done = false;
            } else {
                actions[static_cast<std::size_t>(at)] = 0;
            }
        }
    }
}

std::string first_action_name(const testing::TestParamInfo<int>& info) {
    static const char* const names[] = {"SearchBtdigg", "SearchEd2k", "SearchCode", "SearchBtsp",
                                        "SearchAll",    "LoadMore",   "Change"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(FirstAction, EveryOrder, testing::Range(0, static_cast<int>(action_count)),
                         first_action_name);

}  // namespace
