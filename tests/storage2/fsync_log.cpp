/*
 * Logs the path behind each descriptor passed to fsync between Start and Stop, then hands the call
 * on; the linker's --wrap option routes callers to __wrap_fsync, and the mutex guards the list
 * they share.
 */
#include "tests/support/fsync_log.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <mutex>
#include <unistd.h>

extern "C" int __real_fsync(int fd);

namespace {
std::atomic<bool> g_on{false};
std::mutex g_lock;
std::vector<std::string> g_paths;
}  // namespace

extern "C" int __wrap_fsync(int fd) {
    if (g_on.load()) {
        char link[64], target[PATH_MAX];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = readlink(link, target, sizeof target - 1);
        std::lock_guard<std::mutex> hold(g_lock);
        // An unreadable link still leaves a "?" entry, so the call shows.
        g_paths.emplace_back(n > 0 ? std::string(target, size_t(n)) : std::string("?"));
    }
    return __real_fsync(fd);
}

namespace FsyncLog {
void Start() {
    std::lock_guard<std::mutex> hold(g_lock);
    g_paths.clear();
    g_on.store(true);
}

std::vector<std::string> Stop() {
    g_on.store(false);
    std::lock_guard<std::mutex> hold(g_lock);
    return std::move(g_paths);
}
}  // namespace FsyncLog
