#pragma once
// The search: a keyword and an engine in, numbered result rows out, page after page.
//
// Every step runs on a worker of its own (core::start_worker) and meets the screen only
// through a SearchView, which the window implements over its controls, and the headless tool
// over standard output. A search takes its keyword and engine from the controls when it is
// started and keeps them for its further pages.
//
// One operation at a time: a search or a "加载更多" runs from the press that starts it until its
// last step has ended; "加载更多" meanwhile is ignored, a new search replaces it and stops its
// transfers at once. A search of one engine and a search of every engine (search/all_engines.h)
// run on the same machine (search/operation.h).

#include <cstddef>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

#include "config/config.h"
#include "search/all_engines.h"
#include "search/engines.h"
#include "text/text.h"

namespace search {

// What the last fetched page gave, and how far the current search has gone.
struct SearchState {
    text::Text page_text;  // after the engine's decoding
    text::TextList names;  // the three lists with HTML references decoded
    text::TextList links;  // in the engine's stored form
    text::TextList sizes;
    text::Text total;     // the ed2k engine's result total; only an ed2k scrape sets it
    int row_counter = 0;  // rows appended since the search began

    // The search that filled the list: "加载更多" continues it whatever the controls hold now.
    bool has_search = false;
    text::Text keyword;
    SearchEngine engine = SearchEngine::btdigg;
    bool all_engines = false;  // it asked every engine, else `engine` alone
    AllEnginesState all;       // how far each engine has gone
};

// One row of the result list: its four columns, and the engine that found it, which builds
// the row's complete link whatever engine is selected later.
struct ResultRow {
    text::Text number;  // the row number as decimal text
    text::Text name;    // "【双击播放】" and the result's name
    text::Text link;    // the stored link
    text::Text size;
    SearchEngine engine = SearchEngine::btdigg;
    // An all-engine search's: every engine that found it, the first finder first; else empty.
    std::vector<SearchEngine> sources;
    // Once a second engine found it in the same page: the name each finder gave it, beside
    // `sources`; else empty. (Given a default, as the scrape's rows are written without it.)
    std::vector<text::Text> names = {};
};

// How an operation ended, for whoever waits on it.
enum class Outcome {
    listed,        // a page was scraped and its rows appended (perhaps none)
    no_results,    // the engine said it found nothing
    last_page,     // ed2k: every reported result is listed already
    fetch_failed,  // the page could not be fetched
    no_engine,     // no engine was selected; nothing was asked
    abandoned,     // a newer search took over; nothing of this one reached the list
};

// The controls a search reads and writes. Called from workers; the window carries every call
// onto its own thread. Texts are GBK.
class SearchView {
  public:
    virtual ~SearchView() = default;

    virtual text::Text keyword() = 0;  // the keyword box
    virtual int engine_index() = 0;    // the engine combo's current selection, -1 for none
    virtual config::Endpoints endpoints() = 0;

    virtual void clear_rows() = 0;
    virtual void append_rows(std::vector<ResultRow> rows) = 0;
    virtual void set_notice_visible(bool visible) = 0;  // the loading notice
    virtual void set_status_text(const text::Text& status) = 0;
    // A message box; the calling worker waits until it is closed.
    virtual void show_message(const text::Text& message) = 0;

    // The operation has ended; its last call on the view.
    virtual void operation_ended(Outcome) {}

    // The "全部引擎" switch: a search asks every engine at once. Views without one ask one engine.
    virtual bool all_engines() { return false; }
    // A listed row was found again by other engines: `sources` are all that found it now, `names`
    // what the engines new to it named it, in the order they joined.
    virtual void add_row_sources(int /*row_number*/, std::vector<SearchEngine> /*sources*/,
                                 std::vector<text::Text> /*names*/) {}
    // An all-engine search could not ask an engine, or the engine did not answer.
    virtual void engine_failed(SearchEngine) {}
};

// A search area: its view, its state and the turn of the running operation. It must outlive
// every operation started on it (the window's lives as long as the process).
//
// Every operation gets a number when it is started. A new search takes the turn from whatever
// runs; an operation that has lost its turn changes nothing any more. Its workers write the
// state and the list only while they hold `mutex` and still have the turn, so a late page of an
// abandoned search can never land after the new search has emptied the list. Only workers take
// `mutex` (they may wait on the GUI thread while holding it); the GUI thread takes `turn_mutex`
// alone, which nobody holds across a call on the view.
struct SearchSession {
    explicit SearchSession(SearchView& v) : view(v) {}
    SearchView& view;
    SearchState state;
    std::mutex mutex;

    std::mutex turn_mutex;
    unsigned latest = 0;   // the number of the operation that has the turn
    bool running = false;  // that operation has not ended yet
    // Stops that operation's workers: a new search stops the transfers of the one it replaces,
    // so an abandoned search holds no connection and no thread for long.
    std::stop_source stop;

    // An all-engine search folds its engines' pages in the table's order rather than as they
    // arrive, so that what it lists does not depend on which engine answers first.
    bool merge_in_engine_order = false;
};

// The search button (and Enter): an empty keyword, or no engine selected, gets a message and
// changes nothing. Otherwise the keyword and engine are remembered for the search, whatever runs
// is abandoned, and the search starts on a worker: it empties the list, resets the counters,
// shows the notice and fetches the engine's first page. True when it started.
bool start_search(SearchSession& session);

// Forgets everything of the search before (its mode, keyword, engine, pages, total, fold index
// and sources) and records a new one: `engine` for one engine, none for every engine. The list
// must be empty, or about to be emptied, when this is called: the state then describes exactly
// the rows listed, which "加载更多" and the folding of later pages rely on.
void begin_search(SearchState& state, const text::Text& keyword, std::optional<SearchEngine> engine);

// "加载更多": the next page of the search that filled the list. Before any search it begins one
// from the controls (the switch, the keyword and the engine) and asks for what a first
// "加载更多" of that search would; later ones continue it. Ignored while an operation runs. True
// when it started.
bool load_more(SearchSession& session);

// True from the start of an operation until its end (a search that replaced another counts).
bool operation_running(SearchSession& session);

// Appends one row per result of the last page, numbered on from the rows before, then hides
// the notice. Rows stop at the shortest of names, links and sizes: no row is half filled.
void fill_result_rows(SearchSession& session, SearchEngine engine);

// Rows go to the view in batches, the first of this many and each further one four times the
// one before: the first rows show at once and the menu works on them while a large page is still
// being appended, and the batches stay few.
inline constexpr std::size_t first_row_batch = 500;

}  // namespace search
