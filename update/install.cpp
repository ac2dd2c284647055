/*
 * Puts a downloaded program in place of the running one on Linux. A DownloadFile is created fresh
 * beside the program, and its device and inode are remembered. It is checked through its open
 * descriptor: its ELF start is compared with /proc/self/exe and its SHA-256 is read with pread. It
 * is then renamed over the program, but only while its name still refers to it. Before that,
 * keep_backup gives the old program a second name or a copy. start_and_watch launches the new file
 * in its own session and polls it for the settle time. Descriptor and SpawnSettings release their
 * resources on every return path.
 */
#include "update/install.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <elf.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/evp.h>

#include "core/files.h"

// The parent's environment, copied entry by entry into each spawned program's environment.
extern char** environ;

namespace update {

namespace {

// "/opt/app/prog" gives "/opt/app"; a bare "prog" gives "."; "/prog" gives "", so the caller's
// added '/' still lands in the root.
std::string folder_of(const std::string& file) {
    const auto slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

// A file descriptor that closes itself.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // The descriptor is forgotten before closing, so the destructor never closes it a second time.
    // A close that fails reports false, which copy_file passes on. An already closed one counts as
    // success.
    bool close() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

  private:
    int fd_;
};

// The identifying start of an ELF file: e_ident, e_type and e_machine, laid out alike in
// both classes.
struct ElfStart {
    // 16 + 2 + 2 = 20 bytes with no padding, matching the offsets of these fields in the 32-bit
    // and 64-bit headers, so one pread fills them.
    unsigned char ident[EI_NIDENT];
    std::uint16_t type;
    std::uint16_t machine;
};

// pread at offset 0 leaves the file position alone. A file shorter than 20 bytes, or a negative
// descriptor from a failed open, gives false.
bool read_elf_start(int fd, ElfStart& start) {
    return fd >= 0 && ::pread(fd, &start, sizeof start, 0) == static_cast<ssize_t>(sizeof start);
}

bool read_elf_start(const std::string& path, ElfStart& start) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return read_elf_start(file.get(), start);
}

// Fed from lstat: a symlink is not S_ISREG, so a link under the name never counts as the
// remembered file.
bool same_file(const struct stat& info, dev_t device, ino_t inode) {
    return S_ISREG(info.st_mode) && info.st_dev == device && info.st_ino == inode;
}

// `to` must not exist yet (O_EXCL), so keep_backup unlinks it first.
bool copy_file(const std::string& from, const std::string& to, mode_t mode) {
    Descriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return false;
    // A file of our own: nothing planted under the name is written through.
    Descriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (out.get() < 0) return false;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        // A read interrupted by a signal is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        if (!core::write_all(out.get(), buffer, static_cast<std::size_t>(n))) return false;
    }
    // fchmod sets the bits exactly, since the umask may have stripped some at open. The close
    // result counts too, so a late write error fails the copy.
    return ::fchmod(out.get(), mode) == 0 && out.close();
}

// A started program must not hold the old program's open files, nor die with its session.
class SpawnSettings {
  public:
    // POSIX_SPAWN_SETSID puts the child in a new session. On glibc 2.34 and later, every
    // descriptor from 3 upward is closed in the child, keeping stdin, stdout and stderr.
    SpawnSettings() {
        posix_spawnattr_init(&attributes_);
        posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID);
        posix_spawn_file_actions_init(&actions_);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
        posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
#endif
    }
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    // The child's id, or -1. posix_spawn reports a program that cannot be executed as its result.
    pid_t spawn(const std::string& program, std::vector<std::string> arguments) {
        // `arguments` is a by-value copy, so data() gives the writable char* that argv needs.
        // These strings and `mark` outlive the posix_spawn call that reads the pointers.
        std::vector<char*> argv;
        for (std::string& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<char*> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
        // Added after the inherited entries, so the child's environment is the parent's plus this
        // one.
        std::string mark = std::string(started_by_update_variable) + "=1";
        environment.push_back(mark.data());
        environment.push_back(nullptr);
        pid_t child = 0;
        if (posix_spawn(&child, program.c_str(), &actions_, &attributes_, argv.data(), environment.data()) !=
            0)
            return -1;
        return child;
    }

  private:
    posix_spawnattr_t attributes_;
    posix_spawn_file_actions_t actions_;
};

}  // namespace

// The program path is the target of /proc/self/exe. When that link cannot be read, `error` is set
// and the path stays empty.
UpdatePlan plan_update(const UpdateValues& values) {
    UpdatePlan plan;
    plan.update_address = values.update_address;
    plan.update_digest = values.update_digest;
    std::error_code error;
    plan.program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    return plan;
}

// Program "/opt/app/prog" gives "/opt/app/gx.tmp".
std::string temporary_file(const UpdatePlan& plan) {
    return folder_of(plan.program) + '/' + temporary_file_name;
}
// Program "/opt/app/prog" gives "/opt/app/prog.bak".
std::string backup_file(const UpdatePlan& plan) { return plan.program + backup_suffix; }

