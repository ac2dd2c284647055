#pragma once
// The desktop's own services: opening an address with the program the desktop has for it (the
// default web browser for http, a download manager for magnet: or ed2k:), and the clipboard.
// Callable from any thread; the work is done on the GUI thread.

#include <functional>

#include "text/text.h"

namespace platform {

// Hands `address` (GBK) to the desktop: a download manager's link (magnet:, ed2k:, thunder:,
// flashget:, qqdl:) to the program registered for it, an http or https address to the web
// browser. Every other address (file:, a custom scheme, none at all) is refused here, whoever
// asks, and nothing starts: see text::address_to_hand_over. Returns whether the address was
// handed over; what the desktop then does is not examined.
bool open_address(const text::Text& address);

// Replaces how addresses are opened (tests record them instead). Empty restores the desktop.
// The opener sits behind the test above: it sees only what passed, as cleaned.
// Returns the opener installed before.
using AddressOpener = std::function<void(const text::Text& address)>;
AddressOpener set_address_opener(AddressOpener opener);

// Puts `text_gbk` on the clipboard as plain text, replacing what was there.
void set_clipboard_text(const text::Text& text_gbk);
text::Text clipboard_text();

}  // namespace platform
