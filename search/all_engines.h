#pragma once
// Every engine at once: one keyword, the engines of the table asked in parallel, their rows
// folded into one list (search/folding.h).
//
// An all-engine search is one operation with one worker per engine. Each worker fetches and
// scrapes its page aside, then, while its operation still has the turn, folds the page against
// the list and appends the new rows: the fastest engine's rows show first. The operation ends
// when the last engine has answered or failed, with one status line for the whole search and no
// engine's own message.

#include <stop_token>
#include <vector>

#include "search/engines.h"
#include "search/folding.h"
#include "text/text.h"

namespace search {

struct SearchSession;

// How far one engine's pages have gone in the all-engine search that filled the list.
struct EngineProgress {
    int page_counter = 0;  // further pages asked for
    int found = 0;         // results its pages gave, folded ones included
    bool more = false;     // "加载更多" asks it for its next page
    text::Text total;      // the result total of an engine that reports one
};

struct AllEnginesState {
    FoldIndex fold;
    std::vector<EngineProgress> engines;  // by the engine's place in the table
};

// The search button with the switch on, after the keyword was found not empty: abandons what
// runs and starts the first pages of every engine. True (it always starts).
bool start_all_engines_search(SearchSession& session, const text::Text& keyword);

// "加载更多" of an all-engine search, as operation `id` that has just been given the turn: the
// next page of every engine that may have one. Before any search, of the keyword box. Its
// workers are started with `stop`, the operation's token.
void run_all_engines_more(SearchSession& session, unsigned id, std::stop_token stop);

// The status line after an all-engine search or its "加载更多", GBK.
text::Text all_engines_status(int rows, int folded, const std::vector<SearchEngine>& failed);

}  // namespace search
