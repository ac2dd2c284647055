#include "text/html.h"

#include <array>
#include <cstdint>

#include "text/charset.h"

namespace text {

namespace {

struct Named {
    std::string_view name;  // between '&' and ';'
    char value;
};

constexpr std::array<Named, 7> named_references = {{
    {"amp", '&'},
    {"lt", '<'},
    {"gt", '>'},
    {"quot", '"'},
    {"apos", '\''},
    {"nbsp", ' '},
    {"#39", '\''},
}};

// Longest numeric reference worth reading: "#x10FFFF" and a few leading zeros.
constexpr std::size_t longest_reference = 16;

int digit_value(char c, int base) {
    if (c >= '0' && c <= '9') return c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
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
    if (code == 0xA0) return " ";  // the no-break space, as &nbsp;
    std::string utf8;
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
    return utf8_to_gbk(utf8);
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
        const std::size_t end = gbk.substr(i + 1, longest_reference + 1).find(';');
        Text replacement;
        if (end != std::string_view::npos) {
            const std::string_view body = gbk.substr(i + 1, end);
            for (const Named& named : named_references) {
                if (body == named.name) replacement = Text(1, named.value);
            }
            if (replacement.empty()) replacement = numeric_reference(body);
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
