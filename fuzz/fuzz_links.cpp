// Holds the one-line cleaning and the gate for links that leave the program (text/links.h)
// against plain walks written straight from their rules, and checks what the gate lets out:
// one line, no control character, one of the passing schemes. Any difference aborts.
//
// Input layout: one option byte (bit 0 build the link from the tokens below, one token per
// byte), then the link.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/links.h"

namespace {

using namespace std::string_view_literals;

// "\0"sv keeps its zero byte.
const std::vector<std::string_view> tokens = {
    "\0"sv,       " ",    "\t",       "\n",       "\r",    "\x01",  "\x7f",    "\x1f",     "magnet",
    "MAGNET",     "ed2k", "Ed2K",     "http",     "https", "HtTpS", "thunder", "flashget", "qqdl",
    "javascript", "file", "data",     ":",        "+",     "-",     ".",       "1",        "a",
    "//",         "?xt=", "\x80\x40", "\xa1\xa1", "\xff",  " \n"};

bool at_edge(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Control characters and spaces go at either end, tabs and line breaks everywhere.
std::string plain_one_line(std::string_view link) {
    std::size_t first = 0;
    std::size_t last = link.size();
    while (first < last && at_edge(link[first])) ++first;
    while (last > first && at_edge(link[last - 1])) --last;
    std::string out;
    for (std::size_t i = first; i < last; ++i)
        if (link[i] != '\t' && link[i] != '\n' && link[i] != '\r') out += link[i];
    return out;
}

bool plain_has_control(std::string_view link) {
    for (const char c : link) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x1F || byte == 0x7F) return true;
    }
    return false;
}

std::optional<std::string> plain_hand_over(std::string_view address) {
    const std::string cleaned = plain_one_line(address);
    if (plain_has_control(cleaned)) return std::nullopt;
    const std::size_t colon = cleaned.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        char c = cleaned[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9');
        if (!letter && (i == 0 || !other)) return std::nullopt;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        scheme += c;
    }
    for (const char* passing : {"magnet", "ed2k", "thunder", "flashget", "qqdl", "http", "https"})
        if (scheme == passing) return cleaned;
    return std::nullopt;
}

[[noreturn]] void differs(const char* what) {
    std::fprintf(stderr, "fuzz_links: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string built;
    if (data[0] & 1) {
        for (std::size_t i = 1; i < size; ++i) built += tokens[data[i] % tokens.size()];
    }
    // The fuzzer's own exact-size buffer when not built, so a read past the end shows.
    const std::string_view link = (data[0] & 1)
                                      ? std::string_view(built)
                                      : std::string_view(reinterpret_cast<const char*>(data + 1), size - 1);

    const std::string cleaned = text::one_line_link(link);
    if (cleaned != plain_one_line(link)) differs("one_line_link differs from the plain walk");
    if (text::one_line_link(cleaned) != cleaned) differs("one_line_link is not settled after one pass");
    if (text::holds_control_character(link) != plain_has_control(link))
        differs("holds_control_character differs from the plain walk");

    const std::optional<text::Text> handed = text::address_to_hand_over(link);
    if (handed != plain_hand_over(link)) differs("address_to_hand_over differs from the plain walk");
    if (handed && (handed->empty() || plain_has_control(*handed) || at_edge(handed->front()) ||
                   at_edge(handed->back())))
        differs("address_to_hand_over let out more than one clean line");
    return 0;
}
