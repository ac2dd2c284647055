#pragma once
// The filter box's terms: words that must all appear in a name, "-word" for words that must not,
// and bounds on the size such as ">1G", "<700M", ">=4.3GB" (read as the size column is read:
// B, K, M, G, T with or without B, any case, powers of 1024). A term that reads as neither is a
// word, so "<黑客>" or "-" alone still filter by their text.

#include <optional>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace search {

struct SizeBound {
    enum class Compare { greater, at_least, less, at_most };
    Compare compare = Compare::greater;
    double bytes = 0;
    bool operator==(const SizeBound&) const = default;
};

struct FilterTerms {
    std::vector<text::Text> words;     // each must appear (ASCII case ignored)
    std::vector<text::Text> excluded;  // none may appear
    std::vector<SizeBound> sizes;      // all must hold
    bool operator==(const FilterTerms&) const = default;
    bool empty() const { return words.empty() && excluded.empty() && sizes.empty(); }
};

// The terms of a filter text (GBK), split at spaces and tabs.
FilterTerms read_filter_terms(std::string_view filter);

// Whether a row with this name (GBK) and size in bytes (none: its size did not read) passes.
// A row of unknown size fails every size bound: nothing says it is within it.
bool passes_filter(const FilterTerms& terms, std::string_view name, std::optional<double> size_bytes);

}  // namespace search
