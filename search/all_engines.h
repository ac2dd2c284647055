#pragma once
// Every engine at once: one keyword, the engines of the table asked in parallel, their rows
// folded into one list (search/folding.h).
//
// An all-engine search is a round of the one search machine (search/operation.h) over every
// engine, one worker per engine. Each worker fetches and scrapes its page aside, then, while its
// operation still has the turn, folds the page against the list and appends the new rows: the
// fastest engine's rows show first. The operation ends when the last engine has answered or
// failed, with one status line for the whole search and no engine's own message.

#include <vector>

#include "search/engines.h"
#include "search/folding.h"
#include "text/text.h"

namespace search {

// How far one engine's pages have gone in the search that filled the list: every engine's in an
// all-engine search, the one engine's in a search of one.
struct EngineProgress {
    int page_counter = 0;  // further pages asked for
    int found = 0;         // results its pages gave, folded ones included
    bool more = false;     // "加载更多" asks it for its next page
    text::Text total;      // the result total of an engine that reports one
};

struct AllEnginesState {
    FoldIndex fold;                       // an all-engine search's rows
    std::vector<EngineProgress> engines;  // by the engine's place in the table
};

// The status line after an all-engine search or its "加载更多", GBK.
text::Text all_engines_status(int rows, int folded, const std::vector<SearchEngine>& failed);

}  // namespace search
