/*
 * Reads and writes whole files and writes raw byte ranges to descriptors. Two small holders close
 * a stdio stream or a descriptor on every return path. read_whole_file reads through stdio in 64
 * KiB chunks. read_file_up_to instead opens a descriptor without blocking and checks type and size
 * with fstat on that same descriptor, so the file that is checked is the file that is read; it
 * then reads against a running limit. write_all loops over partial writes and interruptions.
 */
#include "core/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <memory>

#include <sys/stat.h>

namespace core {
namespace {

// Used through File: unique_ptr never passes a null pointer to its deleter, so a failed fopen is
// not closed.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Copying is deleted so each descriptor is closed exactly once; a negative value from a failed
// open is left alone.
struct Descriptor {
    int fd;
    explicit Descriptor(int opened) : fd(opened) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

bool file_exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool read_whole_file(const std::string& path, std::vector<unsigned char>& contents) {
    contents.clear();
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) return false;
    unsigned char chunk[64 * 1024];
    std::size_t got = 0;
    // fread returns 0 both at end of file and on an error, so ferror afterwards tells the two
    // apart.
    while ((got = std::fread(chunk, 1, sizeof chunk, f.get())) > 0)
        contents.insert(contents.end(), chunk, chunk + got);
    if (std::ferror(f.get())) {
        contents.clear();
        return false;
    }
    return true;
}

bool read_file_up_to(const std::string& path, std::size_t max_bytes, std::vector<unsigned char>& contents) {
    contents.clear();
    // Without blocking: a pipe put where the file was would otherwise hold the caller at the open.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.fd < 0) return false;
    struct stat info {};
    // A file over the limit is refused before any byte is read: with `max_bytes` 1000, a size of
    // 1001 gives false at once.
    if (::fstat(fd.fd, &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<unsigned long long>(info.st_size) > max_bytes)
        return false;
    contents.reserve(static_cast<std::size_t>(info.st_size));
    // The size was measured; a file that grows meanwhile still stops here past the limit.
    unsigned char chunk[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.fd, chunk, sizeof chunk);
        // An interrupted read is retried rather than taken as failure.
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) return true;
        // The subtraction cannot wrap, because each insert is checked first and `contents` never
        // holds more than `max_bytes`. With a limit of 100 and 60 bytes held, a read of 50 exceeds
        // the 40 left and fails the whole read.
        if (n < 0 || static_cast<std::size_t>(n) > max_bytes - contents.size()) break;
        contents.insert(contents.end(), chunk, chunk + n);
    }
    contents.clear();
    return false;
}

bool write_whole_file(const std::string& path, const std::vector<unsigned char>& contents) {
    std::FILE* raw = std::fopen(path.c_str(), "wb");
    if (!raw) return false;
    const bool written = std::fwrite(contents.data(), 1, contents.size(), raw) == contents.size();
    // fclose runs even after a short fwrite, and its result counts because buffered bytes are only
    // flushed at the close.
    const bool closed = std::fclose(raw) == 0;
    return written && closed;
}

bool write_all(int fd, const void* bytes, std::size_t size) {
    const auto* next = static_cast<const unsigned char*>(bytes);
    while (size > 0) {
        const ssize_t n = ::write(fd, next, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, so the loop cannot spin forever without
        // progress.
        if (n <= 0) return false;
        next += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace core
