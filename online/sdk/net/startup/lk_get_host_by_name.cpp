/*
 * Runs a blocking name lookup on its own thread while the owner polls. The atomic state ties the
 * two sides together: start sets it to pending, and a finished lookup, a time-out and a cancel
 * each try to move it on from there, so only the first takes effect. After any outcome, cleanup
 * must run before start works again.
 */
#include "online/sdk/net/startup/lk_get_host_by_name.h"

#include "online/sdk/foundation/lk_log.h"
#include "online/sdk/platform/lk_platform.h"

#include <cstring>

bool lkGetHostByNameConfig::check() const {
    if (timeout < 1.0f || timeout > 40.0f) {
        lkLogMessage("host lookup time-out %f outside 1..40 s", double(timeout));
        return false;
    }
    return true;
}

lkGetHostByName::lkGetHostByName(uint32_t stackSize) : m_stackSize(stackSize) {}

lkGetHostByName::~lkGetHostByName() { cleanup(); }

bool lkGetHostByName::start(const char* host, lkGetHostByNameConfig config) {
    if (getStatus() != LK_GETHOSTBYNAME_IDLE || !host) return false;
    m_thread = new lkThread(this, 0, m_stackSize, 0);
    m_stopwatch.reset();
    m_stopwatch.start();
    m_timeout = config.timeout;
    // Only logs; the lookup goes ahead with the value given.
    config.check();
    // Must precede the thread's start, because run returns at once if it does not find the pending
    // state.
    m_state.store(LK_GETHOSTBYNAME_PENDING, std::memory_order_release);
    // The length includes the terminator, since run reads the argument as a C string.
    if (m_thread->start(host, uint32_t(std::strlen(host) + 1))) return true;
    m_state.store(LK_GETHOSTBYNAME_THREAD_FAILED, std::memory_order_release);
    return false;
}

void lkGetHostByName::run(void* argument) {
    if (getStatus() != LK_GETHOSTBYNAME_PENDING) return;
    const uint32_t count =
        lkPlatform::getHostByName(LK_AF_UNSPEC, static_cast<const char*>(argument), m_addresses, kMaxAddresses);
    m_count = count;
    // Published after the results; a lookup the owner gave up on keeps
    // its cancelled or timed-out state.
    uint32_t expected = LK_GETHOSTBYNAME_PENDING;
    // The release half of this exchange makes the addresses and count visible to a reader whose
    // getStatus sees the new state.
    m_state.compare_exchange_strong(expected, count ? LK_GETHOSTBYNAME_DONE : LK_GETHOSTBYNAME_FAILED,
                                    std::memory_order_acq_rel);
}

void lkGetHostByName::pump() {
    if (getStatus() != LK_GETHOSTBYNAME_PENDING || !(m_stopwatch.getElapsedTimeInSeconds() > m_timeout)) return;
    // The lookup may finish between the check above and this exchange. Its result then stands and
    // nothing is cancelled.
    uint32_t expected = LK_GETHOSTBYNAME_PENDING;
    if (m_state.compare_exchange_strong(expected, LK_GETHOSTBYNAME_TIMED_OUT, std::memory_order_acq_rel))
        lkPlatform::cancelHostLookup(this);
}

bool lkGetHostByName::resultsSettled() const {
    const uint32_t state = getStatus();
    if (state == LK_GETHOSTBYNAME_DONE || state == LK_GETHOSTBYNAME_FAILED) return true;
    // Otherwise the lookup thread may still be writing them.
    return !m_thread || !m_thread->isRunning();
}

uint32_t lkGetHostByName::getNumAddresses() const { return resultsSettled() ? m_count : 0; }

void lkGetHostByName::getAddress(lkInetAddr& out, uint32_t index) const {
    lkPlatform::initInetAddr(out);
    if (resultsSettled() && index < m_count && index < kMaxAddresses) out = m_addresses[index];
}

void lkGetHostByName::cancel() {
    uint32_t expected = LK_GETHOSTBYNAME_PENDING;
    if (m_state.compare_exchange_strong(expected, LK_GETHOSTBYNAME_CANCELLED, std::memory_order_acq_rel))
        lkPlatform::cancelHostLookup(this);
}

void lkGetHostByName::cleanup() {
    if (getStatus() == LK_GETHOSTBYNAME_IDLE) return;
    // Cancelling first lets a thread that has not yet begun its lookup return without doing it.
    cancel();
    if (m_thread) {
        // The system resolver cannot be cancelled safely (it may hold its
        // own locks), so the lookup is left to finish and waited for.
        m_thread->join();
        delete m_thread;
        m_thread = nullptr;
    }
    m_state.store(LK_GETHOSTBYNAME_IDLE, std::memory_order_release);
}
