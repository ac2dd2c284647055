#include "search/all_engines.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/threads.h"
#include "http/url.h"
#include "search/operation.h"
#include "search/search.h"
#include "search/texts.h"

namespace search {

namespace {

using text::Text;

// What one engine's worker brings back.
struct Page {
    bool failed = false;  // not asked (a damaged address), not fetched, or an error page
    std::vector<ResultRow> rows;
    Text total;
};

// One round of pages: the first pages of a search, or one "加载更多". Its workers share it; its
// fields are written under `mutex` only (taken after the session's, never before).
struct Round {
    unsigned id = 0;
    Text keyword;
    bool first = true;
    std::stop_token stop;  // stopped when a newer search takes the turn

    std::mutex mutex;
    int pending = 0;                          // engines not yet answered
    std::vector<std::optional<Page>> pages;   // by engine; waiting to be folded
    std::vector<bool> asked;                  // by engine
    std::size_t next_in_order = 0;            // in engine order: the next engine to fold
    std::vector<SearchEngine> failed;
};

Text gbk_number(int n) { return text::to_text(n); }

Page fetch_and_scrape(SearchEngine engine, const Text& address, bool first) {
    Page page;
    Text fetched;
    if (!detail::fetch_page(address, fetched)) {
        page.failed = true;
        return page;
    }
    SearchState scraped;
    scraped.page_text = decoded_page(engine, std::move(fetched));
    // A first page that says "nothing found" lists nothing, whatever else it holds.
    if (first && page_has_no_results(engine, scraped.page_text)) return page;
    scrape_page(engine, scraped);
    page.total = std::move(scraped.total);
    page.rows = detail::page_rows(engine, scraped);
    return page;
}

// Takes one engine's page into the state and the list. Under the session's lock.
void fold_page(SearchSession& session, Round& round, SearchEngine engine, Page page) {
    SearchState& state = session.state;
    EngineProgress& progress = state.all.engines[static_cast<std::size_t>(engine)];
    const Engine& record = search::engine(engine);
    if (page.failed) {
        // The page was not seen: an engine that reports its total asks for it again.
        if (!round.first) --progress.page_counter;
        if (!record.total) progress.more = false;
        round.failed.push_back(engine);
        session.view.engine_failed(engine);
        return;
    }
    progress.found += static_cast<int>(page.rows.size());
    if (record.total) {
        progress.total = std::move(page.total);
        progress.more = progress.found < text::to_int(progress.total);
    } else {
        progress.more = !page.rows.empty();
    }
    std::vector<SourcesChange> changes = fold_rows(state.all.fold, page.rows);
    state.row_counter = static_cast<int>(state.all.fold.sources.size());
    if (!page.rows.empty()) session.view.append_rows(std::move(page.rows));
    for (SourcesChange& change : changes)
        session.view.add_row_sources(change.row_number, std::move(change.sources), std::move(change.names));
}

// After the last engine of a round has answered: one status line, one message at most.
void end_round(SearchSession& session, Round& round, std::unique_lock<std::mutex> held) {
    SearchState& state = session.state;
    std::sort(round.failed.begin(), round.failed.end());
    const std::size_t engine_count = engines().size();
    const bool every_engine_failed = round.first && round.failed.size() == engine_count;
    session.view.set_status_text(all_engines_status(state.row_counter, state.all.fold.folded, round.failed));
    session.view.set_notice_visible(false);
    Outcome outcome = Outcome::listed;
    std::optional<Text> message;
    if (round.first && state.row_counter == 0) {
        outcome = every_engine_failed ? Outcome::fetch_failed : Outcome::no_results;
        if (!every_engine_failed) message = texts::no_results_head() + round.keyword + texts::no_results_tail();
    }
    held.unlock();
    // Not under the session's lock: the box waits for the user, and a new search must not.
    if (message) session.view.show_message(*message);
    detail::end_operation(session, round.id, outcome);
}

// One engine's worker has its page: it is folded (at once, or when the engines before it in the
// table have theirs), and the last worker of the round ends the operation.
void deliver(SearchSession& session, const std::shared_ptr<Round>& round, SearchEngine engine, Page page) {
    auto held = detail::hold(session, round->id);
    std::vector<std::pair<SearchEngine, Page>> ready;
    bool last = false;
    {
        std::lock_guard lock(round->mutex);
        last = --round->pending == 0;
        if (held) {
            const auto index = static_cast<std::size_t>(engine);
            if (!session.merge_in_engine_order) {
                ready.emplace_back(engine, std::move(page));
            } else {
                round->pages[index] = std::move(page);
                while (round->next_in_order < round->pages.size() &&
                       (!round->asked[round->next_in_order] || round->pages[round->next_in_order])) {
                    const std::size_t at = round->next_in_order++;
                    if (!round->asked[at]) continue;
                    ready.emplace_back(static_cast<SearchEngine>(at), std::move(*round->pages[at]));
                    round->pages[at].reset();
                }
            }
        }
    }
    if (!held) {
        // Abandoned: the last of its workers says so, once.
        if (last) detail::end_operation(session, round->id, Outcome::abandoned);
        return;
    }
    for (auto& [from, its_page] : ready) fold_page(session, *round, from, std::move(its_page));
    if (last) end_round(session, *round, std::move(held));
}

// Asks every engine in `wanted` for its page, each on a worker of its own; an engine whose
// address is damaged is not asked and counts as failed. Under the session's lock.
void start_round(SearchSession& session, const std::shared_ptr<Round>& round,
                 const std::vector<std::pair<SearchEngine, Text>>& wanted, std::unique_lock<std::mutex> held) {
    round->pages.resize(engines().size());
    round->asked.assign(engines().size(), false);
    std::vector<std::pair<SearchEngine, Text>> asked;
    for (const auto& [engine, address] : wanted) {
        if (!http::endpoint_usable(address)) {
            Page failed;
            failed.failed = true;
            fold_page(session, *round, engine, std::move(failed));
            continue;
        }
        round->asked[static_cast<std::size_t>(engine)] = true;
        asked.emplace_back(engine, address);
    }
    round->pending = static_cast<int>(asked.size());
    if (asked.empty()) return end_round(session, *round, std::move(held));
    held.unlock();
    for (const auto& [engine, address] : asked) {
        core::start_worker(
            [&session, round, engine = engine, address = address] {
                deliver(session, round, engine, fetch_and_scrape(engine, address, round->first));
            },
            round->stop);
    }
}

void run_first_pages(SearchSession& session, const std::shared_ptr<Round>& round) {
    auto held = detail::hold(session, round->id);
    if (!held) return detail::end_operation(session, round->id, Outcome::abandoned);
    session.view.clear_rows();
    begin_search(session.state, round->keyword, std::nullopt);
    session.view.set_notice_visible(true);
    const config::Endpoints endpoints = session.view.endpoints();
    std::vector<std::pair<SearchEngine, Text>> wanted;
    for (const Engine& record : engines())
        wanted.emplace_back(record.id, first_page_address(record.id, endpoints, round->keyword));
    start_round(session, round, wanted, std::move(held));
}

}  // namespace

bool start_all_engines_search(SearchSession& session, const Text& keyword) {
    auto round = std::make_shared<Round>();
    round->keyword = keyword;
    {
        std::lock_guard turn(session.turn_mutex);
        round->id = ++session.latest;
        round->stop = detail::take_turn_stop(session);
        session.running = true;
    }
    core::start_worker([&session, round] { run_first_pages(session, round); }, round->stop);
    return true;
}

void run_all_engines_more(SearchSession& session, unsigned id, std::stop_token stop) {
    auto held = detail::hold(session, id);
    if (!held) return detail::end_operation(session, id, Outcome::abandoned);
    SearchState& state = session.state;
    if (!state.has_search) {
        // "加载更多" before any search goes on from the keyword box's first page.
        begin_search(state, session.view.keyword(), std::nullopt);
        for (EngineProgress& progress : state.all.engines) progress.more = true;
        for (const Engine& record : engines())
            if (record.total) state.all.engines[static_cast<std::size_t>(record.id)].more = false;
    }
    auto round = std::make_shared<Round>();
    round->id = id;
    round->keyword = state.keyword;
    round->first = false;
    round->stop = std::move(stop);
    const config::Endpoints endpoints = session.view.endpoints();
    std::vector<std::pair<SearchEngine, Text>> wanted;
    for (const Engine& record : engines()) {
        EngineProgress& progress = state.all.engines[static_cast<std::size_t>(record.id)];
        if (!progress.more) continue;
        ++progress.page_counter;
        wanted.emplace_back(record.id,
                            further_page_address(record.id, endpoints, state.keyword, progress.page_counter));
    }
    if (wanted.empty()) {
        held.unlock();
        session.view.show_message(texts::last_page());
        return detail::end_operation(session, id, Outcome::last_page);
    }
    session.view.set_notice_visible(true);
    start_round(session, round, wanted, std::move(held));
}

Text all_engines_status(int rows, int folded, const std::vector<SearchEngine>& failed) {
    Text status = texts::all_done_head() + gbk_number(rows) + texts::all_done_folded() + gbk_number(folded) +
                  texts::all_done_tail();
    if (failed.empty()) return status;
    status += texts::all_done_failed();
    for (std::size_t i = 0; i < failed.size(); ++i) {
        if (i > 0) status += texts::name_separator();
        status += short_name(failed[i]);
    }
    return status;
}

}  // namespace search
