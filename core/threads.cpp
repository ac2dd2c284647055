#include "core/threads.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>

namespace core {

namespace {

// Never destroyed: a worker may still be ending while the process ends.
struct Workers {
    std::mutex mutex;
    std::condition_variable ended;
    std::list<std::thread> running;  // one entry per worker whose routine has not returned
    std::size_t live = 0;
    std::stop_source program;
};

Workers& workers() {
    static auto* const all = new Workers;
    return *all;
}

thread_local std::stop_token worker_token;
thread_local bool is_worker = false;

}  // namespace

void start_worker(std::function<void()> routine, std::stop_token stop) {
    Workers& all = workers();
    std::lock_guard lock(all.mutex);
    const auto entry = all.running.emplace(all.running.end());
    ++all.live;
    // Started under the lock, so its entry holds the thread before the worker can look at it.
    *entry = std::thread([&all, entry, routine = std::move(routine), stop = std::move(stop),
                          program = all.program.get_token()]() mutable {
        {
            std::stop_source own;
            const std::stop_callback on_stop(stop, [&own] { own.request_stop(); });
            const std::stop_callback on_program(program, [&own] { own.request_stop(); });
            worker_token = own.get_token();
            is_worker = true;
            const std::function<void()> work = std::move(routine);
            work();
        }
        // Its work and everything it held are gone: what is left of the thread is its exit, which
        // nobody needs to wait for, so it lets go of its own entry.
        std::lock_guard done(all.mutex);
        entry->detach();
        all.running.erase(entry);
        --all.live;
        all.ended.notify_all();
    });
}

std::stop_token current_stop_token() { return is_worker ? worker_token : program_stop_token(); }

std::stop_token program_stop_token() { return workers().program.get_token(); }

void stop_workers() {
    Workers& all = workers();
    all.program.request_stop();
    // A worker that calls this leaves itself out.
    const std::size_t self = is_worker ? 1 : 0;
    std::unique_lock lock(all.mutex);
    all.ended.wait(lock, [&] { return all.live <= self; });
}

std::size_t running_workers() {
    Workers& all = workers();
    std::lock_guard lock(all.mutex);
    return all.live;
}

void end_process(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace core
