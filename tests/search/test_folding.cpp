// One row per resource: which links name the same resource, and what folding a page against the
// listed rows keeps, numbers and reports.

#include "search/folding.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "search/search.h"
#include "text/charset.h"

namespace {

using search::SearchEngine;
constexpr SearchEngine btdigg = SearchEngine::btdigg, ed2k = SearchEngine::ed2k, code = SearchEngine::code,
                       btsp = SearchEngine::btsp;

const std::string hex_lower = "0123456789abcdef0123456789abcdef01234567";
const std::string hex_upper = "0123456789ABCDEF0123456789ABCDEF01234567";
// The same 20 bytes in the base32 form a magnet may carry.
const std::string base32 = "AERUKZ4JVPG66AJDIVTYTK6N54ASGRLH";
std::string btih_of_hex() { return "btih:" + hex_upper; }

TEST(ResourceKey, ReadsTheHashALinkNamesOrNone) {
    struct Case {
        SearchEngine engine;
        std::string stored_link;
        std::optional<std::string> key;
    };
    const std::string btih = "btih:" + hex_upper;
    const std::string ed2k_key = "ed2k:0123456789ABCDEF0123456789ABCDEF:123";
    const std::vector<Case> cases = {
        {btdigg, "magnet:?xt=urn:btih:" + hex_lower, btih},
        {code, "magnet:?xt=urn:btih:" + hex_upper + "&dn=a.mkv&tr=udp", btih},
        {btdigg, "magnet:?dn=x&xt=urn:btih:" + base32, btih},
        {btdigg, "magnet:?xt=urn:btih:" + std::string(32, 'a'), "btih:" + std::string(40, '0')},
        // btsp stores the bare hash; its complete link is the magnet.
        {btsp, hex_lower, btih},
        {btsp, base32, btih},
        {ed2k, "a.avi|123|0123456789abcdef0123456789ABCDEF|", ed2k_key},
        {ed2k, "other name.avi|0123|0123456789ABCDEF0123456789ABCDEF|h=XYZ|", ed2k_key},
        // Unreadable: no hash, a hash one digit short or long, a non-hex digit, base32's 1 and 8.
        {ed2k, "a.avi|123|ABC|", std::nullopt},
        {ed2k, "a.avi|123", std::nullopt},
        {btdigg, "http://btdigg.example/t/" + hex_upper, std::nullopt},
        {btdigg, "magnet:?xt=urn:btih:" + hex_upper.substr(1), std::nullopt},
        {btdigg, "magnet:?xt=urn:btih:" + hex_upper + "8", std::nullopt},
        {btdigg, "magnet:?xt=urn:btih:" + hex_upper.substr(1) + "G", std::nullopt},
        {btdigg, "magnet:?xt=urn:btih:" + base32.substr(1) + "1", std::nullopt},
        {btdigg, "magnet:?xt=urn:btih:" + base32.substr(1) + "8", std::nullopt},
        {btsp, "", std::nullopt},
        {code, "", std::nullopt},
        // A size that is no number: the client refuses the link.
        {ed2k, "a.avi|12x|0123456789ABCDEF0123456789ABCDEF|", std::nullopt},
        {ed2k, "a.avi||0123456789ABCDEF0123456789ABCDEF|", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored_link);
        EXPECT_EQ(search::resource_key(c.engine, c.stored_link), c.key);
    }
}

// A magnet link is read as a BitTorrent client reads it: parameters split at "&", only the exact
// topics' values, and those decoded. A link that names two torrents, or that clients could read
// differently, names none and never folds.
TEST(ResourceKey, AMagnetNamesTheTorrentAClientWouldFetchOrNone) {
    const std::string ones(40, '1'), es(40, 'E');
    const std::string one_key = "btih:" + ones, e_key = "btih:" + es;
    struct Case {
        std::string link;
        std::optional<std::string> key;
    };
    const std::vector<Case> cases = {
        // "xt=urn:btih:" inside another parameter's value is that value, not a topic.
        {"magnet:?dn=xt=urn:btih:" + ones + "&xt=urn:btih:" + es, e_key},
        {"magnet:?dn=%26xt%3Durn%3Abtih%3A" + ones + "&xt=urn:btih:" + es, e_key},
        {"magnet:?tr=http://t/a?xt=urn:btih:" + ones + "&xt=urn:btih:" + es, e_key},
        {"magnet:?xt=urn:btih:" + es + "&dn=a&xt=urn:btih:" + base32, std::nullopt},
        // Two different hashes: never one resource.
        {"magnet:?xt=urn:btih:" + ones + "&xt=urn:btih:" + es, std::nullopt},
        // The same hash twice, in hex of either case and in base32, is one.
        {"magnet:?xt=urn:btih:" + hex_lower + "&xt=urn:btih:" + base32, btih_of_hex()},
        // Other networks' topics are not BitTorrent's.
        {"magnet:?xt=urn:ed2k:31D6CFE0D16AE931B73C59D7E0C089C0&xt=urn:btih:" + es, e_key},
        {"magnet:?xt=urn:sha1:" + ones.substr(0, 32), std::nullopt},
        // A topic that cannot be read, a v2 hash beside it, or no query.
        {"magnet:?xt=urn:btih:" + es + "&xt=urn:btih:zz", std::nullopt},
        {"magnet:?xt=urn:btih:" + es + "&xt=urn:btmh:1220" + std::string(64, 'a'), std::nullopt},
        {"magnet:?xt=urn:btih:" + es + "&xt=urn:x%zz", std::nullopt},
        {"magnet:?xt=urn:btih:" + es + "#frag", std::nullopt},
        {"magnet:xt=urn:btih:" + es, std::nullopt},
        {"magnet:?xt", std::nullopt},
        {"magnet:?", std::nullopt},
        // Forms some clients read and others do not: capitals, numbered topics, escapes.
        {"MAGNET:?xt=urn:btih:" + es, std::nullopt},
        {"magnet:?XT=urn:btih:" + es, std::nullopt},
        {"magnet:?xt=URN:BTIH:" + es, std::nullopt},
        {"magnet:?xt.1=urn:btih:" + es, std::nullopt},
        {"magnet:?xt=urn%3Abtih%3A" + es, std::nullopt},
        {"magnet:?xt=urn:btih:%45" + es.substr(1), std::nullopt},
        // Escapes elsewhere are the other parameters' business.
        {"magnet:?xt=urn:btih:" + es + "&dn=%zz&tr=%", e_key},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(search::resource_key(btdigg, c.link), c.key);
    }
}

TEST(ResourceKey, Ed2kLinksAreOneFileWhenHashAndSizeAgree) {
    const std::string hash(32, 'a');
    EXPECT_EQ(search::resource_key(ed2k, "a.avi|0100|" + hash + "|"),
              search::resource_key(ed2k, "b.avi|100|" + std::string(32, 'A') + "|p=1|"));
    EXPECT_NE(search::resource_key(ed2k, "a.avi|100|" + hash + "|"),
              search::resource_key(ed2k, "a.avi|101|" + hash + "|"));
}

search::ResultRow result(SearchEngine engine, const std::string& name, const std::string& link) {
    search::ResultRow row;
    row.name = name;
    row.link = link;
    row.size = "1 GB";
    row.engine = engine;
    return row;
}

std::string magnet(char digit) { return "magnet:?xt=urn:btih:" + std::string(40, digit); }

TEST(FoldRows, KeepsTheFirstRowAndAddsLaterFindersToItsSources) {
    search::FoldIndex index;

    // The first page: two resources, an unreadable link, and the same name with another hash.
    std::vector<search::ResultRow> first = {
        result(btdigg, "Film", magnet('a')), result(btdigg, "Film", magnet('b')),
        result(btdigg, "Broken", "magnet:?xt=urn:btih:zz"), result(btdigg, "Film", magnet('a'))};
    EXPECT_TRUE(search::fold_rows(index, first).empty());
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].number, "1");
    EXPECT_EQ(first[1].number, "2");
    EXPECT_EQ(first[1].link, magnet('b'));
    EXPECT_EQ(first[2].number, "3");
    EXPECT_EQ(first[2].sources, std::vector<SearchEngine>{btdigg});
    EXPECT_EQ(index.folded, 1);  // the engine's own repeat joins its row, adding no source

    // btsp's bare hash in upper case is btdigg's first magnet; the unreadable link never folds,
    // and a new resource is numbered on.
    std::vector<search::ResultRow> second = {result(btsp, "Film (btsp)", std::string(40, 'A')),
                                             result(btsp, "Broken", "magnet:?xt=urn:btih:zz"),
                                             result(btsp, "New", std::string(40, 'c'))};
    const std::vector<search::SourcesChange> changes = search::fold_rows(index, second);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].row_number, 1);
    EXPECT_EQ(changes[0].sources, (std::vector<SearchEngine>{btdigg, btsp}));
    EXPECT_EQ(changes[0].names, std::vector<text::Text>{"Film (btsp)"});  // what the new finder named it
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].number, "4");
    EXPECT_EQ(second[0].name, "Broken");
    EXPECT_EQ(second[1].number, "5");
    EXPECT_EQ(second[1].engine, btsp);
    EXPECT_EQ(index.sources.size(), 5u);
    EXPECT_EQ(index.folded, 2);

    // A third engine: the base32 form of row 1's hash (0xAA twenty times) folds, another base32
    // hash does not; ed2k's file hashes fold in either case.
    std::vector<search::ResultRow> third = {
        result(code, "Film", "magnet:?xt=urn:btih:" + std::string(32, 'V')),
        result(code, "Film", "magnet:?xt=urn:btih:VKVKVKVKVKVKVKVKVKVKVKVKVKVKVKVK"),
        result(ed2k, "e", "e.avi|1|" + std::string(32, 'f') + "|"),
        result(ed2k, "e again", "E.AVI|1|" + std::string(32, 'F') + "|")};
    const std::vector<search::SourcesChange> grown = search::fold_rows(index, third);
    ASSERT_EQ(grown.size(), 1u);
    EXPECT_EQ(grown[0].row_number, 1);
    EXPECT_EQ(grown[0].sources, (std::vector<SearchEngine>{btdigg, btsp, code}));
    ASSERT_EQ(third.size(), 2u);
    EXPECT_EQ(third[0].number, "6");
    EXPECT_EQ(third[1].name, "e");
    EXPECT_TRUE(third[1].names.empty());  // its own engine again: one finder, one name
    EXPECT_EQ(index.folded, 4);

    // Two engines finding one new resource in the same page: the row carries both names.
    std::vector<search::ResultRow> fourth = {result(btdigg, "Other", magnet('d')),
                                             result(code, "Other by code", magnet('d')),
                                             result(btsp, "Film again", std::string(40, 'a'))};
    const std::vector<search::SourcesChange> again = search::fold_rows(index, fourth);
    ASSERT_EQ(fourth.size(), 1u);
    EXPECT_EQ(fourth[0].sources, (std::vector<SearchEngine>{btdigg, code}));
    EXPECT_EQ(fourth[0].names, (std::vector<text::Text>{"Other", "Other by code"}));
    EXPECT_TRUE(again.empty());  // btsp had found row 1 already
}

TEST(SourcesCaption, NamesTheEnginesByTheirShortNames) {
    EXPECT_EQ(text::gbk_to_utf8(search::sources_caption({btdigg, btsp})), "来源：BTDIGG、BTSP");
    EXPECT_EQ(text::gbk_to_utf8(search::sources_caption({code, ed2k})), "来源：番号、ed2k");
}

}  // namespace
