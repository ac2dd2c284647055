// xinghe-search: a search from the command line, on the same code as the window's search page,
// for scripts and for checking the engines.
//
//   xinghe-search [--config INI] [--engine ENGINE] [--more K] KEYWORD
//
// ENGINE is an engine's number or name (--help lists them), or "all": every engine at once,
// its rows merged in the engines' order with a fifth column naming the engines that found each
// (btdigg,btsp); engines that failed are named on standard error.
// Runs the search, then K times "加载更多". Each row goes to standard output as one UTF-8 line:
// row number, name, complete link and size, separated by tabs (a tab or line break inside a
// field becomes a space). Status texts and messages go to standard error. INI defaults to
// peizhi.ini beside the tool, the engine to 3 (BTSP), as the window starts.
//
// Exit codes: 0 the search ran (with or without rows), 1 the engine found nothing or a page
// could not be fetched, 2 wrong arguments or a missing configuration. With "all": 0 when any
// row was found, else 1.

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/config.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/threads.h"
#include "search/engines.h"
#include "search/search.h"
#include "search/texts.h"
#include "text/charset.h"

namespace {

constexpr int exit_failed = 1;
constexpr int exit_usage = 2;
constexpr int all_engines = -1;  // --engine all

// The usage, with the engines as the search knows them.
std::string usage_text() {
    std::string usage =
        "usage: xinghe-search [--config INI] [--engine ENGINE] [--more K] KEYWORD\nengines:\n";
    for (const search::Engine& engine : search::engines()) {
        usage += "  " + std::to_string(static_cast<int>(engine.id)) + "  " + engine.name + "\t" +
                 engine.combo_text + "\n";
    }
    usage += "  all  every engine at once\n";
    return usage;
}

// An engine by its number or its name.
std::optional<int> engine_named(std::string_view value) {
    if (value == "all") return all_engines;
    for (const search::Engine& engine : search::engines()) {
        if (value == engine.name || value == std::to_string(static_cast<int>(engine.id)))
            return static_cast<int>(engine.id);
    }
    return std::nullopt;
}

struct Arguments {
    std::string config;
    int engine = 3;
    int more = 0;
    std::string keyword_utf8;
};

std::optional<int> number_in(std::string_view value, int low, int high) {
    if (value.empty() || value.size() > 9) return std::nullopt;
    int number = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + (c - '0');
    }
    if (number < low || number > high) return std::nullopt;
    return number;
}

// Fills `arguments`; on a mistake says what is wrong and gives false.
bool parse(int argc, char** argv, Arguments& arguments) {
    std::vector<std::string> keywords;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const bool takes_value = argument == "--config" || argument == "--engine" || argument == "--more";
        if (takes_value && i + 1 >= argc) {
            std::fprintf(stderr, "xinghe-search: %s needs a value\n", argv[i]);
            return false;
        }
        if (argument == "--config") {
            arguments.config = argv[++i];
        } else if (argument == "--engine" || argument == "--more") {
            const std::optional<int> value =
                argument == "--engine" ? engine_named(argv[i + 1]) : number_in(argv[i + 1], 0, 100000);
            if (!value) {
                std::fprintf(stderr, "xinghe-search: %s: not %s\n", argv[i + 1],
                             argument == "--engine" ? "an engine" : "a count");
                return false;
            }
            (argument == "--engine" ? arguments.engine : arguments.more) = *value;
            ++i;
        } else if (argument.size() > 2 && argument.substr(0, 2) == "--") {
            std::fprintf(stderr, "xinghe-search: unknown option %s\n", argv[i]);
            return false;
        } else {
            keywords.emplace_back(argument);
        }
    }
    if (keywords.size() != 1) {
        std::fprintf(stderr, "xinghe-search: give one KEYWORD\n");
        return false;
    }
    arguments.keyword_utf8 = keywords.front();
    return true;
}

// One line of output holds one field per column.
std::string field(const text::Text& gbk) {
    std::string value = text::gbk_to_utf8(gbk);
    for (char& c : value)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return value;
}

// The search page as standard output and standard error.
class ToolView : public search::SearchView {
  public:
    ToolView(const Arguments& arguments, config::Endpoints endpoints)
        : keyword_(text::utf8_to_gbk(arguments.keyword_utf8)),
          engine_(arguments.engine),
          endpoints_(std::move(endpoints)) {}

