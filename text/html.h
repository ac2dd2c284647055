#pragma once
// HTML character references in the pieces cut out of a result page.

#include "text/text.h"

namespace text {

// Replaces the character references of the HTML standard: every named one written with its
// closing ';' (&amp; &middot; &times; &hellip; ... all of the standard's names, in their letter
// case), and decimal (&#20013;) or hexadecimal (&#x4E2D;) numeric ones with their ';', where
// 0x80-0x9F are read as Windows-1252 numbers its characters (&#150; is the en dash), as browsers
// do. The result is GBK; a character GBK lacks, and a number that names no character, become "?".
// &nbsp; (and &#160;) is a plain space (GBK has no no-break space). A name without its ';' is no
// reference (a link's "&copy=1" stays as written), nor is an unknown name; those, a lone '&'
// included, stay as written, and the second byte of a two-byte character is never read as an '&'.
Text decode_html_references(std::string_view gbk);

}  // namespace text
