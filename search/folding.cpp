#include "search/folding.h"

#include <algorithm>
#include <map>

#include "search/search.h"
#include "search/texts.h"
#include "text/charset.h"

namespace search {

namespace {

using text::Text;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (upper(c) >= 'A' && upper(c) <= 'F'); }

bool starts_with_ignoring_case(const Text& text, std::size_t at, const std::string& head) {
    if (text.size() - std::min(at, text.size()) < head.size()) return false;
    for (std::size_t i = 0; i < head.size(); ++i)
        if (upper(text[at + i]) != upper(head[i])) return false;
    return true;
}

std::size_t find_ignoring_case(const Text& text, const std::string& part) {
    for (std::size_t at = 0; at + part.size() <= text.size(); ++at)
        if (starts_with_ignoring_case(text, at, part)) return at;
    return std::string::npos;
}

std::optional<std::string> upper_hex(const std::string& digits, std::size_t count) {
    if (digits.size() != count || !std::all_of(digits.begin(), digits.end(), is_hex)) return std::nullopt;
    std::string out = digits;
    for (char& c : out) c = upper(c);
    return out;
}

// The 32 base32 characters of a magnet's hash as the 40 hex digits of the same 20 bytes.
std::optional<std::string> base32_as_hex(const std::string& digits) {
    if (digits.size() != 32) return std::nullopt;
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : digits) {
        const char u = upper(c);
        unsigned value = 0;
        if (u >= 'A' && u <= 'Z') {
            value = static_cast<unsigned>(u - 'A');
        } else if (u >= '2' && u <= '7') {
            value = static_cast<unsigned>(u - '2' + 26);
        } else {
            return std::nullopt;
        }
        buffer = (buffer << 5) | value;
        bits += 5;
        while (bits >= 4) {
            bits -= 4;
            out += hex[(buffer >> bits) & 0xF];
        }
        buffer &= (1u << bits) - 1;
    }
    return out;
}

// ed2k://|file|NAME|SIZE|HASH|/
std::optional<std::string> ed2k_hash(const Text& link) {
    const std::string head = "ed2k://|file|";
    std::vector<std::string> fields;
    std::size_t from = head.size();
    for (std::size_t bar = link.find('|', from); bar != std::string::npos; bar = link.find('|', from)) {
        fields.push_back(link.substr(from, bar - from));
        from = bar + 1;
    }
    if (fields.size() < 3) return std::nullopt;
    return upper_hex(fields[2], 32);
}

std::optional<std::string> info_hash(const Text& link) {
    const std::string mark = "xt=urn:btih:";
    const std::size_t at = find_ignoring_case(link, mark);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t from = at + mark.size();
    const std::size_t end = link.find('&', from);
    const std::string digits = link.substr(from, end == std::string::npos ? std::string::npos : end - from);
    if (std::optional<std::string> hex = upper_hex(digits, 40)) return hex;
    return base32_as_hex(digits);
}

}  // namespace

std::optional<std::string> resource_key(SearchEngine engine, const Text& stored_link) {
    const Text link = complete_link(engine, stored_link);
    if (starts_with_ignoring_case(link, 0, "ed2k://|file|")) {
        if (std::optional<std::string> hash = ed2k_hash(link)) return "ed2k:" + *hash;
        return std::nullopt;
    }
    if (std::optional<std::string> hash = info_hash(link)) return "btih:" + *hash;
    return std::nullopt;
}

std::vector<SourcesChange> fold_rows(FoldIndex& index, std::vector<ResultRow>& rows) {
    int row_counter = static_cast<int>(index.sources.size());
    const int first_new = row_counter + 1;
    std::vector<ResultRow> kept;
    std::map<int, bool> changed;  // listed rows that gained an engine, in row order
    for (ResultRow& row : rows) {
        const std::optional<std::string> key = resource_key(row.engine, row.link);
        const auto found = key ? index.row_of.find(*key) : index.row_of.end();
        if (found != index.row_of.end()) {
            ++index.folded;
            std::vector<SearchEngine>& sources = index.sources[static_cast<std::size_t>(found->second - 1)];
            if (std::find(sources.begin(), sources.end(), row.engine) != sources.end()) continue;
            sources.push_back(row.engine);
            if (found->second >= first_new) {
                kept[static_cast<std::size_t>(found->second - first_new)].sources = sources;
            } else {
                changed[found->second] = true;
            }
            continue;
        }
        ++row_counter;
        row.number = text::to_text(row_counter);
        row.sources = {row.engine};
        index.sources.push_back(row.sources);
        if (key) index.row_of.emplace(*key, row_counter);
        kept.push_back(std::move(row));
    }
    rows = std::move(kept);
    std::vector<SourcesChange> changes;
    for (const auto& entry : changed)
        changes.push_back({entry.first, index.sources[static_cast<std::size_t>(entry.first - 1)]});
    return changes;
}

const Text& short_name(SearchEngine engine) {
    // Converted once; never destroyed, since workers name engines while the process ends.
    static const std::vector<Text>* const names = [] {
        auto* made = new std::vector<Text>;
        for (const Engine& record : engines()) made->push_back(text::utf8_to_gbk(record.short_name));
        return made;
    }();
    return (*names)[static_cast<std::size_t>(engine)];
}

Text sources_caption(const std::vector<SearchEngine>& sources) {
    Text caption = texts::sources_head();
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (i > 0) caption += texts::name_separator();
        caption += short_name(sources[i]);
    }
    return caption;
}

}  // namespace search
