#include "online/sdk/foundation/lk_bandwidth_limiter.h"

#include <sys/time.h>

namespace {

// The wall clock in microseconds, as the platform layer reads it.
uint64_t NowMicroseconds() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return uint64_t(now.tv_sec) * 1000000u + uint64_t(now.tv_usec);
}

}  // namespace

lkBandwidthLimiter::lkBandwidthLimiter(uint32_t minimumChunk) : m_minimumChunk(minimumChunk) {}

void lkBandwidthLimiter::update() { update(NowMicroseconds()); }

void lkBandwidthLimiter::update(uint64_t nowMicroseconds) {
    const int64_t elapsed = int64_t(nowMicroseconds - m_lastUpdate) / 1000;
    m_lastUpdate = nowMicroseconds;
    if (elapsed < 0 || elapsed >= 65000) return;
    const uint64_t tokens = uint64_t(m_tokens) + uint64_t(elapsed) * m_rate;
    m_tokens = tokens > m_burst ? m_burst : uint32_t(tokens);
}

uint32_t lkBandwidthLimiter::getAllowed(uint32_t n) const {
    if (m_disabled || m_tokens >= n) return n;
    if (m_tokens < m_minimumChunk) return 0;
    return m_tokens;
}

void lkBandwidthLimiter::consume(uint32_t n) { m_tokens = n >= m_tokens ? 0 : m_tokens - n; }

void lkBandwidthLimiter::configure(uint32_t rate, uint32_t burst) { configure(rate, burst, NowMicroseconds()); }

void lkBandwidthLimiter::configure(uint32_t rate, uint32_t burst, uint64_t nowMicroseconds) {
    update(nowMicroseconds);
    m_rate = rate;
    m_burst = burst;
    if (m_tokens > m_burst) m_tokens = m_burst;
}
