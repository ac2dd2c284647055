#include "search/search.h"

#include <utility>

#include "core/threads.h"
#include "search/operation.h"
#include "search/texts.h"

namespace search {

namespace {

using text::Text;

// The number and the stop token of an operation that has just been given the turn.
struct Turn {
    unsigned id = 0;
    std::stop_token stop;
};

// Gives the turn to a new operation; "加载更多" (`unless_running`) does not take it from one that
// runs. The operation that had the turn ends its transfers now: nothing it fetches could be
// listed.
std::optional<Turn> take_turn(SearchSession& session, bool unless_running) {
    std::lock_guard turn(session.turn_mutex);
    if (unless_running && session.running) return std::nullopt;
    session.stop.request_stop();
    session.stop = std::stop_source();
    session.running = true;
    return Turn{++session.latest, session.stop.get_token()};
}

}  // namespace

bool start_search(SearchSession& session) {
    const Text keyword = session.view.keyword();
    if (keyword.empty()) {
        session.view.show_message(texts::empty_keyword());
        return false;
    }
    std::optional<SearchEngine> only;
    if (!session.view.all_engines()) {
        only = engine_at(session.view.engine_index());
        if (!only) {
            session.view.show_message(texts::choose_engine());
            return false;
        }
    }
    const Turn turn = *take_turn(session, false);
    core::start_worker([&session, turn, keyword,
                        only] { detail::run_first_pages(session, turn.id, turn.stop, keyword, only); },
                       turn.stop);
    return true;
}

void begin_search(SearchState& state, const Text& keyword, std::optional<SearchEngine> engine) {
    state = SearchState{};
    state.has_search = true;
    state.keyword = keyword;
    state.all_engines = !engine;
    if (engine) state.engine = *engine;
    // Until its first page tells its total, an engine that reports one has no further page;
    // any other has.
    state.all.engines.resize(engines().size());
    for (const Engine& record : engines())
        state.all.engines[static_cast<std::size_t>(record.id)].more = !record.total;
}

bool load_more(SearchSession& session) {
    const std::optional<Turn> turn = take_turn(session, true);
    if (!turn) return false;
    core::start_worker([&session, turn = *turn] { detail::run_further_pages(session, turn.id, turn.stop); },
                       turn->stop);
    return true;
}

bool operation_running(SearchSession& session) {
    std::lock_guard turn(session.turn_mutex);
    return session.running;
}

void fill_result_rows(SearchSession& session, SearchEngine engine) {
    detail::list_rows(session, false, detail::page_rows(engine, session.state));
    session.view.set_notice_visible(false);
}

}  // namespace search
