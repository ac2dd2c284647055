// The facade: sessions, connections, requests and their answers, over the transfers of
// net/transfer.h.

#include "net/inet.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "net/curl_global.h"
#include "net/transfer.h"
#include "net/wire_text.h"

namespace net {

using detail::Clock;
using detail::encode_odd_bytes;
using detail::global;
using detail::make_transfer;
using detail::pump;
using detail::starts_with_nocase;
using detail::trim;
using detail::valid_host;

// Defined here, where Transfer is a complete type, because destroying or move-assigning the
// unique_ptr needs its full definition.
Request::Request() = default;
Request::Request(std::unique_ptr<Transfer> transfer) : transfer_(std::move(transfer)) {}
Request::Request(Request&&) noexcept = default;
Request& Request::operator=(Request&&) noexcept = default;
Request::~Request() = default;

std::optional<Internet> open_internet(std::string_view agent, ProxyMode mode, std::string_view proxy_list) {
    if (!global().ready()) return std::nullopt;
    return Internet{std::string(agent), mode, std::string(proxy_list)};
}

std::optional<Connection> connect(const Internet& internet, std::string_view host, int port) {
    if (!valid_host(host) || port < 0 || port > 65535) return std::nullopt;
    return Connection{internet, std::string(host), port};
}

Request open_request(const Connection& connection, std::string_view verb, std::string_view path,
                     std::string_view version, std::uint32_t flags) {
    const bool secure = (flags & flag_secure) != 0;
    std::string url = secure ? "https://" : "http://";
    url += connection.host;
    if (connection.port != 0) url += ":" + std::to_string(connection.port);
    if (path.empty() || path.front() != '/') url += '/';
    url += encode_odd_bytes(path);
    return Request(make_transfer(std::move(url), secure, connection.internet, verb, version, flags));
}

bool send_request(Request& request, std::string_view header_text,
                  std::optional<std::span<const unsigned char>> body) {
    Transfer* t = request.transfer();
    // A request is sent at most once: a second call, or one on an empty handle, returns false and
    // changes nothing.
    if (!t || t->sent) return false;
    CURL* e = t->easy.get();

    curl_slist* list = nullptr;
    auto add = [&list](const std::string& line) {
        // A failed append drops only that line; assigning its null result would lose the list
        // built so far.
        if (curl_slist* grown = curl_slist_append(list, line.c_str())) list = grown;
    };
    std::size_t start = 0;
    // The "<=" lets a last line without a line end be read; text ending in "\n" gives one empty
    // line more, skipped like every line without a ":".
    while (start <= header_text.size()) {
        std::size_t end = header_text.find('\n', start);
        if (end == std::string_view::npos) end = header_text.size();
        std::string_view line = header_text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.find(':') != std::string_view::npos) add(std::string(line));
    }
    if (!body && t->verb == "POST") body.emplace();
    if (body) add("Expect:");  // no 100-continue round trip before small bodies
    // The transfer owns the list because curl keeps only the pointer and reads the list while the
    // transfer runs.
    t->header_list.reset(list);
    if (list) curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);

    if (body) {
        // The body is copied into the transfer since curl does not copy POSTFIELDS data and the
        // caller's span may end first; the explicit size lets zero bytes inside the body be sent.
        t->request_body.assign(body->begin(), body->end());
        if (t->verb == "POST") curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->request_body.size()));
        curl_easy_setopt(
            e, CURLOPT_POSTFIELDS,
            t->request_body.empty() ? "" : reinterpret_cast<const char*>(t->request_body.data()));
        // Another verb with a body (a GET with a body, say) is set up like a POST, and
        // CUSTOMREQUEST replaces only the method name that is sent.
        if (t->verb != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t->verb.c_str());
    } else if (t->verb == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (t->verb != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t->verb.c_str());
    }

    t->sent = true;
    t->last_activity = t->sent_at = t->window_start = Clock::now();
    if (curl_multi_add_handle(t->multi.get(), e) != CURLM_OK) {
        t->fail(CURLE_FAILED_INIT, "the transfer could not start");
        return false;
    }
    t->attached = true;
    pump(*t, [t] { return t->final_headers || t->buffered() > 0; });
    // True whenever a status arrived, even if the transfer failed after it; later reads report
    // that failure.
    return t->status != 0;
}

