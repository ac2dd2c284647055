// xinghe-release: the release's key pair and the signature on its version page.
//
//   xinghe-release keygen DIR
//       writes DIR/xinghe-release.key (the private key, mode 0600; keep it off every server)
//       and DIR/xinghe-release.pub (the public key, base64, one line: configure the release
//       build with -DXINGHE_UPDATE_PUBLIC_KEY=<that line>). Never replaces a key pair.
//   xinghe-release sign KEY PAGE [FILE]
//       signs the version page PAGE (GBK, as served) in place: its "5：" value becomes the
//       signature of its "1：" to "4：" values. Given FILE, the program the page offers, the
//       page's "4：" must be that file's SHA-256.
//
// Exit status: 0 done, 1 refused (the reason on standard error), 2 wrong use.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/files.h"
#include "tools/release_signing.h"
#include "update/install.h"
#include "update/signature.h"
#include "update/version_check.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: xinghe-release keygen DIR\n"
                 "       xinghe-release sign KEY PAGE [FILE]\n");
    return 2;
}

int refuse(const std::string& reason) {
    std::fprintf(stderr, "xinghe-release: %s\n", reason.c_str());
    return 1;
}

int sign(const std::string& key_path, const std::string& page_path, const char* file_path) {
    std::string error;
    const release::Key key = release::read_private_key(key_path, error);
    if (!key) return refuse(error);
    std::vector<unsigned char> bytes;
    if (!core::read_whole_file(page_path, bytes)) return refuse("cannot read " + page_path);
    const text::Text page(bytes.begin(), bytes.end());
    // A version the program cannot compare would be signed and then never offered.
    if (!update::is_version(update::read_page_values(page).version))
        return refuse("the page's \"1：\" is no version the program can compare (v3.3.10 and the like)");

    std::string file_digest;
    if (file_path != nullptr) {
        file_digest = update::file_sha256(std::string(file_path));
        if (file_digest.empty()) return refuse(std::string("cannot read ") + file_path);
    }
    const auto signed_page = release::sign_page(key.get(), page, file_path ? &file_digest : nullptr, error);
    if (!signed_page) return refuse(error);
    if (!core::write_whole_file(page_path,
                                std::vector<unsigned char>(signed_page->begin(), signed_page->end())))
        return refuse("cannot write " + page_path);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "keygen") == 0) {
        const std::string error = release::make_key_pair(argv[2]);
        return error.empty() ? 0 : refuse(error);
    }
    if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "sign") == 0)
        return sign(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    return usage();
}
