#include "net/curl_global.h"

namespace net::detail {

Global& global() {
    static Global* const instance = new Global;
    return *instance;
}

namespace {

// Set up before main() runs, on the main thread, as libcurl asks of its global set-up. What the
// set-up leaves with its thread (the TLS library's per-thread state) then stays with the one
// thread that lasts as long as the process, not with a worker that may be ending as the
// process ends.
[[maybe_unused]] const bool set_up_at_start = (global(), true);

}  // namespace

}  // namespace net::detail
