#pragma once
// Random numbers: the SDK-wide source over the platform's random device,
// and a small seeded generator for what needs no secrecy.
#include "online/sdk/foundation/lk_memory.h"

#include <cstdint>

class lkRandom : public lkAllocated {
public:
    // Made on first use and registered with lkSingletonRegistry.
    static lkRandom& getInstance();

    void getBytes(void* destination, uint32_t count);
    // 0 when the source yields nothing.
    uint32_t nextUInt32();
    uint32_t getU32() { return nextUInt32(); }
    uint64_t nextUInt64();
    uint32_t getUInt32() { return nextUInt32(); }
    uint64_t getUInt64() { return nextUInt64(); }

private:
    lkRandom() = default;
    static void destroy();
};

// Park-Miller minimal standard generator (16807, 2^31 - 1), by Schrage's
// method.
class lkPseudoRandom : public lkAllocated {
public:
    // Seeded from the low 32 bits of the microsecond clock.
    lkPseudoRandom();
    // A seed outside 1..2^31-2 is brought into it; 0 becomes 12195257.
    explicit lkPseudoRandom(uint32_t seed);

    // The next value, 1..2^31-2.
    uint32_t next();
    // The low byte of each successive value.
    void fill(void* buffer, uint32_t length);
    uint32_t getSeed() const { return m_seed; }

private:
    void setSeed(uint32_t seed);

    uint32_t m_seed = 0;
};
