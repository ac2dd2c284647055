/*
 * Tests three link helpers. one_line_link removes line feeds, carriage returns and tabs wherever
 * they stand and trims spaces and C0 controls from both ends, but keeps other controls inside.
 * holds_control_character reports any C0 control or DEL. address_to_hand_over cleans the same way
 * first, then returns the cleaned text only when it starts with one of the listed download or web
 * schemes and holds no control, and nullopt otherwise. Each table case is traced by its printed
 * input, so a failure names its exact bytes.
 */
#include "text/links.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/text/exact_text.h"
#include "text/charset.h"

namespace {

using namespace std::string_literals;

// A line break between an address and appended text is dropped, not kept as a new line, so "echo
// pwned" stays part of the one line.
TEST(OneLineLink, DropsLineBreaksAndTabsAndTrimsControlsAndSpacesAtTheEnds) {
    struct Case {
        std::string in, out;
    };
    // Cases holding NUL are built with ""s and + '\0', because a plain literal would end at the
    // NUL and lose what follows.
    const Case cases[] = {
        {"magnet:?xt=urn:btih:C0FFEE\necho pwned", "magnet:?xt=urn:btih:C0FFEEecho pwned"},
        {"magnet:?xt=urn:btih:AB\r\n&dn=x", "magnet:?xt=urn:btih:AB&dn=x"},
        {"ed2k://|file|a\t.avi|1|H|", "ed2k://|file|a.avi|1|H|"},
        {"  \t\nmagnet:?xt=urn:btih:AB \r\n ", "magnet:?xt=urn:btih:AB"},
        {"\x01\x1F magnet:?a\x1F\x01", "magnet:?a"},
        {"magnet:?dn=a b", "magnet:?dn=a b"},  // a space inside stays
        // Other controls inside stay for the refusal to see.
        {"magnet:?a\x01"
         "b",
         "magnet:?a\x01"
         "b"},
        {"magnet:?a\x7F"
         "b",
         "magnet:?a\x7F"
         "b"},
        {"magnet:?a"s + '\0' + "b", "magnet:?a"s + '\0' + "b"},
        {"\x7Fmagnet:", "\x7Fmagnet:"},  // DEL is not trimmed
        {"", ""},
        {" \n\t ", ""},
    };
    for (const Case& c : cases) {
        // PrintToString escapes NUL and control bytes, which the raw string would print invisibly
        // or cut short.
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(text::one_line_link(ExactText(c.in)), c.out);
    }
}

// The GBK bytes must come back unchanged and count as no control; only the ASCII space inside the
// name is a byte below 0x40.
TEST(OneLineLink, KeepsGbkCharactersWhole) {
    const std::string name = text::utf8_to_gbk("影片 名称");
    EXPECT_EQ(text::one_line_link(ExactText("\n" + name + "\r\n")), name);
    EXPECT_FALSE(text::holds_control_character(ExactText(name)));
}

TEST(HoldsControlCharacter, SeesEveryC0ControlAndDel) {
    // Each of the 32 values 0x00-0x1F sits in the middle, where trimming cannot remove it; DEL
    // (0x7F) lies outside that range and is checked on its own.
    for (int byte = 0; byte < 0x20; ++byte) {
        SCOPED_TRACE(byte);
        EXPECT_TRUE(text::holds_control_character(ExactText("ab"s + static_cast<char>(byte) + "c")));
    }
    EXPECT_TRUE(text::holds_control_character(ExactText("ab\x7F")));
    // Space (0x20) and '~' (0x7E) border the control ranges and must not count.
    EXPECT_FALSE(text::holds_control_character(ExactText("magnet:?xt=urn:btih:AB&dn=a b~")));
    EXPECT_FALSE(text::holds_control_character(ExactText("")));
}

TEST(AddressToHandOver, PassesOnlyDownloadAndWebSchemes) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    };
    // A named nullopt, so rows read as refusals; it converts to an empty optional.
    const std::nullopt_t refused = std::nullopt;
    // The scheme is matched without regard to case and only at the start of the cleaned text, so "
    // file:" is still refused, while a scheme after a prefix, inside a query or in a longer word
    // is refused.
    const Case cases[] = {
        {"magnet:?xt=urn:btih:AB", "magnet:?xt=urn:btih:AB"},
        {"MAGNET:?xt=urn:btih:AB", "MAGNET:?xt=urn:btih:AB"},
        {"ed2k://|file|a.avi|1|H|", "ed2k://|file|a.avi|1|H|"},
        {"Ed2K://|file|a.avi|1|H|", "Ed2K://|file|a.avi|1|H|"},
        {"thunder://QUFodHRw", "thunder://QUFodHRw"},
        {"FlashGet://x", "FlashGet://x"},
        {"qqdl://x", "qqdl://x"},
        {"http://example.test/a", "http://example.test/a"},
        {"HTTPS://example.test/a", "HTTPS://example.test/a"},
        // Cleaned as a browser would read it, and handed over as cleaned.
        {"  magnet:?xt=urn:btih:AB", "magnet:?xt=urn:btih:AB"},
        {"\tmag\nnet:?xt=urn:btih:AB\r\n", "magnet:?xt=urn:btih:AB"},
        {" file:///etc/hostname", refused},
        // Not of a download manager or the web.
        {"file:///etc/hostname", refused},
        {"FILE:///etc/hostname", refused},
        {"File://localhost/etc/passwd", refused},
        {"steam://from-search-result", refused},
        {"smb://host/share", refused},
        {"javascript:alert(1)", refused},
        {"ssh://host", refused},
        {"data:text/html,x", refused},
        {"steam://run?u=magnet:?xt=urn:btih:AB", refused},  // magnet only inside the query
        {"x-magnet:?xt=urn:btih:AB", refused},
        {"magnets:?xt=urn:btih:AB", refused},
        {"httpx://example.test", refused},
        // No scheme at all.
        {"example.test/magnet:", refused},
        {"//example.test/a", refused},
        {":magnet", refused},
        {"magnet", refused},
        {"/etc/hostname", refused},
        {"C:\\Windows\\x.exe", refused},
        {"", refused},
        {"1magnet:?a", refused},
        // Controls that cleaning leaves are refused.
        {"magnet:?xt=urn:btih:AB\x01"
         "x",
         refused},
        {"magnet:?xt=urn:btih:AB\x01", "magnet:?xt=urn:btih:AB"},  // trimmed at the end, as a browser does
        {"magnet:?xt=urn:btih:AB"s + '\0' + "x", refused},
        {"http://example.test/\x7F", refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.in));
        EXPECT_EQ(text::address_to_hand_over(ExactText(c.in)), c.out);
    }
}

}  // namespace
