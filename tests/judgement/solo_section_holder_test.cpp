// The per-player solo-section holder: which record it picks and what it
// hands on.
#include "game/rules/guitar/solo_section_holder.h"
#include "game/session/game_time.h"
#include "game/session/solo_sections.h"

#include <gtest/gtest.h>

namespace {

// Numbers the twelve components upward from base, so that a swapped or skipped one shows:
// Record(100.0f, 2.75) has 100 + 1 * 4 + 2 = 106 in m_aValues[1].v[2].
SSoloSectionRecord Record(f32 base, f64 value) {
    SSoloSectionRecord r;
    for (u32 i = 0; i < 3; ++i)
        for (u32 k = 0; k < 4; ++k) r.m_aValues[i].v[k] = base + f32(i * 4 + k);
    r.m_dValue = value;
    return r;
}

// Compares exactly, without a tolerance, because the values are meant to be copied and not
// computed. The game time is not part of a record, so a test that cares about it checks
// m_fGameTime itself.
void ExpectHolds(const SSoloSectionOutput& out, const SSoloSectionRecord& r) {
    for (u32 i = 0; i < 3; ++i)
        for (u32 k = 0; k < 4; ++k) EXPECT_EQ(out.m_aValues[i].v[k], r.m_aValues[i].v[k]) << i << "," << k;
    EXPECT_EQ(out.m_dValue, r.m_dValue);
}

class SoloSectionHolder : public ::testing::Test {
protected:
    void SetUp() override {
        time = CreateGameTimeRecord();
        time->SetTime(12.5f);
        // Readers of the second offset would see 12.25.
        time->SetLatency(0.25f);
    }
    void TearDown() override { DestroyGameTimeRecord(); }

    CGameTimeRecord* time = nullptr;
    CGuitarPlayerState* none[2] = {};
    CGemStream* streams[2] = {};
    CSoloSections sections{none, streams};
    // The bases lie 100 apart and a record spans 12 values, so no component is shared between two
    // records and a copy of the wrong one cannot pass.
    SSoloSectionRecord records[3] = {Record(0.0f, 1.5), Record(100.0f, 2.75), Record(200.0f, -4.0)};
};

TEST_F(SoloSectionHolder, RefreshHandsOnTheSelectedRecordAtTheGameTimeWithTheFirstOffset) {
    SSoloSectionOutput out;
    CSoloSectionHolder holder(&sections, 1, {records, 3}, &out);
    EXPECT_EQ(holder.GetSections(), &sections);
    EXPECT_EQ(holder.GetPlayerIndex(), 1);

    ASSERT_TRUE(holder.Select(1));
    ASSERT_TRUE(holder.Refresh());
    ExpectHolds(out, records[1]);
    EXPECT_FLOAT_EQ(out.m_fGameTime, 12.5f);

    // A later frame: a new record and the clock moved on.
    time->SetTime(13.0f);
    ASSERT_TRUE(holder.Select(2));
    ASSERT_TRUE(holder.Refresh());
    ExpectHolds(out, records[2]);
    EXPECT_FLOAT_EQ(out.m_fGameTime, 13.0f);
}

TEST_F(SoloSectionHolder, AnIndexOutsideTheTableSelectsNothingAndRefreshLeavesTheOutput) {
    struct SCase {
        const char* name;
        SSoloSectionTable table;
        i32 index;
    };
    // Each row fails for its own reason. With no table, index 0 lies within the count of 3, so the
    // null pointer alone must stop it; with the empty table the pointer is good and the count
    // must.
    const SCase cases[] = {
        {"negative", {records, 3}, -1},
        {"one past the end", {records, 3}, 3},
        {"empty table", {records, 0}, 0},
        {"no table", {nullptr, 3}, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SSoloSectionOutput out;
        // Neither value occurs in the records or on the clock, so a write by the failed Refresh
        // would show.
        out.m_dValue = 99.0;
        out.m_fGameTime = -1.0f;
        CSoloSectionHolder holder(&sections, 0, c.table, &out);
        // A record picked before is dropped, not copied again.
        if (c.table.m_pRecords && c.table.m_uCount > 0) ASSERT_TRUE(holder.Select(0));
        EXPECT_FALSE(holder.Select(c.index));
        EXPECT_EQ(holder.GetSelected(), nullptr);
        EXPECT_FALSE(holder.Refresh());
        EXPECT_EQ(out.m_dValue, 99.0);
        EXPECT_EQ(out.m_fGameTime, -1.0f);
    }
}

TEST_F(SoloSectionHolder, WithoutAnOutputNothingIsWritten) {
    CSoloSectionHolder holder(&sections, 0, {records, 3}, nullptr);
    // Selecting does not depend on the output: it succeeds here, and the missing output makes
    // Refresh alone fail.
    ASSERT_TRUE(holder.Select(0));
    EXPECT_FALSE(holder.Refresh());
}

}  // namespace
