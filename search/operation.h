#pragma once
// The turn of a search session's operations, for the steps of the search folder that live in
// files of their own (search/search.cpp explains the scheme).

#include <mutex>
#include <stop_token>
#include <vector>

#include "search/search.h"
#include "text/text.h"

namespace search::detail {

// The session's state and list for operation `id` while it has the turn; an empty lock after a
// newer operation has taken it.
std::unique_lock<std::mutex> hold(SearchSession& session, unsigned id);
bool has_turn(SearchSession& session, unsigned id);
// The session is free again, then the view hears how the operation ended.
void end_operation(SearchSession& session, unsigned id, Outcome outcome);
// Under `turn_mutex`, for the operation taking the turn: stops the workers of the one that had
// it and gives the token of the new one, which its workers are started with.
std::stop_token take_turn_stop(SearchSession& session);
// The last scraped page's rows, unnumbered, each with the engine that found it: one row per
// result, stopping at the shortest of names, links and sizes, so no row is half filled.
std::vector<ResultRow> page_rows(SearchEngine engine, const SearchState& scraped);
// False when the page never arrived or came as an error page.
bool fetch_page(const text::Text& address, text::Text& page);

}  // namespace search::detail
