#include "text/html.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "text/charset.h"
#include "text/html_entities.h"

namespace text {

namespace {

namespace entities = html_entities;

constexpr bool by_name(const entities::Named& a, const entities::Named& b) { return a.name < b.name; }
static_assert(std::is_sorted(std::begin(entities::named), std::end(entities::named), by_name),
              "the generated table must be sorted for the binary search");

// Longest reference body worth reading: the longest name, or "#x10FFFF" with a few leading zeros.
constexpr std::size_t longest_reference = std::max<std::size_t>(entities::longest_name, 16);

int digit_value(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_alphanumeric(char c) { return ascii_letter(c) || (c >= '0' && c <= '9'); }

void append_utf8(std::string& utf8, char32_t code) {
    if (code < 0x80) {
        utf8.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        utf8.push_back(static_cast<char>(0xC0 | (code >> 6)));
        utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        utf8.push_back(static_cast<char>(0xE0 | (code >> 12)));
        utf8.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        utf8.push_back(static_cast<char>(0xF0 | (code >> 18)));
        utf8.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        utf8.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        utf8.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// One or two characters in GBK. The no-break space is a plain space (GBK has none); a character
// GBK lacks is "?", and a base letter with a mark becomes the precomposed letter where GBK has one.
Text gbk_of(char32_t first, char32_t second = 0) {
    if (second == 0) {
        if (first == 0xA0) return " ";
        if (first < 0x80) return Text(1, static_cast<char>(first));
    }
    std::string utf8;
    append_utf8(utf8, first);
    if (second != 0) append_utf8(utf8, second);
    return to_text(utf8_bytes_to_gbk(Bytes(utf8.begin(), utf8.end())));
}

// The character of "#123" or "#x7B" in GBK; "?" for one that is no character or that GBK lacks.
// Empty when `body` is not a numeric reference at all.
Text numeric_reference(std::string_view body) {
    if (body.size() < 2 || body[0] != '#') return {};
    int base = 10;
    std::size_t i = 1;
    if (body[1] == 'x' || body[1] == 'X') {
        base = 16;
        i = 2;
    }
    if (i == body.size()) return {};
    std::uint32_t code = 0;
    for (; i < body.size(); ++i) {
        const int digit = digit_value(body[i], base);
        if (digit < 0) return {};
        code = code * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
        if (code > 0x10FFFF) return "?";
    }
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) return "?";
    // Pages written in Windows-1252 numbered its characters by their bytes; browsers read
    // these numbers so ("&#150;" is the en dash), and so do we.
    if (code >= 0x80 && code < 0xA0) code = entities::windows_1252_c1[code - 0x80];
    return gbk_of(code);
}

// Every name's characters in GBK, converted once: a page may write thousands of them.
const std::vector<Text>& named_gbk() {
    static const std::vector<Text> converted = [] {
        std::vector<Text> all;
        all.reserve(std::size(entities::named));
        for (const entities::Named& e : entities::named) all.push_back(gbk_of(e.first, e.second));
        return all;
    }();
    return converted;
}

// The characters of a name written with its ';' (the body holds the name without it); empty
// for a name the standard does not know.
Text named_reference(std::string_view body) {
    // Names are letters and digits, first a letter: anything else needs no search.
    if (!ascii_letter(body.front()) || !std::all_of(body.begin(), body.end(), ascii_alphanumeric)) return {};
    const auto* end = std::end(entities::named);
    const auto* found = std::lower_bound(std::begin(entities::named), end, body,
                                         [](const entities::Named& e, std::string_view name) { return e.name < name; });
    if (found == end || found->name != body) return {};
    return named_gbk()[static_cast<std::size_t>(found - std::begin(entities::named))];
}

}  // namespace

Text decode_html_references(std::string_view gbk) {
    if (gbk.find('&') == std::string_view::npos) return Text(gbk);
    Text out;
    out.reserve(gbk.size());
    std::size_t i = 0;
    while (i < gbk.size()) {
        const auto c = static_cast<unsigned char>(gbk[i]);
        if (c >= 0x80 && i + 1 < gbk.size()) {  // a two-byte character: its trail is no '&'
            out.append(gbk.substr(i, 2));
            i += 2;
            continue;
        }
        if (c != '&') {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // Only a reference closed by its ';' counts: "&copy=1" in a link stays as written.
        const std::size_t end = gbk.substr(i + 1, longest_reference + 1).find(';');
        Text replacement;
        if (end != std::string_view::npos && end > 0) {
            const std::string_view body = gbk.substr(i + 1, end);
            replacement = body.front() == '#' ? numeric_reference(body) : named_reference(body);
        }
        if (replacement.empty()) {
            out.push_back('&');
            ++i;
            continue;
        }
        out += replacement;
        i += end + 2;
    }
    return out;
}

}  // namespace text
