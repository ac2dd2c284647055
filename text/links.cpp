/*
 * Decides which scraped links may leave the program. address_to_hand_over first cleans the link
 * with one_line_link and refuses it if any control character is left. It then reads the scheme
 * with scheme_of and hands the cleaned link over only when that scheme, lower-cased, is on its
 * fixed list.
 */
#include "text/links.h"

#include <array>

namespace text {

namespace {

bool is_control(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// OR with 0x20 folds upper case onto lower: 'H' (0x48) becomes 'h' (0x68), while '@' (0x40)
// becomes 0x60, outside 'a'..'z'.
bool is_ascii_letter(unsigned char byte) { return (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z'; }

// The scheme in front of the first ":", lower-cased, when the address starts with one that is
// well formed (a letter, then letters, digits, "+", "-" or "."); otherwise nothing.
std::optional<Text> scheme_of(std::string_view address) {
    const std::size_t colon = address.find(':');
    // A leading ':' gives an empty scheme, so ":x" has none.
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    Text scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const auto byte = static_cast<unsigned char>(address[i]);
        // Digits, '+', '-' and '.' count only after the first byte: "1http:" gets no scheme.
        const bool allowed =
            is_ascii_letter(byte) ||
            (i > 0 && ((byte >= '0' && byte <= '9') || byte == '+' || byte == '-' || byte == '.'));
        if (!allowed) return std::nullopt;
        scheme += static_cast<char>(is_ascii_letter(byte) ? (byte | 0x20) : byte);
    }
    return scheme;
}

}  // namespace

Text one_line_link(std::string_view link) {
    std::size_t begin = 0;
    std::size_t end = link.size();
    while (begin < end && static_cast<unsigned char>(link[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(link[end - 1]) <= 0x20) --end;
    Text cleaned;
    cleaned.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        const char byte = link[i];
        // Only tab, LF and CR inside are dropped; other control characters stay for the next check
        // to refuse.
        if (byte != '\t' && byte != '\n' && byte != '\r') cleaned += byte;
    }
    return cleaned;
}

bool holds_control_character(std::string_view link) {
    for (const char byte : link) {
        if (is_control(static_cast<unsigned char>(byte))) return true;
    }
    return false;
}

std::optional<Text> address_to_hand_over(std::string_view address) {
    static constexpr std::array<std::string_view, 7> passing = {"magnet", "ed2k", "thunder", "flashget",
                                                                "qqdl",   "http", "https"};
    Text cleaned = one_line_link(address);
    if (holds_control_character(cleaned)) return std::nullopt;
    const std::optional<Text> scheme = scheme_of(cleaned);
    if (!scheme) return std::nullopt;
    for (const std::string_view allowed : passing) {
        if (*scheme == allowed) return cleaned;
    }
    return std::nullopt;
}

}  // namespace text
