// Chord tables: five arrays of empty chord records from the gem markup heap,
// allocated once, and a clear answer when the heap cannot supply them.
#include "game/rules/gem_chord_table.h"

#include "core/log/log.h"
#include "tests/core/test_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

bool AllEmpty(const CGemChordTable& t) {
    for (u32 d = 0; d < CGemChordTable::kDifficulties; ++d) {
        if (t.GetCount(d) != 0) return false;
        for (u32 i = 0; i < t.GetCapacity(); ++i) {
            const SChordRecord& c = t.GetChords(d)[i];
            if (c.m_uFirst != 0xFFFF) return false;
            for (u8 o : c.m_auOffsets)
                if (o != 0xFF) return false;
        }
    }
    return true;
}

// The engine's log lines while it is bound.
struct CLogLines {
    CLogLines() { Log::SetChannelSink(1, LogSink(this, &CLogLines::On)); }
    ~CLogLines() { Log::ClearChannelSink(1); }
    void On(const char*, const char* text) { lines.emplace_back(text); }
    std::vector<std::string> lines;
};

}  // namespace

TEST(GemChordTable, EveryRecordStartsAsNoChordInFiveArraysFromTheHeap) {
    CountingPool pool;
    {
        CGemChordTable table(300, &pool);
        EXPECT_TRUE(table.IsValid());
        EXPECT_EQ(table.GetCapacity(), 300u);
        EXPECT_EQ(pool.allocs, 5u);
        EXPECT_TRUE(AllEmpty(table));
        for (u32 d = 0; d < 5; ++d) EXPECT_TRUE(pool.Owns(table.GetChords(d))) << d;
        EXPECT_EQ(table.GetChords(5), nullptr);
        table.SetCount(4, 1000);
        EXPECT_EQ(table.GetCount(4), 300u);
    }
    EXPECT_EQ(pool.frees, 5u);
    EXPECT_TRUE(pool.blocks.empty());
    // Without a heap the current allocator serves.
    CGemChordTable plain(8);
    EXPECT_TRUE(plain.IsValid());
    EXPECT_TRUE(AllEmpty(plain));
}

TEST(GemChordTable, CapacityZeroHoldsFiveEmptyArrays) {
    CountingPool pool;
    CGemChordTable table(0, &pool);
    EXPECT_TRUE(table.IsValid());
    for (u32 d = 0; d < 5; ++d) EXPECT_EQ(table.GetCount(d), 0u);
    EXPECT_EQ(pool.allocs, 0u);
}

// A heap out of room used to leave a table short of an array without a
// word; the table now reports it, holds nothing and gives back what it got.
TEST(GemChordTable, AnArrayTheHeapCannotSupplyIsReported) {
    for (int fail : {0, 2, 4}) {
        SCOPED_TRACE(fail);
        CountingPool pool;
        pool.failAfter = fail;
        CLogLines printed;
        CGemChordTable table(100, &pool);
        ASSERT_EQ(printed.lines.size(), 1u);
        EXPECT_NE(printed.lines[0].find("difficulty " + std::to_string(fail)), std::string::npos) << printed.lines[0];
        EXPECT_FALSE(table.IsValid());
        EXPECT_EQ(table.GetCapacity(), 0u);
        for (u32 d = 0; d < 5; ++d) EXPECT_EQ(table.GetChords(d), nullptr);
        EXPECT_TRUE(pool.blocks.empty());
        EXPECT_EQ(pool.frees, size_t(fail));
    }
}
