// The pooled gem-markup record of remote play: a reset clears the gem it
// marks and sets markup state 39, whatever the pool keeps in the upper bits.
#include "game/rules/remote_guitar_play.h"

#include <gtest/gtest.h>

namespace {

TEST(RemoteGemMarkupRecord, ResetSetsStateThirtyNineAndKeepsTheUpperSevenBits) {
    const struct {
        u16 before;
        u16 after;
    } cases[] = {
        {0x0000, 0x0027},  // a fresh record
        {0x01FF, 0x0027},  // every state bit set, no upper bit
        {0xFE00, 0xFE27},  // every upper bit set, state 0
        {0xFFFF, 0xFE27},
        {0x0200, 0x0227},  // the lowest upper bit alone
        {0x8127, 0x8027},  // bit 8 is a state bit: cleared
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        CRemoteGemMarkupRecord r;
        r.SetStateWord(c.before);
        r.Reset();
        EXPECT_EQ(r.GetStateWord(), c.after);
        EXPECT_EQ(r.GetMarkupState(), 39u);
        r.Reset();  // a second reset changes nothing more
        EXPECT_EQ(r.GetStateWord(), c.after);
    }
}

TEST(RemoteGemMarkupRecord, ResetClearsTheGemItMarks) {
    CRemoteGemMarkupRecord r;
    r.GetGem() = GemRecord{17, GemRecord::kSustainBit, 2.5f, 3.0f};
    r.SetStateWord(0x4003);
    r.Reset();
    EXPECT_EQ(r.GetGem().m_uId, 0u);
    EXPECT_EQ(r.GetGem().m_uFlags, 0u);
    EXPECT_EQ(r.GetGem().m_fTime, 0.0f);
    EXPECT_EQ(r.GetGem().m_fEnd, 0.0f);
    EXPECT_EQ(r.GetStateWord(), 0x4027u);
}

}  // namespace
