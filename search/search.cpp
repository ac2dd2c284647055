#include "search/search.h"

#include <algorithm>
#include <utility>

#include "core/threads.h"
#include "http/request.h"
#include "http/url.h"
#include "search/operation.h"
#include "search/texts.h"

namespace search {

namespace detail {

using text::Text;

bool has_turn(SearchSession& session, unsigned id) {
    std::lock_guard turn(session.turn_mutex);
    return session.latest == id;
}

// The session's state and list for an operation that still has its turn; an empty lock when a
// newer operation has taken it.
std::unique_lock<std::mutex> hold(SearchSession& session, unsigned id) {
    std::unique_lock lock(session.mutex);
    if (!has_turn(session, id)) lock.unlock();
    return lock;
}

// The session is free again before anyone hears that the operation ended; an abandoned
// operation leaves the turn to the one that took it.
void end_operation(SearchSession& session, unsigned id, Outcome outcome) {
    {
        std::lock_guard turn(session.turn_mutex);
        if (session.latest == id) session.running = false;
    }
    session.view.operation_ended(outcome);
}

// A page that never arrived, or an error page, is no result page: telling the user "done"
// over an empty list would hide that the site could not be reached.
bool fetch_page(const Text& address, Text& page) {
    http::RequestOptions options;
    options.url = address;
    page = http::web_request_text(options);
    return !options.failed && options.status < 400;
}

}  // namespace detail

namespace {

using detail::end_operation;
using detail::fetch_page;
using detail::has_turn;
using detail::hold;
using text::Text;

// One search or "加载更多": its number, and the keyword and engine it fetches for.
struct Operation {
    unsigned id = 0;
    Text keyword;
    SearchEngine engine = SearchEngine::btdigg;
    std::stop_token stop;  // stopped when a newer search takes the turn
};

void abandon(SearchSession& session, unsigned id) { end_operation(session, id, Outcome::abandoned); }

// The message is not shown under the session's lock: the box waits for the user, and a new
// search must not wait for the box.
void end_with_message(SearchSession& session, unsigned id, const Text& message, Outcome outcome,
                      bool hide_notice = true) {
    if (!has_turn(session, id)) return abandon(session, id);
    session.view.show_message(message);
    if (auto held = hold(session, id)) {
        if (hide_notice) session.view.set_notice_visible(false);
        held.unlock();
        return end_operation(session, id, outcome);
    }
    abandon(session, id);
}

Text total_status(const Text& total) { return texts::ed2k_total_head() + total + texts::ed2k_total_tail(); }

void scrape_and_list(SearchSession& session, const Operation& op, Text page_text, bool first_page) {
    // Scraped aside, so that an abandoned search never touches the state.
    SearchState scraped;
    scraped.page_text = std::move(page_text);
    scrape_page(op.engine, scraped);

    auto held = hold(session, op.id);
    if (!held) return abandon(session, op.id);
    SearchState& state = session.state;
    state.page_text = std::move(scraped.page_text);
    state.names = std::move(scraped.names);
    state.links = std::move(scraped.links);
    state.sizes = std::move(scraped.sizes);
    const Engine& engine_record = engine(op.engine);
    if (engine_record.total) state.total = std::move(scraped.total);
    fill_result_rows(session, op.engine);
    if (engine_record.total) {
        session.view.set_status_text(total_status(state.total));
    } else if (first_page) {
        session.view.set_status_text(texts::search_done());
    }
    held.unlock();
    end_operation(session, op.id, Outcome::listed);
}

void first_page_step(SearchSession& session, const Operation& op) {
    const Text address = first_page_address(op.engine, session.view.endpoints(), op.keyword);
    // A damaged configuration is told, never guessed at.
    if (!http::endpoint_usable(address))
        return end_with_message(session, op.id, texts::bad_endpoint(), Outcome::fetch_failed);
    Text page;
    if (!fetch_page(address, page))
        return end_with_message(session, op.id, texts::fetch_failed(), Outcome::fetch_failed);
    Text page_text = decoded_page(op.engine, std::move(page));
    if (page_has_no_results(op.engine, page_text)) {
        return end_with_message(session, op.id,
                                texts::no_results_head() + op.keyword + texts::no_results_tail(),
                                Outcome::no_results);
    }
    if (!engine(op.engine).scrapes_on_own_worker)
        return scrape_and_list(session, op, std::move(page_text), true);
    core::start_worker(
        [&session, op, page_text = std::move(page_text)]() mutable {
            scrape_and_list(session, op, std::move(page_text), true);
        },
        op.stop);
}

void further_page_step(SearchSession& session, const Operation& op) {
    Text address;
    {
        auto held = hold(session, op.id);
        if (!held) return abandon(session, op.id);
        address = further_page_address(op.engine, session.view.endpoints(), op.keyword,
                                       session.state.page_counter + 1);
        if (http::endpoint_usable(address)) ++session.state.page_counter;
    }
    if (!http::endpoint_usable(address))
        return end_with_message(session, op.id, texts::bad_endpoint(), Outcome::fetch_failed);
    Text page;
    if (!fetch_page(address, page)) {
        // The page was not seen: the next "加载更多" asks for it again instead of skipping it.
        if (auto held = hold(session, op.id)) --session.state.page_counter;
        return end_with_message(session, op.id, texts::fetch_failed(), Outcome::fetch_failed);
    }
    scrape_and_list(session, op, decoded_page(op.engine, std::move(page)), false);
}

// An engine that reports its total (ed2k) has no next page once that many rows are listed.
void total_page_check(SearchSession& session, const Operation& op) {
    bool more = false;
    {
        auto held = hold(session, op.id);
        if (!held) return abandon(session, op.id);
        more = session.state.row_counter < text::to_int(session.state.total);
    }
    if (more) {
        core::start_worker([&session, op] { further_page_step(session, op); }, op.stop);
        return;
    }
    end_with_message(session, op.id, texts::last_page(), Outcome::last_page);
}

void run_search(SearchSession& session, const Operation& op) {
    {
        auto held = hold(session, op.id);
        if (!held) return abandon(session, op.id);
        session.view.clear_rows();
        begin_search(session.state, op.keyword, op.engine);
        session.view.set_notice_visible(true);
    }
    core::start_worker([&session, op] { first_page_step(session, op); }, op.stop);
}

void run_load_more(SearchSession& session, Operation op) {
    bool no_engine = false;
    {
        auto held = hold(session, op.id);
        if (!held) return abandon(session, op.id);
        SearchState& state = session.state;
        // The mode of the search that filled the list; before any search, the switch's.
        if (state.has_search ? state.all_engines : session.view.all_engines()) {
            held.unlock();
            return run_all_engines_more(session, op.id, op.stop);
        }
        if (!state.has_search) {
            // Nothing is listed yet: this begins the search that the next "加载更多" continues,
            // whatever the controls hold by then.
            if (const std::optional<SearchEngine> engine = engine_at(session.view.engine_index())) {
                begin_search(state, session.view.keyword(), *engine);
            } else {
                no_engine = true;
            }
        }
        op.keyword = state.keyword;
        op.engine = state.engine;
        if (!no_engine) session.view.set_notice_visible(true);
    }
    if (no_engine) return end_with_message(session, op.id, texts::choose_engine(), Outcome::no_engine, false);
    if (engine(op.engine).total) {
        core::start_worker([&session, op] { total_page_check(session, op); }, op.stop);
        return;
    }
    core::start_worker([&session, op] { further_page_step(session, op); }, op.stop);
}

}  // namespace

bool start_search(SearchSession& session) {
    Operation op;
    op.keyword = session.view.keyword();
    if (op.keyword.empty()) {
        session.view.show_message(texts::empty_keyword());
        return false;
    }
    if (session.view.all_engines()) return start_all_engines_search(session, op.keyword);
    const std::optional<SearchEngine> engine = engine_at(session.view.engine_index());
    if (!engine) {
        session.view.show_message(texts::choose_engine());
        return false;
    }
    op.engine = *engine;
    {
        std::lock_guard turn(session.turn_mutex);
        op.id = ++session.latest;
        op.stop = detail::take_turn_stop(session);
        session.running = true;
    }
    core::start_worker([&session, op] { run_search(session, op); }, op.stop);
    return true;
}

void begin_search(SearchState& state, const Text& keyword, std::optional<SearchEngine> engine) {
    state = SearchState{};
    state.has_search = true;
    state.keyword = keyword;
    state.all_engines = !engine;
    if (engine) {
        state.engine = *engine;
    } else {
        state.all.engines.resize(engines().size());
    }
}

bool load_more(SearchSession& session) {
    Operation op;
    {
        std::lock_guard turn(session.turn_mutex);
        if (session.running) return false;
        op.id = ++session.latest;
        op.stop = detail::take_turn_stop(session);
        session.running = true;
    }
    core::start_worker([&session, op] { run_load_more(session, op); }, op.stop);
    return true;
}

bool operation_running(SearchSession& session) {
    std::lock_guard turn(session.turn_mutex);
    return session.running;
}

void fill_result_rows(SearchSession& session, SearchEngine engine) {
    SearchState& state = session.state;
    std::vector<ResultRow> batch;
    std::size_t batch_limit = first_row_batch;
    for (ResultRow& row : detail::page_rows(engine, state)) {
        ++state.row_counter;
        row.number = text::to_text(state.row_counter);
        batch.push_back(std::move(row));
        if (batch.size() == batch_limit) {
            session.view.append_rows(std::move(batch));
            batch.clear();
            // The list lays out all its rows again after each batch: growing batches keep a
            // large page linear.
            batch_limit *= 4;
        }
    }
    if (!batch.empty()) session.view.append_rows(std::move(batch));
    session.view.set_notice_visible(false);
}

namespace detail {

std::vector<ResultRow> page_rows(SearchEngine engine, const SearchState& scraped) {
    const std::size_t count = std::min({scraped.names.size(), scraped.links.size(), scraped.sizes.size()});
    std::vector<ResultRow> rows;
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        rows.push_back(
            {Text(), texts::play_prefix() + scraped.names[i], scraped.links[i], scraped.sizes[i], engine, {}});
    }
    return rows;
}

std::stop_token take_turn_stop(SearchSession& session) {
    // The operation that had the turn ends its transfers now; nothing it fetches could be listed.
    session.stop.request_stop();
    session.stop = std::stop_source();
    return session.stop.get_token();
}

}  // namespace detail

}  // namespace search
