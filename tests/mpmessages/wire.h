/*
 * Builds a message as a byte vector through chained appends, integers and float bits going most
 * significant byte first: be32(0x01020304) adds 01 02 03 04.
 */
#pragma once
// Hand-built network-order byte strings for the channel message tests.
#include "core/base/types.h"

#include <cstring>
#include <string>
#include <vector>

namespace mpwire {

struct Wire {
    std::vector<u8> b;
    Wire& u8v(u32 v) {
        b.push_back(u8(v));
        return *this;
    }
    Wire& be32(u32 v) {
        for (int i = 3; i >= 0; --i) b.push_back(u8(v >> (8 * i)));
        return *this;
    }
    Wire& be64(u64 v) {
        for (int i = 7; i >= 0; --i) b.push_back(u8(v >> (8 * i)));
        return *this;
    }
    Wire& f32v(f32 v) {
        // Copies the float's bits instead of converting its value: 1.0f becomes 3F 80 00 00.
        u32 bits;
        std::memcpy(&bits, &v, 4);
        return be32(bits);
    }
    // Length first, no terminator: "ab" gives 00 00 00 02 61 62.
    Wire& text(const std::string& s) {
        be32(u32(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Wire& raw(const std::vector<u8>& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    // The two values every message starts with.
    Wire& head(u64 sender, u32 header) { return be64(sender).be32(header); }
};

}  // namespace mpwire
