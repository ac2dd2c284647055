#pragma once
// The few file services the program needs: an existence test and whole-file reads and
// writes. Paths are the platform's own (UTF-8 on Linux); nothing here converts text.

#include <cstddef>
#include <string>
#include <vector>

namespace core {

// True when `path` names an existing regular file (a directory does not count).
bool file_exists(const std::string& path);

// Reads the whole file into `contents` (emptied first). False when it cannot be opened or read,
// and `contents` is then empty.
bool read_whole_file(const std::string& path, std::vector<unsigned char>& contents);

// Reads a regular file of at most `max_bytes` into `contents` (emptied first): its size is asked
// first and a larger file is not read at all, and the read stops past `max_bytes` should the
// file grow meanwhile. False when it cannot be opened or read, is no regular file (the open
// never waits on a pipe) or is larger; `contents` is then empty.
bool read_file_up_to(const std::string& path, std::size_t max_bytes, std::vector<unsigned char>& contents);

// Writes all `size` bytes to the open descriptor `fd`, going on after interruptions. False when
// a write fails or writes nothing.
bool write_all(int fd, const void* bytes, std::size_t size);

// Creates or truncates `path` and writes `contents`. False when any step fails.
bool write_whole_file(const std::string& path, const std::vector<unsigned char>& contents);

}  // namespace core
