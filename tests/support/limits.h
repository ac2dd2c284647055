#pragma once
// Shorter time limits for one test: a stalled or trickling server would otherwise hold it for
// the program's full limits. The old limits come back when the guard goes, also when an
// assertion ends the test early. Header-only: the tests that use it link the net library.

#include <chrono>

#include "net/inet.h"

namespace test_support {

class TimeLimitsGuard {
  public:
    // Changes only the stall limit.
    explicit TimeLimitsGuard(std::chrono::milliseconds stall) {
        net::set_time_limits({saved_.connect, stall, saved_.total, saved_.slow});
    }
    explicit TimeLimitsGuard(net::TimeLimits limits) { net::set_time_limits(limits); }
    ~TimeLimitsGuard() { net::set_time_limits(saved_); }
    TimeLimitsGuard(const TimeLimitsGuard&) = delete;
    TimeLimitsGuard& operator=(const TimeLimitsGuard&) = delete;

    const net::TimeLimits& saved() const { return saved_; }

  private:
    net::TimeLimits saved_ = net::time_limits();
};

}  // namespace test_support
