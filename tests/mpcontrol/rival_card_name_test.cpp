// The rival's player card names the rival as the channel session lists it:
// the card profiles the program installs read the rival's values from the
// options it announced and its name from the multiplayer controller's
// session players, this game hosting and Bo joining over the loopback.
#include "app/hud_component_hooks.h"
#include "game/front/player_card_data.h"
#include "game/rules/score/stats_payloads.h"
#include "multiplayer/options_model.h"
#include "tests/mpcontrol/rivals_world.h"

#include <gtest/gtest.h>

namespace {

using namespace rivalstest;

constexpr u64 kBo = 0x0000000C00000002ull;

class RivalCardName : public RivalsWorld {
protected:
    void SetUp() override {
        RivalsWorld::SetUp();
        if (HasFatalFailure()) return;
        options = Register<OptionsModel>(OptionsModel::kKey, false);
        options->Initialise(nullptr);
        AppHUDComponentHooks::Install();
    }
    void TearDown() override {
        AppHUDComponentHooks::Uninstall();
        RivalsWorld::TearDown();
    }
    void Announce(u64 player, u32 level) {
        CEventDataSkillChange skill;
        skill.m_uOnlinePlayerID = player;
        skill.SuperstarStatus = level;
        Post(OptionsModel::kOptionReceived, &skill);
        EventManager::Instance().Dispatch();
    }

    OptionsModel* options = nullptr;
};

TEST_F(RivalCardName, TheRivalsNameIsTheOneTheSessionListsAndItsValuesTheAnnouncedOnes) {
    PlayerCardHooks::IProfileSource* source = PlayerCardHooks::GetProfileSource();
    ASSERT_NE(source, nullptr);

    // Known to the options before any session: the values, no name.
    CMultiplayerEventDataPlayer joined;
    joined.m_tPlayer.m_userId.m_uId = kBo;
    Post(OptionsModel::kPlayerJoin, &joined);
    Announce(kBo, 9);
    SPlayerCardValues v;
    ASSERT_TRUE(source->ReadRival(kBo, 0, v));
    EXPECT_EQ(v.m_uLevel, 9u);
    EXPECT_STREQ(v.m_szName.c_str(), "") << "no session lists Bo yet";

    HostedWith("Bo", kBo);
    ASSERT_FALSE(HasFailure());
    Announce(kBo, 11);
    v = SPlayerCardValues();
    ASSERT_TRUE(source->ReadRival(kBo, 0, v));
    EXPECT_EQ(v.m_uLevel, 11u);
    EXPECT_STREQ(v.m_szName.c_str(), "Bo");

    // A player the session does not list gets its values without a name.
    constexpr u64 kStranger = kBo + 7;
    joined.m_tPlayer.m_userId.m_uId = kStranger;
    Post(OptionsModel::kPlayerJoin, &joined);
    Announce(kStranger, 4);
    v = SPlayerCardValues();
    ASSERT_TRUE(source->ReadRival(kStranger, 0, v));
    EXPECT_EQ(v.m_uLevel, 4u);
    EXPECT_STREQ(v.m_szName.c_str(), "");
}

}  // namespace
