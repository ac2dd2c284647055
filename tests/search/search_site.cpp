/*
 * Serves the search tests' pages from one HttpServer. Its single handler answers every target from
 * a map of replies filled by serve, serve_page and answer_status, and answers any other target
 * with 404 and "not here". hold_until gates a target: the handler waits on the gate's shared
 * future, at most ten seconds, before looking up the reply, so tests choose the order in which
 * engines answer. The test thread and the server's connection threads share the reply and gate
 * maps under one mutex. The constructor also sends the BTSP origin's connections to this server.
 */
#include "tests/search/search_site.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "config/addresses.h"
#include "core/codepage.h"
#include "text/charset.h"

namespace search_test {

// Each "{ORIGIN}" is replaced by the BTSP origin, and the search resumes where the replacement
// began.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(XINGHE_TEST_DATA_DIR) + "/search/" + name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    std::string page = content.str();
    const std::string placeholder = "{ORIGIN}";
    for (std::size_t at = page.find(placeholder); at != std::string::npos; at = page.find(placeholder, at))
        page.replace(at, placeholder.size(), addresses::btsp_origin);
    return page;
}

// btsp_ maps the BTSP origin's host and port to this server's port.
SearchSite::SearchSite() : btsp_(test_support::host_port_of(addresses::btsp_origin), server.port()) {
    server.on("*", [this](const test_support::ReceivedRequest& request) {
        // The gate is copied out under the lock and waited on without it, so a held target blocks
        // neither other targets nor the test's serve calls.
        std::shared_future<void> gate;
        {
            std::lock_guard lock(mutex_);
            const auto held = gates_.find(request.target);
            if (held != gates_.end()) gate = held->second;
        }
        // A gate that never becomes ready delays the answer by ten seconds instead of hanging the
        // handler.
        if (gate.valid()) gate.wait_for(std::chrono::seconds(10));
        std::lock_guard lock(mutex_);
        const auto found = replies_.find(request.target);
        if (found != replies_.end()) return found->second;
        test_support::Reply missing;
        missing.status = 404;
        missing.body = "not here";
        return missing;
    });
}

void SearchSite::serve(const std::string& target, const std::string& fixture_name) {
    serve_page(target, fixture(fixture_name));
}

void SearchSite::serve_page(const std::string& target, const std::string& page) {
    test_support::Reply reply;
    reply.header("Content-Type", "text/html");
    // A page containing "utf-8" anywhere is sent unchanged; any other is converted from UTF-8 to
    // GBK.
    reply.body = page.find("utf-8") != std::string::npos
                     ? page
                     : core::convert_code_page(page, core::cp_utf8, core::cp_gbk);
    std::lock_guard lock(mutex_);
    replies_[target] = reply;
}

void SearchSite::answer_status(const std::string& target, int status) {
    test_support::Reply reply;
    reply.status = status;
    reply.body = "<html>error</html>";
    std::lock_guard lock(mutex_);
    replies_[target] = reply;
}

void SearchSite::hold_until(const std::string& target, std::shared_future<void> gate) {
    std::lock_guard lock(mutex_);
    gates_[target] = std::move(gate);
}

config::Endpoints SearchSite::endpoints() const {
    return {server.url("/btdigg/search?q="), server.url("/ed2k/search/"), server.url("/code/search/"),
            server.url("/play?url=")};
}

text::Bytes SearchSite::stored_config() const {
    const config::Endpoints bases = endpoints();
    const text::Text plain = text::utf8_to_gbk("磁力=") + bases.magnet_base + "\r\n" +
                             text::utf8_to_gbk("电驴=") + bases.ed2k_base + "\r\n" +
                             text::utf8_to_gbk("番号=") + bases.code_base + "\r\n" +
                             text::utf8_to_gbk("云点播=") + bases.cloud_play_base;
    return config::encrypt_config(plain);
}

std::vector<std::string> SearchSite::targets() const {
    std::vector<std::string> seen;
    for (const auto& request : server.requests()) seen.push_back(request.target);
    return seen;
}

}  // namespace search_test
