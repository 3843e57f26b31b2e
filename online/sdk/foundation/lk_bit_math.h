#pragma once
// Integer helpers of the bit buffer's ranged values and the containers.
#include <cstdint>

class lkBitMath {
public:
    // x when x is a power of two, else the next higher one; 1 for 0 and 0
    // above 2^31.
    static uint32_t nextPowerOfTwo(uint32_t x);
    // The position of the highest set bit; 0 for 0.
    static uint32_t floorLog2(uint32_t x);
};
