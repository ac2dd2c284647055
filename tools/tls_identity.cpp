/*
 * Builds a short-lived TLS setup for the demo site: a self-signed authority certificate with its
 * own P-256 key, and a server certificate for the given host names signed by it. make_certificate
 * produces both, while add_extension fills in their X.509v3 extensions and subject_names turns the
 * host list into the subjectAltName value. make_tls_identity loads the server certificate and key
 * into an SSL_CTX and keeps the authority as PEM. write_authority saves that PEM so a client can
 * be told to trust the server.
 */
#include "tools/tls_identity.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cstdint>
#include <fstream>

namespace demo {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

// The issuer in the context is where extensions such as the authority key identifier take their
// values; false when the value does not parse or the extension cannot be added.
bool add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (extension == nullptr) return false;
    const bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A version 3 certificate for `key`, named `common_name`, valid from an hour ago for 30 days
// and signed by `issuer_key` (the issuer is the certificate itself when `issuer` is null).
// `extensions` are added in order, after the subject key identifier.
CertPtr make_certificate(EVP_PKEY* key, const std::string& common_name, X509* issuer, EVP_PKEY* issuer_key,
                         const std::vector<std::pair<int, std::string>>& extensions) {
    CertPtr made(X509_new(), X509_free);
    X509* cert = made.get();
    if (cert == nullptr) return CertPtr(nullptr, X509_free);
    // A random serial: browsers remember certificates by issuer and serial across runs.
    unsigned char random[8];
    RAND_bytes(random, sizeof random);
    std::uint64_t serial = 0;
    for (unsigned char byte : random) serial = (serial << 8) | byte;
    // Eight random bytes make a 64-bit number. Shifting right by one keeps it below 2^63, so it
    // fits a positive 64-bit long, and or-ing 1 keeps it nonzero. With all bytes 0xff: 2^64-1,
    // then 2^63-1.
    ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>((serial >> 1) | 1));
    // Versions count from zero, so 2 is X.509 version 3, which the extensions need.
    X509_set_version(cert, 2);
    // Valid from an hour back, so a client whose clock runs a little behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    // 60·60·24·30 = 2,592,000 seconds from now.
    X509_gmtime_adj(X509_getm_notAfter(cert), 60L * 60 * 24 * 30);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("xinghe demo"),
                               -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    // The subject key identifier goes first, so a self-signed certificate already holds the
    // identifier that its own authority key identifier refers to.
    bool ok = add_extension(cert, issuer != nullptr ? issuer : cert, NID_subject_key_identifier, "hash");
    for (const auto& [nid, value] : extensions)
        ok = ok && add_extension(cert, issuer != nullptr ? issuer : cert, nid, value);
    // Any failed extension or signature gives a null certificate rather than a partial one.
    if (!ok || X509_sign(cert, issuer_key, EVP_sha256()) == 0) return CertPtr(nullptr, X509_free);
    return made;
}

std::string pem_of(X509* cert) {
    std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    if (!out || PEM_write_bio_X509(out.get(), cert) != 1) return {};
    char* data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::string subject_names(const std::vector<std::string>& host_names) {
    std::string names;
    for (const std::string& host : host_names) {
        in_addr address;
        const bool numeric = inet_pton(AF_INET, host.c_str(), &address) == 1;
        names += (names.empty() ? "" : ",") + std::string(numeric ? "IP:" : "DNS:") + host;
    }
    return names;
}

}  // namespace

TlsIdentity make_tls_identity(const std::vector<std::string>& host_names) {
    TlsIdentity identity;
    // With no names, both fields of the identity stay empty.
    if (host_names.empty()) return identity;
    // Elliptic-curve keys: made in a moment, which matters for a site started by every test.
    KeyPtr authority_key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    KeyPtr server_key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!authority_key || !server_key) return identity;
    // pathlen:0 lets the authority sign end certificates but no further authorities.
    const CertPtr authority =
        make_certificate(authority_key.get(), "xinghe demo authority", nullptr, authority_key.get(),
                         {{NID_basic_constraints, "critical,CA:TRUE,pathlen:0"},
                          {NID_key_usage, "critical,keyCertSign,cRLSign"},
                          {NID_authority_key_identifier, "keyid:always"}});
    if (!authority) return identity;
    // The first host name becomes the common name; all of them go into the subject alternative
    // names.
    const CertPtr server =
        make_certificate(server_key.get(), host_names.front(), authority.get(), authority_key.get(),
                         {{NID_basic_constraints, "critical,CA:FALSE"},
                          {NID_key_usage, "critical,digitalSignature"},
                          {NID_ext_key_usage, "serverAuth"},
                          {NID_authority_key_identifier, "keyid:always"},
                          {NID_subject_alt_name, subject_names(host_names)}});
    if (!server) return identity;

    std::shared_ptr<SSL_CTX> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    // check_private_key confirms that the loaded key matches the certificate.
    if (!context || SSL_CTX_use_certificate(context.get(), server.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context.get(), server_key.get()) != 1 ||
        SSL_CTX_check_private_key(context.get()) != 1) {
        return identity;
    }
    identity.authority_pem = pem_of(authority.get());
    // server is set only when the authority PEM exists too, so a caller holding a server context
    // can always write out the authority.
    if (!identity.authority_pem.empty()) identity.server = std::move(context);
    return identity;
}

bool write_authority(const TlsIdentity& identity, const std::string& path) {
    // An identity without an authority writes nothing, so no empty file appears.
    if (identity.authority_pem.empty()) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << identity.authority_pem;
    out.close();
    // Checked after close, so a failed final flush counts as failure.
    return !out.fail();
}

}  // namespace demo
