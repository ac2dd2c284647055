#include "core/threads.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>

namespace core {

namespace {

struct Worker {
    std::thread thread;
    std::atomic<bool> finished{false};
};

// Never destroyed: a worker may still be ending while the process ends.
struct Workers {
    std::mutex mutex;
    std::list<Worker> running;  // and finished ones not yet joined
    std::atomic<std::size_t> live{0};
    std::stop_source program;
};

Workers& workers() {
    static auto* const all = new Workers;
    return *all;
}

thread_local std::stop_token worker_token;
thread_local bool is_worker = false;

// Joins the workers whose routine has returned; their threads are gone or about to be.
void join_finished(std::list<Worker>& finished) {
    for (Worker& worker : finished)
        if (worker.thread.joinable()) worker.thread.join();
}

}  // namespace

void start_worker(std::function<void()> routine, std::stop_token stop) {
    Workers& all = workers();
    std::list<Worker> finished;
    {
        std::lock_guard lock(all.mutex);
        for (auto at = all.running.begin(); at != all.running.end();) {
            const auto next = std::next(at);
            if (at->finished.load()) finished.splice(finished.end(), all.running, at);
            at = next;
        }
        Worker& worker = all.running.emplace_back();
        all.live.fetch_add(1);
        // Started under the lock: nobody joins the entry before its thread is in it.
        worker.thread = std::thread([&worker, &all, routine = std::move(routine), stop = std::move(stop),
                                     program = all.program.get_token()] {
            std::stop_source own;
            const std::stop_callback on_stop(stop, [&own] { own.request_stop(); });
            const std::stop_callback on_program(program, [&own] { own.request_stop(); });
            worker_token = own.get_token();
            is_worker = true;
            routine();
            all.live.fetch_sub(1);
            worker.finished.store(true);  // the entry may be joined and gone from here on
        });
    }
    join_finished(finished);
}

std::stop_token current_stop_token() { return is_worker ? worker_token : program_stop_token(); }

std::stop_token program_stop_token() { return workers().program.get_token(); }

void stop_workers() {
    Workers& all = workers();
    all.program.request_stop();
    for (;;) {
        std::list<Worker> taken;
        {
            std::lock_guard lock(all.mutex);
            taken.splice(taken.end(), all.running);
        }
        bool joined = false;
        for (auto at = taken.begin(); at != taken.end();) {
            const auto next = std::next(at);
            if (at->thread.get_id() == std::this_thread::get_id()) {
                // The caller itself is still running: its entry stays where its end is recorded.
                std::lock_guard lock(all.mutex);
                all.running.splice(all.running.end(), taken, at);
            } else {
                if (at->thread.joinable()) at->thread.join();
                joined = true;
            }
            at = next;
        }
        if (!joined) return;
    }
}

std::size_t running_workers() { return workers().live.load(); }

void end_process(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace core
