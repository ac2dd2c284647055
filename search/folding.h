#pragma once
// One row per resource when several engines list into one list: results whose complete links
// name the same BitTorrent info-hash, or the same ed2k file hash, are one resource. The first
// row stays; a later finder only joins that row's sources.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "search/engines.h"
#include "text/text.h"

namespace search {

struct ResultRow;

// The resource a result's complete link names, read as the client that gets the link reads it:
// "btih:" and the info-hash of a magnet link as 40 upper-case hex digits (a 32-character base32
// hash is read into that form), or "ed2k:", the file hash as 32 upper-case hex digits, ":" and
// the size in decimal. None for a link whose resource cannot be read for certain (no hash, two
// different hashes, a form clients read differently, longer than `longest_link`): such a row
// never folds, so no engine can hide another's result behind a link of its own.
std::optional<std::string> resource_key(SearchEngine engine, const text::Text& stored_link);
// The same, for a caller that holds the row's complete link (complete_link) already.
std::optional<std::string> resource_key(const text::Text& stored_link, const text::Text& complete);

// What the listed rows of an all-engine search are, for folding the next page against them.
struct FoldIndex {
    std::unordered_map<std::string, int> row_of;     // resource -> row number
    std::vector<std::vector<SearchEngine>> sources;  // of row number i + 1, first finder first:
                                                     // one entry per listed row
    int folded = 0;                                  // results that joined a listed row
};

// A listed row whose sources grew.
struct SourcesChange {
    int row_number;
    std::vector<SearchEngine> sources;
    std::vector<text::Text> names;  // what the engines new to it named it, in the order they joined
};

// Folds one page's rows (each with its engine, unnumbered) against everything listed: `rows`
// keeps the new resources, numbered on from the rows the index holds and each with its sources
// (and, found by several engines, their names); the rows listed before that gained an engine are
// returned, each once with its sources as they now are and the names the new engines gave. The index is the
// one count of the rows listed, so it cannot disagree with the list.
std::vector<SourcesChange> fold_rows(FoldIndex& index, std::vector<ResultRow>& rows);

// An engine's short name as messages name it ("BTDIGG", "番号"), GBK.
const text::Text& short_name(SearchEngine engine);

// "来源：BTDIGG、BTSP", GBK: the line a merged row's tooltip ends with.
text::Text sources_caption(const std::vector<SearchEngine>& sources);

}  // namespace search
