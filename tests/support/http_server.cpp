/*
 * Runs loopback test servers. HttpServer binds a cpp-httplib server to a port of its own and puts
 * a SocketLoop relay in front of it; the relay's port is the one clients see. For each client
 * connection the relay opens a backend connection, copies bytes both ways and logs each complete
 * request before its last byte goes on. The library hands every request to State::answer, which
 * picks a handler by path, falling back to "*" and then a 404, and turns the Reply into a built
 * body or a streamed content provider. The stopping flag, its condition variable and the mutex are
 * shared by the relay threads, the workers and the public accessors. RawResponder plays a byte
 * script on each connection of its own loop, and ConnectTo swaps XINGHE_CONNECT_TO for its
 * lifetime.
 */
#include "tests/support/http_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <httplib.h>

#include "core/codepage.h"
#include "tests/support/socket_loop.h"

namespace test_support {
namespace {

using detail::SocketLoop;

// Lowers ASCII A-Z only; every other byte, including those of multibyte GBK or UTF-8 text, is left
// as it is and so must match exactly.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The size check comes first, so std::equal never reads past the end of `b`; "content-length" and
// "Content-Length" compare equal.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// Strips only spaces and tabs; CR and LF never reach here because the head has already been split
// at CR LF.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// `head` ends at the last header line, without the blank line. A head with no CR LF becomes a
// request line with no header lines.
ReceivedRequest parse_head(const std::string& head, std::string body) {
    ReceivedRequest request;
    std::size_t end = head.find("\r\n");
    request.request_line = head.substr(0, end);
    while (end != std::string::npos) {
        const std::size_t start = end + 2;
        end = head.find("\r\n", start);
        request.header_lines.push_back(
            head.substr(start, end == std::string::npos ? std::string::npos : end - start));
    }
    const std::string& line = request.request_line;
    const std::size_t first = line.find(' ');
    const std::size_t last = line.rfind(' ');
    // Needs at least two spaces: "GET /a HTTP/1.1" gives first=3 and last=6, so "GET", "/a" and
    // "HTTP/1.1". With fewer, method, target, version and path all stay empty.
    if (first != std::string::npos && last > first) {
        request.method = line.substr(0, first);
        request.target = line.substr(first + 1, last - first - 1);
        request.version = line.substr(last + 1);
    }
    // With no "?", find gives npos and the whole target becomes the path.
    request.path = request.target.substr(0, request.target.find('?'));
    request.body = std::move(body);
    return request;
}

}  // namespace

// Splits at the first colon only, so "Host: a.example:80" gives "a.example:80". Only the first
// matching line counts.
std::optional<std::string> ReceivedRequest::header(std::string_view name) const {
    for (const auto& line : header_lines) {
        const auto colon = line.find(':');
        if (colon != std::string::npos && same_name(trimmed(std::string_view(line).substr(0, colon)), name))
            return std::string(trimmed(std::string_view(line).substr(colon + 1)));
    }
    return std::nullopt;
}

// Counts repeated lines separately, as with several Cookie or Set-Cookie lines; values are not
// looked at.
int ReceivedRequest::header_count(std::string_view name) const {
    int count = 0;
    for (const auto& line : header_lines) {
        const auto colon = line.find(':');
        if (colon != std::string::npos && same_name(trimmed(std::string_view(line).substr(0, colon)), name))
            ++count;
    }
    return count;
}

std::string ReceivedRequest::header_block() const {
    std::string block;
    for (const auto& line : header_lines) {
        if (!block.empty()) block += "\r\n";
        block += line;
    }
    return block;
}

// Held by shared_ptr and used from the listener, relay and worker threads; `mutex` guards
// handlers, requests and stopping.
struct HttpServer::State {
    mutable std::mutex mutex;
    std::map<std::string, Handler> handlers;
    std::vector<ReceivedRequest> requests;
    std::condition_variable stopped_signal;
    bool stopping = false;  // under `mutex`
    httplib::Server server;
    int server_port = 0;
    std::thread listener;
    // Started last, once the server listens: its threads use the members above.
    std::unique_ptr<SocketLoop> relay;

