/*
 * Rebuilds full sequence numbers from their low bits, and records which of the latest 32 numbers
 * were seen in a mask that slides with the highest.
 */
#include "online/sdk/foundation/lk_sequence.h"

int32_t lkSequenceNumber::extend(int32_t reference, uint32_t low, uint32_t bits) {
    if (bits == 0 || bits > 31) return reference;
    const int64_t m = int64_t(1) << bits;
    const int64_t w = int64_t(low & uint32_t(m - 1));
    const int64_t r = int64_t(reference) % m;  // the sign of the reference
    const int64_t base = int64_t(reference) - r;
    if (r < 0) return int32_t(w);
    if (w == r) return reference;
    int64_t full = base + w;
    // With 8 bits, reference 250 and low 3, base is 0 and the distance 247 exceeds 128, so the
    // result is 259, not 3.
    if (r > w && r - w > m / 2) full += m;
    else if (w > r && w - r > m / 2) full -= m;
    // Past the ends of the 32-bit range the number wraps, as on the wire.
    return int32_t(uint32_t(uint64_t(full)));
}

int32_t lkReplayWindow::update(uint32_t full) {
    // After reset the highest reads as -1 here, so number 0 is accepted as new with d 1.
    if (int32_t(full) > int32_t(m_highest)) {
        const uint32_t d = full - m_highest;
        // A shift by 32 or more is undefined, so a long jump starts a new mask holding just the
        // new number.
        m_mask = d > 31 ? 1u : (m_mask << d) | 1u;
        m_highest = full;
        return d > 31 ? 2 : 1;
    }
    const uint32_t d = m_highest - full;
    if (d > 31) return -2;
    if (m_mask & (1u << d)) return 0;
    m_mask |= 1u << d;
    return -1;
}
