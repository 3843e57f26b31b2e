#include "online/sdk/foundation/lk_bandwidth_limiter.h"

#include "online/sdk/foundation/lk_clock.h"

lkBandwidthLimiter::lkBandwidthLimiter(uint32_t minimumChunk) : m_minimumChunk(minimumChunk) {}

void lkBandwidthLimiter::update() { update(uint64_t(lkPlatform::getMicroseconds())); }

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

void lkBandwidthLimiter::configure(uint32_t rate, uint32_t burst) { configure(rate, burst, uint64_t(lkPlatform::getMicroseconds())); }

void lkBandwidthLimiter::configure(uint32_t rate, uint32_t burst, uint64_t nowMicroseconds) {
    update(nowMicroseconds);
    m_rate = rate;
    m_burst = burst;
    if (m_tokens > m_burst) m_tokens = m_burst;
}
