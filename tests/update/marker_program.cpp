// Stands in for a new version of the program: it leaves a mark beside itself (the command line
// it was started with, one argument a line; and, when the update said it started it, that
// mark's value in "started-by-update.mark") and keeps running for a few seconds, as a program
// that started well does. With XINGHE_MARKER_SHOWN set it first removes the backup beside it,
// as a new version does once its window has shown. With XINGHE_MARKER_EXIT set it ends at once
// with that exit status, as a new version that cannot run would; with XINGHE_MARKER_CRASH_MS
// it dies (killed, so no core is dumped) that many milliseconds after its start, leaving
// "crashing.mark" first.

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

int main(int argc, char** argv) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    {
        std::ofstream mark(self.parent_path() / "started.mark");
        for (int i = 0; i < argc; ++i) mark << argv[i] << '\n';
    }
    if (const char* by_update = std::getenv("XINGHE_STARTED_BY_UPDATE"))
        std::ofstream(self.parent_path() / "started-by-update.mark") << by_update;
    if (std::getenv("XINGHE_MARKER_SHOWN") != nullptr) std::filesystem::remove(self.string() + ".bak", error);
    if (const char* status = std::getenv("XINGHE_MARKER_EXIT")) return std::atoi(status);
    if (const char* crash_ms = std::getenv("XINGHE_MARKER_CRASH_MS")) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(crash_ms)));
        std::ofstream(self.parent_path() / "crashing.mark") << "crashing";
        ::kill(::getpid(), SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::seconds(4));
    return 0;
}
