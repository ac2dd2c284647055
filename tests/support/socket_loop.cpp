/*
 * Runs a loopback TCP server whose accepted connections each get a thread running the `serve`
 * callback. Every blocking wait goes through a poll that also watches the read end of a wake pipe.
 * stop() writes one byte to that pipe and never reads it, so every current and later wait returns
 * at once. stop() then joins the acceptor, shuts down the connections still open and joins the
 * connection threads. The free functions parse HTTP requests on top of receive and send_all:
 * read_request collects a head, answers "Expect: 100-continue" and reads the body its
 * Content-Length announces.
 */
#include "tests/support/socket_loop.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support::detail {

SocketLoop::SocketLoop(std::function<void(int fd)> serve) : serve_(std::move(serve)) {
    // The wake pipe must exist before the acceptor starts, because every poll watches its read
    // end.
    if (pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) throw std::runtime_error("socket failed");
    const int yes = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below.
    address.sin_port = 0;
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listen_fd_, 64) != 0)
        throw std::runtime_error("bind/listen on 127.0.0.1 failed");
    socklen_t length = sizeof address;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // The acceptor starts last, so listen_fd_, wake_ and port_ are all set before it runs.
    acceptor_ = std::thread([this] { accept_loop(); });
}

SocketLoop::~SocketLoop() { stop(); }

void SocketLoop::stop() {
    // exchange makes stop idempotent: the destructor returns here at once after an explicit
    // stop().
    if (stopping_.exchange(true)) return;
    const char byte = 1;
    (void)!write(wake_[1], &byte, 1);  // stays unread: every later poll sees it
    // Joining the acceptor first means no connection thread can be added to threads_ while they
    // are being joined below.
    if (acceptor_.joinable()) acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        // shutdown rather than close: each connection thread still owns its descriptor and closes
        // it, while shutdown also ends waits that do not watch the wake pipe.
        for (int fd : open_) shutdown(fd, SHUT_RDWR);
    }
    // Joined outside the lock, because each finishing thread takes mutex_ to remove its descriptor
    // from open_.
    for (auto& thread : threads_) thread.join();
    close(listen_fd_);
    close(wake_[0]);
    close(wake_[1]);
}

void SocketLoop::accept_loop() {
    while (!stopping_) {
        if (!wait_for(listen_fd_, POLLIN)) return;
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept is skipped, and the loop waits for the next connection or for stop.
        if (fd < 0) continue;
        std::lock_guard lock(mutex_);
        open_.insert(fd);
        // Connection threads are joined only in stop(), so threads_ grows by one per connection
        // for the life of the loop.
        threads_.emplace_back([this, fd] {
            serve_(fd);
            {
                std::lock_guard inner(mutex_);
                open_.erase(fd);
            }
            // The descriptor leaves open_ before it is closed, so stop() never shuts down a number
            // that has already been reused.
            close(fd);
        });
    }
}

bool SocketLoop::wait_for(int fd, short events) {
    pollfd fds[2] = {{fd, events, 0}, {wake_[0], POLLIN, 0}};
    for (;;) {
        const int n = poll(fds, 2, -1);
        // A poll interrupted by a signal is started again, with nothing lost.
        if (n < 0 && errno == EINTR) continue;
        // The wake byte wins even when `fd` is also ready, so a stop ends a wait whatever the peer
        // does.
        if (n < 0 || fds[1].revents != 0) return false;
        return true;
    }
}

long SocketLoop::receive(int fd, char* buffer, std::size_t size) {
    for (;;) {
        if (!wait_for(fd, POLLIN)) return -1;
        // MSG_DONTWAIT keeps a poll readiness with nothing left to read from blocking past a stop;
        // EAGAIN sends it back to wait_for.
        const ssize_t n = recv(fd, buffer, size, MSG_DONTWAIT);
        if (n >= 0) return static_cast<long>(n);
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
    }
}

bool SocketLoop::send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a send to a peer that has closed into an EPIPE error instead of
        // SIGPIPE.
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        // A short or refused send waits for buffer room or a stop; a partial send goes round again
        // at once with the rest.
        if (!wait_for(fd, POLLOUT)) return false;
    }
    return true;
}

bool SocketLoop::pause(std::chrono::milliseconds duration) {
    pollfd wake{wake_[0], POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + duration;
    for (;;) {
        // The remaining time is worked out again each round, so a poll cut short by a signal goes
        // on for what is left: a 250 ms pause interrupted at 100 ms waits 150 ms more.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // Even when the time runs out, a stop that began meanwhile still makes the result false.
        if (left.count() <= 0) return !stopping_;
        const int n = poll(&wake, 1, static_cast<int>(left.count()));
        // Only the unread wake byte makes the wake end readable, so any ready descriptor means the
        // loop is stopping.
        if (n > 0) return false;
    }
}

void SocketLoop::hold(int fd) {
    char sink[4096];
    // Ends on 0 when the peer closes or on -1 for an error or a stop.
    while (receive(fd, sink, sizeof sink) > 0) {
    }
}

int connect_loopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::size_t announced_length(std::string_view head) {
    // The search starts after the first CRLF, so the request line itself is never taken for a
    // header.
    for (std::size_t at = head.find("\r\n"); at != std::string_view::npos;) {
        at += 2;
        const std::size_t end = head.find("\r\n", at);
        const std::string_view line = head.substr(at, end == std::string_view::npos ? head.npos : end - at);
        static constexpr std::string_view name = "content-length:";
        // The name is matched case-insensitively, and at least one character must follow the
        // colon.
        if (line.size() > name.size() &&
            std::equal(name.begin(), name.end(), line.begin(),
                       [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
            return std::strtoull(std::string(line.substr(name.size())).c_str(), nullptr, 10);
        at = end;
    }
    return 0;
}

bool read_request(SocketLoop& loop, int fd, std::string& pending, std::string& head, std::string& body) {
    char chunk[16384];
    std::size_t end;
    // Bytes received past the blank line stay in `pending` for the body or for the next request on
    // the connection.
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
        const long n = loop.receive(fd, chunk, sizeof chunk);
        if (n <= 0) return false;
        pending.append(chunk, static_cast<std::size_t>(n));
    }
    head = pending.substr(0, end);
    // The extra 4 drops the CRLFCRLF that ends the head.
    pending.erase(0, end + 4);

    const std::size_t length = announced_length(head);
    std::string lower(head);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    const bool expect_continue =
        lower.find("\r\nexpect:") != std::string::npos && lower.find("100-continue") != std::string::npos;
    // 100 Continue is sent only while body bytes are still missing; a client that already sent the
    // whole body gets none.
    if (expect_continue && pending.size() < length && !loop.send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
        return false;
    while (pending.size() < length) {
        const long n = loop.receive(fd, chunk, sizeof chunk);
        if (n <= 0) return false;
        pending.append(chunk, static_cast<std::size_t>(n));
    }
    // Bytes past the announced length stay in `pending`, so requests sent back to back are read
    // one at a time.
    body = pending.substr(0, length);
    pending.erase(0, length);
    return true;
}

}  // namespace test_support::detail
