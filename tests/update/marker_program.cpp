// Stands in for a new version of the program: it leaves a mark beside itself (the command line
// it was started with, one argument a line; and, when the update said it started it, that
// mark's value in "started-by-update.mark") and keeps running for a few seconds, as a program
// that started well does. With XINGHE_MARKER_EXIT set it ends at once with that exit status,
// as a new version that cannot run would.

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
    if (const char* status = std::getenv("XINGHE_MARKER_EXIT")) return std::atoi(status);
    std::this_thread::sleep_for(std::chrono::seconds(4));
    return 0;
}
