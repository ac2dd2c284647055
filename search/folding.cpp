#include "search/folding.h"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>

#include "search/search.h"
#include "search/texts.h"
#include "text/charset.h"

namespace search {

namespace {

using text::Text;

constexpr std::string_view ed2k_file_head = "ed2k://|file|";
constexpr std::string_view magnet_head = "magnet:?";
constexpr std::string_view btih_urn = "urn:btih:";
constexpr std::string_view btmh_urn = "urn:btmh:";

using Key = std::optional<std::string>;

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_hex(char c) { return (c >= '0' && c <= '9') || (upper(c) >= 'A' && upper(c) <= 'F'); }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) { return is_digit(c) ? c - '0' : upper(c) - 'A' + 10; }

bool starts_with_ignoring_case(std::string_view text, std::string_view head) {
    if (text.size() < head.size()) return false;
    for (std::size_t i = 0; i < head.size(); ++i)
        if (upper(text[i]) != upper(head[i])) return false;
    return true;
}

Key upper_hex(std::string_view digits, std::size_t count) {
    if (digits.size() != count || !std::all_of(digits.begin(), digits.end(), is_hex)) return std::nullopt;
    std::string out(digits);
    for (char& c : out) c = upper(c);
    return out;
}

using InfoHash = std::array<unsigned char, 20>;

// 40 hex digits in either case, or the 32 base32 characters a magnet may carry instead.
std::optional<InfoHash> info_hash(std::string_view digits) {
    InfoHash hash{};
    if (digits.size() == 40) {
        for (std::size_t i = 0; i < digits.size(); ++i) {
            if (!is_hex(digits[i])) return std::nullopt;
            hash[i / 2] = static_cast<unsigned char>(hash[i / 2] * 16 + hex_value(digits[i]));
        }
        return hash;
    }
    if (digits.size() != 32) return std::nullopt;
    unsigned buffer = 0;
    int bits = 0;
    std::size_t at = 0;
    for (const char c : digits) {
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
        if (bits >= 8) {
            bits -= 8;
            hash[at++] = static_cast<unsigned char>(buffer >> bits);
        }
        buffer &= (1u << bits) - 1;
    }
    return hash;
}

std::string upper_hex_of(const InfoHash& hash) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char byte : hash) {
        out += hex[byte >> 4];
        out += hex[byte & 0xF];
    }
    return out;
}

// The next field of `link` from `from` up to its "|"; none when no "|" follows. `from` moves
// past the "|". Only views: a link of a million bars costs nothing here.
std::optional<std::string_view> next_field(std::string_view link, std::size_t& from) {
    const std::size_t bar = link.find('|', from);
    if (bar == std::string_view::npos) return std::nullopt;
    const std::string_view field = link.substr(from, bar - from);
    from = bar + 1;
    return field;
}

// ed2k://|file|NAME|SIZE|HASH|...: the file hash and the size, the two things a client asks
// the network for. A size that is no number is a link the client refuses.
Key ed2k_key(std::string_view link) {
    std::size_t from = ed2k_file_head.size();
    const std::optional<std::string_view> name = next_field(link, from);
    const std::optional<std::string_view> size = next_field(link, from);
    const std::optional<std::string_view> hash_field = next_field(link, from);
    if (!name || !size || !hash_field || size->empty() || !std::all_of(size->begin(), size->end(), is_digit))
        return std::nullopt;
    const Key hash = upper_hex(*hash_field, 32);
    if (!hash) return std::nullopt;
    const std::size_t first_digit = std::min(size->find_first_not_of('0'), size->size() - 1);
    return "ed2k:" + *hash + ":" + std::string(size->substr(first_digit));
}

// The first bytes of a value with its %XX escapes decoded, enough to tell its namespace; none
// when a "%" anywhere in it is not followed by two hex digits.
struct DecodedHead {
    char bytes[9];
    std::size_t size = 0;
    std::string_view view() const { return {bytes, size}; }
};

std::optional<DecodedHead> decoded_head(std::string_view value) {
    DecodedHead head;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '%') {
            if (i + 2 >= value.size() || !is_hex(value[i + 1]) || !is_hex(value[i + 2])) return std::nullopt;
            c = static_cast<char>(hex_value(value[i + 1]) * 16 + hex_value(value[i + 2]));
            i += 2;
        }
        if (head.size < sizeof head.bytes) head.bytes[head.size++] = c;
    }
    return head;
}

