#pragma once
// Inside the HTTP layer: the few byte-level text steps its files share (ASCII case, trimming,
// what may stand in a header value, a request line or a host name).

#include <cstring>
#include <string>
#include <string_view>

namespace net::detail {

inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
    return true;
}

inline std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A header value cannot hold a line break; whatever follows one is not ours to send.
inline std::string single_line(std::string_view text) {
    return std::string(text.substr(0, text.find_first_of("\r\n")));
}

// Bytes that cannot stand in a request line as they are.
inline std::string encode_odd_bytes(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

inline bool valid_host(std::string_view host) {
    if (host.empty()) return false;
    for (unsigned char c : host)
        if (c <= 0x20 || c >= 0x7F || std::strchr("/?#@[]\\:", c)) return false;
    return true;
}

}  // namespace net::detail
