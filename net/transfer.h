#pragma once
// Inside the HTTP layer: one transfer (a curl easy handle on a multi handle of its own), the
// callbacks that fill it, and the pump that lets curl work on it within the time limits, the
// size cap and the worker's stop.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include <curl/curl.h>

#include "net/curl_global.h"
#include "net/inet.h"

namespace net {

namespace detail {
using Clock = std::chrono::steady_clock;
}  // namespace detail

struct Transfer {
    std::string url;
    bool secure = false;
    Internet internet;
    std::string verb;
    bool http10 = false;
    std::uint32_t flags = 0;
    // The stop token of the worker that made the request: once it is stopped, the transfer ends
    // as failed and its connection closes.
    std::stop_token stop;

    detail::EasyPtr easy;
    detail::MultiPtr multi;
    detail::SlistPtr header_list;
    detail::SlistPtr connect_to;
    std::vector<unsigned char> request_body;
    char error[CURL_ERROR_SIZE] = {};
    std::string failure;
    bool attached = false;
    bool sent = false;
    bool paused = false;
    bool done = false;
    CURLcode result = CURLE_OK;

    // The response being received; a new status line starts over, so after a followed
    // redirect only the final response remains.
    std::string headers;
    int status = 0;
    bool has_location = false;
    bool headers_complete = false;
    bool final_headers = false;

    // Body bytes received and not yet read: [buffer_pos, buffer_end) of a fixed area.
    std::unique_ptr<unsigned char[]> buffer;
    std::size_t buffer_pos = 0;
    std::size_t buffer_end = 0;
    std::size_t buffer_capacity = 0;
    detail::Clock::time_point last_activity;
    detail::Clock::time_point sent_at;
    std::size_t body_received = 0;  // body bytes taken from curl, all responses together
    // The download's current speed window: where it began and the bytes received before it.
    detail::Clock::time_point window_start;
    std::size_t window_bytes = 0;
    bool redirect_refused = false;

    ~Transfer() {
        if (attached) curl_multi_remove_handle(multi.get(), easy.get());
    }

    bool following() const { return (flags & flag_no_auto_redirect) == 0; }
    bool download() const { return (flags & flag_download) != 0; }
    std::size_t buffered() const { return buffer_end - buffer_pos; }

    void fail(CURLcode code, std::string why) {
        if (attached) {
            curl_multi_remove_handle(multi.get(), easy.get());
            attached = false;
        }
        done = true;
        result = code;
        failure = std::move(why);
    }
};

namespace detail {

// Lets curl work until `ready` holds or the transfer has ended (failed: a limit, the size cap,
// the worker's stop). The stall limit counts from the last byte received (or from the send).
void pump(Transfer& t, const std::function<bool()>& ready);

// A transfer set up with every rule of the layer; nothing when curl cannot start or `verb` is empty.
std::unique_ptr<Transfer> make_transfer(std::string url, bool secure, const Internet& internet,
                                        std::string_view verb, std::string_view version, std::uint32_t flags);

}  // namespace detail

}  // namespace net
