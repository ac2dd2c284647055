#pragma once
// Links as the program hands them on: one line, and only of the schemes that belong to a
// download manager or the web browser. Pure byte work on GBK text; no GBK trail byte is below
// 0x40, so a byte below 0x20 or 0x7F is always a control character of its own.

#include <optional>
#include <string_view>

#include "text/text.h"

namespace text {

// Cleans a scraped link the way a browser cleans an address before it reads it: control
// characters (below 0x20) and spaces at either end go, and so does every tab, line feed and
// carriage return inside. Other control characters stay, for holds_control_character to see.
Text one_line_link(std::string_view link);

// True when `link` holds a control character (0x00..0x1F) or DEL (0x7F) anywhere.
bool holds_control_character(std::string_view link);

// The one test for everything that leaves the program for another program. Returns the
// address to hand over (cleaned as one_line_link does), or nothing when it must stay here: a
// control character left after cleaning, no scheme, or a scheme other than magnet:, ed2k:,
// thunder:, flashget:, qqdl: (for the download managers) and http:, https: (for the web
// browser). Schemes compare without regard to case.
std::optional<Text> address_to_hand_over(std::string_view address);

}  // namespace text
