/*
 * Terminates TLS for tests and relays the plain bytes to a loopback backend. The constructor
 * builds a certificate identity for the host names and starts a SocketLoop whose callback runs
 * State::serve for each client. It then writes the authority to a temporary file and points
 * XINGHE_CA_FILE at it. serve performs the handshake, opens a backend connection and copies bytes
 * both ways until either side closes. The loop's callback holds a raw pointer to State, which
 * stays valid because the destructor stops the loop, joining every serve thread, before state_ is
 * released.
 */
#include "tests/support/tls_front.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <openssl/ssl.h>

#include "tests/support/socket_loop.h"
#include "tools/tls_identity.h"

namespace test_support {

namespace {

// Writes on the blocking client socket until everything is sent; any result of 0 or less ends the
// relay.
bool ssl_write_all(SSL* ssl, const char* data, std::size_t size) {
    while (size > 0) {
        const int n = SSL_write(ssl, data, static_cast<int>(size));
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Blocking send to the backend; MSG_NOSIGNAL makes a closed backend give an error instead of
// SIGPIPE.
bool send_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

struct TlsFront::State {
    demo::TlsIdentity identity;
    int backend_port = 0;
    // Last: its threads use the members above. Stopping it shuts every client connection down,
    // which ends each connection's wait below.
    std::unique_ptr<detail::SocketLoop> loop;

    // One connection: the handshake, then bytes both ways until either side closes.
    void serve(int client) {
        std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(identity.server.get()), SSL_free);
        // On a failed handshake serve just returns, and SocketLoop closes the client descriptor.
        if (!ssl || SSL_set_fd(ssl.get(), client) != 1 || SSL_accept(ssl.get()) != 1) return;
        const int backend = detail::connect_loopback(backend_port);
        if (backend < 0) return;
        char buffer[16384];
        for (bool open = true; open;) {
            pollfd fds[2] = {{client, POLLIN, 0}, {backend, POLLIN, 0}};
            // Bytes OpenSSL has already decrypted and buffered do not make the socket readable, so
            // poll is skipped while any are pending; otherwise it could block on data already
            // received.
            if (SSL_pending(ssl.get()) == 0 && poll(fds, 2, -1) < 0) break;
            if (SSL_pending(ssl.get()) > 0 || fds[0].revents != 0) {
                const int n = SSL_read(ssl.get(), buffer, sizeof buffer);
                // A read of 0 or less means the client closed, failed, or was shut down by stop(),
                // and the relay ends.
                open = n > 0 && send_all(backend, buffer, static_cast<std::size_t>(n));
            }
            if (open && fds[1].revents != 0) {
                // recv gives 0 when the backend closes its side, which also ends the relay.
                const ssize_t n = recv(backend, buffer, sizeof buffer, 0);
                open = n > 0 && ssl_write_all(ssl.get(), buffer, static_cast<std::size_t>(n));
            }
        }
        SSL_shutdown(ssl.get());  // a close the client can tell from a cut
        // Only the backend is closed here; the client descriptor belongs to SocketLoop.
        close(backend);
    }
};

TlsFront::TlsFront(int backend_port, const std::vector<std::string>& host_names)
    : state_(std::make_shared<State>()) {
    // OpenSSL writes to the socket without MSG_NOSIGNAL: a client that hangs up early must end
    // its connection, not the test program.
    std::signal(SIGPIPE, SIG_IGN);
    state_->identity = demo::make_tls_identity(host_names);
    if (!state_->identity.server) throw std::runtime_error("no certificate for the TLS front");
    state_->backend_port = backend_port;
    // The loop starts only after the identity and backend port are set, because its threads read
    // them at once.
    state_->loop = std::make_unique<detail::SocketLoop>([state = state_.get()](int fd) { state->serve(fd); });
    port_ = state_->loop->port();

    authority_file_ = (std::filesystem::temp_directory_path() / "xinghe-test-ca-XXXXXX").string();
    const int fd = mkstemp(authority_file_.data());
    if (fd < 0) throw std::runtime_error("no file for the TLS front's authority");
    close(fd);
    if (!demo::write_authority(state_->identity, authority_file_))
        throw std::runtime_error("cannot write the TLS front's authority");
    // The earlier value is kept so the destructor can put it back, or unset the variable if there
    // was none.
    if (const char* old = std::getenv("XINGHE_CA_FILE")) previous_ = old;
    setenv("XINGHE_CA_FILE", authority_file_.c_str(), 1);
}

TlsFront::~TlsFront() {
    // Stopping first ends every relay before the authority file disappears and the environment
    // changes back.
    state_->loop->stop();
    if (previous_)
        setenv("XINGHE_CA_FILE", previous_->c_str(), 1);
    else
        unsetenv("XINGHE_CA_FILE");
    unlink(authority_file_.c_str());
}

}  // namespace test_support
