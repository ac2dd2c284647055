#include "update/version_check.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "config/addresses.h"
#include "http/request.h"
#include "text/charset.h"
#include "text/extract.h"
#include "update/signature.h"
#include "update/texts.h"

namespace update {

namespace {

// The numbers of a dotted version without their leading zeros, or nothing when it is not one.
// Numbers stay digit strings, so no version is too long to compare.
std::optional<std::vector<std::string_view>> version_numbers(std::string_view version) {
    if (!version.empty() && (version.front() == 'v' || version.front() == 'V')) version.remove_prefix(1);
    std::vector<std::string_view> numbers;
    for (;;) {
        const std::size_t dot = version.find('.');
        std::string_view number = version.substr(0, dot);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        while (number.size() > 1 && number.front() == '0') number.remove_prefix(1);
        numbers.push_back(number);
        if (dot == std::string_view::npos) return numbers;
        version.remove_prefix(dot + 1);
    }
}

// -1, 0 or 1 as a is less than, equal to or greater than b; both without leading zeros.
int compare_numbers(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

// A page's bytes are written as they came, but never as line breaks or terminal controls.
std::string printable(std::string line) {
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return line;
}

}  // namespace

void CheckView::log(const std::string& line) { std::fprintf(stderr, "xinghe: %s\n", line.c_str()); }

std::optional<text::Text> newest_version(const text::Text& page, bool failed, int status) {
    // A page that could not be had is not a new version: asking "发现新版本：，是否更新？" and
    // then downloading from an empty address would only end the program.
    if (failed || status >= 400) return std::nullopt;
    text::Text newest = text::extract_after_marker(page, texts::marker_version(), texts::marker_end());
    // A version is a short word; pages of text between the markers are no version, and asking
    // about one would stall the window that has to lay the question out.
    if (newest.empty() || newest.size() > max_version_bytes) return std::nullopt;
    return newest;
}

bool is_version(const text::Text& version) {
    return version.size() <= max_version_bytes && version_numbers(version).has_value();
}

bool is_newer_version(const text::Text& newest, const text::Text& current) {
    const auto ours = version_numbers(current);
    const auto theirs = version_numbers(newest);
    if (!ours || !theirs) return false;
    const std::size_t count = std::max(ours->size(), theirs->size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view a = i < theirs->size() ? (*theirs)[i] : "0";
        const std::string_view b = i < ours->size() ? (*ours)[i] : "0";
        if (const int order = compare_numbers(a, b); order != 0) return order > 0;
    }
    return false;
}

text::Text update_question(const text::Text& newest) {
    return texts::question_start() + newest + texts::question_end();
}

text::Text package_notice(const text::Text& newest) {
    return texts::question_start() + newest + texts::package_notice_end();
}

void check_for_update(CheckView& view, std::string_view public_key, UpdateMode mode) {
    const text::Text current = view.current_version();

    http::RequestOptions options;
    options.url = addresses::update_page;
    const text::Text page = http::web_request_text(options);

    const auto newest = newest_version(page, options.failed, options.status);
    // Never back: the running version is the floor, so an old page (or one replayed from an
    // old release) asks nothing. Equal is the everyday case and says nothing either.
    if (!newest || !is_newer_version(*newest, current)) return;

    // Whoever answers at the page's address may be anyone: only the release's signature over
    // the version, the address, the name and the digest makes the page an offer.
    const PageValues values = read_page_values(page);
    const SignatureCheck check = check_signature(values, public_key);
    if (check != SignatureCheck::verified) {
        view.log(
            printable("version page naming " + text::gbk_to_utf8(*newest) + " ignored: " + describe(check)));
        return;
    }
    // The packaged program's folder belongs to the package manager: whatever the page offers,
    // nothing is downloaded and nothing in that folder changes.
    if (mode == UpdateMode::tell_only) {
        view.tell(package_notice(*newest), texts::question_title());
        return;
    }
    if (!view.ask(update_question(*newest), texts::question_title())) return;

    view.hide_main_window();
    view.open_update_window(UpdateValues{values.address, values.name, values.digest});
}

}  // namespace update
