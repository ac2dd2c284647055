#include "search/engines.h"

#include "config/addresses.h"
#include "search/search.h"
#include "search/texts.h"
#include "text/charset.h"
#include "text/extract.h"
#include "text/html.h"
#include "text/links.h"

namespace search {

namespace {

using text::Text;
using text::to_text;

std::vector<Engine> build() {
    const Text btsp_origin = addresses::btsp_origin;
    return {
        {SearchEngine::btdigg,
         "btdigg",
         "BTDIGG",
         "BTDIGG搜索(推荐)",
         [](const config::Endpoints& e) { return e.magnet_base; },
         [](const Text& base, const Text& k) { return base + k; },
         [](const Text& base, const Text& k, int page) { return base + k + "&p=" + to_text(page); },
         false,
         {},
         {"</a>\n</p>\n<div class=\"m-files\">\n\n\n\n\n<ul class=\"m-files-ul\">\n\n<li>",
          "\n<span style=\"color:#888;\">"},
         {"</span> &nbsp;&nbsp;\n<a href=\"", "\""},
         {texts::btdigg_size_start(), "&nbsp;&nbsp"},
         std::nullopt,
         "",
         false},
        {SearchEngine::ed2k,
         "ed2k",
         "ed2k",
         "ed2k搜索(可用)",
         [](const config::Endpoints& e) { return e.ed2k_base; },
         [](const Text& base, const Text& k) {
             return text::trim_both_ends(base + k + "?page=1&mode=thumb");
         },
         [](const Text& base, const Text& k, int page) {
             return base + k + "?page=" + to_text(page + 1) + "&mode=thumb";
         },
         false,
         {NoResultTest::when_marker_missing, texts::ed2k_results_mark()},
         {"</a>\n    <br/>\n\n  ", "<small>"},
         {"ed2k://|file|", "/"},
         {texts::ed2k_size_start(), "&nbsp;|&nbsp"},
         MarkerPair{texts::ed2k_total_start(), "</b></td>"},
         "ed2k://|file|",
         true},
        {SearchEngine::code,
         "code",
         "番号",
         "番号搜索(可用)",
         [](const config::Endpoints& e) { return e.code_base; },
         [](const Text& base, const Text& k) { return base + k + "/"; },
         [](const Text& base, const Text& k, int page) { return base + k + "/" + to_text(page); },
         true,
         {},
         {"<tr><td class=\"name\">", "</td>"},
         {"Detail</a><a href=\"", "\" title=\""},
         {"</td><td class=\"size\">", "</td>"},
         std::nullopt,
         "",
         true},
        {SearchEngine::btsp,
         "btsp",
         "BTSP",
         "BTSP搜索(推荐)",
         [](const config::Endpoints&) { return Text(addresses::btsp_origin); },
         [](const Text& base, const Text& k) { return base + "/search/" + k + "/currentPage/1"; },
         [](const Text& base, const Text& k, int page) {
             return base + "/search/" + k + "/currentPage/" + to_text(page + 1);
         },
         false,
         {NoResultTest::when_marker_present, texts::btsp_no_results_mark()},
         {"class=\"btn\" title=\"", "\""},
         // The hash follows the site's detail page.
         {"<td class=\"action\"><a href=\"" + btsp_origin + "/magnet/detail/hash/", "\""},
         {"<td class=\"files-size\">", "</td>"},
         std::nullopt,
         "magnet:?xt=urn:btih:",
         true},
    };
}

// Keeps the items whose place is marked, in order; items past the marks stay.
void keep_marked(text::TextList& list, const std::vector<bool>& keep) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i < keep.size() && !keep[i]) continue;
        if (kept != i) list[kept] = std::move(list[i]);
        ++kept;
    }
    list.resize(kept);
}

// The i-th name, link and size make one row: a result with an overlong link goes from all three
// lists, so that the rows after it keep their own names and sizes.
void drop_overlong_links(SearchState& state) {
    std::vector<bool> keep(state.links.size());
    bool any_dropped = false;
    for (std::size_t i = 0; i < keep.size(); ++i) {
        keep[i] = state.links[i].size() <= longest_link;
        any_dropped = any_dropped || !keep[i];
    }
    if (!any_dropped) return;
    keep_marked(state.names, keep);
    keep_marked(state.links, keep);
    keep_marked(state.sizes, keep);
}

// The markers match the page as written; what they cut out is then read as the site means it.
void decode_list(text::TextList& list) {
    for (Text& item : list) item = text::decode_html_references(item);
}

}  // namespace

const std::vector<Engine>& engines() {
    // Built once; never destroyed, since workers scrape while the process ends.
    static const std::vector<Engine>* const table = [] {
        auto* made = new std::vector<Engine>(build());
        for (std::size_t i = 0; i < made->size(); ++i) {
            // The enum is each record's place in the table.
            if (static_cast<std::size_t>((*made)[i].id) != i) std::abort();
        }
        return made;
    }();
    return *table;
}

std::optional<SearchEngine> engine_at(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= engines().size()) return std::nullopt;
    return engines()[static_cast<std::size_t>(index)].id;
}

const Engine& engine(SearchEngine id) { return engines()[static_cast<std::size_t>(id)]; }

Text encoded_keyword(const Text& keyword) {
    return text::url_encode(keyword, /*keep_unreserved=*/true, /*via_utf8=*/true);
}

Text first_page_address(SearchEngine id, const config::Endpoints& endpoints, const Text& keyword) {
    const Engine& e = engine(id);
    return e.first_page(e.base(endpoints), encoded_keyword(keyword));
}

Text further_page_address(SearchEngine id, const config::Endpoints& endpoints, const Text& keyword, int k) {
    const Engine& e = engine(id);
    return e.further_page(e.base(endpoints), encoded_keyword(keyword), k);
}

Text decoded_page(SearchEngine id, Text page) {
    if (engine(id).percent_encoded_pages) return text::url_decode(page, /*from_utf8=*/false);
    return page;
}

bool page_has_no_results(SearchEngine id, const Text& page_text) {
    const NoResultTest& test = engine(id).no_results;
    switch (test.kind) {
        case NoResultTest::when_marker_missing:
            return text::find_text(page_text, test.marker) == -1;
        case NoResultTest::when_marker_present:
            return text::find_text(page_text, test.marker) != -1;
        case NoResultTest::never:
            return false;
    }
    return false;
}

void scrape_page(SearchEngine id, SearchState& state) {
    const Engine& e = engine(id);
    text::extract_all_between(state.page_text, e.names.start, e.names.end, state.names);
    text::extract_all_between(state.page_text, e.links.start, e.links.end, state.links);
    text::extract_all_between(state.page_text, e.sizes.start, e.sizes.end, state.sizes);
    // Before decoding, so that an overlong link costs no further work, and after it, for the
    // link as listed.
    drop_overlong_links(state);
    decode_list(state.names);
    decode_list(state.links);
    decode_list(state.sizes);
    // A link is one line: a line break written into the attribute, raw or as &#10;, must never
    // reach the clipboard or a download manager as a second line.
    for (Text& link : state.links) link = text::one_line_link(link);
    drop_overlong_links(state);
    if (e.total) state.total = text::extract_between(state.page_text, e.total->start, e.total->end);
}

Text complete_link(SearchEngine id, const Text& stored_link) { return engine(id).link_head + stored_link; }

}  // namespace search
