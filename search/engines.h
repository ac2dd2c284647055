#pragma once
// The engines, one record each in one table: where an engine's result pages live, how a page
// says "nothing found", the marker pairs its results are cut out with, and the links the outside
// world takes. The search logic, the engine combo, the command-line tool, the demo site and the
// tests all go through this table; adding an engine is adding a record (and a demo page writer).

#include <cstddef>
#include <optional>
#include <vector>

#include "config/config.h"
#include "text/text.h"

namespace search {

// By the index of the engine combo's items, which is the engine's place in the table.
enum class SearchEngine { btdigg = 0, ed2k = 1, code = 2, btsp = 3 };

struct MarkerPair {
    text::Text start;
    text::Text end;
};

// How a first page says the engine found nothing.
struct NoResultTest {
    enum Kind { never, when_marker_missing, when_marker_present } kind = never;
    text::Text marker;  // searched case-sensitively over the whole page
};

// Everything that makes one engine.
struct Engine {
    SearchEngine id;
    const char* name;        // its enumerator: "btdigg" (the tool's --engine and the demo's pages)
    const char* short_name;  // "BTDIGG", for messages that name engines
    const char* combo_text;  // its item of the engine combo, UTF-8: "BTDIGG搜索(推荐)"

    // The base of its addresses, from the configuration or a fixed origin.
    text::Text (*base)(const config::Endpoints&);
    // The first result page, and further page `k` (1 for the first "加载更多" after a search),
    // from the base and the encoded keyword.
    text::Text (*first_page)(const text::Text& base, const text::Text& keyword);
    text::Text (*further_page)(const text::Text& base, const text::Text& keyword, int k);

    bool percent_encoded_pages;  // its pages come percent-encoded, and are decoded whole first
    NoResultTest no_results;
    MarkerPair names, links, sizes;
    // The page's result total (ed2k): "加载更多" stops once that many rows are listed, and the
    // status line names it.
    std::optional<MarkerPair> total;
    text::Text link_head;        // put in front of a stored link to make the complete link
    bool scrapes_on_own_worker;  // the first page is scraped on a worker of its own
};

// The longest link a result may have. Real magnet and ed2k links, trackers and all, stay far
// below it; a page that writes a longer one gets no row for it, so one link cannot cost the
// program megabytes on every copy the list makes.
inline constexpr std::size_t longest_link = 64 * 1024;

// The table, in the combo's order.
const std::vector<Engine>& engines();

// The engine of a combo index; none outside the table (no current selection).
std::optional<SearchEngine> engine_at(int index);
const Engine& engine(SearchEngine id);

// The keyword as the addresses carry it: its UTF-8 bytes, letters, digits, "-" and "." kept.
text::Text encoded_keyword(const text::Text& keyword);

text::Text first_page_address(SearchEngine engine, const config::Endpoints& endpoints,
                              const text::Text& keyword);
text::Text further_page_address(SearchEngine engine, const config::Endpoints& endpoints,
                                const text::Text& keyword, int k);

// The engine's own decoding of a fetched page.
text::Text decoded_page(SearchEngine engine, text::Text page);

// True when a first page says the engine found nothing.
bool page_has_no_results(SearchEngine engine, const text::Text& page_text);

struct SearchState;
// Fills names, links and sizes (and the total, for an engine that reports one) from
// `state.page_text`, each piece with its HTML character references decoded and each link
// cleaned to one line. A result whose link is longer than `longest_link` is left out whole, its
// name and size with it.
void scrape_page(SearchEngine engine, SearchState& state);

// The link of a result as magnet and ed2k handlers take it, built from the stored link of a
// row and the engine that found the row.
text::Text complete_link(SearchEngine engine, const text::Text& stored_link);

}  // namespace search
