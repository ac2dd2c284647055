/*
 * Reads the version page's values and checks an Ed25519 signature over them with OpenSSL.
 * read_page_values pulls five marked values from the GBK page. signed_message rebuilds the signed
 * bytes: a fixed first line, then the version, address, name and digest, each in UTF-8 and ended
 * by a newline. check_signature strictly decodes the base64 public key passed to it and the page's
 * base64 signature, verifies them and reports one SignatureCheck, which describe turns into text.
 */
#include "update/signature.h"

#include <cstdint>
#include <memory>

#include <openssl/evp.h>

#include "text/charset.h"
#include "text/extract.h"
#include "update/texts.h"

namespace update {

namespace {

// Raw Ed25519 public keys are 32 bytes and signatures 64, checked after base64 decoding.
constexpr std::size_t ed25519_key_bytes = 32;
constexpr std::size_t ed25519_signature_bytes = 64;

// The value converted to UTF-8, when converting it back gives the very same bytes.
std::optional<std::string> to_utf8_exactly(const text::Text& gbk) {
    // A value whose conversion to UTF-8 and back changes any byte is refused, so the signed UTF-8
    // stands for exactly the page's bytes.
    std::string utf8 = text::gbk_to_utf8(gbk);
    if (text::utf8_to_gbk(utf8) != gbk) return std::nullopt;
    return utf8;
}

// The standard base64 alphabet; '=', '-', '_' and every other character give -1.
int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

PageValues read_page_values(const text::Text& page) {
    const auto value = [&page](const text::Text& marker) {
        return text::extract_after_marker(page, marker, texts::marker_end());
    };
    return PageValues{value(texts::marker_version()), value(texts::marker_address()),
                      value(texts::marker_name()), value(texts::marker_digest()),
                      value(texts::marker_signature())};
}

// Upper-case hex is refused here, unlike in digest_matches, so each digest has exactly one signed
// form.
bool is_lower_hex_sha256(std::string_view digest) {
    if (digest.size() != 64) return false;
    for (const char c : digest)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::optional<std::string> signed_message(const PageValues& values) {
    // The signature field itself is never part of the message.
    if (!is_lower_hex_sha256(values.digest)) return std::nullopt;
    std::string message = "xinghe-update-1\n";
    for (const text::Text* value : {&values.version, &values.address, &values.name, &values.digest}) {
        // A newline or other control byte inside a value would shift the line boundaries, letting
        // different values produce the same message. Bytes of 0x80 and above pass, since they are
        // compared as unsigned.
        for (const char c : *value)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
        const auto utf8 = to_utf8_exactly(*value);
        if (!utf8) return std::nullopt;
        message += *utf8;
        message += '\n';
    }
    return message;
}

std::string encode_base64(std::string_view bytes) {
    // Room for 4 characters per started group of 3 bytes, plus the NUL that EVP_EncodeBlock
    // writes. 32 bytes take 44 characters in a 45-byte buffer, and the resize drops the NUL.
    std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int size =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    encoded.resize(static_cast<std::size_t>(size));
    return encoded;
}

std::optional<std::string> decode_base64(std::string_view text) {
    // Empty text passes every check and decodes to an empty string.
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    std::string bytes;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        int value = 0;
        // Padded positions count as zero bits. An '=' anywhere else maps to -1 and fails.
        if (i < text.size() - padding) {
            value = base64_value(text[i]);
            if (value < 0) return std::nullopt;
        }
        group = (group << 6) | static_cast<std::uint32_t>(value);
        if (i % 4 == 3) {
            bytes += static_cast<char>(group >> 16);
            bytes += static_cast<char>((group >> 8) & 0xff);
            bytes += static_cast<char>(group & 0xff);
            group = 0;
        }
    }
    // The bits a padded group does not use are zero in the one encoding of those bytes.
    if (padding > 0) {
        // The last real character carries 2 unused bits under one '=' and 4 under two. "QQ=="
        // decodes to "A", while "QR==", whose unused bits are not zero, is refused.
        const int last = base64_value(text[text.size() - 1 - padding]);
        if ((padding == 1 && (last & 0x03) != 0) || (padding == 2 && (last & 0x0f) != 0)) return std::nullopt;
    }
    // Drops the zero bytes that the padding positions produced.
    bytes.resize(bytes.size() - padding);
    return bytes;
}

SignatureCheck check_signature(const PageValues& values, std::string_view public_key) {
    // The checks run in order: an empty signature, then the message, then the key, then the
    // signature itself.
    if (values.signature.empty()) return SignatureCheck::no_signature;
    const auto message = signed_message(values);
    if (!message) return SignatureCheck::bad_message;

    const auto key = decode_base64(public_key);
    if (!key || key->size() != ed25519_key_bytes) return SignatureCheck::bad_key;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(key->data()), key->size()),
        &EVP_PKEY_free);
    if (!pkey) return SignatureCheck::bad_key;

    const auto signature = decode_base64(values.signature);
    // A malformed signature counts as one that does not verify, not as a key problem.
    if (!signature || signature->size() != ed25519_signature_bytes) return SignatureCheck::not_verified;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 hashes the message itself: no digest is named.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return SignatureCheck::not_verified;
    const int verified = EVP_DigestVerify(
        context.get(), reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
        reinterpret_cast<const unsigned char*>(message->data()), message->size());
    // EVP_DigestVerify gives 1 only on a match. Both 0 and an error code count as not verified.
    return verified == 1 ? SignatureCheck::verified : SignatureCheck::not_verified;
}

const char* describe(SignatureCheck check) {
    switch (check) {
        case SignatureCheck::verified:
            return "signature verified";
        case SignatureCheck::no_signature:
            return "no signature";
        case SignatureCheck::bad_message:
            return "values that cannot be signed";
        case SignatureCheck::bad_key:
            return "no usable public key built in";
        case SignatureCheck::not_verified:
            return "signature does not verify";
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

}  // namespace update
