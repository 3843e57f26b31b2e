#pragma once
// Ends the test program when the scope it guards has not been left within
// the time given: a wait that never ends fails its test instead of holding
// the whole run until CTest's own limit.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

class CWatchdog {
public:
    CWatchdog(const char* what, std::chrono::milliseconds limit)
        : m_thread([this, what, limit] {
              std::unique_lock<std::mutex> hold(m_lock);
              if (!m_left.wait_for(hold, limit, [this] { return m_bDone; })) {
                  std::fprintf(stderr, "watchdog: %s did not end within %lld ms\n", what,
                               static_cast<long long>(limit.count()));
                  std::fflush(stderr);
                  std::_Exit(3);
              }
          }) {}
    ~CWatchdog() {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_bDone = true;
        }
        m_left.notify_all();
        m_thread.join();
    }
    CWatchdog(const CWatchdog&) = delete;
    CWatchdog& operator=(const CWatchdog&) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_left;
    bool m_bDone = false;
    std::thread m_thread;  // last: the members it reads exist before it starts
};
