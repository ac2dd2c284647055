#pragma once
// The one machine every search runs on; search/search.h explains the turn of a session's
// operations.
//
// An operation is a round of pages over a set of engines: the first pages of a search, or one
// "加载更多". A search of one engine is a round with that engine alone; a search of every engine
// is a round with every engine of the table. The two differ only in how a round's pages become
// rows (numbered on, or folded) and in what the user is told when the round ends.

#include <optional>
#include <stop_token>
#include <vector>

#include "search/search.h"
#include "text/text.h"

namespace search::detail {

// Operation `id`, just given the turn with `stop`: a search's first pages of `keyword`, on
// `only` or, without it, on every engine. Runs on a worker; it starts the engines' own.
void run_first_pages(SearchSession& session, unsigned id, std::stop_token stop, const text::Text& keyword,
                     std::optional<SearchEngine> only);
// Operation `id`, just given the turn with `stop`: "加载更多" of the search that filled the list,
// or, before any search, of the one the controls describe. Runs on a worker.
void run_further_pages(SearchSession& session, unsigned id, std::stop_token stop);

// The last scraped page's rows, unnumbered, each with the engine that found it: one row per
// result, stopping at the shortest of names, links and sizes, so no row is half filled.
std::vector<ResultRow> page_rows(SearchEngine engine, const SearchState& scraped);
// Numbers a page's rows on from those listed, or, in a search of every engine, folds them
// against the list, then appends them. Under the session's lock.
void list_rows(SearchSession& session, bool fold, std::vector<ResultRow> rows);

}  // namespace search::detail