    text::Text keyword() override { return keyword_; }
    int engine_index() override { return engine_; }
    bool all_engines() override { return engine_ == ::all_engines; }
    config::Endpoints endpoints() override { return endpoints_; }
    void clear_rows() override {}
    void append_rows(std::vector<search::ResultRow> rows) override {
        if (all_engines()) {
            // Held until the end: a later page may still add a row's sources.
            std::lock_guard lock(mutex_);
            for (search::ResultRow& row : rows) merged_.push_back(std::move(row));
            return;
        }
        std::string out;
        for (const search::ResultRow& row : rows) out += line_of(row) + '\n';
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    }
    void add_row_sources(int row_number, std::vector<search::SearchEngine> sources,
                         std::vector<text::Text> /*names*/) override {
        std::lock_guard lock(mutex_);
        if (row_number >= 1 && static_cast<std::size_t>(row_number) <= merged_.size())
            merged_[static_cast<std::size_t>(row_number - 1)].sources = std::move(sources);
    }
    void engine_failed(search::SearchEngine engine) override {
        std::fprintf(stderr, "xinghe-search: %s: no answer\n", search::engine(engine).name);
    }
    // The merged rows of an all-engine search, each with the engines that found it; false when
    // there were none.
    bool print_merged() {
        std::vector<search::ResultRow> rows;
        {
            std::lock_guard lock(mutex_);
            rows = merged_;
        }
        std::string out;
        for (const search::ResultRow& row : rows) {
            std::string names;
            for (search::SearchEngine source : row.sources) {
                if (!names.empty()) names += ',';
                names += search::engine(source).name;
            }
            out += line_of(row) + '\t' + names + '\n';
        }
        std::fwrite(out.data(), 1, out.size(), stdout);
        return !rows.empty();
    }
    void set_notice_visible(bool) override {}
    void set_status_text(const text::Text& status) override { to_stderr(status); }
    void show_message(const text::Text& message) override { to_stderr(message); }

    void operation_ended(search::Outcome outcome) override {
        std::lock_guard lock(mutex_);
        outcome_ = outcome;
        ended_.notify_all();
    }
    search::Outcome wait() {
        std::unique_lock lock(mutex_);
        ended_.wait(lock, [this] { return outcome_.has_value(); });
        const search::Outcome outcome = *outcome_;
        outcome_.reset();
        return outcome;
    }

  private:
    // Number, name, complete link and size.
    static std::string line_of(const search::ResultRow& row) {
        const text::Text& prefix = search::texts::play_prefix();
        const text::Text name =
            row.name.compare(0, prefix.size(), prefix) == 0 ? row.name.substr(prefix.size()) : row.name;
        return field(row.number) + '\t' + field(name) + '\t' +
               field(search::complete_link(row.engine, row.link)) + '\t' + field(row.size);
    }

    static void to_stderr(const text::Text& gbk) {
        std::string line = text::gbk_to_utf8(gbk);
        for (std::size_t at = line.find("\r\n"); at != std::string::npos; at = line.find("\r\n", at))
            line.erase(at, 1);
        std::fprintf(stderr, "%s\n", line.c_str());
    }

    text::Text keyword_;
    int engine_;
    config::Endpoints endpoints_;
    std::mutex mutex_;
    std::condition_variable ended_;
    std::optional<search::Outcome> outcome_;
    std::vector<search::ResultRow> merged_;
};

bool failed(search::Outcome outcome) {
    return outcome == search::Outcome::no_results || outcome == search::Outcome::fetch_failed;
}

// Workers may still be returning from their last step: end without tearing anything down.
[[noreturn]] void finish(int code) { core::end_process(code); }

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::fputs(usage_text().c_str(), stdout);
        return 0;
    }
    if (!parse(argc, argv, arguments)) {
        std::fputs(usage_text().c_str(), stderr);
        return exit_usage;
    }
    if (arguments.config.empty()) arguments.config = core::run_directory_file(config::config_file_name);
    if (!core::file_exists(arguments.config)) {
        std::fprintf(stderr, "xinghe-search: %s: no configuration there\n", arguments.config.c_str());
        return exit_usage;
    }
    // As the program reads it: a file over the size of any configuration is not read at all.
    const text::Bytes raw = config::read_config_file(arguments.config);

    auto* view = new ToolView(arguments, config::read_endpoints(raw));
    auto* session = new search::SearchSession(*view);
    // Merged in the engines' order, whichever answers first: the same rows every run.
    session->merge_in_engine_order = true;
    if (!search::start_search(*session)) finish(exit_usage);  // the empty keyword, told above
    search::Outcome outcome = view->wait();
    if (arguments.engine == all_engines) {
        for (int i = 0; i < arguments.more && outcome == search::Outcome::listed; ++i) {
            search::load_more(*session);
            outcome = view->wait();
        }
        finish(view->print_merged() ? 0 : exit_failed);
    }
    // The pages stop at the first failure, so the last outcome tells whether any failed.
    for (int i = 0; i < arguments.more && !failed(outcome) && outcome != search::Outcome::last_page; ++i) {
        search::load_more(*session);
        outcome = view->wait();
    }
    finish(failed(outcome) ? exit_failed : 0);
}
