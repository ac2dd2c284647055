// xinghe-demo-site [--port N] [--tls-port N] [--ca-file PATH]
// xinghe-demo-site --hosts      lists the host names it answers for
//
// Serves the program's outside world on 127.0.0.1: plain HTTP on --port, and HTTPS (the
// forum, the version page and the HD player) on --tls-port with a certificate for the demo
// hosts from a certificate authority made up at start. --ca-file writes that authority's
// certificate to PATH, for the program to trust through XINGHE_CA_FILE; the file is removed
// when the site is ended (SIGTERM or SIGINT). Port 0, the default, takes a free port. Once both
// listen (and the file is written), it prints
//     http 127.0.0.1:PORT
//     https 127.0.0.1:PORT
// and serves until it is ended. It answers any request by its Host header; a request in a
// proxy's absolute form (GET http://host/path) is answered the same way.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/addresses.h"
#include "tools/demo_site.h"
#include "tools/tls_identity.h"

namespace demo {

namespace {

std::string host_of(std::string_view origin) {
    if (const size_t scheme = origin.find("://"); scheme != std::string_view::npos)
        origin.remove_prefix(scheme + 3);
    return std::string(origin.substr(0, origin.find_first_of("/:")));
}

void dispatch(const Request& request, Response& response) {
    std::string host = request.header("host");
    // A proxy's absolute form names the host in the target itself.
    if (host.empty() || (!request.target.empty() && request.target[0] != '/')) host = host_of(request.target);
    host = host.substr(0, host.find(':'));
    for (const Host& entry : site_hosts()) {
        if (entry.name == host) {
            entry.pages(request, response);
            return;
        }
    }
    send_not_found(request, response);
}

// The authority file written for --ca-file, removed again when the site is ended.
const char* authority_file = nullptr;

void remove_authority_and_end(int signal_number) {
    if (authority_file != nullptr) unlink(authority_file);
    _exit(128 + signal_number);
}

const char* argument(int argc, char** argv, const char* flag) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0) return argv[i + 1];
    }
    return nullptr;
}

int port_argument(int argc, char** argv, const char* flag) {
    const char* value = argument(argc, argv, flag);
    return value != nullptr ? std::atoi(value) : 0;
}

}  // namespace

std::vector<Host> site_hosts() {
    return {
        {host_of(addresses::cloud_player_origin), cloud_player_pages},
        {host_of(addresses::hd_player_origin), hd_player_pages},
        {host_of(addresses::live_tv_origin), live_tv_pages},
        {host_of(addresses::update_page), update_pages},
        {addresses::forum_host, forum_pages},
        {host_of(addresses::btsp_origin), engine_pages},
        {"btdigg.example", engine_pages},
        {"ed2k.example", engine_pages},
        {"code.example", engine_pages},
    };
}

}  // namespace demo

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf("usage: xinghe-demo-site [--port N] [--tls-port N] [--ca-file PATH] | --hosts\n");
            return 0;
        }
        if (std::strcmp(argv[i], "--hosts") == 0) {  // the names run.sh maps to the site
            for (const demo::Host& host : demo::site_hosts()) std::printf("%s\n", host.name.c_str());
            return 0;
        }
    }
    std::signal(SIGPIPE, SIG_IGN);
    demo::Server plain(demo::dispatch);
    const int plain_port = plain.bind(demo::port_argument(argc, argv, "--port"));

    std::vector<std::string> names;
    for (const demo::Host& host : demo::site_hosts()) names.push_back(host.name);
    const demo::TlsIdentity identity = demo::make_tls_identity(names);
    demo::Server secure(demo::dispatch, identity.server.get());
    const int secure_port =
        identity.server != nullptr ? secure.bind(demo::port_argument(argc, argv, "--tls-port")) : -1;

    if (plain_port <= 0 || secure_port <= 0) {
        std::fprintf(stderr, "xinghe-demo-site: cannot listen on 127.0.0.1\n");
        return 2;
    }
    if (const char* path = demo::argument(argc, argv, "--ca-file")) {
        if (!demo::write_authority(identity, path)) {
            std::fprintf(stderr, "xinghe-demo-site: cannot write %s\n", path);
            return 2;
        }
        demo::authority_file = path;
        std::signal(SIGTERM, demo::remove_authority_and_end);
        std::signal(SIGINT, demo::remove_authority_and_end);
    }
    std::printf("http 127.0.0.1:%d\nhttps 127.0.0.1:%d\n", plain_port, secure_port);
    std::fflush(stdout);

    std::thread([&secure] { secure.serve(); }).detach();
    plain.serve();
}
