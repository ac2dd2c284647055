#pragma once
// The signed version page. A release signs what its version page says with its Ed25519 key;
// the program carries the public key and believes a page only when the signature verifies.
//
// The page's values follow their markers and end at the next "</p>":
//   "1：" version   "2：" download address   "3：" name   "4：" SHA-256 of the file
//   "5：" base64 of the Ed25519 signature (64 bytes) of this message, in UTF-8:
//
//     xinghe-update-1\n
//     VERSION\n
//     ADDRESS\n
//     NAME\n
//     DIGEST\n
//
// every value byte for byte as the page holds it, converted from GBK to UTF-8, and the digest
// in lower-case hex. Nothing is trimmed or normalised: whatever differs from what was signed
// does not verify.

#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

namespace update {

// The five values of a version page, as the page holds them (GBK); a missing one is empty.
struct PageValues {
    text::Text version;
    text::Text address;
    text::Text name;
    text::Text digest;
    text::Text signature;
};

PageValues read_page_values(const text::Text& page);

// True for 64 lower-case hex digits, the form a signed page names its file's SHA-256 in.
bool is_lower_hex_sha256(std::string_view digest);

// The message a signature covers, or nothing when a value does not survive the way from GBK to
// UTF-8 and back unchanged or holds a control character (two different pages must never make
// the same message: a line feed inside a value would let a server move it to the next value),
// or the digest is not in its signed form.
std::optional<std::string> signed_message(const PageValues& values);

// Standard base64 with padding, no line breaks.
std::string encode_base64(std::string_view bytes);
// Strict: only the standard alphabet, whole groups of four, padding only at the end. Nothing
// for anything else.
std::optional<std::string> decode_base64(std::string_view text);

// Why a page was not believed; `verified` when it was.
enum class SignatureCheck {
    verified,
    no_signature,  // the page has no "5：" value
    bad_message,   // a value cannot be part of a signed message (see signed_message)
    bad_key,       // the carried key is no Ed25519 public key: nothing can verify
    not_verified,  // the signature is not the key's over these values
};

// Checks the page's signature against `public_key` (base64 of the 32-byte raw Ed25519 key),
// through OpenSSL.
SignatureCheck check_signature(const PageValues& values, std::string_view public_key);

// A few words for the log.
const char* describe(SignatureCheck check);

}  // namespace update