    // The order matters. The server must be bound and running before the relay starts, because
    // pass_on connects to server_port. A failed bind throws before any thread exists.
    State() {
        // Connections stay open between requests as long as clients like; a held or stalled
        // reply keeps its worker, so there are workers to spare.
        server.set_keep_alive_max_count(1000);
        // Sixteen workers: a reply in pause or hold keeps its worker until the server stops.
        server.new_task_queue = [] { return new httplib::ThreadPool(16); };
        // Every method and every path (".*") goes to answer, so routing is done only by the table
        // lookup there.
        const auto answer_request = [this](const httplib::Request& in, httplib::Response& out) {
            answer(in, out);
        };
        server.Get(".*", answer_request);  // and HEAD
        server.Post(".*", answer_request);
        server.Put(".*", answer_request);
        server.Delete(".*", answer_request);
        server.Options(".*", answer_request);
        server.Patch(".*", answer_request);
        // This is the backend's port, which tests never see; HttpServer::port() reports the
        // relay's.
        server_port = server.bind_to_any_port("127.0.0.1");
        if (server_port <= 0) throw std::runtime_error("bind on 127.0.0.1 failed");
        listener = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        relay = std::make_unique<SocketLoop>([this](int fd) { pass_on(fd); });
    }

    // Setting `stopping` and notifying first lets each handler in pause or hold return, and makes
    // every further write fail, before the connections and the server are shut.
    void stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        stopped_signal.notify_all();
        relay->stop();  // ends every client connection, so every worker finds its connection closed
        server.stop();
        listener.join();
    }

