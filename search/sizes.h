#pragma once
// Result sizes as the sites write them ("1.4 GB", "700MB", "123 B", "1,2 GB", "2.1G"), read as
// a number of bytes so that the list can sort by them.

#include <optional>
#include <string_view>

namespace search {

// The size in bytes; none for a text that reads as no size. A comma before one or two digits is
// a decimal comma, before three a thousands separator. Units: B, K, M, G, T, each optionally
// followed by "B" or "iB" (both taken as powers of 1024), in any case; no unit means bytes.
std::optional<double> size_in_bytes(std::string_view size);

}  // namespace search
