#pragma once
// HTML character references in the pieces cut out of a result page.

#include "text/text.h"

namespace text {

// Replaces the references a page writes for its own markup characters and for characters
// outside its code page: &amp; &lt; &gt; &quot; &#39; &apos; &nbsp; and decimal (&#20013;) or
// hexadecimal (&#x4E2D;) numeric ones, each with its closing ';'. The result is GBK; a character
// GBK lacks, and a number that names no character, become "?". &nbsp; (and &#160;) is a plain
// space (GBK has no no-break space). Anything else, a lone '&' included, stays as written, and the second
// byte of a two-byte character is never read as an '&'.
Text decode_html_references(std::string_view gbk);

}  // namespace text
