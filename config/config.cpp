/*
 * Stores the four endpoint addresses as one GBK text, RC4-encrypted under a fixed key, and reads
 * them back. Reading goes through read_config_file and then read_endpoints, which decrypts the
 * bytes and cuts the values out between GBK key markers. encrypt_config produces the stored form
 * for writing, and because RC4 is its own inverse, the same rc4 call serves both directions.
 */
#include "config/config.h"

#include <array>
#include <utility>

#include "core/files.h"
#include "text/extract.h"
#include "text/gbk_literal.h"

namespace config {
namespace {

GBK_CONSTANT(key_text, "KD书签")
GBK_CONSTANT(magnet_key, "磁力=")
GBK_CONSTANT(ed2k_key, "电驴=")
GBK_CONSTANT(ed2k_name, "电驴")
GBK_CONSTANT(code_key, "番号=")
GBK_CONSTANT(code_name, "番号")
GBK_CONSTANT(cloud_key, "云点播=")
GBK_CONSTANT(cloud_name, "云点播")

text::Text without_crlf(const text::Text& value) {
    return text::replace_subtext(value, "\r\n", {}, 1, std::nullopt, true);
}

}  // namespace

text::Bytes rc4(const text::Bytes& data, const text::Bytes& key) {
    // This also keeps the key schedule from taking a modulo by zero.
    if (key.empty()) return data;
    std::array<unsigned char, 256> s{};
    for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
    unsigned char j = 0;
    // j wraps modulo 256 through the unsigned char cast, and a key shorter than 256 bytes is
    // repeated.
    for (int i = 0; i < 256; ++i) {
        j = static_cast<unsigned char>(j + s[i] + key[static_cast<std::size_t>(i) % key.size()]);
        std::swap(s[i], s[j]);
    }
    text::Bytes out(data.size());
    unsigned char a = 0;
    unsigned char b = 0;
    for (std::size_t n = 0; n < data.size(); ++n) {
        a = static_cast<unsigned char>(a + 1);
        b = static_cast<unsigned char>(b + s[a]);
        std::swap(s[a], s[b]);
        out[n] = data[n] ^ s[static_cast<unsigned char>(s[a] + s[b])];
    }
    return out;
}

const text::Bytes& config_key() {
    // The key is allocated once and never freed, so it stays valid even during static destruction.
    static const text::Bytes* key = new text::Bytes(text::to_bytes(key_text()));
    return *key;
}

text::Text decrypt_config(const text::Bytes& raw_file) { return text::to_text(rc4(raw_file, config_key())); }

Endpoints parse_endpoints(const text::Text& plain) {
    Endpoints e;
    e.magnet_base = without_crlf(text::extract_between(plain, magnet_key(), ed2k_name()));
    e.ed2k_base = without_crlf(text::extract_between(plain, ed2k_key(), code_name()));
    e.code_base = without_crlf(text::extract_between(plain, code_key(), cloud_name()));
    e.cloud_play_base = without_crlf(text::text_after_last(plain, cloud_key()));
    return e;
}

text::Bytes read_config_file(const std::string& path) {
    text::Bytes raw;
    // When the file is missing, unreadable or too large, raw is emptied, and decrypting it later
    // gives empty fields.
    if (!core::read_file_up_to(path, max_config_bytes, raw)) raw.clear();
    return raw;
}

Endpoints read_endpoints(const text::Bytes& raw_file) { return parse_endpoints(decrypt_config(raw_file)); }

text::Bytes encrypt_config(const text::Text& plain_gbk) {
    return rc4(text::to_bytes(plain_gbk), config_key());
}

}  // namespace config
