#pragma once
// Inside the HTTP layer: libcurl's global state with the process-wide cookie store (a share
// handle whose locks live here) and the time limits, and one RAII holder per curl resource.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include <curl/curl.h>

namespace net::detail {

// libcurl's global state and the one cookie store of the process. Created on first use and
// never destroyed: workers may still be inside a request while the process ends.
struct Global {
    CURLcode init_result;
    CURLSH* share = nullptr;
    std::mutex locks[CURL_LOCK_DATA_LAST];
    std::atomic<std::int64_t> connect_ms{10000};
    std::atomic<std::int64_t> stall_ms{20000};
    std::atomic<std::int64_t> total_ms{30000};
    std::atomic<std::int64_t> slow_ms{30000};

    Global() : init_result(curl_global_init(CURL_GLOBAL_DEFAULT)) {
        if (init_result != CURLE_OK) return;
        share = curl_share_init();
        if (!share) return;
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Global::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Global::unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
        static_cast<Global*>(user)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* user) {
        static_cast<Global*>(user)->locks[data].unlock();
    }
    bool ready() const { return init_result == CURLE_OK && share != nullptr; }
};

// Created on first use (before main(), see curl_global.cpp) and never destroyed: workers may
// still be inside a request while the process ends.
Global& global();

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyPtr = std::unique_ptr<CURL, EasyDeleter>;
using MultiPtr = std::unique_ptr<CURLM, MultiDeleter>;
using SlistPtr = std::unique_ptr<curl_slist, SlistDeleter>;

}  // namespace net::detail
