// Searches that replace each other, against an engine that holds its pages: the server sends a
// page's head and then nothing, until the client goes. This program starts one search and
// measures it (threads and connections while it runs, and how long after a new search its
// connection closes), then starts 100 searches, each one as soon as the one before has reached
// the server, and measures one second after the last the threads and connections the process
// holds, and the time from each new search to the close of the connection it replaced. The
// closing lines put the 100 searches against the single one.
//
// The server runs in a child process, so that the counts here are the program's alone: threads
// from /proc/self/task, connections from /proc/net/tcp (established, to the server's port).
//
//   bench_replaced_searches [--searches N]

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "search/search.h"
#include "tests/support/socket_loop.h"
#include "text/charset.h"

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

int count_entries(const char* folder) {
    DIR* dir = opendir(folder);
    if (!dir) return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        ++count;
    }
    closedir(dir);
    return count;
}
int threads() { return count_entries("/proc/self/task"); }

// Open connections to the server: the client ends in /proc/net/tcp whose far end is its port.
int connections(int port) {
    std::FILE* table = std::fopen("/proc/net/tcp", "r");
    if (!table) return -1;
    char line[512];
    int count = 0;
    char far_end[16];
    std::snprintf(far_end, sizeof far_end, ":%04X ", port);
    while (std::fgets(line, sizeof line, table)) {
        // "  sl  local_address rem_address   st ...": the far end is the third field.
        char local[64], remote[64], state[8];
        if (std::sscanf(line, "%*s %63s %63s %7s", local, remote, state) != 3) continue;
        if (std::strstr((std::string(remote) + " ").c_str(), far_end) && std::strcmp(state, "01") == 0)
            ++count;
    }
    std::fclose(table);
    return count;
}

// The engine: every request gets the head of a page that never comes. Tells the parent over
// `report` when a search's request arrived ("A n") and when its connection closed ("C n ns").
[[noreturn]] void run_server(int ready, int report) {
    std::mutex mutex;
    const auto say = [&](const std::string& line) {
        std::lock_guard lock(mutex);
        (void)!write(report, line.data(), line.size());
    };
    test_support::detail::SocketLoop* loop = nullptr;
    test_support::detail::SocketLoop server([&](int fd) {
        std::string pending, head, body;
        if (!test_support::detail::read_request(*loop, fd, pending, head, body)) return;
        // "GET /search?q=s17 HTTP/1.1": the search's number.
        const auto at = head.find("q=s");
        const std::string number =
            at == std::string::npos ? "0" : head.substr(at + 3, head.find(' ', at) - at - 3);
        say("A " + number + "\n");
        loop->send_all(
            fd, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n<html><body>");
        loop->hold(fd);
        say("C " + number + " " + std::to_string(now_ns()) + "\n");
    });
    loop = &server;
    const int port = server.port();
    (void)!write(ready, &port, sizeof port);
    for (;;) pause();
}

// What the server tells, gathered by a reader thread.
struct ServerLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, bool> arrived;
    std::map<int, std::int64_t> closed;

    void read_from(int fd) {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const long n = read(fd, buffer, sizeof buffer);
            if (n <= 0) return;
            pending.append(buffer, static_cast<std::size_t>(n));
            for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                std::lock_guard lock(mutex);
                if (line[0] == 'A') arrived[std::atoi(line.c_str() + 2)] = true;
                if (line[0] == 'C') {
                    char* rest = nullptr;
                    const int number = static_cast<int>(std::strtol(line.c_str() + 2, &rest, 10));
                    closed[number] = std::strtoll(rest, nullptr, 10);
                }
                changed.notify_all();
            }
        }
    }
    bool wait_arrived(int number) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return arrived.count(number) > 0; });
    }
    std::optional<std::int64_t> closed_at(int number) {
        std::lock_guard lock(mutex);
        const auto found = closed.find(number);
        if (found == closed.end()) return std::nullopt;
        return found->second;
    }
};

