#pragma once
// Version pages as a release signs them, for the update tests: a key pair made by the test
// itself (never a release's), or the demo's key pair made with this build, and pages signed
// with either.

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <openssl/evp.h>

#include "text/charset.h"
#include "tools/release_signing.h"

namespace update_test {

// The lower-case hex SHA-256 of `bytes`.
inline std::string sha256_hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

// The four values of a version page, unsigned, in UTF-8.
inline std::string version_page(const std::string& version, const std::string& address,
                                const std::string& name, const std::string& digest) {
    return "<p>1：" + version + "</p><p>2：" + address + "</p><p>3：" + name + "</p><p>4：" + digest + "</p>";
}

class SigningKey {
  public:
    // A new key pair, made for this test.
    SigningKey() : key_(nullptr, &EVP_PKEY_free) {
        static std::atomic<int> count{0};
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() /
            ("xinghe test key " + std::to_string(::getpid()) + " " + std::to_string(count++));
        std::filesystem::remove_all(folder);
        if (!release::make_key_pair(folder.string()).empty()) throw std::runtime_error("no key pair");
        load((folder / release::private_key_name).string());
        std::filesystem::remove_all(folder);
    }
    // The key pair in `private_key` (the demo's).
    explicit SigningKey(const std::string& private_key) : key_(nullptr, &EVP_PKEY_free) { load(private_key); }

    std::string public_key() const { return release::public_key_text(key_.get()); }

    // `page_utf8` with its signature, in UTF-8 again (the tests' servers convert pages to GBK).
    std::string sign(const std::string& page_utf8) const {
        std::string error;
        const auto page = release::sign_page(key_.get(), text::utf8_to_gbk(page_utf8), nullptr, error);
        if (!page) throw std::runtime_error("cannot sign: " + error);
        return text::gbk_to_utf8(*page);
    }

  private:
    void load(const std::string& path) {
        std::string error;
        key_ = release::read_private_key(path, error);
        if (!key_) throw std::runtime_error(error);
    }

    release::Key key_;
};

}  // namespace update_test
