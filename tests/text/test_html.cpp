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
        {"&copy;&AMP;&#;&#x;&#12a;", "&copy;&AMP;&#;&#x;&#12a;"},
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

TEST(DecodeHtmlReferences, NeverReadsTheSecondByteOfACharacterAsAnAmpersand) {
    // A lead byte followed by '&' is one (damaged) character; the '&' that follows is real.
    const std::string text = "\x81&amp;&amp;";
    EXPECT_EQ(text::decode_html_references(text), "\x81&amp;&");
    // A lone lead byte at the end is kept.
    EXPECT_EQ(text::decode_html_references("&amp;\xD6"), "&\xD6");
}

}  // namespace
