#pragma once
// The release's side of the signed version page: its Ed25519 key pair and the "5：" value it
// writes into a version page. xinghe-release runs it for a release; the demo site signs its own
// page with the demo's key pair, made when the program is built.

#include <memory>
#include <optional>
#include <string>

#include <openssl/evp.h>

#include "text/text.h"

namespace release {

inline constexpr const char* private_key_name = "xinghe-release.key";  // PEM (PKCS #8), mode 0600
inline constexpr const char* public_key_name = "xinghe-release.pub";   // base64 of the 32 raw bytes

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Writes a new key pair into `folder` (created when missing): the private key readable by its
// owner alone, the public key as one line. Never replaces a key already there. An error, or
// empty.
std::string make_key_pair(const std::string& folder);

// The private key of a PEM file; null when it is none (an error says why).
Key read_private_key(const std::string& path, std::string& error);

// The public half, as the program carries it: base64 of the 32 raw bytes.
std::string public_key_text(EVP_PKEY* key);

// `page` (GBK, as it will be served) with its "5：" value set to the signature of its values:
// an existing value is replaced, otherwise "<p>5：…</p>" follows the "4：" value. When
// `file_digest` is given it must be the page's "4："; the page must name all four values, the
// digest in lower-case hex. Nothing on an error, which says why.
std::optional<text::Text> sign_page(EVP_PKEY* key, const text::Text& page, const std::string* file_digest,
                                    std::string& error);

}  // namespace release
