#include "http/download.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include <fcntl.h>
#include <unistd.h>

#include "core/files.h"
#include "core/threads.h"
#include "net/inet.h"

namespace http {
namespace {

using text::Text;

constexpr std::size_t read_size = 10240;

std::int64_t uptime_ms() {
    // steady_clock counts from boot on Linux.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A piece filled as far as the transfer goes, as a blocking read of that size gives it: the
// progress comes in whole pieces, however the network happens to split the body.
net::ReadResult read_whole_piece(net::Request& response, std::span<unsigned char> area) {
    std::size_t count = 0;
    while (count < area.size()) {
        const net::ReadResult part = net::read_piece(response, area.subspan(count));
        // What came before a failure is kept; the failure shows again at the next read.
        if (!part.ok) return count > 0 ? net::ReadResult{true, count} : part;
        if (part.count == 0) break;
        count += part.count;
    }
    return {true, count};
}

std::int32_t low_32_bits(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

void end_program(const Text&) { core::end_process(0); }

std::mutex handler_mutex;
DownloadFailureHandler& installed_handler() {
    static auto* handler = new DownloadFailureHandler(end_program);
    return *handler;
}

int fail(const Text& message) {
    // A download whose worker was stopped (a cancelled update, the program's end) failed
    // because it was asked to: there is nobody to tell, and the program's end is not ours.
    if (core::current_stop_token().stop_requested()) return download_failed;
    DownloadFailureHandler handler;
    {
        std::lock_guard lock(handler_mutex);
        handler = installed_handler();
    }
    handler(message);
    return download_failed;
}

// The output file; closed when the download ends, however it ends. One the caller opened is
// only written to: it stays open for the caller.
class OutputFile {
  public:
    OutputFile(const Text& path, bool resume) : owned_(true) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (resume ? 0 : O_TRUNC), 0644);
        if (fd_ >= 0 && resume && ::lseek(fd_, 0, SEEK_END) < 0) close();
    }
    explicit OutputFile(int borrowed) : fd_(borrowed), owned_(false) {}
    ~OutputFile() { close(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    bool write(const unsigned char* bytes, std::size_t size) { return core::write_all(fd_, bytes, size); }
    void close() {
        if (fd_ >= 0 && owned_) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
    bool owned_;
};

constexpr std::int64_t no_limit = -1;

// The download itself; `open_file` is called once the address has answered.
int transfer(const Text& url, const std::function<std::unique_ptr<OutputFile>()>& open_file,
             const DownloadProgress& progress, std::int32_t resume_offset, bool resume_given,
             std::int64_t max_bytes) {
    // With or without a configured proxy the session goes as the system is set up.
    const auto internet = net::open_internet("Agent" + text::to_text(uptime_ms()), net::ProxyMode::system);
    if (!internet) return fail(message_internet_error());

    // A fresh download asks for compression as it always did, and the client decodes what comes.
    // A range of a compressed body cannot be decoded on its own, so a resumed download asks for
    // the plain bytes instead.
    Text headers = download_header_text;
    std::uint32_t flags =
        net::flag_reload | net::flag_no_cache_write | net::flag_pragma_no_cache | net::flag_download;
    if (resume_given) {
        headers = text::replace_subtext(headers, "Accept-Encoding: gzip, deflate\r\n", "");
        headers += "\r\nRange:bytes=" + text::to_text(resume_offset) + "-";
    } else {
        flags |= net::flag_decode_content;
    }

    // The address is opened before the local file, so a wrong address leaves the file alone.
    net::Request response = net::open_url(*internet, url, headers, flags);
    // An error page, or a redirect nobody followed, is not the download: writing it would hand
    // it on as the file.
    if (!response || net::query_status(response) >= 300) return fail(message_cannot_open_url());

    const auto length = net::query_content_length(response);
    // Too large a body is refused before a byte of it is written.
    if (max_bytes != no_limit && length && *length > max_bytes) return fail(message_read_error());

    const std::unique_ptr<OutputFile> file = open_file();
    if (!file->is_open()) return fail(message_cannot_open_file());

    const std::int32_t total_length = length && *length <= 0xFFFFFFFFll ? low_32_bits(*length) : 0;

    const std::int64_t start = uptime_ms();
    const std::int64_t offset = resume_given ? resume_offset : 0;
    std::int64_t bytes_done = offset;
    unsigned char area[read_size];
    for (;;) {
        const auto piece = read_whole_piece(response, area);
        if (!piece.ok) {
            file->close();
            return fail(message_read_error());
        }
        if (piece.count == 0) {
            file->close();
            return download_complete;
        }
        // A body without a length (or a compressed one) is counted as it comes.
        if (max_bytes != no_limit &&
            bytes_done - offset + static_cast<std::int64_t>(piece.count) > max_bytes) {
            file->close();
            return fail(message_read_error());
        }
        // A piece that does not reach the disk would leave a truncated file that looks complete.
        if (!file->write(area, piece.count)) {
            file->close();
            return fail(message_read_error());
        }
        bytes_done += static_cast<std::int64_t>(piece.count);
        std::int64_t elapsed = uptime_ms() - start;
        if (elapsed == 0) elapsed = 10;
        if (progress)
            progress(total_length, low_32_bits(bytes_done), low_32_bits(elapsed),
                     low_32_bits(bytes_done - offset));
    }
}

}  // namespace

DownloadFailureHandler set_download_failure_handler(DownloadFailureHandler handler) {
    std::lock_guard lock(handler_mutex);
    DownloadFailureHandler previous = std::move(installed_handler());
    installed_handler() = handler ? std::move(handler) : DownloadFailureHandler(end_program);
    return previous;
}

int http_download(const Text& url, const Text& file_path, const DownloadProgress& progress,
                  std::int32_t resume_offset, bool resume_given) {
    return transfer(
        url, [&] { return std::make_unique<OutputFile>(file_path, resume_given); }, progress, resume_offset,
        resume_given, no_limit);
}

int http_download_to(const Text& url, const std::function<int()>& open_file, const DownloadProgress& progress,
                     std::int64_t max_bytes) {
    return transfer(
        url, [&] { return std::make_unique<OutputFile>(open_file()); }, progress, 0, false, max_bytes);
}

}  // namespace http
