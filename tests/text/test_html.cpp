#include "text/html.h"

#include <string>

#include <gtest/gtest.h>

#include "text/charset.h"

namespace {

TEST(DecodeHtmlReferences, TurnsReferencesIntoGbkAndLeavesEverythingElse) {
    struct Case {
        std::string in, out;  // UTF-8, converted to GBK and back around the call
    };
    const Case cases[] = {
        {"R&amp;B", "R&B"},
        {"magnet:?xt=urn:btih:AB&amp;dn=x&amp;tr=y", "magnet:?xt=urn:btih:AB&dn=x&tr=y"},
        {"&lt;b&gt; &quot;x&quot; &#39;y&#39; &apos;z&apos;", "<b> \"x\" 'y' 'z'"},
        {"a&nbsp;b&#160;c", "a b c"},  // GBK has no no-break space
        {"&#20013;&#x56FD;&#X56fd;", "中国国"},
        {"&#65;&#x41;&#0065;", "AAA"},
        {"&#10;&#x9;", "\n\t"},
        {"&#127881;", "?"},  // 🎉: GBK lacks it
        {"&#0;&#xD800;&#1114112;&#99999999999;", "????"},
        // Not references: left as written.
        {"&amp", "&amp"},
        {"a & b", "a & b"},
        {"&#;&#x;&#12a;&;", "&#;&#x;&#12a;&;"},
        {"&&amp;", "&&"},
        {"&amp;amp;", "&amp;"},  // decoded once
        {"", ""},
        {"中文名称", "中文名称"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(text::gbk_to_utf8(text::decode_html_references(text::utf8_to_gbk(c.in))), c.out);
    }
}

// Every name of the HTML standard written with its ';', as the site wrote the text; names are
// matched in their letter case, and a form without the ';' stays as written.
TEST(DecodeHtmlReferences, EveryNamedReferenceWithItsSemicolon) {
    struct Case {
        std::string in, out;  // UTF-8, converted to GBK and back around the call
    };
    const Case cases[] = {
        {"哈利&middot;波特", "哈利·波特"},
        {"1920&times;1080", "1920×1080"},
        {"&hellip;&ldquo;引&rdquo;&mdash;&lsquo;&rsquo;", "…“引”—‘’"},
        {"&alpha;&Omega;&le;&rarr;&deg;&sect;", "αΩ≤→°§"},
        {"&AMP;&LT;&NonBreakingSpace;", "&< "},
        // The first and the last name of the table, and the longest; GBK lacks their characters.
        {"&AElig;&zwnj;&CounterClockwiseContourIntegral;", "???"},
        // Names of two characters: a mark GBK lacks is "?" like any other character.
        {"&nvlt;&nvgt;", "<?>?"},
        // Without the ';', a name is no reference, however known: links keep their parameters.
        {"?a=1&copy=1&times=2&middot", "?a=1&copy=1&times=2&middot"},
        {"&Middot;&middot ;&middotx;&mid-dot;", "&Middot;&middot ;&middotx;&mid-dot;"},
        {"&CounterClockwiseContourIntegralX;", "&CounterClockwiseContourIntegralX;"},
        // Numbers 0x80-0x9F are read as Windows-1252 numbered its characters.
        {"&#150;&#x97;&#133;&#128;", "–—…€"},
        {"&#129;&#x9D;", "??"},  // undefined there: control characters, which GBK lacks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(text::gbk_to_utf8(text::decode_html_references(text::utf8_to_gbk(c.in))), c.out);
    }
}

TEST(DecodeHtmlReferences, NeverReadsTheSecondByteOfACharacterAsAnAmpersand) {
    // A lead byte followed by '&' is one (damaged) character; the '&' that follows is real.
    const std::string text = "\x81&amp;&amp;";
    EXPECT_EQ(text::decode_html_references(text), "\x81&amp;&");
    // A lone lead byte at the end is kept.
    EXPECT_EQ(text::decode_html_references("&amp;\xD6"), "&\xD6");
}

}  // namespace
