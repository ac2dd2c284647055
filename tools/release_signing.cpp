/*
 * Makes and reads the release's Ed25519 keys and writes the signature into a version page.
 * make_key_pair writes a fresh pair as two new files, read_private_key loads the PEM private half,
 * and public_key_text gives the base64 form that check_signature takes. sign_page reads the page's
 * values, checks them, and signs the message update::signed_message builds from them. It then
 * places the base64 signature as the "5：" value, reads the result back and verifies it with the
 * program's own reading and checking code, so a page is returned only when it would pass that
 * check.
 */
#include "tools/release_signing.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/pem.h>

#include "core/files.h"
#include "text/charset.h"
#include "update/signature.h"
#include "update/texts.h"

namespace release {

namespace {

namespace texts = update::texts;

// Creates `path` with `mode`, never over an existing file, and writes `contents`.
bool write_new_file(const std::string& path, const std::string& contents, mode_t mode) {
    // O_EXCL turns an existing file into a failure rather than a target, even one made after the
    // caller's exists check; O_NOFOLLOW refuses a symbolic link as the last path component.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return false;
    // fchmod sets the exact mode, because the mode given to open is reduced by the umask; a short
    // write or a failed chmod both count as failure.
    const bool written = core::write_all(fd, contents.data(), contents.size()) && ::fchmod(fd, mode) == 0;
    // close can report an error of its own, so success needs both a good close and a good write.
    return ::close(fd) == 0 && written;
}

std::optional<std::string> sign_message(EVP_PKEY* key, const std::string& message) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // An Ed25519 signature is 64 bytes; size comes back as the length actually written.
    unsigned char signature[64];
    std::size_t size = sizeof signature;
    // Ed25519 hashes the message itself: no digest is named.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key) != 1 ||
        EVP_DigestSign(context.get(), signature, &size,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
        return std::nullopt;
    return update::encode_base64(std::string_view(reinterpret_cast<const char*>(signature), size));
}

// The 1-based position right after the "</p>" that ends the value of `marker`, or -1.
int end_of_value(const text::Text& page, const text::Text& marker) {
    const int at = text::find_text(page, marker);
    if (at == -1) return -1;
    // The search for "</p>" starts just past the marker, so a "</p>" before it cannot match. Say
    // the marker is at 20 with length 3 and "</p>" is found at 30: the result is 34.
    const int end = text::find_text(page, texts::marker_end(), at + text::text_length(marker));
    return end == -1 ? -1 : end + text::text_length(texts::marker_end());
}

}  // namespace

std::string make_key_pair(const std::string& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string private_path = folder + "/" + private_key_name;
    const std::string public_path = folder + "/" + public_key_name;
    // Either half already present refuses the whole pair, so no existing file is overwritten or
    // paired with a new key.
    if (std::filesystem::exists(private_path, error) || std::filesystem::exists(public_path, error))
        return "a key pair is already there: " + folder;

    const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    EVP_PKEY* made = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1)
        return "no Ed25519 key could be made";
    const Key key(made, &EVP_PKEY_free);

    const std::unique_ptr<BIO, decltype(&BIO_free)> pem(BIO_new(BIO_s_mem()), &BIO_free);
    // With no cipher and no password the private key is written unencrypted, which is why its file
    // gets mode 0600.
    if (!pem || PEM_write_bio_PrivateKey(pem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return "the private key could not be written out";
    char* bytes = nullptr;
    const long size = BIO_get_mem_data(pem.get(), &bytes);
    // The private key is written first; the public line follows only when that succeeded.
    if (!write_new_file(private_path, std::string(bytes, static_cast<std::size_t>(size)), 0600))
        return "cannot write " + private_path;
    if (!write_new_file(public_path, public_key_text(key.get()) + "\n", 0644))
        return "cannot write " + public_path;
    // Empty means success; every other return is a message for the user.
    return {};
}

Key read_private_key(const std::string& path, std::string& error) {
    // none has the same deleter type as a key, so each failing path returns a null Key.
    Key none(nullptr, &EVP_PKEY_free);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        error = "cannot read " + path;
        return none;
    }
    Key key(PEM_read_PrivateKey(file, nullptr, nullptr, nullptr), &EVP_PKEY_free);
    std::fclose(file);
    // A PEM holding another key type is refused too, since the signing below relies on Ed25519.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
        error = path + " holds no Ed25519 private key";
        return none;
    }
    return key;
}

std::string public_key_text(EVP_PKEY* key) {
    unsigned char raw[32];
    std::size_t size = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key, raw, &size) != 1) return {};
    return update::encode_base64(std::string_view(reinterpret_cast<const char*>(raw), size));
}

std::optional<text::Text> sign_page(EVP_PKEY* key, const text::Text& page, const std::string* file_digest,
                                    std::string& error) {
    update::PageValues values = update::read_page_values(page);
    if (values.version.empty() || values.address.empty() || values.name.empty()) {
        error = "the page does not name a version, an address and a name (\"1：\", \"2：\", \"3：\")";
        return std::nullopt;
    }
    if (!update::is_lower_hex_sha256(values.digest)) {
        error = "the page's \"4：\" is not a SHA-256 in lower-case hex";
        return std::nullopt;
    }
    // Without a file digest the page's own "4：" is signed as written; with one, both must be the
    // same lower-case hex string.
    if (file_digest != nullptr && *file_digest != values.digest) {
        error = "the page's \"4：\" is not the digest of the file (" + *file_digest + ")";
        return std::nullopt;
    }
    const auto message = update::signed_message(values);
    if (!message) {
        error = "a value of the page has no exact UTF-8 form";
        return std::nullopt;
    }
    const auto signature = sign_message(key, *message);
    if (!signature) {
        error = "the key would not sign";
        return std::nullopt;
    }

    text::Text signed_page;
    // An existing "5：" value, whatever it holds, is replaced from just after the marker up to its
    // "</p>", so signing a page again swaps the old signature.
    if (const int at = text::find_text(page, texts::marker_signature()); at != -1) {
        const int start = at + text::text_length(texts::marker_signature());
        const int end = text::find_text(page, texts::marker_end(), start);
        if (end == -1) {
            error = "the page's \"5：\" has no \"</p>\" after it";
            return std::nullopt;
        }
        // start is 1-based, so text_left keeps start - 1 characters, everything through the
        // marker, and substr(end - 1) resumes at the "</p>" itself.
        signed_page =
            text::text_left(page, start - 1) + *signature + page.substr(static_cast<std::size_t>(end - 1));
    } else {
        // Otherwise a new "<p>5：…</p>" paragraph is inserted right after the "</p>" that closes
        // the "4：" value.
        const int after = end_of_value(page, texts::marker_digest());
        signed_page = text::text_left(page, after - 1) + "<p>" + texts::marker_signature() + *signature +
                      texts::marker_end() + page.substr(static_cast<std::size_t>(after - 1));
    }

    // What the program will read from the page must be what was signed, and verify.
    const update::PageValues written = update::read_page_values(signed_page);
    // The page is read back as the program will read it, since a repeated or oddly placed marker
    // could make it yield other values; the signature is also checked against this key's public
    // half.
    if (written.version != values.version || written.address != values.address ||
        written.name != values.name || written.digest != values.digest ||
        update::check_signature(written, public_key_text(key)) != update::SignatureCheck::verified) {
        error = "the signed page does not read back as signed";
        return std::nullopt;
    }
    return signed_page;
}

}  // namespace release
