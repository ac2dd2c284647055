// The version page and the update's download. By default the page names the version the
// program shows, so a start asks no question. With XINGHE_DEMO_NEWER_VERSION set (to anything
// but empty) in the site's environment it names a newer one, and the download hands out
// xinghe-demo-new-version from beside the site's own executable, so the whole update can be
// watched:
//
//     cp -r build /tmp/xinghe-demo      # the update replaces the program in its folder
//     XINGHE_DEMO_NEWER_VERSION=1 XINGHE_RUN_BUILD=/tmp/xinghe-demo ./run.sh

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <openssl/evp.h>

#include "config/addresses.h"
#include "tools/demo_site.h"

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
        // The newer version publishes the SHA-256 of its program, which the update checks.
        std::string digest;
        if (newer_version_offered())
            if (const std::string program = new_program_bytes(); !program.empty())
                digest = "<p>4：" + sha256_hex(program) + "</p>";
        send_gbk_page(response, "版本",
                      "<h1>星河影舱 版本</h1><p>1：" + version + "</p><p>2：" + update_origin() + download +
                          "</p><p>3：xinghe-" + version + "</p>" + digest);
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
