#include "net/transfer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/threads.h"
#include "net/redirects.h"
#include "net/wire_text.h"

namespace net::detail {

namespace {

constexpr long max_redirects = 10;
// A server that never ends its headers is cut off instead of filling memory.
constexpr std::size_t max_header_bytes = 1 << 20;
// curl's receive buffer: what one network read can hand over at most.
constexpr long receive_buffer_bytes = 100 * 1024;
// Past this many unread bytes the transfer pauses until the reader catches up, so a fast
// server cannot make a slow reader hold more than this and one more network read.
constexpr std::size_t max_buffered_bytes = 128 * 1024;
constexpr std::size_t initial_buffer_bytes = max_buffered_bytes + receive_buffer_bytes;

// Whether curl reads the response being received as a redirect: its own reading of the status
// line counts, ours only as well, so an odd status line cannot slip a Location past the check.
bool curl_follows(const Transfer& t) {
    long code = 0;
    curl_easy_getinfo(t.easy.get(), CURLINFO_RESPONSE_CODE, &code);
    return (code >= 300 && code < 400) || (t.status >= 300 && t.status < 400);
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    t.last_activity = Clock::now();
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);

    if (starts_with_nocase(line, "HTTP/")) {
        t.headers.clear();
        t.has_location = false;
        t.headers_complete = false;
        t.final_headers = false;
        const auto space = line.find(' ');
        t.status =
            space == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(space + 1, 3)).c_str());
    } else if (line.empty()) {
        if (!t.headers.empty() && !t.headers_complete) {
            t.headers_complete = true;
            // An informational answer is followed by the real one, and a redirect that curl
            // follows by the next response.
            const bool followed = t.following() && t.status >= 300 && t.status < 400 && t.has_location;
            t.final_headers = t.status >= 200 && !followed;
        }
        return length;
    } else if (t.headers_complete) {
        return length;  // trailers after a chunked body
    }
    if (starts_with_nocase(line, "Location:")) {
        t.has_location = true;
        if (t.following() && (t.flags & flag_same_origin_redirects) != 0 && curl_follows(t)) {
            // Every Location line is judged, though curl follows the first: none may lead away.
            // An empty one curl ignores.
            const char* current = nullptr;
            curl_easy_getinfo(t.easy.get(), CURLINFO_EFFECTIVE_URL, &current);
            const std::string_view location = location_value(line);
            if (!location.empty() && !same_origin_redirect(current ? current : t.url, location)) {
                t.redirect_refused = true;
                return 0;  // curl ends the transfer as failed, before anything is sent on
            }
        }
    }
    if (t.headers.size() + line.size() > max_header_bytes) return 0;
    t.headers.append(line);
    t.headers.append("\r\n");
    return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    t.last_activity = Clock::now();
    t.final_headers = true;
    if (t.buffered() >= max_buffered_bytes) {
        t.paused = true;
        return CURL_WRITEFUNC_PAUSE;  // curl keeps the data and hands it over again on resume
    }
    if (!t.download() && t.body_received + length > max_page_bytes) return 0;  // ends as failed
    t.body_received += length;
    if (t.buffer_end + length > t.buffer_capacity) {
        if (t.buffered() + length > t.buffer_capacity) {
            // Pieces are far smaller than the area; should one not be, the area grows once.
            std::unique_ptr<unsigned char[]> larger(new unsigned char[t.buffered() + length]);
            t.buffer_capacity = t.buffered() + length;
            std::memcpy(larger.get(), t.buffer.get() + t.buffer_pos, t.buffered());
            t.buffer = std::move(larger);
        } else {
            std::memmove(t.buffer.get(), t.buffer.get() + t.buffer_pos, t.buffered());
        }
        t.buffer_end -= t.buffer_pos;
        t.buffer_pos = 0;
    }
    std::memcpy(t.buffer.get() + t.buffer_end, data, length);
    t.buffer_end += length;
    return length;
}

// Called by curl many times a second while it works on the transfer: a stopped worker's
// transfer ends inside curl's own step, the connection closed rather than kept for reuse.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

void collect_finished(Transfer& t) {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(t.multi.get(), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        t.done = true;
        t.result = message->data.result;
        if (t.result != CURLE_OK) t.failure = t.error[0] ? t.error : curl_easy_strerror(t.result);
    }
}

}  // namespace