    // The client's side of one connection: its bytes go to the server unchanged, and each
    // request in them is logged, exactly as it arrived, before its last byte is passed on (so
    // before the handler runs). The server's bytes come back unchanged.
    void pass_on(int client) {
        // One backend connection per client connection; if it cannot be made, nothing is relayed
        // for that client.
        const int backend = detail::connect_loopback(server_port);
        if (backend < 0) return;
        std::string pending;
        char buffer[16384];
        for (bool open = true; open;) {
            // Waits on both sides with no timeout; EINTR just goes round again, while any other
            // poll error ends the relay.
            pollfd fds[2] = {{client, POLLIN, 0}, {backend, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
            // Client bytes go into `pending` and are logged before the same chunk is forwarded, so
            // a request is recorded before the server can have all of it.
            if (fds[0].revents != 0) {
                const long n = recv(client, buffer, sizeof buffer, 0);
                open = n > 0;
                if (open) {
                    pending.append(buffer, static_cast<std::size_t>(n));
                    log_whole_requests(pending);
                    open = relay->send_all(backend, std::string_view(buffer, static_cast<std::size_t>(n)));
                }
            }
            // Server bytes are copied back unchanged; a zero or failed recv on either side, or a
            // failed send, ends the loop.
            if (open && fds[1].revents != 0) {
                const long n = recv(backend, buffer, sizeof buffer, 0);
                open =
                    n > 0 && relay->send_all(client, std::string_view(buffer, static_cast<std::size_t>(n)));
            }
        }
        // Closes only the backend socket opened here.
        close(backend);
    }

    // Logs every complete request in `pending`, including pipelined ones. For "POST /
    // HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc" it needs the head plus 4 plus 3 bytes before
    // logging and erasing.
    void log_whole_requests(std::string& pending) {
        for (std::size_t end; (end = pending.find("\r\n\r\n")) != std::string::npos;) {
            const std::string_view head = std::string_view(pending).substr(0, end);
            const std::size_t length = detail::announced_length(head);
            // A request whose body has not fully arrived stays in `pending` until more bytes come.
            if (pending.size() < end + 4 + length) return;
            ReceivedRequest request = parse_head(std::string(head), pending.substr(end + 4, length));
            {
                std::lock_guard lock(mutex);
                requests.push_back(std::move(request));
            }
            pending.erase(0, end + 4 + length);
        }
    }

    // Rebuilds a head from the library's parsed request, leaving out its address entries, which
    // are not header lines the client sent, so the handler gets the same kind of record as the
    // logged one.
    void answer(const httplib::Request& in, httplib::Response& out) {
        // The handler sees the request as a record like the logged one (header names in the
        // library's order).
        std::string head = in.method + " " + in.target + " " + in.version;
        for (const auto& [name, value] : in.headers) {
            if (name != "LOCAL_ADDR" && name != "LOCAL_PORT" && name != "REMOTE_ADDR" &&
                name != "REMOTE_PORT")
                head += "\r\n" + name + ": " + value;
        }
        const ReceivedRequest request = parse_head(head, in.body);
        // Left alone, the library would answer a Range itself and compress text for a client
        // that accepts gzip; here the handler alone decides what is sent. The request is the
        // library's own object, so dropping both is safe.
        auto& library_request = const_cast<httplib::Request&>(in);
        library_request.ranges.clear();
        library_request.headers.erase("Accept-Encoding");

        // Exact path first, then "*". The handler is copied under the lock and run outside it, so
        // slow handlers neither block one another nor block on().
        Handler handler;
        {
            std::lock_guard lock(mutex);
            auto found = handlers.find(request.path);
            if (found == handlers.end()) found = handlers.find("*");
            if (found != handlers.end()) handler = found->second;
        }
        Reply reply;
        if (handler) {
            reply = handler(request);
        } else {
            reply.status = 404;
            reply.body = "not found";
        }
        out.status = reply.status;
        // A Content-Length header in the reply is not copied out as a header; it becomes the
        // provider's declared length. A Content-Type is handed to the provider only for a streamed
        // reply.
        std::optional<std::size_t> length;
        std::string type = "application/octet-stream";
        for (const auto& [name, value] : reply.headers) {
            if (same_name(name, "Content-Length"))
                length = std::strtoull(value.c_str(), nullptr, 10);
            else if (same_name(name, "Content-Type") && reply.stream)
                type = value;  // the content provider sets it
            else
                out.set_header(name, value);
        }
        auto stream = std::move(reply.stream);
        // A built reply with send_length: the library writes the body and its own Content-Length.
        if (!stream && reply.send_length) {
            out.body = std::move(reply.body);
            return;
        }
        // A built reply without send_length is wrapped as a stream, so with no Content-Length
        // header its body ends with the connection.
        if (!stream) {
            stream = [body = std::move(reply.body)](BodyWriter& writer) { writer.write(body); };
        }
        if (length) {
            // Asked again only when the stream fell short of its length: then the connection ends.
            out.set_content_provider(
                *length, type,
                [this, stream, ran = false](std::size_t, std::size_t, httplib::DataSink& sink) mutable {
                    // `ran` makes the stream run once; a second call means it wrote less than
                    // `length`, and false ends the connection.
                    if (ran) return false;
                    ran = true;
                    SinkWriter writer(*this, sink);
                    stream(writer);
                    return true;
                });
        } else {
            // No length: the body ends with the connection, which the library ends when the
            // provider says it failed.
            out.set_content_provider(type, [this, stream](std::size_t, httplib::DataSink& sink) {
                SinkWriter writer(*this, sink);
                stream(writer);
                return false;
            });
        }
    }

    // Gives stream functions a BodyWriter over the library's sink that also watches the server's
    // stopping flag.
    class SinkWriter : public BodyWriter {
      public:
        SinkWriter(State& state, httplib::DataSink& sink) : state_(state), sink_(sink) {}
        bool write(std::string_view bytes) override {
            return !state_.stopped() && sink_.write(bytes.data(), bytes.size());
        }
        // wait_for returns true when `stopping` became true, so the result is negated: pause(50ms)
        // with no stop waits 50 ms and returns true.
        bool pause(std::chrono::milliseconds duration) override {
            std::unique_lock lock(state_.mutex);
            return !state_.stopped_signal.wait_for(lock, duration, [this] { return state_.stopping; });
        }
        // The library cannot tell when the client goes, so this lasts until the server stops.
        void hold() override {
            std::unique_lock lock(state_.mutex);
            state_.stopped_signal.wait(lock, [this] { return state_.stopping; });
        }

      private:
        State& state_;
        httplib::DataSink& sink_;
    };

    // Read under the mutex because stop() sets the flag from another thread.
    bool stopped() const {
        std::lock_guard lock(mutex);
        return stopping;
    }
};

// port_ is declared after state_, so the relay exists when its port is read; clients therefore
// always go through the relay.
HttpServer::HttpServer() : state_(std::make_shared<State>()), port_(state_->relay->port()) {}

// Stops the relay, the server and the listener before the State is released.
HttpServer::~HttpServer() { state_->stop(); }

// A second on() for the same path replaces the first handler; it may be called while requests are
// being served.
void HttpServer::on(std::string path, Handler handler) {
    std::lock_guard lock(state_->mutex);
    state_->handlers[std::move(path)] = std::move(handler);
}

std::string HttpServer::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string HttpServer::url(std::string_view target) const { return base() + std::string(target); }

Handler HttpServer::redirect(int status, std::string target) const {
    return [status, location = url(target)](const ReceivedRequest&) {
        Reply reply;
        reply.status = status;
        reply.header("Location", location);
        reply.body = "moved";
        return reply;
    };
}

std::vector<ReceivedRequest> HttpServer::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

// Copies under the lock, since the relay threads append concurrently.
ReceivedRequest HttpServer::last_request() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests.empty() ? ReceivedRequest{} : state_->requests.back();
}

std::size_t HttpServer::request_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests.size();
}

void HttpServer::clear_requests() {
    std::lock_guard lock(state_->mutex);
    state_->requests.clear();
}

