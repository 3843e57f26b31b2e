#pragma once
// Resolves one host name on a thread of its own; the owner polls for the
// result once per frame and gives up after a time-out of its own.
#include "online/sdk/foundation/lk_addr.h"
#include "online/sdk/foundation/lk_clock.h"
#include "online/sdk/foundation/lk_thread.h"

#include <atomic>
#include <cstdint>

struct lkGetHostByNameConfig {
    float timeout = 10.0f;  // seconds

    // Reports a time-out outside 1..40 s; the value is used as it is.
    bool check() const;
};

enum lkGetHostByNameStatus : uint32_t {
    LK_GETHOSTBYNAME_IDLE = 0,
    LK_GETHOSTBYNAME_PENDING = 1,
    LK_GETHOSTBYNAME_DONE = 2,
    LK_GETHOSTBYNAME_FAILED = 3,
    LK_GETHOSTBYNAME_CANCELLED = 4,
    LK_GETHOSTBYNAME_TIMED_OUT = 5,
    LK_GETHOSTBYNAME_THREAD_FAILED = 6,
};

class lkGetHostByName : public lkRunnable {
public:
    static constexpr uint32_t kMaxAddresses = 4;

    // stackSize 0: the platform's default.
    explicit lkGetHostByName(uint32_t stackSize = 0);
    lkGetHostByName(const lkGetHostByName&) = delete;
    lkGetHostByName& operator=(const lkGetHostByName&) = delete;
    ~lkGetHostByName() override;

    // Only from the idle state. The host name is copied.
    bool start(const char* host, lkGetHostByNameConfig config);
    // The time-out check, once per frame while pending.
    void pump();
    uint32_t getStatus() const { return m_state.load(std::memory_order_acquire); }
    uint32_t getNumAddresses() const;
    // out is reset to the unset address, then given result index if any.
    void getAddress(lkInetAddr& out, uint32_t index) const;
    // A pending lookup becomes cancelled; other states stay.
    void cancel();
    // Back to idle: waits for the lookup thread to end.
    void cleanup();

    // The lookup thread's body.
    void run(void* argument) override;

private:
    // Whether the results may be read now without racing the lookup thread.
    bool resultsSettled() const;

    lkStopwatch m_stopwatch;
    std::atomic<uint32_t> m_state{LK_GETHOSTBYNAME_IDLE};
    lkThread* m_thread = nullptr;
    float m_timeout = 10.0f;
    lkInetAddr m_addresses[kMaxAddresses];
    uint32_t m_count = 0;
    uint32_t m_stackSize;
};
