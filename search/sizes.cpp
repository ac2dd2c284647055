#include "search/sizes.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace search {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<double> size_in_bytes(std::string_view size) {
    size = trimmed(size);
    // The number: digits with at most one decimal point or comma; commas before three digits
    // group thousands.
    std::string number;
    std::size_t i = 0;
    bool decimal_seen = false;
    while (i < size.size()) {
        const char c = size[i];
        if (is_digit(c)) {
            number += c;
            ++i;
            continue;
        }
        if (c == '.' || c == ',') {
            std::size_t digits = 0;
            while (i + 1 + digits < size.size() && is_digit(size[i + 1 + digits])) ++digits;
            if (digits == 0 || number.empty()) break;
            if (c == ',' && digits == 3 && !decimal_seen) {
                ++i;  // a thousands separator
                continue;
            }
            if (decimal_seen) return std::nullopt;
            decimal_seen = true;
            number += '.';
            ++i;
            continue;
        }
        break;
    }
    if (number.empty()) return std::nullopt;
    std::string unit;
    for (const char c : trimmed(size.substr(i)))
        unit += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int power = 0;
    if (!unit.empty()) {
        const std::string_view prefixes = "bkmgt";
        const std::size_t found = prefixes.find(unit[0]);
        if (found == std::string_view::npos) return std::nullopt;
        power = static_cast<int>(found);
        const std::string_view rest = std::string_view(unit).substr(1);
        if (found == 0) {
            if (!rest.empty() && rest != "ytes" && rest != "yte") return std::nullopt;
        } else if (!rest.empty() && rest != "b" && rest != "ib") {
            return std::nullopt;
        }
    }
    // from_chars: the program's locale may write its decimal point otherwise.
    // A number past what a double holds is no size: from_chars leaves it 0, which would read as
    // an empty file and make "<99...9G" hide every row.
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    const double bytes = value * std::pow(1024.0, power);
    if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(bytes))
        return std::nullopt;
    return bytes;
}

}  // namespace search
