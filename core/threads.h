#pragma once
// Workers: every step of a search, the version check and the download run on a thread of
// their own. The starter neither waits for a worker nor keeps a handle to it; when the
// program ends, running workers end with the process.

#include <functional>

namespace core {

void start_worker(std::function<void()> routine);

// Ends the process at once with `code`, after flushing the output streams: running workers end
// with it, and no global a worker may still use is destroyed under it.
[[noreturn]] void end_process(int code);

}  // namespace core