// The least a view can be: the keyword of the search about to start, the engine, the bases.
class QuietView : public search::SearchView {
  public:
    explicit QuietView(std::string base) : base_(std::move(base)) {}
    void set_keyword(const std::string& keyword) {
        std::lock_guard lock(mutex_);
        keyword_ = keyword;
    }
    text::Text keyword() override {
        std::lock_guard lock(mutex_);
        return keyword_;
    }
    int engine_index() override { return 0; }
    config::Endpoints endpoints() override {
        return {base_ + "/search?q=", base_ + "/", base_ + "/", base_ + "/"};
    }
    void clear_rows() override {}
    void append_rows(std::vector<search::ResultRow>) override {}
    void set_notice_visible(bool) override {}
    void set_status_text(const text::Text&) override {}
    void show_message(const text::Text&) override {}

  private:
    std::mutex mutex_;
    std::string base_;
    std::string keyword_;
};

double ms(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    int searches = 100;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--searches") == 0) searches = std::max(2, std::atoi(argv[i + 1]));

    int ready[2], report[2];
    if (pipe(ready) != 0 || pipe(report) != 0) return 1;
    const pid_t server = fork();
    if (server < 0) return 1;
    if (server == 0) {
        close(ready[0]);
        close(report[0]);
        run_server(ready[1], report[1]);
    }
    close(ready[1]);
    close(report[1]);
    int port = 0;
    if (read(ready[0], &port, sizeof port) != sizeof port) return 1;
    close(ready[0]);

    ServerLog log;
    std::thread reader([&] { log.read_from(report[0]); });

    const int rest_threads = threads();
    const int rest_connections = connections(port);
    QuietView view("http://127.0.0.1:" + std::to_string(port));
    search::SearchSession session(view);
    std::vector<std::int64_t> started(static_cast<std::size_t>(searches) + 2, 0);
    const auto start = [&](int number) {
        view.set_keyword("s" + std::to_string(number));
        started[static_cast<std::size_t>(number)] = now_ns();
        search::start_search(session);
        if (!log.wait_arrived(number)) std::printf("search %d never reached the server\n", number);
    };
    // The time from the search after `number` to the close of `number`'s connection.
    const auto close_delay = [&](int number) -> std::optional<double> {
        const auto closed = log.closed_at(number);
        if (!closed) return std::nullopt;
        return ms(*closed - started[static_cast<std::size_t>(number) + 1]);
    };

    // One search, alone.
    start(1);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int single_threads = threads() - rest_threads;
    const int single_connections = connections(port) - rest_connections;
    // The searches that replace it and each other.
    for (int number = 2; number <= searches + 1; ++number) start(number);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const int after_threads = threads() - rest_threads;
    const int after_connections = connections(port) - rest_connections;

    std::vector<double> delays;
    int still_open = 0;
    for (int number = 2; number <= searches; ++number) {
        if (const auto delay = close_delay(number)) {
            delays.push_back(*delay);
        } else {
            ++still_open;
        }
    }
    const auto single_delay = close_delay(1);
    std::sort(delays.begin(), delays.end());

    std::printf(
        "one search: %d threads, %d connections while it runs; its connection closed %s after the next "
        "search\n",
        single_threads, single_connections,
        single_delay ? (std::to_string(*single_delay) + " ms").c_str() : "not within 1 s");
    std::printf("%d searches, each replacing the last, 1 s after the last: %d threads, %d connections\n",
                searches, after_threads, after_connections);
    if (!delays.empty()) {
        std::printf(
            "replaced connections closed after the next search: median %.1f ms, slowest %.1f ms (%zu of "
            "%d)\n",
            delays[delays.size() / 2], delays.back(), delays.size(), searches - 1);
    }
    if (still_open > 0)
        std::printf("replaced connections still open 1 s after the last search: %d\n", still_open);
    std::printf("threads: %.2fx one search; connections: %.2fx one search\n",
                static_cast<double>(after_threads) / std::max(single_threads, 1),
                static_cast<double>(after_connections) / std::max(single_connections, 1));

    std::fflush(stdout);
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    // Workers still waiting on the held pages end with the process.
    std::_Exit(0);
}
