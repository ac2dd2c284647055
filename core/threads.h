#pragma once
// Workers: every step of a search, the version check and the download run on a thread of
// their own, started here and nowhere else, so the program can count them, stop them and wait
// for them.
//
// Each worker carries a stop token. It is stopped when the token the worker was started with
// is (a search replaced by a newer one, a cancelled update), or when the program stops all its
// workers on its way out. Every transfer of the HTTP layer checks the token of the worker that
// made it, so a stopped worker's request ends within a tenth of a second and its worker soon
// after; waits on the GUI thread and on message boxes end as the program stops.

#include <cstddef>
#include <functional>
#include <stop_token>

namespace core {

// Runs `routine` on a worker of its own. The starter does not wait for it.
void start_worker(std::function<void()> routine, std::stop_token stop = {});

// The calling worker's stop token; on any other thread, the token of the program's stop.
std::stop_token current_stop_token();

// The token stopped once the program stops its workers.
std::stop_token program_stop_token();

// Stops every worker and waits until each one's routine has returned; workers started meanwhile
// are stopped at once and waited for too. Called on the way out; a worker that calls it is left
// out of the wait.
void stop_workers();

// Workers whose routine has not returned yet.
std::size_t running_workers();

// Ends the process at once with `code`, after flushing the output streams: running workers end
// with it, and no global a worker may still use is destroyed under it.
[[noreturn]] void end_process(int code);

}  // namespace core
