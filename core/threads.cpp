#include "core/threads.h"

#include <thread>

namespace core {

void start_worker(std::function<void()> routine) {
    std::thread(std::move(routine)).detach();
}

}  // namespace core
