// The per-gem record of the highway: the highlighter's state bits, the gem's
// own bits, the 15-bit index and the times relative to the drawing time.
#include "game/rules/guitar/gem_stream.h"
#include "hud/highway/highway_gem.h"

#include <gtest/gtest.h>

namespace {

class CHighlighter : public IGemHighlighter {
public:
    u32 state = 0, streak = 0;
    bool hit = false, active = false, vanta = false, further = false;
    u32 GetPlayState(u32) const override { return state; }
    bool IsHit(u32) const override { return hit; }
    bool GetFurtherFlag(u32) const override { return further; }
    u32 GetStreak(u32) const override { return streak; }
    bool IsVantaPowerActive(u32) const override { return active; }
    bool IsVantaPowerGem(u32) const override { return vanta; }
};

GemRecord Gem(u32 type, bool sustain, bool hammerOn) {
    GemRecord g;
    g.m_uFlags = type | (sustain ? GemRecord::kSustainBit : 0u) | (hammerOn ? GemTypes::kHammerOnBit : 0u);
    g.m_fTime = 12.0f;
    g.m_fEnd = 13.5f;
    return g;
}

}  // namespace

TEST(HighwayGemInstance, FlagsFromTheHighlighterAndTheGem) {
    CHighlighter h;
    h.state = 0xF;  // masked to 3 bits
    h.streak = 5;
    h.hit = h.active = h.vanta = h.further = true;
    CHighwayGemInstance g;
    g.flags = 0xE0000000u;
    CHighwayGemInstance::Set(g, Gem(GemTypes::kGuitarBase[2], true, true), 40000, &h, 10.0f, false, true, 7);
    EXPECT_EQ(g.flags & 7u, 7u);
    EXPECT_EQ((g.flags >> 3) & 7u, 5u);
    EXPECT_TRUE(g.flags & CHighwayGemInstance::kHammerOn);
    EXPECT_TRUE(g.flags & CHighwayGemInstance::kDoubleValue);
    EXPECT_TRUE(g.flags & CHighwayGemInstance::kHeld);
    EXPECT_TRUE(g.flags & CHighwayGemInstance::kVantaPowerActive);
    EXPECT_TRUE(g.flags & CHighwayGemInstance::kFurther);
    EXPECT_TRUE(g.flags & CHighwayGemInstance::kHit);
    EXPECT_TRUE(g.flags & CHighwayGemInstance::kVantaPowerGem);
    EXPECT_EQ(g.GetIndex(), 40000u & 0x7FFFu) << "a gem index past 32767 keeps its low 15 bits";
    EXPECT_EQ(g.flags & 0xE0000000u, 0xE0000000u) << "bits 29-31 are left";
    EXPECT_FLOAT_EQ(g.start, 2.0f);
    EXPECT_FLOAT_EQ(g.end, 3.5f);
    EXPECT_EQ(g.value, 7);

    // In touch mode no gem is a hammer-on.
    CHighwayGemInstance::Set(g, Gem(GemTypes::kTouchFirstLane[2], false, true), 1, &h, 0.0f, true, false, 0);
    EXPECT_FALSE(g.flags & CHighwayGemInstance::kHammerOn);
    EXPECT_FALSE(g.flags & CHighwayGemInstance::kHeld);

    // An open note's id sets the open bit.
    CHighwayGemInstance::Set(g, Gem(15, false, false), 2, &h, 0.0f, false, false, 0);
    EXPECT_TRUE(g.flags & CHighwayGemInstance::kOpen);

    // A refresh takes the state bits again and keeps the rest.
    h.state = 2;
    h.hit = false;
    h.streak = 0;
    const u32 before = g.flags;
    CHighwayGemInstance::Refresh(g, Gem(GemTypes::kTouchFirstLane[2], false, true), &h, 0.0f, true);
    EXPECT_EQ(g.flags & 7u, 2u);
    EXPECT_FALSE(g.flags & CHighwayGemInstance::kHit);
    EXPECT_EQ(g.flags & CHighwayGemInstance::kIndexMask, before & CHighwayGemInstance::kIndexMask);
}
