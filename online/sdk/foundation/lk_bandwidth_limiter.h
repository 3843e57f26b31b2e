#pragma once
// A token bucket over the wall clock: tokens are bytes, the rate is bytes
// per millisecond.
#include <cstdint>

class lkBandwidthLimiter {
public:
    // Rate, burst and tokens 0; disabled.
    explicit lkBandwidthLimiter(uint32_t minimumChunk = 0);

    // Adds the elapsed whole milliseconds times the rate, capped at the burst;
    // an interval that is negative or of 65,000 ms or more adds nothing.
    void update();
    void update(uint64_t nowMicroseconds);
    // n when disabled or covered; 0 when the tokens are below the minimum
    // chunk; else the tokens.
    uint32_t getAllowed(uint32_t n) const;
    // Tokens less n, not below 0.
    void consume(uint32_t n);
    void setEnabled(bool enabled) { m_disabled = !enabled; }
    bool isEnabled() const { return !m_disabled; }
    // Credits the time so far at the old rate, then sets the new rate and
    // burst and caps the tokens at the new burst.
    void configure(uint32_t rate, uint32_t burst);
    void configure(uint32_t rate, uint32_t burst, uint64_t nowMicroseconds);
    void setMinimumChunk(uint32_t bytes) { m_minimumChunk = bytes; }

    // Back to the state of construction with the given minimum.
    void init(uint32_t minimum) { *this = lkBandwidthLimiter(minimum); }
    uint32_t getAvailable(uint32_t wanted) const { return getAllowed(wanted); }
    void setLimited(bool limited) { setEnabled(limited); }
    void setRate(uint32_t rate, uint32_t maximum) { configure(rate, maximum); }
    void setMinimum(uint32_t minimum) { setMinimumChunk(minimum); }

    uint32_t getRate() const { return m_rate; }
    uint32_t getBurst() const { return m_burst; }
    uint32_t getMinimumChunk() const { return m_minimumChunk; }
    uint32_t getTokens() const { return m_tokens; }

private:
    uint32_t m_rate = 0;
    uint32_t m_burst = 0;
    uint32_t m_minimumChunk = 0;
    uint32_t m_tokens = 0;
    uint64_t m_lastUpdate = 0;
    bool m_disabled = true;
};
