// Holds the fold key (search::resource_key) against a plain parse written straight from its
// rules: the whole link split into pieces, every piece copied, sets instead of early returns.
// Any difference aborts.
//
// Input layout: one option byte (bits 0-1 the engine whose link it is, bit 2 build the link
// from the tokens below, one token per byte), then the stored link.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "search/engines.h"
#include "search/folding.h"

namespace {

using Key = std::optional<std::string>;

// Pieces of magnet and ed2k links, so that short inputs reach every rule.
const std::vector<std::string> tokens = {"magnet:?",
                                         "MAGNET:?",
                                         "xt",
                                         "XT",
                                         "xt.1",
                                         "=",
                                         "&",
                                         "urn:btih:",
                                         "URN:BTIH:",
                                         "urn:btmh:",
                                         "urn:ed2k:",
                                         "%",
                                         "%3A",
                                         "%3a",
                                         "%41",
                                         "%7",
                                         "%zz",
                                         "dn",
                                         "tr",
                                         "#",
                                         ".",
                                         "ed2k://|file|",
                                         "ED2K://|FILE|",
                                         "|",
                                         "0",
                                         "12",
                                         "a",
                                         "E",
                                         "0123456789abcdef0123456789ABCDEF01234567",
                                         "AERUKZ4JVPG66AJDIVTYTK6N54ASGRLH",
                                         "EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE",
                                         "0123456789abcdef0123456789ABCDEF",
                                         "7",
                                         "1",
                                         "h=X",
                                         "/"};

// Only ASCII A-Z change; high bytes are left as they are.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Every piece between the separators, empty ones included.
std::vector<std::string> pieces(const std::string& text, char separator) {
    // It starts with one empty piece, so "" gives one piece and "a&&b&" gives "a", "", "b", "".
    std::vector<std::string> out(1);
    for (const char c : text) {
        if (c == separator) {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

int hex_digit(char c) {
    const std::string digits = "0123456789abcdef";
    // Case is folded first, so 'F' and 'f' both give 15; anything else gives -1.
    const std::size_t at = digits.find(lower(std::string(1, c))[0]);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

std::string as_hex(const std::vector<int>& bits) {
    std::string out;
    // Four bits per digit, most significant first. 40 hex digits and 32 base32 characters both
    // come to 160 bits, so either gives 40 digits and no bits are left over.
    for (std::size_t i = 0; i + 4 <= bits.size(); i += 4)
        out += "0123456789ABCDEF"[bits[i] * 8 + bits[i + 1] * 4 + bits[i + 2] * 2 + bits[i + 3]];
    return out;
}

// 40 hex digits, or 32 base32 characters, as the 40 upper-case hex digits of the 20 bytes.
Key info_hash(const std::string& digits) {
    std::vector<int> bits;
    // Hex digits pass through bit by bit: "a" is 10, bits 1010, and comes back as 'A'.
    if (digits.size() == 40) {
        for (const char c : digits) {
            const int value = hex_digit(c);
            if (value < 0) return std::nullopt;
            for (int bit = 3; bit >= 0; --bit) bits.push_back((value >> bit) & 1);
        }
        return as_hex(bits);
    }
    if (digits.size() != 32) return std::nullopt;
    // The base32 alphabet read case-insensitively: 'a' is 0, 'z' is 25, '2' is 26 and '7' is 31.
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz234567";
    for (const char c : digits) {
        const std::size_t value = alphabet.find(lower(std::string(1, c))[0]);
        if (value == std::string::npos) return std::nullopt;
        for (int bit = 4; bit >= 0; --bit) bits.push_back(static_cast<int>((value >> bit) & 1));
    }
    return as_hex(bits);
}

Key decoded(const std::string& value) {
    std::string out;
    std::size_t i = 0;
    while (i < value.size()) {
        if (value[i] != '%') {
            out += value[i++];
            continue;
        }
        // Both characters after '%' must be hex digits; a value ending in "%4", or holding "%zz",
        // cannot be decoded at all.
        if (i + 2 >= value.size() || hex_digit(value[i + 1]) < 0 || hex_digit(value[i + 2]) < 0)
            return std::nullopt;
        out += static_cast<char>(hex_digit(value[i + 1]) * 16 + hex_digit(value[i + 2]));
        i += 3;
    }
    return out;
}

Key magnet(const std::string& link) {
    std::set<std::string> hashes;
    // substr(8) drops the eight characters of "magnet:?".
    for (const std::string& parameter : pieces(link.substr(8), '&')) {
        const std::size_t equals = parameter.find('=');
        const std::string name = parameter.substr(0, equals);
        // With no '=', the whole parameter is the name and the value is empty.
        const std::string value = equals == std::string::npos ? "" : parameter.substr(equals + 1);
        // The name is cut at its first '.' and lowered, so "XT" and "xt.1" count as xt, while dn
        // and tr are passed over.
        if (lower(name.substr(0, name.find('.'))) != "xt") continue;
        const Key plain = decoded(value);
        // An undecodable xt voids the key even when it would name no torrent hash.
        if (!plain) return std::nullopt;
        const std::string urn = lower(plain->substr(0, 9));
        // Other URNs, such as urn:ed2k:, are passed over once decoded.
        if (urn != "urn:btih:" && urn != "urn:btmh:") continue;
        // Only the one spelling every client reads.
        if (name != "xt" || value.find('%') != std::string::npos || value.substr(0, 9) != "urn:btih:")
            return std::nullopt;
        const Key hash = info_hash(value.substr(9));
        if (!hash) return std::nullopt;
        // The set merges equal hashes, so the same hash given once in hex and once in base32
        // counts as one.
        hashes.insert(*hash);
    }
    // No torrent hash, or two different ones, gives no key.
    if (hashes.size() != 1) return std::nullopt;
    return "btih:" + *hashes.begin();
}

Key ed2k(const std::string& link) {
    const std::vector<std::string> fields = pieces(link, '|');
    // "ed2k://", "file", name, size, hash, and whatever follows the hash's "|".
    if (fields.size() < 6) return std::nullopt;
    const std::string& size = fields[3];
    const std::string& hash = fields[4];
    if (size.empty() || size.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    if (hash.size() != 32) return std::nullopt;
    std::string upper_hash;
    for (const char c : hash) {
        if (hex_digit(c) < 0) return std::nullopt;
        upper_hash += "0123456789ABCDEF"[hex_digit(c)];
    }
    std::string number = size;
    while (number.size() > 1 && number[0] == '0') number.erase(0, 1);
    return "ed2k:" + upper_hash + ":" + number;
}

Key plain_key(search::SearchEngine engine, const std::string& stored) {
    // The length limit applies to the stored part, before the engine's head is added.
    if (stored.size() > search::longest_link) return std::nullopt;
    const std::string link = search::engine(engine).link_head + stored;
    // The ed2k head is matched case-insensitively and the magnet head only in lower case.
    if (lower(link.substr(0, 13)) == "ed2k://|file|") return ed2k(link);
    if (link.substr(0, 8) == "magnet:?") return magnet(link);
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The low two bits give the engine, bit 2 chooses how the stored link is built.
    const auto engine = static_cast<search::SearchEngine>(data[0] & 3);
    std::string stored;
    if (data[0] & 4) {
        // Each byte picks a token modulo the token count, so every byte value reaches some token.
        for (std::size_t i = 1; i < size; ++i) stored += tokens[data[i] % tokens.size()];
    } else {
        // The rest is taken as it is, zero bytes included.
        stored.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    }
    const Key fast = search::resource_key(engine, stored);
    const Key plain = plain_key(engine, stored);
    // The keys must agree both on whether there is one and on its text.
    if (fast != plain) {
        std::fprintf(stderr, "fuzz_fold_key: engine %d, \"%s\": key %s, the plain parse %s\n",
                     static_cast<int>(engine), stored.c_str(), fast ? fast->c_str() : "none",
                     plain ? plain->c_str() : "none");
        std::abort();
    }
    return 0;
}
