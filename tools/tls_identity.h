#pragma once
// A certificate authority made up for one run, and a server certificate it signs for the
// demo's host names. The demo site and the tests' HTTPS servers present that certificate and
// hand the program the authority's certificate through XINGHE_CA_FILE, so libcurl verifies them
// exactly as it would a real site. Nothing else trusts the authority, and its key never
// leaves the process that made it.

#include <memory>
#include <string>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;

namespace demo {

struct TlsIdentity {
    // A server context holding the certificate and its key; null when making them failed.
    std::shared_ptr<SSL_CTX> server;
    // The authority's certificate (PEM), the one file a client needs to trust the server.
    std::string authority_pem;
};

// An identity whose certificate names every one of `host_names` (DNS names or IPv4 addresses).
TlsIdentity make_tls_identity(const std::vector<std::string>& host_names);

// Writes the authority's certificate to `path`; false when it could not be written whole.
bool write_authority(const TlsIdentity& identity, const std::string& path);

}  // namespace demo
