#pragma once
// The desktop's own services: opening an address with the program the desktop has for it (the
// default web browser for http, a download manager for magnet: or ed2k:), and the clipboard.
// Callable from any thread; the work is done on the GUI thread.

#include <cstddef>
#include <functional>
#include <vector>

#include "text/text.h"

namespace gui {

enum class HandOver {
    handed_over,  // a program took it
    refused,      // not a download link or a web address: nothing started
    no_program,   // nothing on this desktop opens it
};

// Hands `address` (GBK) to the desktop: a download manager's link (magnet:, ed2k:, thunder:,
// flashget:, qqdl:) to the program registered for it, an http or https address to the web
// browser. Every other address (file:, a custom scheme, none at all) is refused here, whoever
// asks, and nothing starts: see text::address_to_hand_over. Tells nothing to the user.
HandOver open_address(const text::Text& address);

// open_address, and the user told when nothing could open a good address: a download link
// then goes to the clipboard ("未找到可以打开此链接的程序，链接已复制到剪贴板"), a web page
// says "无法打开浏览器". A refused address is the caller's to tell.
HandOver open_address_or_tell(const text::Text& address);

// Tells the user that these good addresses found no program: download links are put on the
// clipboard, one a line; web addresses only say so. Nothing for an empty list.
void tell_not_opened(const std::vector<text::Text>& addresses);

// Runs `hand_over` (open_address calls and what they tell the user) on a worker and returns at
// once: asking the desktop whether a program takes a scheme can take seconds, and the window
// must not wait for it. Its message boxes are a worker's: the window stays usable behind them.
void hand_over_on_worker(std::function<void()> hand_over);
// Hand-overs started by hand_over_on_worker that have not ended yet.
std::size_t hand_overs_running();

// Replaces how addresses are opened (tests record them instead). Empty restores the desktop.
// The opener sits behind the test above: it sees only what passed, as cleaned, and returns
// whether a program took it. Returns the opener installed before.
using AddressOpener = std::function<bool(const text::Text& address)>;
AddressOpener set_address_opener(AddressOpener opener);

// Puts `text_gbk` on the clipboard as plain text, replacing what was there.
void set_clipboard_text(const text::Text& text_gbk);
text::Text clipboard_text();

}  // namespace gui
