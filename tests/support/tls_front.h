#pragma once
// TlsFront: HTTPS in front of one of the loopback servers of http_server.h, for the program's
// https addresses (the forum, the version page). It accepts TLS on a port of its own with a
// certificate for the given host names from a certificate authority made up for it, and passes
// each connection's bytes on to 127.0.0.1:backend_port and back, so the server behind it
// records and answers exactly as it does over plain HTTP. For its lifetime XINGHE_CA_FILE names
// that authority (any earlier value is put back afterwards), so the client verifies the server
// as it would a real site.
//
//     test_support::HttpServer server;
//     test_support::TlsFront tls(server.port(), {addresses::forum_host});
//     test_support::ConnectTo reach(test_support::host_port_of(addresses::forum_base), tls.port());

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

class TlsFront {
  public:
    TlsFront(int backend_port, const std::vector<std::string>& host_names);
    ~TlsFront();
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;

    int port() const { return port_; }
    // The authority's certificate (PEM), as XINGHE_CA_FILE names it.
    const std::string& authority_file() const { return authority_file_; }

  private:
    struct State;
    std::shared_ptr<State> state_;
    int port_ = 0;
    std::string authority_file_;
    std::optional<std::string> previous_;
};

}  // namespace test_support
