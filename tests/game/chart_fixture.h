#pragma once
// Charts for tests, compiled from source text into buffers of exactly the
// file's size, so that any read or write past the end is caught by ASan.
#include "game/chart/xmk_file.h"
#include "game/chart/xmk_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace chart_test {

inline std::vector<u8> Compile(const std::string& source) {
    std::vector<u8> bytes;
    std::string error;
    EXPECT_TRUE(CompileXmkSource(source, bytes, error)) << error;
    return bytes;
}

struct SExactBuffer {
    std::unique_ptr<u8[]> data;
    size_t size = 0;
    explicit SExactBuffer(const std::vector<u8>& bytes, size_t length = ~size_t(0))
        : size(length == ~size_t(0) ? bytes.size() : length) {
        data.reset(new u8[size ? size : 1]);
        std::memcpy(data.get(), bytes.data(), std::min(size, bytes.size()));
    }
    std::vector<u8> Bytes() const { return std::vector<u8>(data.get(), data.get() + size); }
};

inline void PatchBE32(std::vector<u8>& bytes, size_t offset, u32 value) { Xmk::WriteBE32(bytes.data() + offset, value); }

// The chart of the common sample: one tempo of 500,000 us per quarter, a
// 4/4 signature, the text "Intro" at 0.5 s and one gem.
inline const char* kSampleSource =
    "tempo tick=0 usq=500000\n"
    "timesig tick=0 measure=1 sig=4/4\n"
    "event start=0.5 type=300 text=\"Intro\"   # a section name\n"
    "event start=1.0 end=1.5 type=5 b11=4\n";

}  // namespace chart_test