// The body and type are captured once and copied into each reply.
Handler page(std::string body, std::string content_type) {
    return [body = std::move(body), content_type = std::move(content_type)](const ReceivedRequest&) {
        Reply reply;
        reply.header("Content-Type", content_type);
        reply.body = body;
        return reply;
    };
}

// Converts the UTF-8 text to GBK bytes once, when the handler is made.
Handler gbk_page(std::string_view utf8_text) {
    return page(core::convert_code_page(utf8_text, core::cp_utf8, core::cp_gbk), "text/html");
}

Handler utf8_page(std::string body, bool charset_in_header) {
    return page(std::move(body), charset_in_header ? "text/html; charset=utf-8" : "text/html");
}

// Each cookie becomes its own Set-Cookie header line, in the given order.
Handler set_cookies(std::vector<std::string> cookies, std::string body) {
    return [cookies = std::move(cookies), body = std::move(body)](const ReceivedRequest&) {
        Reply reply;
        for (const auto& cookie : cookies) reply.header("Set-Cookie", cookie);
        reply.body = body;
        return reply;
    };
}

// Only the first Cookie line is echoed, trimmed.
Handler cookie_echo() {
    return [](const ReceivedRequest& request) {
        Reply reply;
        reply.body = request.header("Cookie").value_or("");
        return reply;
    };
}

Handler range_file(std::string content) {
    return [content = std::move(content)](const ReceivedRequest& request) {
        Reply reply;
        const auto range = request.header("Range");
        const auto at = range ? range->find("bytes=") : std::string::npos;
        if (at == std::string::npos) {
            reply.body = content;
            return reply;
        }
        const std::size_t from = std::strtoull(range->c_str() + at + 6, nullptr, 10);
        if (from >= content.size()) {
            reply.status = 416;
            reply.header("Content-Range", "bytes */" + std::to_string(content.size()));
            return reply;
        }
        reply.status = 206;
        reply.header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                          std::to_string(content.size() - 1) + "/" +
                                          std::to_string(content.size()));
        reply.body = content.substr(from);
        return reply;
    };
}

// Piece is raised to at least 1 so the loop advances. A 10-byte body with piece 4 is written as 4,
// 4 and 2 bytes with two pauses, stopping early when a pause or write fails.
Handler trickle(std::string body, std::size_t piece, std::chrono::milliseconds delay, bool send_length) {
    return [body = std::move(body), piece = std::max<std::size_t>(piece, 1), delay,
            send_length](const ReceivedRequest&) {
        Reply reply;
        if (send_length) reply.header("Content-Length", std::to_string(body.size()));
        reply.stream = [body, piece, delay](BodyWriter& out) {
            for (std::size_t at = 0; at < body.size(); at += piece) {
                if (at > 0 && !out.pause(delay)) return;
                if (!out.write(std::string_view(body).substr(at, piece))) return;
            }
        };
        return reply;
    };
}

// With declared_length larger than the body, the provider is asked again and refuses, which ends
// the connection short.
Handler cut_body(std::string body, std::size_t declared_length) {
    return [body = std::move(body), declared_length](const ReceivedRequest&) {
        Reply reply;
        reply.header("Content-Length", std::to_string(declared_length));
        reply.stream = [body](BodyWriter& out) { out.write(body); };
        return reply;
    };
}

// Holds only if the first write succeeded; hold returns when the server stops.
Handler stall_after(std::string body_start, std::size_t declared_length) {
    return [body_start = std::move(body_start), declared_length](const ReceivedRequest&) {
        Reply reply;
        reply.header("Content-Length", std::to_string(declared_length));
        reply.stream = [body_start](BodyWriter& out) {
            if (out.write(body_start)) out.hold();
        };
        return reply;
    };
}

Handler oversized_headers(std::size_t header_bytes, std::string body) {
    return [header_bytes, body = std::move(body)](const ReceivedRequest&) {
        Reply reply;
        std::size_t total = 0;
        for (int n = 1; total < header_bytes; ++n) {
            std::string name = "X-Filler-" + std::to_string(n);
            std::string value(100, 'f');
            total += name.size() + 2 + value.size() + 2;
            reply.header(std::move(name), std::move(value));
        }
        reply.body = body;
        return reply;
    };
}

namespace {
constexpr std::size_t pattern_period = 65521;  // a prime, so pieces never line up with it
constexpr std::size_t large_write = 256 * 1024;

// Period plus one large write long, so a slice starting at any offset below the period and up to
// large_write long stays inside the block and equals large_body_byte at those offsets. Built once
// and never freed.
const std::string& pattern_block() {
    static const std::string* const block = [] {
        auto* text = new std::string(pattern_period + large_write, '\0');
        for (std::size_t i = 0; i < text->size(); ++i) (*text)[i] = static_cast<char>(large_body_byte(i));
        return text;
    }();
    return *block;
}
}  // namespace

