#pragma once
#include "core/base/types.h"

#include <vector>

// Little-endian column bytes, as a row's columns are sent.
struct SColumns {
    std::vector<u8> bytes;
    SColumns& U32(u32 v) {
        for (u32 i = 0; i < 4; ++i) bytes.push_back(u8(v >> (8 * i)));
        return *this;
    }
    SColumns& U64(u64 v) { return U32(u32(v)).U32(u32(v >> 32)); }
};
