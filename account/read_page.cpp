// The plain page read of the forum's account pages.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "account/forum.h"
#include "http/url.h"
#include "net/inet.h"

namespace account {

namespace {


constexpr const char* page_agent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr const char* page_header_text = "Accept: */*\r\n\r\n";
constexpr std::int64_t largest_piece = 102400;
constexpr std::size_t piece_without_length = 10240;

// One session serves every page read of the process and stays open while it runs; it is
// never destroyed, so a read at the very end of the program finds it still there.
const net::Internet* page_session() {
    static const net::Internet* session = [] {
        auto opened = net::open_internet(page_agent, net::ProxyMode::system);
        return opened ? new net::Internet(std::move(*opened)) : nullptr;
    }();
    return session;
}

bool starts_with_ignoring_case(const text::Text& address, std::string_view prefix) {
    return text::to_lower(text::text_left(address, static_cast<int>(prefix.size()))) == prefix;
}

std::size_t piece_size(const net::Request& request) {
    const auto length = net::query_content_length(request);
    if (!length || *length <= 0) return piece_without_length;
    return static_cast<std::size_t>(std::min(*length + 1, largest_piece));
}

}  // namespace

text::Bytes read_page(const text::Text& address) {
    const bool secure = starts_with_ignoring_case(address, "https://");
    if (!secure && !starts_with_ignoring_case(address, "http://")) return {};
    const net::Internet* session = page_session();
    if (session == nullptr) return {};

    const auto connection = net::connect(*session, http::url_host(address), http::url_port(address));
    if (!connection) return {};
    // The forum's cookies go with this read: it is not sent on to any other host.
    std::uint32_t flags = net::flag_reload | net::flag_no_cache_write | net::flag_same_origin_redirects;
    if (secure) flags |= net::flag_secure;
    net::Request request =
        net::open_request(*connection, "GET", http::url_path(address), "HTTP/1.0", flags);
    if (!request) return {};
    net::send_request(request, page_header_text);

    text::Bytes body;
    text::Bytes piece(piece_size(request));
    for (;;) {
        const net::ReadResult read = net::read_piece(request, piece);
        body.insert(body.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(read.count));
        if (!read.ok || read.count == 0) break;
    }
    net::close(request);
    return body;
}

}  // namespace account
