// The version page's values come from whoever answers at the page's address. Holds what the
// update reads from them to its rules, on any input:
//   - base64: a text that decodes is the one encoding of its bytes, and any bytes come back
//     from their encoding;
//   - versions: "newer" is a strict order (never both ways, never of a version over itself);
//   - the signature check ends on any page, and a page it verifies names a digest in the
//     signed form.
//
// Input layout: one option byte (bit 0 reads the rest as a base64 text, bit 1 as two versions
// split at the first NUL, otherwise as a page in GBK), then the text.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "update/signature.h"
#include "update/version_check.h"

namespace {

// Any 32 bytes make an Ed25519 public key; nothing made up here verifies, which is the point.
const std::string some_key = update::encode_base64(std::string(32, '\x42'));

void check_base64(std::string_view text) {
    if (const auto bytes = update::decode_base64(text))
        if (update::encode_base64(*bytes) != text) std::abort();
    const auto back = update::decode_base64(update::encode_base64(text));
    if (!back || *back != text) std::abort();
}

void check_versions(std::string_view input) {
    const std::size_t split = input.find('\0');
    const text::Text a(input.substr(0, split));
    const text::Text b(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
    if (update::is_newer_version(a, b) && update::is_newer_version(b, a)) std::abort();
    if (update::is_newer_version(a, a) || update::is_newer_version(b, b)) std::abort();
}

void check_page(std::string_view page) {
    const update::PageValues values = update::read_page_values(text::Text(page));
    const update::SignatureCheck check = update::check_signature(values, some_key);
    if (check == update::SignatureCheck::verified && !update::is_lower_hex_sha256(values.digest))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        check_base64(input);
    } else if (data[0] & 2) {
        check_versions(input);
    } else {
        check_page(input);
    }
    return 0;
}
