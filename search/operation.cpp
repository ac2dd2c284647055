#include "search/operation.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <utility>

#include "core/threads.h"
#include "http/request.h"
#include "http/url.h"
#include "search/texts.h"

namespace search {

namespace {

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

// The message is not shown under the session's lock: the box waits for the user, and a new
// search must not wait for the box. An operation that lost its turn meanwhile tells nothing.
void end_with_message(SearchSession& session, unsigned id, const Text& message, Outcome outcome,
                      bool hide_notice) {
    if (!has_turn(session, id)) return end_operation(session, id, Outcome::abandoned);
    session.view.show_message(message);
    if (auto held = hold(session, id)) {
        if (hide_notice) session.view.set_notice_visible(false);
        held.unlock();
        return end_operation(session, id, outcome);
    }
    end_operation(session, id, Outcome::abandoned);
}

// A page that never arrived, or an error page, is no result page: telling the user "done"
// over an empty list would hide that the site could not be reached.
bool fetch_page(const Text& address, Text& page) {
    http::RequestOptions options;
    options.url = address;
    page = http::web_request_text(options);
    return !options.failed && options.status < 400;
}

Text no_results_message(const Text& keyword) {
    return texts::no_results_head() + keyword + texts::no_results_tail();
}

Text total_status(const Text& total) { return texts::ed2k_total_head() + total + texts::ed2k_total_tail(); }

std::size_t place(SearchEngine engine) { return static_cast<std::size_t>(engine); }

// What one engine's worker brings back.
struct Page {
    enum Kind {
        listed,       // fetched and scraped, perhaps of no result
        no_results,   // a first page that says the engine found nothing, whatever else it holds
        unreachable,  // not fetched, or an error page
        bad_address,  // its address is no web address (a damaged configuration): never asked
    } kind = listed;
    SearchState scraped;  // the page's text, its lists and its total
    std::vector<ResultRow> rows;
};

// One operation: a round of pages over its engines. Its workers share it. `asked`, `failed` and
// `ended_as` are written under the session's lock; the fields after `mutex` under it (taken after
// the session's, never before).
struct Operation {
    unsigned id = 0;
    Text keyword;
    std::optional<SearchEngine> only;  // a search of one engine; none for every engine
    bool first = true;                 // a search's first pages, else a "加载更多"
    std::stop_token stop;              // stopped when a newer search takes the turn

    bool every_engine() const { return !only; }

    std::vector<bool> asked;             // by engine
    std::vector<SearchEngine> failed;    // of every engine's round: those that gave no page
    Page::Kind ended_as = Page::listed;  // of one engine's round: how its one page came