void pump(Transfer& t, const std::function<bool()>& ready) {
    const auto stall = std::chrono::milliseconds(global().stall_ms.load());
    const auto total = std::chrono::milliseconds(global().total_ms.load());
    const auto slow = std::chrono::milliseconds(global().slow_ms.load());
    // A stop wakes the wait below at once, whatever its timeout.
    const std::stop_callback wake(t.stop, [&t] { curl_multi_wakeup(t.multi.get()); });
    while (!t.done && !ready()) {
        if (t.stop.stop_requested()) {
            t.fail(CURLE_ABORTED_BY_CALLBACK, "the request was stopped");
            return;
        }
        if (t.paused) {
            // Resuming may hand over the kept data at once, and may pause again.
            t.paused = false;
            t.last_activity = Clock::now();
            curl_easy_pause(t.easy.get(), CURLPAUSE_CONT);
            if (ready()) return;
        }
        int running = 0;
        const CURLMcode code = curl_multi_perform(t.multi.get(), &running);
        if (code != CURLM_OK) {
            t.fail(CURLE_FAILED_INIT, curl_multi_strerror(code));
            return;
        }
        collect_finished(t);
        if (t.done || ready()) return;
        if (t.stop.stop_requested()) continue;
        const auto now = Clock::now();
        const auto idle = now - t.last_activity;
        if (idle >= stall) {
            t.fail(CURLE_OPERATION_TIMEDOUT, "nothing received within the time limit");
            return;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(stall - idle).count();
        if (!t.download()) {
            // A server that trickles a byte now and then is never idle; the deadline still ends it.
            const auto running = now - t.sent_at;
            if (running >= total) {
                t.fail(CURLE_OPERATION_TIMEDOUT, "the page took longer than the time limit");
                return;
            }
            left = std::min<std::int64_t>(
                left, std::chrono::duration_cast<std::chrono::milliseconds>(total - running).count());
        } else if (!t.paused && now - t.window_start >= slow) {
            // A paused transfer waits for its reader, not for the server: that is not slow.
            const auto seconds = std::chrono::duration<double>(now - t.window_start).count();
            if (static_cast<double>(t.body_received - t.window_bytes) <
                min_download_bytes_per_second * seconds) {
                t.fail(CURLE_OPERATION_TIMEDOUT, "the download is slower than the lowest speed");
                return;
            }
            t.window_start = now;
            t.window_bytes = t.body_received;
        }
        curl_multi_poll(t.multi.get(), nullptr, 0, static_cast<int>(std::clamp<std::int64_t>(left, 1, 1000)),
                        nullptr);
    }
}

namespace {

// The server a listed proxy names for `scheme`, or an empty text for a direct connection.
std::string listed_proxy(std::string_view list, std::string_view scheme) {
    std::string fallback;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find_first_of(" ;", start);
        if (end == std::string_view::npos) end = list.size();
        const std::string_view entry = list.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        const auto equals = entry.find('=');
        if (equals == std::string_view::npos) {
            if (fallback.empty()) fallback = std::string(entry);
        } else if (entry.substr(0, equals).size() == scheme.size() &&
                   starts_with_nocase(entry.substr(0, equals), scheme)) {
            return std::string(entry.substr(equals + 1));
        }
    }
    return fallback;
}

SlistPtr connect_to_entries() {
    const char* value = std::getenv("XINGHE_CONNECT_TO");
    if (!value || !*value) return nullptr;
    curl_slist* list = nullptr;
    std::string_view rest(value);
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string entry(trim(rest.substr(0, comma)));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (entry.empty()) continue;
        if (curl_slist* grown = curl_slist_append(list, entry.c_str())) list = grown;
    }
    return SlistPtr(list);
}

}  // namespace

std::unique_ptr<Transfer> make_transfer(std::string url, bool secure, const Internet& internet,
                                        std::string_view verb, std::string_view version,
                                        std::uint32_t flags) {
    Global& g = global();
    if (!g.ready() || verb.empty()) return nullptr;
    auto t = std::make_unique<Transfer>();
    t->url = std::move(url);
    t->secure = secure;
    t->internet = internet;
    t->verb = std::string(verb);
    t->http10 = version == "HTTP/1.0";
    t->flags = flags;
    t->stop = core::current_stop_token();
    t->easy.reset(curl_easy_init());
    t->multi.reset(curl_multi_init());
    if (!t->easy || !t->multi) return nullptr;
    t->buffer.reset(new unsigned char[initial_buffer_bytes]);
    t->buffer_capacity = initial_buffer_bytes;

    CURL* e = t->easy.get();
    curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
    curl_easy_setopt(e, CURLOPT_USERAGENT, single_line(internet.agent).c_str());
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, t->http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(g.connect_ms.load()));
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, receive_buffer_bytes);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t.get());
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, t.get());
    if (t->following()) {
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, max_redirects);
    }
    // Only the decoding: the request's own header text says what it accepts.
    if ((flags & flag_decode_content) != 0) curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(e, CURLOPT_SHARE, g.share);
    if ((flags & flag_no_cookies) == 0) curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");

    if (internet.proxy_mode == ProxyMode::listed) {
        const std::string proxy = listed_proxy(internet.proxy_list, secure ? "https" : "http");
        curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());  // an empty text means direct
        curl_easy_setopt(e, CURLOPT_NOPROXY, "");
    }
    t->connect_to = connect_to_entries();
    if (t->connect_to) curl_easy_setopt(e, CURLOPT_CONNECT_TO, t->connect_to.get());
    // The demo's and the tests' own authority; curl copies the path.
    if (const char* authorities = std::getenv("XINGHE_CA_FILE"); authorities && *authorities) {
        curl_easy_setopt(e, CURLOPT_CAINFO, authorities);
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    return t;
}

}  // namespace net::detail
