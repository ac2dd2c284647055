#include "search/filter_terms.h"

#include "search/sizes.h"

namespace search {

namespace {

// ">=4.3GB" and the like; none for a term that is not a readable bound.
std::optional<SizeBound> read_bound(std::string_view term) {
    struct Prefix {
        std::string_view text;
        SizeBound::Compare compare;
    };
    // The two-character forms first: ">=" is not ">" followed by "=4.3GB".
    constexpr Prefix prefixes[] = {{">=", SizeBound::Compare::at_least},
                                   {"<=", SizeBound::Compare::at_most},
                                   {">", SizeBound::Compare::greater},
                                   {"<", SizeBound::Compare::less}};
    for (const Prefix& prefix : prefixes) {
        if (!term.starts_with(prefix.text)) continue;
        const std::string_view size = term.substr(prefix.text.size());
        // size_in_bytes forgives spaces around the number; a term has none, and "> 1G" is two terms.
        if (size.empty() || size.front() < '0' || size.front() > '9') return std::nullopt;
        const std::optional<double> bytes = size_in_bytes(size);
        if (!bytes) return std::nullopt;
        return SizeBound{prefix.compare, *bytes};
    }
    return std::nullopt;
}

bool holds(const SizeBound& bound, double bytes) {
    switch (bound.compare) {
        case SizeBound::Compare::greater:
            return bytes > bound.bytes;
        case SizeBound::Compare::at_least:
            return bytes >= bound.bytes;
        case SizeBound::Compare::less:
            return bytes < bound.bytes;
        case SizeBound::Compare::at_most:
            return bytes <= bound.bytes;
    }
    return false;
}

}  // namespace

FilterTerms read_filter_terms(std::string_view filter) {
    FilterTerms terms;
    std::size_t at = 0;
    while (at < filter.size()) {
        // Spaces and tabs are never the second byte of a GBK character, so splitting at them is safe.
        const std::size_t start = filter.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        std::size_t end = filter.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = filter.size();
        const std::string_view term = filter.substr(start, end - start);
        at = end;
        if (const std::optional<SizeBound> bound = read_bound(term)) {
            terms.sizes.push_back(*bound);
        } else if (term.size() > 1 && term.front() == '-') {
            terms.excluded.emplace_back(term.substr(1));
        } else {
            terms.words.emplace_back(term);
        }
    }
    return terms;
}

bool passes_filter(const FilterTerms& terms, std::string_view name, std::optional<double> size_bytes) {
    for (const text::Text& word : terms.words)
        if (text::find_text(name, word, 0, true) < 0) return false;
    for (const text::Text& word : terms.excluded)
        if (text::find_text(name, word, 0, true) >= 0) return false;
    for (const SizeBound& bound : terms.sizes)
        if (!size_bytes || !holds(bound, *size_bytes)) return false;
    return true;
}

}  // namespace search