// Closes the file when install_as did not already close it.
DownloadFile::~DownloadFile() {
    if (fd_ >= 0) ::close(fd_);
}

// A second call returns -1 and leaves the existing file and descriptor untouched.
int DownloadFile::create() {
    if (fd_ >= 0) return -1;
    // The name is ours and fixed; what holds it now (an earlier update's leftover, or a link
    // planted there) goes, and O_EXCL makes sure the file written is one made right here.
    ::unlink(path_.c_str());
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    fd_ = fd;
    // Device and inode identify this file for still_named and install_as, whatever its name later
    // holds.
    device_ = info.st_dev;
    inode_ = info.st_ino;
    return fd_;
}

// lstat, not stat: the name itself must be this file, not a link leading to it.
bool DownloadFile::still_named() const {
    struct stat info {};
    return fd_ >= 0 && ::lstat(path_.c_str(), &info) == 0 && same_file(info, device_, inode_);
}

bool DownloadFile::install_as(const std::string& to, mode_t mode) {
    // The mode is set through the descriptor before the rename, so the file is already executable
    // under the program's name.
    if (fd_ < 0 || ::fchmod(fd_, mode) != 0) return false;
    if (!still_named() || ::rename(path_.c_str(), to.c_str()) != 0) return false;
    // Between the look and the rename another file could still have taken the name; what now
    // stands under `to` is what counts.
    struct stat info {};
    if (::lstat(to.c_str(), &info) != 0 || !same_file(info, device_, inode_)) return false;
    // A program still open for writing cannot be started (ETXTBSY).
    const bool closed = ::close(fd_) == 0;
    // Forgotten even when close failed, so the destructor does not close it again.
    fd_ = -1;
    return closed;
}

// The running program's own header is the reference, read each time from /proc/self/exe.
bool is_platform_executable(int fd) {
    ElfStart ours{};
    ElfStart theirs{};
    if (!read_elf_start("/proc/self/exe", ours) || !read_elf_start(fd, theirs)) return false;
    // The first SELFMAG bytes must be the ELF magic; an HTML error page fails here.
    if (std::memcmp(theirs.ident, ELFMAG, SELFMAG) != 0) return false;
    // Both headers are read in our byte order; with the same EI_DATA they compare as they are.
    return theirs.ident[EI_CLASS] == ours.ident[EI_CLASS] && theirs.ident[EI_DATA] == ours.ident[EI_DATA] &&
           theirs.machine == ours.machine && (theirs.type == ET_EXEC || theirs.type == ET_DYN);
}

bool is_platform_executable(const std::string& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return is_platform_executable(file.get());
}

// Reads by explicit offset, so the descriptor's position neither matters nor moves.
std::string file_sha256(int fd) {
    if (fd < 0) return {};
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
    char buffer[64 * 1024];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        // An interrupted pread is retried at the same offset.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        if (n == 0) break;
        if (EVP_DigestUpdate(context.get(), buffer, static_cast<std::size_t>(n)) != 1) return {};
        offset += n;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &size) != 1) return {};
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < size; ++i) {
        // High nibble first: the byte 0xa7 becomes "a7". A 32-byte SHA-256 digest gives 64
        // characters.
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

std::string file_sha256(const std::string& path) {
    Descriptor in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return file_sha256(in.get());
}

bool digest_matches(const std::string& actual, const std::string& expected) {
    // An empty `actual` from a failed read fails here. `expected` is lower-cased, so "AB…" matches
    // "ab…".
    if (expected.size() != 64 || actual.size() != 64) return false;
    std::string lower;
    for (const char c : expected) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return actual == lower;
}

bool keep_backup(const std::string& program, const std::string& backup) {
    ::unlink(backup.c_str());
    // A hard link shares the program's inode. If the install later renames nothing, renaming the
    // backup back onto the same file leaves both names as they were.
    if (::link(program.c_str(), backup.c_str()) == 0) return true;
    struct stat info {};
    if (::stat(program.c_str(), &info) != 0) return false;
    // The copy keeps the setuid, setgid, sticky and permission bits. A partial copy is removed
    // below.
    if (copy_file(program, backup, info.st_mode & 07777)) return true;
    ::unlink(backup.c_str());
    return false;
}

void remove_own_backup() {
    std::error_code error;
    // Any error reading the link leaves nothing removed.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (!error && !program.empty()) ::unlink((program + backup_suffix).c_str());
}

bool start_and_watch(const std::string& path, std::chrono::milliseconds settle) {
    // The path is also argv[0], the child's only argument.
    const pid_t child = SpawnSettings().spawn(path, {path});
    if (child < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + settle;
    for (;;) {
        int status = 0;
        // WNOHANG returns 0 while the child runs. Its pid means it ended within the settle time;
        // an error other than EINTR also gives false.
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR)) return false;
        // The deadline is checked after each poll, so a settle of zero still polls once. The loop
        // sleeps 20 ms between polls.
        if (std::chrono::steady_clock::now() >= deadline) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace update
