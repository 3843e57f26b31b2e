// The on-demand onboarding holds bit 1 of the game's block masks 3 and 4
// while it lives, and its end clears them and bit 8 of mask 0 whatever
// they held before; the other bits stay.
#include "game/rules/channel_gameponents.h"

#include "game/services/game_data.h"

#include <gtest/gtest.h>

namespace {

TEST(OnDemandOnboarding, ItsLifeSetsAndItsEndClearsTheBlockBits) {
    for (u32 before : {0u, 0xFFFFFFFFu, 0x10u}) {
        SCOPED_TRACE(before);
        CGameData data;
        ASSERT_EQ(CGameData::Get(), &data);
        for (u32 m = 0; m < CGameData::kBlockMasks; ++m) {
            data.SetBlockBits(0, 0xFFFFFFFFu, m);
            data.SetBlockBits(1, before, m);
        }
        {
            CGameponentQBTVOnDemandOnboarding onboarding;
            ASSERT_EQ(onboarding.Initialise(nullptr), 0u);
            EXPECT_EQ(data.GetBlockMask(3), before | 1u);
            EXPECT_EQ(data.GetBlockMask(4), before | 1u);
            EXPECT_EQ(data.GetBlockMask(0), before) << "mask 0 is untouched while it lives";
            data.SetBlockBits(1, 8u, 0);
            EXPECT_EQ(onboarding.Shutdown(), 0u);
        }
        EXPECT_EQ(data.GetBlockMask(3), before & ~1u);
        EXPECT_EQ(data.GetBlockMask(4), before & ~1u);
        EXPECT_EQ(data.GetBlockMask(0), before & ~8u);
        EXPECT_EQ(data.GetBlockMask(1), before);
        EXPECT_EQ(data.GetBlockMask(2), before);
    }
}

TEST(OnDemandOnboarding, WithoutAGameItChangesNothingAndEndsCleanly) {
    ASSERT_EQ(CGameData::Get(), nullptr);
    CGameponentQBTVOnDemandOnboarding onboarding;
    EXPECT_EQ(onboarding.Initialise(nullptr), 0u);
    EXPECT_EQ(onboarding.Shutdown(), 0u);
}

}  // namespace
