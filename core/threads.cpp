#include "core/threads.h"

#include <cstdio>
#include <cstdlib>

#include <thread>

namespace core {

void start_worker(std::function<void()> routine) { std::thread(std::move(routine)).detach(); }

void end_process(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace core
