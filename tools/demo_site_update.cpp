// The version page and the update's download. By default the page names the version the
// program shows, so a start asks no question. With XINGHE_DEMO_NEWER_VERSION set (to anything
// but empty) in the site's environment it names a newer one, signed with the demo's release
// key (demo-release-key/ beside the site's own executable, made when the program is built),
// and the download hands out xinghe-demo-new-version from beside the site, so the whole
// signed update can be watched (run.sh runs the program from a copy of its files, which the
// update then changes):
//
//     XINGHE_DEMO_NEWER_VERSION=1 ./run.sh

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <openssl/evp.h>

#include "config/addresses.h"
#include "text/charset.h"
#include "tools/demo_site.h"
#include "tools/release_signing.h"

namespace demo {

namespace {

bool newer_version_offered() {
    const char* setting = std::getenv("XINGHE_DEMO_NEWER_VERSION");
    return setting != nullptr && *setting != '\0';
}

std::string beside_site(const char* name) {
    std::error_code error;
    return (std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / name).string();
}

std::string new_program_bytes() {
    std::ifstream program(beside_site("xinghe-demo-new-version"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(program), std::istreambuf_iterator<char>());
}

std::string sha256_hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

// The page signed with the demo's key, or as it was when there is no key to sign with (the
// program then offers nothing, as it should for an unsigned page).
std::string signed_page(const std::string& page) {
    std::string error;
    const release::Key key =
        release::read_private_key(beside_site("demo-release-key") + "/" + release::private_key_name, error);
    if (!key) return page;
    const auto signed_gbk = release::sign_page(key.get(), text::utf8_to_gbk(page), nullptr, error);
    return signed_gbk ? text::gbk_to_utf8(*signed_gbk) : page;
}

// The version page's scheme and host ("https://update.example"); the download lies beside it.
std::string update_origin() {
    const std::string page = addresses::update_page;
    const std::size_t scheme = page.find("://");
    return page.substr(0, scheme == std::string::npos ? 0 : page.find('/', scheme + 3));
}

}  // namespace

void update_pages(const Request& request, Response& response) {
    const std::string version = newer_version_offered() ? XINGHE_DEMO_NEWER_VERSION : XINGHE_DEMO_VERSION;
    const std::string download = "/xinghe/xinghe-" + version;
    const std::string target = request_target(request);

    if (target == "/xinghe/version.html") {
        // The newer version publishes the SHA-256 of its program, which the update checks, and
        // the release's signature over the whole offer.
        std::string digest;
        if (newer_version_offered())
            if (const std::string program = new_program_bytes(); !program.empty())
                digest = "<p>4：" + sha256_hex(program) + "</p>";
        std::string body = "<h1>星河影舱 版本</h1><p>1：" + version + "</p><p>2：" + update_origin() +
                           download + "</p><p>3：xinghe-" + version + "</p>" + digest;
        if (!digest.empty()) body = signed_page(body);
        send_gbk_page(response, "版本", body);
        return;
    }
    if (target == download && newer_version_offered()) {
        if (std::string program = new_program_bytes(); !program.empty()) {
            response.content_type = "application/octet-stream";
            response.body = std::move(program);
            return;
        }
    }
    send_not_found(request, response);
}

}  // namespace demo
