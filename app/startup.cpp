#include "app/startup.h"

#include <vector>

#include "app/controls.h"
#include "app/texts.h"
#include "core/files.h"
#include "core/paths.h"
#include "core/threads.h"
#include "gui/ui.h"

namespace app {

namespace {

// Never destroyed: workers read them while the process ends.
config::Endpoints& endpoint_record() {
    static auto* record = new config::Endpoints;
    return *record;
}
std::function<void()>& version_check() {
    static auto* routine = new std::function<void()>([] {});
    return *routine;
}
WorkerStarter& worker_starter() {
    static auto* starter = new WorkerStarter([](std::function<void()> routine) { core::start_worker(std::move(routine)); });
    return *starter;
}

}  // namespace

const config::Endpoints& endpoints() { return endpoint_record(); }

void set_version_check(std::function<void()> routine) { version_check() = std::move(routine); }

void set_worker_starter(WorkerStarter starter) {
    worker_starter() = starter ? std::move(starter) : WorkerStarter([](std::function<void()> routine) {
        core::start_worker(std::move(routine));
    });
}

void handle_main_window_creation() { handle_main_window_creation_in(core::run_directory()); }

void handle_main_window_creation_in(const std::string& directory) {
    const std::string path = directory + '/' + config::config_file_name;
    std::vector<unsigned char> raw;
    if (core::file_exists(path)) {
        // A huge file is not read (nor waited for here); the search then says its address is unusable.
        raw = config::read_config_file(path);
    } else {
        gui::message_box(texts::missing_config(), texts::error_title());
        request_main_window_close();  // queued: the rest of the handler still runs
    }
    // The version check does not need the configuration, so it starts before decryption,
    // and also when the file is missing.
    worker_starter()(version_check());
    endpoint_record() = config::read_endpoints(raw);
}

}  // namespace app