    std::mutex mutex;
    int pending = 0;                         // engines not yet answered
    std::vector<std::optional<Page>> pages;  // by engine; waiting to be folded
    std::size_t next_in_order = 0;           // in engine order: the next engine to fold
};

std::shared_ptr<Operation> new_operation(unsigned id, std::stop_token stop, const Text& keyword,
                                         std::optional<SearchEngine> only, bool first) {
    auto op = std::make_shared<Operation>();
    op->id = id;
    op->keyword = keyword;
    op->only = only;
    op->first = first;
    op->stop = std::move(stop);
    return op;
}

// The engines of a round, in the table's order.
std::vector<SearchEngine> engines_of(const Operation& op) {
    if (op.only) return {*op.only};
    std::vector<SearchEngine> all;
    for (const Engine& record : engines()) all.push_back(record.id);
    return all;
}

Page fetch(SearchEngine engine, const Text& address, bool first) {
    Page page;
    Text fetched;
    if (!fetch_page(address, fetched)) {
        page.kind = Page::unreachable;
        return page;
    }
    page.scraped.page_text = decoded_page(engine, std::move(fetched));
    if (first && page_has_no_results(engine, page.scraped.page_text)) {
        page.kind = Page::no_results;
        page.scraped.page_text.clear();
    }
    return page;
}

// Scraped aside, on the engine's worker, so that an abandoned search never touches the state.
void scrape(SearchEngine engine, Page& page) {
    if (page.kind != Page::listed) return;
    scrape_page(engine, page.scraped);
    page.rows = detail::page_rows(engine, page.scraped);
}

// Takes one engine's page into the state and the list. Under the session's lock.
void take_page(SearchSession& session, Operation& op, SearchEngine engine, Page page) {
    SearchState& state = session.state;
    EngineProgress& progress = state.all.engines[place(engine)];
    const Engine& record = search::engine(engine);
    op.ended_as = page.kind;
    if (page.kind == Page::unreachable || page.kind == Page::bad_address) {
        // The page was not seen: the next "加载更多" asks for it again. Among every engine, one
        // that does not report its total is not asked again; one engine alone always is.
        if (!op.first) --progress.page_counter;
        if (op.every_engine()) {
            if (!record.total) progress.more = false;
            op.failed.push_back(engine);
            session.view.engine_failed(engine);
        }
        return;
    }
    // One engine alone that found nothing says so when its round ends; among every engine it
    // lists nothing.
    if (page.kind == Page::no_results && !op.every_engine()) return;
    progress.found += static_cast<int>(page.rows.size());
    if (record.total) {
        progress.total = page.scraped.total;
        progress.more = progress.found < text::to_int(progress.total);
    } else if (op.every_engine()) {
        progress.more = !page.rows.empty();
    }
    if (page.kind == Page::listed) {
        state.page_text = std::move(page.scraped.page_text);
        state.names = std::move(page.scraped.names);
        state.links = std::move(page.scraped.links);
        state.sizes = std::move(page.scraped.sizes);
        state.total = std::move(page.scraped.total);
    }
    detail::list_rows(session, op.every_engine(), std::move(page.rows));
}

// After the last engine of a round has answered: one status line, one message at most. Every
// engine's round tells its outcome on its status line, and a message only when nothing at all
// was found; one engine's round has its engine's own message for each page that did not list.
void end_round(SearchSession& session, Operation& op, std::unique_lock<std::mutex> held) {
    SearchState& state = session.state;
    Outcome outcome = Outcome::listed;
    std::optional<Text> message;
    if (op.every_engine()) {
        std::sort(op.failed.begin(), op.failed.end());
        const bool every_engine_failed = op.first && op.failed.size() == engines().size();
        session.view.set_status_text(all_engines_status(state.row_counter, state.all.fold.folded, op.failed));
        session.view.set_notice_visible(false);
        if (op.first && state.row_counter == 0) {
            outcome = every_engine_failed ? Outcome::fetch_failed : Outcome::no_results;
            if (!every_engine_failed) message = no_results_message(op.keyword);
        }
    } else {
        switch (op.ended_as) {
            case Page::listed:
                session.view.set_notice_visible(false);
                if (engine(*op.only).total) {
                    session.view.set_status_text(total_status(state.all.engines[place(*op.only)].total));
                } else if (op.first) {
                    session.view.set_status_text(texts::search_done());
                }
                break;
            case Page::no_results:
                outcome = Outcome::no_results;
                message = no_results_message(op.keyword);
                break;
            case Page::unreachable:
                outcome = Outcome::fetch_failed;
                message = texts::fetch_failed();
                break;
            case Page::bad_address:
                outcome = Outcome::fetch_failed;
                message = texts::bad_endpoint();
                break;
        }
    }
    held.unlock();
    if (!message) return end_operation(session, op.id, outcome);
    // One engine's notice stays up under its box; every engine's went with the status line.
    end_with_message(session, op.id, *message, outcome, !op.every_engine());
}

// One engine's worker has its page: it is taken in (at once, or when the engines before it in
// the table have theirs), and the last worker of the round ends the operation.
void deliver(SearchSession& session, const std::shared_ptr<Operation>& op, SearchEngine engine, Page page) {
    auto held = hold(session, op->id);
    std::vector<std::pair<SearchEngine, Page>> ready;
    bool last = false;
    {
        std::lock_guard lock(op->mutex);
        last = --op->pending == 0;
        if (held) {
            if (!session.merge_in_engine_order) {
                ready.emplace_back(engine, std::move(page));
            } else {
                op->pages[place(engine)] = std::move(page);
                while (op->next_in_order < op->pages.size() &&
                       (!op->asked[op->next_in_order] || op->pages[op->next_in_order])) {
                    const std::size_t at = op->next_in_order++;
                    if (!op->asked[at]) continue;
                    ready.emplace_back(static_cast<SearchEngine>(at), std::move(*op->pages[at]));
                    op->pages[at].reset();
                }
            }
        }
    }
    if (!held) {
        // Abandoned: the last of its workers says so, once.
        if (last) end_operation(session, op->id, Outcome::abandoned);
        return;
    }
    for (auto& [from, its_page] : ready) take_page(session, *op, from, std::move(its_page));
    if (last) end_round(session, *op, std::move(held));
}

// An engine's worker: its page, fetched, scraped and delivered. An engine whose first page is
// scraped on a worker of its own hands the page on to one.
void fetch_and_deliver(SearchSession& session, const std::shared_ptr<Operation>& op, SearchEngine engine,
                       const Text& address) {
    Page page = fetch(engine, address, op->first);
    if (op->first && page.kind == Page::listed && search::engine(engine).scrapes_on_own_worker) {
        core::start_worker(
            [&session, op, engine, page = std::move(page)]() mutable {
                scrape(engine, page);
                deliver(session, op, engine, std::move(page));
            },
            op->stop);
        return;
    }
    scrape(engine, page);
    deliver(session, op, engine, std::move(page));
}

// Asks every engine in `wanted` for its page, each on a worker of its own; an engine whose
// address is damaged is not asked and its page counts as failed. Under the session's lock.
void ask(SearchSession& session, const std::shared_ptr<Operation>& op,
         const std::vector<std::pair<SearchEngine, Text>>& wanted, std::unique_lock<std::mutex> held) {
    op->pages.resize(engines().size());
    op->asked.assign(engines().size(), false);
    std::vector<std::pair<SearchEngine, Text>> asked;
    for (const auto& [engine, address] : wanted) {
        if (!http::endpoint_usable(address)) {
            Page never;
            never.kind = Page::bad_address;
            take_page(session, *op, engine, std::move(never));
            continue;
        }
        op->asked[place(engine)] = true;
        asked.emplace_back(engine, address);
    }
    op->pending = static_cast<int>(asked.size());
    if (asked.empty()) return end_round(session, *op, std::move(held));
    held.unlock();
    for (const auto& [engine, address] : asked) {
        core::start_worker([&session, op, engine = engine,
                            address = address] { fetch_and_deliver(session, op, engine, address); },
                           op->stop);
    }
}

// Rows go to the view in batches, each four times the one before: see `first_row_batch`.
void append_in_batches(SearchView& view, std::vector<ResultRow> rows) {
    if (rows.size() <= first_row_batch) {
        if (!rows.empty()) view.append_rows(std::move(rows));
        return;
    }
    std::size_t batch_limit = first_row_batch;
    for (auto at = rows.begin(); at != rows.end();) {
        const auto end = at + static_cast<std::ptrdiff_t>(
                                  std::min(batch_limit, static_cast<std::size_t>(rows.end() - at)));
        view.append_rows(std::vector<ResultRow>(std::make_move_iterator(at), std::make_move_iterator(end)));
        at = end;
        // The list lays out all its rows again after each batch: growing batches keep a large
        // page linear.
        batch_limit *= 4;
    }
}

}  // namespace

namespace detail {

void run_first_pages(SearchSession& session, unsigned id, std::stop_token stop, const Text& keyword,
                     std::optional<SearchEngine> only) {
    auto held = hold(session, id);
    if (!held) return end_operation(session, id, Outcome::abandoned);
    const auto op = new_operation(id, std::move(stop), keyword, only, true);
    session.view.clear_rows();
    begin_search(session.state, keyword, only);
    session.view.set_notice_visible(true);
    const config::Endpoints endpoints = session.view.endpoints();
    std::vector<std::pair<SearchEngine, Text>> wanted;
    for (const SearchEngine engine : engines_of(*op))
        wanted.emplace_back(engine, first_page_address(engine, endpoints, keyword));
    ask(session, op, wanted, std::move(held));
}

void run_further_pages(SearchSession& session, unsigned id, std::stop_token stop) {
    auto held = hold(session, id);
    if (!held) return end_operation(session, id, Outcome::abandoned);
    SearchState& state = session.state;
    if (!state.has_search) {
        // Nothing is listed yet: this begins the search of the controls (the switch, the engine
        // and the keyword) that the next "加载更多" continues, whatever they hold by then.
        std::optional<SearchEngine> only;
        if (!session.view.all_engines()) {
            only = engine_at(session.view.engine_index());
            if (!only) {
                held.unlock();
                return end_with_message(session, id, texts::choose_engine(), Outcome::no_engine, false);
            }
        }
        begin_search(state, session.view.keyword(), only);
    }
    const auto op = new_operation(id, std::move(stop), state.keyword,
                                  state.all_engines ? std::nullopt : std::optional(state.engine), false);
    // One engine's search shows its notice while it looks whether its engine has a further page,
    // and keeps it under the "last page" box; every engine's only once it asks.
    if (op->only) session.view.set_notice_visible(true);
    std::vector<SearchEngine> next;
    for (const SearchEngine engine : engines_of(*op))
        if (state.all.engines[place(engine)].more) next.push_back(engine);
    if (next.empty()) {
        held.unlock();
        return end_with_message(session, id, texts::last_page(), Outcome::last_page, op->only.has_value());
    }
    if (!op->only) session.view.set_notice_visible(true);
    const config::Endpoints endpoints = session.view.endpoints();
    std::vector<std::pair<SearchEngine, Text>> wanted;
    for (const SearchEngine engine : next) {
        EngineProgress& progress = state.all.engines[place(engine)];
        ++progress.page_counter;
        wanted.emplace_back(engine,
                            further_page_address(engine, endpoints, state.keyword, progress.page_counter));
    }
    ask(session, op, wanted, std::move(held));
}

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

void list_rows(SearchSession& session, bool fold, std::vector<ResultRow> rows) {
    SearchState& state = session.state;
    std::vector<SourcesChange> changes;
    if (fold) {
        changes = fold_rows(state.all.fold, rows);
        state.row_counter = static_cast<int>(state.all.fold.sources.size());
    } else {
        for (ResultRow& row : rows) row.number = text::to_text(++state.row_counter);
    }
    append_in_batches(session.view, std::move(rows));
    for (SourcesChange& change : changes)
        session.view.add_row_sources(change.row_number, std::move(change.sources), std::move(change.names));
}

}  // namespace detail

}  // namespace search
