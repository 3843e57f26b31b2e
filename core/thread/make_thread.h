#pragma once
// std::thread throws when the system cannot make a thread (out of memory,
// the process's thread limit); callers turn that into a failure of their own
// feature instead of an uncaught exception.
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

// Starts `thread` (which must not be joinable) on `body`: 0 when it runs,
// else the system's error, with `thread` left empty.
template <class F>
[[nodiscard]] int MakeThread(std::thread& thread, F&& body) {
    try {
        thread = std::thread(std::forward<F>(body));
        return 0;
    } catch (const std::system_error& e) {
        return e.code().value() != 0 ? e.code().value() : EAGAIN;
    }
}
