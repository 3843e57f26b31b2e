#include "online/sdk/foundation/lk_bit_math.h"

uint32_t lkBitMath::nextPowerOfTwo(uint32_t x) {
    if (x <= 1) return 1;
    if (x > 0x80000000u) return 0;  // no 32-bit power of two is larger
    uint32_t power = 1;
    while (power < x) power <<= 1;
    return power;
}

uint32_t lkBitMath::floorLog2(uint32_t x) {
    uint32_t position = 0;
    while (x >>= 1) ++position;
    return position;
}
