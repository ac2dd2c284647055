// The redirect rules: where a Location leads, read exactly as curl reads it when it follows one.

#include "net/redirects.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <curl/curl.h>

#include "net/inet.h"
#include "net/wire_text.h"

namespace net {

namespace detail {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;

// How curl itself resolves a Location against the address it was sent to when it follows it
// (the flags its follow uses with this client's settings). Judging the target with anything
// else lets an address such as "http:/other.example/" read as a path here and as a host there.
constexpr unsigned int follow_flags = CURLU_URLENCODE | CURLU_ALLOW_SPACE | CURLU_PATH_AS_IS;

std::string url_part(CURLU* url, CURLUPart part, unsigned int flags = 0) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, flags) != CURLUE_OK || value == nullptr) return {};
    std::string copy(value);
    curl_free(value);
    return copy;
}

// The scheme, host and port curl would connect to for `location` read at `base` (for `base`
// itself without one); nothing when curl cannot make an address of it.
std::optional<Origin> resolved_origin(std::string_view base, std::optional<std::string_view> location) {
    // A zero byte would end the text curl reads early: judged would be less than was sent.
    if (base.find('\0') != std::string_view::npos ||
        (location && location->find('\0') != std::string_view::npos))
        return std::nullopt;
    UrlPtr url(curl_url());
    if (!url) return std::nullopt;
    if (curl_url_set(url.get(), CURLUPART_URL, std::string(base).c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    if (location &&
        curl_url_set(url.get(), CURLUPART_URL, std::string(*location).c_str(), follow_flags) != CURLUE_OK)
        return std::nullopt;
    Origin origin;
    for (const char c : url_part(url.get(), CURLUPART_SCHEME)) origin.scheme += ascii_lower(c);
    for (const char c : url_part(url.get(), CURLUPART_HOST)) origin.host += ascii_lower(c);
    const std::string port = url_part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (origin.host.empty() || port.empty() || port.size() > 5) return std::nullopt;
    origin.port = std::atoi(port.c_str());
    return origin;
}

}  // namespace

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view location_value(std::string_view line) {
    line.remove_prefix(std::min(line.find(':') + 1, line.size()));
    line = line.substr(0, line.find_first_of(std::string_view("\r\n\0", 3)));
    while (!line.empty() && is_space(line.front())) line.remove_prefix(1);
    while (!line.empty() && is_space(line.back())) line.remove_suffix(1);
    return line;
}

}  // namespace detail

bool same_origin_step(const Origin& from, const Origin& to) {
    const auto web = [](const std::string& scheme) { return scheme == "http" || scheme == "https"; };
    if (!web(from.scheme) || !web(to.scheme) || from.host.empty() || from.host != to.host) return false;
    if (from.scheme == to.scheme) return from.port == to.port;
    // Up from http to https, on https's own port or the same one, is fine; down is not.
    return from.scheme == "http" && (to.port == 443 || to.port == from.port);
}

bool same_origin_redirect(std::string_view from, std::string_view location) {
    const auto a = detail::resolved_origin(from, std::nullopt);
    const auto b = location.empty() ? std::nullopt : detail::resolved_origin(from, location);
    return a && b && same_origin_step(*a, *b);
}

}  // namespace net