// A parameter some client takes for an exact topic: "xt", in any case, perhaps numbered "xt.1".
bool is_topic_name(std::string_view name) {
    return starts_with_ignoring_case(name, "xt") && (name.size() == 2 || name[2] == '.');
}

// magnet:?PARAM&PARAM...: the query split into parameters at "&", each parameter's name before
// its first "=", the values of the exact topics percent-decoded. A topic in BitTorrent's
// namespaces must name an info-hash, and every one the same; topics of other networks are
// passed over, as a BitTorrent client passes them over. Clients differ on names in capitals,
// numbered topics, escapes inside a topic and "urn:" in capitals: a BitTorrent topic written
// any way but "xt=urn:btih:HASH" could be read differently by some client, so such a link names
// no resource.
Key magnet_key(std::string_view link) {
    std::string_view query = link.substr(magnet_head.size());
    std::optional<InfoHash> found;
    while (true) {
        const std::size_t amp = query.find('&');
        const std::string_view parameter = query.substr(0, amp);
        const std::size_t equals = parameter.find('=');
        const std::string_view name = parameter.substr(0, equals);
        if (is_topic_name(name)) {
            const std::string_view value =
                equals == std::string_view::npos ? std::string_view() : parameter.substr(equals + 1);
            const std::optional<DecodedHead> head = decoded_head(value);
            if (!head) return std::nullopt;
            if (starts_with_ignoring_case(head->view(), btih_urn) ||
                starts_with_ignoring_case(head->view(), btmh_urn)) {
                const bool escaped = value.find('%') != std::string_view::npos;
                if (name != "xt" || escaped || value.substr(0, btih_urn.size()) != btih_urn)
                    return std::nullopt;
                const std::optional<InfoHash> hash = info_hash(value.substr(btih_urn.size()));
                if (!hash || (found && *found != *hash)) return std::nullopt;
                found = hash;
            }
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    if (!found) return std::nullopt;
    return "btih:" + upper_hex_of(*found);
}

}  // namespace

std::optional<std::string> resource_key(SearchEngine engine, const Text& stored_link) {
    // Nothing longer is ever listed; the key never costs more than the link.
    if (stored_link.size() > longest_link) return std::nullopt;
    return resource_key(stored_link, complete_link(engine, stored_link));
}

std::optional<std::string> resource_key(const Text& stored_link, const Text& link) {
    if (stored_link.size() > longest_link) return std::nullopt;
    if (starts_with_ignoring_case(link, ed2k_file_head)) return ed2k_key(link);
    if (link.compare(0, magnet_head.size(), magnet_head) == 0) return magnet_key(link);
    return std::nullopt;
}

std::vector<SourcesChange> fold_rows(FoldIndex& index, std::vector<ResultRow>& rows) {
    int row_counter = static_cast<int>(index.sources.size());
    const int first_new = row_counter + 1;
    std::vector<ResultRow> kept;
    std::map<int, std::vector<Text>> changed;  // listed rows that gained an engine, in row order
    for (ResultRow& row : rows) {
        const std::optional<std::string> key = resource_key(row.engine, row.link);
        const auto found = key ? index.row_of.find(*key) : index.row_of.end();
        if (found != index.row_of.end()) {
            ++index.folded;
            std::vector<SearchEngine>& sources = index.sources[static_cast<std::size_t>(found->second - 1)];
            if (std::find(sources.begin(), sources.end(), row.engine) != sources.end()) continue;
            sources.push_back(row.engine);
            if (found->second >= first_new) {
                ResultRow& first = kept[static_cast<std::size_t>(found->second - first_new)];
                if (first.names.empty()) first.names.push_back(first.name);
                first.names.push_back(std::move(row.name));
                first.sources = sources;
            } else {
                changed[found->second].push_back(std::move(row.name));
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
    for (auto& entry : changed) {
        changes.push_back(
            {entry.first, index.sources[static_cast<std::size_t>(entry.first - 1)], std::move(entry.second)});
    }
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
