#pragma once
// Putting a downloaded program in place. The new version takes the running program's own
// file name (launchers keep working), through an atomic rename, with the old program kept as
// a backup until the new one has shown that it runs. In the program's folder an update writes
// nothing but the program itself, its download's temporary file and that one backup, each
// under a fixed name of ours: the name on the version page never chooses a file.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include <sys/types.h>

#include "text/text.h"
#include "update/view.h"

namespace update {

inline constexpr const char* temporary_file_name = "gx.tmp";
// Set in the environment of the new program, which thereby knows an update started it.
inline constexpr const char* started_by_update_variable = "XINGHE_STARTED_BY_UPDATE";
// Appended to the program's own file name. The new version removes the backup once its window
// has been shown; until then the old program can be put back by renaming it over the new one.
inline constexpr const char* backup_suffix = ".bak";
// No program of ours comes near this; a download that would pass it is no program of ours.
inline constexpr std::int64_t max_download_bytes = 512ll * 1024 * 1024;

// Where one update happens. Paths are the platform's own (UTF-8 on Linux).
struct UpdatePlan {
    text::Text update_address;  // GBK, as the version page gave it
    text::Text update_digest;   // the page's SHA-256 of the program in hex
    std::string program;        // the running program's file, which the new version replaces
    std::int64_t max_download = max_download_bytes;
    std::chrono::milliseconds countdown_step{1000};
    // How long a started new program must keep running before the old one is let go.
    std::chrono::milliseconds settle{2000};
    // Runs right before the new program starts (the old one lets go of what the new one takes).
    std::function<void()> before_start;
};

// The plan for the running program, from the accepted update's values.
UpdatePlan plan_update(const UpdateValues& values);

std::string temporary_file(const UpdatePlan& plan);  // the download, beside the program
std::string backup_file(const UpdatePlan& plan);     // the old program while the new one starts

// The download's temporary file. Each update makes a new one of its own: whatever held the name
// before (a leftover, a link someone planted there) is removed, never written through or
// reused, and the file is created afresh (O_EXCL, O_NOFOLLOW, readable by its owner alone).
// What is checked is read through the open descriptor, and what is installed is that same
// file: the rename happens only while the name still refers to it.
class DownloadFile {
  public:
    explicit DownloadFile(std::string path) : path_(std::move(path)) {}
    ~DownloadFile();
    DownloadFile(const DownloadFile&) = delete;
    DownloadFile& operator=(const DownloadFile&) = delete;

    // Creates the file; its descriptor, or -1. Once only.
    int create();
    int descriptor() const { return fd_; }
    const std::string& path() const { return path_; }

    // True while the name refers to the file created here.
    bool still_named() const;
    // Gives the file the permission bits `mode` (what the program had) and renames it over
    // `to`, only while the name refers to it; true when `to` then is this very file, which is
    // closed so that it can be started. On false `to` may hold whatever was renamed: the
    // caller puts its backup back.
    bool install_as(const std::string& to, mode_t mode);

  private:
    std::string path_;
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

// True when the file begins with the ELF header of an executable for the machine this program
// runs on (same class, byte order and machine as the running program). An error page, an
// empty or cut-off file, a library of another machine: false.
bool is_platform_executable(int fd);
bool is_platform_executable(const std::string& path);

// The SHA-256 of the file's bytes in lower-case hex; empty when it cannot be read. An open file
// is read from its start, whatever its position.
std::string file_sha256(int fd);
std::string file_sha256(const std::string& path);
// True when `expected` is 64 hex digits (either case) naming the digest `actual` (as above).
bool digest_matches(const std::string& actual, const std::string& expected);

// Makes `backup` a second name (or, where links are refused, a copy) of `program`. False when
// the folder cannot take it.
bool keep_backup(const std::string& program, const std::string& backup);

// The new version, once its window has been shown: removes the backup of the program it
// replaced (beside the running program's own file). Nothing when there is none.
void remove_own_backup();

// Starts `path` on its own (its own session, the same output), the path as its only argument
// and started_by_update_variable set in its environment, and watches it for `settle`. True when it started and was still running at the end; false
// when it could not be started or ended within that time, whatever its exit status.
bool start_and_watch(const std::string& path, std::chrono::milliseconds settle);

}  // namespace update
