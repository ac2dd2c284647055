#pragma once
// The version check at every start: the version page names the newest version, where its
// executable is, what it is called and its digest, and carries the release's signature over
// all four. When the signature verifies with the key the program carries and the version is
// newer than the one the main window shows, the user is asked whether to update; a program a
// package manager installed only tells of the newer version, since its folder is not its own.

#include <cstddef>
#include <optional>
#include <string_view>

#include "text/text.h"
#include "update/view.h"

namespace update {

// The longest "1：" value that counts as a version.
inline constexpr std::size_t max_version_bytes = 64;

// The newest version named by a fetched version page, or nothing when the page says nothing
// about versions: it could not be fetched (`failed`), it is an error page (`status` 400 or
// more), or its "1：" value is missing or longer than max_version_bytes.
std::optional<text::Text> newest_version(const text::Text& page, bool failed, int status);

// True when `newest` is a later version than `current`. A version is dotted numbers, after an
// optional "v" ("v3.3.10"), compared number by number (v3.3.10 is later than v3.3.9), a
// missing number counting as 0 (v3.3 is v3.3.0). Anything else, on either side, is no later
// version: a version that cannot be compared is never offered.
bool is_newer_version(const text::Text& newest, const text::Text& current);

// True when `version` is a version in the sense above (and at most max_version_bytes long): one
// that a page may name and the program can compare.
bool is_version(const text::Text& version);

// "发现新版本：" + newest + "，是否更新？".
text::Text update_question(const text::Text& newest);

// "发现新版本：" + newest + "，请通过系统的软件包管理器更新。".
text::Text package_notice(const text::Text& newest);

// What a believed newer version leads to.
enum class UpdateMode {
    self_update,  // ask, and on OK download and install it over the running program
    tell_only,    // say that it exists and that the package manager installs it; nothing more
};

// Runs on its own worker: reads the current version, fetches the version page and, when the
// page names a newer version and its signature verifies with `public_key` (base64 of the
// release's raw Ed25519 key), asks; on OK it hides the main window and opens the update window
// with the page's address, name and digest. In `tell_only` mode it tells package_notice and
// neither asks nor opens anything. A page that names a newer version but is not believed offers
// nothing and leaves one line in the log.
void check_for_update(CheckView& view, std::string_view public_key,
                      UpdateMode mode = UpdateMode::self_update);

}  // namespace update
