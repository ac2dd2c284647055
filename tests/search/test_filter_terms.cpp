#include "search/filter_terms.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text/charset.h"

namespace {

using Compare = search::SizeBound::Compare;
constexpr double k = 1024, m = k * k, g = m * k;

TEST(FilterTerms, ReadsWordsExclusionsAndSizeBounds) {
    struct Case {
        std::string filter;  // UTF-8 here, GBK to the reader
        std::vector<std::string> words;
        std::vector<std::string> excluded;
        std::vector<search::SizeBound> sizes;
    };
    const Case cases[] = {
        {"", {}, {}, {}},
        {"  \t ", {}, {}, {}},
        {"黑客 帝国", {"黑客", "帝国"}, {}, {}},
        {"黑客 -枪版 -TS", {"黑客"}, {"枪版", "TS"}, {}},
        {">1G", {}, {}, {{Compare::greater, g}}},
        {"<700M", {}, {}, {{Compare::less, 700 * m}}},
        {">=4.3GB", {}, {}, {{Compare::at_least, 4.3 * g}}},
        {"<=2t", {}, {}, {{Compare::at_most, 2 * g * k}}},
        {">1g <2Gb 1080p", {"1080p"}, {}, {{Compare::greater, g}, {Compare::less, 2 * g}}},
        {">512kb >100", {}, {}, {{Compare::greater, 512 * k}, {Compare::greater, 100}}},
        // What does not read as a bound or an exclusion is a word, as typed.
        {">", {">"}, {}, {}},
        {">=", {">="}, {}, {}},
        {">1X", {">1X"}, {}, {}},
        {"> 1G", {">", "1G"}, {}, {}},
        {"<黑客>", {"<黑客>"}, {}, {}},
        {">-5M", {">-5M"}, {}, {}},
        {"-", {"-"}, {}, {}},
        {"--x", {}, {"-x"}, {}},
        {"=>1G", {"=>1G"}, {}, {}},
        // A bound past what a double holds does not read: it is no "<0" hiding every row.
        {"<" + std::string(400, '9') + "G", {"<" + std::string(400, '9') + "G"}, {}, {}},
    };
    for (const Case& c : cases) {
        search::FilterTerms expected;
        for (const std::string& w : c.words) expected.words.push_back(text::utf8_to_gbk(w));
        for (const std::string& w : c.excluded) expected.excluded.push_back(text::utf8_to_gbk(w));
        expected.sizes = c.sizes;
        EXPECT_EQ(search::read_filter_terms(text::utf8_to_gbk(c.filter)), expected) << c.filter;
    }
}

TEST(FilterTerms, PassesRowsByNameAndSize) {
    struct Case {
        std::string filter;
        std::string name;
        std::optional<double> size;
        bool passes;
    };
    const Case cases[] = {
        {"", "任何名字", std::nullopt, true},
        {"黑客 帝国", "黑客帝国.1080p", 2 * g, true},
        {"黑客 帝国", "黑客.1080p", 2 * g, false},
        {"MATRIX", "The.Matrix.1999", 2 * g, true},
        {"-ts", "Matrix.TS.avi", 700 * m, false},
        {"-枪版", "黑客帝国 枪版", 700 * m, false},
        {"-枪版", "黑客帝国 蓝光", 700 * m, true},
        {">1G", "a", 1 * g, false},
        {">=1G", "a", 1 * g, true},
        {"<700M", "a", 699 * m, true},
        {"<=700M", "a", 700 * m, true},
        {"<700M", "a", 700 * m, false},
        {">1G <2G", "a", 1.5 * g, true},
        {">1G <2G", "a", 3 * g, false},
        // A row whose size does not read is not known to be within a bound.
        {">1G", "a", std::nullopt, false},
        {"a", "a", std::nullopt, true},
        // Words match whole GBK characters: "@" (0x40) is the second byte of "丂" (0x81 0x40).
        {"@", "丂", std::nullopt, false},
    };
    for (const Case& c : cases) {
        const search::FilterTerms terms = search::read_filter_terms(text::utf8_to_gbk(c.filter));
        EXPECT_EQ(search::passes_filter(terms, text::utf8_to_gbk(c.name), c.size), c.passes)
            << c.filter << " / " << c.name;
    }
}

}  // namespace
