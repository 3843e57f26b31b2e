// What the gameplay units share at start-up: controller ids, the stored
// enumeration rule, and the kill-switch query of the option lists.
#include "game/config/config_constants.h"
#include "game/game_host.h"
#include "game/types/unit_statics.h"
#include "tests/support/session_hooks.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>

namespace {

using namespace ConfigConstants;

// ControllerId keeps the category in the upper 16 bits and the name's CRC-16 in the lower. With
// kControlMap as 2, "123456789" gives 0x00020000 | 0x29B1 = 0x000229B1.
TEST(UnitStatics, ControllerIdsCarryTheCategoryAndTheNamesCrc16) {
    EXPECT_EQ(Crc16Name("123456789").Value(), 0x29B1u);
    EXPECT_EQ(ControllerId("123456789", kControlMap), 0x000229B1u);
    // A set drops duplicates, so its size matches the sum of the three tables only if no two names
    // share an id, within a table or across them.
    std::set<u32> ids;
    for (const char* n : kControllerTemplates) ids.insert(ControllerId(n, kControllerTemplate));
    for (const char* n : kControlMaps) ids.insert(ControllerId(n, kControlMap));
    for (const char* n : kControllerAddOns) ids.insert(ControllerId(n, kControllerAddOn));
    EXPECT_EQ(ids.size(), std::size(kControllerTemplates) + std::size(kControlMaps) + std::size(kControllerAddOns));
    EXPECT_EQ(std::size(kControllerTemplates) + std::size(kControlMaps) + std::size(kControllerAddOns), 19u);
    EXPECT_EQ(ControllerId("UIControlMap", kControlMap) >> 16, 2u);
}

// Values 0 to 5 are kept and 6 upwards fall back to the second argument: 5 stays 5, while 6 and
// 200 become 0.
TEST(UnitStatics, StoredEnumerationsOutsideTheirSixValuesBecomeTheDefault) {
    for (u32 v : {6u, 200u}) EXPECT_EQ(StoredEnum(v, 0), 0u) << v;
    EXPECT_EQ(StoredEnum(5, 0), 5u);
}

// Reads all N characters by index instead of stopping at the first zero, so a stray character
// behind the terminator would be seen.
template <u32 N>
void ExpectEmptyAndZeroFilled(const CFixedString<N>& s) {
    EXPECT_EQ(s.Length(), 0u);
    EXPECT_EQ(s.Capacity(), N);
    for (u32 i = 0; i < N; ++i) ASSERT_EQ(s.c_str()[i], 0) << N << " at " << i;
}

TEST(UnitStatics, TheSharedCountsNoneWordsNullIdAndEmptyTexts) {
    EXPECT_EQ(UnitStatics::kCountOne, 1u);
    EXPECT_EQ(UnitStatics::kCountTwo, 2u);
    for (i32 v : UnitStatics::kAllBits) EXPECT_EQ(u32(v), 0xFFFFFFFFu);
    EXPECT_EQ(std::size(UnitStatics::kAllBits), 5u);
    EXPECT_EQ(UnitStatics::kNullUserId.m_uId, CCorventUserID::kNull);
    EXPECT_EQ(UnitStatics::kNullUserId, CCorventUserID{});
    ExpectEmptyAndZeroFilled(UnitStatics::kEmptyText135);
    for (const auto& s : UnitStatics::kEmptyText240) ExpectEmptyAndZeroFilled(s);
    for (const auto& s : UnitStatics::kEmptyText128) ExpectEmptyAndZeroFilled(s);
    for (u32 r = 0; r < 2; ++r)
        for (u32 c = 0; c < 4; ++c)
            EXPECT_EQ(UnitStatics::kFlashIdentityRows[r][c], r == c ? 1.0f : 0.0f) << r << "," << c;
}

TEST(UnitStatics, OnlyTheCompanionAppFeatureAsksTheKillSwitch) {
    // The hooks are global and the test's own live on the stack, so the old pointer must be put
    // back before the test returns. The checks in between are EXPECTs, which let the run reach
    // that line.
    IGameSessionHooks* saved = GameHost::GetSessionHooks();
    CTestSessionHooks hooks;
    GameHost::SetSessionHooks(&hooks);
    for (u32 feature : {0u, 2u, 8u, 0xFFFFFFFFu}) EXPECT_FALSE(IsFeatureKillSwitched(feature)) << feature;
    EXPECT_EQ(hooks.asked, 0u);
    EXPECT_FALSE(IsFeatureKillSwitched(1));
    EXPECT_EQ(hooks.lastService, 8u);
    // Whatever the switch answers, the companion entries stay hidden.
    hooks.available = false;
    EXPECT_FALSE(IsFeatureKillSwitched(1));
    EXPECT_EQ(hooks.asked, 2u);
    GameHost::SetSessionHooks(nullptr);
    EXPECT_FALSE(IsFeatureKillSwitched(1));
    GameHost::SetSessionHooks(saved);
}

}  // namespace