// Depends only on offset modulo pattern_period, so the pattern repeats with that period.
unsigned char large_body_byte(std::size_t offset) {
    const std::size_t k = offset % pattern_period;
    return static_cast<unsigned char>((k * 2654435761u) >> 13);
}

// Writes at most large_write bytes at a time, each slice taken at at % pattern_period; a failed
// write stops the stream.
Handler large_body(std::size_t size) {
    return [size](const ReceivedRequest&) {
        Reply reply;
        reply.header("Content-Length", std::to_string(size));
        reply.header("Content-Type", "application/octet-stream");
        reply.stream = [size](BodyWriter& out) {
            const std::string& block = pattern_block();
            for (std::size_t at = 0; at < size;) {
                const std::size_t n = std::min(large_write, size - at);
                if (!out.write(std::string_view(block).substr(at % pattern_period, n))) return;
                at += n;
            }
        };
        return reply;
    };
}

// Raw responder ----------------------------------------------------------------------------

struct RawResponder::State {
    std::vector<RawStep> script;
    bool hold_open = false;
    mutable std::mutex mutex;
    std::vector<std::string> received;
    // Declared last, so it starts after the script and the record it serves from exist.
    SocketLoop loop{[this](int fd) { serve(fd); }};

    State(std::vector<RawStep> steps, bool hold) : script(std::move(steps)), hold_open(hold) {}

    // One request is read and recorded per connection, then the steps run in order. A zero
    // pause_after is skipped, and any failed send or pause ends the connection early.
    void serve(int fd) {
        std::string pending, head, body;
        if (!read_request(loop, fd, pending, head, body)) return;
        {
            std::lock_guard lock(mutex);
            received.push_back(head + "\r\n\r\n" + body);
        }
        for (const auto& step : script) {
            if (!loop.send_all(fd, step.bytes)) return;
            if (step.pause_after.count() > 0 && !loop.pause(step.pause_after)) return;
        }
        if (hold_open) loop.hold(fd);
    }
};

RawResponder::RawResponder(std::vector<RawStep> script, bool hold_open)
    : state_(std::make_shared<State>(std::move(script), hold_open)), port_(state_->loop.port()) {}

RawResponder::RawResponder(std::string bytes, bool hold_open)
    : RawResponder(std::vector<RawStep>{RawStep{std::move(bytes)}}, hold_open) {}

RawResponder::~RawResponder() { state_->loop.stop(); }

std::string RawResponder::url(std::string_view target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

std::vector<std::string> RawResponder::received() const {
    std::lock_guard lock(state_->mutex);
    return state_->received;
}

// Connect-to guard -------------------------------------------------------------------------

ConnectTo::ConnectTo(std::string_view host_port, int local_port)
    : ConnectTo(std::vector<std::string>{std::string(host_port)}, local_port) {}

ConnectTo::ConnectTo(const std::vector<std::string>& host_ports, int local_port, bool keep_earlier) {
    if (const char* old = std::getenv("XINGHE_CONNECT_TO")) previous_ = old;
    std::string value;
    for (const auto& host_port : host_ports) {
        if (!value.empty()) value += ',';
        value += host_port + ":127.0.0.1:" + std::to_string(local_port);
    }
    if (keep_earlier && previous_ && !previous_->empty()) value += ',' + *previous_;
    setenv("XINGHE_CONNECT_TO", value.c_str(), 1);
}

// Restores the exact earlier value, even an empty one, and unsets the variable only when none was
// set before.
ConnectTo::~ConnectTo() {
    if (previous_)
        setenv("XINGHE_CONNECT_TO", previous_->c_str(), 1);
    else
        unsetenv("XINGHE_CONNECT_TO");
}

std::string host_port_of(std::string_view url) {
    std::string port = "80";
    if (url.size() >= 8 && same_name(url.substr(0, 8), "https://")) {
        port = "443";
        url.remove_prefix(8);
    } else if (url.size() >= 7 && same_name(url.substr(0, 7), "http://")) {
        url.remove_prefix(7);
    }
    std::string_view host = url.substr(0, url.find_first_of("/?#"));
    const auto colon = host.find(':');
    // A port written in the address is kept as it stands instead of the scheme's default.
    if (colon != std::string_view::npos) return std::string(host);
    return std::string(host) + ":" + port;
}

}  // namespace test_support
