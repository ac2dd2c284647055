// Workers: the token a worker is started with stops it, and the program's stop ends every
// worker and waits for it.

#include "core/threads.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Waits for the worker's stop, then takes a moment to finish, as a request closing would.
void wait_for_stop(std::atomic<int>& ended) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait(lock, core::current_stop_token(), [] { return false; });
    std::this_thread::sleep_for(20ms);
    ++ended;
}

bool eventually(const std::function<bool()>& done) {
    for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(5ms);
    return done();
}

// Runs first in the binary: the program's stop below cannot be taken back.
TEST(Workers, AWorkerStopsWithTheTokenItWasStartedWithAndNoOtherDoes) {
    std::atomic<int> first{0}, second{0};
    std::stop_source first_stop, second_stop;
    core::start_worker([&first] { wait_for_stop(first); }, first_stop.get_token());
    core::start_worker([&second] { wait_for_stop(second); }, second_stop.get_token());
    first_stop.request_stop();
    ASSERT_TRUE(eventually([&] { return first == 1; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(second, 0);
    second_stop.request_stop();
    ASSERT_TRUE(eventually([&] { return second == 1; }));
    // A worker started with a token already stopped sees it from its first step.
    std::atomic<int> late{0};
    core::start_worker([&late] { wait_for_stop(late); }, first_stop.get_token());
    EXPECT_TRUE(eventually([&] { return late == 1; }));
}

TEST(Workers, TheProgramsStopEndsEveryWorkerAndWaitsForIt) {
    std::atomic<int> ended{0};
    std::stop_source own;
    for (int i = 0; i < 3; ++i) core::start_worker([&ended] { wait_for_stop(ended); }, own.get_token());
    // One that starts another while the program stops: the new one is stopped and waited for too.
    core::start_worker([&ended] {
        wait_for_stop(ended);
        core::start_worker([&ended] { wait_for_stop(ended); });
    });
    core::stop_workers();
    EXPECT_EQ(ended, 5);
    EXPECT_EQ(core::running_workers(), 0u);
    EXPECT_TRUE(core::program_stop_token().stop_requested());
}

}  // namespace