Request open_url(const Internet& internet, std::string_view url, std::string_view header_text,
                 std::uint32_t flags) {
    const bool secure = starts_with_nocase(url, "https://");
    // The scheme test ignores case; anything but http and https gives an empty Request, and a
    // failed send also hands back an empty one, dropping the transfer.
    if (!secure && !starts_with_nocase(url, "http://")) return Request();
    Request request(make_transfer(encode_odd_bytes(url), secure, internet, "GET", "HTTP/1.1", flags));
    if (!request || !send_request(request, header_text)) return Request();
    return request;
}

ReadResult read_piece(Request& request, std::span<unsigned char> buffer) {
    Transfer* t = request.transfer();
    if (!t || !t->sent) return {};
    if (buffer.empty()) return {t->result == CURLE_OK, 0};
    pump(*t, [t] { return t->buffered() > 0; });
    const std::size_t n = std::min(buffer.size(), t->buffered());
    if (n > 0) {
        std::memcpy(buffer.data(), t->buffer.get() + t->buffer_pos, n);
        t->buffer_pos += n;
        // Once everything is taken, both positions return to 0 so the next network read fills the
        // buffer from its start.
        if (t->buffer_pos == t->buffer_end) t->buffer_pos = t->buffer_end = 0;
        // Buffered bytes are handed over even after the transfer has failed; the failure shows
        // only once the buffer is empty, as ok false with count 0.
        return {true, n};
    }
    return {t->result == CURLE_OK, 0};
}

std::optional<std::string> query_raw_headers(const Request& request) {
    const Transfer* t = request.transfer();
    if (!t || t->status == 0) return std::nullopt;
    return t->headers;
}

std::optional<std::int64_t> query_content_length(const Request& request) {
    const Transfer* t = request.transfer();
    if (!t || t->status == 0) return std::nullopt;
    std::string_view rest(t->headers);
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        // Only the first Content-Length line counts; 15 is the length of "Content-Length:".
        if (!starts_with_nocase(line, "Content-Length:")) continue;
        const std::string_view value = trim(line.substr(15));
        // At most 18 digits keeps number * 10 + digit inside int64_t; a sign, an inner space or a
        // list such as "5, 5" gives nothing.
        if (value.empty() || value.size() > 18) return std::nullopt;
        std::int64_t number = 0;
        for (char c : value) {
            if (c < '0' || c > '9') return std::nullopt;
            number = number * 10 + (c - '0');
        }
        return number;
    }
    return std::nullopt;
}

int query_status(const Request& request) {
    const Transfer* t = request.transfer();
    return t ? t->status : 0;
}

std::string query_error(const Request& request) {
    const Transfer* t = request.transfer();
    if (!t) return "no request";
    return t->failure;
}

void close(Request& request) { request = Request(); }

void set_time_limits(TimeLimits limits) {
    // Each limit is at least 1 ms: a limit of 0 or below is stored, and read back by time_limits,
    // as 1 ms.
    global().connect_ms = std::max<std::int64_t>(limits.connect.count(), 1);
    global().stall_ms = std::max<std::int64_t>(limits.stall.count(), 1);
    global().total_ms = std::max<std::int64_t>(limits.total.count(), 1);
    global().slow_ms = std::max<std::int64_t>(limits.slow.count(), 1);
}

TimeLimits time_limits() {
    return {std::chrono::milliseconds(global().connect_ms.load()),
            std::chrono::milliseconds(global().stall_ms.load()),
            std::chrono::milliseconds(global().total_ms.load()),
            std::chrono::milliseconds(global().slow_ms.load())};
}

}  // namespace net
